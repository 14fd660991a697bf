// The remote-programming window and the frame's close, against the simulated
// head-end behind a modem line on COM2: the window goes with the program, and
// with the project when the close-project check ends its connection.
#include "app/main_frame.h"
#include "link/modem.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keys.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "services/fernprog_dlg.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"
#include "unit/q_system_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

class RemoteWindowFrame : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApp();
        QDir::setCurrent(dir_.path());
        std::strcpy(interfaceName, "COM1");
        projectModified = 0;
        modemOnline = 0;
        bus::CloseModemPort();
        platform::SetWaitScale(0.05);
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
        ASSERT_TRUE(sim_.Start(QStringLiteral("unit 1 model=0x6005 firmware=21,0x40\n"
                                              "  card 1 type=0x70 hw=1 sw=30\n"
                                              "controller type=0x1002 code=12345678\n"
                                              "modem number=0123456 guard=0\n")))
            << sim_.Error().toStdString();
        QFile::remove(dir_.filePath(QStringLiteral("COM2")));
        ASSERT_TRUE(QFile::link(sim_.SlavePath(), dir_.filePath(QStringLiteral("COM2"))));
        CMainFrame::Options options;
        options.programOwnDirectory = dir_.path();
        frame_ = new CMainFrame(options);
        frame_->setAttribute(Qt::WA_DeleteOnClose); // as the program makes it
        Header().busControllerPresent = 1;          // a controller reached by modem
        BusController().controllerType = 1;
        Header().modemPort = 2;
        platform::SetFieldText(Header().modemCallNumber, "0123456");
        platform::SetFieldText(Header().identificationCode, "12345678");
        frame_->show();
    }
    void TearDown() override {
        delete frame_.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bus::CloseModemPort();
        modemOnline = 0;
        projectModified = 0;
        sim_.Stop();
        platform::SetWaitScale(1.0);
        platform::SetAnswerWaitScale(1.0);
        ResetProject();
    }

    void ChooseFromMenu(const QString& title, int command) {
        QMenu* menu = nullptr;
        for (QAction* a : frame_->menuBar()->actions())
            if (a->text() == title) menu = a->menu();
        ASSERT_TRUE(menu);
        menu->popup(frame_->mapToGlobal(QPoint(10, 10)));
        QAction* item = frame_->action(command);
        ASSERT_TRUE(item && item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    // Remote programming › Online connection via Modem.
    FernprogDlg* OpenRemoteWindow() {
        ChooseFromMenu(QStringLiteral("&Remote programming"), cmd::RemoteProgramming);
        return frame_->remote_;
    }
    // The window opened and its call made; null when the call did not come up.
    FernprogDlg* CallHeadEnd() {
        FernprogDlg* remote = OpenRemoteWindow();
        if (!remote) return nullptr;
        QTest::mouseClick(remote->findChild<QPushButton*>(QStringLiteral("4")), Qt::LeftButton);
        platform::PumpEvents(200000, [&] { return remote->DialStep() == 0; });
        return remote->Connected() ? remote : nullptr;
    }
    // The program's event loop run until the frame is gone (or a guard of
    // ten seconds ends it), with `start` as its first event.
    int RunProgram(const std::function<void()>& start) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        QTimer::singleShot(0, frame_.data(), start);
        guard.start(10000);
        return QApplication::exec();
    }
    // Events for `ms`: the window's timers would fire in them.
    static void Linger(int ms) {
        QTimer done;
        done.setSingleShot(true);
        done.start(ms);
        while (done.isActive())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QTemporaryDir dir_;
    headend_sim::PtySimulator sim_;
    QPointer<CMainFrame> frame_;
};

TEST_F(RemoteWindowFrame, ExitWithTheRemoteWindowOpenEndsTheProgram) {
    QPointer<FernprogDlg> remote = OpenRemoteWindow();
    ASSERT_TRUE(remote && remote->isVisible());
    bool quitting = false;
    const auto connection =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&quitting] { quitting = true; });
    QTimer guard; // only a failure lets it end the loop
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    QTimer::singleShot(0, frame_.data(), [this] { ChooseFromMenu(QStringLiteral("&File"), cmd::Exit); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0) << "the event loop went on after Exit";
    QObject::disconnect(connection);
    EXPECT_TRUE(quitting);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame_.isNull());
    EXPECT_TRUE(remote.isNull());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}

// Connected, File › Exit: "The Online connection is terminated!" ends the
// call and the window with it, even when the save question is cancelled.
TEST_F(RemoteWindowFrame, CloseCheckThatEndsTheConnectionDestroysTheWindow) {
    QPointer<FernprogDlg> remote = CallHeadEnd();
    ASSERT_TRUE(remote);
    ASSERT_EQ(frame_->modemConnectionUp, 1);

    projectModified = 1;
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The Online connection is terminated!"), platform::IDOK, "Information!");
    boxes.Expect(QStringLiteral("Save current data?"), platform::IDCANCEL);
    ChooseFromMenu(QStringLiteral("&File"), cmd::Exit);
    boxes.Verify();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(frame_.isNull());
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_TRUE(remote.isNull());
    EXPECT_EQ(frame_->remote_, nullptr);
    EXPECT_EQ(frame_->remoteWindowShown, 0);
    EXPECT_FALSE(frame_->action(cmd::RemoteProgramming)->isChecked());
    EXPECT_EQ(frame_->modemConnectionUp, 0);
    EXPECT_EQ(modemOnline, 0);
    EXPECT_EQ(projectModified, 1);
}

// Connected, the unit overview reading a unit over the call, and the window
// system's close (File › Exit, the title bar): only the save question is
// asked (no box announces an end of the call that does not come), the close
// is refused, and the call stays up for the read, which goes on to its end
// without a failure.
TEST_F(RemoteWindowFrame, RefusedCloseLeavesTheCallToTheRunningRead) {
    Header().unitCount = 1;
    Header().busAddress[0] = 1;
    Unit(0).unitType = kUnitTypeQ8;
    Card(0, 0).cardType = 0x70;
    QPointer<FernprogDlg> remote = CallHeadEnd();
    ASSERT_TRUE(remote);
    frame_->ShowUnitWindow(0);
    Q_SystemDlg* overview = frame_->unitWindow();
    ASSERT_NE(overview, nullptr);
    projectModified = 1;

    ScriptedMessageBoxes boxes; // a telegram that fails would show a box of its own
    boxes.Expect(QStringLiteral("Save current data?"), platform::IDNO);
    boxes.Expect(QStringLiteral("Please terminate the interface operations first!"), platform::IDOK);
    bool asked = false;
    bool accepted = true;
    QTimer during; // timers run inside the read's waits
    during.setInterval(1);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (asked || !overview->m_busy) return;
        asked = true;
        QCloseEvent close;
        QCoreApplication::sendEvent(frame_->windowHandle(), &close);
        accepted = close.isAccepted();
    });
    during.start();
    QTest::mouseClick(overview->findChild<QPushButton*>(QStringLiteral("1099")), Qt::LeftButton);
    during.stop();
    boxes.Verify();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(overview->m_busy, 0);
    EXPECT_EQ(g_project.unitIdent[0].cards[0].cardVersion, 30) << "the read went on to the card";
    ASSERT_FALSE(remote.isNull());
    EXPECT_TRUE(remote->Connected());
    EXPECT_EQ(frame_->modemConnectionUp, 1);
    EXPECT_EQ(modemOnline, 1);
}

// The window is a window of its own, so the frame can go before it: nothing
// of the window runs once the frame is gone, neither its idle timer nor the
// rest of a modem wait the frame's close fell into (the sanitizer build names
// any use of the gone frame).
// Connected, the window's idle timer running: File › Exit ends the call,
// the program and the window, and no tick of the timer comes after.
TEST_F(RemoteWindowFrame, ExitWhileTheCallIsUp) {
    frame_->OnRemoteProgramming();
    QPointer<FernprogDlg> remote = frame_->remote_;
    ASSERT_TRUE(remote);
    QTest::mouseClick(remote->findChild<QPushButton*>(QStringLiteral("4")), Qt::LeftButton);
    platform::PumpEvents(200000, [&] { return remote->DialStep() == 0; });
    ASSERT_TRUE(remote->Connected());
    auto* idle = remote->findChild<QTimer*>(QStringLiteral("timer102"));
    ASSERT_TRUE(idle && idle->isActive());

    const platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& box) {
            return platform::DefaultAnswer(box.flags); // OK: the call is ended
        });
    EXPECT_EQ(RunProgram([this] { frame_->action(cmd::Exit)->trigger(); }), 0);
    platform::SetMessageBoxHandler(previous);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame_.isNull());
    Linger(1200); // past two ticks of the idle timer
    EXPECT_TRUE(remote.isNull());
    EXPECT_EQ(modemOnline, 0);
}

// Call Head-End, and the window system's close of the frame while a modem
// command of the dial waits for its answer: the frame goes in that wait, and
// the window neither goes on dialing nor touches the gone frame after it.
TEST_F(RemoteWindowFrame, CloseOfTheFrameInsideADialWait) {
    platform::InstallKeyStateFilter(qApp); // as the program does: waits hold back user input
    frame_->OnRemoteProgramming();
    QPointer<FernprogDlg> remote = frame_->remote_;
    ASSERT_TRUE(remote);
    bool closed = false;
    QTimer during; // timers run inside the modem waits
    during.setInterval(1);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (closed || !remote || remote->DialStep() < 2 || !platform::InputHeldBack()) return;
        closed = true;
        QCloseEvent close;
        QCoreApplication::sendEvent(frame_->windowHandle(), &close);
    });
    during.start();
    EXPECT_EQ(RunProgram([&] {
                  QTest::mouseClick(remote->findChild<QPushButton*>(QStringLiteral("4")), Qt::LeftButton);
              }),
              0);
    during.stop();
    EXPECT_TRUE(closed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame_.isNull());
    Linger(1500); // past the dial's next steps
    EXPECT_TRUE(remote.isNull());
    EXPECT_EQ(modemOnline, 0) << "the window dialed on after the frame had gone";
}

} // namespace
