// The remote-programming window against the simulated modem and head-end.
#include "services/fernprog_dlg.h"

#include "link/bus_trace.h"
#include "link/modem.h"
#include "link/send_telegram.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keys.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"
#include "tests/support/qt_app_fixture.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <gtest/gtest.h>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

// Drives the remote-programming window from the first dial step to hang-up, with a simulated
// modem, controller and unit behind a pseudo-terminal. SetUp shortens the waits and puts port,
// call number and code into the project header; Start launches the simulator and links its
// terminal as COM2; Call clicks the button and pumps events until the dial step is 0 again. The
// tests then compare the window with the global modemOnline and with telegrams sent through bus.
// Port, project and wait scale are process-wide, so TearDown closes or resets them for whichever
// test runs next.
class FernprogTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ResetProject();
        programDirectory = dir_.path();
        modemOnline = 0;
        bus::CloseModemPort();
        platform::SetWaitScale(0.05);
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
        // Port 2 goes with the COM2 link that Start places in programDirectory; change one and the
        // other must follow.
        Header().modemPort = 2;
        // This number and the code below match the simulator's "number=0123456" and
        // "code=12345678", so a plain call succeeds. A test that wants a refusal changes one side.
        platform::SetFieldText(Header().modemCallNumber, "0123456");
        platform::SetFieldText(Header().identificationCode, "12345678");
    }
    void TearDown() override {
        bus::CloseModemPort();
        modemOnline = 0;
        platform::SetWaitScale(1.0);
        ResetProject();
    }
    // Takes just the modem line, since unit and controller are the same for the whole fixture. A
    // failed ASSERT leaves this helper alone, not the calling test.
    void Start(const QString& modemLine) {
        const QString text = QStringLiteral("unit 1 model=0x6005 firmware=21,0x40\n"
                                            "controller type=0x1002 code=12345678\n") +
                             modemLine + "\n";
        ASSERT_TRUE(sim_.Start(text)) << sim_.Error().toStdString();
        QFile::remove(dir_.path() + "/COM2"); // a link left by an earlier start would win
        QFile::link(sim_.SlavePath(), dir_.path() + "/COM2");
    }
    // Presses the call button and lets the dial steps run until the call is
    // up or the window is idle again.
    void Call(FernprogDlg& dlg) {
        // The click merely arms step 1 and returns. The remaining steps run from the event loop,
        // which is why events have to be pumped below.
        dlg.findChild<QPushButton*>("4")->click();
        ASSERT_EQ(dlg.DialStep(), 1);
        // Step 0 means idle after success and after failure alike, so callers still have to check
        // Connected(). If the limit runs out first, the assertion after it reports that.
        platform::PumpEvents(200000, [&] { return dlg.DialStep() == 0; });
        ASSERT_EQ(dlg.DialStep(), 0);
    }
    static QString Status(FernprogDlg& dlg) { return dlg.findChild<QLabel*>("1164")->text(); }

    // Declared before the simulator, so it is destroyed after it and the folder with the link
    // outlives the terminal's user.
    QTemporaryDir dir_;
    headend_sim::PtySimulator sim_;
};

TEST_F(FernprogTest, DialsIdentifiesReadsAUnitAndHangsUp) {
    Start("modem number=0123456 guard=0");
    // The window writes the online state through this pointer, so the variable is declared before
    // the dialog and outlives it.
    int online = 0;
    FernprogDlg dlg;
    dlg.BindOnlineFlag(&online);
    EXPECT_EQ(dlg.findChild<QLineEdit*>("1166")->echoMode(), QLineEdit::Password);
    // A screen reader says what the call button shows.
    auto* call = dlg.findChild<QPushButton*>("4");
    EXPECT_EQ(call->accessibleName(), ">>> Call Head-End! <<<");
    Call(dlg);
    ASSERT_TRUE(dlg.Connected());
    EXPECT_EQ(online, 1);
    EXPECT_EQ(modemOnline, 1);
    EXPECT_EQ(Status(dlg), "*** Online connection! ***");
    EXPECT_TRUE(dlg.findChild<QTimer*>("timer102")->isActive());
    EXPECT_EQ(call->text(), ">>> &Disconnect Online connection! <<<");
    // The visible text carries the mnemonic mark "&Disconnect"; the accessible name must come
    // without the ampersand.
    EXPECT_EQ(call->accessibleName(), ">>> Disconnect Online connection! <<<");

    uint8_t version[2] = {};
    // A return of 0 is success. The 21 read back is the first firmware value from Start's unit
    // line, which proves that the telegram went through the call to the unit.
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, version, 1), 0);
    EXPECT_EQ(version[0], 21);

    // While connected, the same button hangs up. The checks follow without pumping events, so the
    // whole hang-up has to happen inside the click.
    call->click();
    EXPECT_FALSE(dlg.Connected());
    EXPECT_EQ(online, 0);
    EXPECT_EQ(modemOnline, 0);
    EXPECT_EQ(Status(dlg), "No Online connection!");
    EXPECT_FALSE(dlg.findChild<QTimer*>("timer102")->isActive());
    EXPECT_EQ(call->accessibleName(), ">>> Call Head-End! <<<");
}

TEST_F(FernprogTest, CallsThatDoNotConnectResetTheWindow) {
    // Three ways to fail: the call comes up but the controller holds 12345678, not 87654321; the
    // modem reports busy; the modem answers to 999 while 0123456 is dialled.
    struct Case {
        const char* modem;
        const char* code;
        const char* box;
        const char* status;
    } cases[] = {
        {"modem number=0123456 guard=0", "87654321",
         "The entered identification code is invalid!\n\nThe online connection was disconnected!", ""},
        {"modem busy guard=0", "12345678", "The remote subscriber is busy!", ""},
        {"modem number=999 guard=0", "12345678", "The online connection could not established!", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modem);
        // Simulator, link and open port of the previous round belong to a terminal that is going
        // away. All three are dropped so that the next call opens the new one.
        sim_.Stop();
        QFile::remove(dir_.path() + "/COM2");
        bus::CloseModemPort();
        Start(c.modem);
        int online = 0;
        FernprogDlg dlg;
        dlg.BindOnlineFlag(&online);
        // Typed after construction, so it replaces the code that SetUp put into the header.
        dlg.findChild<QLineEdit*>("1166")->setText(c.code);
        ScriptedMessageBoxes boxes;
        // Has to be queued before Call, because the box comes up while Call is pumping events.
        boxes.Expect(c.box);
        Call(dlg);
        boxes.Verify();
        EXPECT_FALSE(dlg.Connected());
        EXPECT_EQ(online, 0);
        EXPECT_EQ(modemOnline, 0);
        EXPECT_EQ(dlg.findChild<QPushButton*>("4")->text(), ">>> &Call Head-End! <<<");
    }
}

TEST_F(FernprogTest, SilentControllerDoesNotCountAsAcceptedCode) {
    Start("modem number=0123456 guard=0");
    // Silenced after the start, so the modem still connects and the code query alone stays
    // unanswered.
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().Controller()->faults.silent = true; });
    FernprogDlg dlg;
    ScriptedMessageBoxes boxes;
    // No ends the retries of the link; the window must then say that the code could not be
    // checked, not that it is invalid.
    boxes.Expect("Retry?", platform::IDNO);
    boxes.Expect("The identification code could not be checked!");
    Call(dlg);
    boxes.Verify();
    EXPECT_FALSE(dlg.Connected());
    EXPECT_EQ(modemOnline, 0);
}

TEST_F(FernprogTest, IdleLineIsDroppedAfter28QuietTicks) {
    Start("modem number=0123456 guard=0");
    FernprogDlg dlg;
    Call(dlg);
    ASSERT_TRUE(dlg.Connected());
    // Ticks are fed by hand instead of waiting for the timer. These 27 would add up with the later
    // ones if the telegram in between did not restart the count.
    for (int i = 0; i < 27; ++i)
        dlg.OnTimer(102);
    // A telegram starts the count again.
    uint8_t version[2] = {};
    ASSERT_EQ(bus::SendTelegram(0x42, 0, 0, version, 1), 0);
    // After the restart, 28 ticks still leave the call up; the 29th, sent below, drops it.
    for (int i = 0; i < 28; ++i)
        dlg.OnTimer(102);
    ASSERT_TRUE(dlg.Connected());
    ScriptedMessageBoxes boxes;
    boxes.Expect("The Online connection was terminated!\n\n(No transmission in the last 5 minutes.)");
    dlg.OnTimer(102);
    boxes.Verify();
    EXPECT_FALSE(dlg.Connected());
    EXPECT_EQ(modemOnline, 0);
}

TEST_F(FernprogTest, DroppedCallFailsTheNextTelegram) {
    Start("modem number=0123456 guard=0");
    FernprogDlg dlg;
    Call(dlg);
    ASSERT_TRUE(dlg.Connected());
    // The far end cuts the line without telling the window, so the loss shows up at the next
    // telegram.
    sim_.Edit([](headend_sim::Simulator& s) { s.modem()->DropCall(); });
    ScriptedMessageBoxes boxes;
    // Declining the retry makes SendTelegram return its error instead of asking the unit again.
    boxes.Expect("Retry?", platform::IDNO);
    uint8_t version[2] = {};
    EXPECT_NE(bus::SendTelegram(0x42, 0, 0, version, 1), 0);
    boxes.Verify();
}

// The call button pressed while a step's modem command waits, by a click or
// by its mnemonic, ends that wait: the sequence stops before the dial and the
// modem hangs up, without a question. The wait lets nothing else through: a
// click on "Close" and a key typed into the call number are held back.
TEST_F(FernprogTest, CallButtonPressedDuringAStepStopsTheSequenceAndHangsUp) {
    platform::InstallKeyStateFilter(qApp); // as the program does: waits hold back user input
    for (const bool mnemonic : {false, true}) {
        SCOPED_TRACE(mnemonic ? "Alt+D" : "click");
        sim_.Stop();
        bus::CloseModemPort();
        Start("modem number=0123456 guard=0");
        // Requests are recorded while this is set; clearing the trace keeps the first pass out of
        // the second one's list.
        traceEnabled = 1;
        bus::BusTrace::Instance().Clear();
        FernprogDlg dlg;
        dlg.show();
        dlg.activateWindow();
        // Window handle and keyboard focus are needed below, and both require a window that is
        // shown and active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        auto* call = dlg.findChild<QPushButton*>("4");
        auto* close = dlg.findChild<QPushButton*>("1");
        auto* number = dlg.findChild<QLineEdit*>("1165");
        bool closed = false;
        QObject::connect(&dlg, &FernprogDlg::closed, [&] { closed = true; });
        // Clicks and keys come as the window system delivers them: to the window.
        QWindow* window = dlg.windowHandle();
        // Events go to the window, not to the widget, so the widget's centre is first mapped to
        // window coordinates.
        const auto click = [&](QWidget* w) {
            QTest::mouseClick(window, Qt::LeftButton, {}, w->mapTo(&dlg, w->rect().center()));
        };
        // Counter-check: the 9 arrives here, so a number without a 9 at the end proves that the
        // wait held the key back.
        number->setFocus();
        QTest::keyClick(window, Qt::Key_9); // outside a wait the key reaches the edit
        ASSERT_EQ(number->text(), "01234569");
        number->setText("0123456");

        bool pressed = false;
        QTimer during; // timers run inside the waits
        during.setInterval(1);
        QObject::connect(&during, &QTimer::timeout, [&] {
            // Acts once, in step 2, and just while a wait holds input back. At any other moment
            // the click on Close would really close the window.
            if (pressed || dlg.DialStep() != 2 || !platform::InputHeldBack()) return;
            pressed = true;
            // Close and the 9 come before the call button, because the button ends the wait and
            // later input would no longer be held back.
            click(close);
            number->setFocus();
            QTest::keyClick(window, Qt::Key_9);
            if (mnemonic)
                QTest::keyClick(window, Qt::Key_D, Qt::AltModifier);
            else
                click(call);
        });
        // No box is scripted, so Verify stands for "without a question".
        ScriptedMessageBoxes boxes;
        call->click();
        ASSERT_EQ(dlg.DialStep(), 1);
        during.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.DialStep() == 0; }, 60000));
        during.stop();
        traceEnabled = 0;
        EXPECT_TRUE(pressed);
        // A click ends the wait it falls in; the mnemonic's click comes a
        // moment later, within that step or the next.
        const QStringList sent = bus::BusTrace::Instance().Requests();
        if (!mnemonic) {
            // Three set-up commands, then the escape "+++" and the hang-up "ath"; no "atdt" means
            // that nothing was dialled.
            EXPECT_EQ(sent, (QStringList{"ate1\r\n", "atq0\r\n", "at&d0\r\n", "+++", "ath\r\n"}));
        } else {
            // How many set-up commands went out depends on when the mnemonic's click lands, so
            // just the missing dial and the final hang-up are fixed.
            EXPECT_TRUE(sent.filter("atdt").isEmpty()) << sent.join(' ').toStdString();
            EXPECT_EQ(sent.mid(sent.size() - 2), (QStringList{"+++", "ath\r\n"}));
        }
        EXPECT_FALSE(dlg.Connected());
        EXPECT_EQ(Status(dlg), "No Online connection!");
        EXPECT_EQ(call->text(), ">>> &Call Head-End! <<<");
        EXPECT_TRUE(call->isEnabled());
        // Held-back input has to be discarded, not delivered once the wait is over: the window is
        // still open and the number still lacks the 9.
        EXPECT_FALSE(closed);
        EXPECT_EQ(number->text(), "0123456");
        boxes.Verify();
    }
}

TEST_F(FernprogTest, CallNumberOfSixteenDigitsIsRefused) {
    FernprogDlg dlg;
    // Sixteen digits. The check comes before the first dial step, so the step stays 0 and no
    // simulator is needed.
    dlg.findChild<QLineEdit*>("1165")->setText("0123456789012345");
    ScriptedMessageBoxes boxes;
    boxes.Expect("The call number is invalid!");
    dlg.findChild<QPushButton*>("4")->click();
    boxes.Verify();
    EXPECT_EQ(dlg.DialStep(), 0);
}

} // namespace
