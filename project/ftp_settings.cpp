/*
 * Reads and writes the FTP login in a settings file and keeps a password that differs from the
 * default out of it. WriteFtpSettings leaves the password field blank in that case and stores the
 * password under a key made of server and user. ReadFtpSettings takes a blank field beside a
 * server name as the sign to fetch it, first from the key store, then from the fallback file. Both
 * sides must build the same key, so a changed server or user name leads to another entry.
 */
#include "project/ftp_settings.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/keystore.h"
#include "project/config_field.h"
#include "project/project_state.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace project {

// Also decides in WriteFtpSettings which password counts as the default, so changing it changes
// what is written into the settings file.
FtpSettings ftpDefaultSettings = {QStringLiteral("trimvo.example"), QStringLiteral("SAT"),
                                  QStringLiteral("anonymous"), QStringLiteral("plume")};

namespace {

QString FtpSettingsPath() {
    return platform::ResolveCaseInsensitive(programDirectory, QStringLiteral("trimvo_pc_ftp.cfg"));
}

QString SecretKey(const FtpSettings& s) {
    return QStringLiteral("ftp/%1/%2").arg(s.server, s.user);
}

// Without a key store the password goes to a file of the user's own.
QString FallbackPath(const FtpSettings& s) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // Hex keeps the slashes and other special characters of the key out of the file name.
    const QByteArray key = SecretKey(s).toUtf8().toHex();
    return folder.isEmpty() ? QString()
                            : QDir(folder).filePath(QStringLiteral("ftp-") + QString::fromLatin1(key));
}

bool ReadFallback(const FtpSettings& s, QString* password) {
    QByteArray bytes;
    if (platform::ReadRegularFile(FallbackPath(s), platform::kMaxSettingsFileSize, bytes) !=
        platform::FileRead::Ok)
        return false;
    *password = QString::fromUtf8(bytes);
    return true;
}

void StorePassword(const FtpSettings& s) {
    if (platform::WriteSecret(SecretKey(s), s.password)) {
        // Once the key store holds the password, an earlier fallback copy is no longer wanted.
        QFile::remove(FallbackPath(s));
        return;
    }
    const QString path = FallbackPath(s);
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path())) return;
    platform::WriteFileAtomically(path, s.password.toUtf8(), platform::NewFileMode::Private);
}

// The rest of the key's line without its line end, searched from the position
// the previous key left.
QString ReadValue(QIODevice& file, const QByteArray& key) {
    // peek leaves the position alone, so a key that is not found does not disturb the next search.
    // A key that is found moves it past its line, so the keys must be asked for in file order.
    const QByteArray rest = file.peek(file.size() - file.pos());
    const qsizetype at = rest.indexOf(key);
    if (at < 0) return QString();
    file.seek(file.pos() + at + key.size());
    QByteArray line = file.readLine();
    // readLine keeps the line end; the line feed goes first because it hides the carriage return
    // before it.
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    return platform::FromCp1252(line.constData(), line.size());
}

} // namespace

void SetDefaultFtpSettings(FtpSettings& settings) {
    settings = ftpDefaultSettings;
}

bool ParseFtpSettings(const QByteArray& bytes, FtpSettings* s) {
    QByteArray data = bytes;
    QBuffer file(&data);
    if (!file.open(QIODevice::ReadOnly) || !SeekConfigSection(file, QByteArrayLiteral("[FTP_Settings]")))
        return false;
    s->server = ReadValue(file, "Server=");
    s->directory = ReadValue(file, "Dir=");
    s->user = ReadValue(file, "User=");
    s->password = ReadValue(file, "Password=");
    return true;
}

FtpSettings ReadFtpSettings() {
    FtpSettings s;
    QByteArray bytes;
    if (platform::ReadRegularFile(FtpSettingsPath(), platform::kMaxSettingsFileSize, bytes) !=
            platform::FileRead::Ok ||
        !ParseFtpSettings(bytes, &s)) {
        SetDefaultFtpSettings(s);
        return s;
    }
    // Both empty counts as a file not filled in; an empty password alone means that it is kept
    // elsewhere.
    if (s.server.isEmpty() && s.password.isEmpty()) {
        SetDefaultFtpSettings(s);
    } else if (s.password.isEmpty()) {
        // Files of older versions hold the password itself; ours keep it apart.
        if (!platform::ReadSecret(SecretKey(s), &s.password)) ReadFallback(s, &s.password);
    }
    return s;
}

bool WriteFtpSettings(FtpSettings& settings) {
    // This changes the caller's settings too, so that they match what is written.
    if (settings.server.isEmpty() && settings.password.isEmpty()) SetDefaultFtpSettings(settings);
    const bool defaultPassword = settings.password == ftpDefaultSettings.password;
    if (!defaultPassword) StorePassword(settings);

    QByteArray bytes = "[FTP_Settings]\r\n";
    bytes += "Server=" + platform::ToCp1252(settings.server) + "\r\n";
    bytes += "Dir=" + platform::ToCp1252(settings.directory) + "\r\n";
    bytes += "User=" + platform::ToCp1252(settings.user) + "\r\n";
    bytes += "Password=" + (defaultPassword ? platform::ToCp1252(settings.password) : QByteArray()) + "\r\n";
    return platform::WriteFileAtomically(FtpSettingsPath(), bytes);
}

} // namespace project
