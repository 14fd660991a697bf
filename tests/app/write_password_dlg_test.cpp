/*
 * Drives the write protection dialog and the password question asked before programming, with the
 * modal prompts inside them answered from a script. A prompt's answer is queued before the click
 * or call that opens it, because that call does not return until the prompt is closed. The outcome
 * is read from the global project header, from the check box and from the return value of the
 * question, so the project is reset before and after each test.
 */
#include "app/passwortschutz_kxp_dlg.h"
#include "widgets/ask_project_password.h"
#include "widgets/passworteingabe_dlg.h"

#include "project/project_record.h"
#include "project/project_state.h"
#include "project/write_password.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace project;

namespace {

class WritePasswordDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ResetProject();
    }
    void TearDown() override {
        modals_.Verify();
        ResetProject();
    }
    // Answers the password prompt: checks its prompt, types the entry, presses
    // OK (or Cancel when `entry` is null).
    void AnswerPrompt(const QString& prompt, const char* entry) {
        // The handler runs later, while the prompt is open, so it captures its values by copy. Of
        // `entry` only the pointer is copied: the text must outlive this call, as a string literal
        // does.
        modals_.Expect("dialog201", [prompt, entry](QDialog* dlg) {
            EXPECT_EQ(dlg->findChild<QLabel*>("1101")->text(), prompt);
            auto* edit = dlg->findChild<QLineEdit*>("1102");
            EXPECT_EQ(edit->maxLength(), 6);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            // Null and an empty string are different cases: null presses Cancel, while "" presses
            // OK on an empty field and leads to the message about 1 to 6 characters.
            if (!entry) {
                dlg->findChild<QPushButton*>("2")->click();
                return;
            }
            edit->setText(QString::fromUtf8(entry));
            dlg->findChild<QPushButton*>("1")->click();
        });
    }

    testing_support::ModalDialogs modals_;
};

TEST_F(WritePasswordDlgTest, SettingAPasswordSwitchesProtectionOn) {
    PasswortschutzKXPDlg dlg;
    dlg.show();
    auto* box = dlg.findChild<QCheckBox*>("1551");
    EXPECT_FALSE(box->isChecked());
    AnswerPrompt("Enter a new password (max. 6 character):", "abc12");
    box->click();
    EXPECT_TRUE(box->isChecked());
    dlg.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(Header().writePasswordSet, 1);
    EXPECT_TRUE(WritePasswordMatches(Header().writePassword, "abc12"));
    EXPECT_TRUE(dlg.HeaderChanged());
}

TEST_F(WritePasswordDlgTest, CancelledOrEmptyNewPasswordLeavesProtectionOff) {
    PasswortschutzKXPDlg dlg;
    dlg.show();
    auto* box = dlg.findChild<QCheckBox*>("1551");
    AnswerPrompt("Enter a new password (max. 6 character):", nullptr);
    box->click();
    EXPECT_FALSE(box->isChecked());
    {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("Please enter a password of 1 to 6 characters!");
        AnswerPrompt("Enter a new password (max. 6 character):", "");
        box->click();
    }
    EXPECT_FALSE(box->isChecked());
    dlg.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(Header().writePasswordSet, 0);
    EXPECT_FALSE(dlg.HeaderChanged());
}

TEST_F(WritePasswordDlgTest, SwitchingOffNeedsThePresentPassword) {
    ASSERT_TRUE(SetWritePassword("alpha"));
    PasswortschutzKXPDlg dlg;
    dlg.show();
    auto* box = dlg.findChild<QCheckBox*>("1551");
    EXPECT_TRUE(box->isChecked());
    {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("The input password is incorrect!", platform::IDOK, "Information");
        // One letter short of "alpha", so a comparison that stopped at the end of the shorter text
        // would let it through.
        AnswerPrompt("Enter actual password:", "alph");
        box->click();
    }
    EXPECT_TRUE(box->isChecked());
    AnswerPrompt("Enter actual password:", nullptr);
    box->click();
    EXPECT_TRUE(box->isChecked());
    AnswerPrompt("Enter actual password:", "alpha");
    box->click();
    EXPECT_FALSE(box->isChecked());
    dlg.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(Header().writePasswordSet, 0);
}

TEST_F(WritePasswordDlgTest, ProgrammingAsksOnceUntilTheNextReset) {
    EXPECT_EQ(AskProjectPassword(nullptr), 1); // no protection: no question
    // Six bytes in UTF-8 but five characters, so it fits the field's limit of 6, which counts
    // characters.
    ASSERT_TRUE(SetWritePassword(QString::fromUtf8("\xC3\xA4rger")));
    AnswerPrompt("Bitte Passwort eingeben:", nullptr);
    EXPECT_EQ(AskProjectPassword(nullptr), 0);
    {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("The input password is incorrect!");
        // Differs from the password only in the missing umlaut; a conversion that reduced the
        // letter to a plain "a" would accept it.
        AnswerPrompt("Bitte Passwort eingeben:", "arger");
        EXPECT_EQ(AskProjectPassword(nullptr), 0);
    }
    AnswerPrompt("Bitte Passwort eingeben:", "\xC3\xA4rger");
    EXPECT_EQ(AskProjectPassword(nullptr), 1);
    EXPECT_EQ(AskProjectPassword(nullptr), 1); // not asked again
    // The reset drops the password together with the remembered answer. A new password is needed
    // before the next call, which would otherwise return 1 without a question, as the first call
    // of this test does.
    ResetProject();                            // File New
    ASSERT_TRUE(SetWritePassword("x"));
    AnswerPrompt("Bitte Passwort eingeben:", "x");
    EXPECT_EQ(AskProjectPassword(nullptr), 1);
}

} // namespace
