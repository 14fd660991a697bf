/*
 * Asks for a password in a small dialog. The constructor builds the prompt label, the masked line
 * edit and the buttons; showEvent copies promptText and enteredText into them when the dialog
 * opens. On OK, accept hands the typed text back through enteredText.
 */
#include "app/passworteingabe_dlg.h"

#include "app/control_label.h"
#include "app/project/write_password.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

PassworteingabeDlg::PassworteingabeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog201"));
    setWindowTitle(QStringLiteral("Password for KXP-Function"));
    edit_ = Numbered(new QLineEdit(this), 1102);
    edit_->setMaxLength(project::kWritePasswordMaxLength);
    edit_->setEchoMode(QLineEdit::Password);
    prompt_ = Numbered(LabelFor(promptText, edit_, this), 1101);

    auto* buttons = new QDialogButtonBox(this);
    Numbered(buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    Numbered(buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
}

void PassworteingabeDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window;
    // refilling then would overwrite what the user has typed.
    if (event->spontaneous()) return;
    prompt_->setText(promptText);
    edit_->setAccessibleName(AccessibleText(promptText));
    edit_->setText(enteredText.left(project::kWritePasswordMaxLength));
    edit_->setFocus();
}

void PassworteingabeDlg::accept() {
    // Cancel does not come through here, so enteredText then keeps the caller's value.
    enteredText = edit_->text();
    QDialog::accept();
}
