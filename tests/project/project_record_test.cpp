/*
 * Checks three pieces of global project state from outside: the reset to a new project, the two
 * routines that zero memory, and the command line parser with its remote start file. The reset
 * test fills the globals with junk, calls ResetProject once, and reads back defaults as well as
 * the values that must survive. The command line tests share a fixture that puts the parser's
 * output globals back to known values, since the parser reports mainly through globals and returns
 * only a small result. A remote start takes two calls in order: parsing notes the file and marks
 * the start as pending, then a separate read takes in the login data and deletes the file.
 */
#include "project/command_line.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using namespace project;

namespace {

TEST(ResetProject, GivesTheStateOfANewProject) {
    // Dirty everything ResetProject is responsible for.
    std::memset(&g_project.header, 0x5A, sizeof g_project.header);
    // The filler 0x5A is 90 in decimal, so it matches none of the values expected later, such as
    // 0, 1 or the bus address 241. A field the reset skips therefore cannot pass by chance.
    std::memset(g_project.units, 0x5A, sizeof g_project.units);
    std::memset(&g_project.busController, 0x5A, sizeof g_project.busController);
    // Single bytes deep inside the large areas, at different units and slots. A reset that covers
    // only the first entries, or only the start of an entry, leaves at least one of them set.
    Extended(19, 7).camInfo[100] = 0x77;
    Extended(0, 0).header[0] = 0x11;
    Extended(7, 3).tables[12345] = 0x22;
    g_project.unitIdent[3].cards[2].cardType = 0x71;
    g_project.outputStreamCount = 5;
    currentUnit = 5;
    currentSlot = 3;
    projectModified = 1;
    untitled = 0;
    quietMode = 1;
    projectPath = QStringLiteral("/tmp/x.w16");
    displayFlags[4] = 1;
    g_project.splitters[19].configuration[70] = 1;
    g_project.unitStatus[19].bytes[599] = 1;
    g_project.segmentNames.names[23][0] = 'N';
    g_project.segmentAssignment.bytes[6559] = 1;
    unitProgramLists[7].count = 12;
    webReplacementsActive = autoBusAddresses = importedProject = importedSatDatabaseActive = 1;
    unitSettingsChanged = debugInfoEnabled = traceSecondFlag = writePasswordEntered = 1;
    projectIdCheckArmed = 0;
    exportPath = QStringLiteral("/tmp/kanal.txt");
    // Not the reset's: the paths besides projectPath, the recent list, the LCN table.
    projectDirectory = QStringLiteral("/projekte");
    recentProjects[0] = QStringLiteral("/projekte/a.w16");
    lcnTable.count = 3;

    ResetProject();

    EXPECT_EQ(Header().unitCount, 0);
    EXPECT_EQ(Header().splitterCount, 0);
    EXPECT_EQ(Header().customerName1[0], 0);
    for (int u = 0; u < kMaxUnits; ++u) {
        // Zeroing the header is not enough: the bus address has a default of its own, 241, for
        // each unit, although the unit count is 0.
        EXPECT_EQ(Header().busAddress[u], 241) << u;
        EXPECT_EQ(Unit(u).unitType, kUnitTypeQ8) << u;
        EXPECT_EQ(Card(u, 7).cardType, 0) << u;
    }
    EXPECT_EQ(BusController().controllerType, 1);
    EXPECT_EQ(BusController().modemType, 0);
    EXPECT_EQ(Extended(19, 7).camInfo[100], 0);
    EXPECT_EQ(Extended(0, 0).header[0], 0);
    EXPECT_EQ(Extended(7, 3).tables[12345], 0);
    EXPECT_EQ(g_project.unitIdent[3].cards[2].cardType, 0);
    EXPECT_EQ(g_project.outputStreamCount, 0);
    EXPECT_EQ(currentUnit, 0);
    EXPECT_EQ(currentSlot, 0);
    EXPECT_EQ(projectModified, 0);
    EXPECT_EQ(untitled, 1);
    EXPECT_EQ(projectIsNew, 1);
    EXPECT_EQ(quietMode, 0);
    EXPECT_TRUE(projectPath.isEmpty());
    EXPECT_EQ(displayFlags[4], 0);
    EXPECT_EQ(g_project.splitters[19].configuration[70], 0);
    EXPECT_EQ(g_project.unitStatus[19].bytes[599], 0);
    EXPECT_EQ(g_project.segmentNames.names[23][0], 0);
    EXPECT_EQ(g_project.segmentAssignment.bytes[6559], 0);
    EXPECT_EQ(unitProgramLists[7].count, 0);
    // One sum covers four flags that were all set to 1, so a single flag left standing makes it
    // non-zero.
    EXPECT_EQ(webReplacementsActive + autoBusAddresses + importedProject + importedSatDatabaseActive, 0);
    EXPECT_EQ(unitSettingsChanged + debugInfoEnabled + traceSecondFlag + writePasswordEntered, 0);
    EXPECT_EQ(projectIdCheckArmed, 1);
    EXPECT_TRUE(exportPath.isEmpty());
    EXPECT_EQ(projectDirectory, QStringLiteral("/projekte"));
    EXPECT_EQ(recentProjects[0], QStringLiteral("/projekte/a.w16"));
    EXPECT_EQ(lcnTable.count, 3);
    // These globals outlive the test and the reset leaves them alone, so they are emptied by hand
    // to keep later tests in the same process from seeing them.
    projectDirectory.clear();
    recentProjects[0].clear();
    lcnTable.count = 0;
}

TEST(ResetProject, ClearsUnalignedEdgesOfARange) {
    // Both clears: the one that hands pages back and the one that writes
    // only what is not zero yet (here a range with zero stretches in it).
    for (const auto clear : {&ClearMemory, &ClearWrittenMemory}) {
        std::vector<uint8_t> buffer(5 * 4096 + 300, 0xEE);
        std::fill(buffer.begin() + 4096, buffer.begin() + 3 * 4096, 0);
        // A lone non-zero byte at offset 8197, inside the zero stretch from 4096 to 12287. A clear
        // that skips a block after looking only at its beginning would leave it behind.
        buffer[2 * 4096 + 5] = 1;
        // The buffer has 20780 bytes. Starting at 7 with length 20760, the cleared range ends
        // before offset 20767, which is size minus 13. Bytes 6 and 20767 are the neighbours that
        // must keep 0xEE, and neither end lies on a 4096 boundary.
        clear(buffer.data() + 7, buffer.size() - 20);
        EXPECT_EQ(buffer[6], 0xEE);
        for (std::size_t i = 7; i < buffer.size() - 13; ++i)
            ASSERT_EQ(buffer[i], 0) << i;
        EXPECT_EQ(buffer[buffer.size() - 13], 0xEE);
    }
}

struct CommandLineFixture : ::testing::Test {
    // Also called directly between table cases, so it has to restore each global those cases
    // check, not just prepare a fresh process.
    void SetUp() override {
        std::strcpy(interfaceName, "COM1");
        projectPath.clear();
        programDirectory = QStringLiteral("/start");
        openOverviewAtStart = serviceControls = singleStep = allCardTypes = remoteStartPending = 0;
    }
};

TEST_F(CommandLineFixture, OptionsTable) {
    struct Case {
        QStringList args;
        const char* interface;
        QString project;
        bool chosen;
    } cases[] = {
        {{"/3"}, "COM3", {}, true},
        {{"-12"}, "COM12", {}, true},
        {{"/3", "/U"}, "USB  ", {}, true},
        {{"/123"}, "COM1", "/cwd/123", false}, // three digits would not fit the interface name
        {{"/1x"}, "COM1", "/cwd/1x", false},
        {{"/A1"}, "COM1", "/cwd/A1", false},
        {{"/o"}, "COM1", {}, false}, // lower case is ignored
    };
    for (const auto& c : cases) {
        // Without this, the COM3 left by the first case would still be there when a later case
        // expects the untouched COM1.
        SetUp();
        const auto result = ParseCommandLine(c.args, QStringLiteral("/own"), QStringLiteral("/cwd"));
        EXPECT_STREQ(interfaceName, c.interface) << c.args.join(' ').toStdString();
        EXPECT_EQ(projectPath, c.project) << c.args.join(' ').toStdString();
        EXPECT_EQ(result.interfaceChosen, c.chosen) << c.args.join(' ').toStdString();
    }
    SetUp();
    // Both prefixes are mixed in one call. The four flags start at 0, so a 1 can only come from
    // these options.
    ParseCommandLine({"/O", "-P", "/S", "/V"}, "/own", "/cwd");
    EXPECT_EQ(openOverviewAtStart, 1);
    EXPECT_EQ(serviceControls, 1);
    EXPECT_EQ(singleStep, 1);
    EXPECT_EQ(allCardTypes, 1);
}

TEST_F(CommandLineFixture, PathsAreNeverOptions) {
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Hotel.W16"));
    // The temporary QFile closes at the end of the statement and leaves an empty file behind, so
    // the argument names something that exists.
    QFile(project).open(QIODevice::WriteOnly);
    // An absolute path starts with '/' but names a file: it is a project.
    ParseCommandLine({project}, QStringLiteral("/own"), QStringLiteral("/cwd"));
    EXPECT_EQ(projectPath, project);
    EXPECT_EQ(programDirectory, QStringLiteral("/own"));
    EXPECT_STREQ(interfaceName, "COM1");
}

TEST_F(CommandLineFixture, RemoteStartFileIsReadOnceAndDeleted) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("remote_site.zl4"));
    {
        // The inner scope closes the file, so its text is on disk before it is read and nothing
        // holds it open when it is deleted.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("192.168.100.250\r\ninstaller\r\nthis-password-is-too-long\r\n");
    }
    const auto result = ParseCommandLine({path}, QStringLiteral("/own"), QStringLiteral("/cwd"));
    EXPECT_EQ(remoteStartPending, 1);
    ASSERT_TRUE(ReadRemoteStartFile(result.remoteStartFile, QStringLiteral("/own")));
    EXPECT_STREQ(controllerIp, "192.168.100.250");
    EXPECT_STREQ(controllerUser, "installer");
    EXPECT_STREQ(controllerPassword, "this-password-i"); // 15 characters at most
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(programDirectory, QStringLiteral("/own"));

    // The first read deleted the file, so a second read of the same path fails. The expected
    // message has to be queued before the call that shows it.
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Cannot open transmit file file!"), platform::IDOK,
                 QStringLiteral("File Error!"));
    EXPECT_FALSE(ReadRemoteStartFile(path, QStringLiteral("/own")));
}

} // namespace
