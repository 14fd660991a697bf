// The start puts BC_Import back in order: a journal acts only on entries
// inside its own folder, never through a link to a folder.
#include "project/import_folder.h"
#include "project/project_document.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/folder_identities.h"
#include "tests/support/message_boxes.h"
#include "tests/support/replace_journal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace import_folder_test {

using testing_support::PlantedJournal;
using testing_support::PlantedJournalEntry;
using testing_support::ScriptedMessageBoxes;

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every entry below `root` but those under `skipped`, links not followed:
// its kind, identity and bytes.
std::string Tree(const QString& root, const QString& skipped) {
    QStringList seen;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(skipped + '/')) continue;
        struct stat st = {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QFile file(path);
        const QByteArray bytes =
            S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        seen << QStringLiteral("%1 %2 %3:%4 %5")
                    .arg(path)
                    .arg(st.st_mode)
                    .arg(st.st_dev)
                    .arg(st.st_ino)
                    .arg(QString::fromLatin1(bytes));
    }
    seen.sort();
    return seen.join(u'\n').toStdString();
}

class ImportFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        saved_ = project::programDirectory;
        project::programDirectory = data_;
        ASSERT_TRUE(QDir().mkpath(import_));
    }
    void TearDown() override { project::programDirectory = saved_; }

    // Victim.w16 and a marked old file of it in the folder beside the data folder.
    void PutVictim() {
        QDir(beside_).removeRecursively();
        WriteFile(victim_, "Victim.w16");
        WriteFile(marked_, "marked");
    }
    // A journal whose one entry `target` leads to Victim.w16: when `present`,
    // the marked file is put back over it, else it goes as a new file.
    QByteArray VictimJournal(const QByteArray& target, bool present) const {
        PlantedJournalEntry e;
        e.flags = present ? 1 : 0;
        if (present)
            testing_support::UseIdentityOf(marked_, e.oldDevice, e.oldInode);
        else
            testing_support::UseIdentityOf(victim_, e.newDevice, e.newInode);
        e.target = target;
        e.fresh = ".Victim.w16.trimvo-new.BBBBBB";
        e.old = ".Victim.w16.trimvo-old.AAAAAA";
        return PlantedJournal(2, 'P', {e});
    }

    QTemporaryDir dir_;
    const QString data_ = dir_.filePath("data");
    const QString import_ = data_ + "/BC_Import";
    const QString beside_ = dir_.filePath("beside");
    const QString victim_ = beside_ + "/Victim.w16";
    const QString marked_ = beside_ + "/.Victim.w16.trimvo-old.AAAAAA";
    QString saved_;
};

// Journals the start finds in BC_Import that would act through a link to a
// folder beside the data folder, and what the program did not write under a
// journal's name: none is carried out, each is set aside with a box, and
// nothing outside BC_Import changes.
TEST_F(ImportFolderTest, AJournalIsSetAsideUnlessItIsTheProgramsOwnAndActsOnlyInItsFolder) {
    const QString journal = import_ + "/.trimvo-replace.journal";
    // An entry under link_out, which leads to the folder beside.
    const auto throughLink = [&](bool present) {
        WriteFile(journal, VictimJournal("link_out/Victim.w16", present));
    };
    const auto setAside = [&] {
        return QDir(import_)
            .entryList({".trimvo-replace.journal.set-aside.*"},
                       QDir::AllEntries | QDir::Hidden | QDir::System)
            .size();
    };
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"an old file put back through a folder link", [&] { throughLink(true); }},
        {"a new file removed through a folder link", [&] { throughLink(false); }},
        {"a link", [&] { ASSERT_TRUE(QFile::link(victim_, journal)); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0); }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(journal)); }},
        {"a file over 16 MB",
         [&] {
             QFile file(journal);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(16 * 1024 * 1024 + 1));
         }},
        {"another user's",
         [&] {
             throughLink(false);
             ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), 65534, 65534), 0);
         }},
    };
    ASSERT_TRUE(QFile::link("../../beside", import_ + "/link_out"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string_view(c.what) == "another user's" && !root) continue; // only root gives a file away
        PutVictim();
        WriteFile(data_ + "/Demo.w16", "Demo.w16");
        c.plant();
        const std::string before = Tree(dir_.path(), import_);
        const qsizetype asideBefore = setAside();
        {
            ScriptedMessageBoxes boxes;
            boxes.Expect(QStringLiteral("A journal of files replaced together was not carried out"),
                         platform::IDOK, QStringLiteral("File Error!"));
            project::RecoverImportFolder();
            boxes.Verify();
            EXPECT_TRUE(!boxes.Shown().empty() && boxes.Shown()[0].text.contains(journal));
        }
        EXPECT_EQ(Tree(dir_.path(), import_), before);
        struct stat st = {};
        EXPECT_NE(::lstat(QFile::encodeName(journal).constData(), &st), 0);
        EXPECT_EQ(setAside(), asideBefore + 1);
    }
}

// BC_Import/Satelliten, or the import folder itself (in either spelling), a
// link to the folder beside: the journal found through it lies there. The
// start names it and changes nothing there.
TEST_F(ImportFolderTest, AJournalReachedThroughALinkedFolderIsLeftAlone) {
    for (const QString& linked :
         {QStringLiteral("BC_Import/Satelliten"), QStringLiteral("BC_Import"), QStringLiteral("bc_import")}) {
        SCOPED_TRACE(linked.toStdString());
        PutVictim();
        WriteFile(beside_ + "/.trimvo-replace.journal", VictimJournal("Victim.w16", true));
        QDir(import_).removeRecursively();
        const QString link = data_ + "/" + linked;
        QDir().mkpath(QFileInfo(link).path());
        ASSERT_TRUE(QFile::link(linked.contains(u'/') ? "../../beside" : "../beside", link));
        const std::string before = Tree(dir_.path(), import_);
        {
            ScriptedMessageBoxes boxes;
            boxes.Expect(
                QStringLiteral("A journal of files replaced together was not carried out: its folder "
                               "is reached through a link"),
                platform::IDOK, QStringLiteral("File Error!"));
            project::RecoverImportFolder();
            boxes.Verify();
        }
        EXPECT_EQ(Tree(dir_.path(), import_), before);
        QFile::remove(link);
    }
}

// Every way in below BC_Import, with BC_Import (in either spelling), its tmp
// or its Satelliten a link to the folder beside: each names the link and
// leaves everything out there as it was. The data folder's own Satelliten is
// the user's and is written where its link leads.
TEST_F(ImportFolderTest, NoWayInPutsAnythingThroughALinkedFolder) {
    project::ResetProject();
    struct KeepProjectPath {
        QString path = project::projectPath;
        int untitled = project::untitled;
        ~KeepProjectPath() {
            project::projectPath = path;
            project::untitled = untitled;
        }
    } keep;
    const struct {
        const char* what;
        std::function<bool(const QString& file)> write;
    } ways[] = {
        {"write", [](const QString& file) { return bool(project::WriteImportFile(file, "new")); }},
        {"remove", [](const QString& file) { return project::RemoveImportFile(file); }},
        {"rename", [](const QString& file) { return project::RenameImportFile(file, file + ".renamed"); }},
        {"save of the project",
         [](const QString& file) {
             project::projectPath = file;
             project::untitled = 0;
             return project::SaveProject();
         }},
    };
    for (const char* linked : {"BC_Import", "bc_import", "BC_Import/tmp", "BC_Import/Satelliten"}) {
        SCOPED_TRACE(linked);
        QDir(import_).removeRecursively();
        const QString link = data_ + "/" + linked;
        QDir().mkpath(QFileInfo(link).path());
        ASSERT_TRUE(QFile::link(beside_, link));
        for (const auto& way : ways) {
            SCOPED_TRACE(way.what);
            PutVictim();
            const std::string before = testing_support::FolderIdentities(beside_);
            ScriptedMessageBoxes boxes;
            boxes.Expect(QStringLiteral("the way to them passes the link\n\n%1\n\n").arg(link),
                         platform::IDOK, QStringLiteral("File Error!"));
            EXPECT_FALSE(way.write(link + "/Victim.w16"));
            boxes.Verify();
            EXPECT_EQ(testing_support::FolderIdentities(beside_), before);
        }
        QFile::remove(link);
    }

    PutVictim();
    ASSERT_TRUE(QFile::link(beside_, data_ + "/Satelliten"));
    ScriptedMessageBoxes none;
    ASSERT_TRUE(project::WriteImportFile(data_ + "/Satelliten/Victim.w16", "new"));
    QFile victim(victim_);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("new"));
}

} // namespace import_folder_test
