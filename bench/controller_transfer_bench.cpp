// Transmit and fetch of a 20-unit project with its satellite databases, LCN
// files and channel table through the bus-controller session (the simulated
// controller on loopback TCP, on the same thread), beside copying the same
// bytes there and back through a plain loopback socket.
#include "link/bus_controller_transfer.h"
#include "link/tcp_session.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keystore.h"
#include "platform/messagebox.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tools/headend-sim/controller_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace project;

namespace {

// QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are static
// like the application itself.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "controller_transfer_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// QFile does not create folders, so the parent is made first; the satellite files below need this
// for their subfolder.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// Builds the simulated controller, the global project state and the files on disk that the
// benchmarks share. The records must be filled before the project is saved, and `total` grows
// along the way to the byte count of one direction.
struct Setup {
    Setup() : server(nullptr) {
        App();
        // The session's fixed pauses (the quiet wait after each file) are no
        // work of the program: left out, while answers are waited for as they stand.
        platform::SetWaitScale(0);
        platform::SetAnswerWaitScale(1.0);
        // Message boxes get their default answer from code, so a run does not wait for a user.
        platform::SetMessageBoxHandler(
            [](const platform::MessageBoxRequest& r) { return platform::DefaultAnswer(r.flags); });
        // All three calls return false and leave their arguments alone, so no password comes from
        // here; the login callback below supplies it.
        platform::SetKeyStoreBackend({[](const QString&, QString*) { return false; },
                                      [](const QString&, const QString&) { return false; },
                                      [](const QString&) { return false; }});
        // This account must agree with controllerUser and with the password the login callback
        // fills in.
        server.accounts.insert("installer", "secret7");
        server.Listen();
        bus::controllerPort = server.Port();
        bus::SetLoginDialog([](bus::LoginMembers& m) {
            m.password = QStringLiteral("secret7");
            return true;
        });

        ResetProject();
        programDirectory = dir.path();
        Header().unitCount = kMaxUnits;
        Header().busControllerPresent = 1;
        Header().controlByTcpIp = 1;
        BusController().controllerType = 3;
        platform::SetFieldText(Header().controllerIp, "127.0.0.1");
        platform::SetFieldText(Header().controllerUser, "installer");
        platform::SetFieldText(Header().tvNormName, "Norm B,G");
        for (int u = 0; u < kMaxUnits; ++u) {
            Header().busAddress[u] = uint8_t(u + 1);
            // Sixteen inputs share eight names: input 3 and input 11 both get "Sat 3". The names
            // match the eight database files written below.
            for (int i = 0; i < 16; ++i)
                platform::SetFieldText(Unit(u).satInputs[i].satelliteName,
                                       QStringLiteral("Sat %1").arg(i % 8));
            for (int s = 0; s < kSlotsPerUnit; ++s) {
                std::memset(Card(u, s).bytes() + 27, 0x5A, sizeof(CardRecord) - 27);
                // Set after the fill, so that the 0x5A bytes cannot overwrite it.
                Card(u, s).cardType = 0x20;
            }
        }
        projectPath = dir.filePath("Head-end.w16");
        SaveProjectFile();
        // The size is read from disk, so this has to follow the save.
        total = QFile(projectPath).size() + 1052;
        // Eight files of 204800 bytes, 1638400 together, each filled with its own letter from a to
        // h.
        for (int i = 0; i < 8; ++i) {
            const QByteArray database(200 * 1024, char('a' + i));
            WriteFile(dir.filePath(QStringLiteral("Satelliten/Sat %1.sat").arg(i)), database);
            total += database.size();
        }
        const QByteArray lcn = "[LCN-Tab]\r\n" + QByteArray(20000, 'l');
        WriteFile(dir.filePath("Head-end.lcn"), lcn);
        // The file name repeats the tvNormName set above, as the .lcn file repeats the project's
        // base name; change them together.
        WriteFile(dir.filePath("Norm B,G.tvn"), QByteArray(6000, 't'));
        total += lcn.size() + 6000;
    }
    QTemporaryDir dir;
    headend_sim::ControllerServer server;
    qint64 total = 0;
};

// Built on the first call and kept until the program ends, so all three benchmarks work with the
// same `total` and setup stays outside the timed loops.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_TransmitAndFetchProject(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state) {
        // The fetch runs only if the transmit returned 0.
        if (SendProjectToBusController() != 0 || FetchProjectFromBusController() != 0)
            state.SkipWithError("transfer failed");
    }
    // Doubled because each iteration moves the bytes out and back.
    state.SetBytesProcessed(state.iterations() * s.total * 2);
    state.counters["bytes_each_way"] = double(s.total);
}
BENCHMARK(BM_TransmitAndFetchProject)->Unit(benchmark::kMillisecond);

// The same bytes there and back through a connected loopback pair.
void BM_PlainLoopbackCopy(benchmark::State& state) {
    Setup& s = TheSetup();
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    // Both ends live on this thread. The system completes the connection while it is still queued
    // at the listener, so the client can wait first and the peer be accepted afterwards.
    client.waitForConnected(3000);
    listener.waitForNewConnection(3000);
    QTcpSocket* peer = listener.nextPendingConnection();
    const QByteArray chunk(64 * 1024, 'x');
    // Sends s.total bytes one way and returns once all have been read at the other end.
    auto copy = [&](QTcpSocket& from, QTcpSocket& to) {
        qint64 sent = 0, got = 0;
        while (got < s.total) {
            // One chunk is added per pass while fewer than 262144 bytes are queued, which bounds
            // the send buffer. The last chunk is cut to what remains, so exactly s.total bytes go
            // out.
            if (sent < s.total && from.bytesToWrite() < 4 * chunk.size())
                sent += from.write(chunk.constData(), std::min<qint64>(chunk.size(), s.total - sent));
            // The event loop moves the data for both sockets. It sleeps until something happens,
            // and a read with nothing arrived just adds 0.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            got += to.read(s.total).size();
        }
    };
    for (auto _ : state) {
        copy(client, *peer);
        copy(*peer, client);
    }
    state.SetBytesProcessed(state.iterations() * s.total * 2);
}
BENCHMARK(BM_PlainLoopbackCopy)->Unit(benchmark::kMillisecond);

// The same bytes through a plain loopback pair in the session's rhythm: one
// block of 1017 bytes and a short answer, or a short request and a block,
// each waited for before the next, as a controller without a window takes them.
void BM_PlainLoopbackBlockExchange(benchmark::State& state) {
    Setup& s = TheSetup();
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    client.waitForConnected(3000);
    listener.waitForNewConnection(3000);
    QTcpSocket* peer = listener.nextPendingConnection();
    // 1027 is the 1017 bytes counted per block below plus 10, the length of the short frame.
    const QByteArray block(1027, 'b');
    const QByteArray shortFrame(10, 's');
    // One round trip: the answer is written only after the whole request has arrived, so a single
    // message is under way at a time. Each read is limited to what is still missing, as a message
    // may arrive in pieces.
    auto exchange = [](QTcpSocket& from, QTcpSocket& to, const QByteArray& request,
                       const QByteArray& answer) {
        from.write(request);
        // Starts sending at once instead of at the next pass of the event loop.
        from.flush();
        qint64 got = 0;
        while (got < request.size()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            got += to.read(request.size() - got).size();
        }
        to.write(answer);
        to.flush();
        got = 0;
        while (got < answer.size()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            got += from.read(answer.size() - got).size();
        }
    };
    // Rounded up so that a partial last block counts as a whole one: 2034 bytes make 2 blocks,
    // 2035 make 3.
    const qint64 blocks = (s.total + 1016) / 1017;
    for (auto _ : state) {
        // The first loop has the rhythm of a transmit, the second that of a fetch; the client
        // opens each exchange in both.
        for (qint64 i = 0; i < blocks; ++i)
            exchange(client, *peer, block, shortFrame);
        for (qint64 i = 0; i < blocks; ++i)
            exchange(client, *peer, shortFrame, block);
    }
    // Counts s.total as the other two benchmarks do, not the extra frame bytes or short answers,
    // so the three rates can be compared directly.
    state.SetBytesProcessed(state.iterations() * s.total * 2);
}
BENCHMARK(BM_PlainLoopbackBlockExchange)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
