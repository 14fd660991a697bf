// Hayes command exchange with the modem of the remote connection.
#include "link/bus_trace.h"
#include "link/device_wait.h"
#include "link/modem.h"
#include "link/serial_answer.h"
#include "link/telegram.h"
#include "link/transport.h"
#include "platform/clock.h"

#include "platform/messagebox.h"
#include "project/project_state.h"

#include <QSerialPort>
#include <algorithm>
#include <memory>

namespace bus {
namespace {

// How long a dialling or ringing report lets the connect text be waited for.
constexpr int kDiallingReportWaitMs = 20000;

std::unique_ptr<QSerialPort> modemHandle;

bool applySettings(QSerialPort& p) {
    if (!p.setBaudRate(19200) || !p.setDataBits(QSerialPort::Data8) || !p.setParity(QSerialPort::NoParity) ||
        !p.setStopBits(QSerialPort::OneStop) || !p.setFlowControl(QSerialPort::NoFlowControl))
        return false;
    p.setDataTerminalReady(true);
    p.setRequestToSend(true);
    return true;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// A dialling or ring report among the first 12 answer bytes; the echoed
// "atdt" does not count.
bool reportsDialling(const QByteArray& answer) {
    const int n = std::min<int>(12, int(answer.size()));
    for (int i = 0; i < n; ++i) {
        const char c = answer[i];
        const char next = i + 1 < answer.size() ? answer[i + 1] : '\0';
        if ((c == 'D' && next != 'T') || (c == 'd' && next != 't') || c == 'R' || c == 'r') return true;
    }
    return false;
}

bool answeredOk(const QByteArray& answer, int window) {
    const int n = std::min<int>(window, int(answer.size()));
    for (int i = 0; i + 1 < n; ++i)
        if (lower(answer[i]) == 'o' && lower(answer[i + 1]) == 'k') return true;
    return false;
}

QByteArray connectText(const QByteArray& command, const QByteArray& answer) {
    qsizetype start;
    if (!answer.isEmpty() && lower(answer[0]) == 'a') {
        start = command.size() - 2; // the echo without our CR LF
        if (start < answer.size() && answer[start] == '\r') ++start;
        if (start < answer.size() && answer[start] == '\n') ++start;
        // Modems put the result code on a line of its own.
        while (start < answer.size() && (answer[start] == '\r' || answer[start] == '\n'))
            ++start;
    } else {
        start = 10;
        for (int i = 0; i < 10 && i < answer.size(); ++i)
            if (lower(answer[i]) == 'c') {
                start = i;
                break;
            }
    }
    QByteArray text;
    for (qsizetype i = start; i < answer.size() && answer[i] != '\r' && text.size() < kConnectTextMax; ++i)
        text.append(answer[i]);
    return text;
}

QByteArray buildCommand(int code, const QByteArray& text) {
    switch (code) {
    case kModemAutoAnswer:
        return "ats0=2\r\n";
    case kModemIgnoreDtr:
        return "at&d0\r\n";
    case kModemResultCodesOn:
        return "atq0\r\n";
    case kModemResultCodesOff:
        return "atq1\r\n";
    case kModemExtendedResults:
        return "atx3\r\n";
    case kModemStoreProfile:
        return "at&w0\r\n";
    case kModemEchoOn:
        return "ate1\r\n";
    case kModemDial:
        return "atdt" + text + "\r\n";
    case kModemEscape:
        return "+++";
    case kModemHangUp:
        return "ath\r\n";
    case kModemFactoryDefaults:
        return "at&f\r\n";
    case kModemRawCommand:
        return text + "\r\n";
    case kModemOnline:
        return "atO\r\n";
    default:
        return "at\r\n";
    }
}

bool answerAwaited(int code) {
    return !(code == kModemResultCodesOff || code == kModemStoreProfile || code == kModemEchoOn ||
             code == kModemEscape);
}

bool checkedForOk(int code) {
    switch (code) {
    case kModemAutoAnswer:
    case kModemIgnoreDtr:
    case kModemResultCodesOn:
    case kModemExtendedResults:
    case kModemHangUp:
    case kModemFactoryDefaults:
    case kModemRawCommand:
    case kModemOnline:
        return true;
    default:
        return false;
    }
}

// A modem back in command mode (the call dropped) echoes the telegrams it
// is sent: the data of one that carries a code are masked, as in every other
// trace line.
QByteArray maskEchoedSecrets(QByteArray answer) {
    const auto carriesSecret = [](uint8_t wire) {
        for (int command = 0x90; command <= 0x92; ++command)
            if (CarriesSecret(uint8_t(command)) && WireCommand(uint8_t(command)) == wire) return true;
        return false;
    };
    for (qsizetype at = answer.indexOf("\x55\xAA"); at >= 0 && at + 4 < answer.size();
         at = answer.indexOf("\x55\xAA", at + 2)) {
        if (uint8_t(answer[at + 3]) != kBusControllerAddress || !carriesSecret(uint8_t(answer[at + 4])))
            continue;
        const qsizetype end = std::min(answer.size(), at + 3 + uint8_t(answer[at + 2]));
        for (qsizetype i = at + 6; i < end; ++i)
            answer[i] = '*';
    }
    return answer;
}

// The owner's call button shows as pushed: the user cancels the command.
bool CallButtonPushed(const ModemCallButton* owner) {
    return owner && owner->pushed && owner->pushed();
}

} // namespace

QSerialPort* ModemPort() {
    return modemHandle && modemHandle->isOpen() ? modemHandle.get() : nullptr;
}

void CloseModemPort() {
    if (modemHandle && modemHandle->isOpen()) modemHandle->close();
}

bool IsDialString(const QByteArray& number) {
    for (const char c : number) {
        const bool ok = (c >= '0' && c <= '9') || c == '*' || c == '#' || c == '+' || c == ',' || c == 'W' ||
                        c == 'w' || c == 'P' || c == 'p' || c == 'T' || c == 't' || c == ' ';
        if (!ok) return false;
    }
    return true;
}

int ExchangeModemCommand(const ModemCallButton* owner, const char* portName, const QByteArray& command,
                         QByteArray& answer, bool answerExpected) {
    answer.clear();
    if (!modemHandle) modemHandle = std::make_unique<QSerialPort>();
    if (!modemHandle->isOpen()) {
        const QString path = SerialDevicePath(portName);
        modemHandle->setPortName(path);
        if (path.isEmpty() || !modemHandle->open(QIODevice::ReadWrite)) return kResultModemNoAnswer;
        modemHandle->setReadBufferSize(kSerialReadLimit);
    }
    QSerialPort& port = *modemHandle;
    if (!applySettings(port)) {
        port.close();
        return kResultModemNoAnswer;
    }

    // Dial and hang-up are told by the third character as the program writes
    // them; a raw command in capitals is an ordinary command.
    const char kind = command.size() > 2 ? command[2] : '\0';
    const bool dial = kind == 'd';
    int timeout = 3000;
    if (dial) {
        const qsizetype cr = command.indexOf('\r');
        timeout = 45000 + 1000 * int(std::max<qsizetype>(0, (cr < 0 ? command.size() - 1 : cr) - 4 + 1));
    } else if (kind == 'h') {
        timeout = 5000;
    }

    // What came after the last exchange had ended (the echo of a "+++" that
    // waits for nothing, the late answer of a cancelled command) belongs to
    // no command: this one's answer starts clean.
    PollReadable(port);
    port.readAll();
    port.write(command);
    port.waitForBytesWritten(1000);
    DeviceClock clock(timeout);
    // Dialling and ringing reports extend the wait, but never past one
    // deadline from the send: a modem that repeats them cannot hold it open.
    const DeviceClock deadline(timeout + kDiallingReportWaitMs);
    if (owner && owner->reset) owner->reset();

    qsizetype awaited = command.size() + 2; // the echo with CR LF
    for (;;) {
        bool cancelled = false;
        const bool arrived = WaitUntil(clock, [&] {
            if (CallButtonPushed(owner)) {
                cancelled = true;
                return true;
            }
            PollReadable(port);
            return port.bytesAvailable() >= awaited || (kind == 'h' && port.bytesAvailable() > 3);
        });
        if (cancelled) return kResultModemNoAnswer;
        if (!arrived) return answerExpected ? kResultModemNoAnswer : kResultOk;

        // Let the rest of the answer arrive: a pause that runs out, unless the
        // call button cancels the command (its answer is then dropped, not
        // left for the next command to find).
        if (platform::PumpEvents(dial ? 3000 : 2500, [&] {
                PollReadable(port);
                return CallButtonPushed(owner);
            })) {
            port.readAll();
            return kResultModemNoAnswer;
        }
        answer = port.read(kModemAnswerMax);
        port.readAll(); // a flood beyond what is kept is dropped

        if (!dial || !reportsDialling(answer)) return kResultOk;
        if (deadline.Expired()) return answerExpected ? kResultModemNoAnswer : kResultOk;
        clock.Restart(std::min(kDiallingReportWaitMs, deadline.LeftMs()));
        awaited = 7;
    }
}

int SendModemCommand(const ModemCallButton* owner, int code, QByteArray& text) {
    if (code == kModemDial && !IsDialString(text)) {
        // Anything but dial characters would reach the modem as commands.
        platform::MessageBox(QStringLiteral("(246) Execution Error!"), QStringLiteral("Error!"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return kResultModemError;
    }
    const QByteArray command = buildCommand(code, text);
    for (;;) {
        QByteArray answer;
        const int r =
            ExchangeModemCommand(owner, project::modemPortName, command, answer, answerAwaited(code));
        if (project::traceEnabled)
            BusTrace::Instance().Append(QString::fromLatin1(command.left(25)),
                                        QString::fromLatin1(maskEchoedSecrets(answer).left(25)));
        if (r == kResultModemNoAnswer) {
            // The user cancelled it: nothing to ask about.
            if (CallButtonPushed(owner)) return kResultModemNoAnswer;
            if (platform::MessageBox(
                    QStringLiteral("The modem does not answer!\n\nPlease check the connections!\n\nRetry?"),
                    QStringLiteral("Modem Error!"),
                    platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
                continue;
            return kResultModemNoAnswer;
        }
        if (checkedForOk(code)) {
            if (answeredOk(answer, int(command.size()) + 6)) return kResultOk;
            if (platform::MessageBox(QStringLiteral("(246) Execution Error!\n\n Retry?"),
                                     QStringLiteral("Error!"),
                                     platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
                continue;
            return kResultModemError;
        }
        if (code == kModemDial) text = connectText(command, answer);
        return kResultOk;
    }
}

int TerminateModemConnection(const ModemCallButton* owner) {
    QByteArray none;
    if (SendModemCommand(owner, kModemEscape, none) != kResultOk ||
        SendModemCommand(owner, kModemHangUp, none) != kResultOk) {
        platform::MessageBox(QStringLiteral("Fehler beim Verbindungsabbau!"), QStringLiteral("Fehler!"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return 0;
    }
    platform::MessageBox(QStringLiteral("The Online connection was terminated successful!"),
                         QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONINFORMATION);
    return 1;
}

} // namespace bus
