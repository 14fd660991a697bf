// Escape on the bus controller's login is the user's Cancel: it ends the run
// that asked for the login, with one line saying so, instead of asking again
// for every unit or going on in silence.
#include "app/main_frame.h"
#include "link/send_telegram.h"
#include "link/tcp_session.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/app/controller_frame_fixture.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "unit/q_system_dlg.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace controller_frame_test {
namespace {

TEST_F(ControllerFrame, EscapeOnTheLoginEndsTheRunThatAskedForItWithOneLine) {
    MakeFrame({}, true);
    frame_->show();
    UseController();
    Header().unitCount = 3;
    for (int u = 0; u < 3; ++u)
        Header().busAddress[u] = uint8_t(u + 1);
    projectPath = Path("Hotel.w16");
    ASSERT_TRUE(SaveProjectFile());
    ResetProject();
    ASSERT_EQ(LoadProjectFile(Path("Hotel.w16")), 1);
    projectModified = 0;
    frame_->ShowUnitWindow(0);
    Q_SystemDlg* overview = frame_->unitWindow();
    ASSERT_NE(overview, nullptr);

    auto click = [&](const char* button) {
        return [=] { QTest::mouseClick(overview->findChild<QPushButton*>(button), Qt::LeftButton); };
    };
    auto overviewLine = [&] { return overview->StatusText()->text(); };
    auto frameLine = [&] { return frame_->statusBar()->currentMessage(); };
    const struct {
        const char* name;
        std::function<void()> start;
        const char* question; // answered Yes before the login
        std::function<QString()> line;
    } runs[] = {
        {"Read System", click("1176"), nullptr, overviewLine},
        {"Program System", click("1175"), nullptr, overviewLine},
        {"Transmit", [&] { ChooseFromControllerMenu(*frame_, cmd::TransmitProject); },
         "Replace project on ZL 4!", frameLine},
        {"fetch", [&] { ChooseFromControllerMenu(*frame_, cmd::ImportUnknown); }, nullptr, frameLine},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        frame_->statusBar()->clearMessage();
        testing_support::ModalDialogs modals; // one login, no second
        modals.Expect(QStringLiteral("dialog244"), [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        testing_support::ScriptedMessageBoxes boxes;
        if (run.question) boxes.Expect(run.question, platform::IDYES);
        run.start();
        boxes.Verify();
        modals.Verify();
        EXPECT_EQ(modals.Answered(), 1);
        EXPECT_EQ(run.line(), bus::CancelledRunLine());
        EXPECT_FALSE(bus::SessionOpen());
    }
    EXPECT_TRUE(server_->LoginUsers().isEmpty());
}

} // namespace
} // namespace controller_frame_test
