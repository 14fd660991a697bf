/*
 * Asks the user for one line of text. The caller sets the public members after construction, the
 * show event copies them into the controls, and accept() copies the entry back. Cancel leaves
 * enteredText as the caller set it.
 */
#include "app/texteingabe_dlg.h"

#include "app/control_label.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TexteingabeDlg::TexteingabeDlg(int maxLength, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog136"));
    setWindowTitle(QStringLiteral("Datainput"));
    edit_ = Numbered(new QLineEdit(this), 1102);
    edit_->setMaxLength(maxLength);
    // Shows the default prompt for now, as the caller can change promptText only after
    // construction.
    prompt_ = Numbered(LabelFor(promptText, edit_, this), 1101);

    auto* buttons = new QDialogButtonBox(this);
    Numbered(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    Numbered(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    edit_->setMinimumWidth(280);
}

void TexteingabeDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    if (!title.isEmpty()) setWindowTitle(title);
    prompt_->setText(promptText);
    edit_->setAccessibleName(AccessibleText(promptText));
    // A preset longer than the limit is cut: with a limit of 8, ten characters become the first
    // eight, and OK then stores those.
    edit_->setText(enteredText.left(edit_->maxLength()));
    edit_->selectAll();
    edit_->setFocus();
}

void TexteingabeDlg::accept() {
    enteredText = edit_->text();
    QDialog::accept();
}
