// The database download against a real FTP server on loopback.
#include "databases/ftp_download_dlg.h"
#include "databases_fixture.h"
#include "ftp_server_fixture.h"
#include "project/ftp_settings.h"

#include <QDateTime>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QTreeWidget>
#include <sys/stat.h>

using namespace project;

namespace {

// A fixed time for the files PutOnServer writes. Local copies are dated relative to it, which
// decides whether a download counts as older or newer.
const QDateTime kServerTime(QDate(2026, 3, 9), QTime(12, 0), QTimeZone::utc());

TEST(FtpDownloadNames, OnlyPlainDatabaseNamesAreTaken) {
    // Spaces, a further dot inside the name and any case of the suffix are allowed.
    for (const char* good : {"Astra 19.2E.sat", "HOTBIRD.SAT", "x.Sat"})
        EXPECT_TRUE(FTP_DownloadDlg::IsAcceptableServerName(QString::fromLatin1(good))) << good;
    // Apart from notes.txt these end in .sat, so the suffix alone is not enough: a slash, a
    // backslash, two dots in a row, a line break or a length of 50 characters is refused as well.
    for (const char* bad : {"../Outside.sat", "..\\Evil.sat", "a/b.sat", "notes.txt", "a..b.sat",
                            "line\nbreak.sat", "a-name-of-fifty-characters-is-one-too-long-xxx.sat"})
        EXPECT_FALSE(FTP_DownloadDlg::IsAcceptableServerName(QString::fromLatin1(bad))) << bad;
}

// 600000 + 650000 is 1250000, shown in millions with a comma and three decimals. 999999 gives 999
// KB, so thousands are cut off rather than rounded, and exactly 1000000 still counts as KB.
TEST(FtpDownloadNames, SizeLabelSwitchesToMegabytesAboveOneMillion) {
    EXPECT_EQ(FTP_DownloadDlg::DownloadSizeText(600000 + 650000), QStringLiteral("1,250 MB"));
    EXPECT_EQ(FTP_DownloadDlg::DownloadSizeText(999999), QStringLiteral("999 KB"));
    EXPECT_EQ(FTP_DownloadDlg::DownloadSizeText(1000000), QStringLiteral("1000 KB"));
}

// Gives each test a server of its own with a small stock of files, some under names the dialog
// must not offer. The tests share one pattern: put files on both sides, script the boxes, open the
// dialog and let it list, tick and download, wait until it is no longer busy, then compare what
// lies under Satelliten. Tree 1279 shows the server's databases and tree 1283 the local ones.
class FtpDownload : public DatabasesTest {
protected:
    void SetUp() override {
        // Goes first, as it sets up the application and the program directory that the rest builds
        // on.
        DatabasesTest::SetUp();
        // Saved ahead of the assertions below: a fatal one leaves SetUp early, yet TearDown still
        // runs and writes this value back.
        savedDefaults_ = ftpDefaultSettings;
        ASSERT_TRUE(serverRoot_.isValid());
        root_ = serverRoot_.filePath(QStringLiteral("root"));
        PutOnServer(QStringLiteral("Astra.sat"), Sample());
        PutOnServer(QStringLiteral("cut.sat"), Sample());
        // The backslash is an ordinary character in a file name here, so this is one file in SAT
        // whose name would climb a folder if the backslash were taken as a separator.
        PutOnServer(QStringLiteral("..\\Evil.sat"), Sample());
        PutOnServer(QStringLiteral("notes.txt"), "text");
        QFile outside(serverRoot_.filePath(QStringLiteral("Outside.sat"))); // listed as "../Outside.sat"
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write(Sample());
        // The constructor returns once the port is known or the start has failed, so running() can
        // be asked right away.
        server_ = std::make_unique<FtpTestServer>(root_, QStringLiteral("tester"), QStringLiteral("s3cret"));
        ASSERT_TRUE(server_->running()) << "the FTP test server (python3-pyftpdlib) did not start";
        // The port is new for each server, so the settings can be filled in only after it runs.
        // SAT is the folder PutOnServer writes to.
        ftpDefaultSettings = {server_->address(), QStringLiteral("SAT"), QStringLiteral("tester"),
                              QStringLiteral("s3cret")};
    }
    void TearDown() override {
        ftpDefaultSettings = savedDefaults_;
        DatabasesTest::TearDown();
    }
    void PutOnServer(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(root_).filePath(QStringLiteral("SAT/") + name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(bytes);
        // The buffered bytes must reach the file before its time is set; written later, on
        // closing, they would move the time to the present.
        file.flush();
        file.setFileTime(kServerTime, QFileDevice::FileModificationTime);
    }
    void PutLocal(const QString& name, const QByteArray& bytes, const QDateTime& time) {
        Put(QStringLiteral("Satelliten/") + name, bytes);
        // Put has closed the file, and setting a time needs it open. ReadWrite does not truncate,
        // so the bytes just written stay.
        QFile file(PathOf(QStringLiteral("Satelliten/") + name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(time, QFileDevice::FileModificationTime);
    }

    // Opens the dialog and lets it list both sides.
    std::unique_ptr<FTP_DownloadDlg> OpenListed() {
        // Queued before the dialog exists, because the question comes while the dialog is being
        // shown.
        boxes_.Expect(QStringLiteral("Refresh FTP-View now?"), platform::IDYES,
                      QStringLiteral("Satellite database on the FTP-Server"));
        // Boxes from earlier in the test stay in Shown(), so the wait below looks for one more
        // than now. Waiting for an idle dialog alone could end before the refresh had begun.
        const auto shown = boxes_.Shown().size();
        auto dialog = std::make_unique<FTP_DownloadDlg>();
        dialog->show();
        EXPECT_TRUE(ProcessEventsUntil([&] { return boxes_.Shown().size() > shown && !dialog->busy(); }));
        return dialog;
    }
    static QTreeWidget* Tree(QWidget* dialog, int id) {
        return dialog->findChild<QTreeWidget*>(QString::number(id));
    }
    static QStringList Names(QTreeWidget* tree) {
        QStringList names;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            names << tree->topLevelItem(i)->text(0);
        // Sorted, so that the expected lists do not depend on the order of the server or the tree.
        names.sort();
        return names;
    }
    static void Tick(QTreeWidget* tree, const QString& name) {
        const auto found = tree->findItems(name, Qt::MatchExactly);
        // A fatal assertion leaves just this helper; the calling test goes on and fails later at
        // its own checks.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        found[0]->setCheckState(0, Qt::Checked);
    }
    // As the user does it: a click on the database's line, then Space.
    static void TickByHand(QTreeWidget* tree, const QString& name) {
        const auto found = tree->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        // The click makes the line current and Space then toggles it. visualItemRect is given in
        // viewport coordinates, which is why the events go to the viewport and not to the tree.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
        QTest::keyClick(tree->viewport(), Qt::Key_Space);
        EXPECT_EQ(found[0]->checkState(0), Qt::Checked) << name.toStdString();
    }
    static void PressDownload(FTP_DownloadDlg& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1277")), Qt::LeftButton);
        // The condition is tested before any event is processed, so this relies on the click
        // having made the dialog busy by the time it returns.
        EXPECT_TRUE(ProcessEventsUntil([&] { return !dialog.busy(); }));
    }
    // Calls the slot directly, where PressDownload goes through the button; the wait afterwards is
    // the same.
    void Download(FTP_DownloadDlg& dialog) {
        dialog.OnDownloadSelected();
        EXPECT_TRUE(ProcessEventsUntil([&] { return !dialog.busy(); }));
    }

    QTemporaryDir serverRoot_;
    QString root_;
    std::unique_ptr<FtpTestServer> server_;

private:
    FtpSettings savedDefaults_;
};

// The plain successful case: the local copy is 30 days older than the server's, so it is replaced
// without a question.
TEST_F(FtpDownload, DownloadReplacesAnOlderCopyAndKeepsItInTheDatedFolder) {
    const QByteArray old = "SAT-Datei ORVAN\r\n***Analoge Programme***\r\n***Digitale Programme***\r\n";
    PutLocal(QStringLiteral("Astra.sat"), old, kServerTime.addDays(-30));
    auto dialog = OpenListed();
    // Hostile and foreign names of the listing are never offered.
    EXPECT_EQ(Names(Tree(dialog.get(), 1279)),
              QStringList({QStringLiteral("Astra.sat"), QStringLiteral("cut.sat")}));
    EXPECT_EQ(Names(Tree(dialog.get(), 1283)), QStringList{QStringLiteral("Astra.sat")});

    Tick(Tree(dialog.get(), 1279), QStringLiteral("Astra.sat"));
    const QDate today = QDateTime::currentDateTimeUtc().date();
    // Year, month and day in UTC, the last two padded to two digits: 9 March 2026 gives
    // 2026_03_09_old. The folder lies inside Satelliten.
    const QString backup = QString::asprintf("%d_%02d_%02d_old", today.year(), today.month(), today.day());
    boxes_.Expect(
        QStringLiteral("1 satellite database loaded successfully!\n\n1 satellite database moved in the "
                       "subdirectory\n'") +
            backup + QStringLiteral("'!"),
        platform::IDOK, QStringLiteral("Information!"));
    Download(*dialog);

    EXPECT_EQ(Read(QStringLiteral("Satelliten/Astra.sat")), Sample());
    // The installed file carries the server's modification time, not the moment of the download.
    EXPECT_EQ(QFileInfo(PathOf(QStringLiteral("Satelliten/Astra.sat"))).lastModified().toUTC(), kServerTime);
    EXPECT_EQ(Read(QStringLiteral("Satelliten/") + backup + QStringLiteral("/Astra.sat")), old);
    EXPECT_FALSE(Exists(QStringLiteral("Satelliten/Evil.sat")));
    // From Satelliten, "../Outside.sat" would land in the program directory itself, so that is
    // where to look for it.
    EXPECT_FALSE(QFile::exists(QDir(dir_.path()).filePath(QStringLiteral("Outside.sat"))));
}

// An installed database larger than the editors read is still copied byte
// for byte into the backup folder before the download replaces it; one that
// cannot be copied there stays installed. A database listed larger than a
// database may be is not loaded, and the message says so.
TEST_F(FtpDownload, EveryReplacedDatabaseIsBackedUpWhateverItsSize) {
    const QByteArray large = "SAT-Datei ORVAN\r\n" + QByteArray(300000, 'x');
    // The first line has 17 bytes with its line end, which makes 300017 in all, the size named in
    // the message below and above the limit of 262144.
    PutOnServer(QStringLiteral("Big.sat"), "SAT-Datei ORVAN\r\n" + QByteArray(300000, ' '));
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QString backup = QString::asprintf("%d_%02d_%02d_old", today.year(), today.month(), today.day());
    const QString tooLarge =
        QStringLiteral("The satellite database could not be loaded:\n\nBig.sat\n\nThe file is larger than a "
                       "satellite database may be (300017 bytes, at most 262144).\n\nThe installed database "
                       "was kept.");
    // The blocked pass has to come first: the second one removes the file that the first left at
    // the folder's name, and asserts that it was there.
    for (const bool backupBlocked : {true, false}) {
        SCOPED_TRACE(backupBlocked ? "no backup folder can be made" : "backed up");
        // Written again in both passes, so each starts with the large old copy whatever the pass
        // before did to it.
        PutLocal(QStringLiteral("Astra.sat"), large, kServerTime.addDays(-30));
        if (backupBlocked)
            Put(QStringLiteral("Satelliten/") + backup, "a file where the folder belongs");
        else
            ASSERT_TRUE(QFile::remove(PathOf(QStringLiteral("Satelliten/") + backup)));
        // A new dialog for each pass, so listing and ticks start afresh.
        auto dialog = OpenListed();
        TickByHand(Tree(dialog.get(), 1279), QStringLiteral("Astra.sat"));
        TickByHand(Tree(dialog.get(), 1279), QStringLiteral("Big.sat"));
        boxes_.Expect(tooLarge, platform::IDOK, QStringLiteral("File Error!"));
        if (backupBlocked) {
            boxes_.Expect(QStringLiteral("The satellite database could not be loaded:\n\nAstra.sat\n\nThe "
                                         "installed database could not be copied into the folder '") +
                              PathOf(QStringLiteral("Satelliten/") + backup) +
                              QStringLiteral("'.\n\nThe installed database was kept."),
                          platform::IDOK, QStringLiteral("File Error!"));
        } else {
            boxes_.Expect(QStringLiteral("1 satellite database loaded successfully!\n\n1 satellite database "
                                         "moved in the subdirectory\n'") +
                              backup + QStringLiteral("'!"),
                          platform::IDOK, QStringLiteral("Information!"));
        }
        PressDownload(*dialog);
        boxes_.Verify();
        // Refused for its size in both passes, whether or not a backup can be made.
        EXPECT_FALSE(Exists(QStringLiteral("Satelliten/Big.sat")));
        if (backupBlocked) {
            EXPECT_EQ(Read(QStringLiteral("Satelliten/Astra.sat")), large);
            continue;
        }
        EXPECT_EQ(Read(QStringLiteral("Satelliten/Astra.sat")), Sample());
        EXPECT_EQ(Read(QStringLiteral("Satelliten/") + backup + QStringLiteral("/Astra.sat")), large);
    }
}

TEST_F(FtpDownload, BrokenTransferKeepsTheInstalledDatabase) {
    const QByteArray installed = Sample().left(94);
    // A day older than the server's copy, so the question about a newer local database does not
    // come up.
    PutLocal(QStringLiteral("cut.sat"), installed, kServerTime.addDays(-1));
    auto dialog = OpenListed();
    Tick(Tree(dialog.get(), 1279), QStringLiteral("cut.sat"));
    boxes_.Expect(QStringLiteral("The satellite database could not be loaded:\n\ncut.sat"), platform::IDOK,
                  QStringLiteral("File Error!"));
    Download(*dialog);
    EXPECT_EQ(Read(QStringLiteral("Satelliten/cut.sat")), installed);
    // Hidden entries and folders are listed too, so a leftover temporary file or a dated backup
    // folder would show up here.
    EXPECT_EQ(QDir(PathOf(QStringLiteral("Satelliten")))
                  .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("cut.sat")}); // no temporary file, no backup left behind
}

// A server that lists a database with its size, refuses SIZE and then sends
// without end: the transfer stops at the listed length and fails.
TEST_F(FtpDownload, EndlessTransferStopsAtTheListedLength) {
    PutOnServer(QStringLiteral("flood.sat"), Sample());
    // Not a database at all, just a marker that shows whether the file was touched.
    PutLocal(QStringLiteral("flood.sat"), "installed", kServerTime.addDays(-1));
    auto dialog = OpenListed();
    Tick(Tree(dialog.get(), 1279), QStringLiteral("flood.sat"));
    boxes_.Expect(QStringLiteral("The satellite database could not be loaded:\n\nflood.sat"), platform::IDOK,
                  QStringLiteral("File Error!"));
    dialog->OnDownloadSelected();
    // EXPECT with a limit of 20 seconds instead of the usual 60: a transfer that never stops fails
    // the test, but the test still goes on to cancel it.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !dialog->busy(); }, 20000));
    dialog->findChild<QPushButton*>(QStringLiteral("cancelTransfer"))->click(); // ends it when still running
    // Fatal this time, as the checks below mean nothing while a transfer is running.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog->busy(); }));
    boxes_.Verify();
    EXPECT_EQ(Read(QStringLiteral("Satelliten/flood.sat")), "installed");
}

// A server that lists a database and answers SIZE with less than it then
// sends: the bytes beyond the listed length fail the transfer, and the
// installed database stays without a backup beside it.
TEST_F(FtpDownload, LongerTransferThanListedKeepsTheInstalledDatabase) {
    // Listed and sized without the last 16 bytes: cut there, it ends mid-line.
    PutOnServer(QStringLiteral("Long.sat"), Sample() + "Extra program line\r\n");
    PutLocal(QStringLiteral("Long.sat"), "installed", kServerTime.addDays(-1));
    auto dialog = OpenListed();
    Tick(Tree(dialog.get(), 1279), QStringLiteral("Long.sat"));
    // The added line has 20 bytes. Without the last 16 only "Extr" of it lies within the listed
    // length, so neither the whole file nor a cleanly cut one is what was announced.
    boxes_.Expect(QStringLiteral("The satellite database could not be loaded:\n\nLong.sat"), platform::IDOK,
                  QStringLiteral("File Error!"));
    Download(*dialog);
    boxes_.Verify();
    EXPECT_EQ(Read(QStringLiteral("Satelliten/Long.sat")), "installed");
    // Just the installed file may be left: the transfer has to fail before a backup folder is
    // made.
    EXPECT_EQ(QDir(PathOf(QStringLiteral("Satelliten")))
                  .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Long.sat")});
}

// A FIFO at a database's name is no file to install into: the program's
// writer says so once, from the window's thread, and leaves it as it is.
TEST_F(FtpDownload, FifoAtADatabaseNameIsLeftAlone) {
    // PutLocal would create a regular file, so the folder is made by hand and the FIFO put into
    // it.
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("Satelliten"))));
    const QByteArray fifo = QFile::encodeName(PathOf(QStringLiteral("Satelliten/Astra.sat")));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    auto dialog = OpenListed();
    Tick(Tree(dialog.get(), 1279), QStringLiteral("Astra.sat"));
    QList<bool> onWindowThread;
    // Declared on its own because the lambda calls it through a reference. The assignment then
    // fills it with the handler that was active before, so each box is noted first and answered by
    // the script as usual.
    platform::MessageBoxHandler scripted;
    scripted = platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& box) {
        onWindowThread << (QThread::currentThread() == dialog->thread());
        return scripted(box);
    });
    // The FIFO bears the time of the test run, later than kServerTime, so the question about a
    // newer copy comes first. Only after Yes does the writer get to refuse.
    boxes_.Expect(QStringLiteral("Attention, this local satellite database is newer as"), platform::IDYES)
        .Expect(QStringLiteral("The file cannot be saved:\n\n") +
                    PathOf(QStringLiteral("Satelliten/Astra.sat")),
                platform::IDOK, QStringLiteral("File Error!"));
    Download(*dialog);
    // Put back before the locals go, since the recording handler holds references to them.
    platform::SetMessageBoxHandler(scripted);
    boxes_.Verify();
    // Two entries for the two boxes above; the refresh question came before the recording handler
    // was installed.
    EXPECT_EQ(onWindowThread, QList<bool>({true, true}));
    struct stat st = {};
    // lstat looks at the entry itself, so a symbolic link put in its place would not pass for the
    // FIFO.
    ASSERT_EQ(lstat(fifo.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// An entry the server lists without a size shows no number for it.
TEST_F(FtpDownload, EntryWithoutASizeShowsNoNumber) {
    PutOnServer(QStringLiteral("Nosize.sat"), Sample());
    auto dialog = OpenListed();
    const auto found = Tree(dialog.get(), 1279)->findItems(QStringLiteral("Nosize.sat"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    ASSERT_EQ(found[0]->childCount(), 1);
    // The line below a database holds day, month and year, then the size. An unknown size shows as
    // a question mark, so it cannot be mistaken for an empty file.
    EXPECT_EQ(found[0]->child(0)->text(0), QStringLiteral("09.03.2026 - ? Bytes"));
}

// A listing without end is read up to its bound; the files of that part are offered.
TEST_F(FtpDownload, EndlessListingIsReadUpToItsBound) {
    // The name has no .sat suffix, so this file adds nothing to the names expected at the end.
    PutOnServer(QStringLiteral("endless-listing"), "");
    boxes_.Expect(QStringLiteral("Refresh FTP-View now?"), platform::IDYES);
    FTP_DownloadDlg dialog;
    dialog.show();
    // OpenListed is not used here, because this wait needs a shorter limit and a way to cancel
    // when it runs out.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !boxes_.Shown().empty() && !dialog.busy(); }, 20000));
    if (dialog.busy()) {
        dialog.findChild<QPushButton*>(QStringLiteral("cancelTransfer"))->click();
        ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.busy(); }));
    }
    EXPECT_EQ(Names(Tree(&dialog, 1279)),
              QStringList({QStringLiteral("Astra.sat"), QStringLiteral("cut.sat")}));
}

// Names that differ in case only name one local file: one is offered, the
// other named as skipped, and the original database stays in the backup.
TEST_F(FtpDownload, NamesThatDifferInCaseOnlyOfferOneFile) {
    // Two bytes longer than Astra.sat, so the server holds two different files under names that
    // match when case is ignored.
    PutOnServer(QStringLiteral("ASTRA.sat"), Sample() + "\r\n");
    const QByteArray old = "SAT-Datei ORVAN\r\n***Analoge Programme***\r\n***Digitale Programme***\r\n";
    PutLocal(QStringLiteral("Astra.sat"), old, kServerTime.addDays(-30));
    boxes_.Expect(QStringLiteral("Refresh FTP-View now?"), platform::IDYES)
        .Expect(QStringLiteral("differ from another one only in upper and lower case"), platform::IDOK,
                QStringLiteral("Information"));
    FTP_DownloadDlg dialog;
    dialog.show();
    // Two boxes are due, the question and the note on the skipped name, so the wait counts to
    // exactly two.
    ASSERT_TRUE(ProcessEventsUntil([&] { return boxes_.Shown().size() == 2 && !dialog.busy(); }));
    const QStringList offered = Names(Tree(&dialog, 1279));
    ASSERT_EQ(offered.size(), 2) << offered.join(u',').toStdString();
    // Either spelling may win, as this depends on the order of the listing; the checks after it
    // adapt to the one offered.
    const QString astra = offered.contains(QStringLiteral("Astra.sat")) ? QStringLiteral("Astra.sat")
                                                                        : QStringLiteral("ASTRA.sat");
    // contains() respects case by default, so the note must spell the skipped name exactly as the
    // server does.
    EXPECT_TRUE(boxes_.Shown()[1].text.contains(
        astra == QStringLiteral("Astra.sat") ? QStringLiteral("ASTRA.sat") : QStringLiteral("Astra.sat")));
    // Ticks cut.sat as well, whose transfer fails. That is why a failure box is scripted next to
    // the success of a single database.
    dialog.OnSelectAll();
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QString backup = QString::asprintf("%d_%02d_%02d_old", today.year(), today.month(), today.day());
    boxes_.Expect(QStringLiteral("The satellite database could not be loaded:\n\ncut.sat"))
        .Expect(QStringLiteral("1 satellite database loaded successfully!"), platform::IDOK,
                QStringLiteral("Information!"));
    Download(dialog);
    // Looked up under the local spelling, which the backup keeps even when ASTRA.sat was the name
    // offered.
    EXPECT_EQ(Read(QStringLiteral("Satelliten/") + backup + QStringLiteral("/Astra.sat")), old);
}

// A database new on this computer gets the mode any new file gets.
TEST_F(FtpDownload, NewDatabaseGetsTheModeOfANewFile) {
    auto dialog = OpenListed();
    Tick(Tree(dialog.get(), 1279), QStringLiteral("Astra.sat"));
    boxes_.Expect(QStringLiteral("1 satellite database loaded successfully!"), platform::IDOK,
                  QStringLiteral("Information!"));
    Download(*dialog);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. It applies
    // to the whole process, hence after the download has ended.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st = {};
    ASSERT_EQ(stat(QFile::encodeName(PathOf(QStringLiteral("Satelliten/Astra.sat"))).constData(), &st), 0);
    // With a mask of 022 this expects 0644. A file that kept the 0600 usual for temporary files
    // would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(FtpDownload, NewerLocalCopyIsKeptWhenTheUserSaysNo) {
    // A day newer than the server's copy, which brings up the question; No must leave the file as
    // it is.
    PutLocal(QStringLiteral("Astra.sat"), "mine", kServerTime.addDays(1));
    auto dialog = OpenListed();
    Tick(Tree(dialog.get(), 1279), QStringLiteral("Astra.sat"));
    boxes_.Expect(QStringLiteral("Attention, this local satellite database is newer as"), platform::IDNO,
                  QStringLiteral("Astra.sat"));
    Download(*dialog);
    EXPECT_EQ(Read(QStringLiteral("Satelliten/Astra.sat")), "mine");
}

TEST_F(FtpDownload, WrongLoginAndMissingFolderAreReported) {
    // Changed before the dialog is created, so the first listing already logs in with it.
    ftpDefaultSettings.password = QStringLiteral("wrong");
    boxes_.Expect(QStringLiteral("Refresh FTP-View now?"), platform::IDYES)
        .Expect(QStringLiteral("The FTP-Server could not be connected!"), platform::IDOK,
                QStringLiteral("Connection error!"));
    {
        // The block ends this dialog before the settings change for the next one.
        FTP_DownloadDlg dialog;
        dialog.show();
        EXPECT_TRUE(ProcessEventsUntil([&] { return boxes_.Shown().size() == 2 && !dialog.busy(); }));
        EXPECT_EQ(Tree(&dialog, 1279)->topLevelItemCount(), 0);
        // The failure's own text, no note left from a step before it.
        ASSERT_EQ(boxes_.Shown().size(), 2u);
        EXPECT_EQ(boxes_.Shown()[1].text,
                  QStringLiteral("The FTP-Server could not be connected!\n\nLogin denied"));
    }
    // The login is valid again, so the failure that follows can come only from the folder.
    ftpDefaultSettings.password = QStringLiteral("s3cret");
    ftpDefaultSettings.directory = QStringLiteral("NOPE");
    boxes_.Expect(QStringLiteral("Refresh FTP-View now?"), platform::IDYES)
        .Expect(QStringLiteral("The directory of the satellite databases could not be found!\n\n") +
                    server_->address() + QStringLiteral("/NOPE"),
                platform::IDOK, QStringLiteral("Connection error!"));
    FTP_DownloadDlg dialog;
    dialog.show();
    // Shown() keeps the two boxes of the first dialog, so the second one's two bring the count to
    // four.
    EXPECT_TRUE(ProcessEventsUntil([&] { return boxes_.Shown().size() == 4 && !dialog.busy(); }));
}

TEST_F(FtpDownload, CancelledTransferLeavesTheInstalledDatabase) {
    // The padding gives the transfer some length, but the whole has to stay within the 262144
    // bytes a database may have, or it would be refused instead of transferred.
    PutOnServer(QStringLiteral("slow.sat"), Sample() + QByteArray(200000, ' '));
    PutLocal(QStringLiteral("slow.sat"), "installed", kServerTime.addDays(-1));
    auto dialog = OpenListed();
    Tick(Tree(dialog.get(), 1279), QStringLiteral("slow.sat"));
    auto* progress = dialog->findChild<QProgressBar*>(QStringLiteral("1280"));
    dialog->OnDownloadSelected();
    // The window goes on while the data trickles in; Cancel ends it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return progress->value() > 0; }));
    EXPECT_TRUE(dialog->busy());
    dialog->findChild<QPushButton*>(QStringLiteral("cancelTransfer"))->click();
    // Cancelling is not immediate: the dialog stays busy until the transfer has wound up, for
    // which it gets 10 seconds.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !dialog->busy(); }, 10000));
    EXPECT_EQ(Read(QStringLiteral("Satelliten/slow.sat")), "installed");
    EXPECT_EQ(QDir(PathOf(QStringLiteral("Satelliten")))
                  .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("slow.sat")});
}

// Covers both trees in one dialog: a tick on the server side outlasts a new listing, and deleting
// acts on the ticks of the local side.
TEST_F(FtpDownload, TicksSurviveARefreshAndTickedLocalFilesAreDeleted) {
    PutLocal(QStringLiteral("Old.sat"), Sample(), kServerTime);
    auto dialog = OpenListed();
    Tick(Tree(dialog.get(), 1279), QStringLiteral("cut.sat"));
    dialog->OnRefreshViews();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !dialog->busy(); }));
    // Looked up again, because a refresh may replace the items and leave an older pointer
    // dangling.
    const auto item = Tree(dialog.get(), 1279)->findItems(QStringLiteral("cut.sat"), Qt::MatchExactly);
    ASSERT_EQ(item.size(), 1);
    EXPECT_EQ(item[0]->checkState(0), Qt::Checked);

    Tick(Tree(dialog.get(), 1283), QStringLiteral("Old.sat"));
    dialog->OnDeleteSelected();
    // Checked without a wait, so the deletion has to be finished when OnDeleteSelected returns.
    // The local tree must have dropped the line by then too.
    EXPECT_FALSE(Exists(QStringLiteral("Satelliten/Old.sat")));
    EXPECT_EQ(Tree(dialog.get(), 1283)->topLevelItemCount(), 0);
}

} // namespace
