#pragma once
// A real FTP server on a loopback port with a temporary root, for the download
// and update tests (tests/databases/ftp_server.py on Debian's pyftpdlib).
#include <QProcess>
#include <QString>
#include <functional>

class FtpTestServer {
public:
    FtpTestServer(const QString& root, const QString& user, const QString& password);
    ~FtpTestServer();

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

private:
    QProcess process_;
    int port_ = 0;
};

// Runs the event loop until `done` holds or a generous limit passes; the
// transfers run on threads of their own and report through queued signals.
bool ProcessEventsUntil(const std::function<bool()>& done, int limitMs = 60000);
