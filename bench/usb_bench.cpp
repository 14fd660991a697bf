// Reading two cards over the USB adapter against the same reads over the
// serial port, on one simulated bus: the serial port is a pseudo-terminal,
// the adapter the stand-in HID library, loaded by name as hidapi is, whose
// reports the bench relays to the same bus. Each answer leaves either as soon
// as a device can answer (0.1 ms after the request) or after the time its
// request and answer take on the wire at 19200 baud, on both lines alike.
// The adapter hands it out after that time whether or not the program looks,
// and its timed read blocks until then as hidapi's does.
#include "link/card_sequences.h"
#include "link/transport.h"
#include "platform/usb_hid.h"
#include "project/project_state.h"
#include "tests/support/fake_hid_adapter.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>

namespace {

using std::chrono::milliseconds;

const char* const kHeadEnd = "unit 1 model=0x6005\n"
                             "  card 1 type=0x95 hw=0x20 sw=0x30\n"
                             "  card 2 type=0xC8 hw=0x20 sw=0x30\n"
                             "controller\n";

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "usb_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

enum class Line { Serial, Usb };

// How long a device takes to answer when the wire takes no time.
constexpr std::chrono::microseconds kAnswerTime{100};

// The bus with both ways to it; the simulator runs on this thread and
// answers whenever the program's waits let events through.
struct Setup {
    explicit Setup(bool wireTime) : wireTime(wireTime) {
        App();
        project::ResetProject();
        sim.Start(QString::fromLatin1(kHeadEnd));
        QFile::link(sim.SlavePath(), dir.path() + "/COM1");
        project::programDirectory = dir.path();
        project::serialBaudRate = 19200;
        sim.Edit([this](headend_sim::Simulator& s) {
            bus = &s.bus();
            toPty = s.bus().transmit;
        });
        bus->transmit = [this](const QByteArray& answer) { Transmit(answer); };
        adapter.Reset();
        adapter.bus = [this](const fake_hid::Bytes& telegram) {
            bus->Receive(
                QByteArray(reinterpret_cast<const char*>(telegram.data()), qsizetype(telegram.size())));
        };
        module = platform::hid::LoadModule(fake_hid::LibraryPath());
        const bool usb = module && platform::hid::LoadUsbHidEntries(module) &&
                         platform::hid::Entries().findHidDevice(0x03EB, 0x2013);
        project::usbAdapterPresent = usb ? 1 : 0;

        auto& h = project::Header();
        h.busAddress[0] = 1;
        h.unitCount = 1;
        h.busControllerPresent = 1;
        project::Card(0, 0).cardType = 0x95;
        project::Card(0, 0).deviceParamsStored = 1;
        project::Card(0, 1).cardType = 0xC8;
        Use(Line::Serial);
        ok = usb && bus::WriteTlvCardParameters(nullptr, 0, 0, 0, true) == 0 &&
             bus::WriteXmlCardConfiguration(nullptr, 0, 0, 1, true) == 0;
    }
    ~Setup() {
        bus::CloseSerialPort();
        platform::hid::UnloadModule(module);
    }

    void Use(Line l) {
        line = l;
        std::strcpy(project::interfaceName, l == Line::Usb ? "USB  " : "COM1");
        project::interfaceChecked = 0;
    }
    // The answer leaves for the line in use after its time: to the
    // microsecond from the adapter, to the nearest millisecond (the timer's
    // step) on the pseudo-terminal, where the device's own moment is slept
    // through on this thread, which waits for the answer anyway.
    void Transmit(const QByteArray& answer) {
        const qsizetype request = bus->Received().isEmpty() ? 0 : bus->Received().last().size();
        const std::chrono::microseconds wire(wireTime ? (request + answer.size()) * 10 * 1000000 / 19200 : 0);
        wireMs += double(wire.count()) / 1000.0;
        ++telegrams;
        if (line == Line::Usb) {
            adapter.Answer(fake_hid::Bytes(answer.begin(), answer.end()), wireTime ? wire : kAnswerTime);
        } else if (!wireTime) {
            std::this_thread::sleep_for(kAnswerTime);
            toPty(answer);
        } else {
            QTimer::singleShot(std::chrono::round<milliseconds>(wire), Qt::PreciseTimer,
                               [this, answer] { toPty(answer); });
        }
    }

    bool wireTime;
    QTemporaryDir dir;
    headend_sim::PtySimulator sim;
    headend_sim::Bus* bus = nullptr;
    std::function<void(const QByteArray&)> toPty;
    fake_hid::Adapter& adapter = fake_hid::TheAdapter();
    platform::hid::Module* module = nullptr;
    Line line = Line::Serial;
    bool ok = false;
    double wireMs = 0;
    long telegrams = 0;
};

// How late a 10 ms timer of the window fires while the line is waited on.
struct TimerWatch {
    TimerWatch() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (since.isValid()) worstMs = std::max(worstMs, double(since.nsecsElapsed()) / 1e6 - 10.0);
            since.start();
        });
        timer.start();
    }
    QTimer timer;
    QElapsedTimer since;
    double worstMs = 0;
};

// One iteration runs `read` over the serial port, then over the USB adapter;
// the time reported is the USB run's, beside the serial one.
void Compare(benchmark::State& state, const std::function<int()>& read) {
    Setup setup(state.range(0) != 0);
    if (!setup.ok) {
        state.SkipWithError("the simulated cards could not be programmed over the serial port");
        return;
    }
    double serialSeconds = 0, usbSeconds = 0, usbCpuSeconds = 0, worstTimerMs = 0, wireMs = 0;
    long telegrams = 0;
    for (auto _ : state) {
        setup.Use(Line::Serial);
        auto start = std::chrono::steady_clock::now();
        if (read() != 0) state.SkipWithError("serial read failed");
        serialSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        setup.Use(Line::Usb);
        setup.wireMs = 0;
        setup.telegrams = 0;
        const double cpu = ThreadCpuSeconds();
        start = std::chrono::steady_clock::now();
        if (read() != 0) state.SkipWithError("USB read failed");
        const double usb = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        usbCpuSeconds += ThreadCpuSeconds() - cpu;
        usbSeconds += usb;
        wireMs = setup.wireMs;
        telegrams = setup.telegrams;
        state.SetIterationTime(usb);
    }
    // The window's timer would wake the waits too: it runs in a read of its own.
    {
        TimerWatch watch;
        if (read() != 0) state.SkipWithError("USB read failed");
        worstTimerMs = watch.worstMs;
    }
    const double n = double(state.iterations());
    state.counters["serial_ms"] = 1000.0 * serialSeconds / n;
    state.counters["usb_over_serial"] = usbSeconds / serialSeconds;
    state.counters["telegrams"] = double(telegrams);
    state.counters["wire_ms_19200"] = wireMs;
    state.counters["usb_cpu_ms"] = 1000.0 * usbCpuSeconds / n;
    state.counters["timer_late_max_ms"] = worstTimerMs;
}

// Both cards' parameters: long answers, several reports each.
void BM_ReadTwoCards(benchmark::State& state) {
    Compare(state, [] {
        const int r = bus::ReadTlvCardParameters(nullptr, 0, 0, 0);
        return r != 0 ? r : bus::ReadXmlCardConfiguration(nullptr, 0, 0, 1);
    });
}
BENCHMARK(BM_ReadTwoCards)
    ->ArgName("wire_time")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The status of both cards, 50 times: short telegrams, one report each way.
void BM_CardStatus(benchmark::State& state) {
    Compare(state, [] {
        for (int i = 0; i < 50; ++i)
            for (int slot = 0; slot < 2; ++slot)
                if (const int r = bus::ReadCardStatus(0, slot, false)) return r;
        return 0;
    });
}
BENCHMARK(BM_CardStatus)
    ->ArgName("wire_time")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
