// The About box and its update check against a real FTP server on loopback.
#include "databases/about_dlg.h"
#include "databases/ftp_worker.h"
#include "databases_fixture.h"
#include "ftp_server_fixture.h"
#include "project/ftp_settings.h"
#include "project/project_file.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <sys/stat.h>

using namespace project;

namespace {

// The version text loses its point, so 7.10 becomes 710. An archive's number is read after "_v"; a
// name with "_r710" has none, and the second argument, 100, comes back instead.
TEST(AboutVersions, ProgramAndArchiveNumbers) {
    EXPECT_EQ(CAboutDlg::VersionNumber(QStringLiteral("Version 7.10")), 710);
    EXPECT_EQ(CAboutDlg::ArchiveVersion(QStringLiteral("Trimvo_Software_v720.zip"), 100), 720);
    EXPECT_EQ(CAboutDlg::ArchiveVersion(QStringLiteral("Trimvo_Software_v709.zip"), 100), 709);
    EXPECT_EQ(CAboutDlg::ArchiveVersion(QStringLiteral("Trimvo_Software_r710.zip"), 100), 100);
}

// Runs an FTP server on a temporary folder and points the program's global FTP defaults at it, so
// the dialog under test connects there without being told. Each test puts one file on offer,
// scripts the expected boxes and then starts the check.
class UpdateCheck : public DatabasesTest {
protected:
    void SetUp() override {
        DatabasesTest::SetUp();
        // Saved before the first ASSERT here. GoogleTest calls TearDown even when SetUp fails, and
        // TearDown writes this value back.
        savedDefaults_ = ftpDefaultSettings;
        ASSERT_TRUE(serverRoot_.isValid());
        ASSERT_TRUE(QDir().mkpath(Folder()));
        server_ =
            std::make_unique<FtpTestServer>(serverRoot_.path(), QStringLiteral("anon"), QStringLiteral("pw"));
        ASSERT_TRUE(server_->running()) << "the FTP test server (python3-pyftpdlib) did not start";
        // Set after the server has started, since the address comes from it.
        ftpDefaultSettings = {server_->address(), QStringLiteral("SAT"), QStringLiteral("anon"),
                              QStringLiteral("pw")};
    }
    void TearDown() override {
        ftpDefaultSettings = savedDefaults_;
        DatabasesTest::TearDown();
    }
    QString Folder() const { return serverRoot_.filePath(QStringLiteral("PC-Software")); }
    // The one archive the server offers.
    void Offer(const QString& name, const QByteArray& bytes) {
        // Files offered earlier are removed first, so a loop over several names leaves the server
        // with just the current one.
        for (const QString& old : QDir(Folder()).entryList(QDir::Files))
            QFile::remove(QDir(Folder()).filePath(old));
        // The file closes when Offer returns, so its bytes are on disk before a check starts.
        QFile file(QDir(Folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The check goes on after OnSearchUpdates returns, so this runs the event loop until the
    // dialog is idle and enough boxes were shown. The argument is the total since the test began,
    // not the number of new boxes: a second check that shows one box has to pass 2.
    void Check(CAboutDlg& dialog, std::size_t boxes) {
        dialog.OnSearchUpdates();
        EXPECT_TRUE(ProcessEventsUntil([&] { return !dialog.busy() && boxes_.Shown().size() >= boxes; }));
    }

    QTemporaryDir serverRoot_;
    std::unique_ptr<FtpTestServer> server_;

private:
    FtpSettings savedDefaults_;
};

TEST_F(UpdateCheck, OlderEqualAndUnnumberedArchivesAreNotOffered) {
    CAboutDlg dialog;
    // None of these offers may get as far as asking for a place to save, so a call of the chooser
    // is itself a failure.
    dialog.SetSaveLocationChooser([](const QString&) {
        ADD_FAILURE() << "nothing to save";
        return QString();
    });
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("2081"))->text(), programVersionText);
    std::size_t shown = 0;
    // A lower number, the same number and a name without a number all end in the up-to-date box.
    // Only readme.txt, offered after the loop, is not taken for a software archive at all and gets
    // the other message.
    for (const char* name :
         {"Trimvo_Software_v709.zip", "Trimvo_Software_v710.zip", "Trimvo_Software_r710.zip"}) {
        SCOPED_TRACE(name);
        Offer(QString::fromLatin1(name), "PK");
        boxes_.Expect(QStringLiteral("The software is up-to-date!"), platform::IDOK,
                      QStringLiteral("Information"));
        Check(dialog, ++shown);
    }
    Offer(QStringLiteral("readme.txt"), "x");
    boxes_.Expect(QStringLiteral("No valid software version found!"));
    Check(dialog, ++shown);
}

TEST_F(UpdateCheck, NewerArchiveIsSavedWhereTheUserChoosesAndNothingIsRun) {
    const QByteArray archive = QByteArray("PK\x03\x04", 4) + QByteArray(70000, 'z');
    Offer(QStringLiteral("Trimvo_Software_v720.zip"), archive);
    const QString target = PathOf(QStringLiteral("saved/update.zip"));
    // A folder of its own for the download, so that the listing at the end shows everything the
    // save left behind, such as a second file beside the archive.
    QDir().mkpath(QFileInfo(target).path());
    CAboutDlg dialog;
    QString suggested;
    // The chooser is handed the server's file name but answers with a different one, which lets
    // the test tell the suggestion from the place really used.
    dialog.SetSaveLocationChooser([&](const QString& name) {
        suggested = name;
        return target;
    });
    // The number 720 from the archive name is shown as 7.20. The expected text stops at the
    // bracket, so what follows it is not pinned down here.
    boxes_.Expect(QStringLiteral("A program update is available:\n\nVersion 7.20   ("), platform::IDYES,
                  QStringLiteral("Information!"));
    boxes_.Expect(QStringLiteral("The program update has been saved:"), platform::IDOK,
                  QStringLiteral("Information!"));
    // Escape starts the check, as the button does.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent returns once the key is handled, while the check and the download still need the
    // event loop below.
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(ProcessEventsUntil([&] { return !dialog.busy() && boxes_.Shown().size() == 2; }));
    EXPECT_EQ(suggested, QStringLiteral("Trimvo_Software_v720.zip"));
    EXPECT_EQ(Read(QStringLiteral("saved/update.zip")), archive);
    EXPECT_EQ(QDir(PathOf(QStringLiteral("saved"))).entryList(QDir::Files),
              QStringList{QStringLiteral("update.zip")});
}

// A server that lists the archive without a size and then sends without
// end: the download stops at the bound of an archive, and nothing is saved.
TEST_F(UpdateCheck, EndlessArchiveWithoutASizeStopsAtItsBound) {
    Offer(QStringLiteral("Trimvo_Software_v720_flood_nosize.zip"), "PK");
    const QString target = PathOf(QStringLiteral("saved/update.zip"));
    QDir().mkpath(QFileInfo(target).path());
    CAboutDlg dialog;
    dialog.SetSaveLocationChooser([&](const QString&) { return target; });
    // Keeps the highest byte count reported, which is compared with the bound after the download
    // ends.
    qint64 received = 0;
    QObject::connect(dialog.findChild<FtpWorker*>(), &FtpWorker::progressChanged,
                     [&](qint64 done, qint64) { received = std::max(received, done); });
    boxes_.Expect(QStringLiteral("A program update is available:"), platform::IDYES)
        .Expect(QStringLiteral("The program update could not be downloaded!"), platform::IDOK,
                QStringLiteral("Connection error!"));
    dialog.OnSearchUpdates();
    // The wait has a second way out, 4 MiB past the bound, so a download that does not stop ends
    // the wait as well. The check of busy() that follows tells the two endings apart.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return !dialog.busy() || received > CAboutDlg::kMaxUpdateArchiveSize + (4 << 20); }));
    ASSERT_FALSE(dialog.busy()) << "still downloading past the bound";
    EXPECT_LT(received, CAboutDlg::kMaxUpdateArchiveSize + (1 << 20)); // what came with the last piece
    // Waited for separately, because the wait above can end as soon as the dialog is idle, without
    // regard to the boxes.
    ASSERT_TRUE(ProcessEventsUntil([&] { return boxes_.Shown().size() == 2; }));
    boxes_.Verify();
    // Hidden files are listed too, so a partial download kept under a hidden name would be found.
    EXPECT_EQ(QDir(PathOf(QStringLiteral("saved")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// A FIFO at the chosen name is no file to save into: the program's writer
// says so and leaves it as it is.
TEST_F(UpdateCheck, ArchiveIsNeverSavedOverAFifo) {
    Offer(QStringLiteral("Trimvo_Software_v720.zip"), QByteArray("PK\x03\x04", 4) + QByteArray(5000, 'z'));
    const QString target = PathOf(QStringLiteral("update.zip"));
    // Opening a FIFO for writing normally blocks until someone reads from it, and nobody does
    // here. The save therefore has to notice the file type instead of simply opening the target.
    ASSERT_EQ(mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    CAboutDlg dialog;
    dialog.SetSaveLocationChooser([&](const QString&) { return target; });
    boxes_.Expect(QStringLiteral("A program update is available:"), platform::IDYES)
        .Expect(QStringLiteral("The file cannot be saved:\n\n") + target, platform::IDOK,
                QStringLiteral("File Error!"));
    Check(dialog, 2);
    boxes_.Verify();
    struct stat st = {};
    // lstat looks at the name itself without opening it, so it cannot block on the FIFO, and a
    // regular file put in its place would show up.
    ASSERT_EQ(lstat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(UpdateCheck, UnreachableServerIsReported) {
    // The server is running and only the login fails, yet the user gets the same message as for a
    // failed connection. The password is changed before the dialog exists, and TearDown puts the
    // old settings back.
    ftpDefaultSettings.password = QStringLiteral("wrong");
    CAboutDlg dialog;
    boxes_.Expect(QStringLiteral("The FTP-Server could not be connected!\n(www.") + server_->address(),
                  platform::IDOK, QStringLiteral("Connection error!"));
    Check(dialog, 1);
}

} // namespace
