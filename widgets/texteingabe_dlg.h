#pragma once
// One line of text with a prompt chosen by the caller (dialog 136).
#include "widgets/prompt_line_dialog.h"

class TexteingabeDlg : public PromptLineDialog {
    Q_OBJECT
public:
    // The entry is limited to `maxLength` characters: what the caller's
    // destination field holds.
    explicit TexteingabeDlg(int maxLength, QWidget* parent = nullptr);

    QString title; // window title when not empty

protected:
    void showEvent(QShowEvent* event) override;
};
