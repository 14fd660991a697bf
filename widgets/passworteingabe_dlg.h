#pragma once
// Entry of the project's write password (dialog 201).
#include "widgets/prompt_line_dialog.h"

class PassworteingabeDlg : public PromptLineDialog {
    Q_OBJECT
public:
    explicit PassworteingabeDlg(QWidget* parent = nullptr);
};
