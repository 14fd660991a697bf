/*
 * Lets the user turn the project's write password on or off with one check box. showEvent loads
 * the box from the project header, and each click runs OnProtectionClicked, which asks for a
 * password through PassworteingabeDlg. Closing with the button writes the state of the box back to
 * the header, and headerChanged_ collects whether any step altered it.
 */
#include "app/passwortschutz_kxp_dlg.h"

#include "platform/messagebox.h"
#include "project/project_record.h"
#include "project/write_password.h"
#include "widgets/control_label.h"
#include "widgets/passworteingabe_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cstring>

PasswortschutzKXPDlg::PasswortschutzKXPDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog200"));
    setWindowTitle(QStringLiteral("Password protection for KXP-Function"));
    protection_ =
        Numbered(new QCheckBox(QStringLiteral("Password protection for write function"), this), 1551);
    // clicked follows user action only; with toggled, the setChecked calls in this class would
    // open the password prompt again.
    connect(protection_, &QCheckBox::clicked, this, &PasswortschutzKXPDlg::OnProtectionClicked);

    auto* buttons = new QDialogButtonBox(this);
    Numbered(buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(protection_);
    layout->addWidget(buttons);
}

void PasswortschutzKXPDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) protection_->setChecked(project::Header().writePasswordSet != 0);
}

// The box has already toggled when this runs, so isChecked gives the state the user wants, and a
// refused or cancelled entry has to set it back.
void PasswortschutzKXPDlg::OnProtectionClicked() {
    project::ProjectHeader& header = project::Header();
    PassworteingabeDlg entry(this);
    if (!protection_->isChecked()) {
        // Switching off needs the present password.
        entry.promptText = QStringLiteral("Enter actual password:");
        if (entry.exec() == QDialog::Accepted &&
            project::VerifyProjectPassword(header.writePassword, entry.enteredText)) {
            header.writePasswordSet = 0;
            headerChanged_ = true;
        } else {
            protection_->setChecked(true);
        }
        return;
    }
    entry.promptText = QStringLiteral("Enter a new password (max. 6 character):");
    if (entry.exec() != QDialog::Accepted) {
        protection_->setChecked(false); // a cancelled prompt leaves protection off
        return;
    }
    if (!project::SetWritePassword(entry.enteredText)) {
        platform::MessageBox(QStringLiteral("Please enter a password of 1 to 6 characters!"),
                             QStringLiteral("Information"), platform::MB_ICONWARNING);
        protection_->setChecked(false);
        return;
    }
    headerChanged_ = true;
}

void PasswortschutzKXPDlg::accept() {
    const uint8_t set = protection_->isChecked() ? 1 : 0;
    // Compared before the assignment below, which would otherwise hide the difference.
    if (project::Header().writePasswordSet != set) headerChanged_ = true;
    project::Header().writePasswordSet = set;
    QDialog::accept();
}
