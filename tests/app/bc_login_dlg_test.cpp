// The controller login dialog: what it checks before it closes, and the IP
// gateway's variant.
#include "app/bc_login_dlg.h"
#include "project/project_record.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

using testing_support::ScriptedMessageBoxes;

namespace {

void TypeAddress(QDialog& dialog, const QStringList& fields) {
    auto edits = dialog.findChild<QWidget*>("1857")->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 4);
    for (int i = 0; i < 4; ++i)
        edits[i]->setText(fields[i]);
}

TEST(BcLogin, StaysOpenUntilAddressUserAndPasswordAreValid) {
    testing_support::GuiApp();
    project::ResetProject();
    project::BusController().controllerType = 3;
    bus::LoginMembers members;
    BC_Login dialog(members);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Buscontroller User-Login");
    auto* user = dialog.findChild<QLineEdit*>("1855");
    auto* password = dialog.findChild<QLineEdit*>("1856");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(user->maxLength(), 15);

    const struct {
        QStringList address;
        const char* user;
        const char* password;
    } refused[] = {
        {{"192", "168", "1", "0"}, "installer", "secret7"},
        {{"192", "168", "1", "20"}, "", "secret7"},
        {{"192", "168", "1", "20"}, "installer", ""},
    };
    for (const auto& c : refused) {
        TypeAddress(dialog, c.address);
        user->setText(c.user);
        password->setText(c.password);
        ScriptedMessageBoxes boxes;
        boxes.Expect("Please enter a valid IP-Address, user name and password!", platform::IDOK,
                     "Information");
        dialog.findChild<QPushButton*>("1")->click();
        boxes.Verify();
        EXPECT_TRUE(dialog.isVisible());
    }
    TypeAddress(dialog, {"192", "168", "1", "20"});
    user->setText("installer");
    password->setText("secret7");
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(members.ip, "192.168.1.20");
    EXPECT_EQ(members.user, "installer");
    EXPECT_EQ(members.password, "secret7");
}

TEST(BcLogin, GatewayAsksForTheIdentificationCodeOnly) {
    testing_support::GuiApp();
    project::ResetProject();
    project::BusController().controllerType = 2;
    project::BusController().modemType = 2;
    bus::LoginMembers members{"10.0.0.7", "someone", "", false};
    BC_Login dialog(members);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "ZL 3 (IP-Gateway) Login");
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("1855")->isEnabled());
    EXPECT_EQ(dialog.findChild<QLineEdit*>("1856")->accessibleName(), "Ident.-Code");
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("Please enter a valid IP-Address and identification code!");
        dialog.findChild<QPushButton*>("1")->click();
    }
    dialog.findChild<QLineEdit*>("1856")->setText("12345678");
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(members.ip, "10.0.0.7");
    EXPECT_TRUE(members.user.isEmpty()); // no status and no login for a gateway
    EXPECT_EQ(members.password, "12345678");
}

// A login finds a saved password in its field, hidden: typing it
// again, after a click into the field or a Tab to it, replaces it.
TEST(BcLogin, TypingThePasswordAgainReplacesTheOneKept) {
    testing_support::GuiApp();
    project::ResetProject();
    project::BusController().controllerType = 3;
    bus::LoginMembers members{"127.0.0.1", "demo", "demo", false};
    BC_Login dialog(members);
    dialog.show();
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    auto* user = dialog.findChild<QLineEdit*>("1855");
    auto* password = dialog.findChild<QLineEdit*>("1856");
    ASSERT_EQ(password->text(), "demo");
    const auto type = [&](const QString& text) {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(password, &press);
        }
    };
    for (const Qt::FocusReason reason : {Qt::MouseFocusReason, Qt::TabFocusReason, Qt::OtherFocusReason}) {
        user->setFocus(Qt::OtherFocusReason);
        password->setFocus(reason);
        if (reason == Qt::MouseFocusReason) {
            const QPointF at(password->width() - 4, password->height() / 2);
            QMouseEvent press(QEvent::MouseButtonPress, at, password->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(password, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, password->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(password, &release);
        }
        type("demo");
        EXPECT_EQ(password->text(), "demo") << "focus reason " << int(reason);
    }
}

} // namespace
