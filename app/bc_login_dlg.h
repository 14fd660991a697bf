#pragma once
// The bus controller's login (dialog 244): address, user name and password,
// or for an IP gateway its identification code.
#include "link/tcp_session.h"

#include <QDialog>

class IpAddressEdit;
class QLabel;
class QLineEdit;
class QTimer;

class BC_Login : public QDialog {
    Q_OBJECT
public:
    explicit BC_Login(bus::LoginMembers& members, QWidget* parent = nullptr);

    // Runs the dialog on the members; true on OK.
    static bool Run(bus::LoginMembers& members, QWidget* parent);

    void accept() override; // OnOK

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTimer();

    bus::LoginMembers& members_;
    IpAddressEdit* ip_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLabel* passwordLabel_;
    QLineEdit* focusTarget_ = nullptr;
    bool selectPasswordOnRelease_ = false;
    QTimer* timer106_;
};
