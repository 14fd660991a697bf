// BC_Import/Satelliten a link to a folder elsewhere: the start carries out no
// journal there, but the program's own new files that never went in place
// go, as in any folder the program writes.
#include "project/import_folder.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace linked_satelliten_start_test {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(LinkedSatelliten, TheStartRemovesTheProgramsTemporariesThere) {
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString outside = dir.filePath("outside");
    WriteFile(outside + "/Astra.sat", "astra");
    WriteFile(outside + "/.Astra.sat.trimvo-new.Ab12Cd", "cut short");
    WriteFile(outside + "/.Astra.sat.backup", "the user's");
    ASSERT_TRUE(QDir().mkpath(data + "/BC_Import"));
    ASSERT_TRUE(QFile::link("../../outside", data + "/BC_Import/Satelliten"));
    const QString savedDirectory = project::programDirectory;
    project::programDirectory = data;
    {
        testing_support::ScriptedMessageBoxes boxes; // none: no journal there
        project::RecoverImportFolder();
        boxes.Verify();
    }
    project::programDirectory = savedDirectory;
    EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::Hidden),
              QStringList({".Astra.sat.backup", "Astra.sat"}));
}

} // namespace linked_satelliten_start_test
