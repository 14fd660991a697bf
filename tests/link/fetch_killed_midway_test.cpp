// A fetch from the bus controller killed while it puts its files in place:
// the next start leaves the old set or the new one, whole.
#include "project/import_folder.h"
#include "project/project_file_info.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fetch_killed_midway_test {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every entry below `root`, hidden ones too: a link as where it leads, a
// file with its bytes.
QMap<QString, QByteArray> Tree(const QString& root) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QFile file(path);
        tree.insert(QDir(root).relativeFilePath(path),
                    info.isSymLink()                 ? "-> " + QFile::encodeName(info.symLinkTarget())
                    : info.isDir()                   ? QByteArray("/")
                    : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                     : QByteArray("<unreadable>"));
    }
    return tree;
}

// The fetch in a process of its own, ended at `step` (0: never): its exit
// code, -1 when it was ended.
int FetchUntil(const QString& program, const QString& held, int step) {
    QProcess child;
    child.start(QStringLiteral(TRIMVO_BINARY_DIR "/tests/fetch_child"),
                {program, held, QString::number(step)});
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_TRUE(child.readAllStandardError().isEmpty());
    return child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode();
}

// The satellite database lies where a link the user keeps in Satelliten
// leads, and the fetch writes through it; killed at any step, the next start
// finishes or undoes the swap there as in BC_Import.
TEST(FetchKilledMidway, TheNextStartLeavesTheOldSetOrTheNewWhole) {
    QTemporaryDir dir;
    const QString program = dir.filePath("data");
    const QString held = dir.filePath("controller");
    project::ProjectFileInfo info;
    info.projectFileName = "Hotel.w16";
    info.satelliteNames = QStringList{"Astra"};
    info.fileNames = QStringList{"lcn_database.dat"};
    WriteFile(held + "/zl4_fileinfo.dat", info.ToBytes());
    WriteFile(held + "/Hotel.w16", "new project");
    WriteFile(held + "/Astra.sat", "new astra");
    WriteFile(held + "/lcn_database.dat", "new lcn");
    const auto startOld = [&] {
        QDir(program).removeRecursively();
        WriteFile(program + "/BC_Import/Hotel.w16", "old project");
        WriteFile(program + "/BC_Import/Satelliten/lcn_database.dat", "old lcn");
        WriteFile(program + "/kept/Astra.sat", "old astra");
        ASSERT_TRUE(QFile::link("../../kept/Astra.sat", program + "/BC_Import/Satelliten/Astra.sat"));
    };
    startOld();
    const QMap<QString, QByteArray> oldSet = Tree(program);
    ASSERT_EQ(FetchUntil(program, held, 0), 0);
    const QMap<QString, QByteArray> newSet = Tree(program);
    ASSERT_EQ(newSet.value("kept/Astra.sat"), "new astra");
    ASSERT_EQ(newSet.value("BC_Import/Satelliten/Astra.sat"), oldSet.value("BC_Import/Satelliten/Astra.sat"));
    ASSERT_EQ(newSet.value("BC_Import/Hotel.w16"), "new project");

    const QString savedDirectory = project::programDirectory;
    project::programDirectory = program;
    int seenOld = 0;
    int seenNew = 0;
    int step = 1;
    for (;; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        startOld();
        const int status = FetchUntil(program, held, step);
        if (status == 0) break; // the fetch has fewer steps
        ASSERT_EQ(status, -1);
        testing_support::ScriptedMessageBoxes boxes; // none
        project::RecoverImportFolder();
        boxes.Verify();
        const QMap<QString, QByteArray> after = Tree(program);
        EXPECT_TRUE(after == oldSet || after == newSet) << QStringList(after.keys()).join(u' ').toStdString();
        seenOld += after == oldSet;
        seenNew += after == newSet;
    }
    project::programDirectory = savedDirectory;
    // Four files written, the journal, three moved aside and four put in
    // place, the commit, three old ones dropped, the journal dropped.
    EXPECT_GT(step, 12);
    EXPECT_GT(seenOld, 0);
    EXPECT_GT(seenNew, 0);
}

} // namespace fetch_killed_midway_test
