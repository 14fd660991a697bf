// trimvo_pc_ftp.cfg: the defaults, the file's lines, and the password kept
// apart from the file.
#include "platform/keystore.h"
#include "project/ftp_settings.h"
#include "project/project_state.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace project;

namespace {

// Gives each test an empty program directory and an in-memory key store, so the user's own
// settings and passwords are neither read nor changed. Both replacements are undone in TearDown.
class FtpSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        saved_ = programDirectory;
        programDirectory = dir_.path();
        // The lambdas capture this, so the backend must not outlive the fixture; TearDown puts the
        // previous one back while store_ still exists.
        previous_ = platform::SetKeyStoreBackend({
            [this](const QString& key, QString* secret) {
                // An unknown key leaves *secret as it was.
                if (!store_.contains(key)) return false;
                *secret = store_.value(key);
                return true;
            },
            [this](const QString& key, const QString& secret) {
                store_.insert(key, secret);
                return true;
            },
            [this](const QString& key) { return store_.remove(key) > 0; },
        });
    }
    void TearDown() override {
        platform::SetKeyStoreBackend(previous_);
        programDirectory = saved_;
    }
    QString Path() const { return QDir(dir_.path()).filePath(QStringLiteral("trimvo_pc_ftp.cfg")); }
    // Replaces the whole file. The QFile closes on return, so the bytes are there for the next
    // read.
    void Write(const QByteArray& bytes) const {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray Read() const {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    QString saved_;
    platform::KeyStoreBackend previous_;
    QMap<QString, QString> store_;
};

// Includes the password, so comparing settings also checks what came back from the key store.
bool operator==(const FtpSettings& a, const FtpSettings& b) {
    return a.server == b.server && a.directory == b.directory && a.user == b.user && a.password == b.password;
}

TEST_F(FtpSettingsFile, MissingFileSectionOrValuesGiveTheDefaults) {
    EXPECT_TRUE(ReadFtpSettings() == ftpDefaultSettings);
    Write("[Other]\r\nServer=x\r\n");
    EXPECT_TRUE(ReadFtpSettings() == ftpDefaultSettings);
    // Dir and User hold values here, yet the full set of defaults is expected, not a mix of both.
    Write("[FTP_Settings]\r\nServer=\r\nDir=Mine\r\nUser=me\r\nPassword=\r\n");
    EXPECT_TRUE(ReadFtpSettings() == ftpDefaultSettings);
}

TEST_F(FtpSettingsFile, DefaultPasswordStaysInTheFileAnOwnOneGoesToTheKeyStore) {
    FtpSettings s = ftpDefaultSettings;
    ASSERT_TRUE(WriteFtpSettings(s));
    // Only the server is taken from ftpDefaultSettings; a change to the other defaults must be
    // repeated in this text.
    EXPECT_EQ(Read(), "[FTP_Settings]\r\nServer=" + ftpDefaultSettings.server.toLatin1() +
                          "\r\nDir=SAT\r\nUser=anonymous\r\nPassword=plume\r\n");

    // The u-umlaut checks that a password beyond ASCII survives the round trip.
    s = {QStringLiteral("ftp.example.net"), QStringLiteral("DB"), QStringLiteral("installer"),
         QStringLiteral("Gr\u00fcn#1")};
    ASSERT_TRUE(WriteFtpSettings(s));
    EXPECT_EQ(Read(),
              "[FTP_Settings]\r\nServer=ftp.example.net\r\nDir=DB\r\nUser=installer\r\nPassword=\r\n");
    EXPECT_EQ(store_.size(), 1);
    // The file's Password line is empty, so the matching password can only come from store_.
    EXPECT_TRUE(ReadFtpSettings() == s);
}

TEST_F(FtpSettingsFile, OldFilesWithThePasswordInsideAreStillRead) {
    // store_ starts empty for this test, so the password must come from the file, with its space
    // kept.
    Write("[FTP_Settings]\r\nServer=ftp.example.net\r\nDir=SAT\r\nUser=u\r\nPassword=old pass\r\n");
    const FtpSettings s = ReadFtpSettings();
    EXPECT_EQ(s.server, QStringLiteral("ftp.example.net"));
    EXPECT_EQ(s.password, QStringLiteral("old pass"));
}

} // namespace
