// One telegram with the simulated head-end over a pseudo-terminal, and the
// program's own CPU time per telegram.
#include "link/send_telegram.h"
#include "link/transport.h"
#include "project/project_state.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

const char* const kHeadEnd = "unit 1 model=0x6005 firmware=21,0x40\n  card 1 type=0x81 hw=1 sw=24\n";

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "link_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The program pointed at a simulator: COM1 in a fresh program directory.
struct Setup {
    explicit Setup(headend_sim::PtySimulator::Threading threading) {
        App();
        project::ResetProject();
        sim.Start(QString::fromLatin1(kHeadEnd), threading);
        QFile::link(sim.SlavePath(), dir.path() + "/COM1");
        project::programDirectory = dir.path();
        std::strcpy(project::interfaceName, "COM1");
        project::interfaceChecked = 0;
        project::Header().busAddress[0] = 1;
    }
    ~Setup() { bus::CloseSerialPort(); }
    QTemporaryDir dir;
    headend_sim::PtySimulator sim;
};

// The simulator answers on this thread whenever the wait lets events through:
// the whole round trip of one telegram.
void BM_TelegramRoundTrip(benchmark::State& state) {
    Setup setup(headend_sim::PtySimulator::Threading::SameThread);
    uint8_t ident[5] = {};
    for (auto _ : state) {
        if (bus::SendTelegram(0xE6, 0, 0, ident, 1) != 0) state.SkipWithError("exchange failed");
    }
}
BENCHMARK(BM_TelegramRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The simulator on its own thread: the CPU time measured is the program's
// own per telegram (target below 1 ms).
void BM_TelegramProgramCpu(benchmark::State& state) {
    Setup setup(headend_sim::PtySimulator::Threading::OwnThread);
    uint8_t ident[5] = {};
    for (auto _ : state) {
        if (bus::SendTelegram(0xE6, 0, 0, ident, 1) != 0) state.SkipWithError("exchange failed");
    }
}
BENCHMARK(BM_TelegramProgramCpu)->Unit(benchmark::kMicrosecond);

// Building, checking and storing without any line: the floor of the above.
void BM_BuildCheckStore(benchmark::State& state) {
    project::ResetProject();
    project::Card(0, 0).cardType = 0x80;
    bus::AnswerTelegram answer{};
    const uint8_t head[] = {0xAA, 0x55, 32, 1, 0x00, 0x00, 1, 0x80};
    std::memcpy(answer.bytes, head, sizeof head);
    unsigned sum = 0;
    for (int i = 2; i <= 33; ++i)
        sum += answer.bytes[i];
    answer.bytes[34] = uint8_t(-sum);
    answer.received = 35;
    for (auto _ : state) {
        bus::Telegram request;
        bus::BuildRequest(request, 0x03, 0, 0, nullptr, 1);
        bus::BuildRequest(request, 0x00, 0, 0, nullptr, 1);
        const bool ok = bus::CheckAnswerFrame(request, answer) == 0 && bus::AnswerChecksumOk(answer);
        benchmark::DoNotOptimize(ok ? bus::StoreAnswer(0x00, 0, 0, nullptr, answer) : -1);
    }
}
BENCHMARK(BM_BuildCheckStore);

} // namespace

BENCHMARK_MAIN();
