// Transmit sends the project's own LCN table, under the name the project
// gives it, however the file beside the project is spelled.
#include "project/project_file_info.h"
#include "tests/app/controller_frame_fixture.h"

#include <gtest/gtest.h>

namespace transmit_lcn_sidecar_test {

using namespace controller_frame_test;

// other/Demo.w16 with its table spelled other/Demo.LCN, and another
// project's Demo.lcn in the program folder.
TEST_F(ControllerFrame, TransmitSendsTheProjectsOwnLcnTableSpelledInOtherCase) {
    MakeFrame();
    frame_->show();
    UseController();
    Header().unitCount = 1;
    Header().nitOptions = 0x80;
    QDir().mkpath(Path("other"));
    projectPath = Path("other/Demo.w16");
    ASSERT_TRUE(SaveProjectFile());
    const QByteArray own = "[LCN-Tab]\r\n1;1025;1;28106;Das Erste;1\r\n";
    WriteFile(Path("other/Demo.LCN"), own);
    WriteFile(Path("Demo.lcn"), "[LCN-Tab]\r\n9;1;1;1;another project;1\r\n");
    ResetProject();
    ASSERT_EQ(LoadProjectFile(Path("other/Demo.w16")), 1);
    TransmitFromTheMenu(*frame_);
    EXPECT_EQ(server_->FileNames(), (QStringList{"Demo.lcn", "Demo.w16", "zl4_fileinfo.dat"}));
    EXPECT_EQ(server_->File("Demo.lcn"), own);
    ProjectFileInfo sent;
    ASSERT_TRUE(ProjectFileInfo::FromBytes(server_->File("zl4_fileinfo.dat"), &sent));
    EXPECT_EQ(sent.fileNames, QStringList{"Demo.lcn"});
}

} // namespace transmit_lcn_sidecar_test
