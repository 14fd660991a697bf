// Files the program reads at start-up and on open may be anything the system
// gives: a FIFO, a link to a device, a huge file, a name that is not UTF-8.
// None may stop the start, fill the memory or fail to open.
#include "config_files_fixture.h"

#include "platform/files.h"
#include "project/card_catalogue.h"
#include "project/card_settings.h"
#include "project/command_line.h"
#include "project/ftp_settings.h"
#include "project/lcn_files.h"
#include "project/pc_settings.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "project/project_file_info.h"
#include "project/project_record.h"
#include "project/sat_database.h"
#include "tests/support/message_boxes.h"

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

class FileKindsTest : public ConfigFilesTest {
protected:
    void TearDown() override {
        ResetCardCatalogue();
        ResetProject();
        ConfigFilesTest::TearDown();
    }
    // Puts a file of `kind` under `name` in the program directory.
    void Make(const QString& name, const char* kind) {
        const QByteArray path = QFile::encodeName(PathOf(name));
        if (std::string_view(kind) == "fifo") {
            ASSERT_EQ(mkfifo(path.constData(), 0600), 0);
        } else if (std::string_view(kind) == "device") {
            ASSERT_EQ(symlink("/dev/zero", path.constData()), 0);
        } else {
            QFile file(PathOf(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[SETUP-PC]\r\nCOM7\0\0\r\n[TV_Norm]\r\nNorm L\r\n", 38);
            ASSERT_TRUE(file.resize(2 * platform::kMaxSettingsFileSize)); // sparse
        }
    }
};

TEST_F(FileKindsTest, SettingsAndTablesThatAreNoRegularFilesReadAsMissing) {
    const struct {
        const char* name;
        std::function<void()> readAsMissing;
    } files[] = {
        {"trimvo_pc.cfg",
         [] {
             std::strcpy(interfaceName, "COM1");
             EXPECT_EQ(ReadPcSettings(), 0);
             EXPECT_STREQ(interfaceName, "COM1");
         }},
        {"NORM_TV.CFG",
         [] {
             EXPECT_EQ(ReadTvNorm(), 0);
             EXPECT_STREQ(tvNormRunning, "Norm B,G");
         }},
        {"Norm B,G.TVN",
         [] {
             std::strcpy(tvNormRunning, "Norm B,G");
             EXPECT_EQ(ReadChannelTableFile(), 0);
         }},
        {"Karten.cfg",
         [] {
             ResetCardCatalogue();
             ReadCardSettings();
             EXPECT_FALSE(IsCardTypeFavoured(0x40, 0)); // the defaults of a missing file
             EXPECT_TRUE(IsCardTypeFavoured(0x00, 0));
         }},
        {"remote.zl4",
         [] {
             ScriptedMessageBoxes boxes;
             boxes.Expect("Cannot open transmit file file!", platform::IDOK, "File Error!");
             EXPECT_FALSE(ReadRemoteStartFile(programDirectory + "/remote.zl4", programDirectory));
             boxes.Verify();
         }},
        {"project.w16",
         [] {
             ScriptedMessageBoxes boxes;
             boxes.Expect("Cannot open project file!", platform::IDOK, "File Error!");
             EXPECT_EQ(LoadProjectFile(programDirectory + "/project.w16"), 0);
             boxes.Verify();
         }},
        {"trimvo_pc_ftp.cfg",
         [] {
             const FtpSettings s = ReadFtpSettings();
             EXPECT_EQ(s.server, ftpDefaultSettings.server);
             EXPECT_EQ(s.user, ftpDefaultSettings.user);
         }},
        {"plan.lcn",
         [] {
             projectPath = programDirectory + "/plan.w16";
             EXPECT_EQ(LoadLcnFile(), 0);
             projectPath.clear();
         }},
        {"Astra.sat",
         [] {
             auto tables = std::make_unique<SatDatabaseTables>();
             EXPECT_EQ(ReadSatDatabase(programDirectory + "/Astra.sat", *tables), SatFileResult::CannotOpen);
         }},
    };
    for (const char* kind : {"fifo", "device", "oversized"}) {
        for (const auto& file : files) {
            const bool project = std::string_view(file.name) == "project.w16";
            if (project && std::string_view(kind) == "oversized") continue; // a project may be large
            SCOPED_TRACE(std::string(file.name) + " as " + kind);
            Make(QString::fromLatin1(file.name), kind);
            file.readAsMissing();
            QFile::remove(PathOf(QString::fromLatin1(file.name)));
        }
    }
}

// Every writer of the program's files replaces a regular file, also one a link
// leads to; a device, a FIFO or a link to either is refused with a message and
// stays what it was.
TEST_F(FileKindsTest, WritersReplaceOnlyRegularFiles) {
    // `write` gives the writer's result; those without one give true.
    const struct {
        const char* name;
        bool reports;
        std::function<bool()> write;
    } writers[] = {
        {"trimvo_pc.cfg", false,
         [] {
             WritePcSettings(false);
             return true;
         }},
        {"NORM_TV.CFG", true, [] { return ChooseTvNorm(QStringLiteral("Norm L")) == 1; }},
        {"Karten.cfg", false,
         [] {
             SaveCardFavourites();
             return true;
         }},
        {"trimvo_pc_ftp.cfg", true,
         [] {
             FtpSettings s = ftpDefaultSettings;
             return WriteFtpSettings(s);
         }},
        {"Astra.sat", true,
         [] {
             auto tables = std::make_unique<SatDatabaseTables>();
             tables->clear();
             return WriteSatDatabase(programDirectory + "/Astra.sat", *tables) == SatFileResult::Ok;
         }},
        {"plan.lcn", true,
         [] { return WriteWithOldCopy(programDirectory + "/plan.lcn", "[LCN-Mode]\r\n1\r\n"); }},
    };
    // A device node of the test's own (the null device's numbers) where the
    // system allows one; a FIFO stands in otherwise.
    auto makeNode = [](const QByteArray& path) {
        if (mknod(path.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) return true;
        return mkfifo(path.constData(), 0666) == 0;
    };
    for (const auto& writer : writers) {
        const QString name = QString::fromLatin1(writer.name);
        const QByteArray path = QFile::encodeName(PathOf(name));
        const QByteArray node = QFile::encodeName(PathOf(QStringLiteral("node")));
        for (const char* kind : {"node", "fifo", "link to node"}) {
            SCOPED_TRACE(std::string(writer.name) + " as " + kind);
            const std::string_view k(kind);
            if (k == "node") {
                ASSERT_TRUE(makeNode(path));
            }
            if (k == "fifo") {
                ASSERT_EQ(mkfifo(path.constData(), 0600), 0);
            }
            if (k == "link to node") {
                ASSERT_TRUE(makeNode(node));
                ASSERT_EQ(symlink("node", path.constData()), 0);
            }
            struct stat before = {};
            ASSERT_EQ(stat(path.constData(), &before), 0);
            {
                ScriptedMessageBoxes boxes;
                boxes.Expect("This is no regular file; it was left unchanged.", platform::IDOK,
                             "File Error!");
                const bool written = writer.write();
                if (writer.reports) {
                    EXPECT_FALSE(written);
                }
                boxes.Verify();
            }
            struct stat after = {};
            ASSERT_EQ(stat(path.constData(), &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
            EXPECT_EQ(after.st_rdev, before.st_rdev);
            unlink(path.constData());
            unlink(node.constData());
        }
        // A link to a regular file: the file gets the bytes, the link stays.
        WriteFile(QStringLiteral("real"), "old");
        ASSERT_EQ(symlink("real", path.constData()), 0);
        {
            ScriptedMessageBoxes boxes;
            EXPECT_TRUE(writer.write());
        }
        struct stat st = {};
        ASSERT_EQ(lstat(path.constData(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_NE(ReadFile(QStringLiteral("real")), QByteArray("old"));
        unlink(path.constData());
        QFile::remove(PathOf(QStringLiteral("real")));
    }
}

// The remote-start file is read, made writable and removed only as a file of
// its own: a link to a private file neither feeds its lines in nor opens the
// file to others.
TEST_F(FileKindsTest, RemoteStartFileIsNeverTakenThroughALink) {
    WriteFile(QStringLiteral("private"), "10.0.0.9\nroot\nhunter2\n");
    const QByteArray secret = QFile::encodeName(PathOf(QStringLiteral("private")));
    ASSERT_EQ(chmod(secret.constData(), 0600), 0);
    const QString remote = PathOf(QStringLiteral("remote.zl4"));
    ASSERT_EQ(symlink("private", QFile::encodeName(remote).constData()), 0);
    std::strcpy(controllerIp, "");
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("Cannot open transmit file file!", platform::IDOK, "File Error!");
        EXPECT_FALSE(ReadRemoteStartFile(remote, programDirectory));
        boxes.Verify();
    }
    struct stat st = {};
    ASSERT_EQ(stat(secret.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_STREQ(controllerIp, "");
    EXPECT_EQ(ReadFile(QStringLiteral("private")), QByteArray("10.0.0.9\nroot\nhunter2\n"));

    // The file itself is read and removed, and nobody else gains a right to it meanwhile.
    QFile::remove(remote);
    WriteFile(QStringLiteral("remote.zl4"), "10.0.0.7\ninstaller\nsecret\n");
    ASSERT_EQ(chmod(QFile::encodeName(remote).constData(), 0400), 0);
    EXPECT_TRUE(ReadRemoteStartFile(remote, programDirectory));
    EXPECT_STREQ(controllerIp, "10.0.0.7");
    EXPECT_FALSE(Exists(QStringLiteral("remote.zl4")));
}

// A project image shorter than the line that ends every saved project is
// never searched before its first byte (the image lies in a block of exactly
// its size, so that the sanitizer sees a read before it).
TEST_F(FileKindsTest, ProjectImageShorterThanItsLastLineIsReadWithinItsBytes) {
    const auto previous =
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return platform::IDOK; });
    for (const std::string_view text : {"[", "[Store", "[Store information]\r\n"}) {
        SCOPED_TRACE(std::string(text));
        const auto block = std::make_unique<char[]>(text.size());
        std::memcpy(block.get(), text.data(), text.size());
        const QByteArray image = QByteArray::fromRawData(block.get(), qsizetype(text.size()));
        LoadProjectImage(image, PathOf(QStringLiteral("short.w16")));
    }
    platform::SetMessageBoxHandler(previous);
}

// A project named with bytes that are not UTF-8 is saved and opened from the
// command line under its own name.
TEST_F(FileKindsTest, ProjectNamedWithBytesThatAreNotUtf8Opens) {
    const QByteArray raw = QFile::encodeName(dir_.path()) + "/Anlage \xE9t\xE9 \xFF.w16";
    ResetProject();
    Header().unitCount = 1;
    Card(0, 0).cardType = 0x57;
    projectPath = platform::DecodeFileName(raw);
    ASSERT_EQ(SaveProjectFile(), 1);
    struct stat st = {};
    ASSERT_EQ(stat(raw.constData(), &st), 0);

    const QString argument = platform::DecodeFileName(raw);
    ResetProject();
    ParseCommandLine({argument}, dir_.path(), dir_.path());
    EXPECT_EQ(projectPath, argument);
    ASSERT_EQ(LoadProjectFile(projectPath), 1);
    EXPECT_EQ(Card(0, 0).cardType, 0x57);

    // The recent list keeps its paths as 1252 text, in which these bytes
    // would name another file: the project is left out of it.
    recentProjects = {};
    recentProjects[0] = PathOf(QStringLiteral("other.w16"));
    WritePcSettings(true);
    recentProjects = {};
    ASSERT_EQ(ReadPcSettings(), 1);
    EXPECT_EQ(recentProjects[0], PathOf(QStringLiteral("other.w16")));
    EXPECT_TRUE(recentProjects[1].isEmpty());

    // The file dialog shows the name with U+FFFD; the file itself is opened.
    EXPECT_EQ(platform::ResolveUndecodedName(QString::fromUtf8(raw)), argument);
}

// Older settings files keep their paths in the 1252 page.
TEST_F(FileKindsTest, RecentPathsInThe1252PageStillOpen) {
    const QString path = PathOf(QStringLiteral("M\u00fcller.w16"));
    WriteFile(QStringLiteral("M\u00fcller.w16"), "[");
    WriteFile(QStringLiteral("trimvo_pc.cfg"), QByteArray("[SETUP-PC]\r\nCOM1\0\0\r\n[PROJECT_1]\r\n", 33) +
                                                   QFile::encodeName(dir_.path()) + "/M\xFCller.w16\n");
    ASSERT_EQ(ReadPcSettings(), 1);
    EXPECT_EQ(recentProjects[0], path);
    WritePcSettings(false);
    EXPECT_TRUE(ReadFile(QStringLiteral("trimvo_pc.cfg")).contains("/M\xFCller.w16\n"));
}

// A line whose bytes read as UTF-8 and in the 1252 page: the entry opens the
// one file that either reading names, and is left out when both name one.
TEST_F(FileKindsTest, RecentEntryThatNamesTwoFilesIsLeftOut) {
    const QString omega = QString::fromUtf8("\u03a9.w16");             // CE A9 in UTF-8
    const QString omegaIn1252 = QString::fromUtf8("\u00ce\u00a9.w16"); // the same bytes in 1252
    const QString acute = QString::fromUtf8("\u00e9.w16");             // C3 A9 in UTF-8
    const QString acuteIn1252 = QString::fromUtf8("\u00c3\u00a9.w16"); // the same bytes in 1252
    const struct {
        QByteArray line;
        QStringList present;
        QString opened; // empty: left out
    } cases[] = {
        {"\xCE\xA9.w16", {omega, omegaIn1252}, {}}, // both readings name a file
        {"\xC3\xA9.w16", {acute, acuteIn1252}, {}},
        {"\xCE\xA9.w16", {omega}, omega}, // one of them does
        {"\xCE\xA9.w16", {omegaIn1252}, omegaIn1252},
        {"\xC3\xA9.w16", {acute}, acute},
        {"\xC3\xA9.w16", {}, acuteIn1252}, // neither: the 1252 reading, as ever
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString() + " beside " + c.present.join(u' ').toStdString());
        for (const QString& name : {omega, omegaIn1252, acute, acuteIn1252})
            QFile::remove(PathOf(name));
        for (const QString& name : c.present)
            WriteFile(name, "[");
        WriteFile(QStringLiteral("trimvo_pc.cfg"),
                  QByteArray("[SETUP-PC]\r\nCOM1\0\0\r\n[PROJECT_1]\r\n/a.w16\n[PROJECT_2]\r\n", 53) +
                      QFile::encodeName(dir_.path()) + '/' + c.line + "\n[PROJECT_3]\r\n/b.w16\n");
        recentProjects = {};
        ASSERT_EQ(ReadPcSettings(), 1);
        EXPECT_EQ(recentProjects[0], QStringLiteral("/a.w16"));
        EXPECT_EQ(recentProjects[1], c.opened.isEmpty() ? QString() : PathOf(c.opened));
        EXPECT_EQ(recentProjects[2], QStringLiteral("/b.w16"));
    }
}

} // namespace
