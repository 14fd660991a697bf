// The modem transport: telegrams over the open modem line to a remote bus
// controller. The line itself is opened and dialled by the modem commands.
#include "link/modem.h"
#include "link/serial_answer.h"
#include "link/transport.h"

#include "project/project_state.h"

#include <QSerialPort>

namespace bus {
namespace {

// Without an open line nothing is sent and nothing can answer.
int modemConnect() {
    return ModemPort() ? kResultOk : kResultNoReply;
}

// A late answer to an abandoned request must not be taken for the next one.
void modemFlush() {
    ModemPort()->clear(QSerialPort::Input);
    ModemPort()->readAll();
}

int modemSend(const Telegram& request) {
    const qint64 n = request.Length();
    if (ModemPort()->write(reinterpret_cast<const char*>(request.bytes), n) != n) return kResultNoReply;
    ModemPort()->waitForBytesWritten(100);
    return kResultOk;
}

int modemReceive(const Telegram& request, AnswerTelegram& answer) {
    // A remote controller gets 2 s more for the body once its header came.
    const AnswerWaits waits{AnswerTimeoutMs(request.Command(), project::quietMode != 0), 2000, false};
    return ReceiveAnswer(*ModemPort(), request, answer, waits);
}

// The line stays open after failures; hang-up closes it.
void modemClose() {}

} // namespace

const TransportOps kModemTransport{"modem", modemConnect, modemFlush, modemSend, modemReceive, modemClose};

} // namespace bus
