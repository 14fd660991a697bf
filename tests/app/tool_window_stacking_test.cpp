// The frame's long-lived tool windows are owned by it: under a window manager
// they stay above the main window, also after a click into the main window.
// Runs on an X server under openbox (tests/scripts/window_manager_test.sh).
#include "app/help_window.h"
#include "app/main_frame.h"
#include "app/projektuebersicht.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "services/fernprog_dlg.h"
#include "tests/app/window_manager_fixture.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/x_display.h"
#include "tools/headend-sim/pty_simulator.h"
#include "unit/q_kanal_prog_tab_dlg.h"
#include "unit/q_system_dlg.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using namespace project;

namespace {

using frame_test::ToolWindowStackingTest;

// Started with /O and a project, the project overview, the unit overview and
// the channel overview open; the remote-programming window (a window of its
// own) opens from its button. Clicks on the tool bar and the menu bar raise
// the main window, and its tool windows with it.
TEST_F(ToolWindowStackingTest, ToolWindowsStayAboveTheMainWindowItsClicksRaise) {
    Header().unitCount = 1;
    Unit(0).unitType = kUnitTypeQ8;
    // A bus controller reached by modem: the remote-programming button is enabled.
    Header().busControllerPresent = 1;
    BusController().controllerType = 1;
    std::unique_ptr<CMainFrame> frame = StartWithProject({QStringLiteral("/O")}, QStringLiteral("Hotel.w16"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    ASSERT_TRUE(frame->projectOverview() && frame->unitWindow() && frame->channelOverview());

    // Every tool window managed by the window manager.
    const auto managed = [&](QWidget* w) {
        const std::vector<unsigned long> order = x->Stacking();
        return std::find(order.begin(), order.end(), (unsigned long)w->winId()) != order.end();
    };
    // The start settled: the frame and the windows it opened with managed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return managed(frame.get()) && managed(frame->projectOverview()) &&
                   managed(frame->unitWindow()) && managed(frame->channelOverview());
        },
        10000))
        << "managed: frame " << managed(frame.get()) << ", project overview "
        << managed(frame->projectOverview()) << ", unit overview " << managed(frame->unitWindow())
        << ", channel overview " << managed(frame->channelOverview());

    auto* toolBar = frame->findChild<QToolBar*>(QStringLiteral("toolBar"));
    ASSERT_TRUE(toolBar);
    QWidget* remoteButton = toolBar->widgetForAction(frame->action(cmd::RemoteProgramming));
    ASSERT_TRUE(remoteButton);
    x->Click(remoteButton->mapToGlobal(remoteButton->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->remote_ && managed(frame->remote_); }, 10000));
    const struct {
        const char* name;
        QWidget* window;
    } tools[] = {{"project overview", frame->projectOverview()},
                 {"unit overview", frame->unitWindow()},
                 {"channel overview", frame->channelOverview()}};

    // A click on the free end of the menu bar.
    QMenuBar* bar = frame->menuBar();
    const QRect last = bar->actionGeometry(bar->actions().last());
    x->Click(bar->mapToGlobal(QPoint((last.right() + bar->width()) / 2, bar->height() / 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame.get(); }, 10000));

    // Each comparison within one stacking order: the remote-programming
    // window, a window of its own, may be moved in it meanwhile.
    std::vector<unsigned long> order;
    const auto place = [&](QWidget* w) {
        return std::find(order.begin(), order.end(), (unsigned long)w->winId()) - order.begin();
    };
    const auto allAbove = [&] {
        order = x->Stacking();
        return std::all_of(std::begin(tools), std::end(tools),
                           [&](const auto& t) { return place(t.window) > place(frame.get()); });
    };
    (void)QTest::qWaitFor(allAbove, 3000);
    order = x->Stacking();
    const auto frameAt = place(frame.get());
    ASSERT_LT(size_t(frameAt), order.size()) << "the main window is not managed";
    for (const auto& t : tools)
        EXPECT_GT(place(t.window), frameAt) << t.name << " lies beneath the main window";
    frame.reset();
}

// F1 in the main window, then in a card dialog (modal): the help window lies
// above the window it was asked from, also after a click into that window.
TEST_F(ToolWindowStackingTest, HelpStaysAboveTheWindowItWasAskedFrom) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("help")));
    QFile page(dir.filePath(QStringLiteral("help/index.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Contents</title></head><body>Contents</body></html>");
    page.close();
    Header().unitCount = 1;
    Unit(0).unitType = kUnitTypeQ8;
    Card(0, 0).cardType = 0x70;
    std::unique_ptr<CMainFrame> frame = StartWithProject({}, QStringLiteral("Help.w16"));
    ASSERT_TRUE(frame->unitWindow());

    const auto managed = [&](QWidget* w) {
        const std::vector<unsigned long> order = x->Stacking();
        return std::find(order.begin(), order.end(), (unsigned long)w->winId()) != order.end();
    };
    // Whether `upper` lies above `lower`, in one stacking order.
    const auto above = [&](QWidget* upper, QWidget* lower) {
        const std::vector<unsigned long> order = x->Stacking();
        const auto place = [&](QWidget* w) {
            return std::find(order.begin(), order.end(), (unsigned long)w->winId());
        };
        return place(lower) < place(upper) && place(upper) != order.end();
    };
    // A point of `window` that a click reaches and that carries nothing out:
    // its background, a label or a frame, not under another window.
    const auto freePoint = [&](QWidget* window) {
        for (int y = window->height() - 5; y > 0; y -= 15)
            for (int x = 5; x < window->width(); x += 15) {
                const QPoint global = window->mapToGlobal(QPoint(x, y));
                QWidget* hit = QApplication::widgetAt(global);
                if (hit && hit->window() == window &&
                    (hit == window || hit == frame->view() || hit->inherits("QLabel") ||
                     hit->inherits("QGroupBox")))
                    return std::optional<QPoint>(global);
            }
        return std::optional<QPoint>();
    };
    // F1 in `window`, then a click into it: the help lies above it.
    const auto helpStaysAbove = [&](QWidget* window) {
        QTest::keyClick(window, Qt::Key_F1);
        HelpWindow* help = frame->helpWindow();
        ASSERT_TRUE(help);
        ASSERT_TRUE(QTest::qWaitFor([&] { return help->isVisible() && managed(help); }, 10000));
        // The help's own activation done first: it would take a click's focus away.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == help; }, 10000));
        ASSERT_TRUE(Settled(window) && Settled(help));
        const std::optional<QPoint> at = freePoint(window);
        ASSERT_TRUE(at) << "the window is covered";
        x->Click(*at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 10000));
        (void)QTest::qWaitFor([&] { return !above(help, window); }, 2000);
        EXPECT_TRUE(above(help, window)) << "the help window lies beneath the window it was asked from";
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return managed(frame.get()) && managed(frame->unitWindow()); }, 10000));
    {
        SCOPED_TRACE("main window");
        helpStaysAbove(frame.get());
    }

    testing_support::ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog163"), [&](QDialog* d) {
        SCOPED_TRACE("card dialog");
        const auto leave = qScopeGuard([d] { d->reject(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return managed(d); }, 10000));
        helpStaysAbove(d);
    });
    QPushButton* details = frame->unitWindow()->RowControls(0).details;
    ASSERT_TRUE(Settled(frame->unitWindow()));
    x->Click(details->mapToGlobal(details->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return modals.Done(); }, 20000));
    modals.Verify();
    frame.reset();
}

// A project on a ZL 2 with the modem on COM 2, the unit overview and the
// channel overview open; Remote programming › Online connection via Modem,
// Call Head-End. Once the call is up the remote-programming window minimises
// itself, and only it: the main window and the other windows stay on screen.
TEST_F(ToolWindowStackingTest, RemoteWindowMinimisesAloneWhenTheCallIsUp) {
    headend_sim::PtySimulator sim;
    ASSERT_NO_FATAL_FAILURE(PlanModemHeadEnd(sim));
    std::unique_ptr<CMainFrame> frame = StartWithProject({}, QStringLiteral("Remote.w16"));
    ASSERT_TRUE(frame->unitWindow() && frame->channelOverview());
    const struct {
        const char* name;
        QWidget* window;
    } stay[] = {{"main window", frame.get()},
                {"unit overview", frame->unitWindow()},
                {"channel overview", frame->channelOverview()}};
    const auto state = [&](QWidget* w) { return x->State((unsigned long)w->winId()); };
    const auto allNormal = [&] {
        return std::all_of(std::begin(stay), std::end(stay),
                           [&](const auto& t) { return state(t.window) == x->kNormal; });
    };
    ASSERT_TRUE(QTest::qWaitFor(allNormal, 10000));

    auto* toolBar = frame->findChild<QToolBar*>(QStringLiteral("toolBar"));
    ASSERT_TRUE(toolBar);
    QWidget* remoteButton = toolBar->widgetForAction(frame->action(cmd::RemoteProgramming));
    ASSERT_TRUE(remoteButton && remoteButton->isEnabled());
    ASSERT_TRUE(Settled(frame.get()))
        << "main window at " << x->Origin((unsigned long)frame->winId()).x() << ","
        << x->Origin((unsigned long)frame->winId()).y() << ", not " << frame->mapToGlobal(QPoint(0, 0)).x()
        << "," << frame->mapToGlobal(QPoint(0, 0)).y();
    x->Click(remoteButton->mapToGlobal(remoteButton->rect().center()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame->remote_ && state(frame->remote_) == x->kNormal; }, 10000));
    FernprogDlg* remote = frame->remote_;
    ASSERT_TRUE(Settled(remote));
    auto* call = remote->findChild<QPushButton*>(QStringLiteral("4"));
    ASSERT_TRUE(call);
    x->Click(call->mapToGlobal(call->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote->Connected() && state(remote) == x->kIconic; }, 30000))
        << "connected " << remote->Connected() << ", state " << state(remote);
    (void)QTest::qWaitFor([&] { return !allNormal(); }, 1000); // what the window manager does next
    for (const auto& t : stay)
        EXPECT_EQ(state(t.window), x->kNormal) << t.name << " left the screen with the remote window";

    remote->TerminateConnection();
    frame.reset();
}

} // namespace
