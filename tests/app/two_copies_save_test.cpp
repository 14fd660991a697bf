// Two copies of the program on one project file: File > Save in this window
// never replaces what the other copy saved since this window opened the file
// without the user's answer. The other copy is a process of its own.
#include "tests/app/controller_frame_fixture.h"
#include "tests/app/main_frame_fixture.h"
#include "tests/support/message_boxes.h"

#include <QFile>
#include <QProcess>

namespace {

using namespace project;
using controller_frame_test::ChooseFromMenu;
using controller_frame_test::ReadAll;
using testing_support::ScriptedMessageBoxes;

const QString kChanged =
    QStringLiteral("The project file was changed on disk since this window read or last saved it");
const QString kTitle = QStringLiteral("Possible loss of data!");

// The other copy opens `path`, gives the bus controller `type` and saves.
void SaveInAnotherCopy(const QString& path, int type) {
    QProcess child;
    child.start(QStringLiteral(TRIMVO_BINARY_DIR "/tests/project_save_child"), {path, QString::number(type)});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray said = child.readAllStandardError();
    EXPECT_FALSE(said.contains("box:")) << said.toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0);
}

struct TwoCopiesOfOneProject : frame_test::OpenMainFrameTest {
    QString path;
    QString chosen;
    void SetUp() override {
        OpenMainFrameTest::SetUp();
        path = dir.filePath(QStringLiteral("Demo.w16"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TRIMVO_SOURCE_DIR "/resources/demo/Demo.w16"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        chosen = path;
        frame->SetFileChooser([this](bool, const QString&, const QString&) { return chosen; });
        Open();
        ASSERT_EQ(BusController().controllerType, 3); // ZL 4
    }
    void Open() {
        ChooseFromMenu(*frame, QStringLiteral("&File"), cmd::FileOpen);
        ASSERT_EQ(projectPath, chosen);
    }
    void Save() { ChooseFromMenu(*frame, QStringLiteral("&File"), cmd::FileSave); }
};

// The other copy sets ZL 3 and saves; this window, still on ZL 4, saves after
// it. Cancel, Save As and Overwrite each do what they say, and only that.
TEST_F(TwoCopiesOfOneProject, ASaveOverTheOtherCopysSaveAsksFirst) {
    SaveInAnotherCopy(path, 2);
    const QByteArray theirs = ReadAll(path);

    frame->OnProjectChanged();
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(kChanged, platform::IDCANCEL, kTitle);
        boxes.Expect(QStringLiteral("Nothing was saved"), platform::IDOK, QStringLiteral("Information!"));
        Save();
    }
    EXPECT_EQ(ReadAll(path), theirs);
    EXPECT_EQ(BusController().controllerType, 3);
    EXPECT_EQ(projectModified, 1);
    EXPECT_EQ(projectPath, path);

    // Save As: this window's project goes under the name chosen; theirs stays.
    chosen = dir.filePath(QStringLiteral("Mine.w16"));
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(kChanged, platform::IDNO, kTitle);
        Save();
    }
    EXPECT_EQ(ReadAll(path), theirs);
    EXPECT_EQ(projectPath, chosen);
    EXPECT_EQ(projectModified, 0);
    EXPECT_TRUE(frame->windowTitle().contains(QStringLiteral("Mine.w16")))
        << frame->windowTitle().toStdString();
    EXPECT_NE(ReadAll(chosen), theirs);

    // A file this window wrote itself is saved again without a question.
    {
        ScriptedMessageBoxes none;
        Save();
    }

    // Overwrite: back on the shared file (ZL 3 now), which the other copy
    // changes once more (ZL 2) before this window saves.
    chosen = path;
    Open();
    ASSERT_EQ(BusController().controllerType, 2);
    SaveInAnotherCopy(path, 1);
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(kChanged, platform::IDYES, kTitle);
        Save();
    }
    Open();
    EXPECT_EQ(BusController().controllerType, 2);

    // A file gone since is simply written anew.
    ASSERT_TRUE(QFile::remove(path));
    {
        ScriptedMessageBoxes none;
        Save();
    }
    EXPECT_TRUE(QFile::exists(path));
}

} // namespace
