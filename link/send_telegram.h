#pragma once
// The one transaction of the control bus. Every exchange with a base unit, a
// splitter or the bus controller goes through SendTelegram.
#include "link/telegram.h"
#include "platform/event_level.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace bus {

// Sends internal command `command` (only its low byte counts) about base unit
// `unit` (the splitter index for splitter commands) and `slot` (0-7 for card
// commands, else an index) to bus address `address`, and stores the answer.
// `data` is the caller's block, input and/or output by command; it may be
// null for commands that use none. Blocks for 0xE7 need 152 bytes, for 0x04,
// 0x05 and 0xA0 150 bytes. Returns a TransportResult: 0 is success.
int SendTelegram(int command, int unit, int slot, uint8_t* data, uint8_t address);

// A command that a device refuses (STATUS above 128, an empty slot aside) is
// told by the transaction that receives it, once: a box naming the unit (and
// the slot of a card command), the command or card sub-command and the code
// (none in quiet mode). The status comes back as is, and the caller stops as
// on any failed exchange.
//
// A flow that takes a refusal as its own answer and goes on (a card passed
// over, a periodic read) holds a RefusalIsAnswer while it asks: its refusals
// then come back without the box. It holds for the telegrams sent in the
// event loop it was made in, not those of a timer that a wait, a box or a
// modal dialog lets run meanwhile.
class RefusalIsAnswer : platform::FlowScope {
public:
    RefusalIsAnswer();
};

// A result above a busy status (1 ... 128, passed through to a flow that
// takes it as its answer): a device's refusal or a failure of the link, told
// once by the transaction.
inline bool RefusedOrFailed(int result) {
    return result > 128;
}

// The results of the user's Cancel: in single-step mode (2) and on the bus
// controller's login (257).
bool IsUserCancel(int result);

// A run of many telegrams that the user started (Read System, Program
// System, a transfer with the bus controller). The user's Cancel ends it:
// once a telegram of the run came back cancelled, every later one comes back
// cancelled at once, without going out and without asking again, so that the
// loops over units and cards end there. A run inside a run is part of it.
class UserRun {
public:
    UserRun();
    UserRun(const UserRun&) = delete;
    UserRun& operator=(const UserRun&) = delete;
    // Whether the user cancelled in this run.
    bool Cancelled() const;
    // A result that reached the run without a telegram (a transfer's login).
    void Note(int result);

private:
    // Set by the outermost run of an event loop only.
    std::optional<platform::FlowScope> running_;
    std::optional<platform::FlowScope> cancel_;
};

// A transfer that moves one document in several telegrams (a parameter
// message, a card document) ends at a telegram the user held back in
// single-step mode: no later telegram of it goes out, so the card never gets
// a document with a hole, and nothing of it is noted or parsed. Its result,
// given the telegrams of the transfer that went out before: none, and the
// transfer is a step the card never got, done (0) as the transaction says
// for any held-back telegram; some, and the transfer fails (1).
int HeldBackTransferResult(int telegramsBefore);

// The one line a run the user cancelled ends with.
QString CancelledRunLine();

// The "Retry?" text of a transport failure (empty for codes without one).
QString ResultMessage(int result, uint8_t command);

// Waits `ms` (scaled like every device wait) while letting events through;
// returns at once while the A key is held.
void WaitInterruptible(int ms);

// Text conversions of the device link's messages (Windows-1252 on the bus).
QString AnsiToWide(const char* text);
QByteArray WideToAnsi(const QString& text); // at most 259 characters
// A four-digit packed BCD word, thousands in the top nibble, as 0 ... 9999.
int BcdWordToInt(uint16_t word);

// Formats a request or answer telegram as the trace shows it; the data of a
// command that carries a secret are masked.
QString TraceLine(const char* prefix, const uint8_t* bytes, uint8_t command, bool maskSecret);

} // namespace bus
