// The serial transport: one telegram through a COM port, one answer back.
#include "link/serial_answer.h"
#include "link/transport.h"

#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/project_state.h"

#include <QFileInfo>
#include <QSerialPort>
#include <memory>

namespace bus {
namespace {

std::unique_ptr<QSerialPort> port;
QString openPath;
QString openTarget; // what the path led to when it was opened
bool closedAfterFailure = false;
bool fastFirstWait = false;

bool configure(QSerialPort& p) {
    if (!p.setBaudRate(project::serialBaudRate) || !p.setDataBits(QSerialPort::Data8) ||
        !p.setParity(QSerialPort::NoParity) || !p.setStopBits(QSerialPort::OneStop) ||
        !p.setFlowControl(QSerialPort::NoFlowControl))
        return false;
    // Modem lines are best effort: a pseudo-terminal has none.
    p.setDataTerminalReady(true);
    p.setRequestToSend(true);
    return true;
}

int serialConnect() {
    if (!port) port = std::make_unique<QSerialPort>();
    project::serialIdleTicks = 0;
    if (port->isOpen() && closedAfterFailure) {
        // Reopening the same device would only add the lock file's disk
        // sync: the handle is taken again with its queues emptied, and the
        // baud rate is set below as for any open port.
        closedAfterFailure = false;
        const QString path = SerialDevicePath(project::interfaceName);
        if (path != openPath || QFileInfo(path).canonicalFilePath() != openTarget ||
            !port->clear(QSerialPort::AllDirections))
            CloseSerialPort();
    }
    if (port->isOpen()) {
        // A baud-rate change takes effect at the next telegram.
        if (!port->setBaudRate(project::serialBaudRate)) {
            CloseSerialPort();
            return kResultComPortError;
        }
        return kResultOk;
    }
    openPath = SerialDevicePath(project::interfaceName);
    port->setPortName(openPath);
    if (openPath.isEmpty() || !port->open(QIODevice::ReadWrite) || !configure(*port)) {
        CloseSerialPort();
        return kResultComPortError;
    }
    port->setReadBufferSize(kSerialReadLimit);
    openTarget = QFileInfo(openPath).canonicalFilePath();
    return kResultOk;
}

// A late answer to an abandoned request must not be taken for the next one.
void serialFlush() {
    port->clear(QSerialPort::Input);
    port->readAll();
}

int serialSend(const Telegram& request) {
    const qint64 n = request.Length();
    if (port->write(reinterpret_cast<const char*>(request.bytes), n) != n) {
        CloseSerialPort();
        return kResultComPortError;
    }
    port->waitForBytesWritten(100);
    return kResultOk;
}

int serialReceive(const Telegram& request, AnswerTelegram& answer) {
    AnswerWaits waits{AnswerTimeoutMs(request.Command(), project::quietMode != 0), 0, true};
    if (fastFirstWait) {
        fastFirstWait = false;
        waits.phaseMs = 800;
    }
    const int r = ReceiveAnswer(*port, request, answer, waits);
    // The port counts as closed after a failure; the next telegram reopens it.
    if (r != kResultOk) closedAfterFailure = true;
    return r;
}

void serialClose() {
    CloseSerialPort();
}

} // namespace

const TransportOps kSerialTransport{"serial",   serialConnect, serialFlush,
                                    serialSend, serialReceive, serialClose};

QString SerialDevicePath(const char* interfaceName) {
    const QString name = QString::fromLatin1(interfaceName, qsizetype(qstrnlen(interfaceName, 6))).trimmed();
    // A file or link of that name beside the program stands for the port; a
    // name from the settings never reaches outside that folder.
    if (!project::programDirectory.isEmpty() && platform::IsPlainFileName(name)) {
        const QString local = platform::ResolveCaseInsensitive(project::programDirectory, name);
        if (QFileInfo::exists(local)) return local;
    }
    bool ok = false;
    const int number = name.mid(3).toInt(&ok);
    if (!ok || number < 1) return QString();
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

bool SerialPortOpen() {
    return port && port->isOpen() && !closedAfterFailure;
}

void CloseSerialPort() {
    closedAfterFailure = false;
    if (port && port->isOpen()) port->close();
}

void SerialIdleTick() {
    if (++project::serialIdleTicks > 10) {
        project::serialBaudRate = 19200;
        CloseSerialPort();
    }
}

void SetFastFirstWait() {
    fastFirstWait = true;
}

int CheckInterfacePresent() {
    if (project::modemOnline) return 1;
    if (project::interfaceName[0] == 'U') {
        if (project::usbAdapterPresent) return 1;
        platform::MessageBox(QStringLiteral("No compatible USB device is connected!"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return 0;
    }
    const QString path = SerialDevicePath(project::interfaceName);
    // The program's own handle, kept after a failed telegram, holds the
    // device and its lock: a second open would be refused.
    bool present = port && port->isOpen() && openPath == path &&
                   (!closedAfterFailure || QFileInfo(path).canonicalFilePath() == openTarget);
    if (!present && !path.isEmpty()) {
        QSerialPort probe;
        probe.setPortName(path);
        present = probe.open(QIODevice::ReadWrite);
        probe.close();
    }
    if (present) {
        project::interfaceChecked = 1;
        return 1;
    }
    const QString name =
        QString::fromLatin1(project::interfaceName, qsizetype(qstrnlen(project::interfaceName, 6)));
    platform::MessageBox(name + QStringLiteral(" cannot be opened!"), QStringLiteral("Interface Error!"),
                         platform::MB_OK | platform::MB_ICONWARNING);
    return 0;
}

} // namespace bus
