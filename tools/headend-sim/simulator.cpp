/*
 * Connects the simulated bus to a file descriptor and opens the terminals it can be served on. The
 * constructor wires the callbacks, with the modem between line and bus if there is one; Serve then
 * starts the socket notifiers. Incoming bytes go from OnReadable to the modem or bus, and answers
 * come back through Write into outgoing_, which Flush empties as far as the descriptor accepts.
 * OpenPty and OpenTty supply descriptors that MakeRaw has set up.
 */
#include "tools/headend-sim/simulator.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace headend_sim {

// Bus and modem are children so that they move along to a serving thread.
Simulator::Simulator(HeadEndDescription description, QObject* parent) : QObject(parent), bus_(this) {
    for (auto& d : description.devices)
        bus_.Add(std::move(d));
    if (description.modem) {
        modem_ = std::make_unique<HayesModem>(*description.modem, this);
        modem_->toLine = [this](const QByteArray& b) { Write(b); };
        modem_->toBus = [this](const QByteArray& b) { bus_.Receive(b); };
        bus_.transmit = [this](const QByteArray& b) { modem_->FromBus(b); };
    } else {
        bus_.transmit = [this](const QByteArray& b) { Write(b); };
    }
}

Simulator::~Simulator() {
    // The notifiers have no parent and watch fd_, so they are deleted here, before the descriptor
    // is closed.
    delete reader_;
    delete writer_;
    if (fd_ >= 0) ::close(fd_);
}

void Simulator::Serve(int fd) {
    fd_ = fd;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // Created here and not in the constructor, so that the notifiers belong to the thread that
    // calls Serve.
    reader_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    connect(reader_, &QSocketNotifier::activated, this, &Simulator::OnReadable);
    writer_ = new QSocketNotifier(fd_, QSocketNotifier::Write);
    // An idle descriptor is nearly always writable and would fire without end, so this notifier is
    // on only while bytes wait.
    writer_->setEnabled(false);
    connect(writer_, &QSocketNotifier::activated, this, &Simulator::Flush);
}

void Simulator::OnReadable() {
    char buffer[512];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) { // the line is gone (a tty that hung up)
        // A descriptor at its end stays readable, so the notifier would keep firing.
        reader_->setEnabled(false);
        return;
    }
    const QByteArray bytes(buffer, int(n));
    if (modem_)
        modem_->FromLine(bytes);
    else
        bus_.Receive(bytes);
}

void Simulator::Write(const QByteArray& bytes) {
    outgoing_ += bytes;
    Flush();
}

void Simulator::Flush() {
    while (!outgoing_.isEmpty() && fd_ >= 0) {
        const ssize_t n = ::write(fd_, outgoing_.constData(), size_t(outgoing_.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) outgoing_.clear(); // nobody to hear it
            break;
        }
        // A write may take only part: of 10 bytes with 4 accepted, the other 6 stay in front for
        // the next round.
        outgoing_.remove(0, int(n));
    }
    // Before Serve there is no notifier; bytes written by then stay queued until a later Flush.
    if (writer_) writer_->setEnabled(!outgoing_.isEmpty());
}

bool MakeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    // CLOCAL ignores the modem control lines, so a missing carrier does not block the open line;
    // CREAD enables the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, B19200);
    ::cfsetospeed(&t, B19200);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

std::optional<Pty> OpenPty(QString* error) {
    auto fail = [error](const char* what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what),
                                                  QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    };
    Pty pty;
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (pty.master < 0) return fail("posix_openpt");
    char name[128];
    if (::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0 ||
        ::ptsname_r(pty.master, name, sizeof name) != 0) {
        ::close(pty.master);
        return fail("grantpt/unlockpt/ptsname");
    }
    pty.slavePath = QString::fromLocal8Bit(name);
    pty.slave = ::open(name, O_RDWR | O_NOCTTY);
    if (pty.slave < 0 || !MakeRaw(pty.slave)) {
        ::close(pty.master);
        if (pty.slave >= 0) ::close(pty.slave);
        return fail(name);
    }
    // Both descriptors are open and belong to the caller; a Simulator closes only the one passed
    // to Serve.
    return pty;
}

int OpenTty(const QString& path, QString* error) {
    // O_NOCTTY keeps the tty from becoming the controlling terminal of the process.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0 || !MakeRaw(fd)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace headend_sim
