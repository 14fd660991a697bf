/*
 * Drives the bus address dialog through its child widgets, which are found by object name, many of
 * them plain decimal numbers. A test prepares the project header or splitter table before
 * constructing the dialog, then types into fields and calls the dialog's handlers. Expected
 * messages are queued in ScriptedMessageBoxes before the call that raises them. Tests that talk to
 * devices first start a simulated head-end from a text description. Results are read back from the
 * project state, the simulated devices or the dialog's scan list, and several tests also check
 * that quietMode has returned to 0.
 */
#include "tests/unit/unit_fixture.h"

#include "platform/clock.h"
#include "platform/keys.h"
#include "project/project_state.h"
#include "unit/busadressen_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <set>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace unit_test {
namespace {

class BusAddressTest : public UnitOverviewTest {
protected:
    // The name must belong to an existing child, because findChild returns null otherwise and the
    // callers use the pointer directly.
    QLineEdit* Field(BusadressenDlg& d, const char* name) {
        return d.findChild<QLineEdit*>(QLatin1String(name));
    }
    QLineEdit* Row(BusadressenDlg& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }
    // The index counts devices in the simulator's list, not bus addresses. A device keeps its
    // index when it is reprogrammed, so the same index shows the address before and after.
    uint8_t SimAddressOf(int index) {
        uint8_t a = 0;
        sim_.Edit([&](headend_sim::Simulator& s) { a = s.bus().Devices()[size_t(index)]->address; });
        return a;
    }
};

TEST_F(BusAddressTest, CloseChecksEveryRowBeforeStoringAny) {
    // The cases fix how the rules combine. With a controller a repeated address is refused and the
    // message names the later row, and 241 may also appear only once. Without a controller repeats
    // pass, but the range still applies, as the zero case shows.
    struct Case {
        const char* name;
        int controller;
        std::vector<int> rows; // rows 1-3 typed in
        QString refusal;       // empty: accepted and stored
    } cases[] = {
        {"valid", 1, {1, 2, 241}, {}},
        {"out of range", 1, {1, 21, 3}, "The bus address of the 2. Base-unit is invalid!"},
        {"zero", 0, {0, 2, 3}, "The bus address of the 1. Base-unit is invalid!"},
        {"duplicate with controller", 1, {4, 4, 3}, "The bus address of the 2. base-uint is already in use!"},
        {"two without address", 1, {241, 5, 241}, "The bus address of the 3. base-uint is already in use!"},
        {"duplicate without controller", 0, {4, 4, 4}, {}},
    };
    for (const auto& c : cases) {
        PlanUnits(3, kUnitTypeQ8);
        Header().busControllerPresent = c.controller;
        BusadressenDlg dialog(0);
        // Rows beyond the unit count are disabled and never checked.
        EXPECT_FALSE(Row(dialog, 1152)->isEnabled());
        // 999 would be out of range if it were checked, so the accepted cases prove that a
        // disabled row is skipped.
        Row(dialog, 1152)->setText(QStringLiteral("999"));
        const int ids[3] = {1149, 1150, 1151};
        for (int r = 0; r < 3; ++r)
            Row(dialog, ids[r])->setText(QString::number(c.rows[size_t(r)]));
        ScriptedMessageBoxes boxes;
        if (!c.refusal.isEmpty()) boxes.Expect(c.refusal);
        dialog.accept();
        boxes.Verify();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.refusal.isEmpty()) << c.name;
        // After a refusal the planned addresses 1, 2, 3 must still stand. With {4, 4, 3} row 1 is
        // acceptable by itself, yet entry 0 must remain 1, so nothing may be stored before the
        // last row has passed.
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(Header().busAddress[r], c.refusal.isEmpty() ? c.rows[size_t(r)] : r + 1) << c.name;
    }
}

TEST_F(BusAddressTest, SplitterTableAndNewAddressRange) {
    // Set before the dialog is built, since the rows show these values as soon as it exists. With
    // a count of 2, the third row is disabled.
    Header().splitterCount = 2;
    g_project.splitters[0].busAddress = 31;
    g_project.splitters[1].busAddress = 40;
    BusadressenDlg dialog(1);
    EXPECT_EQ(Row(dialog, 1150)->text(), "40");
    EXPECT_FALSE(Row(dialog, 1151)->isEnabled());
    Row(dialog, 1150)->setText(QStringLiteral("51"));
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral(
            "The bus address of the 2. SAT IF Splitter is invalid!\n\nValid address range: 31 to 50 !"));
        dialog.accept();
    }
    EXPECT_EQ(g_project.splitters[1].busAddress, 40);
    // The values just outside either end of 31 to 50. Each must be refused by the range check
    // alone, as this test starts no head-end.
    for (int refused : {30, 51}) {
        Field(dialog, "newAddress")->setText(QString::number(refused));
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The new bus address is invalid!\n\n Valid address range: 31-50 !"));
        dialog.OnProgramBusAddress();
    }
}

TEST_F(BusAddressTest, ProgramMovesTheDeviceAndChecksBothAddresses) {
    // The unit at 5 comes first and so has index 0 in SimAddressOf. The unit at 9 only serves to
    // occupy an address.
    StartHeadEnd(QStringLiteral("unit 5 model=0x6005\nunit 9 model=0x6001\n"));
    PlanUnits(1, kUnitTypeQ8);
    BusadressenDlg dialog(0);
    const auto program = [&](int from, int to, const QString& box) {
        Field(dialog, "oldAddress")->setText(QString::number(from));
        Field(dialog, "newAddress")->setText(QString::number(to));
        ScriptedMessageBoxes boxes;
        boxes.Expect(box);
        dialog.OnProgramBusAddress();
        boxes.Verify();
        // quietMode must be back at 0 after every outcome, refusals included.
        EXPECT_EQ(quietMode, 0);
    };
    // These values border the two allowed ranges: 0 and 21 enclose 1 to 20, 240 and 242 enclose
    // 241.
    for (int invalid : {0, 21, 240, 242})
        program(5, invalid,
                QStringLiteral("The new bus address is invalid!\n\n Valid address range: 1-20, 241 !"));
    // Nothing answers at 7, and 8 is in range and free, so only the old address can be the reason
    // for refusal.
    program(7, 8, QStringLiteral("The old bus address is unknown in the bus system!"));
    program(5, 9, QStringLiteral("The new bus address '9' is already in use!"));
    EXPECT_EQ(SimAddressOf(0), 5);
    // This has to come last because it really moves the device: the refusals above rely on it
    // being at 5 and on 7 being empty.
    program(5, 7, QStringLiteral("The bus address '5' has been changed to '7' !"));
    EXPECT_EQ(SimAddressOf(0), 7);
    EXPECT_EQ(Header().busAddress[0], 1); // the table is not changed by programming
}

TEST_F(BusAddressTest, ReadUnknownAddressAsksTheLoneDevice) {
    StartHeadEnd(QStringLiteral("unit 12 model=0x6005\n"));
    BusadressenDlg dialog(0);
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Only one device may be connected to the bus system!"), platform::IDOK)
            .Expect(QStringLiteral("The bus address of the connected device: 12"));
        dialog.OnReadUnknownBusAddress();
    }
    // The device stays on the bus but stops answering, which must lead to the same question and
    // then the failure message.
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().Devices()[0]->faults.silent = true; });
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Only one device may be connected to the bus system!"), platform::IDOK)
            .Expect(QStringLiteral("No device identified!\n\nPlease check the connections!"));
        dialog.OnReadUnknownBusAddress();
    }
    {
        ScriptedMessageBoxes boxes; // Cancel sends nothing
        boxes.Expect(QStringLiteral("Only one device may be connected to the bus system!"),
                     platform::IDCANCEL);
        dialog.OnReadUnknownBusAddress();
    }
    EXPECT_EQ(quietMode, 0);
}

TEST_F(BusAddressTest, ScanListsEveryDeviceOfTheHeadEnd) {
    // A bus filled but for a few gaps: every silent address costs the link's
    // full set of repeats, so few are left silent and the device waits stay
    // long enough for a busy machine. The scan's own pacing is driven tick by
    // tick.
    const std::set<int> gaps = {3, 40, 100, 200, 241};
    const uint16_t models[4] = {0x6001, 0x6004, 0x6005, 0x6008};
    QString description = QStringLiteral("controller type=0x1003\n");
    QStringList expected = {QStringLiteral("242 = fixed / ZL 3")};
    for (int a = 1; a <= 241; ++a) {
        if (gaps.count(a)) continue;
        // Scan lines carry the address padded to three digits, so 7 becomes "007".
        const QString at = QStringLiteral("%1").arg(a, 3, 10, QLatin1Char('0'));
        if (a >= 31 && a <= 50) {
            description += QStringLiteral("splitter %1\n").arg(a);
            expected << at + QStringLiteral(" / P9xx");
        } else if (a == 20) {
            // A model the scan has no name for: the device is still listed, but as unknown and
            // without the slash.
            description += QStringLiteral("unit 20 model=0x6006\n");
            expected << at + QStringLiteral(" unknown");
        } else {
            const uint16_t model = models[a % 4];
            description += QStringLiteral("unit %1 model=0x%2\n").arg(a).arg(model, 0, 16);
            // Two units share address 7, yet the expected list gets a single line for it.
            if (a == 7)
                description += QStringLiteral("unit 7 model=0x%1\n").arg(model, 0, 16); // two at one address
            expected << at + ScanDeviceText(model);
        }
    }
    // The simulator has its own thread so that it can answer while this thread is inside OnTimer.
    StartHeadEnd(description, headend_sim::PtySimulator::Threading::OwnThread);
    PlanUnits(2, kUnitTypeQ8);
    BusadressenDlg dialog(0);
    auto* scan = dialog.findChild<QPushButton*>(QStringLiteral("1162"));
    dialog.OnScan();
    ASSERT_TRUE(dialog.Scanning());
    EXPECT_EQ(scan->text(), "*** Abort Scan operation ***");
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("1155"))->isEnabled());
    int ticks = 0;
    // The limit only ends a scan that never finishes; the exact count is checked below.
    while (dialog.Scanning() && ticks < 300) {
        dialog.OnTimer();
        ++ticks;
    }
    EXPECT_EQ(ticks, 242); // 241 addresses, then the end
    EXPECT_EQ(dialog.ScanLines(), expected);
    // The expected list is built with ScanDeviceText, so one text is also pinned literally: 7 % 4
    // = 3 selects model 0x6008.
    EXPECT_TRUE(dialog.ScanLines().contains(QStringLiteral("007 / Basis P1")));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1200"))->text(), "241 of 241 addresses scanned!");
    EXPECT_EQ(scan->text(), "Start scan operation");
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("1155"))->isEnabled());
    EXPECT_EQ(quietMode, 0);
}

TEST_F(BusAddressTest, ScanPacesByAnswerAndNeedsTheController) {
    StartHeadEnd(QStringLiteral("unit 1 model=0x6005\ncontroller\n"));
    BusadressenDlg dialog(0);
    auto* timer = dialog.findChild<QTimer*>();
    // The pacing is scaled like every device wait (0.1 here).
    dialog.OnScan();
    // With the 0.1 scale, 50 ms stands for 500 ms and the 300 ms after a silent address for 3000
    // ms.
    EXPECT_EQ(timer->interval(), 50);
    dialog.OnTimer(); // address 1 answers
    EXPECT_EQ(timer->interval(), 50);
    dialog.OnTimer(); // address 2 is silent
    EXPECT_EQ(timer->interval(), 300);
    // The same handler starts and aborts: called while a scan runs, it ends it and must stop the
    // timer too.
    dialog.OnScan(); // abort
    EXPECT_FALSE(dialog.Scanning());
    EXPECT_FALSE(timer->isActive());

    sim_.Edit([](headend_sim::Simulator& s) { s.bus().Controller()->faults.silent = true; });
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The bus controller does not answered!\n\nThe scan operation will abort!"));
    dialog.OnScan();
    EXPECT_FALSE(dialog.Scanning());
    // The list must be empty even though the aborted scan had already found devices.
    EXPECT_TRUE(dialog.ScanLines().isEmpty());
}

// The abort button clicked while an empty address is waited for is not lost:
// the scan stops once that address is given up and asks no further one.
TEST_F(BusAddressTest, AbortClickedDuringAnAddressWaitStopsTheScanThere) {
    platform::InstallKeyStateFilter(qApp); // as the program does: waits hold back user input
    StartHeadEnd(QStringLiteral("unit 1 model=0x6005\ncontroller\n"));
    BusadressenDlg dialog(0);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* scan = dialog.findChild<QPushButton*>(QStringLiteral("1162"));
    QWindow* window = dialog.windowHandle();
    const auto click = [&] {
        // The click goes to the window, not straight to the button, so it takes the path of real
        // input and meets the key state filter. The button's centre is therefore mapped to dialog
        // coordinates.
        QTest::mouseClick(window, Qt::LeftButton, {}, scan->mapTo(&dialog, scan->rect().center()));
    };

    bool clicked = false;
    QTimer during; // timers run inside the waits
    during.setInterval(1);
    QObject::connect(&during, &QTimer::timeout, [&] {
        // Clicks once, and only while address 2, where no device sits, is being waited for with
        // input held back. The flag is set before the click so that a further tick cannot repeat
        // it.
        if (clicked || dialog.scanAddress != 2 || !platform::InputHeldBack()) return;
        clicked = true;
        click();
    });
    click();
    ASSERT_TRUE(dialog.Scanning());
    during.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.Scanning(); }, 60000));
    during.stop();
    // Without this check, a scan that ended for another reason could pass unnoticed.
    EXPECT_TRUE(clicked);
    EXPECT_EQ(dialog.ScanLines(), (QStringList{"242 = fixed / ZL 4", "001 / Basis Q-8"}));
    // The silent address 2 counts as scanned although it adds no line to the list.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1200"))->text(), "2 of 241 addresses scanned!");
    EXPECT_EQ(scan->text(), "Start scan operation");
    EXPECT_FALSE(dialog.findChild<QTimer*>()->isActive());
}

} // namespace
} // namespace unit_test
