// Reading one parameter-stream card and one XML decoder card from the
// simulated head-end over a pseudo-terminal: the program's own CPU time per
// read against the time the same bytes take on the wire at 19200 baud.
#include "link/card_sequences.h"
#include "link/transport.h"
#include "project/project_state.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>
#include <functional>

namespace {

const char* const kHeadEnd = "unit 1 model=0x6005\n"
                             "  card 1 type=0x95 hw=0x20 sw=0x30\n"
                             "  card 2 type=0xC8 hw=0x20 sw=0x30\n"
                             "controller\n";

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "card_read_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The program pointed at the simulator (on its own thread, so that the CPU
// time of this thread is the program's alone; the simulator answers at once),
// both cards programmed once. The program's own waits idle and cost no CPU.
struct Setup {
    Setup() {
        App();
        project::ResetProject();
        sim.Start(QString::fromLatin1(kHeadEnd), headend_sim::PtySimulator::Threading::OwnThread);
        QFile::link(sim.SlavePath(), dir.path() + "/COM1");
        project::programDirectory = dir.path();
        std::strcpy(project::interfaceName, "COM1");
        project::interfaceChecked = 0;
        project::serialBaudRate = 19200;
        auto& h = project::Header();
        h.busAddress[0] = 1;
        h.unitCount = 1;
        h.busControllerPresent = 1;
        project::Card(0, 0).cardType = 0x95;
        project::Card(0, 0).deviceParamsStored = 1;
        project::Card(0, 1).cardType = 0xC8;
        ok = bus::WriteTlvCardParameters(nullptr, 0, 0, 0, true) == 0 &&
             bus::WriteXmlCardConfiguration(nullptr, 0, 0, 1, true) == 0;
    }
    ~Setup() { bus::CloseSerialPort(); }
    // Bytes on the line, both ways, for one run of `read`.
    long WireBytes(const std::function<int()>& read) {
        long answers = 0;
        sim.Edit([&](headend_sim::Simulator& s) {
            s.bus().ClearReceived();
            auto send = s.bus().transmit;
            s.bus().transmit = [send, &answers](const QByteArray& b) {
                answers += b.size();
                send(b);
            };
        });
        ok = ok && read() == 0;
        long requests = 0;
        sim.Edit([&](headend_sim::Simulator& s) {
            for (const QByteArray& r : s.bus().Received())
                requests += r.size();
        });
        return requests + answers;
    }
    QTemporaryDir dir;
    headend_sim::PtySimulator sim;
    bool ok = false;
};

void ReadCard(benchmark::State& state, const std::function<int()>& read) {
    Setup setup;
    // 10 bits a byte at 19200 baud.
    const double wireSeconds = double(setup.WireBytes(read)) * 10.0 / 19200.0;
    if (!setup.ok) {
        state.SkipWithError("the simulated card could not be programmed or read");
        return;
    }
    const double start = ThreadCpuSeconds();
    for (auto _ : state)
        if (read() != 0) state.SkipWithError("read failed");
    const double cpuPerRead = (ThreadCpuSeconds() - start) / double(state.iterations());
    state.counters["wire_ms_19200"] = wireSeconds * 1000.0;
    state.counters["cpu_share_pct"] = 100.0 * cpuPerRead / wireSeconds;
}

void BM_ReadTlvCard(benchmark::State& state) {
    ReadCard(state, [] { return bus::ReadTlvCardParameters(nullptr, 0, 0, 0); });
}
BENCHMARK(BM_ReadTlvCard)->Unit(benchmark::kMillisecond);

void BM_ReadXmlCard(benchmark::State& state) {
    ReadCard(state, [] { return bus::ReadXmlCardConfiguration(nullptr, 0, 0, 1); });
}
BENCHMARK(BM_ReadXmlCard)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
