#pragma once
// Whole-card read and program sequences of the newer card families and the
// switches they need: bus speed, configuration mode and the card status read.
// Each sequence stops at the first failed transfer, which has already told the
// user.
#include <QString>

namespace bus {

class SequenceProgress;

// 0 done or skipped, 255 failed. `baud` is 19200, 57600 or 115200.
int SetBusSpeed(int unit, int slot, int baud);
// The TransportResult of command 0xE8; `advise` runs the firmware advice after it.
int ReadCardStatus(int unit, int slot, bool advise);
// 1 done or nothing to do, 0 failed.
int SetCardConfigMode(int unit, int slot, bool on, bool force);
// The configuration mode last sent was "on" (to whichever card).
bool CardConfigModeOn();

// 0 done (or a card type without parameter streams), 255 failed.
int ReadTlvCardParameters(SequenceProgress* progress, int limit, int unit, int slot);
// program: 0 done, 1 the tag-32 transfer failed, 255 failed. Without program the
// whole parameter message is built in the message buffer (TlvMessage()) and
// nothing is sent.
int WriteTlvCardParameters(SequenceProgress* progress, int limit, int unit, int slot, bool program);

// 0 done (or another card type), 255 failed. Without program the whole <write>
// document is built in the transfer buffer (XmlTransferBuffer()) and nothing is sent.
int ReadXmlCardConfiguration(SequenceProgress* progress, int limit, int unit, int slot);
int WriteXmlCardConfiguration(SequenceProgress* progress, int limit, int unit, int slot, bool program);

// Where the last sequence that failed stopped ("tag 69 (2, 0)", "decoder 3",
// "bus speed"); empty after a sequence that succeeded.
QString LastSequenceFailure();

} // namespace bus
