// One poll of the signal-quality dialog: the conversion of a reading into
// its texts, and the whole poll of a parameter-stream card on the simulated
// head-end (simulator on its own thread, so the CPU time is the program's).
#include "link/transport.h"
#include "project/project_state.h"
#include "project/signal_quality.h"
#include "tools/headend-sim/pty_simulator.h"
#include "unit/measure/bitfehlermessung_dlg.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>

namespace {

void BM_SignalTextsPerReading(benchmark::State& state) {
    project::signal::SignalMeter meter(0xF2, 0, 1);
    project::signal::ClassicReading r;
    r.status = 0x01 | 9 << 2 | 0x80;
    r.value2 = 0x0A00;
    for (auto _ : state) {
        r.value3 = uint16_t(20 + state.iterations() % 300);
        meter.ShowClassic(r);
        benchmark::DoNotOptimize(meter.View().values[0].data());
    }
}
BENCHMARK(BM_SignalTextsPerReading);

QApplication& App() {
    static int argc = 1;
    static char name[] = "signal_quality_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

void BM_MeasurementPollCpu(benchmark::State& state) {
    App();
    project::ResetProject();
    QTemporaryDir dir;
    headend_sim::PtySimulator sim;
    sim.Start(QStringLiteral("unit 1 model=0x6005\n  card 1 type=0x98\n  measure 1 status=0x0C snr=123\n"),
              headend_sim::PtySimulator::Threading::OwnThread);
    QFile::link(sim.SlavePath(), dir.path() + "/COM1");
    project::programDirectory = dir.path();
    std::strcpy(project::interfaceName, "COM1");
    project::interfaceChecked = 0;
    project::Header().busAddress[0] = 1;
    project::Card(0, 0).cardType = 0x98;
    project::currentUnit = 0;
    project::currentSlot = 0;
    BitfehlermessungDlg dialog;
    dialog.OnInitDialog();
    dialog.Timer()->stop(); // the benchmark drives the polls
    for (auto _ : state) {
        dialog.Timer()->start();
        dialog.OnTimer();
        if (!dialog.Timer()->isActive()) {
            state.SkipWithError("the card did not answer");
            break;
        }
    }
    bus::CloseSerialPort();
}
BENCHMARK(BM_MeasurementPollCpu)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
