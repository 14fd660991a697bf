// Files the user names for the log book and the time test: one chosen below
// BC_Import while BC_Import is a link to a folder elsewhere is refused with
// the box that names the link, and nothing is written anywhere; one chosen
// elsewhere is written as before.
#include "platform/codepage.h"
#include "platform/keys.h"
#include "project/channel_table.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "services/logbuch_dlg.h"
#include "services/modem_config_zeit_pat_dlg.h"
#include "tests/support/folder_identities.h"
#include "tests/support/message_boxes.h"
#include "tests/support/qt_app_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace user_files_behind_link_test {

using namespace project;
using testing_support::FolderIdentities;
using testing_support::ScriptedMessageBoxes;

class UserFilesBehindLink : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ResetProject();
        savedTable_ = channelTable;
        savedRows_ = channelRowCount;
        savedDirectory_ = programDirectory;
        ASSERT_TRUE(QDir().mkpath(data_));
        programDirectory = data_;
        ASSERT_TRUE(QFile::link(outside_, data_ + "/BC_Import"));
        QFile project(outside_ + "/Demo.w16");
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
        project.write("the outside folder's project");
    }
    void TearDown() override {
        platform::SetKeyHeld(platform::HeldKey::Q, false);
        traceEnabled = 0;
        channelTable = savedTable_;
        channelRowCount = savedRows_;
        programDirectory = savedDirectory_;
        ResetProject();
    }
    // A time reference card on a channel two cards share, so that the time
    // test has a card to ask.
    static void PlanTimeReference() {
        channelTable = {};
        platform::SetFieldText(channelTable[0].label, "K 5");
        channelRowCount = 1;
        Header().unitCount = 1;
        Header().busAddress[0] = 12;
        Unit(0).unitType = kUnitTypeQ8;
        for (int slot : {0, 1, 3}) {
            Card(0, slot).cardType = slot == 3 ? 0xD1 : 0x4C;
            platform::SetFieldText(Card(0, slot).outputChannel, "K 5");
        }
        std::strcpy(reinterpret_cast<char*>(Card(0, 3).bytes() + 852), "Clock");
        BusController().timeReferenceAddress = 12;
        BusController().timeReferenceSlot = 4;
    }

    QTemporaryDir dir_;
    QTemporaryDir outsideDir_;
    const QString data_ = dir_.filePath("data");
    const QString outside_ = outsideDir_.path();
    ChannelTable savedTable_;
    int savedRows_ = 0;
    QString savedDirectory_;
};

TEST_F(UserFilesBehindLink, ARefusedTargetWritesNothingAndAnotherIsWritten) {
    const struct {
        const char* what;
        const char* name;
        // Chooses `target` in the writer's file dialog and writes there.
        std::function<void(const QString& target)> write;
    } writers[] = {
        {"log book Save", "card.log",
         [](const QString& target) {
             Card(0, 0).cardType = 0x95;
             LogbuchDlg dlg;
             dlg.chooseSaveFile = [target](const QString&) { return target; };
             dlg.findChild<QPushButton*>("1613")->click();
         }},
        {"time test", "time.tst",
         [](const QString& target) {
             PlanTimeReference();
             traceEnabled = 1;
             ModemConfigZeitPatDlg dlg;
             dlg.chooseTestFile = [target] { return target; };
             // Q held ends the test before the first read: the log is only opened.
             platform::SetKeyHeld(platform::HeldKey::Q, true);
             auto* test = dlg.findChild<QPushButton*>("1382");
             ASSERT_FALSE(test->isHidden());
             test->click();
             platform::SetKeyHeld(platform::HeldKey::Q, false);
         }},
    };
    const QString link = data_ + "/BC_Import";
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        const std::string outsideBefore = FolderIdentities(outside_);
        const std::string dataBefore = FolderIdentities(data_);
        {
            ScriptedMessageBoxes boxes;
            boxes.Expect(QStringLiteral("the way to them passes the link\n\n%1\n\n").arg(link),
                         platform::IDOK, QStringLiteral("File Error!"));
            w.write(link + "/" + QLatin1String(w.name));
            boxes.Verify();
        }
        EXPECT_EQ(FolderIdentities(outside_), outsideBefore);
        EXPECT_EQ(FolderIdentities(data_), dataBefore);

        const QString elsewhere = data_ + "/" + QLatin1String(w.name);
        {
            ScriptedMessageBoxes none;
            w.write(elsewhere);
        }
        EXPECT_TRUE(QFileInfo(elsewhere).isFile());
    }
}

} // namespace user_files_behind_link_test
