// The bus scan of addresses 1-241 against a simulated head-end of 20 base
// units, a splitter and the bus controller: the program's own CPU time per
// address. The scan's pacing is left out (the ticks are run back to back) and
// the device waits, which idle, are scaled down.
#include "link/transport.h"
#include "platform/clock.h"
#include "project/project_state.h"
#include "tools/headend-sim/pty_simulator.h"
#include "unit/busadressen_dlg.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bus_scan_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

QString HeadEnd() {
    const char* models[] = {"0x6001", "0x6004", "0x6005", "0x6008"};
    QString text = QStringLiteral("controller\nsplitter 31\n");
    for (int u = 1; u <= 20; ++u)
        text += QStringLiteral("unit %1 model=%2\n").arg(u).arg(QLatin1String(models[u % 4]));
    return text;
}

void BM_BusScan20Units(benchmark::State& state) {
    App();
    QTemporaryDir dir;
    headend_sim::PtySimulator sim;
    if (!sim.Start(HeadEnd(), headend_sim::PtySimulator::Threading::OwnThread)) {
        state.SkipWithError("simulator");
        return;
    }
    QFile::link(sim.SlavePath(), dir.path() + "/COM1");
    project::programDirectory = dir.path();
    std::strcpy(project::interfaceName, "COM1");
    project::interfaceChecked = 0;
    project::serialBaudRate = 19200;
    platform::SetWaitScale(0.005);
    double cpu = 0;
    long addresses = 0;
    for (auto _ : state) {
        BusadressenDlg dialog(0);
        const double start = ThreadCpuSeconds();
        dialog.OnScan();
        while (dialog.Scanning())
            dialog.OnTimer();
        cpu += ThreadCpuSeconds() - start;
        addresses += BusadressenDlg::kLastAddress;
        if (dialog.ScanLines().size() != 22) state.SkipWithError("the scan missed devices");
    }
    state.counters["cpu_ms_per_address"] = 1000.0 * cpu / double(addresses);
    bus::CloseSerialPort();
    platform::SetWaitScale(1.0);
}
BENCHMARK(BM_BusScan20Units)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
