/*
 * Asks for one line of plain text through PromptLineDialog, with the caller's length limit and
 * window title.
 */
#include "widgets/texteingabe_dlg.h"

TexteingabeDlg::TexteingabeDlg(int maxLength, QWidget* parent)
    : PromptLineDialog({QStringLiteral("dialog136"), QStringLiteral("Datainput"), maxLength,
                        QLineEdit::Normal, QStringLiteral("OK"), QStringLiteral("Cancel")},
                       QStringLiteral("Please enter the name of the satellite:"), parent) {
    edit_->setMinimumWidth(280);
}

void TexteingabeDlg::showEvent(QShowEvent* event) {
    // Applied on each show, so title may be set after construction; while empty, the current
    // window title stays.
    if (!title.isEmpty()) setWindowTitle(title);
    PromptLineDialog::showEvent(event);
}
