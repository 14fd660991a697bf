// Shift+F6 moves to the previous of the program's open windows, a minimised
// one too: the remote-programming window, minimised by itself once its call
// is up, comes back Normal and active.
// Runs on an X server under openbox (tests/scripts/window_manager_test.sh).
#include "services/fernprog_dlg.h"
#include "tests/app/window_manager_fixture.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolBar>

using namespace project;

namespace {

using frame_test::ToolWindowStackingTest;

TEST_F(ToolWindowStackingTest, PreviousPaneRestoresTheMinimisedRemoteWindow) {
    headend_sim::PtySimulator sim;
    ASSERT_NO_FATAL_FAILURE(PlanModemHeadEnd(sim));
    std::unique_ptr<CMainFrame> frame = StartWithProject({}, QStringLiteral("Remote.w16"));
    const auto state = [&](QWidget* w) { return x->State(Id(w)); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(frame.get()) == x->kNormal; }, 10000));

    auto* toolBar = frame->findChild<QToolBar*>(QStringLiteral("toolBar"));
    ASSERT_TRUE(toolBar);
    QWidget* remoteButton = toolBar->widgetForAction(frame->action(cmd::RemoteProgramming));
    ASSERT_TRUE(remoteButton && remoteButton->isEnabled());
    ASSERT_TRUE(Settled(frame.get()));
    ClickOn(remoteButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame->remote_ && state(frame->remote_) == x->kNormal; }, 10000));
    FernprogDlg* remote = frame->remote_;
    ASSERT_TRUE(Settled(remote));
    ClickOn(remote->findChild<QPushButton*>(QStringLiteral("4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote->Connected() && state(remote) == x->kIconic; }, 30000))
        << "connected " << remote->Connected() << ", state " << state(remote);
    const auto hangUp = qScopeGuard([remote] { remote->TerminateConnection(); });

    // The main window active: its free end of the menu bar clicked.
    QMenuBar* bar = frame->menuBar();
    const QRect last = bar->actionGeometry(bar->actions().last());
    x->Click(bar->mapToGlobal(QPoint((last.right() + bar->width()) / 2, bar->height() / 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame.get(); }, 10000));

    QTest::keyClick(frame.get(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return state(remote) == x->kNormal && QApplication::activeWindow() == remote; }, 10000))
        << "state " << state(remote) << ", active "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
}

} // namespace
