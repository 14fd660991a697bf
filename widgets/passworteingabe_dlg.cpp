/*
 * Configures the shared one-line dialog as a masked password entry; showing, limiting and reading
 * back the text stay in PromptLineDialog.
 */
#include "widgets/passworteingabe_dlg.h"

#include "project/write_password.h"

PassworteingabeDlg::PassworteingabeDlg(QWidget* parent)
    : PromptLineDialog({QStringLiteral("dialog201"), QStringLiteral("Password for KXP-Function"),
                        project::kWritePasswordMaxLength, QLineEdit::Password, QStringLiteral("&OK"),
                        QStringLiteral("&Cancel")},
                       QStringLiteral("Please enter the the password:"), parent) {}
