// Start-up cost of the program: time from process start to the frame shown,
// resident memory after start and after File New next to a minimal Qt Widgets
// program, and the time of a project reset.
#include "app/main_frame.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

long residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Child modes: print "shown <rss-kb> <rss-after-new-kb>" and leave.
int probe(const char* mode, int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    long afterNew = 0;
    if (std::strcmp(mode, "--probe-minimal") == 0) {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QCoreApplication::processEvents();
        afterNew = residentKb();
    } else {
        CMainFrame::Options options;
        auto* frame = new CMainFrame(options);
        frame->show();
        QCoreApplication::processEvents();
        const long afterStart = residentKb();
        project::ResetProject(); // what File New does to the record
        QCoreApplication::processEvents();
        afterNew = residentKb();
        std::printf("shown %ld %ld\n", afterStart, afterNew);
        std::fflush(stdout);
        delete frame;
        return 0;
    }
    std::printf("shown %ld %ld\n", afterNew, afterNew);
    std::fflush(stdout);
    return 0;
}

struct ProbeResult {
    double seconds = 0;
    long rssStart = 0;
    long rssNew = 0;
};

ProbeResult runProbe(const char* mode) {
    QTemporaryDir dir;
    QProcess child;
    child.setWorkingDirectory(dir.path());
    QElapsedTimer timer;
    timer.start();
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), {QString::fromLatin1(mode)});
    child.waitForReadyRead(30000);
    ProbeResult result;
    result.seconds = timer.nsecsElapsed() / 1e9;
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() == 3) {
        result.rssStart = words[1].toLong();
        result.rssNew = words[2].toLong();
    }
    child.waitForFinished(30000);
    return result;
}

void BM_StartToFrameShown(benchmark::State& state) {
    ProbeResult last;
    for (auto _ : state) {
        last = runProbe("--probe-frame");
        state.SetIterationTime(last.seconds);
    }
    const ProbeResult minimal = runProbe("--probe-minimal");
    state.counters["rss_after_start_kB"] = double(last.rssStart);
    state.counters["rss_after_new_kB"] = double(last.rssNew);
    state.counters["rss_minimal_qt_kB"] = double(minimal.rssNew);
    state.counters["rss_over_minimal_kB"] = double(last.rssNew - minimal.rssNew);
}
BENCHMARK(BM_StartToFrameShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ResetProjectClean(benchmark::State& state) {
    for (auto _ : state)
        project::ResetProject();
}
BENCHMARK(BM_ResetProjectClean)->Unit(benchmark::kMicrosecond);

// A loaded project has written some extended records: reset hands them back.
void BM_ResetProjectAfterUse(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        for (int p = 0; p < project::kCardPositions; p += 4)
            std::memset(project::g_project.extended[p].header, 0x11, project::kExtendedHeaderSize);
        std::memset(&project::g_project.extended[8], 0x22, sizeof(project::ExtendedCardRecord));
        state.ResumeTiming();
        project::ResetProject();
    }
}
BENCHMARK(BM_ResetProjectAfterUse)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strncmp(argv[1], "--probe-", 8) == 0) return probe(argv[1], argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
