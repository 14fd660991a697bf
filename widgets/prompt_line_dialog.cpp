/*
 * Builds the prompt, edit and buttons once, then carries text between the public members and the
 * controls. Showing the dialog copies promptText and enteredText in, and accepting it copies the
 * edit back out. Cancel leaves enteredText at its earlier value, so a caller has to look at the
 * result of exec().
 */
#include "widgets/prompt_line_dialog.h"

#include "widgets/control_label.h"
#include "widgets/record_text_edit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

PromptLineDialog::PromptLineDialog(const Look& look, const QString& prompt, QWidget* parent)
    : QDialog(parent), promptText(prompt) {
    setObjectName(look.objectName);
    setWindowTitle(look.title);
    edit_ = Numbered(new QLineEdit(this), 1102);
    // The entry goes into a record text of maxLength characters and its terminator.
    LimitToRecordField(edit_, std::size_t(look.maxLength) + 1);
    edit_->setEchoMode(look.echo);
    prompt_ = Numbered(LabelFor(promptText, edit_, this), 1101);

    auto* buttons = new QDialogButtonBox(this);
    Numbered(buttons->addButton(look.okText, QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    Numbered(buttons->addButton(look.cancelText, QDialogButtonBox::RejectRole), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
}

void PromptLineDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimized window is restored;
    // refilling the edit then would discard what has been typed.
    if (event->spontaneous()) return;
    prompt_->setText(promptText);
    edit_->setAccessibleName(AccessibleText(promptText));
    edit_->setText(enteredText.left(edit_->maxLength()));
    edit_->selectAll();
    edit_->setFocus();
}

void PromptLineDialog::accept() {
    // Stored before the base call, which closes the dialog and ends exec().
    enteredText = edit_->text();
    QDialog::accept();
}
