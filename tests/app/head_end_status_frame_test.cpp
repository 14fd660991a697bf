// The frame's "&Head-End status" command opens the status window modally.
#include "app/main_frame.h"
#include "project/project_state.h"
#include "tests/support/gui_app.h"
#include "tests/support/modal_dialogs.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace project;

namespace {

TEST(HeadEndStatusFrameTest, CommandOpensTheStatusWindow) {
    testing_support::GuiApp();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    std::strcpy(interfaceName, "COM1");
    CMainFrame::Options options;
    options.programOwnDirectory = dir.path();
    CMainFrame frame(options);
    QAction* status = frame.action(cmd::HeadEndStatus);
    // Ends the test on a null action, which the lines below dereference.
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isEnabled());
    bool opened = false;
    testing_support::ModalDialogs modals;
    // Scripted before the trigger, because a modal dialog holds trigger() until it closes: the
    // lambda runs during that call, and its click on button "1" lets the call return.
    modals.Expect(QStringLiteral("dialog188"), [&](QDialog* dialog) {
        opened = dialog->windowTitle() == QLatin1String("Status of Head-End");
        dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    status->trigger();
    EXPECT_TRUE(modals.Done());
    // Still false if the dialog came under another title, which Done() alone would not tell.
    EXPECT_TRUE(opened);
}

} // namespace
