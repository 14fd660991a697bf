#pragma once
// The remote-programming window (dialog 152): dials a remote head-end's bus
// controller through a Hayes modem, proves the identification code, and keeps
// every telegram on the modem line until the call is ended.
#include "link/modem.h"

#include <QDialog>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class FernprogDlg : public QDialog {
    Q_OBJECT
public:
    explicit FernprogDlg(QWidget* parent = nullptr);
    ~FernprogDlg() override;

    // The frame's online flag: 1 while connected, 0 after.
    void BindOnlineFlag(int* flag) { onlineFlag_ = flag; }
    void TerminateConnection();
    // Its owner lets the window go: the flag is no longer written, the
    // timers stop, and the window deletes itself once none of its modem
    // waits runs. A wait that ends after it carries nothing further out.
    void Retire();

    void accept() override; // OnOK
    void reject() override; // OnCancel
    void OnCall();          // button 4
    void OnTimer(int id);

    bool Connected() const { return connected_ != 0; }
    int DialStep() const { return dialStep_; }

Q_SIGNALS:
    // The window was closed; the frame destroys it.
    void closed();
    // The connection came up or ended: the frame refreshes its status bar.
    void onlineChanged();

private:
    void setCallText(const QString& text);
    void resetCall();
    void hangUpAfterWrongCode(const QString& text);
    void setOnline(int value);
    // Held while one of the window's own modem waits may run.
    class Busy;

    int* onlineFlag_ = nullptr;
    uint8_t dialStep_ = 0;
    int connected_ = 0;
    int idleCount_ = 0;
    char callNumber_[51] = {};
    char code_[9] = {};
    bool callPushed_ = false;
    bool inModemCommand_ = false; // a press then only cancels the waiting command
    int busy_ = 0;
    bool retired_ = false;
    bus::ModemCallButton callButton_;

    QComboBox* port_;
    QLineEdit* number_;
    QLineEdit* codeEdit_;
    QPushButton* call_;
    QLabel* status_;
    QProgressBar* progress_;
    QTimer* timer113_;
    QTimer* timer102_;
};
