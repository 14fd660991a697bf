// The router card: the online page's redisplay with four inputs of 128
// services each, against one frame at 60 Hz (16 ms); and Program card's
// parameter message, the program's own CPU time against the time its bytes
// take on the wire at 19200 baud.
#include "cards/routing/karte_router_online_routing.h"
#include "cards/routing/online_routing.h"
#include "cards/routing/online_stream_records.h"
#include "link/card_chains_router.h"
#include "link/transport.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "router_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end: a QApplication destroyed among the static objects
    // outlives the platform it needs.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Four inputs of 128 services, each with PMT, PCR/video, two audio streams
// and a teletext stream; every input routed whole to output A.
void FillStreamInformation() {
    routing::ClearAll();
    for (int i = 0; i < routing::kInputs; ++i) {
        routing::OnlineStreamInfo& info = routing::g_streamInfo[0][i];
        routing::OnlineTsPidList& ts = routing::g_tsPids[0][i];
        info.flags = 0x01;
        info.valid = 1;
        info.tsId = uint16_t(0x0400 + i);
        info.onId = 1;
        info.passAll = 1;
        info.serviceCount = routing::kServices;
        for (int s = 0; s < routing::kServices; ++s) {
            routing::OnlineServiceEntry& e = info.services[s];
            e.sid = uint16_t(0x1000 * (i + 1) + s);
            std::snprintf(e.name, sizeof e.name, "Service %d.%d", i + 1, s + 1);
            e.selected = 1;
            const uint16_t base = uint16_t(0x0100 + 4 * s);
            const uint16_t types[4] = {routing::kTypePmt, 0x02, 0x04, 0x04};
            for (int p = 0; p < 4; ++p) {
                routing::OnlinePidEntry& x = e.pids[e.pidCount++];
                x.type = types[p];
                x.ordinal = uint8_t(p == 3 ? 1 : 0);
                x.pid = uint16_t(base + p);
                x.selected = 1;
                x.rate = 100000;
            }
        }
        for (int k = 0; k < routing::kTsPids; ++k) {
            routing::OnlinePidEntry& t = ts.entries[k];
            t.pid = uint16_t(0x0100 + k);
            t.selected = 1;
            t.inService = 1;
            t.rate = 100000;
        }
        ts.count = routing::kTsPids;
    }
    routing::CopyToOtherOutputs();
}

void BM_OnlineRedisplay(benchmark::State& state) {
    App();
    project::ResetProject();
    project::currentUnit = 0;
    project::currentSlot = 0;
    project::Card(0, 0).cardType = 0xF8;
    for (int i = 0; i < 4; ++i)
        project::SetWord(project::Extended(0, 0).bytes() + 78 + 2 * i, 1);
    FillStreamInformation();
    Karte_Router_Online_Routing page(0);
    page.OnInitPage();
    page.selectedInput = 0;
    page.resize(1000, 600);
    page.show();
    // The page is on the screen, laid out and drawn, before it is redisplayed.
    QApplication::processEvents();
    const routing::ViewState view{true, true};
    double passList = 0, outputTree = 0;
    // Wall clock, and the thread's CPU time, which a loaded machine's other
    // work leaves out.
    std::vector<double> frames, cpuFrames;
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    for (auto _ : state) {
        const double cpuStart = ThreadCpuSeconds();
        const auto start = Clock::now();
        routing::BuildPassListTree(page, view, true);
        const auto afterPassList = Clock::now();
        routing::BuildOutputStreamTree(page, view, true);
        const auto afterOutput = Clock::now();
        QApplication::processEvents();
        passList += ms(start, afterPassList);
        outputTree += ms(afterPassList, afterOutput);
        frames.push_back(ms(start, Clock::now()));
        cpuFrames.push_back(1000.0 * (ThreadCpuSeconds() - cpuStart));
    }
    std::sort(frames.begin(), frames.end());
    std::sort(cpuFrames.begin(), cpuFrames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["worst_ms"] = frames.back();
    state.counters["median_cpu_ms"] = cpuFrames[cpuFrames.size() / 2];
    state.counters["worst_cpu_ms"] = cpuFrames.back();
    state.counters["pass_list_ms"] = passList / double(state.iterations());
    state.counters["output_tree_ms"] = outputTree / double(state.iterations());
    state.counters["frame_share_pct"] = 100.0 * cpuFrames.back() / 16.0;
}
BENCHMARK(BM_OnlineRedisplay)->Unit(benchmark::kMillisecond);

// The program pointed at a simulated router on its own thread, so that this
// thread's CPU time is the program's alone.
void BM_ProgramRouterCard(benchmark::State& state) {
    App();
    QTemporaryDir dir;
    headend_sim::PtySimulator sim;
    project::ResetProject();
    sim.Start(QStringLiteral("unit 1 model=0x6005\n  card 1 type=0xF8 hw=1 sw=30\n"),
              headend_sim::PtySimulator::Threading::OwnThread);
    QFile::link(sim.SlavePath(), dir.path() + "/COM1");
    project::programDirectory = dir.path();
    std::strcpy(project::interfaceName, "COM1");
    project::interfaceChecked = 0;
    project::serialBaudRate = 19200;
    project::Header().busAddress[0] = 1;
    project::Header().unitCount = 1;
    project::Card(0, 0).cardType = 0xF8;
    project::Card(0, 0).deviceParamsStored = 1;
    // A full routing table on every output: 32 services of 2 components each.
    for (int o = 1; o <= 4; ++o) {
        project::ServiceFilterTable& t = project::ServiceFilter(project::Extended(0, 0), o, o);
        t.mode = 1;
        for (int s = 0; s < 32; ++s) {
            project::FilterService& f = t.services[t.count++];
            f.serviceId = uint16_t(0x100 * o + s);
            f.flags = 2;
        }
    }
    const auto program = [] { return bus::WriteRouterChain(0, 0) == 1; };
    long answers = 0;
    sim.Edit([&](headend_sim::Simulator& s) {
        s.bus().ClearReceived();
        auto send = s.bus().transmit;
        s.bus().transmit = [send, &answers](const QByteArray& b) {
            answers += b.size();
            send(b);
        };
    });
    bool ok = program();
    long requests = 0;
    sim.Edit([&](headend_sim::Simulator& s) {
        for (const QByteArray& r : s.bus().Received())
            requests += r.size();
    });
    if (!ok) {
        state.SkipWithError("the simulated router could not be programmed");
        bus::CloseSerialPort();
        return;
    }
    const double wireSeconds = double(requests + answers) * 10.0 / 19200.0;
    const double start = ThreadCpuSeconds();
    for (auto _ : state)
        if (!program()) state.SkipWithError("programming failed");
    const double cpu = (ThreadCpuSeconds() - start) / double(state.iterations());
    state.counters["wire_ms_19200"] = wireSeconds * 1000.0;
    state.counters["cpu_share_pct"] = 100.0 * cpu / wireSeconds;
    bus::CloseSerialPort();
}
BENCHMARK(BM_ProgramRouterCard)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
