#pragma once
// The unit overview against the simulated head-end: a fresh project in a
// temporary program directory, COM1 linked to the simulator's pty, device
// waits scaled down, and a satellite database for the units' inputs.
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"
#include "unit/q_system_dlg.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace unit_test {

class UnitOverviewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator with this head-end and points COM1 at it.
    void StartHeadEnd(const QString& description, headend_sim::PtySimulator::Threading threading =
                                                      headend_sim::PtySimulator::Threading::SameThread);
    // A project of `units` base units at bus addresses 1, 2, ...
    void PlanUnits(int units, uint8_t unitType);
    // The window, created and showing the current unit.
    Q_SystemDlg& Window();

    // What a user does in a row: choose the entry with this text.
    void Choose(QComboBox* combo, const QString& text);
    // A row planned as a user does it: the card type, channel A's program
    // from the database and the output channel.
    void PlanRowWith(int row, const QString& type, const QString& program, const QString& channel);

    QTemporaryDir programDir_;
    headend_sim::PtySimulator sim_;
    std::unique_ptr<Q_SystemDlg> window_;
};

// The demo head-end as `scripts/run --demo` starts it: its description
// (without the modem), its satellite databases and its own project; the
// project file written with the cards' parameter streams and XML documents.
class DemoHeadEndTest : public UnitOverviewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The satellite databases a fresh data folder of the demo gets.
    void CopyDemoSatellites();
    // The demo head-end started and its project loaded.
    void StartDemo();
};

extern const QString kDemoProjectFile;
// A saved project image without what each save writes anew: the project id,
// the window placements and the date line.
QByteArray WithoutSaveStamp(QByteArray image);
// The demo head-end's description as `scripts/run --demo` gives it to the
// simulator, without the modem.
QString DemoHeadEnd();

// "Astra 19.2E" on a low-band horizontal input: analog "ARD analog" at 11000
// MHz; digital packets "Das Erste" (11494) and "ZDFvision" (11954), and the
// DVB-S2 transponder "HD Paket" (11361).
extern const char kAstraDatabase[];

} // namespace unit_test
