#pragma once
// The FTP server of the satellite databases, kept in trimvo_pc_ftp.cfg beside
// the program. A password other than the anonymous default is kept in the
// user's key store (or, without one, in a file only the user can read), never
// in the settings file that travels with the program folder.
#include <QByteArray>
#include <QString>

namespace project {

struct FtpSettings {
    QString server; // host, optionally with ":port"
    QString directory;
    QString user;
    QString password;
};

// The built-in server and anonymous login; the update check uses them too.
// A setting, so that an installation (or a test) can point them elsewhere.
extern FtpSettings ftpDefaultSettings;

void SetDefaultFtpSettings(FtpSettings& settings);
// Missing file, section or values fall back to the defaults when server and
// password are both empty.
FtpSettings ReadFtpSettings();
// The values of the "[FTP_Settings]" section of the file's bytes, as found
// (no defaults, no stored password); false when there is no such section.
bool ParseFtpSettings(const QByteArray& bytes, FtpSettings* settings);
// False when the file could not be written (nothing is shown).
bool WriteFtpSettings(FtpSettings& settings);

} // namespace project
