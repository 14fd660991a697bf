// The network dialog offscreen: what it stores in the project header.
#include "databases/netzwerk_dlg.h"
#include "databases_fixture.h"

#include "app/project/project_record.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <cstring>

using namespace project;

namespace {

class NetworkDialog : public DatabasesTest {
protected:
    void SetUp() override {
        DatabasesTest::SetUp();
        ResetProject();
        Header().busControllerPresent = 1;
        BusController().controllerType = 2;
        Header().unitCount = 1;
        Header().busAddress[0] = 7;
        Card(0, 1).cardType = 0x78;
        std::strcpy(Card(0, 1).programNameA, "Zulu");
        std::strcpy(Card(0, 1).programNameB, "Alpha");
        AddStream("First", 0x47, 0x40, 0x00);
        AddStream("Terrestrial", 0x50, 0x60, 0xFB);
        AddStream("Second", 0x48, 0x20, 0x00);
    }
    static void AddStream(const char* name, uint8_t high, uint8_t low, uint8_t cardType) {
        OutputStreamEntry& e = g_project.outputStreams[g_project.outputStreamCount++];
        std::strcpy(e.name, name);
        e.freqHigh = high;
        e.freqLow = low;
        e.srHigh = 0x69;
        e.modulation = 3;
        e.cardType = cardType;
    }
    template <typename W> static W* Find(QWidget* dialog, int id) {
        W* w = dialog->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static uint32_t StaticRow(int r) {
        uint32_t v = 0;
        std::memcpy(&v, Header().staticNetworkEntries[r], 4);
        return v;
    }
};

TEST_F(NetworkDialog, StaticOrderFlagsAndIdsAreStored) {
    testing_support::ScriptedMessageBoxes boxes;
    NetzwerkDLG d;
    d.show();
    Find<QCheckBox>(&d, 1243)->click(); // static: the cards are to be programmed afterwards
    // Transponders sorted by name, channel B carrying 0x80.
    auto* combo = Find<QComboBox>(&d, 1670);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Alpha"));
    // COFDM outputs stay out of the static list.
    auto* grid = Find<QTableWidget>(&d, 1669);
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(2, 4)->text(), QStringLiteral("474,0"));
    EXPECT_EQ(grid->item(2, 5)->text(), QStringLiteral("6,900"));
    EXPECT_EQ(grid->item(2, 6)->text(), QStringLiteral("64 QAM"));
    grid->setCurrentCell(3, 1);
    Find<QPushButton>(&d, 1667)->click(); // one up
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("Second"));
    EXPECT_EQ(grid->item(2, 0)->text(), QStringLiteral("1"));

    Find<QCheckBox>(&d, 1248)->click();
    Find<QLineEdit>(&d, 1242)->setText(QStringLiteral("1A"));
    Find<QLineEdit>(&d, 1241)->setText(QStringLiteral("Kabel"));
    boxes.Expect(QStringLiteral("The current NIT-configuration\nwas programmed not yet in the ZL 3!"),
                 platform::IDNO);
    boxes.Expect(QStringLiteral("Please use now the function 'Program System'"));
    d.accept();
    boxes.Verify();
    EXPECT_EQ(Header().nitOptions, 0x03);
    EXPECT_EQ(Header().networkId, 0x1A);
    EXPECT_STREQ(Header().networkName, "Kabel");
    EXPECT_EQ(Header().nitParams[0], 7);
    EXPECT_EQ(Header().nitParams[1], 0x82);
    EXPECT_EQ(Header().nitParams[2], 2);
    EXPECT_EQ(StaticRow(0), 0x482u);
    EXPECT_EQ(StaticRow(1), 0x474u);
}

TEST_F(NetworkDialog, IdWithoutNumberIsRefusedAndKept) {
    Header().networkId = 0x55;
    testing_support::ScriptedMessageBoxes boxes;
    NetzwerkDLG d;
    d.show();
    EXPECT_EQ(Find<QLineEdit>(&d, 1242)->text(), QStringLiteral("0055"));
    Find<QLineEdit>(&d, 1242)->setText(QStringLiteral("xy"));
    boxes.Expect(QStringLiteral("hexadecimal"));
    d.accept();
    boxes.Verify();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Header().networkId, 0x55);
    d.reject();
}

TEST_F(NetworkDialog, StaticListIsCutAt112RowsWithOneMessage) {
    while (g_project.outputStreamCount < kOutputStreamEntries)
        AddStream("More", 0x60, 0x00, 0x00);
    Header().nitOptions = 0x01;
    Header().busControllerPresent = 0;
    testing_support::ScriptedMessageBoxes boxes;
    NetzwerkDLG d;
    d.show();
    boxes.Expect(QStringLiteral(
        "The static CABLE-NIT holds at most 112 transport streams!\n\nThe last 7 are left out."));
    boxes.Expect(QStringLiteral("Please use now the function 'Program System'"));
    Find<QCheckBox>(&d, 1243)->click(); // unchecks
    Find<QCheckBox>(&d, 1243)->click(); // checks again: the static list changed
    d.accept();
    boxes.Verify();
    EXPECT_EQ(Header().nitParams[2], 112);
    EXPECT_EQ(StaticRow(111), 0x600u);
    EXPECT_EQ(StaticRow(0), 0x474u);
}

} // namespace
