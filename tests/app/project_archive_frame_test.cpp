#include "app/main_frame.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/app/main_frame_fixture.h"
#include "tests/support/archive_import_child.h"
#include "tests/support/gui_app.h"
#include "tests/support/hostile_files.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/zip_writer.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QMap>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace project;
using testing_support::HostileFiles;
using testing_support::ModalDialogs;
using testing_support::ScriptedMessageBoxes;

namespace {

struct ArchiveFrameTest : frame_test::MainFrameTest {
    void SetUp() override {
        ResetProject();
        MainFrameTest::SetUp();
        importedProject = importedSatDatabaseActive = 0;
    }
    void TearDown() override {
        ResetProject();
        projectPath.clear();
        importedProject = importedSatDatabaseActive = 0;
        for (auto& r : recentProjects)
            r.clear();
    }
};

// Archives the project for `customer` as an untitled one: saved first, under
// the name the frame's file chooser gives, then archived.
void ArchiveAsNew(CMainFrame& frame, const char* customer) {
    platform::SetFieldText(Header().customerName1, customer);
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The project file will be saved first!"));
    boxes.Expect(QStringLiteral("Project file successfully archived!"));
    untitled = 1;
    frame.action(cmd::ArchiveProject)->trigger();
    boxes.Verify();
}

TEST_F(ArchiveFrameTest, ArchiveThenImportOpensTheProjectFromTheImportFolder) {
    auto frame = makeFrame();
    ASSERT_TRUE(frame->action(cmd::ArchiveProject)->isEnabled());
    ASSERT_TRUE(frame->action(cmd::ImportArchive)->isEnabled());

    // An untitled project is saved first; cancelling that ends the command.
    untitled = 1;
    frame->SetFileChooser([](bool, const QString&, const QString&) { return QString(); });
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The project file will be saved first!"), platform::IDOK,
                     QStringLiteral("Information!"));
        frame->action(cmd::ArchiveProject)->trigger();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.zip"}).isEmpty());

    const QString project = dir.filePath(QStringLiteral("Hotel.w16"));
    const QString zip = dir.filePath(QStringLiteral("Hotel.zip"));
    QString proposal;
    frame->SetFileChooser([&](bool save, const QString& offered, const QString&) {
        if (save && offered.endsWith(QLatin1String(".zip"))) proposal = offered;
        return save && !offered.endsWith(QLatin1String(".zip")) ? project : zip;
    });
    platform::SetFieldText(Header().customerName1, "Hotel am See");
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The project file will be saved first!"));
        boxes.Expect(QStringLiteral("Project file successfully archived!"), platform::IDOK,
                     QStringLiteral("Information!"));
        frame->action(cmd::ArchiveProject)->trigger();
    }
    EXPECT_EQ(proposal, zip);
    ASSERT_TRUE(QFile::exists(zip));

    ResetProject();
    frame->action(cmd::ImportArchive)->trigger();
    const QString imported = dir.filePath(QStringLiteral("BC_Import/Hotel.w16"));
    EXPECT_EQ(projectPath, imported);
    EXPECT_STREQ(Header().customerName1, "Hotel am See");
    EXPECT_EQ(importedProject, 1);
    EXPECT_EQ(importedSatDatabaseActive, 1);
}

// An import killed (kill -9) while it puts its files in place, here when the
// first of them has been replaced: the next start puts the old set back whole
// before it reads anything, and the project loads as it was.
TEST_F(ArchiveFrameTest, TheNextStartMendsAnImportKilledHalfway) {
    auto frame = makeFrame();
    const QString project = dir.filePath(QStringLiteral("Hotel.w16"));
    QString zip;
    frame->SetFileChooser([&](bool save, const QString& offered, const QString&) {
        return save && !offered.endsWith(QLatin1String(".zip")) ? project : zip;
    });
    const auto archive = [&](const char* customer, const QString& name) {
        zip = dir.filePath(name);
        ArchiveAsNew(*frame, customer);
    };
    archive("Hotel alt", QStringLiteral("old.zip"));
    archive("Hotel neu", QStringLiteral("new.zip"));
    const QString import = dir.filePath(QStringLiteral("BC_Import"));
    const auto importUntil = [&](const QString& archived, int step) {
        return testing_support::ImportArchiveUntil(dir.filePath(archived), import, step);
    };
    const auto contents = [&] {
        QMap<QString, QByteArray> files;
        QDirIterator it(import, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            files.insert(it.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return files;
    };
    ASSERT_EQ(importUntil(QStringLiteral("old.zip"), 0).first, 0);
    const auto oldSet = contents();
    // Every step: each file written, the journal, each file moved aside and
    // put in place, the commit, each old file dropped, the journal dropped.
    const int steps = importUntil(QStringLiteral("new.zip"), 0).second;
    const int files = (steps - 3) / 4;
    ASSERT_GE(files, 2);
    ASSERT_EQ(steps, 4 * files + 3);
    ASSERT_NE(contents(), oldSet);
    ASSERT_EQ(importUntil(QStringLiteral("old.zip"), 0).first, 0);
    ASSERT_EQ(importUntil(QStringLiteral("new.zip"), files + 4).first, -1);
    frame.reset();
    ResetProject();

    frame = makeFrame({import + QStringLiteral("/Hotel.w16")});
    EXPECT_EQ(contents(), oldSet);
    EXPECT_STREQ(Header().customerName1, "Hotel alt");
}

// An import killed once its first file is in place, after which a folder
// comes to stand at that file's name: the old file cannot be put back, and
// the journal stays. The next start and every import after it name the folder
// in the way and the journal; once the folder is gone, the import goes through.
TEST_F(ArchiveFrameTest, AJournalThatCannotBeCarriedOutIsNamedWithTheFileInTheWay) {
    auto frame = makeFrame();
    QString project;
    QString zip;
    const auto choose = [&](CMainFrame& f) {
        f.SetFileChooser([&](bool save, const QString& offered, const QString&) {
            return save && !offered.endsWith(QLatin1String(".zip")) ? project : zip;
        });
    };
    choose(*frame);
    // Two archives of Hotel.w16, and one of another project.
    for (const auto& [customer, name] :
         {std::pair{"Hotel alt", "old"}, std::pair{"Hotel neu", "new"}, std::pair{"Hotel drei", "other"}}) {
        project = dir.filePath(QLatin1String(name) == "other" ? "Other.w16" : "Hotel.w16");
        zip = dir.filePath(QLatin1String(name) + ".zip");
        ArchiveAsNew(*frame, customer);
    }
    const QString import = dir.filePath(QStringLiteral("BC_Import"));
    const auto importUntil = [&](const QString& archived, int step) {
        return testing_support::ImportArchiveUntil(dir.filePath(archived), import, step).first;
    };
    ASSERT_EQ(importUntil(QStringLiteral("old.zip"), 0), 0);
    // Killed before the second file is moved aside: the first is in place,
    // its old file kept beside it under the program's mark.
    int files = 0;
    for (QDirIterator it(import, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++files;
    ASSERT_EQ(importUntil(QStringLiteral("new.zip"), files + 4), -1);
    QDirIterator kept(import, {QStringLiteral(".*.trimvo-old.*")}, QDir::Files | QDir::Hidden,
                      QDirIterator::Subdirectories);
    ASSERT_TRUE(kept.hasNext());
    kept.next();
    const QString name = kept.fileName().mid(1, kept.fileName().size() - 1 - 18);
    const QString blocked = kept.fileInfo().absolutePath() + "/" + name;
    const QString journal = import + QStringLiteral("/.trimvo-replace.journal");
    ASSERT_TRUE(QFile::exists(journal));
    ASSERT_TRUE(QFile::remove(blocked));
    ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
    frame.reset();
    ResetProject();

    const auto expectNamed = [&](const std::function<void()>& act) {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Files replaced together cannot be put back as they were"),
                     platform::IDOK, QStringLiteral("File Error!"));
        act();
        boxes.Verify();
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_TRUE(boxes.Shown()[0].text.contains(blocked)) << boxes.Shown()[0].text.toStdString();
        EXPECT_TRUE(boxes.Shown()[0].text.contains(journal)) << boxes.Shown()[0].text.toStdString();
    };
    expectNamed([&] { frame = makeFrame(); });
    choose(*frame);
    zip = dir.filePath(QStringLiteral("other.zip")); // names no file the folder stands at
    for (int again = 0; again < 2; ++again)
        expectNamed([&] { frame->action(cmd::ImportArchive)->trigger(); });
    EXPECT_EQ(importedProject, 0);
    EXPECT_TRUE(QFile::exists(journal));
    EXPECT_TRUE(QFileInfo(blocked).isDir());

    // Moved away, the old file is put back and the import goes through.
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    {
        ScriptedMessageBoxes none;
        frame->action(cmd::ImportArchive)->trigger();
    }
    EXPECT_EQ(importedProject, 1);
    EXPECT_STREQ(Header().customerName1, "Hotel drei");
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_TRUE(QFileInfo(blocked).isFile());
}

// Common zip tools list each folder before its files ("C:/Trimvo/" before
// "C:/Trimvo/p.w16"): the folders are passed over and the files imported.
TEST_F(ArchiveFrameTest, FolderEntriesArePassedOver) {
    auto frame = makeFrame();
    platform::SetFieldText(Header().customerName1, "Hotel am See");
    QByteArray image;
    ASSERT_TRUE(BuildProjectImage(image, 7));
    ResetProject();
    const QString zip = dir.filePath(QStringLiteral("folders.zip"));
    testing_support::WriteZip(zip, {{"C:/", ""},
                                    {"C:/Trimvo/", ""},
                                    {"C:/Trimvo/p.w16", image},
                                    {"C:/Trimvo/Satelliten/", ""},
                                    {"C:/Trimvo/Satelliten/Astra.sat", "db"},
                                    {"C:\\Trimvo\\BC_Import\\", ""}});
    frame->SetFileChooser([&](bool, const QString&, const QString&) { return zip; });
    {
        ScriptedMessageBoxes noBoxes;
        frame->action(cmd::ImportArchive)->trigger();
        noBoxes.Verify();
    }
    EXPECT_EQ(projectPath, dir.filePath(QStringLiteral("BC_Import/p.w16")));
    EXPECT_STREQ(Header().customerName1, "Hotel am See");
    EXPECT_EQ(importedProject, 1);
    QFile database(dir.filePath(QStringLiteral("BC_Import/Satelliten/Astra.sat")));
    ASSERT_TRUE(database.open(QIODevice::ReadOnly));
    EXPECT_EQ(database.readAll(), "db");
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("BC_Import")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("p.w16"), QStringLiteral("Satelliten")}));
}

// An archive cut short, a FIFO nobody writes to and a link to a terminal are
// each refused at once with the archive's own box, and nothing is loaded.
TEST_F(ArchiveFrameTest, FailedImportsSaySoAndLoadNothing) {
    auto frame = makeFrame();
    const QString zip = dir.filePath(QStringLiteral("bad.zip"));
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PK\x03\x04 cut short");
    file.close();
    HostileFiles hostile(dir.path());
    for (const QString& path : {zip, hostile.Fifo(QStringLiteral("fifo.zip")),
                                hostile.TerminalLink(QStringLiteral("terminal.zip"))}) {
        SCOPED_TRACE(path.toStdString());
        frame->SetFileChooser([&](bool, const QString&, const QString&) { return path; });
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The project archive could not be opened!"), platform::IDOK,
                     QStringLiteral("Information!"));
        hostile.Guarded([&] { frame->action(cmd::ImportArchive)->trigger(); });
        boxes.Verify();
        EXPECT_EQ(importedProject, 0);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("BC_Import"))));
    }
}

// A file beside the project that the import would refuse (here an LCN table
// larger than one can be) is named, and no archive is written: the program
// never writes an archive it cannot read back.
TEST_F(ArchiveFrameTest, ArchiveRefusesAFileTheImportWouldRefuse) {
    auto frame = makeFrame();
    const QString project = dir.filePath(QStringLiteral("Hotel.w16"));
    const QString zip = dir.filePath(QStringLiteral("Hotel.zip"));
    frame->SetFileChooser([&](bool, const QString& offered, const QString&) {
        return offered.endsWith(QLatin1String(".zip")) ? zip : project;
    });
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The project file will be saved first!"));
        boxes.Expect(QStringLiteral("Project file successfully archived!"));
        frame->action(cmd::ArchiveProject)->trigger();
    }
    ASSERT_TRUE(QFile::remove(zip));
    const QString lcn = dir.filePath(QStringLiteral("Hotel.lcn"));
    QFile table(lcn);
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    ASSERT_TRUE(table.resize(platform::kMaxSettingsFileSize + 1)); // sparse
    table.close();
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The archive could not be created!\n\n%1\n\nThis file is larger than a "
                                    "project archive may hold.")
                         .arg(lcn),
                     platform::IDOK, QStringLiteral("Attention!"));
        frame->action(cmd::ArchiveProject)->trigger();
        boxes.Verify();
    }
    EXPECT_FALSE(QFile::exists(zip));
    EXPECT_FALSE(QFile::exists(zip + QStringLiteral(".part")));
}

// A name that leads to no regular file is refused in one box that gives the
// name as the user chose it (not the terminal a link leads to), whether the
// project is saved there or archived there, and an import whose files cannot
// all be put in place changes nothing in BC_Import and loads nothing.
TEST_F(ArchiveFrameTest, ANameThatIsNoRegularFileIsRefusedOnceUnderItsChosenName) {
    auto frame = makeFrame();
    HostileFiles hostile(dir.path());
    QString chosen = hostile.TerminalLink(QStringLiteral("terminal.w16"));
    frame->SetFileChooser([&](bool, const QString&, const QString&) { return chosen; });
    const auto refused = [&](const QString& name) {
        return QStringLiteral(
                   "The file cannot be saved:\n\n%1\n\nThis is no regular file; it was left unchanged.")
            .arg(name);
    };
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(refused(chosen), platform::IDOK, QStringLiteral("File Error!"));
        hostile.Guarded([&] { frame->action(cmd::FileSaveAs)->trigger(); });
        boxes.Verify();
    }
    chosen = dir.filePath(QStringLiteral("Hotel.w16"));
    frame->action(cmd::FileSaveAs)->trigger();
    ASSERT_EQ(projectPath, chosen);
    for (const QString& zip :
         {hostile.TerminalLink(QStringLiteral("terminal.zip")), hostile.Fifo(QStringLiteral("pipe.zip"))}) {
        SCOPED_TRACE(zip.toStdString());
        chosen = zip;
        ScriptedMessageBoxes boxes;
        boxes.Expect(refused(zip), platform::IDOK, QStringLiteral("File Error!"));
        hostile.Guarded([&] { frame->action(cmd::ArchiveProject)->trigger(); });
        boxes.Verify();
    }

    chosen = dir.filePath(QStringLiteral("Hotel.zip"));
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Project file successfully archived!"));
        frame->action(cmd::ArchiveProject)->trigger();
    }
    const QString import = dir.filePath(QStringLiteral("BC_Import"));
    ASSERT_TRUE(QDir().mkpath(import));
    QFile old(import + QStringLiteral("/Hotel.w16"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old project");
    old.close();
    HostileFiles importFolder(import);
    const QString settings = importFolder.Fifo(QStringLiteral("trimvo_pc.cfg"));
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(refused(settings), platform::IDOK, QStringLiteral("File Error!"));
        importFolder.Guarded([&] { frame->action(cmd::ImportArchive)->trigger(); });
        boxes.Verify();
    }
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old project");
    EXPECT_EQ(QDir(import).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Hotel.w16"), QStringLiteral("trimvo_pc.cfg")}));
    EXPECT_EQ(importedProject, 0);
    EXPECT_EQ(projectPath, dir.filePath(QStringLiteral("Hotel.w16")));
}

// The file dialogs the two menu commands open name what they are for.
TEST_F(ArchiveFrameTest, ArchiveFileDialogsCarryTheirTitles) {
    auto frame = makeFrame();
    const QString project = dir.filePath(QStringLiteral("Hotel.w16"));
    frame->SetFileChooser([&](bool, const QString&, const QString&) { return project; });
    frame->action(cmd::FileSaveAs)->trigger();
    ASSERT_EQ(projectPath, project);
    frame->SetFileChooser({});

    const struct {
        int command;
        const char* title;
        QFileDialog::AcceptMode mode;
    } cases[] = {{cmd::ArchiveProject, "Projektarchiv speichern unter", QFileDialog::AcceptSave},
                 {cmd::ImportArchive, "Projektarchiv importieren", QFileDialog::AcceptOpen}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.title);
        ScriptedMessageBoxes noBoxes;
        ModalDialogs modals;
        modals.Expect(QStringLiteral("fileDialog"), [&](QDialog* d) {
            auto* dialog = static_cast<QFileDialog*>(d);
            EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(k.title));
            EXPECT_EQ(dialog->acceptMode(), k.mode);
            EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Projektarchive (*.zip)")});
            dialog->reject();
        });
        frame->action(k.command)->trigger();
        modals.Verify();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.zip"}).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("BC_Import"))));
}

} // namespace

namespace {

TEST_F(ArchiveFrameTest, CardChannelListIsWrittenWhereChosen) {
    auto frame = makeFrame();
    Header().unitCount = 1;
    Card(0, 0).cardType = 0x70;
    std::strcpy(Card(0, 0).programNameA, "Das Erste");
    const QString target = dir.filePath(QStringLiteral("out/list.bes"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    QString offered;
    frame->SetFileChooser([&](bool save, const QString& proposal, const QString&) {
        EXPECT_TRUE(save);
        offered = proposal;
        return target;
    });
    frame->action(cmd::ExportCardChannels)->trigger();
    EXPECT_EQ(offered, QDir(programDirectory).filePath(QStringLiteral("*.bes")));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("1; 1;1; ; ;0,0 MHz;Das Erste;\r\n1;81;"));

    // The next dialog starts where the last export went; a folder cannot be written.
    frame->SetFileChooser([&](bool, const QString& proposal, const QString&) {
        offered = proposal;
        return dir.filePath(QStringLiteral("out"));
    });
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The file can not be saved!\n\nPerhaps the file is write protected!"),
                     platform::IDOK, QStringLiteral("File Error!"));
        frame->action(cmd::ExportCardChannels)->trigger();
    }
    EXPECT_EQ(offered, dir.filePath(QStringLiteral("out/*.bes")));

    // A FIFO is refused in a box of its own, and only that.
    HostileFiles hostile(dir.path());
    const QString fifo = hostile.Fifo(QStringLiteral("out/pipe.bes"));
    frame->SetFileChooser([&](bool, const QString&, const QString&) { return fifo; });
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("This is no regular file; it was left unchanged."), platform::IDOK,
                     QStringLiteral("File Error!"));
        frame->action(cmd::ExportCardChannels)->trigger();
        boxes.Verify();
    }
}

} // namespace
