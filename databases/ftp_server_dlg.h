#pragma once
// Dialog 283: server, directory and login of the database FTP server.
#include <QDialog>

class QLineEdit;

class FTP_ServerDlg : public QDialog {
    Q_OBJECT
public:
    explicit FTP_ServerDlg(QWidget* parent = nullptr);

    // Set before exec(); hold the entries after OK.
    QString server;
    QString directory;
    QString user;
    QString password;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* server_;
    QLineEdit* directory_;
    QLineEdit* user_;
    QLineEdit* password_;
};
