// The bus-controller commands and timer duties of the frame, against the
// simulated controller over loopback TCP.
#include "app/main_frame.h"
#include "link/bus_controller_transfer.h"
#include "link/tcp_session.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keystore.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "project/project_file_info.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/replacements.h"
#include "tests/app/controller_frame_fixture.h"
#include "tests/support/archive_import_child.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/replace_journal.h"
#include "tests/support/zip_writer.h"
#include "tools/headend-sim/controller_session.h"
#include "unit/q_system_dlg.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

using namespace controller_frame_test;

TEST_F(ControllerFrame, TransmitThenImportGivesTheSameFiles) {
    MakeFrame();
    UseController();
    Header().unitCount = 1;
    Header().busAddress[0] = 7;
    platform::SetFieldText(Unit(0).satInputs[0].satelliteName, "Astra");
    platform::SetFieldText(Unit(0).satInputs[1].satelliteName, "open");
    platform::SetFieldText(Header().tvNormName, "Norm B,G");
    WriteFile(Path("Satelliten/Astra.sat"), QByteArray(3000, 'A'));
    WriteFile(Path("Satelliten/lcn_database.dat"), "lcn database");
    WriteFile(Path("Norm B,G.tvn"), "channel table");
    WriteFile(Path("Hotel.lcn"), "[LCN-Tab]\r\n");
    frame_->SetFileChooser([this](bool, const QString&, const QString&) { return Path("Hotel.w16"); });
    untitled = 1;
    projectModified = 1;
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("Replace project on ZL 4!", platform::IDYES, "Transmit project on ZL 4");
        boxes.Expect("The project on the ZL 4 was updated successfully!\n\nLogout now?", platform::IDYES);
        frame_->TransmitProject();
    }
    EXPECT_EQ(projectModified, 0);
    EXPECT_EQ(server_->FileNames(), (QStringList{"Astra.sat", "Hotel.lcn", "Hotel.w16", "Norm B,G.tvn",
                                                 "lcn_database.dat", "zl4_fileinfo.dat"}));
    EXPECT_EQ(server_->File("Hotel.w16"), ReadAll(Path("Hotel.w16")));
    ProjectFileInfo sent;
    ASSERT_TRUE(ProjectFileInfo::FromBytes(server_->File("zl4_fileinfo.dat"), &sent));
    EXPECT_EQ(sent.projectFileName, "Hotel.w16");
    EXPECT_EQ(sent.satelliteNames, QStringList{"Astra"});
    EXPECT_EQ(sent.fileNames, (QStringList{"Hotel.lcn", "lcn_database.dat", "Norm B,G.tvn"}));

    // Logout was chosen: the next tick closes the session.
    EXPECT_TRUE(bus::SessionOpen());
    frame_->OnTimer();
    EXPECT_FALSE(bus::SessionOpen());
    EXPECT_EQ(frame_->pane(3)->text(), QStringLiteral("             OFFLINE"));

    // The unit overview, open during the import, shows the imported unit.
    frame_->ShowUnitWindow(0);
    frame_->ImportUnknownProject();
    EXPECT_EQ(importedProject, 1);
    EXPECT_EQ(projectPath, Path("BC_Import/Hotel.w16"));
    ASSERT_TRUE(frame_->UnitWindowOpen());
    EXPECT_TRUE(frame_->unitWindow()->windowTitle().contains(QStringLiteral("Bus address: 7")))
        << frame_->unitWindow()->windowTitle().toStdString();
    EXPECT_EQ(ReadAll(Path("BC_Import/Hotel.w16")), ReadAll(Path("Hotel.w16")));
    EXPECT_EQ(ReadAll(Path("BC_Import/Satelliten/Astra.sat")), QByteArray(3000, 'A'));
    EXPECT_EQ(ReadAll(Path("BC_Import/Satelliten/lcn_database.dat")), "lcn database");
    EXPECT_EQ(ReadAll(Path("BC_Import/Hotel.lcn")), "[LCN-Tab]\r\n");
    EXPECT_EQ(ReadAll(Path("BC_Import/Norm B,G.tvn")), "channel table");
    EXPECT_EQ(platform::FieldText(Unit(0).satInputs[0].satelliteName), "Astra");
}

// The info file beside the program that is no regular file is refused with
// the one box that says so (no second box about the info file), and nothing
// is transmitted.
TEST_F(ControllerFrame, TransmitRefusesAnInfoFileThatIsNoRegularFile) {
    MakeFrame();
    UseController();
    Header().unitCount = 1;
    frame_->SetFileChooser([this](bool, const QString&, const QString&) { return Path("Hotel.w16"); });
    untitled = 1;
    projectModified = 1;
    ASSERT_EQ(mkfifo(QFile::encodeName(Path("zl4_fileinfo.dat")).constData(), 0600), 0);
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("Replace project on ZL 4!", platform::IDYES, "Transmit project on ZL 4");
        boxes.Expect("This is no regular file; it was left unchanged.");
        boxes.Expect("The project was not transferred to the ZL4!"); // what it means for the transfer
        frame_->TransmitProject();
        boxes.Verify();
    }
    EXPECT_FALSE(server_->FileNames().contains("zl4_fileinfo.dat"));
}

// A controller that answers a block twice, the copy late, and refuses the
// block after it: nothing is stored, so the transmission fails on that file,
// and is never reported as done.
TEST_F(ControllerFrame, TransmitFailsWhenALateCopyHidesARefusal) {
    MakeFrame();
    projectPath = Path("Hotel.w16");
    untitled = 0;
    auto projectBlocks = [] { return int((QFileInfo(projectPath).size() + 1016) / 1017); };
    const struct {
        const char* name;
        std::function<int()> refused; // zl4_fileinfo.dat has blocks 0 and 1, the project those after
    } cases[] = {
        {"the file list's last block", [] { return 1; }},
        {"the last file's last block", [&] { return 1 + projectBlocks(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewController();
        UseController();
        Header().unitCount = 1;
        ASSERT_TRUE(SaveProjectFile());
        const qint64 size = QFileInfo(projectPath).size();
        ASSERT_GE(projectBlocks(), 2);
        server_->faults.refuseBlock = c.refused();
        server_->faults.repeatBlock = server_->faults.refuseBlock - 1;
        server_->faults.repeatLate = true;
        QStringList log;
        server_->log = [&](const QString& line) { log << line; };
        projectModified = 1;
        {
            ScriptedMessageBoxes boxes;
            boxes.Expect("Replace project on ZL 4!", platform::IDYES, "Transmit project on ZL 4");
            boxes.Expect("The project was not transferred to the ZL4!", platform::IDCANCEL, "Error!");
            frame_->TransmitProject();
            boxes.Verify();
        }
        EXPECT_EQ(projectModified, 0);
        ASSERT_EQ(QFileInfo(projectPath).size(), size) << "the save before the transfer changed the blocks";
        // The failing file is the one refused: the transfer stopped there.
        const QString refusedFile = c.refused() == 1 ? "zl4_fileinfo.dat" : "Hotel.w16";
        EXPECT_FALSE(server_->HasFile(refusedFile));
        EXPECT_EQ(log.filter("receiving").last(), QStringLiteral("controller: receiving %1 (%2 bytes)")
                                                      .arg(refusedFile)
                                                      .arg(c.refused() == 1 ? 1052 : size));
    }
}

// Answers that come twice, the copies late: the fetch fails as a transfer
// does, not as a controller without a project, and leaves no file list in
// BC_Import.
TEST_F(ControllerFrame, FetchWithRepeatedAnswersFailsWithoutNamingAnotherCause) {
    MakeFrame();
    ProjectFileInfo info;
    info.projectFileName = "Hotel.w16";
    for (const char* commands : {"\xD9", "\xDA"}) {
        SCOPED_TRACE(commands[0] == '\xD9' ? "open answers" : "read answers");
        NewController();
        server_->PutFile("zl4_fileinfo.dat", info.ToBytes());
        server_->PutFile("Hotel.w16", QByteArray(3000, 'h'));
        server_->faults.repeatCommands = commands;
        server_->faults.repeatLate = true;
        ScriptedMessageBoxes boxes; // none
        frame_->ImportUnknownProject();
        boxes.Verify();
        EXPECT_EQ(importedProject, 0);
        EXPECT_FALSE(QFile::exists(Path("BC_Import/zl4_fileinfo.dat")));
    }
}

// Delays of a late answer, from just after a late copy up to the whole
// answer wait, in the controller's milliseconds.
constexpr int kLateAnswerDelaysMs[] = {100, 350, 700, 1000, 2000, 5500};

// The controller answers block 0 of lcn_database.dat, sends a copy of that
// answer 100 ms later, and answers block 1 late (`refused`: with a
// refusal). Waits are scaled alike, so that events come in the order they
// would on the wire.
void CopyOfBlock0ThenLateBlock1(headend_sim::ControllerFaults& f, int delayMs, bool refused) {
    platform::SetWaitScale(platform::AnswerWaitScale());
    const double scale = platform::AnswerWaitScale();
    f = headend_sim::ControllerFaults::LateCopyOfFirstBlock("lcn_database.dat", int(100 * scale),
                                                            int(delayMs * scale), refused);
}

// A project fetched again and opened under an older file's spelling
// (BC_Import/demo.w16 beside the fetched Demo.lcn) finds its LCN table as it
// is found itself, without regard to case, and Transmit sends it.
TEST_F(ControllerFrame, TransmitFindsTheLcnTableInAnyCase) {
    MakeFrame();
    frame_->show();
    UseController();
    Header().unitCount = 1;
    Header().nitOptions = 0x80;
    projectPath = Path("BC_Import/demo.w16");
    QDir().mkpath(Path("BC_Import"));
    ASSERT_TRUE(SaveProjectFile());
    WriteFile(Path("BC_Import/Demo.lcn"), "[LCN-Tab]\r\n1;1025;1;28106;Das Erste;1\r\n");
    ResetProject();
    ASSERT_EQ(LoadProjectFile(Path("BC_Import/demo.w16")), 1);
    TransmitFromTheMenu(*frame_);
    EXPECT_EQ(server_->File("Demo.lcn"), ReadAll(Path("BC_Import/Demo.lcn")));
}

// Transmit, chosen in the menu, against a controller that hides its refusal
// of the last file's last block behind a late copy, at every delay up to the
// answer wait: the project is not reported transferred, and the controller
// holds no such file.
TEST_F(ControllerFrame, TransmitFromTheMenuFailsWhenALateCopyHidesARefusal) {
    MakeFrame();
    frame_->show();
    WriteFile(Path("Satelliten/lcn_database.dat"), Pattern(1255)); // the last file, two blocks
    projectPath = Path("Hotel.w16");
    untitled = 0;
    for (int delay : kLateAnswerDelaysMs) {
        SCOPED_TRACE(delay);
        NewController();
        UseController();
        Header().unitCount = 1;
        CopyOfBlock0ThenLateBlock1(server_->faults, delay, true);
        ScriptedMessageBoxes boxes;
        boxes.Expect("Replace project on ZL 4!", platform::IDYES, "Transmit project on ZL 4");
        boxes.Expect("The project was not transferred to the ZL4!", platform::IDCANCEL, "Error!");
        ChooseFromControllerMenu(*frame_, cmd::TransmitProject);
        boxes.Verify();
        EXPECT_TRUE(server_->HasFile("Hotel.w16"));
        EXPECT_FALSE(server_->HasFile("lcn_database.dat"));
    }
}

// How controllers answer read blocks: with the offset or zeros in bytes 6-8,
// the block alone or padded to a full block.
struct ReadAnswers {
    const char* name;
    bool zeroOffsets;
    bool padded;
};

// The fetch, chosen in the menu, against a controller that answers the last
// block of the last file late after a copy of block 0: the copy is not that
// block, so the fetch fails (without a box) at every delay up to the answer
// wait, and BC_Import stays as it was, byte for byte, with nothing beside
// its files, although the files fetched before would replace some of them.
// A controller that echoes offsets gives the copy away by its offset; one
// that zeroes them, by the answer still due when the file is opened again
// after its last block: so too when the last block is a full one, or when
// every answer is a full block.
TEST_F(ControllerFrame, FetchFromTheMenuFailsOnALateCopyAndKeepsBcImport) {
    MakeFrame();
    frame_->show();
    ProjectFileInfo info;
    info.projectFileName = "Hotel.w16";
    info.fileNames = QStringList{"lcn_database.dat"};
    ProjectFileInfo oldInfo;
    oldInfo.projectFileName = "Hotel.w16";
    WriteFile(Path("BC_Import/zl4_fileinfo.dat"), oldInfo.ToBytes());
    WriteFile(Path("BC_Import/Hotel.w16"), "the old project");
    WriteFile(Path("BC_Import/Satelliten/lcn_database.dat"), "the old database");
    QDir().mkpath(Path("BC_Import/tmp"));
    const QMap<QString, QByteArray> before = Tree(Path("BC_Import"));
    const struct {
        ReadAnswers controller;
        int databaseSize; // the last file; its block 1 is the one answered late
    } cases[] = {
        {{"offsets echoed", false, false}, 1255},
        {{"offsets zero", true, false}, 2 * 1017},
        {{"offsets zero, full blocks", true, true}, 1255},
    };
    for (const auto& c : cases) {
        for (int delay : kLateAnswerDelaysMs) {
            SCOPED_TRACE(QStringLiteral("%1, %2 ms").arg(c.controller.name).arg(delay).toStdString());
            NewController();
            server_->PutFile("zl4_fileinfo.dat", info.ToBytes());
            server_->PutFile("Hotel.w16", Pattern(3000));
            server_->PutFile("lcn_database.dat", Pattern(c.databaseSize));
            CopyOfBlock0ThenLateBlock1(server_->faults, delay, false);
            server_->faults.zeroBlockOffset = c.controller.zeroOffsets;
            server_->faults.padBlocks = c.controller.padded;
            ScriptedMessageBoxes boxes; // none
            ChooseFromControllerMenu(*frame_, cmd::ImportUnknown);
            boxes.Verify();
            EXPECT_EQ(importedProject, 0);
            EXPECT_EQ(Tree(Path("BC_Import")), before);
        }
    }
}

// The fetch, chosen in the menu, from controllers that pad every read answer
// to a full block or zero its offset: every file arrives whole, last blocks
// of a few bytes and full ones alike, and the project opens.
TEST_F(ControllerFrame, FetchFromTheMenuTakesEveryFileWholeFromEachKindOfController) {
    MakeFrame();
    frame_->show();
    const QByteArray project = SavedProject(Path("Hotel.w16"));
    ProjectFileInfo info; // 1052 bytes: a last block of 35
    info.projectFileName = "Hotel.w16";
    info.satelliteNames = QStringList{"Astra"};
    info.fileNames = QStringList{"Hotel.lcn", "lcn_database.dat"};
    const QMap<QString, QByteArray> files{
        {"zl4_fileinfo.dat", info.ToBytes()},           {"Hotel.w16", project},
        {"Satelliten/Astra.sat", Pattern(2 * 1017)},    {"Hotel.lcn", "[LCN-Tab]\r\n"},
        {"Satelliten/lcn_database.dat", Pattern(1255)},
    };
    const ReadAnswers controllers[] = {
        {"full blocks", false, true}, {"offsets zero", true, false}, {"both", true, true}};
    for (const ReadAnswers& c : controllers) {
        SCOPED_TRACE(c.name);
        QDir(Path("BC_Import")).removeRecursively();
        NewController();
        for (auto f = files.begin(); f != files.end(); ++f)
            server_->PutFile(QFileInfo(f.key()).fileName(), f.value());
        server_->faults.zeroBlockOffset = c.zeroOffsets;
        server_->faults.padBlocks = c.padded;
        importedProject = 0;
        ScriptedMessageBoxes boxes; // none: the project opens
        ChooseFromControllerMenu(*frame_, cmd::ImportUnknown);
        boxes.Verify();
        EXPECT_EQ(importedProject, 1);
        EXPECT_EQ(Header().busAddress[0], 7);
        for (auto f = files.begin(); f != files.end(); ++f)
            EXPECT_EQ(ReadAll(Path("BC_Import/" + f.key())), f.value()) << f.key().toStdString();
        ResetProject();
        projectModified = 0;
    }
}

// At login the replacement list comes from a controller that pads its read
// answers: the box that lists the replacements shows.
TEST_F(ControllerFrame, LoginFromTheMenuShowsTheReplacementsOfAPaddingController) {
    MakeFrame();
    frame_->show();
    UseController();
    Header().unitCount = 1;
    server_->PutFile("replace_status.txt", "Card,1,2,2,3\n");
    server_->faults.padBlocks = true;
    ScriptedMessageBoxes boxes;
    boxes.Expect("Base unit Addr.001, Card #2 --> Base unit Addr. 002, Card #3");
    boxes.Expect("Login successfully!", platform::IDOK, "Information");
    ChooseFromControllerMenu(*frame_, cmd::Login);
    boxes.Verify();
    EXPECT_EQ(webReplacementsActive, 1);
    EXPECT_EQ(ReadAll(Path("BC_Import/tmp/replace_status.txt")), "Card,1,2,2,3\n");
}

// A folder that stands at the name of one of the fetched files: the box names
// that file, and BC_Import stays as it was.
TEST_F(ControllerFrame, FetchFromTheMenuNamesTheFileAFolderStandsFor) {
    MakeFrame();
    frame_->show();
    ProjectFileInfo info;
    info.projectFileName = "Hotel.w16";
    info.satelliteNames = QStringList{"Astra"};
    server_->PutFile("zl4_fileinfo.dat", info.ToBytes());
    server_->PutFile("Hotel.w16", SavedProject(Path("Hotel.w16")));
    server_->PutFile("Astra.sat", Pattern(1500));
    QDir().mkpath(Path("BC_Import/Satelliten/Astra.sat"));
    const QMap<QString, QByteArray> before = Tree(Path("BC_Import"));
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("File to be imported cannot be saved!\n\n (%1)")
                     .arg(QDir::toNativeSeparators(Path("BC_Import/Satelliten/Astra.sat"))));
    ChooseFromControllerMenu(*frame_, cmd::ImportUnknown);
    boxes.Verify();
    EXPECT_EQ(importedProject, 0);
    EXPECT_EQ(Tree(Path("BC_Import")), before);
}

// Journals planted in BC_Import or its Satelliten that name files outside
// their folder, in the format of before and in today's: neither the next
// start nor a fetch carries one out. Each is set aside with a box, and every
// file beside and above the data folder keeps its bytes and its inode.
TEST_F(ControllerFrame, APlantedJournalChangesNoFileOutsideItsFolder) {
    using testing_support::PlantedJournal;
    using testing_support::PlantedJournalEntry;
    const QString root = dir_.path();
    const QString data = Path("data");
    const QString import = data + "/BC_Import";
    const QString marked = root + "/beside/.Victim.w16.trimvo-old.AAAAAA";
    const QStringList decoys = {root + "/above.w16", root + "/beside/Victim.w16", marked, data + "/Demo.w16",
                                import + "/Kept.w16"};
    ASSERT_TRUE(QDir().mkpath(import + "/Satelliten"));
    ASSERT_TRUE(QDir::setCurrent(data)); // the data folder, as at a start
    const auto look = [&] {
        QStringList seen =
            QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) +
            QDir(root + "/beside").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& path : decoys) {
            struct stat st = {};
            const bool there = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
            seen << QStringLiteral("%1 %2:%3 %4")
                        .arg(path)
                        .arg(there ? st.st_dev : 0)
                        .arg(there ? st.st_ino : 0)
                        .arg(QString::fromLatin1(ReadAll(path)));
        }
        return seen.join(u'\n').toStdString();
    };

    // What an entry names (the journal's format of before: full paths, or
    // paths relative to the working folder; today's: names under the
    // journal's folder), and whose identity it gives.
    struct Named {
        bool present;
        QString identityOf;
        QString before, today;
    };
    const QString victim = root + "/beside/Victim.w16";
    const struct {
        const char* what;
        QString folder;
        char state;
        std::vector<Named> entries;
    } cases[] = {
        {"an absolute target", import, 'P', {{false, victim, victim, victim}}},
        {"a ../ target", import, 'P', {{false, root + "/above.w16", "../above.w16", "../../above.w16"}}},
        {"a target in the working folder",
         import,
         'P',
         {{false, data + "/Demo.w16", "Demo.w16", "../Demo.w16"}}},
        {"BC_Import/../../x",
         import,
         'P',
         {{false, victim, "BC_Import/../../beside/Victim.w16", "Satelliten/../../../beside/Victim.w16"}}},
        {"Satelliten naming files of the data folder and of BC_Import",
         import + "/Satelliten",
         'P',
         {{false, data + "/Demo.w16", data + "/Demo.w16", "../../Demo.w16"},
          {false, import + "/Kept.w16", import + "/Kept.w16", "../Kept.w16"}}},
        {"a marked old file outside put back over a target outside",
         import,
         'P',
         {{true, marked, victim, "../../beside/Victim.w16"}}},
        {"committed, with a marked old file outside",
         import,
         'C',
         {{true, marked, victim, "../../beside/Victim.w16"}}},
    };
    const auto journal = [](int version, char state, const std::vector<Named>& named) {
        std::vector<PlantedJournalEntry> entries;
        for (const Named& n : named) {
            PlantedJournalEntry e;
            e.flags = n.present ? 1 : 0;
            if (n.present)
                testing_support::UseIdentityOf(n.identityOf, e.oldDevice, e.oldInode);
            else
                testing_support::UseIdentityOf(n.identityOf, e.newDevice, e.newInode);
            const QString target = version == 1 ? n.before : n.today;
            const QString name = QFileInfo(target).fileName();
            const QString beside =
                version == 1 && target.contains(u'/') ? QFileInfo(target).path() + "/" : "";
            e.target = QFile::encodeName(target);
            e.fresh = QFile::encodeName(beside + "." + name + ".trimvo-new.BBBBBB");
            e.old = QFile::encodeName(beside + "." + name + ".trimvo-old.AAAAAA");
            entries.push_back(e);
        }
        return PlantedJournal(version, state, entries);
    };

    ProjectFileInfo info;
    info.projectFileName = "Hotel.w16";
    info.satelliteNames = QStringList{"Astra"};
    const QByteArray project = SavedProject(import + "/Hotel.w16");
    for (const auto& c : cases) {
        for (int version : {1, 2}) {
            SCOPED_TRACE(
                QStringLiteral("%1, format %2").arg(QLatin1String(c.what)).arg(version).toStdString());
            QDir(root + "/beside").removeRecursively();
            for (const QString& path : decoys)
                WriteFile(path, QFileInfo(path).fileName().toLatin1());
            const std::string before = look();
            const QString planted = c.folder + "/.trimvo-replace.journal";
            const auto plant = [&] { WriteFile(planted, journal(version, c.state, c.entries)); };
            const auto setAside = [&] {
                return QDir(c.folder).entryList({".trimvo-replace.journal.set-aside.*"},
                                                QDir::Hidden | QDir::Files);
            };
            const QStringList asideBefore = setAside();

            plant();
            frame_.reset();
            {
                ScriptedMessageBoxes boxes;
                boxes.Expect(QStringLiteral("A journal of files replaced together was not carried out"),
                             platform::IDOK, QStringLiteral("File Error!"));
                MakeFrame();
                boxes.Verify();
                EXPECT_TRUE(boxes.Shown().size() == 1 && boxes.Shown()[0].text.contains(planted));
            }
            EXPECT_EQ(look(), before);
            EXPECT_FALSE(QFile::exists(planted));
            EXPECT_EQ(setAside().size(), asideBefore.size() + 1);

            plant();
            NewController();
            server_->PutFile("zl4_fileinfo.dat", info.ToBytes());
            server_->PutFile("Hotel.w16", project);
            server_->PutFile("Astra.sat", Pattern(1500));
            importedProject = 0;
            {
                ScriptedMessageBoxes boxes; // the fetch reads the journal of BC_Import only
                if (c.folder == import)
                    boxes.Expect(QStringLiteral("A journal of files replaced together was not carried out"));
                ChooseFromControllerMenu(*frame_, cmd::ImportUnknown);
                boxes.Verify();
            }
            EXPECT_EQ(importedProject, 1);
            EXPECT_EQ(ReadAll(import + "/Hotel.w16"), project);
            EXPECT_EQ(look(), before);
            ResetProject();
            projectModified = 0;
            QFile::remove(planted);
        }
    }
}

// An archive import killed once its first file (Hotel.w16) was in place,
// after which a folder came to stand at that name: the journal cannot be
// carried out, and a fetch of another project names the folder and the
// journal rather than failing with the general box.
TEST_F(ControllerFrame, FetchNamesAJournalThatCannotBeCarriedOut) {
    const QString import = Path("BC_Import");
    testing_support::WriteZip(Path("old.zip"),
                              {{"/x/Hotel.w16", "old project"}, {"/x/Hotel.lcn", "old lcn"}});
    testing_support::WriteZip(Path("new.zip"),
                              {{"/x/Hotel.w16", "new project"}, {"/x/Hotel.lcn", "new lcn"}});
    const auto importUntil = [&](const char* archive, int step) {
        return testing_support::ImportArchiveUntil(Path(QLatin1String(archive)), import, step).first;
    };
    ASSERT_EQ(importUntil("old.zip", 0), 0);
    ASSERT_EQ(importUntil("new.zip", 6), -1); // two written, the journal, Hotel.w16 kept and replaced
    ASSERT_EQ(ReadAll(import + "/Hotel.w16"), "new project");
    ASSERT_TRUE(QFile::remove(import + "/Hotel.w16"));
    ASSERT_TRUE(QDir().mkpath(import + "/Hotel.w16"));

    ProjectFileInfo info;
    info.projectFileName = "Other.w16";
    server_->PutFile("zl4_fileinfo.dat", info.ToBytes());
    server_->PutFile("Other.w16", SavedProject(Path("Other.w16")));
    ScriptedMessageBoxes boxes; // at the start, and at the fetch
    for (int shown = 0; shown < 2; ++shown)
        boxes.Expect(QStringLiteral("Files replaced together cannot be put back as they were"),
                     platform::IDOK, QStringLiteral("File Error!"));
    MakeFrame();
    frame_->show();
    ChooseFromControllerMenu(*frame_, cmd::ImportUnknown);
    boxes.Verify();
    ASSERT_EQ(boxes.Shown().size(), 2u);
    for (const auto& box : boxes.Shown()) {
        EXPECT_TRUE(box.text.contains(import + "/Hotel.w16\n")) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(import + "/.trimvo-replace.journal"));
    }
    EXPECT_EQ(importedProject, 0);
    EXPECT_FALSE(QFile::exists(import + "/Other.w16"));
}

// A fetch into a BC_Import that holds the project under a name that differs
// in case writes it there and loads it from there.
TEST_F(ControllerFrame, FetchLoadsTheProjectUnderTheNameItWasWrittenTo) {
    MakeFrame();
    frame_->show();
    ResetProject();
    Header().unitCount = 1;
    Header().busAddress[0] = 7;
    projectPath = Path("Demo.w16");
    ASSERT_TRUE(SaveProjectFile());
    const QByteArray project = ReadAll(Path("Demo.w16"));
    ProjectFileInfo info;
    info.projectFileName = "Demo.w16";
    server_->PutFile("zl4_fileinfo.dat", info.ToBytes());
    server_->PutFile("Demo.w16", project);
    WriteFile(Path("BC_Import/demo.w16"), "an older project");
    ResetProject();
    projectModified = 0;
    ScriptedMessageBoxes boxes; // none: the project opens
    ChooseFromControllerMenu(*frame_, cmd::ImportUnknown);
    boxes.Verify();
    EXPECT_EQ(importedProject, 1);
    EXPECT_EQ(projectPath, Path("BC_Import/demo.w16"));
    EXPECT_EQ(ReadAll(Path("BC_Import/demo.w16")), project);
    EXPECT_FALSE(QFile::exists(Path("BC_Import/Demo.w16")));
    EXPECT_EQ(Header().unitCount, 1);
    EXPECT_EQ(Header().busAddress[0], 7);
}

TEST_F(ControllerFrame, ImportRefusesWhatIsNoProject) {
    MakeFrame();
    ProjectFileInfo hostile;
    hostile.projectFileName = "x.w16";
    QByteArray bytes = hostile.ToBytes();
    bytes.replace(0, 12, QByteArray("../evil.w16\0", 12));
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* box;
    } cases[] = {
        {"no project", [] {}, "There are no project data on the ZL 4 present!"},
        {"names outside the folder", [&] { server_->PutFile("zl4_fileinfo.dat", bytes); },
         "File to be imported cannot be opened!"},
        {"project file missing", [&] { server_->PutFile("zl4_fileinfo.dat", hostile.ToBytes()); },
         "The file \"x.w16\" to be imported cannot be read by the bus controller!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        ScriptedMessageBoxes boxes;
        boxes.Expect(c.box);
        frame_->ImportUnknownProject();
        boxes.Verify();
        EXPECT_EQ(importedProject, 0);
        EXPECT_EQ(untitled, 1);
        frame_->OnTimer();
    }
    EXPECT_FALSE(QFile::exists(Path("evil.w16")));
}

TEST_F(ControllerFrame, IdleCloseAndTransmissionOfferFollowTheClock) {
    MakeFrame();
    UseController();
    Header().unitCount = 1;
    Header().busAddress[0] = 1;
    Card(0, 1).bytes()[29] = 0;
    Header().busAddress[1] = 2;
    Header().unitCount = 2;
    server_->PutFile("replace_status.txt", "Card,1,2,2,3\n");
    server_->statusFlags = 0x02;
    server_->nextSwitching = "010220250615";
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("Next time-shared RF-Channel at the 01.02.2025 at 06:15 !", platform::IDYES);
        boxes.Expect("Base unit Addr.001, Card #2 --> Base unit Addr. 002, Card #3");
        boxes.Expect("Login successfully!", platform::IDOK, "Information");
        frame_->OnControllerLogin();
    }
    frame_->OnTimer();
    EXPECT_EQ(frame_->pane(3)->text(), QStringLiteral(" Online (127.0.0.1)"));
    ASSERT_FALSE(frame_->view()->lines().isEmpty());
    EXPECT_EQ(frame_->view()->lines()[0],
              QStringLiteral("Next time-shared RF-Channel at the 01.02.2025 at 06:15 !"));
    EXPECT_EQ(frame_->view()->positions()[0], QPoint(10, 45));
    EXPECT_EQ(replacementsApplied, 1);
    EXPECT_EQ(Card(0, 1).bytes()[29] & 0x10, 0x10);

    deviceParametersChanged = 1;
    platform::AdvanceClock(170000);
    frame_->OnTimer(); // not yet
    platform::AdvanceClock(11000);
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("Save current data and transmit project on ZL 4?", platform::IDNO,
                     "Programming of ZL 4!");
        frame_->OnTimer();
        frame_->OnTimer(); // asked once
    }
    EXPECT_TRUE(bus::SessionOpen());
    platform::AdvanceClock(289000);
    frame_->OnTimer();
    EXPECT_TRUE(bus::SessionOpen());
    platform::AdvanceClock(2000);
    frame_->OnTimer();
    EXPECT_FALSE(bus::SessionOpen());
    EXPECT_EQ(frame_->pane(3)->text(), QStringLiteral("             OFFLINE"));
    EXPECT_EQ(replacementsApplied, 0);
    EXPECT_EQ(webReplacementsActive, 0);
    EXPECT_EQ(Card(0, 1).bytes()[29] & 0x10, 0);
}

// File › Exit while logged in, with a change that cannot be saved (a folder
// stands at the project's path): the program stays open with the change,
// and the ZL 4 is not offered a project that was not saved.
TEST_F(ControllerFrame, ExitWithAFailedSaveStaysOpenWhileLoggedIn) {
    MakeFrame();
    frame_->show();
    UseController();
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("Login successfully!", platform::IDOK, "Information");
        ChooseFromControllerMenu(*frame_, cmd::Login);
    }
    ASSERT_TRUE(bus::SessionOpen());
    projectPath = Path("Hotel.w16");
    untitled = 0;
    ASSERT_TRUE(QDir().mkpath(projectPath));
    projectModified = 1;
    ScriptedMessageBoxes boxes;
    boxes.Expect("Save current data?", platform::IDYES, "Possible loss of data!");
    boxes.Expect("can not be saved", platform::IDOK);
    ChooseFromMenu(*frame_, QStringLiteral("&File"), cmd::Exit);
    boxes.Verify();
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_EQ(projectModified, 1);
    EXPECT_TRUE(bus::SessionOpen());
    EXPECT_TRUE(QFileInfo(projectPath).isDir());
}

TEST_F(ControllerFrame, TickInsideAnExchangeLeavesTheSessionAlone) {
    MakeFrame();
    UseController();
    server_->faults.splitAnswers = true; // the program waits for every answer's rest
    server_->PutFile("big.dat", QByteArray(5000, 'b'));
    ASSERT_EQ(bus::LoginToBusController(), 0);
    bus::sessionCloseRequest = 1;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        frame_->OnTimer();
    });
    ticker.start();
    EXPECT_EQ(bus::TransferFileWithBusController(0, 0, "big.dat", false), 0);
    ticker.stop();
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(bus::SessionOpen());
    frame_->OnTimer();
    EXPECT_FALSE(bus::SessionOpen());
}

TEST_F(ControllerFrame, DeviceParameterPromptAtTheSecondTick) {
    MakeFrame();
    UseController();
    Header().unitCount = 3;
    QList<int> read;
    int shown = -1;
    frame_->overviewHooks().readUnit = [&](int unit) { read << unit; };
    frame_->overviewHooks().showUnitWindow = [&](int unit) { shown = unit; };
    const char* const question = "Therefor the device parameter of all base units has\nto be read!";

    deviceParamsPromptPending = 1;
    deviceParamsPromptTicks = 0;
    projectModified = 0;
    {
        ScriptedMessageBoxes boxes;
        frame_->OnTimer(); // the first tick asks nothing
        boxes.Verify();
        boxes.Expect(question, platform::IDNO, "Important information!");
        frame_->OnTimer();
        frame_->OnTimer(); // asked once
    }
    EXPECT_EQ(projectModified, 0);
    EXPECT_TRUE(read.isEmpty());

    deviceParamsPromptPending = 1;
    deviceParamsPromptTicks = 0;
    currentUnit = 1;
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(question, platform::IDYES);
        boxes.Expect("Transmit the updated project file to ZL-4?", platform::IDNO, "ZL-4 Synchronication!");
        frame_->OnTimer();
        frame_->OnTimer();
    }
    EXPECT_EQ(read, (QList<int>{0, 1, 2}));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(currentUnit, 1);
    EXPECT_EQ(projectModified, 1);
}

// The login after the controller dropped the session, with no password
// saved: the dialog asks for the password as at the first login, the focus
// in its field, so that typing it logs in again.
TEST_F(ControllerFrame, LoginAfterADroppedSessionAsksForThePasswordAgain) {
    MakeFrame({}, true);
    frame_->show();
    UseController();
    Header().unitCount = 1;
    testing_support::ModalDialogs modals;
    ScriptedMessageBoxes boxes;
    QStringList shown; // password field and focused control of each login
    const auto typePassword = [&](QDialog* dialog) {
        auto* password = dialog->findChild<QLineEdit*>("1856");
        auto* timer106 = dialog->findChild<QTimer*>("timer106"); // places the focus
        ASSERT_TRUE(QTest::qWaitFor([&] { return !timer106->isActive() && dialog->focusWidget(); }, 2000));
        shown << password->text() + u'|' + dialog->focusWidget()->objectName();
        QTest::keyClicks(dialog->focusWidget(), QStringLiteral("secret7"));
        dialog->findChild<QPushButton*>("1")->click();
    };
    for (int login = 0; login < 2; ++login) {
        SCOPED_TRACE(login);
        modals.Expect(QStringLiteral("dialog244"), typePassword);
        boxes.Expect("Login successfully!", platform::IDOK, "Information");
        ChooseFromControllerMenu(*frame_, cmd::Login);
        boxes.Verify();
        EXPECT_TRUE(modals.Done());
        ASSERT_TRUE(bus::SessionOpen());
        if (login == 1) break;
        // The controller goes away; the frame's timer closes the session.
        server_.reset();
        ASSERT_TRUE(QTest::qWaitFor([] { return bus::sessionCloseRequest != 0; }, 3000));
        frame_->OnTimer();
        EXPECT_FALSE(bus::SessionOpen());
        NewController();
    }
    EXPECT_EQ(shown, QStringList({"|1856", "|1856"}));
    EXPECT_EQ(server_->LoginUsers(), QStringList{"installer"});
}

TEST_F(ControllerFrame, RemoteStartOpensTheLoginFilledInForTheUser) {
    ProjectFileInfo info;
    info.projectFileName = "Remote.w16";
    server_->PutFile("zl4_fileinfo.dat", info.ToBytes());
    // A project file the program writes itself.
    {
        MakeFrame();
        ResetProject();
        Header().unitCount = 1;
        projectPath = Path("Remote.w16");
        ASSERT_TRUE(SaveProjectFile());
        server_->PutFile("Remote.w16", ReadAll(Path("Remote.w16")));
        QFile::remove(Path("Remote.w16"));
        frame_.reset();
    }
    WriteFile(Path("remote.zl4"), "127.0.0.1\r\ninstaller\r\nsecret7\r\n");
    MakeFrame({Path("remote.zl4")}, true);
    ASSERT_EQ(remoteStartPending, 1);

    QString shownUser, shownPassword, shownIp;
    bool confirmedByItself = true;
    testing_support::ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog244"), [&](QDialog* dialog) {
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->objectName(), "dialog244");
        confirmedByItself = false;
        shownUser = dialog->findChild<QLineEdit*>("1855")->text();
        shownPassword = dialog->findChild<QLineEdit*>("1856")->text();
        QStringList fields;
        for (auto* edit : dialog->findChild<QWidget*>("1857")->findChildren<QLineEdit*>())
            fields << edit->text();
        shownIp = fields.join('.');
        dialog->findChild<QPushButton*>("1")->click();
    });
    frame_->OnTimer();
    EXPECT_FALSE(confirmedByItself);
    EXPECT_EQ(shownUser, "installer");
    EXPECT_EQ(shownPassword, "secret7");
    EXPECT_EQ(shownIp, "127.0.0.1");
    EXPECT_EQ(remoteStartPending, 0);
    EXPECT_EQ(projectPath, Path("BC_Import/Remote.w16"));
    EXPECT_EQ(controllerPassword[0], 0);
    EXPECT_FALSE(QFile::exists(Path("remote.zl4")));
}

} // namespace
