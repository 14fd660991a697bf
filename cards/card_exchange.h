#pragma once
// The exchanges a card dialog has with its card itself, beside those of the
// device link. Like the link, the dialog notes the record bytes where they go
// into a frame or come out of an answer (project/exchange_journal.h): a frame
// built here gathers each record byte put into it and notes them once the
// card took it; an answer stored into the record is noted by the store.
#include "link/telegram.h"
#include "platform/event_level.h"
#include "project/exchange_journal.h"

#include <cstdint>

class QString;

namespace cards {

// The data of one sub-command frame to the card of `unit` / `slot`.
class RecordFrame {
public:
    RecordFrame(int unit, int slot) : unit_(unit), slot_(slot), carried_(unit, slot) {}

    // The record byte `field` as it stands.
    RecordFrame& Carry(const uint8_t& field) { return Carry(field, field); }
    // The record byte `field` sent as `sent` (a bit set, a character made
    // printable): the card takes what the record byte says.
    RecordFrame& Carry(const uint8_t& field, uint8_t sent);
    // A byte that comes from no record.
    RecordFrame& Put(uint8_t value);

    // Sends sub-command `sub` with the data; the reply stands in
    // bus::CardSubFrame. Once the card took it, the record bytes carried are
    // noted. The TransportResult.
    int Send(uint8_t sub);

    int Size() const { return size_; }
    const uint8_t* Data() const { return data_; }

private:
    int unit_;
    int slot_;
    uint8_t data_[bus::kSubFrameSize - 2] = {};
    int size_ = 0;
    project::CarriedBytes carried_;
};

// While it lives, a busy answer of the card comes back as the result of the
// exchange instead of being asked again (the polls of a channel search). It
// holds for the exchanges of the event loop it was made in: the timers that
// run in a wait or a box keep the ordinary repeats.
class BusyIsAnswer : platform::FlowScope {
public:
    BusyIsAnswer();
};

// A text the card told into the record text field `field` of `size` bytes
// (cut to size - 1 bytes, the rest zeroed): the whole field is noted.
void StoreAnswerText(int unit, int slot, char* field, int size, const QString& text);

} // namespace cards
