/*
 * Edits four connection strings through line edits that are filled as the dialog appears. The
 * edits are working copies: OK writes them back to the public strings, while Cancel closes without
 * touching these, so the caller's values survive it.
 */
#include "databases/ftp_server_dlg.h"

#include "widgets/control_label.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {
QLineEdit* Edit(int id, QWidget* parent) {
    auto* edit = Numbered(new QLineEdit(parent), id);
    edit->setMaxLength(255);
    return edit;
}
} // namespace

FTP_ServerDlg::FTP_ServerDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog283"));
    setWindowTitle(QStringLiteral("FTP-Server"));
    server_ = Edit(1292, this);
    directory_ = Edit(1293, this);
    user_ = Edit(1294, this);
    password_ = Edit(1295, this);
    password_->setEchoMode(QLineEdit::Password); // never shown in the clear

    auto* form = new QFormLayout(this);
    form->addRow(LabelFor(QStringLiteral("Server:"), server_, this), server_);
    form->addRow(LabelFor(QStringLiteral("Directory:"), directory_, this), directory_);
    form->addRow(LabelFor(QStringLiteral("User name:"), user_, this), user_);
    form->addRow(LabelFor(QStringLiteral("Password:"), password_, this), password_);
    auto* buttons = new QDialogButtonBox(this);
    Numbered(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    Numbered(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &FTP_ServerDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void FTP_ServerDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when the window is restored
    // after being minimised; filling the edits again there would discard what has been typed.
    if (event->spontaneous()) return;
    server_->setText(server);
    directory_->setText(directory);
    user_->setText(user);
    password_->setText(password);
}

void FTP_ServerDlg::accept() {
    // Copied before QDialog::accept() ends exec(), so the caller finds the new values as soon as
    // exec() returns.
    server = server_->text();
    directory = directory_->text();
    user = user_->text();
    password = password_->text();
    QDialog::accept();
}
