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
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using testing_support::ScriptedMessageBoxes;

namespace {

// Fills the four address boxes inside widget "1857" by position, so fields needs four strings or
// more. A failed ASSERT here returns from this helper only; the calling test goes on.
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
    // Declared before the dialog because the dialog writes the accepted login back into it; the
    // checks at the end of the test read the result from here.
    bus::LoginMembers members;
    BC_Login dialog(members);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Buscontroller User-Login");
    auto* user = dialog.findChild<QLineEdit*>("1855");
    auto* password = dialog.findChild<QLineEdit*>("1856");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(user->maxLength(), 15);

    // Each row spoils one thing and keeps the others valid, so the refusal can have only one
    // cause: a last octet of 0, no user, no password.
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
        // Scripted before the click, since click() runs the button's handler at once and the box
        // has to be answered while that call is still running.
        ScriptedMessageBoxes boxes;
        boxes.Expect("Please enter a valid IP-Address, user name and password!", platform::IDOK,
                     "Information");
        dialog.findChild<QPushButton*>("1")->click();
        boxes.Verify();
        EXPECT_TRUE(dialog.isVisible());
    }
    // The same dialog goes on after three refusals. Every field is set again because the last
    // refused row left the password empty.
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
    // The address is valid and the password empty, so the first click can fail only for want of
    // the code. The user name is filled in to show that accepting clears it.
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
    // Qt gives a widget the keyboard focus only in the active window; without this the setFocus
    // calls below might bring no focus event.
    QApplication::setActiveWindow(&dialog);
    auto* user = dialog.findChild<QLineEdit*>("1855");
    auto* password = dialog.findChild<QLineEdit*>("1856");
    ASSERT_EQ(password->text(), "demo");
    // Sends the key presses straight to the password field, wherever the focus is. The key code is
    // 0, so only the text of the event counts.
    const auto type = [&](const QString& text) {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(password, &press);
        }
    };
    // One dialog serves all three rounds: each leaves "demo" in the field, which is what the next
    // one has to replace.
    for (const Qt::FocusReason reason : {Qt::MouseFocusReason, Qt::TabFocusReason, Qt::OtherFocusReason}) {
        // Takes the focus away first; a field that already has it would get no new focus event,
        // and the later rounds would test nothing.
        user->setFocus(Qt::OtherFocusReason);
        password->setFocus(reason);
        // A real click brings a press and a release after the focus, and a press in a line edit
        // normally drops the selection. Both are sent so that the text must still be replaced
        // after them.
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
        // Text that was added to instead of replaced would read "demodemo" here.
        EXPECT_EQ(password->text(), "demo") << "focus reason " << int(reason);
    }
}

// The cursor stands in the first empty field, else in the password, and
// the text of its field is selected: what is typed into the box as it comes
// fills that field and no other.
TEST(BcLogin, TypingIntoTheBoxAsItComesFillsTheFirstEmptyField) {
    testing_support::GuiApp();
    const struct {
        const char* what;
        bus::LoginMembers members;
        bool gateway;
        const char* typed;
        const char* shown; // address|user|password after typing
    } cases[] = {
        {"nothing known", {"", "", "", false}, false, "10", "10...||"},
        {"no address", {"0.0.0.0", "installer", "secret7", false}, false, "10", "10.0.0.0|installer|secret7"},
        {"no user", {"10.0.0.7", "", "", false}, false, "installer", "10.0.0.7|installer|"},
        {"no user, a password",
         {"10.0.0.7", "", "secret7", false},
         false,
         "installer",
         "10.0.0.7|installer|secret7"},
        {"no password", {"10.0.0.7", "installer", "", false}, false, "secret7", "10.0.0.7|installer|secret7"},
        {"both known",
         {"10.0.0.7", "installer", "old", false},
         false,
         "secret7",
         "10.0.0.7|installer|secret7"},
        {"gateway", {"10.0.0.7", "", "1234", false}, true, "5678", "10.0.0.7||5678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project::ResetProject();
        project::BusController().controllerType = c.gateway ? 2 : 3;
        project::BusController().modemType = c.gateway ? 2 : 0;
        // A copy, because the table is const and the dialog may change the members it is given.
        bus::LoginMembers members = c.members;
        BC_Login dialog(members);
        dialog.show();
        auto* timer106 = dialog.findChild<QTimer*>("timer106"); // places the cursor
        // The cursor is placed by a timer after show(), so the event loop has to run until the
        // timer has stopped and a field has the focus. Keys sent earlier could land in another
        // field.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !timer106->isActive() && dialog.focusWidget(); }, 2000));
        QTest::keyClicks(dialog.focusWidget(), QString::fromLatin1(c.typed));
        QStringList fields;
        for (auto* edit : dialog.findChild<QWidget*>("1857")->findChildren<QLineEdit*>())
            fields << edit->text();
        // All the fields are compared, not just the one typed into, so a key that strays into
        // another field fails the case too.
        EXPECT_EQ((fields.join(u'.') + u'|' + dialog.findChild<QLineEdit*>("1855")->text() + u'|' +
                   dialog.findChild<QLineEdit*>("1856")->text())
                      .toStdString(),
                  c.shown);
    }
}

} // namespace
