// The time-shared RF channels: the card lists, the typed times and the
// switching entries as the record holds them.
#include "services/modem_config_zeit_pat_dlg.h"

#include "app/project/channel_table.h"
#include "app/project/project_record.h"
#include "platform/codepage.h"
#include "tests/app/qt_app_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <gtest/gtest.h>

using namespace project;
using platform::SetFieldText;

namespace {

class ZeitPatTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ResetProject();
        savedTable_ = channelTable;
        savedRows_ = channelRowCount;
        channelTable = {};
        SetFieldText(channelTable[0].label, "K 5");
        SetFieldText(channelTable[1].label, "K 7");
        channelRowCount = 2;
        Header().unitCount = 1;
        Header().busAddress[0] = 12;
        Unit(0).unitType = kUnitTypeQ8;
        // Two cards share K 5; K 7 has one card only.
        AddCard(0, 0x4C, "K 5", "Sport 1");
        AddCard(1, 0x4C, "K 5", "Sport 2");
        AddCard(2, 0x4C, "K 7", "News");
    }
    void TearDown() override {
        channelTable = savedTable_;
        channelRowCount = savedRows_;
        ResetProject();
    }
    static void AddCard(int slot, uint8_t type, const char* label, const char* name) {
        CardRecord& c = Card(0, slot);
        c.cardType = type;
        SetFieldText(c.outputChannel, label);
        SetFieldText(c.programNameA, name);
    }
    ChannelTable savedTable_;
    int savedRows_ = 0;
};

TEST_F(ZeitPatTest, OnlySharedChannelsAreListed) {
    std::vector<TimeSharedCard> reference, switching;
    BuildCardLists(reference, switching);
    ASSERT_EQ(switching.size(), 2u);
    EXPECT_EQ(switching[0].name, "Sport 1");
    EXPECT_EQ(switching[1].slotByte, 2);
    EXPECT_EQ(switching[1].busAddress, 12);
    EXPECT_TRUE(reference.empty());
}

TEST_F(ZeitPatTest, TypedTimesBecomeMinutesOfTheDay) {
    struct Case {
        const char* text;
        int minutes;
    } cases[] = {{"730", 450}, {"07:30", 450}, {"0:05", 5}, {"24:00", 0}, {"07:75", 495}, {"2359", 1439}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseSwitchingTime(c.text), c.minutes) << c.text;
}

TEST_F(ZeitPatTest, SwitchingsAreSortedAndStoredLittleEndian) {
    BusController().controllerType = 1;
    ModemConfigZeitPatDlg dlg;
    auto* first = dlg.findChild<QComboBox*>("1360");
    auto* third = dlg.findChild<QComboBox*>("1362");
    first->setCurrentIndex(2); // Sport 2
    dlg.findChild<QLineEdit*>("1478")->setText("10:00");
    third->setCurrentIndex(1); // Sport 1
    dlg.findChild<QLineEdit*>("1480")->setText("800");
    dlg.findChild<QPushButton*>("1")->click();

    // Worked out by hand: 08:00 = 480 = 0x01E0, 10:00 = 600 = 0x0258.
    const uint8_t expected[24] = {12, 1, 0xE0, 0x01, 0, 0, 0, 0, 12, 2, 0x58, 0x02};
    EXPECT_EQ(std::memcmp(BusController().timeShared[0], expected, 24), 0);

    // Reopened, the entry shows as stored.
    ModemConfigZeitPatDlg again;
    EXPECT_EQ(again.findChild<QLineEdit*>("1478")->text(), "8:00");
    EXPECT_EQ(again.findChild<QComboBox*>("1360")->currentIndex(), 1);
    EXPECT_FALSE(again.findChild<QLineEdit*>("1479")->isEnabled());
}

TEST_F(ZeitPatTest, NoFirstSwitchingClearsTheTimeReferenceExceptOnTheNetworkedModel) {
    // A card that gives the time of day on K 5 (its name at +852), slot 4.
    AddCard(3, 0x6B, "K 5", "");
    std::strcpy(reinterpret_cast<char*>(Card(0, 3).bytes() + 852), "Clock");
    for (uint8_t type : {uint8_t(1), uint8_t(3)}) {
        BusController().controllerType = type;
        BusController().timeReferenceAddress = 12;
        BusController().timeReferenceSlot = 4;
        ModemConfigZeitPatDlg dlg;
        EXPECT_EQ(dlg.findChild<QComboBox*>("1359")->currentText(), "K 5 - Clock");
        dlg.findChild<QPushButton*>("1")->click();
        EXPECT_EQ(BusController().timeReferenceAddress, type == 3 ? 12 : 0) << int(type);
    }
}

} // namespace
