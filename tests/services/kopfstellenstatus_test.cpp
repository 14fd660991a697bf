// The head-end status window and its detail windows against the simulated
// head-end over a real pseudo-terminal.
#include "services/kopfstellenstatus_dlg.h"
#include "services/kopfstellenstatusdetail_dlg.h"

#include "link/transport.h"
#include "platform/clock.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "project/unit_status.h"
#include "services/head_end_status.h"
#include "tests/support/message_boxes.h"
#include "tests/support/qt_app_fixture.h"
#include "tools/headend-sim/pty_simulator.h"
#include "widgets/clabel.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

// TRIMVO_SHOTS=<folder> keeps a picture of the window for a person to look at.
void Shot(QWidget& w, const char* name) {
    // Without the variable the window is not even shown, so a normal run behaves the same with or
    // without these calls.
    if (!qEnvironmentVariableIsSet("TRIMVO_SHOTS")) return;
    w.show();
    w.grab().save(qEnvironmentVariable("TRIMVO_SHOTS") + "/" + name + ".png");
}

// The colours the window must use: grey for nothing read, green for good, yellow for a raised
// temperature, red for a fault or a high temperature.
const QColor kGrey(192, 192, 192), kGreen(0, 224, 0), kRed(255, 0, 0), kYellow(224, 240, 0);

// Five positions: an eight-slot unit with a router card, a sixteen-input unit
// with a failing power supply, a five-slot unit whose card B has no signal,
// a unit that is not present and a single-slot unit with a fan fault.
const char* kHeadEnd = R"(
unit 1 model=0x6005 temperature=30,45
  card 1 type=0x81
  card 2 type=0xF8
unit 2 model=0x6004 supplies=2 temperature=52,20 fault=0x01
unit 3 model=0x6001
  card 1 type=0x50 status=0,2
unit 5 model=0x6008 temperature=56,0 fault=0x08
splitter 31 modules=2 temperature=40,60 status=5
)";

// Sets up a project that mirrors kHeadEnd and links the simulator's terminal as COM1. Row n of the
// window, index n-1 in the project and bus address n are the same unit throughout. Two differences
// are deliberate: position 4 exists in the project alone, and so does the second card of unit 3.
class StatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ResetProject();
        programDirectory = dir_.path();
        // The name selects the link of the same name that is created below in programDirectory.
        std::strcpy(interfaceName, "COM1");
        interfaceChecked = 0;
        // A port left open by an earlier test would still lead to that test's terminal.
        bus::CloseSerialPort();
        platform::SetWaitScale(0.01);
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
        ASSERT_TRUE(sim_.Start(kHeadEnd)) << sim_.Error().toStdString();
        QFile::remove(dir_.path() + "/COM1"); // a link left by an earlier start would win
        QFile::link(sim_.SlavePath(), dir_.path() + "/COM1");

        Header().unitCount = 5;
        // In the order of kHeadEnd's models; the external type stands at position 4, where the
        // simulator has no unit.
        const uint8_t types[5] = {kUnitTypeQ8, kUnitTypeW16, kUnitTypeQ5, kUnitTypeExternal, kUnitTypeP1};
        for (int u = 0; u < 5; ++u) {
            Unit(u).unitType = types[u];
            Header().busAddress[u] = uint8_t(u + 1);
        }
        // Slots count from 0 here and from 1 in kHeadEnd, so Card(0, 1) is "card 2" of unit 1, the
        // router.
        Card(0, 0).cardType = 0x81;
        Card(0, 1).cardType = 0xF8;
        Card(2, 0).cardType = 0x50;
        Card(2, 1).cardType = 0x70; // in the project, not in the unit: skipped
        Header().splitterCount = 1;
        // The address of kHeadEnd's splitter. It is polled in the splitter view instead of the
        // units.
        g_project.splitters[0].busAddress = 31;
    }
    void TearDown() override {
        bus::CloseSerialPort();
        platform::SetWaitScale(1.0);
        ResetProject();
    }
    // Takes a bus address, which for the units equals the row number. The device stays mute from
    // the next telegram on.
    void Silence(uint8_t address) {
        sim_.Edit([&](headend_sim::Simulator& s) { s.bus().At(address)->faults.silent = true; });
    }
    // Rows count from 1. The background checked is that of the status label; tests interested in
    // the temperature's colour check it separately.
    static void ExpectRow(KopfstellenstatusDlg& dlg, int row, const QString& status, const QColor& background,
                          const QString& temperature, bool details) {
        SCOPED_TRACE(row);
        EXPECT_EQ(dlg.statusLabel(row)->text(), status);
        EXPECT_EQ(dlg.statusLabel(row)->BackgroundColor(), background);
        EXPECT_EQ(dlg.temperatureLabel(row)->text(), temperature);
        EXPECT_EQ(dlg.detailsButton(row)->isEnabled(), details);
    }

    QTemporaryDir dir_;
    headend_sim::PtySimulator sim_;
};

TEST_F(StatusTest, OneCycleShowsEveryPosition) {
    KopfstellenstatusDlg dlg;
    // Called by hand because the window is never shown by the framework here. It leaves the rows
    // blank until the first poll.
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.refreshTimer()->interval(), 10000);
    ExpectRow(dlg, 1, "", kGrey, "", false);

    // The result is 1 when the cycle went through, even with faults on display, and 0 when it was
    // stopped or had nothing to poll.
    EXPECT_EQ(dlg.RefreshAll(), 1);
    // The two simulated sensors read 30 and 45, and the row shows the higher one; unit 2 with 52
    // and 20 shows 52.
    ExpectRow(dlg, 1, "OK!", kGreen, "45 °C", false);
    EXPECT_EQ(dlg.temperatureLabel(1)->BackgroundColor(), kGreen);
    ExpectRow(dlg, 2, "Error!", kRed, "52 °C", true); // power supply A
    EXPECT_EQ(dlg.statusLabel(2)->TextColor(), QColor(Qt::white));
    EXPECT_EQ(dlg.temperatureLabel(2)->BackgroundColor(), kYellow);
    ExpectRow(dlg, 3, "Error!", kRed, "", true); // no temperature on five-slot units
    // An external unit gets "n/a" without being asked. A telegram to address 4 would go unanswered
    // and bring up a box that no one expects.
    ExpectRow(dlg, 4, "n/a", kGrey, "", false);
    ExpectRow(dlg, 5, "Error!", kRed, "56 °C", true);
    EXPECT_EQ(dlg.temperatureLabel(5)->BackgroundColor(), kRed);
    EXPECT_EQ(dlg.temperatureLabel(5)->TextColor(), QColor(Qt::white));
    // The project has five units, so the sixth row stays blank.
    ExpectRow(dlg, 6, "", kGrey, "", false);
    EXPECT_EQ(dlg.progressBar()->value(), 0);
    Shot(dlg, "status");

    // What the poll stored for the detail windows: the configuration bits of
    // the sixteen-input unit (bit 7 copied, bit 5 clear -> bit 1), the fault
    // bytes, and channel B of the five-slot unit's card.
    EXPECT_EQ(Unit(1).unitOptionFlags & 0x83, 0x82);
    // The index counts from 0: unit 1 here is row 2 and carries its "fault=0x01", unit 4 is row 5
    // with "fault=0x08".
    EXPECT_EQ(unit_status::UnitFaults(1), 0x01);
    EXPECT_EQ(unit_status::UnitFaults(4), 0x08);
    // Second value of "status=0,2" on the card in slot 1 of unit 3; the arguments are unit, slot
    // and channel, all from 0.
    EXPECT_EQ(unit_status::StatusByte(2, 0, 1), 0x02);
    EXPECT_TRUE(status::IsRead(2, 0, 1));
    // The project's card in slot 2 is missing from the unit and must not be marked as read, or the
    // detail window would treat its empty status as an answer.
    EXPECT_FALSE(status::IsRead(2, 1, 0));
}

TEST_F(StatusTest, RouterInputCountsOnlyWhenActive) {
    KopfstellenstatusDlg dlg;
    dlg.OnInitDialog();
    // The router reports no signal on input 2; with input 2 off that is no fault.
    EXPECT_EQ(dlg.RefreshAll(), 1);
    EXPECT_EQ(dlg.statusLabel(1)->text(), "OK!");
    // Switches input 2 on in the project alone. The simulator answers as before, so the change to
    // "Error!" comes purely from how the answer is judged.
    Extended(0, 1).header[ext::InputSettings(2)] = 1;
    EXPECT_EQ(dlg.RefreshAll(), 1);
    EXPECT_EQ(dlg.statusLabel(1)->text(), "Error!");
    // The no-signal bit is stored as reported; the setting decides whether it counts.
    EXPECT_EQ(unit_status::StatusByte(0, 1, 1) & 0x02, 0x02);
}

TEST_F(StatusTest, TemperatureColours) {
    KopfstellenstatusDlg dlg;
    dlg.OnInitDialog();
    // Both edges of each band: up to 50 is green, 51 to 55 yellow, from 56 red with white text.
    const struct {
        int degrees;
        QColor background;
        QColor text;
    } cases[] = {
        {50, kGreen, Qt::black}, {51, kYellow, Qt::black}, {55, kYellow, Qt::black}, {56, kRed, Qt::white}};
    for (const auto& c : cases) {
        // Unit 5 keeps its fan fault meanwhile, which must not influence the temperature's colour.
        sim_.Edit([&](headend_sim::Simulator& s) {
            s.bus().UnitAt(5)->temperatures = {0, uint8_t(c.degrees)};
        });
        dlg.RefreshAll();
        EXPECT_EQ(dlg.temperatureLabel(5)->text(), QStringLiteral("%1 °C").arg(c.degrees));
        EXPECT_EQ(dlg.temperatureLabel(5)->BackgroundColor(), c.background) << c.degrees;
        EXPECT_EQ(dlg.temperatureLabel(5)->TextColor(), c.text) << c.degrees;
    }
}

TEST_F(StatusTest, PositionThatStopsAnsweringShowsUnread) {
    KopfstellenstatusDlg dlg;
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.RefreshAll(), 1);
    Silence(2);
    {
        ScriptedMessageBoxes boxes;
        // Two questions follow each other: the link asks for a retry, and once that is declined
        // the window asks whether to go on with the next position.
        boxes.Expect("Device with bus address 2 does not reply!", platform::IDNO);
        boxes.Expect("Reading error of the 2. Unit!\n\nDo continue?", platform::IDYES,
                     "Communication error!");
        EXPECT_EQ(dlg.RefreshAll(), 1);
        boxes.Verify();
    }
    ExpectRow(dlg, 2, "??", kGrey, "??", false);
    Shot(dlg, "status-unread");
    // After Yes the positions behind the silent one are still polled, so row 5 is current as well.
    ExpectRow(dlg, 1, "OK!", kGreen, "45 °C", false);
    ExpectRow(dlg, 5, "Error!", kRed, "56 °C", true);

    // No: the cycle stops there.
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("Device with bus address 2 does not reply!", platform::IDNO);
        boxes.Expect("Reading error of the 2. Unit!", platform::IDNO);
        // No ends the cycle early, which the caller sees as 0.
        EXPECT_EQ(dlg.RefreshAll(), 0);
        boxes.Verify();
    }
}

TEST_F(StatusTest, FailureAtTheLastPositionKeepsTheRefreshRunning) {
    KopfstellenstatusDlg dlg;
    dlg.OnInitDialog();
    // Set through the property system, so the test needs no knowledge of the widget's class.
    dlg.findChild<QWidget*>("1467")->setProperty("checked", true);
    // Runs one timer-driven poll directly instead of waiting ten seconds for it.
    dlg.OnTimer();
    ASSERT_EQ(dlg.statusLabel(5)->text(), "Error!");
    Silence(5);
    ScriptedMessageBoxes boxes;
    // One box, not two: behind position 5 there is nothing left to continue with, so the second
    // question is skipped.
    boxes.Expect("Device with bus address 5 does not reply!", platform::IDNO);
    dlg.OnTimer(); // no question after the last unit
    boxes.Verify();
    ExpectRow(dlg, 5, "??", kGrey, "??", false);
    // An unanswered last position must not end the automatic refresh; the timer keeps running at
    // its usual interval.
    EXPECT_TRUE(dlg.refreshTimer()->isActive());
    EXPECT_EQ(dlg.refreshTimer()->interval(), 10000);
    EXPECT_EQ(dlg.progressBar()->value(), 0);
}

TEST_F(StatusTest, FailingTemperatureShowsGreyQuestionMarks) {
    KopfstellenstatusDlg dlg;
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.RefreshAll(), 1);
    // A refusal comes back without a box of the link.
    sim_.Edit([](headend_sim::Simulator& s) {
        // The refusal is limited to command 0xF4. The status still arrives and the temperature
        // alone fails.
        s.bus().At(1)->faults.refusal = 0xF0;
        s.bus().At(1)->faults.refusalCommand = 0xF4;
    });
    // A missing temperature does not stop the cycle and leaves the status of the row valid.
    EXPECT_EQ(dlg.RefreshAll(), 1);
    ExpectRow(dlg, 1, "OK!", kGreen, "??", false);
    EXPECT_EQ(dlg.temperatureLabel(1)->BackgroundColor(), kGrey);
}

TEST_F(StatusTest, SplitterViewAndItsDetail) {
    KopfstellenstatusDlg dlg;
    dlg.OnInitDialog();
    // The same rows now stand for splitters, so row 1 is the device at address 31.
    dlg.OnSplittersView();
    EXPECT_EQ(dlg.findChild<QWidget*>("1551")->property("title").toString(), "SAT-ZF-Vorverteiler");
    EXPECT_EQ(dlg.RefreshAll(), 1);
    // Status 5 is a fault; the second module's sensor (60) counts as flag bit 2 is set.
    ExpectRow(dlg, 1, "Error!", kRed, "60 °C", true);
    ExpectRow(dlg, 2, "", kGrey, "", false);
    // The poll stores this flag in the project. Without it the second sensor would not count, and
    // the row would show 40 instead of 60.
    EXPECT_EQ(g_project.splitters[0].configuration[0], 0x04);

    KopfstellenstatusdetailP911Dlg detail;
    // The index counts from 1 and has to be set before OnInitDialog, which fills the fields from
    // it.
    detail.SetIndex(1);
    detail.OnInitDialog();
    EXPECT_EQ(detail.windowTitle(), "Status of the 1. SAT-ZF-Splitters");
    EXPECT_EQ(detail.field(1458)->text(), "");
    EXPECT_EQ(detail.field(1459)->text(), "");
    // Status 5 is binary 0101: bit 2 is set and gives the fault, bit 3 is clear and gives "OK!" in
    // the next field.
    EXPECT_EQ(detail.field(1556)->text(), "Fehler!"); // status bit 2
    EXPECT_EQ(detail.field(1557)->text(), "OK!");     // status bit 3
    Shot(detail, "status-splitter");
}

TEST_F(StatusTest, NothingIsPolledWithoutBaseUnits) {
    // The splitter count stays 1, so the second half shows that splitters are not polled without
    // base units either.
    Header().unitCount = 0;
    KopfstellenstatusDlg dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.RefreshAll(), 0);
    dlg.OnSplittersView();
    EXPECT_EQ(dlg.RefreshAll(), 0);
    // A result of 0 alone could also follow a failed telegram; the empty list proves that none was
    // sent.
    sim_.Edit([](headend_sim::Simulator& s) { EXPECT_TRUE(s.bus().Received().isEmpty()); });
}

TEST_F(StatusTest, EscapeRefreshesInsteadOfClosing) {
    KopfstellenstatusDlg dlg;
    dlg.show();
    // Qt dialogs close on Escape by default; here the key has to start a poll instead.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent returns after the key was handled, so row 1 already holds the polled result.
    QCoreApplication::sendEvent(&dlg, &escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.statusLabel(1)->text(), "OK!");
    // Closing by the button must also stop the timer, or polling would go on behind a hidden
    // window.
    dlg.findChild<QPushButton*>("1")->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.refreshTimer()->isActive());
}

TEST_F(StatusTest, UnitDetailsAfterAPoll) {
    KopfstellenstatusDlg dlg;
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.RefreshAll(), 1);

    // The detail windows show what the last poll stored; they are filled without another
    // RefreshAll.
    KopfstellenstatusdetailDlg w16;
    w16.SetIndex(2);
    w16.OnInitDialog();
    EXPECT_EQ(w16.windowTitle(), "Status of the 2. Base unit!");
    EXPECT_EQ(w16.field(1458)->text(), "Error!");
    EXPECT_EQ(w16.field(1459)->text(), "OK!"); // second supply fitted (bit 7)

    KopfstellenstatusdetailDlg q5;
    q5.SetIndex(3);
    q5.OnInitDialog();
    EXPECT_EQ(q5.field(1458)->text(), "no info");
    EXPECT_EQ(q5.field(1442)->text(), "OK!");
    // Field 1442 is channel A of slot 1 and 1450 its channel B, matching "status=0,2".
    EXPECT_EQ(q5.field(1450)->text(), "No Input-Signal! - (E02)");
    EXPECT_EQ(q5.field(1450)->TextColor(), QColor(Qt::white));
    EXPECT_EQ(q5.field(1443)->text(), "OK!"); // the project's card there was never read
    // The window has not been shown, so isVisible() would be false for each field; isVisibleTo()
    // tells what would appear once it is.
    EXPECT_EQ(q5.field(1445)->isVisibleTo(&q5), true);
    EXPECT_EQ(q5.field(1447)->isVisibleTo(&q5), false); // five slots
    // SetIndex(3) also moves the global selection to that unit, counted from 0.
    EXPECT_EQ(currentUnit, 2);

    KopfstellenstatusdetailDlg p1;
    p1.SetIndex(5);
    p1.OnInitDialog();
    EXPECT_EQ(p1.findChild<QLabel*>("2284")->text(), "Fan:");
    // On a single-slot unit this field stands for the fan, and fault 0x08 lands here instead of in
    // a power-supply row.
    EXPECT_EQ(p1.field(1458)->text(), "Error!");
    EXPECT_FALSE(p1.field(1459)->isVisibleTo(&p1));
    EXPECT_FALSE(p1.field(1443)->isVisibleTo(&p1));
    Shot(q5, "status-detail");
}

// Channel rows decoded from stored status alone.
TEST(StatusDetailTest, ChannelRows) {
    testing_support::EnsureQApplication();
    // Each case writes raw status into the project and names the texts expected for channels A and
    // B of slot 1.
    struct Case {
        const char* what;
        uint8_t type;
        std::function<void()> store;
        const char* a;
        const char* b;
    };
    // Returns a reference, so the cases can write through it. The offset counts from 0 within the
    // further status groups of slot 1.
    const auto flags = [](int c) -> uint8_t& { return status::StatusBytes(0)[status::FurtherGroups(0) + c]; };
    const Case cases[] = {
        {"empty slot", 0, [] {}, "", ""},
        {"single channel card", 0x60, [] { unit_status::StatusByte(0, 0, 0) = 0x10; },
         "Hardware Error! - (E10)", ""},
        {"channel switched off", 0x81,
         [] {
             // The 0x02 would show as a missing input signal, but the flag below switches channel
             // A off and a switched-off channel reads "OK!".
             unit_status::StatusByte(0, 0, 0) = 0x02;
             Card(0, 0).channelFlagsA = 0x10;
         },
         "OK!", "OK!"},
        {"router input C", 0xF8,
         [&] {
             // Input C is index 2 in the read flags and status groups, but number 3 in
             // InputSettings, which counts from 1.
             status::SetReadFlag(0, 0, 2);
             Extended(0, 0).header[ext::InputSettings(3)] = 1;
             flags(2) = 0x01;
         },
         "Channel C: ASI-Error!", "OK!"},
        {"four-input outputs 1 and 2", 0xC0,
         [&] {
             // Output 3 appears as B1. Its missing filter gives E01, while the 0x02 in the next
             // line belongs to output 2 and gives A2 = (E02).
             Extended(0, 0).header[ext::OutputFlags(3)] = 1;
             unit_status::StatusByte(0, 0, 1) = 0x02;
             flags(4 + 2) = 0x10; // output 3 filter missing
         },
         "A1 = (E00)  -  A2 = (E02)", "B1 = (E01)  -  B2 = (E00)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the status of the previous case. The case's own store must therefore run after
        // it, and after the card type is set.
        ResetProject();
        Header().unitCount = 1;
        Unit(0).unitType = kUnitTypeQ8;
        Card(0, 0).cardType = c.type;
        c.store();
        KopfstellenstatusdetailDlg d;
        d.SetIndex(1);
        d.OnInitDialog();
        EXPECT_EQ(d.field(1442)->text(), c.a);
        EXPECT_EQ(d.field(1450)->text(), c.b);
    }
    // There is no fixture here to tidy up, so the project is reset by hand for the tests that
    // follow.
    ResetProject();
}

} // namespace
