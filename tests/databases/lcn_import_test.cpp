// The LCN import against simulated cards: the sub-command pages of the
// multi-input cards and the parameter-item list of the routers, names that a
// broadcaster can fill with control bytes and 255 characters, and the merge
// into the editor's selection.
#include "lcn_import_fixture.h"

#include "platform/codepage.h"
#include "project/online_tables.h"
#include "project/project_record.h"

#include <QGroupBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstring>

namespace {

using testing_support::ScriptedMessageBoxes;

// 255 bytes: letters with a control byte and a C1 byte between every ten.
QString LongName() {
    QString name;
    for (int k = 0; name.count(u'\\') < 255 && k < 255; ++k)
        name += (k % 10 == 9) ? (k % 20 == 19 ? QStringLiteral("\\x8A") : QStringLiteral("\\x05"))
                              : QStringLiteral("\\x%1").arg(0x41 + k % 26, 2, 16, QChar('0'));
    return name;
}

TEST_F(LcnImport, ReadsBothCardFamiliesWithCleanNames) {
    Start("unit 1 model=0x6005\n"
          "card 1 type=0x95\n"
          "service 1 0x101 type=1 name=\"Das\\x1F Erste\\x86\"\n"
          "service 1 0x102 type=25 name=\"Arte HD\"\n"
          "service 1 0x103 type=2 name=\"Radio\\x0D\\x0A Eins\"\n"
          "service 1 0x104 type=12 name=Data\n"
          "service 1 0x105 type=1 name=\"\\x0B\\x8A\"\n"
          "card 2 type=0xF8\n"
          "service 2 0x201 name=" +
          LongName() +
          "\n"
          "service 2 0x202 name=\"Das\\x1F Erste\\x86\"\n");
    project::Header().unitCount = 1;
    project::Header().busAddress[0] = 1;
    project::Unit(0).unitType = project::kUnitTypeQ8;
    project::Card(0, 0).cardType = 0x95;
    project::Card(0, 1).cardType = 0xF8;
    project::Card(0, 2).cardType = 0x61;
    Stream("Sat In 1", 1, 0x01, 0x95);
    Stream("Router B", 1, 0x82, 0xF8);
    Stream("Packet", 1, 0x03, 0x61);

    dlg_ = std::make_unique<LCN_ImportDlg>();
    dlg_->OnInitDialog();
    ASSERT_EQ(dlg_->Transponders().size(), 3u);
    EXPECT_STREQ(dlg_->Transponders()[0].name, "Packet"); // sorted by name
    EXPECT_TRUE(dlg_->Transponders()[0].notReadable);

    // Ticking the card that cannot list its services is undone at the next tick.
    ScriptedMessageBoxes boxes;
    boxes.Expect("The plug-in card for this transponder does not\nsupport the reading of LCN-Informations!",
                 platform::IDOK, "Information");
    dlg_->Tick(Index("Packet"), true);
    dlg_->OnTimer();
    boxes.Verify();
    EXPECT_EQ(dlg_->Transponders()[0].item->checkState(0), Qt::Unchecked);

    dlg_->Tick(Index("Sat In 1"), true);
    dlg_->Tick(Index("Router B"), true);
    dlg_->OnTimer();
    dlg_->OnRead();
    boxes.Verify();

    // Router B (input 2 by tag 65) comes first by name: its long name is cut
    // to the selection's 30 characters without a control byte.
    ASSERT_EQ(dlg_->Grid()->rowCount() - LCN_ImportDlg::kFirstRow, 5);
    const QString longName = Row(0)[0];
    EXPECT_EQ(longName.size(), 30);
    EXPECT_EQ(longName.left(12), "ABCDEFGHIKLM");
    for (QChar ch : longName)
        EXPECT_TRUE(ch.unicode() >= 0x20 && (ch.unicode() < 0x80 || ch.unicode() > 0x9F))
            << int(ch.unicode());
    EXPECT_EQ(Row(0).mid(1), QStringList({"SD-TV", "513", "1026", "1"}));
    EXPECT_EQ(Row(1), QStringList({"Das Erste", "SD-TV", "514", "1026", "1"}));
    // The multi-input card (input 1 by sub-command 0x50): type 12 and an
    // empty name are left out.
    EXPECT_EQ(Row(2), QStringList({"Das Erste", "SD-TV", "257", "1025", "1"}));
    EXPECT_EQ(Row(3), QStringList({"Arte HD", "HD-TV", "258", "1025", "1"}));
    EXPECT_EQ(Row(4), QStringList({"Radio Eins", "Radio", "259", "1025", "1"}));
    EXPECT_EQ(dlg_->Grid()->item(LCN_ImportDlg::kFirstRow + 1, 0)->background().color(), QColor(Qt::white));
    EXPECT_EQ(dlg_->Grid()->item(LCN_ImportDlg::kFirstRow + 2, 0)->background().color(),
              QColor(240, 240, 240));
    EXPECT_EQ(dlg_->findChild<QGroupBox*>("2295")->title(), "Read in LCN-Informations (5 Programs)");
    if (qEnvironmentVariableIsSet("TRIMVO_SHOTS")) {
        dlg_->show();
        dlg_->grab().save(qEnvironmentVariable("TRIMVO_SHOTS") + "/lcn-import.png");
    }

    // A second read finds the same services: no new rows.
    dlg_->OnRead();
    EXPECT_EQ(dlg_->Grid()->rowCount() - LCN_ImportDlg::kFirstRow, 5);

    // Import into a selection that already holds "Arte HD" as SD-TV.
    std::vector<project::LcnService> selection = {{0, "Arte HD", 1, 258, 1025, 1}, {0, "Zebra", 1, 9, 9, 9}};
    dlg_->selection = &selection;
    boxes.Expect("4 new LCN-Informations were imported!\n\n1 record was contained already in the database!",
                 platform::IDOK, "Information");
    dlg_->accept();
    boxes.Verify();
    ASSERT_EQ(selection.size(), 6u);
    EXPECT_EQ(selection[0].name, longName);
    EXPECT_EQ(selection[1].name, "Arte HD");
    EXPECT_EQ(selection[1].type, 2); // now HD-TV
    EXPECT_EQ(selection[5].name, "Zebra");
}

TEST_F(LcnImport, SilentCardEndsOnlyItsTransponder) {
    Start("unit 1 model=0x6005 silent\n"
          "card 1 type=0x95\n"
          "unit 2 model=0x6005\n"
          "card 1 type=0xC0\n");
    project::Header().unitCount = 2;
    project::Header().busAddress[0] = 1;
    project::Header().busAddress[1] = 2;
    project::Card(0, 0).cardType = 0x95;
    project::Card(1, 0).cardType = 0xC0;
    Stream("A silent", 1, 0x01, 0x95);
    Stream("B answers", 2, 0x01, 0xC0);
    dlg_ = std::make_unique<LCN_ImportDlg>();
    dlg_->OnInitDialog();

    ScriptedMessageBoxes boxes;
    boxes.Expect("Please select one transponder!", platform::IDOK, "Information");
    dlg_->OnRead();
    boxes.Expect("No LCN-Informations for import present!", platform::IDOK, "Information");
    dlg_->accept();
    boxes.Verify();

    dlg_->Tick(0, true);
    dlg_->Tick(1, true);
    boxes.Expect("Device with bus address 1 does not reply!", platform::IDNO, "Interface Error!");
    dlg_->OnRead();
    boxes.Verify();
    // The three sample services of input 1 of the card that answered.
    ASSERT_EQ(dlg_->Grid()->rowCount() - LCN_ImportDlg::kFirstRow, 3);
    EXPECT_EQ(Row(0)[0], "Service 1.1");
}

} // namespace
