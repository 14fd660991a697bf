#pragma once
// The SMS alarm (dialog 194): which events raise an SMS, the temperature
// limit, the call numbers and addresses, and the info text sent with them.
// It edits the project's bus-controller record only.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

class ModemConfigAlarmDlg : public QDialog {
    Q_OBJECT
public:
    explicit ModemConfigAlarmDlg(QWidget* parent = nullptr);
    ~ModemConfigAlarmDlg() override;

    void accept() override; // OnOK: store, then close
    void LoadAlarmSettings();
    // False (with a message) when the temperature holds no number.
    bool StoreAlarmSettings();

private:
    QCheckBox* flags_[3];
    QLineEdit* temperature_;
    QLineEdit* numbers_[3];
    QLineEdit* serviceNumber_;
    QLineEdit* addresses_[3];
    QPlainTextEdit* info_;
};
