#pragma once
// Switches the project's write password on and off (dialog 200).
#include <QDialog>

class QCheckBox;

class PasswortschutzKXPDlg : public QDialog {
    Q_OBJECT
public:
    explicit PasswortschutzKXPDlg(QWidget* parent = nullptr);

    // True when the dialog changed the project header (the caller marks the
    // project modified).
    bool HeaderChanged() const { return headerChanged_; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnProtectionClicked();

    QCheckBox* protection_;
    bool headerChanged_ = false;
};
