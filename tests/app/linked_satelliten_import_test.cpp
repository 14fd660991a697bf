// BC_Import/Satelliten, or BC_Import itself, a link to a folder outside the
// data folder: neither the fetch from the bus controller nor the archive
// import puts a file through it. The box names the link, and nothing changes anywhere.
#include "project/project_file_info.h"
#include "tests/app/controller_frame_fixture.h"
#include "tests/support/folder_identities.h"
#include "tests/support/message_boxes.h"
#include "tests/support/zip_writer.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace linked_satelliten_import_test {

using namespace controller_frame_test;
using testing_support::ScriptedMessageBoxes;

// The fetch, then the archive import, each chosen in its menu, with
// Satelliten linked, and with the import folder itself linked (in either
// spelling: names match without regard to case).
TEST_F(ControllerFrame, NoFetchOrArchiveImportWritesThroughALinkedImportFolder) {
    const QByteArray project = SavedProject(Path("Hotel.w16"));
    MakeFrame();
    frame_->show();

    ProjectFileInfo info;
    info.projectFileName = "Hotel.w16";
    info.satelliteNames = QStringList{"Astra"};
    info.fileNames = QStringList{"lcn_database.dat"};
    server_->PutFile("zl4_fileinfo.dat", info.ToBytes());
    server_->PutFile("Hotel.w16", project);
    server_->PutFile("Astra.sat", "the controller's Astra");
    server_->PutFile("lcn_database.dat", "the controller's LCN database");
    const QString zip = Path("Hotel.zip");
    testing_support::WriteZip(zip, {{"/x/Hotel.w16", project},
                                    {"/x/Satelliten/Astra.sat", "the archive's Astra"},
                                    {"/x/Satelliten/lcn_database.dat", "the archive's LCN database"}});
    frame_->SetFileChooser([&zip](bool, const QString&, const QString&) { return zip; });

    // One box each: the fetch stops before anything is fetched that could not
    // be put in place, the login too.
    for (const char* linked : {"BC_Import/Satelliten", "BC_Import", "bc_import"}) {
        SCOPED_TRACE(linked);
        QTemporaryDir outsideDir;
        const QString outside = outsideDir.path();
        const bool whole = !QString::fromLatin1(linked).contains(u'/');
        const QString satellites = whole ? outside + "/Satelliten" : outside;
        WriteFile(satellites + "/Astra.sat", "the outside Astra");
        WriteFile(satellites + "/lcn_database.dat", "the outside LCN database");
        WriteFile(outside + "/tmp/replace_status.txt", "Card,1,2,2,3\n");
        QDir(Path("BC_Import")).removeRecursively();
        WriteFile((whole ? outside : Path("BC_Import")) + "/Hotel.w16", "the old project");
        const QString link = Path(linked);
        ASSERT_TRUE(QFile::link(outside, link));
        const QString importFolder = whole ? link : Path("BC_Import");
        const std::string outsideBefore = testing_support::FolderIdentities(outside);
        const std::string importBefore = testing_support::FolderIdentities(importFolder);
        const struct {
            const char* what;
            QString menu;
            int command;
        } imports[] = {
            {"Import unknown project", QStringLiteral("&Bus controller"), cmd::ImportUnknown},
            {"Import project archive", QStringLiteral("&File"), cmd::ImportArchive},
        };
        for (const auto& c : imports) {
            SCOPED_TRACE(c.what);
            importedProject = importedSatDatabaseActive = 0;
            bus::CloseSession(); // each fetch logs in
            ScriptedMessageBoxes boxes;
            boxes.Expect(QStringLiteral("the way to them passes the link\n\n%1\n\n").arg(link),
                         platform::IDOK, QStringLiteral("File Error!"));
            ChooseFromMenu(*frame_, c.menu, c.command);
            boxes.Verify();
            EXPECT_EQ(importedProject, 0);
            EXPECT_EQ(importedSatDatabaseActive, 0);
            EXPECT_EQ(testing_support::FolderIdentities(outside), outsideBefore);
            EXPECT_EQ(testing_support::FolderIdentities(importFolder), importBefore);
        }
        QFile::remove(link);
    }
}

} // namespace linked_satelliten_import_test
