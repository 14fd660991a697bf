/*
 * Drives the simulator from a test body through a pseudo-terminal. Start has to come first because
 * it opens the descriptor that Send and Receive use. Receive runs the Qt event loop between short
 * polls, so that a simulator in the same thread gets time to answer.
 */
#include "tests/tools/headend-sim/pty_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

void PtyFixture::SetUpTestSuite() {
    // QCoreApplication refers to argc and argv for its whole life, so they are static; the check
    // lets several suites share one instance.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "sim_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

void PtyFixture::TearDown() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    sim.Stop();
}

void PtyFixture::Start(const char* description, headend_sim::PtySimulator::Threading threading) {
    ASSERT_TRUE(sim.Start(QString::fromUtf8(description), threading)) << sim.Error().toStdString();
    fd = ::open(sim.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(headend_sim::MakeRaw(fd));
}

void PtyFixture::Send(const QByteArray& bytes) {
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
}

QByteArray PtyFixture::Receive(int count, int ms) {
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    // The count is tested only between reads, so one read of up to 256 bytes can carry the result
    // past it.
    while (got.size() < count && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2) > 0) {
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, int(n));
        }
    }
    return got;
}

QByteArray PtyFixture::Exchange(const QByteArray& request, int count) {
    Send(request);
    QByteArray got = Receive(count);
    got += Receive(1, 50);
    return got;
}

QByteArray Bytes(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

QT_BEGIN_NAMESPACE
void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toHex(' ').toUpper().toStdString() << '"';
}
QT_END_NAMESPACE
