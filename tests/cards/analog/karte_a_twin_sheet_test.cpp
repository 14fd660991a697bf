// The two-channel analog modulator sheet, opened from the unit overview's
// rows and run against the simulated cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/karte_a_twin_page.h"
#include "cards/analog/karte_a_twin_sheet.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstring>
#include <functional>

using namespace project;

namespace unit_test {
namespace {

using testing_support::On;
using testing_support::WaitFor;

// One satellite card and two four-channel cards. Cards 2 and 3 differ only in hw, 0x3F against
// 0x40, so they sit on either side of the limit from which the sheet accepts the new sound-carrier
// pairs. The tests count slots from 0, so card 3 is slot 2.
const char kTwinCards[] = "unit 1 model=0x6005\n"
                          "  card 1 type=0x50 hw=1 sw=12 sound=6.50,6.258 clock=20:15\n"
                          "  card 2 type=0x58 hw=0x3F sw=0x12\n"
                          "  card 3 type=0x58 hw=0x40 sw=0x12\n";

// setText emits textChanged but not textEdited, so a handler that listens for typing does not run
// from here.
void Set(QWidget* page, int number, const char* text) {
    On<QLineEdit>(page, number)->setText(QString::fromUtf8(text));
}

// setCurrentIndex does not emit activated. Where the sheet has to react as it does to a user's
// choice, the test emits that signal itself after selecting.
void Select(QWidget* page, int number, int index) {
    On<QComboBox>(page, number)->setCurrentIndex(index);
}

class AnalogTwinSheetTest : public testing_support::CardSheetTest<Karte_A_TWIN_Sheet> {
protected:
    AnalogTwinSheetTest()
        : CardSheetTest(kTwinCards, "dialog168", kUnitTypeQ8, testing_support::LeftOpen::Closed) {}
    void SetUp() override {
        CardSheetTest::SetUp();
        serviceControls = 1; // output frequencies may be typed
    }
    // serviceControls is a global; left at 1 it would carry over into later tests of the same
    // process.
    void TearDown() override {
        serviceControls = 0;
        CardSheetTest::TearDown();
    }
    // Returns a copy, so a card taken before an action keeps its old bytes and can be compared
    // with a second call afterwards.
    headend_sim::Card Stored(int slot) { return SimCard(slot); }
};

// Both channels and the options of a satellite card, programmed, against the
// record image and the switching block worked out by hand; then read back
// into an empty record.
TEST_F(AnalogTwinSheetTest, BothChannelsAndOptionsReachTheCardAndComeBack) {
    Open(0, QStringLiteral("A-Twin 50"), [&](Karte_A_TWIN_Sheet& s) {
        EXPECT_EQ(s.PageCount(), 3) << "two channels and the options";
        EXPECT_FALSE(s.OirtHardware()->isVisible());
        // Reading fills the fields from the card, so it has to come before the edits or it would
        // overwrite them.
        s.ReadButton()->click();
        QWidget* a = s.ChannelPage(0);
        QWidget* b = s.ChannelPage(1);
        Set(a, 1255, "1234");
        Select(a, 1256, 3); // input 4
        Set(a, 1257, "5,5");
        Set(a, 1258, "5,742");
        Select(a, 1259, 1);
        Select(a, 1260, 1);
        Select(a, 1263, 2); // joint stereo
        // The deviation list falls by 1 dB per entry: entry 3 is 0 dB, stored as 112 (0x70), and
        // entry 12 is -9 dB, stored as 103 (0x67).
        Select(a, 1264, 3); // 0 dB
        On<QCheckBox>(a, 1261)->setChecked(true);
        Set(a, 1262, "471,25");
        s.Tabs()->setCurrentIndex(1);
        Set(b, 1255, "1567");
        Select(b, 1256, 0);
        Set(b, 1257, "6,5");
        Set(b, 1258, "6,258");
        Select(b, 1259, 2);
        Select(b, 1260, 2);
        Select(b, 1263, 3);  // automatic
        Select(b, 1264, 12); // -9 dB
        On<QCheckBox>(b, 1261)->setChecked(false);
        Set(b, 1262, "479,25");
        s.Tabs()->setCurrentIndex(2);
        Karte_A_Twin_Page_opt* o = s.OptionsPage();
        o->switching->setChecked(true);
        o->time1->setText(QStringLiteral("9:30"));
        o->time2->setText(QStringLiteral("18:05"));
        o->satFrequency->setText(QStringLiteral("987"));
        s.ProgramButton()->click();
        EXPECT_EQ(On<QLabel>(&s, 1103)->text(), "The card is restarted!") << "left standing";
        o->update->click();
        // 20:15 is the clock given to card 1 in kTwinCards. The answer may arrive after the click
        // has returned, hence the wait.
        EXPECT_TRUE(WaitFor([&] { return o->vpsTime->text() == "20:15"; }))
            << o->vpsTime->text().toStdString();
        Close(s);
    });
    // Channel A +26-+39: type, 1234 MHz, flags (input 4), 5,500, 5,742, audio
    // (500 kHz, Weg. Panda, joint stereo), 0 dB, 471,2 MHz, input, subtype.
    // Channel B +833-+841: 1567 MHz, flags (off), 6,500, 6,258, audio (Weg.
    // Panda, J17, automatic), -9 dB; +848-+851: 479,2 MHz, input, spare.
    const std::array<uint8_t, 28> image = {0x00, 0x50, 0x34, 0x12, 0x03, 0x00, 0x55, 0x42, 0x57, 0x52,
                                           0x70, 0x12, 0x47, 0x03, 0x00, 0x67, 0x15, 0x10, 0x00, 0x65,
                                           0x58, 0x62, 0xF4, 0x67, 0x92, 0x47, 0x00, 0x00};
    // Frequencies and carriers are decimal digits packed two to a byte, low byte first: 5,742
    // becomes 42 57. The output frequency keeps one decimal, so 471,25 is cut to 4712 and stored
    // as 12 47.
    headend_sim::Card card = Stored(0);
    EXPECT_EQ(card.parameters, image);
    // On/off, the switch times (hours before minutes), 987 MHz low byte first.
    EXPECT_EQ(card.classic.Block(0xA0).toHex(), "01093018058709");
    EXPECT_STREQ(Card(0, 0).outputChannel, "K 21");
    EXPECT_STREQ(Card(0, 0).outputChannelB, "K 22");

    // With the record wiped, whatever it holds later can only have come from the card. The type is
    // put back because the row is opened as an A-Twin 50 again.
    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    Card(0, 0).cardType = 0x50;
    Window().ShowUnit();
    Open(0, QStringLiteral("A-Twin 50"), [&](Karte_A_TWIN_Sheet& s) {
        s.ReadButton()->click();
        EXPECT_EQ(s.OptionsPage()->time1->text(), "09:30");
        EXPECT_EQ(s.OptionsPage()->satFrequency->text(), "987");
        EXPECT_EQ(On<QLineEdit>(s.ChannelPage(1), 1257)->text(), "6,500");
        Close(s);
    });
    const uint8_t* r = Card(0, 0).bytes();
    // The card's 28 bytes are one run, but the record holds them in three pieces: index 1 lies at
    // 26, index 15 at 818 + 15 = 833 and index 24 at 824 + 24 = 848.
    for (int i = 1; i <= 14; ++i)
        EXPECT_EQ(r[25 + i], image[size_t(i)]) << "+" << 25 + i;
    for (int i = 15; i <= 23; ++i)
        EXPECT_EQ(r[818 + i], image[size_t(i)]) << "+" << 818 + i;
    for (int i = 24; i <= 27; ++i)
        EXPECT_EQ(r[824 + i], image[size_t(i)]) << "+" << 824 + i;
    EXPECT_EQ(r[254], 1);
    // The record keeps the minutes before the hours, the reverse of the block sent to the card:
    // 9:30 is 30 at +255 and 09 at +256.
    EXPECT_EQ(r[256], 0x09);
    EXPECT_EQ(r[255], 0x30);
}

// A refused carrier names its channel, shows that channel's page and sends
// nothing.
TEST_F(AnalogTwinSheetTest, RefusedCarrierOfChannelBKeepsItsPage) {
    Open(0, QStringLiteral("A-Twin 50"), [&](Karte_A_TWIN_Sheet& s) {
        s.ReadButton()->click();
        const headend_sim::Card before = Stored(0);
        Set(s.ChannelPage(1), 1258, "4,9");
        testing_support::ScriptedMessageBoxes boxes;
        // The box is answered while the click is still running, so it must be announced
        // beforehand.
        boxes.Expect("The 2. sound carrier is invalid!", platform::IDOK, "Wrong input (Channel B)!");
        s.ProgramButton()->click();
        boxes.Verify();
        // The test never selects a tab here, so the sheet itself must have brought up channel B.
        EXPECT_EQ(s.ActivePage(), 1);
        EXPECT_EQ(Stored(0).parameters, before.parameters);
        boxes.Expect("The 2. sound carrier is invalid!", platform::IDOK, "Wrong input (Channel B)!");
        Close(s);
        boxes.Verify();
        EXPECT_TRUE(s.isVisible());
        // Close would refuse the carrier again; reject leaves the sheet without that check.
        s.reject();
    });
}

// The four-channel card: 1B follows the channel chosen for 1A, and the new
// sound-carrier pairs need the new hardware.
TEST_F(AnalogTwinSheetTest, FourChannelCardFollowsChannel1AAndChecksItsHardware) {
    Open(2, QStringLiteral("A-Twin 58"), [&](Karte_A_TWIN_Sheet& s) {
        ASSERT_EQ(s.PageCount(), 4);
        EXPECT_EQ(s.Tabs()->tabText(3), "Channel 2B");
        s.ReadButton()->click();
        EXPECT_TRUE(s.OirtHardware()->isChecked()) << "firmware 0x40 has the new hardware";
        QWidget* a = s.ChannelPage(0);
        QWidget* b = s.ChannelPage(1);
        QComboBox* channel = On<QComboBox>(a, 1424);
        const struct {
            int entry;
            QString label;
            QString frequency;
        } cases[] = {{10, channel->itemText(11), QString()}, {2, QStringLiteral("free"), QString()}};
        // Entry 10 makes 1B show the label of the next entry, 11, while entry 2 makes it show
        // "free". The order matters: the frequency check below relies on entry 2 being chosen
        // last.
        for (const auto& c : cases) {
            channel->setCurrentIndex(c.entry);
            Q_EMIT channel->activated(c.entry);
            ASSERT_TRUE(WaitFor([&] { return On<QLabel>(b, 1266)->text() == c.label; }))
                << On<QLabel>(b, 1266)->text().toStdString();
        }
        // Entry 2 puts 1B 7,0 MHz above 1A.
        const double a1 = On<QLineEdit>(a, 1262)->text().replace(',', '.').toDouble();
        EXPECT_DOUBLE_EQ(On<QLineEdit>(b, 1262)->text().replace(',', '.').toDouble(), a1 + 7.0);

        Select(a, 1271, 0); // 5,500 MHz takes 5,742 with it
        Q_EMIT On<QComboBox>(a, 1271)->activated(0);
        EXPECT_EQ(On<QComboBox>(a, 1272)->currentText(), "5,742 MHz");
        Select(b, 1271, 1);
        Select(b, 1272, 2);
        s.ProgramButton()->click();
        Close(s);
    });
    // The information block: the card's bytes +396 and +401, the four pairs.
    const QByteArray block = Stored(2).classic.Block(0xA4);
    ASSERT_EQ(block.size(), 10);
    // The pairs are stored as the leading two digits of the carriers: 5,500 and 5,742 MHz chosen
    // for 1A give 55 57, followed by the two for 1B.
    EXPECT_EQ(block.mid(1, 4).toHex(), "55576567");

    Open(1, QStringLiteral("A-Twin 58"), [&](Karte_A_TWIN_Sheet& s) {
        s.ReadButton()->click();
        EXPECT_FALSE(s.OirtHardware()->isChecked()) << "firmware 0x3F";
        // click() emits clicked as a user's click does; setChecked would only emit toggled.
        s.OirtHardware()->click();
        // isVisibleTo asks whether the box would show if its page did, so the result does not
        // depend on which tab is in front.
        EXPECT_TRUE(On<QComboBox>(s.ChannelPage(0), 1271)->isVisibleTo(s.ChannelPage(0)));
        const headend_sim::Card before = Stored(1);
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("No new OIRT-Hardware connected!", platform::IDOK, "Information");
        s.ProgramButton()->click();
        boxes.Verify();
        // Ticking the box by hand does not get round the firmware check: 0x3F is refused and the
        // card's parameters stay as they were.
        EXPECT_EQ(Stored(1).parameters, before.parameters);
        Close(s);
    });
}

} // namespace
} // namespace unit_test
