// Where the controller's login box puts the cursor: the password typed into
// the box as it comes lands in the password field, whichever command opened
// the box and whatever it holds from an earlier login.
#include "tests/app/controller_frame_fixture.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/description.h"
#include "tools/headend-sim/simulator.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace controller_frame_test {
namespace {

// The controller with a bus behind it, so that it tells its type as the NIT
// transfer asks for it.
class LoginCursor : public ControllerFrame {
protected:
    void SetUp() override {
        ControllerFrame::SetUp();
        QString error;
        auto parsed = headend_sim::ParseDescription(QStringLiteral("controller type=0x1004\n"), &error);
        ASSERT_TRUE(parsed) << error.toStdString();
        sim_ = std::make_unique<headend_sim::Simulator>(std::move(*parsed));
        NewController(&sim_->bus());
    }
    void TearDown() override {
        frame_.reset();
        bus::CloseSession();
        server_.reset(); // before the bus it passes telegrams to
        sim_.reset();
        ControllerFrame::TearDown();
    }

    std::unique_ptr<headend_sim::Simulator> sim_;
};

// Design › "Network  (NIT)" › Transmit asks for the password of the
// project's user; Bus controller › Import unknown project then brings the box
// with the user name and the password of that login. Each time the password
// is typed into the box as it comes, and each login goes through as the
// project's user.
TEST_F(LoginCursor, ThePasswordTypedIntoTheBoxAsItComesIsThePassword) {
    MakeFrame({}, true);
    frame_->show();
    UseController();
    Header().unitCount = 1;
    Header().busAddress[0] = 7;
    projectPath = Path("Hotel.w16");
    untitled = 0;
    ASSERT_TRUE(SaveProjectFile());
    projectModified = 0;

    QStringList shown; // user name, password and the control with the cursor, of each box
    const auto typePassword = [&](QDialog* login) {
        auto* timer106 = login->findChild<QTimer*>("timer106"); // places the cursor
        ASSERT_TRUE(QTest::qWaitFor([&] { return !timer106->isActive() && login->focusWidget(); }, 2000));
        shown << login->findChild<QLineEdit*>("1855")->text() + u'|' +
                     login->findChild<QLineEdit*>("1856")->text() + u'|' + login->focusWidget()->objectName();
        QTest::keyClicks(login->focusWidget(), QStringLiteral("secret7"));
        QTest::mouseClick(login->findChild<QPushButton*>("1"), Qt::LeftButton);
    };
    testing_support::ModalDialogs modals;
    testing_support::ScriptedMessageBoxes boxes;
    modals.Expect(QStringLiteral("dialog167"), [&](QDialog* nit) {
        boxes.Expect("Save current data and transmit project on ZL 4?", platform::IDYES,
                     "Programming of ZL 4!");
        boxes.Expect("The bus controller was programmed successful!\n\nThe bus controller starts first after "
                     "\"Logout\" with the new configuration!\n\nDo \"Logout\" now?",
                     platform::IDYES, "Information!");
        QTest::mouseClick(nit->findChild<QPushButton*>("1673"), Qt::LeftButton);
        nit->reject();
    });
    modals.Expect(QStringLiteral("dialog244"), typePassword);
    frame_->action(cmd::Network)->trigger();
    boxes.Verify();
    modals.Verify();
    frame_->OnTimer(); // the logout chosen
    ASSERT_FALSE(bus::SessionOpen());

    modals.Expect(QStringLiteral("dialog244"), typePassword);
    ChooseFromControllerMenu(*frame_, cmd::ImportUnknown);
    boxes.Verify();
    modals.Verify();
    EXPECT_EQ(shown.join(u' ').toStdString(), "installer||1856 installer|secret7|1856");
    EXPECT_EQ(server_->LoginUsers().join(u' ').toStdString(), "installer installer");
    EXPECT_EQ(projectPath.toStdString(), Path("BC_Import/Hotel.w16").toStdString());
}

} // namespace
} // namespace controller_frame_test
