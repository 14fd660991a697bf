// Escape on the bus controller's login is the user's Cancel: it ends the run
// that asked for the login, with one line saying so, instead of asking again
// for every unit or going on in silence.
#include "app/bc_login_dlg.h"
#include "app/main_frame.h"
#include "link/send_telegram.h"
#include "link/tcp_session.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/app/controller_frame_fixture.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/zl4_session.h"
#include "tests/unit/unit_fixture.h"
#include "tools/headend-sim/bus.h"
#include "unit/q_system_dlg.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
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

// The controller closes the session while the overview's Read is inside
// the first of two cards; the next telegram asks for the login again, and
// the user's Escape there ends the Read: the unit's loop would go on to the
// second card, but no telegram and no further login follow.
class LoginEscapedInsideARun : public unit_test::UnitOverviewTest {};

TEST_F(LoginEscapedInsideARun, NoTelegramFollowsTheEscape) {
    PlanUnits(1, kUnitTypeQ8);
    testing_support::Zl4Session zl4(QStringLiteral("controller type=0x1004\n"
                                                   "unit 1 model=0x6005\n"
                                                   "  card 1 type=0x70 hw=1 sw=30\n"
                                                   "  card 2 type=0x70 hw=1 sw=30\n"));
    bus::SetLoginDialog([](bus::LoginMembers& m) { return BC_Login::Run(m, nullptr); });
    headend_sim::Bus& line = zl4.simulator().bus();
    // Armed by the answer to slot 1's Read card (0x00): the session is
    // closed while the next answer is on its way.
    enum { Before, Armed, Closed } stage = Before;
    int requestsAtClose = 0;
    line.log = [&](const QString& text) {
        if (!text.startsWith(QLatin1String("<- ")) || line.Received().isEmpty()) return;
        const QByteArray& request = line.Received().last();
        const bool readCard1 = request.size() > 6 && uint8_t(request[4]) == 0x00 && uint8_t(request[6]) == 1;
        if (stage == Before && readCard1) {
            stage = Armed;
        } else if (stage == Armed) {
            stage = Closed;
            requestsAtClose = int(line.Received().size());
            bus::CloseSession();
        }
    };
    testing_support::ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog244"), [](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("1856"))->setText(QStringLiteral("secret7"));
        d->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    modals.Expect(QStringLiteral("dialog244"), [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    Window().ShowUnit();
    QTest::mouseClick(Window().findChild<QPushButton*>(QStringLiteral("1099")), Qt::LeftButton);
    line.log = nullptr;
    modals.Verify();
    EXPECT_EQ(modals.Answered(), 2);
    ASSERT_EQ(stage, Closed);
    EXPECT_EQ(int(line.Received().size()), requestsAtClose) << "a telegram followed the Escape";
    EXPECT_EQ(Window().StatusText()->text(), bus::CancelledRunLine());
}

} // namespace
} // namespace controller_frame_test
