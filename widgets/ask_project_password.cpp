/*
 * Returns 1 without asking when the project has no write password or it was already entered;
 * otherwise one prompt decides, and a cancelled or wrong entry leaves writePasswordEntered as it
 * was, so the next call asks again.
 */
#include "widgets/ask_project_password.h"

#include "project/project_record.h"
#include "project/project_state.h"
#include "project/write_password.h"
#include "widgets/passworteingabe_dlg.h"

int AskProjectPassword(QWidget* parent) {
    if (project::Header().writePasswordSet == 0 || project::writePasswordEntered) return 1;
    PassworteingabeDlg entry(parent);
    entry.promptText = QStringLiteral("Bitte Passwort eingeben:");
    if (entry.exec() != QDialog::Accepted) return 0;
    if (!project::VerifyProjectPassword(project::Header().writePassword, entry.enteredText)) return 0;
    project::writePasswordEntered = 1;
    return 1;
}
