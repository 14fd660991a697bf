// Files the program reads at start-up and on open may be anything the system
// gives: a FIFO, a link to a device, a huge file, a name that is not UTF-8.
// None may stop the start, fill the memory or fail to open.
#include "config_files_fixture.h"

#include "platform/files.h"
#include "project/card_catalogue.h"
#include "project/card_settings.h"
#include "project/command_line.h"
#include "project/pc_settings.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "tests/support/message_boxes.h"

#include <functional>
#include <sys/stat.h>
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

// A project named with bytes that are not UTF-8 is saved, opened from the
// command line and from the recent list under its own name.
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

    WritePcSettings(true);
    recentProjects = {};
    ASSERT_EQ(ReadPcSettings(), 1);
    EXPECT_EQ(recentProjects[0], argument);
    ResetProject();
    ASSERT_EQ(LoadProjectFile(recentProjects[0]), 1);
    EXPECT_EQ(Card(0, 0).cardType, 0x57);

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

} // namespace
