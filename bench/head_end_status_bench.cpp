// One cycle of the head-end status window over 20 simulated eight-slot units
// (seven classic cards and a router each), as the program's own time per unit.
#include "link/transport.h"
#include "platform/clock.h"
#include "project/project_state.h"
#include "services/kopfstellenstatus_dlg.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace project;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "head_end_status_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// The simulator runs on its own thread, so the CPU time measured is the program's.
void BM_StatusCycle20Units(benchmark::State& state) {
    App();
    QTemporaryDir dir;
    QString description;
    for (int u = 1; u <= 20; ++u) {
        description += QStringLiteral("unit %1 model=0x6005 temperature=35,41\n").arg(u);
        for (int s = 1; s <= 7; ++s)
            description += QStringLiteral("  card %1 type=0x81\n").arg(s);
        description += QStringLiteral("  card 8 type=0xF8\n");
    }
    headend_sim::PtySimulator sim;
    if (!sim.Start(description, headend_sim::PtySimulator::Threading::OwnThread)) {
        state.SkipWithError("simulator");
        return;
    }
    QFile::link(sim.SlavePath(), dir.path() + QStringLiteral("/COM1"));
    ResetProject();
    programDirectory = dir.path();
    std::strcpy(interfaceName, "COM1");
    Header().unitCount = 20;
    for (int u = 0; u < 20; ++u) {
        Header().busAddress[u] = uint8_t(u + 1);
        Unit(u).unitType = kUnitTypeQ8;
        for (int s = 0; s < 7; ++s)
            Card(u, s).cardType = 0x81;
        Card(u, 7).cardType = 0xF8;
    }
    // No fixed wait runs in a cycle without errors; answers still get time to arrive.
    platform::SetWaitScale(0.02);
    KopfstellenstatusDlg dlg;
    dlg.OnInitDialog();
    for (auto _ : state)
        if (dlg.RefreshAll() != 1) state.SkipWithError("a position did not answer");
    platform::SetWaitScale(1.0);
    bus::CloseSerialPort();
    state.SetItemsProcessed(state.iterations() * 20);
    state.counters["cpu_time_per_unit"] = benchmark::Counter(
        double(state.iterations()) * 20, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StatusCycle20Units)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
