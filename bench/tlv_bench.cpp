// Building and parsing a full router parameter message, as programming a
// router card or saving its tables does.
#include "link/tlv_codec.h"
#include "link/tlv_transfer.h"
#include "link/transport.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

constexpr int kUnit = 0;
constexpr int kSlot = 1;

// Every routing table of a router in use: 20 services of 16 components per
// pair, 64 PIDs, 16 remaps and full CA lists.
void FillRouter() {
    project::ResetProject();
    project::Card(kUnit, kSlot).cardType = 0xF8;
    project::ExtendedCardRecord& x = project::Extended(kUnit, kSlot);
    for (int c = 1; c <= 4; ++c)
        for (int d = 1; d <= 4; ++d) {
            project::ServiceFilterTable& f = project::ServiceFilter(x, c, d);
            f.mode = 1;
            f.count = 20;
            for (int k = 0; k < 20; ++k) {
                f.services[k].serviceId = uint16_t(k + 1);
                f.services[k].flags = 16;
            }
            project::PidFilterTable& p = project::PidFilter(x, c, d);
            p.count = 64;
            project::PidRemap(x, c, d).count = 16;
            project::ServiceIdRemap(x, c, d).count = 16;
            project::CaPass(x, c, d).count = 16;
            project::CaOperator(x, c, d).count = 16;
        }
}

void BuildRouterMessage() {
    uint8_t* m = bus::TlvMessageBuffer();
    std::memset(m, 0, bus::kTlvMessageCapacity);
    m[0] = 3;
    bus::ProcessTlvMessage(kUnit, kSlot, bus::kTlvStart, 1, m, 4, 0, 0);
    for (int c = 1; c <= 4; ++c) {
        for (int tag : {70, 71})
            bus::ProcessTlvMessage(kUnit, kSlot, bus::kTlvAppend, 1, m, tag, c, 0);
        for (int tag = 129; tag <= 134; ++tag)
            bus::ProcessTlvMessage(kUnit, kSlot, bus::kTlvAppend, 1, m, tag, c, 0);
    }
    for (int tag : {76, 32, 9})
        bus::ProcessTlvMessage(kUnit, kSlot, bus::kTlvAppend, 1, m, tag, 0, 0);
}

void BM_TlvBuildAndParseRouterMessage(benchmark::State& state) {
    FillRouter();
    BuildRouterMessage();
    const int length = bus::TlvMessageLength();
    if (bus::TlvBuildOverflowed()) state.SkipWithError("the message does not fit");
    std::vector<uint8_t> copy(length);
    for (auto _ : state) {
        BuildRouterMessage();
        std::memcpy(copy.data(), bus::TlvMessage(), size_t(length));
        benchmark::DoNotOptimize(bus::ParseTlvMessage(kUnit, kSlot, copy.data(), length, nullptr, 0));
    }
    state.counters["bytes"] = length;
    state.counters["messages/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_TlvBuildAndParseRouterMessage);

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "tlv_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Reading the four service filters of a router output from a simulated card
// on its own thread: the CPU time measured is the program's own. The wire
// time of the same bytes at 19200 baud (10 bits a byte) is given beside it.
void BM_TlvReadProgramCpu(benchmark::State& state) {
    App();
    FillRouter();
    QTemporaryDir dir;
    headend_sim::PtySimulator sim;
    sim.Start(QStringLiteral("unit 1 model=0x6005\n  card 2 type=0xF8\n"),
              headend_sim::PtySimulator::Threading::OwnThread);
    QFile::link(sim.SlavePath(), dir.path() + "/COM1");
    project::programDirectory = dir.path();
    std::strcpy(project::interfaceName, "COM1");
    project::interfaceChecked = 0;
    project::Header().busAddress[kUnit] = 1;
    if (bus::TransferTlvMessage(kUnit, kSlot, bus::kTlvWrite, 3, 129, 1, 0) != 0)
        state.SkipWithError("programming failed");
    double wireBytes = 0;
    for (auto _ : state) {
        for (int d = 1; d <= 4; ++d) {
            if (bus::TransferTlvMessage(kUnit, kSlot, bus::kTlvRead, 3, 129, 1, d) != 0)
                state.SkipWithError("read failed");
            // Per block an answer of n + 11 bytes and a request of 13 (the first 15).
            const int length = bus::TlvMessageLength();
            const int blocks = (length + 127) / 128;
            wireBytes += length + 11.0 * blocks + 13.0 * blocks + 2;
        }
    }
    state.counters["wire ms at 19200"] =
        benchmark::Counter(wireBytes * 10 / 19200 * 1000 / double(state.iterations()));
    bus::CloseSerialPort();
}
BENCHMARK(BM_TlvReadProgramCpu)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
