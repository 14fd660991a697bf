// The remote-programming window is a window of its own, so the frame can go
// before it: nothing of the window runs once the frame is gone, neither its
// idle timer nor the rest of a modem wait the frame's close fell into.
// Meant for the sanitizer build, which names any use of the gone frame.
#include "app/main_frame.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keys.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "services/fernprog_dlg.h"
#include "tests/support/gui_app.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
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

namespace {

class RemoteWindowAfterFrame : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApp();
        QDir::setCurrent(dir_.path());
        std::strcpy(interfaceName, "COM1");
        projectModified = 0;
        modemOnline = 0;
        bus::CloseModemPort();
        platform::SetWaitScale(0.05);
        platform::SetAnswerWaitScale(0.3);
        ASSERT_TRUE(sim_.Start(QStringLiteral("unit 1 model=0x6005\n"
                                              "controller type=0x1002 code=12345678\n"
                                              "modem number=0123456 guard=0\n")))
            << sim_.Error().toStdString();
        ASSERT_TRUE(QFile::link(sim_.SlavePath(), dir_.filePath(QStringLiteral("COM2"))));
        CMainFrame::Options options;
        options.programOwnDirectory = dir_.path();
        frame_ = new CMainFrame(options);
        frame_->setAttribute(Qt::WA_DeleteOnClose); // as the program makes it
        Header().busControllerPresent = 1;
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

// Connected, the window's idle timer running: File › Exit ends the call,
// the program and the window, and no tick of the timer comes after.
TEST_F(RemoteWindowAfterFrame, ExitWhileTheCallIsUp) {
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
TEST_F(RemoteWindowAfterFrame, CloseOfTheFrameInsideADialWait) {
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
