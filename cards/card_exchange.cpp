/*
 * Builds sub-command frames and stores answer texts, reporting the record bytes involved to the
 * exchange journal.
 */
#include "cards/card_exchange.h"

#include "link/card_subcommand.h"
#include "platform/codepage.h"
#include "project/project_state.h"

#include <QString>

namespace cards {

RecordFrame& RecordFrame::Carry(const uint8_t& field, uint8_t sent) {
    if (size_ >= int(sizeof data_)) return *this;
    // The field's address is registered, so `field` must refer to the record itself, not to a
    // copy.
    carried_.Add(&field, 1);
    data_[size_++] = sent;
    return *this;
}

RecordFrame& RecordFrame::Put(uint8_t value) {
    if (size_ < int(sizeof data_)) data_[size_++] = value;
    return *this;
}

int RecordFrame::Send(uint8_t sub) {
    const int result = bus::ExchangeCardSubFrame(unit_, slot_, sub, data_, size_);
    // After any other result nothing is noted, so Cancel still rolls these bytes back.
    if (result == bus::kResultOk) carried_.Taken();
    return result;
}

BusyIsAnswer::BusyIsAnswer() : FlowScope(project::busyPassThrough, 1) {}

void StoreAnswerText(int unit, int slot, char* field, int size, const QString& text) {
    platform::SetFieldText(field, size_t(size), text);
    project::NoteRecordBytes(unit, slot, field, size);
}

} // namespace cards
