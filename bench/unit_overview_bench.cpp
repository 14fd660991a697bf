// The unit overview: redisplaying a full unit, and Program System over a
// 20-unit simulated head-end with the device waits scaled to zero.
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_catalogue.h"
#include "project/channel_table.h"
#include "project/project_state.h"
#include "tools/headend-sim/pty_simulator.h"
#include "unit/q_system_dlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace project;

namespace {

// Prepares a project whose cards refer to programs in a generated satellite database, then times
// redrawing one unit's window and programming twenty units over a simulated serial bus.
// WriteDatabase and PlanProject must agree on the satellite and packet names, and the plan's bus
// addresses must match the units described to the simulator. The application object has to exist
// before any window, so both benchmarks call App first. Project, catalogue and channel table are
// shared global state, which PlanProject sets up afresh for each use.
QApplication& App() {
    // These are static because QApplication keeps a reference to argc and uses argv for as long as
    // it lives.
    static int argc = 1;
    static char name[] = "unit_overview_bench";
    static char* argv[] = {name, nullptr};
    // The platform plugin is chosen while the application object is constructed, so the variable
    // has to be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A satellite database of 150 digital packets and 60 analog programs.
void WriteDatabase(const QString& dir) {
    // QFile does not create folders, so the subfolder must exist before the file is opened.
    QDir(dir).mkpath(QStringLiteral("Satelliten"));
    QFile file(dir + QStringLiteral("/Satelliten/Astra 19.2E.sat"));
    file.open(QIODevice::WriteOnly);
    file.write("SAT-Datei ORVAN\r\n***Analoge Programme***\r\n");
    for (int i = 0; i < 60; ++i)
        file.write(
            QStringLiteral("A#Analog %1#h#%2#7,020#7,200#S#2#J\r\n").arg(i).arg(10800 + 5 * i).toLatin1());
    file.write("***Digitale Programme***\r\n");
    for (int i = 0; i < 150; ++i)
        file.write(QStringLiteral("D#Packet %1#h#%2#%3#1#27500#3/4#P%1a#P%1b#P%1c######\r\n")
                       .arg(i)
                       .arg(11000 + 5 * i)
                       .arg(1000 + i)
                       .toLatin1());
}

// Resets the project and fills the given number of units with cards in every slot. The folder
// becomes the program directory, where the database and, for the bus benchmark, the COM1 link are
// placed.
void PlanProject(const QString& dir, int units) {
    ResetProject();
    ResetCardCatalogue();
    for (auto& e : cardCatalogue)
        e.favoured = 1;
    programDirectory = dir;
    std::strcpy(interfaceName, "COM1");
    channelTable = BuiltInChannelTable();
    channelRowCount = kBuiltInChannelRows;
    channelDuplicateWarnings = 1;
    Header().unitCount = units;
    for (int u = 0; u < units; ++u) {
        // Unit index 0 gets address 1, the number the simulator description uses for its first
        // unit.
        Header().busAddress[u] = uint8_t(u + 1);
        Unit(u).unitType = kUnitTypeQ8;
        std::strcpy(Unit(u).satInputs[0].satelliteName, "Astra 19.2E");
        Unit(u).satInputs[0].polarisation = 'h';
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            CardRecord& card = Card(u, s);
            card.cardType = 0x70;
            // The modulo keeps the names within the 150 digital packets of the database: unit 19,
            // slot 7 gives 159 % 150, so "Packet 9", and "Packet 10" for the second name.
            std::snprintf(card.programNameA, sizeof card.programNameA, "Packet %d", (u * 8 + s) % 150);
            std::snprintf(card.programNameB, sizeof card.programNameB, "Packet %d", (u * 8 + s + 1) % 150);
            // Moves two table rows per slot, so the cards of a unit get different channels: slot 0
            // uses row 52, slot 7 row 66.
            const int row = 52 + (2 * s) % 48;
            std::memcpy(card.outputChannel, channelTable[size_t(row)].label, 4);
            // The two BCD bytes are stored in reverse: the first goes to offset 37, the second to
            // offset 36.
            card.bytes()[37] = channelTable[size_t(row)].centreBcd[0];
            card.bytes()[36] = channelTable[size_t(row)].centreBcd[1];
        }
    }
}

void BM_RedisplayFullUnit(benchmark::State& state) {
    App();
    QTemporaryDir dir;
    WriteDatabase(dir.path());
    PlanProject(dir.path(), 1);
    Q_SystemDlg window;
    window.SelectUnit(0);
    window.CreateModeless();
    for (auto _ : state)
        window.ShowUnit();
    FreeUnitProgramLists();
}
// Reports are based on elapsed time, so waiting during a redraw counts as well as CPU time.
BENCHMARK(BM_RedisplayFullUnit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The simulator runs on its own thread, so the CPU time measured is the
// program's own. Wire bytes are counted on the simulated bus.
void BM_ProgramSystem20Units(benchmark::State& state) {
    App();
    QTemporaryDir dir;
    WriteDatabase(dir.path());
    QString description;
    for (int u = 1; u <= 20; ++u) {
        description += QStringLiteral("unit %1 model=0x6005\n").arg(u);
        for (int s = 1; s <= 8; ++s)
            description += QStringLiteral("  card %1 type=0x70 hw=1 sw=30\n").arg(s);
    }
    headend_sim::PtySimulator sim;
    if (!sim.Start(description, headend_sim::PtySimulator::Threading::OwnThread)) {
        state.SkipWithError("simulator");
        return;
    }
    // The link gives the simulator's terminal the name COM1, which is the interface name
    // PlanProject selects.
    QFile::link(sim.SlavePath(), dir.path() + QStringLiteral("/COM1"));
    // Atomic because the log callback adds to it on the simulator's thread while this function
    // reads it.
    std::atomic<long> wireBytes{0};
    sim.Edit([&](headend_sim::Simulator& s) {
        s.bus().log = [&](const QString& line) {
            // Counts the bytes of a logged line from its length: a three-character prefix, then
            // two digits per byte with a space between. "-> 02 10 03" has 11 characters, so (11 -
            // 3 + 1) / 3 gives 3 bytes.
            if (line.startsWith(QLatin1String("->")) || line.startsWith(QLatin1String("<-")))
                wireBytes += (line.size() - 3 + 1) / 3;
        };
    });
    // The fixed waits nearly vanish; answers still get time to arrive.
    platform::SetWaitScale(0.02);
    // Program System asks whether to program the whole head-end; the bench answers "Program Head-End".
    auto previous =
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return platform::IDYES; });
    PlanProject(dir.path(), 20);
    Q_SystemDlg window;
    window.SelectUnit(0);
    window.CreateModeless();
    long cards = 0;
    for (auto _ : state) {
        state.PauseTiming(); // a fresh plan each time, outside the measurement
        PlanProject(dir.path(), 20);
        state.ResumeTiming();
        // Queued before the call below, which blocks: the timer fires once an event loop runs
        // inside it and accepts the dialog if it is visible by then. Without this the benchmark
        // would wait for a user.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("dialog193") && w->isVisible())
                    static_cast<QDialog*>(w)->accept();
        });
        if (window.ProgramSystem(255) != 1) state.SkipWithError("Program System failed");
        // Twenty units of eight cards each.
        cards += 160;
    }
    // Handler and wait scale are process-wide, so they are put back for whatever runs afterwards.
    platform::SetMessageBoxHandler(previous);
    platform::SetWaitScale(1.0);
    bus::CloseSerialPort();
    // An average over all iterations. For the time derived from it, 192 bytes per card would be
    // 192 * 10 / 19.2 = 100 ms on the wire.
    const double bytesPerCard = double(wireBytes) / double(cards);
    state.counters["wire_bytes_per_card"] = bytesPerCard;
    // 10 bits per byte at 19200 baud.
    state.counters["wire_ms_per_card"] = bytesPerCard * 10.0 / 19.2;
    state.SetItemsProcessed(cards);
    FreeUnitProgramLists();
}
// A fixed count of three keeps the run short, as each iteration programs all 160 cards.
BENCHMARK(BM_ProgramSystem20Units)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
