// Start-up cost of the program next to a minimal Qt Widgets program started
// the same way: the time of each phase from process start to the first show,
// the resident memory two seconds after start and after File New, and the
// time of a project reset. The two are started by turns, each in a fresh
// folder (the program's seeded with the shipped defaults), under whatever
// display the bench runs on (offscreen when there is none).
#include "project/project_record.h"
#include "project/project_state.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

// Launches three kinds of child process in rotation, reads the timestamps and memory figures they
// print, and reports medians as counters and as a printed table. runProbe turns one launch into a
// Start, the main benchmark collects these in one vector per kind, and the median helpers reduce
// each vector to a single number. Phase durations are differences between successive clock
// readings, which works across processes because parent and child read the same monotonic clock.
// Two further benchmarks time a project reset inside this process, without any child.
long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The phases in the order they run; the minimal program has no settings and
// no USB library, so those stay zero for it.
const std::vector<std::string> kPhases = {"main", "application", "settings", "usb library", "frame", "shown"};
// The table looks titles up with at(), which throws for an unknown key, so a phase added to
// kPhases needs an entry here too.
const std::map<std::string, std::string> kPhaseTitles = {
    {"main", "process start to main()"},      {"application", "application object"},
    {"settings", "data folder and settings"}, {"usb library", "USB library"},
    {"frame", "frame and its menus"},         {"shown", "first show"},
};

// The result of one launch. The defaults describe a child that printed nothing, and ok turns true
// only when the "shown" mark has been read, so the totals mean something only when ok is set.
struct Start {
    // Keyed by the name the child printed; a phase it never reached or does not have is absent,
    // not zero.
    std::map<std::string, double> phaseMs;    // each phase's own duration
    std::map<std::string, double> phaseCpuMs; // the CPU time the probe spent in it
    double totalMs = 0;
    double cpuMs = 0;
    long rssSettledKb = 0;
    long rssNewKb = 0;
    bool ok = false;
};

// Copies a folder recursively, creating the target first because QFile::copy does not create
// missing folders. Hidden entries are left out, since the filter does not ask for them.
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QDir source(from);
    // NoDotAndDotDot is essential here: following "." would make the recursion endless.
    for (const QFileInfo& entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            copyTree(entry.filePath(), target);
        else
            QFile::copy(entry.filePath(), target);
    }
}

// Runs one child to its end in a temporary folder that is deleted on return, then parses its
// standard output. The folder is both the working directory and the data folder given to the
// child, so no launch sees files left by an earlier one.
Start runProbe(const QString& program, bool seedDefaults, const QStringList& arguments = {}) {
    QTemporaryDir dir;
    if (seedDefaults) copyTree(QStringLiteral(TRIMVO_SOURCE_DIR "/resources/defaults"), dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TRIMVO_DATA_DIR"), dir.path());
    // The offscreen platform is a fallback only: a platform chosen by the caller, or an X or
    // Wayland display, takes precedence.
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")) &&
        !environment.contains(QStringLiteral("DISPLAY")) &&
        !environment.contains(QStringLiteral("WAYLAND_DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR"))) { // else Qt warns at every start
        const QString runtime = dir.path() + QStringLiteral("/.runtime");
        QDir().mkpath(runtime);
        // Qt expects the runtime folder to be accessible to its owner alone, so the permissions
        // are narrowed to read, write and enter for the owner.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(dir.path());
    // Errors of the child go straight to the terminal, which keeps them visible and keeps them out
    // of the output parsed below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Taken immediately before the launch, so the first phase includes creating the process and
    // loading its libraries.
    const long long started = monotonicNs();
    child.start(program, arguments);
    // Waits up to 30 seconds for the child to exit by itself. The output is read in one piece
    // afterwards, so parsing takes no time from the child.
    child.waitForFinished(30000);
    Start result;
    // Both running values move forward with each mark. Wall time starts at the launch, CPU time at
    // 0 because that clock starts with the child process.
    long long previous = started;
    long long previousCpu = 0;
    for (QByteArray line : child.readAllStandardOutput().split('\n')) {
        long long cpu = 0;
        // Mark lines carry two numbers, rss lines one. Cutting the CPU time off first leaves both
        // in the form "text number": "mark usb library 9000000 4000000" becomes "mark usb library
        // 9000000" with cpu 4000000.
        if (line.startsWith("mark ")) { // the CPU time comes last
            const int last = line.lastIndexOf(' ');
            cpu = line.mid(last + 1).toLongLong();
            line.truncate(last);
        }
        // The split is at the last space, not the first, because phase names such as "usb library"
        // contain spaces themselves.
        const int last = line.lastIndexOf(' ');
        // Skips lines without a space, including the empty piece that split leaves after the final
        // newline.
        if (last < 0) continue;
        const QByteArray head = line.left(last);
        const long long value = line.mid(last + 1).toLongLong();
        if (head.startsWith("mark ")) {
            const std::string phase = head.mid(5).toStdString();
            // The clocks are in nanoseconds, so dividing by 1e6 gives milliseconds. With the
            // previous mark at 5000000 and this one at 9000000, the phase took 4 ms.
            result.phaseMs[phase] = (value - previous) / 1e6;
            result.phaseCpuMs[phase] = (cpu - previousCpu) / 1e6;
            previous = value;
            previousCpu = cpu;
            if (phase == "shown") {
                // The total is measured from the launch, not from the previous mark, so it equals
                // the sum of the phases up to here.
                result.totalMs = (value - started) / 1e6;
                result.cpuMs = cpu / 1e6;
                result.ok = true;
            }
        } else if (head == "rss settled") {
            result.rssSettledKb = long(value);
        } else if (head == "rss new") {
            result.rssNewKb = long(value);
        }
    }
    // A child that reports no second memory figure, as the minimal program does not, gets its
    // settled figure for both.
    if (!result.rssNewKb) result.rssNewKb = result.rssSettledKb;
    return result;
}

// Takes its argument by value because sorting reorders it. An empty list gives 0; an even count
// gives the mean of the two middle values, so {4, 1, 3, 2} yields 2.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Takes the median of one field over the launches. The plain function pointer accepts the lambdas
// used below because they capture nothing.
double medianOf(const std::vector<Start>& starts, double (*pick)(const Start&)) {
    std::vector<double> values;
    for (const Start& start : starts)
        values.push_back(pick(start));
    return median(values);
}

// A launch without the phase contributes 0 instead of being left out, so the minimal program shows
// 0 for "settings" and the table can still subtract the columns.
double medianPhase(const std::vector<Start>& starts, const std::string& phase, bool cpu = false) {
    std::vector<double> values;
    for (const Start& start : starts) {
        const std::map<std::string, double>& times = cpu ? start.phaseCpuMs : start.phaseMs;
        const auto found = times.find(phase);
        values.push_back(found == times.end() ? 0 : found->second);
    }
    return median(values);
}

// Makes a counter name without spaces: "program" and "usb library" give "program_usb_library_ms".
std::string counterName(const char* who, const std::string& phase) {
    std::string name = std::string(who) + "_" + phase + "_ms";
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

void BM_StartToFrameShown(benchmark::State& state) {
    const QString program = QStringLiteral(TRIMVO_BINARY_DIR "/bench/startup_program");
    const QString minimal = QStringLiteral(TRIMVO_BINARY_DIR "/bench/startup_minimal");
    std::vector<Start> programStarts;
    std::vector<Start> minimalStarts;
    std::vector<Start> emptyStarts; // the minimal program's window without text
    for (auto _ : state) {
        // By turns, so that a change of the machine's load falls on all three,
        // and each in every place of the turn: a start just after another one
        // meets an X server still tearing down the last client's windows.
        Start own, bare, empty;
        // The number of completed rounds selects the rotation. Round 0 runs own, bare, empty;
        // round 1 bare, empty, own; round 2 empty, own, bare; then the pattern repeats.
        const int turn = int(programStarts.size());
        for (int place = 0; place < 3; ++place) {
            switch ((place + turn) % 3) {
            case 0:
                own = runProbe(program, true);
                break;
            case 1:
                bare = runProbe(minimal, false);
                break;
            default:
                empty = runProbe(minimal, false, {QStringLiteral("--empty")});
                break;
            }
        }
        // One incomplete launch ends the whole benchmark before anything is stored, so the three
        // vectors keep equal lengths and the medians cover only launches that reached "shown".
        if (!own.ok || !bare.ok || !empty.ok) {
            state.SkipWithError("a probe did not reach its first show");
            return;
        }
        programStarts.push_back(own);
        minimalStarts.push_back(bare);
        emptyStarts.push_back(empty);
        // Manual time is given in seconds. Only the full program's launch counts as the
        // iteration's time; the other two appear just in the counters and the table.
        state.SetIterationTime(own.totalMs / 1000);
    }
    const double programMs = medianOf(programStarts, [](const Start& s) { return s.totalMs; });
    const double minimalMs = medianOf(minimalStarts, [](const Start& s) { return s.totalMs; });
    const double rss = medianOf(programStarts, [](const Start& s) { return double(s.rssSettledKb); });
    const double rssNew = medianOf(programStarts, [](const Start& s) { return double(s.rssNewKb); });
    const double rssMinimal = medianOf(minimalStarts, [](const Start& s) { return double(s.rssSettledKb); });
    state.counters["program_ms"] = programMs;
    state.counters["minimal_ms"] = minimalMs;
    state.counters["ratio"] = minimalMs > 0 ? programMs / minimalMs : 0;
    const double programCpuMs = medianOf(programStarts, [](const Start& s) { return s.cpuMs; });
    const double minimalCpuMs = medianOf(minimalStarts, [](const Start& s) { return s.cpuMs; });
    state.counters["program_cpu_ms"] = programCpuMs;
    state.counters["minimal_cpu_ms"] = minimalCpuMs;
    const double emptyMs = medianOf(emptyStarts, [](const Start& s) { return s.totalMs; });
    const double emptyCpuMs = medianOf(emptyStarts, [](const Start& s) { return s.cpuMs; });
    const double rssEmpty = medianOf(emptyStarts, [](const Start& s) { return double(s.rssSettledKb); });
    state.counters["empty_window_ms"] = emptyMs;
    state.counters["empty_window_cpu_ms"] = emptyCpuMs;
    state.counters["ratio_empty_window"] = emptyMs > 0 ? programMs / emptyMs : 0;
    // Compares the program after File New with the settled empty window, so it includes whatever
    // memory the new project touches.
    state.counters["rss_over_empty_window_kB"] = rssNew - rssEmpty;
    for (const std::string& phase : kPhases) {
        state.counters[counterName("program", phase)] = medianPhase(programStarts, phase);
        state.counters[counterName("minimal", phase)] = medianPhase(minimalStarts, phase);
    }
    state.counters["rss_after_start_kB"] = rss;
    state.counters["rss_after_new_kB"] = rssNew;
    state.counters["rss_minimal_qt_kB"] = rssMinimal;
    state.counters["rss_over_minimal_kB"] = rssNew - rssMinimal;

    // The same as a table, medians of the starts: the phase that grew is the
    // one to look at.
    std::printf("\nstart-up phases, median of %zu starts each (ms)\n", programStarts.size());
    std::printf("%-28s %9s %9s %9s   %9s %9s %9s\n", "phase", "program", "minimal", "over", "CPU prog",
                "CPU min", "CPU over");
    for (const std::string& phase : kPhases) {
        const double own = medianPhase(programStarts, phase);
        const double bare = medianPhase(minimalStarts, phase);
        const double ownCpu = medianPhase(programStarts, phase, true);
        const double bareCpu = medianPhase(minimalStarts, phase, true);
        std::printf("%-28s %9.1f %9.1f %+9.1f   %9.1f %9.1f %+9.1f\n", kPhaseTitles.at(phase).c_str(), own,
                    bare, own - bare, ownCpu, bareCpu, ownCpu - bareCpu);
    }
    // The last column of these two rows is a quotient, marked with an x, where the phase rows show
    // a signed difference. A zero divisor prints 0.
    std::printf("%-28s %9.1f %9.1f %8.2fx   %9.1f %9.1f %8.2fx\n", "process start to shown", programMs,
                minimalMs, minimalMs > 0 ? programMs / minimalMs : 0, programCpuMs, minimalCpuMs,
                minimalCpuMs > 0 ? programCpuMs / minimalCpuMs : 0);
    std::printf("%-28s %9.1f %9.1f %8.2fx   %9.1f %9.1f %8.2fx\n", "the same, window without text", programMs,
                emptyMs, emptyMs > 0 ? programMs / emptyMs : 0, programCpuMs, emptyCpuMs,
                emptyCpuMs > 0 ? programCpuMs / emptyCpuMs : 0);
    std::printf("%-28s %9.0f %9.0f %+9.0f\n", "resident kB 2 s after start", rss, rssMinimal,
                rss - rssMinimal);
    std::printf("%-28s %9.0f %9.0f %+9.0f\n\n", "resident kB after File New", rssNew, rssMinimal,
                rssNew - rssMinimal);
    // Flushes the table so that it appears before the output that follows, even when stdout is a
    // buffered pipe.
    std::fflush(stdout);
}
// Nine rounds are three full rotations, so each kind of launch runs three times in each place, and
// the odd count makes every median an actual measurement.
BENCHMARK(BM_StartToFrameShown)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// Nothing touches the project between calls, so every reset after the first starts from an already
// reset state.
void BM_ResetProjectClean(benchmark::State& state) {
    for (auto _ : state)
        project::ResetProject();
}
BENCHMARK(BM_ResetProjectClean)->Unit(benchmark::kMicrosecond);

// A loaded project has written some extended records: reset hands them back.
void BM_ResetProjectAfterUse(benchmark::State& state) {
    // Each reset undoes the writes, so they are repeated for every iteration with the clock
    // stopped.
    for (auto _ : state) {
        state.PauseTiming();
        // Touches the header of every fourth record: 0, 4, 8 and so on. Record 8 is then
        // overwritten completely, so the reset meets untouched records, records with only a header
        // written, and one written in full.
        for (int p = 0; p < project::kCardPositions; p += 4)
            std::memset(project::g_project.extended[p].header, 0x11, project::kExtendedHeaderSize);
        std::memset(&project::g_project.extended[8], 0x22, sizeof(project::ExtendedCardRecord));
        state.ResumeTiming();
        project::ResetProject();
    }
}
BENCHMARK(BM_ResetProjectAfterUse)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
