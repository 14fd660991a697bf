// The frame's channel overview: opened beside the first unit shown, its menu
// item, its close notice and the project without units.
#include "project/project_document.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/app/main_frame_fixture.h"
#include "unit/q_kanal_prog_tab_dlg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace project;

namespace {

struct ChannelOverviewFrameTest : frame_test::OpenMainFrameTest {
    void SetUp() override {
        OpenMainFrameTest::SetUp();
        Header().unitCount = 1;
    }
    bool Open() const { return frame->channelOverview()->WindowExists(); }
    QAction* Item() const { return frame->action(cmd::ChannelOverview); }
};

TEST_F(ChannelOverviewFrameTest, OpensBesideTheFirstUnitAndFollowsItsMenuItem) {
    // Start-up does not build the window.
    for (const QWidget* window : QApplication::topLevelWidgets())
        EXPECT_NE(window->objectName(), QStringLiteral("dialog141"));
    EXPECT_FALSE(Open());
    EXPECT_TRUE(Item()->isEnabled());
    frame->ShowUnitWindow(0);
    EXPECT_TRUE(Open());
    EXPECT_EQ(frame->channelOverviewShown, 1);
    EXPECT_EQ(frame->channelOverviewAutoOpen, 0);

    Item()->trigger();
    EXPECT_FALSE(Open());
    EXPECT_FALSE(Item()->isChecked());
    Item()->trigger();
    EXPECT_TRUE(Open());
    EXPECT_TRUE(Item()->isChecked());

    // Closed by the user: not opened again for the next unit shown ...
    frame->channelOverview()->close();
    EXPECT_FALSE(Open());
    EXPECT_FALSE(Item()->isChecked());
    frame->ShowUnitWindow(0);
    EXPECT_FALSE(Open());
    // ... until the unit overview itself was closed.
    frame->OnUnitOverviewClosed();
    frame->ShowUnitWindow(0);
    EXPECT_TRUE(Open());

    // A project without units takes it down.
    Header().unitCount = 0;
    frame->ShowUnitWindow(0);
    EXPECT_FALSE(Open());
    EXPECT_EQ(frame->channelOverviewShown, 0);
}

// Loading a project opens the overview once; a project without units closes it.
TEST_F(ChannelOverviewFrameTest, ProjectLoadOpensAndClosesIt) {
    const QString withUnit = dir.filePath(QStringLiteral("one.w16"));
    const QString empty = dir.filePath(QStringLiteral("none.w16"));
    projectPath = withUnit;
    ASSERT_EQ(SaveProjectFile(), 1);
    Header().unitCount = 0;
    projectPath = empty;
    ASSERT_EQ(SaveProjectFile(), 1);

    ASSERT_TRUE(OpenProject(withUnit));
    EXPECT_TRUE(Open());
    EXPECT_EQ(frame->channelOverviewShown, 1);
    ASSERT_TRUE(OpenProject(empty));
    EXPECT_FALSE(Open());
    EXPECT_EQ(frame->channelOverviewShown, 0);
}

} // namespace

TEST_F(ChannelOverviewFrameTest, PlaceWindowsMovesBothAndKeepsTheUnitWindowsPlace) {
    frame->ShowUnitWindow(0);
    ASSERT_TRUE(Open());

    frame->action(cmd::PlaceWindows)->trigger();
    EXPECT_EQ(Header().unitWindowRect[0], 300);
    EXPECT_EQ(Header().unitWindowRect[1], 100);
    EXPECT_NE(Header().unitWindowRect[2], 0);
    EXPECT_TRUE(Header().unitWindowPlacement & 0x80);
    EXPECT_EQ(frame->channelOverview()->geometry(), QRect(10, 100, 240, 550));
}
