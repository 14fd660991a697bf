// The frame's long-lived tool windows are owned by it: under a window manager
// they stay above the main window, also after a click into the main window.
// Runs on an X server under openbox (tests/scripts/window_manager_test.sh).
#include "app/main_frame.h"
#include "app/projektuebersicht.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "services/fernprog_dlg.h"
#include "tests/app/main_frame_fixture.h"
#include "tests/support/x_display.h"
#include "unit/q_kanal_prog_tab_dlg.h"
#include "unit/q_system_dlg.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <gtest/gtest.h>

using namespace project;

namespace {

struct ToolWindowStackingTest : frame_test::MainFrameTest {
    void TearDown() override { ResetProject(); }
};

// Started with /O and a project, the project overview, the unit overview and
// the channel overview open; the remote-programming window opens from its
// button. Clicks on the tool bar and the menu bar raise the main window,
// and its tool windows with it.
TEST_F(ToolWindowStackingTest, ToolWindowsStayAboveTheMainWindowItsClicksRaise) {
    if (!qEnvironmentVariableIsSet("TRIMVO_EXPECT_WINDOW_MANAGER"))
        GTEST_SKIP() << "needs a window manager (tests/scripts/window_manager_test.sh)";
    QString why;
    std::unique_ptr<testing_support::XDisplay> x = testing_support::XDisplay::Open(&why);
    ASSERT_TRUE(x) << why.toStdString();

    Header().unitCount = 1;
    Unit(0).unitType = kUnitTypeQ8;
    // A bus controller reached by modem: the remote-programming button is enabled.
    Header().busControllerPresent = 1;
    BusController().controllerType = 1;
    projectPath = dir.filePath(QStringLiteral("Hotel.w16"));
    ASSERT_TRUE(SaveProjectFile());
    ResetProject();
    // Started as the program starts it.
    CMainFrame::Options options;
    options.arguments = {QStringLiteral("/O"), QStringLiteral("Hotel.w16")};
    options.programOwnDirectory = dir.path();
    options.showAtStart = true;
    auto frame = std::make_unique<CMainFrame>(options);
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
                 {"channel overview", frame->channelOverview()},
                 {"remote programming", frame->remote_}};

    // A click on the free end of the menu bar.
    QMenuBar* bar = frame->menuBar();
    const QRect last = bar->actionGeometry(bar->actions().last());
    x->Click(bar->mapToGlobal(QPoint((last.right() + bar->width()) / 2, bar->height() / 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame.get(); }, 10000));

    const auto place = [&](QWidget* w) {
        const std::vector<unsigned long> order = x->Stacking();
        return std::find(order.begin(), order.end(), (unsigned long)w->winId()) - order.begin();
    };
    const auto allAbove = [&] {
        return std::all_of(std::begin(tools), std::end(tools),
                           [&](const auto& t) { return place(t.window) > place(frame.get()); });
    };
    (void)QTest::qWaitFor(allAbove, 3000);
    const auto frameAt = place(frame.get());
    ASSERT_LT(size_t(frameAt), x->Stacking().size()) << "the main window is not managed";
    for (const auto& t : tools)
        EXPECT_GT(place(t.window), frameAt) << t.name << " lies beneath the main window";
    frame.reset();
}

} // namespace
