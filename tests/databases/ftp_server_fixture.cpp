/*
 * Runs the Python server script as a child process and takes its port from the line it prints.
 * Construction blocks until that line arrives or the start is given up, and a port of 0 then means
 * failure. The destructor kills the child, so the server lasts as long as its object.
 */
#include "ftp_server_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

FtpTestServer::FtpTestServer(const QString& root, const QString& user, const QString& password) {
    // Debian's interpreter, where python3-pyftpdlib is installed.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(
        python, {QStringLiteral(TRIMVO_SOURCE_DIR "/tests/databases/ftp_server.py"), root, user, password});
    if (!process_.waitForStarted(20000)) return;
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (!line.contains('\n') && clock.elapsed() < 30000) {
        // A second without output is no failure; the loop gives up early only when the process has
        // ended.
        if (!process_.waitForReadyRead(1000) && process_.state() != QProcess::Running) return;
        line += process_.readAll();
    }
    // "PORT 2121" gives 2121; text that is no number gives 0.
    if (line.startsWith("PORT ")) port_ = line.mid(5).trimmed().toInt();
}

FtpTestServer::~FtpTestServer() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool ProcessEventsUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
