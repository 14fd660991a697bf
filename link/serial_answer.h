#pragma once
// Collecting an answer telegram from a serial line: hunt for AA 55, read LEN,
// then wait until exactly LEN bytes are waiting. Shared by the serial port and
// the modem line.
#include "link/telegram.h"

#include <QtGlobal>

class QSerialPort;

namespace bus {

// What a serial line (port or modem) takes in and holds unread at most: a few
// answers. A device that never stops sending is held back by the line's own
// buffers, however long nothing is read.
inline constexpr qint64 kSerialReadLimit = 1024;

struct AnswerWaits {
    int phaseMs;      // each of the hunt, LEN and body phases
    int bodyExtraMs;  // added to the body phase (modem line)
    bool breakOnQKey; // the Q key abandons the wait for the start byte (serial port)
};

// 0, 241 (no start or no LEN) or 244 (body incomplete). LEN above 147 is
// taken as 147, in the buffer too. Answers that do not fit `request` (another
// address or command) are skipped; the start bytes are hunted for within one
// phase time-out from the call, which follows the send.
int ReceiveAnswer(QSerialPort& port, const Telegram& request, AnswerTelegram& answer,
                  const AnswerWaits& waits);

// True when bytes are waiting; reads the line when no event loop does.
bool PollReadable(QSerialPort& port);

} // namespace bus
