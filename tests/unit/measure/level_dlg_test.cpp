// The level dialogs against the simulated head-end: what a selection stores
// in the card record, what reaches the card and comes back, and the 3 s
// pause after a parameter-stream write.
#include "tests/unit/unit_fixture.h"

#include "project/decoder_record.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "unit/measure/pegel_septra_dlg.h"
#include "unit/measure/pegel_tilt_dlg.h"
#include "unit/measure/pegelanpassung_dlg.h"
#include "unit/measure/ton_norm_config_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace project;

namespace unit_test {
namespace {

// Drives the level, tilt and sound-carrier dialogs through their controls and checks the results
// in the card record and in the items held by the simulated head-end. A test opens a dialog on a
// slot, picks or types values, then clicks 1581 to send, 1580 to read back, or closes the dialog
// to store. The dialogs find their card through currentUnit and currentSlot, so both have to be
// set before a dialog is built. The head-end text numbers units and cards from 1 while the project
// counts from 0: card 1 here is Card(0, 0).
const char kLevelHeadEnd[] = "unit 1 model=0x6005\n"
                             "  card 1 type=0x95\n"
                             "  card 2 type=0xF8\n"
                             "  card 3 type=0xA2\n"
                             "  card 4 type=0x99\n"
                             "  card 5 type=0x96\n";

// Each test starts with a fresh head-end and a planned unit of five cards; some tests then give
// slot 0 another type and work on the record alone.
class LevelDlgTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(kLevelHeadEnd);
        PlanUnits(1, kUnitTypeQ8);
        // Same order as the cards in kLevelHeadEnd, so that a dialog chosen by the record's type
        // talks to a simulated card of that type.
        const uint8_t types[] = {0x95, 0xF8, 0xA2, 0x99, 0x96};
        for (int slot = 0; slot < 5; ++slot)
            Card(0, slot).cardType = types[slot];
        currentUnit = 0;
    }

    // Stands in for a modal run, which would block the test: OnInitDialog is called by hand to
    // load the controls. show() is needed because Qt reports a child as visible only while its
    // parent window is shown, and several tests check isVisible().
    template <typename Dialog> std::unique_ptr<Dialog> Open(int slot) {
        currentSlot = slot;
        auto dialog = std::make_unique<Dialog>();
        dialog->OnInitDialog();
        dialog->show();
        return dialog;
    }

    // Looks a control up by its number, which is its object name; without a template argument it
    // is a combo box. A wrong id is reported but still returns null, since ASSERT_* cannot be used
    // in a function that returns a value, so callers must pass ids the dialog has.
    template <typename W = QComboBox> static W* Control(QDialog& d, int id) {
        W* w = d.findChild<W*>(QString::number(id));
        EXPECT_TRUE(w) << id;
        return w;
    }
    // Selects by the exact shown text, so a changed format such as "-1.5 dB" fails here. ASSERT_GE
    // leaves only this helper; the calling test goes on with the old selection.
    static void Choose(QDialog& d, int id, const QString& text) {
        QComboBox* combo = Control(d, id);
        const int index = combo->findText(text, Qt::MatchExactly);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
    }
    static void Click(QDialog& d, int id) { Control<QPushButton>(d, id)->click(); }
    // Runs the timer handler directly, so that no test has to wait out the real three seconds.
    static void EndPause(LevelDialog& d) { d.OnTimer(); }

    // The level-adjustment item of one output as the card keeps it.
    QByteArray CardItem(int slot, int tag, int output) {
        // Filled inside the callback and returned after it, which relies on Edit having run the
        // callback by the time it returns. The key is two bytes, tag then output number counted
        // from 1; an absent item gives an empty array, so callers index it only after a write.
        QByteArray value;
        sim_.Edit([&](headend_sim::Simulator& s) {
            const auto& items = s.bus().UnitAt(1)->cards[size_t(slot)].tlv->items;
            value = items.value(QByteArray(1, char(tag)) + char(output));
        });
        return value;
    }
    int CardItems(int slot, int tag) {
        int count = 0;
        sim_.Edit([&](headend_sim::Simulator& s) {
            // The cast keeps tags from 128 upwards comparable where char is signed. As the key
            // includes the output, sending the same output twice still counts once.
            for (const QByteArray& key : s.bus().UnitAt(1)->cards[size_t(slot)].tlv->items.keys())
                count += uint8_t(key[0]) == tag;
        });
        return count;
    }

    // Saves a picture for viewing only; if the directory cannot be made the test carries on
    // without it.
    static void Shoot(QWidget& w, const QString& name) {
        const QString dir = QStringLiteral("/work/shots/levels");
        if (QDir().mkpath(dir)) w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

constexpr int kRfLevel = 14; // value bytes of a tag-69 item
// Holds the output's tilt as a signed byte in tenths of a dB: -2.0 dB is -20, or 0xEC.
constexpr int kExtra = 5;

TEST_F(LevelDlgTest, TiltGroupFollowsClicksOnTheFirstLabel) {
    auto d = Open<Pegel_Tilt>(0);
    EXPECT_EQ(Control<QLabel>(*d, 1590)->text(), "Channel A1:");
    EXPECT_EQ(Control<QLabel>(*d, 1593)->text(), "Channel B2:");
    QGroupBox* tilt = Control<QGroupBox>(*d, 2328);
    EXPECT_FALSE(tilt->isVisible());
    // Only a press is sent, so the group has to toggle on the press itself. sendEvent is
    // synchronous and does not take ownership, which lets one event on the stack serve both
    // clicks.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Control<QLabel>(*d, 1590), &press);
    EXPECT_TRUE(tilt->isVisible());
    Shoot(*d, "dialog280-tilt");
    QApplication::sendEvent(Control<QLabel>(*d, 1590), &press);
    EXPECT_FALSE(tilt->isVisible());
}

TEST_F(LevelDlgTest, LevelAndTiltGoOutPerOutputAndComeBack) {
    auto d = Open<Pegel_Tilt>(0);
    Choose(*d, 1575, "-1.5 dB");
    Choose(*d, 2324, "-2.0 dB");
    Choose(*d, 2325, "+2.0 dB");
    Choose(*d, 1584, "-0.3 dB");
    Click(*d, 1581);
    // Tilts are stored in tenths of a dB as two's complement, output 1 at byte 400 and output 2 at
    // 401: -2.0 dB gives 0xEC and +2.0 dB gives 20.
    EXPECT_EQ(Card(0, 0).bytes()[400], 0xEC);
    EXPECT_EQ(Card(0, 0).bytes()[401], 20);
    // Levels were picked for outputs 1 and 4 only, yet one click sends all four outputs.
    EXPECT_EQ(CardItems(0, 69), 4) << "one message for each of the four outputs";
    // The level travels as attenuation in tenths of a dB, so -1.5 dB becomes 15 and, for output 4
    // below, -0.3 dB becomes 3.
    EXPECT_EQ(uint8_t(CardItem(0, 69, 1)[kRfLevel]), 15);
    EXPECT_EQ(uint8_t(CardItem(0, 69, 1)[kExtra]), 0xEC);
    EXPECT_EQ(uint8_t(CardItem(0, 69, 4)[kRfLevel]), 3);

    // Takes the chosen level and tilt out of the record before the read from the card.
    Card(0, 0).bytes()[396] = 0;
    Card(0, 0).bytes()[400] = 0;
    Click(*d, 1580);
    EXPECT_EQ(Control(*d, 1575)->currentText(), "-1.5 dB");
    EXPECT_EQ(Control(*d, 2324)->currentText(), "-2.0 dB");

    auto two = Open<Pegel_Tilt>(3);
    EXPECT_FALSE(Control(*two, 1583)->isVisible());
    Click(*two, 1581);
    EXPECT_EQ(CardItems(3, 69), 2) << "a two-output card";
}

// Outputs 3 and 4 of a four-output filter carry their tilt as 1 and 2 do:
// +1.0, -2.0, +0.5, -0.1 dB reach the card as 0A EC 05 FF; a card holding
// 03 FD 07 F9 shows them, and the project file keeps them.
TEST_F(LevelDlgTest, TiltsOfAllFourOutputsReachTheCardAndComeBack) {
    auto d = Open<Pegel_Tilt>(4);
    EXPECT_EQ(Control<QLabel>(*d, 2331)->text(), "Kanal B1:");
    const char* chosen[4] = {"+1.0 dB", "-2.0 dB", "+0.5 dB", "-0.1 dB"};
    // The tilt selectors have consecutive ids, 2324 to 2327 for outputs 1 to 4.
    for (int k = 0; k < 4; ++k)
        Choose(*d, 2324 + k, QString::fromLatin1(chosen[k]));
    Click(*d, 1581);
    QByteArray extras;
    for (int output = 1; output <= 4; ++output)
        extras += CardItem(4, 69, output).mid(kExtra, 1);
    EXPECT_EQ(extras.toHex(' '), "0a ec 05 ff");

    const uint8_t held[4] = {0x03, 0xFD, 0x07, 0xF9};
    // Changes the values on the card behind the dialog's back. They differ from the ones just
    // sent, so the texts checked after the read can only come from the card.
    sim_.Edit([&](headend_sim::Simulator& s) {
        auto& items = s.bus().UnitAt(1)->cards[4].tlv->items;
        for (int output = 1; output <= 4; ++output)
            items[QByteArray(1, char(69)) + char(output)][kExtra] = char(held[output - 1]);
    });
    Click(*d, 1580);
    const char* shown[4] = {"+0.3 dB", "-0.3 dB", "+0.7 dB", "-0.7 dB"};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Control(*d, 2324 + k)->currentText(), QString::fromLatin1(shown[k])) << "output " << k + 1;
    // Button 1 closes the dialog; afterwards the values read from the card must be in record bytes
    // 400-403.
    Click(*d, 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Card(0, 4).bytes() + 400), 4).toHex(' '),
              "03 fd 07 f9");

    QByteArray image;
    ASSERT_TRUE(BuildProjectImage(image, 1));
    // Empties the project between building and loading the image, so the bytes checked next come
    // from the image and not from memory.
    ResetProject();
    ASSERT_EQ(LoadProjectImage(image, programDir_.filePath(QStringLiteral("tilts.w16"))), 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Card(0, 4).bytes() + 400), 4).toHex(' '),
              "03 fd 07 f9");
}

TEST_F(LevelDlgTest, WritesWithinThePauseCollapseIntoOne) {
    auto d = Open<Pegelanpassung>(1);
    EXPECT_EQ(Control<QLabel>(*d, 1590)->text(), "Channel A:");
    Choose(*d, 1575, "-25.0 dB");
    Click(*d, 1581);
    // Attenuation in tenths of a dB: 250 for -25.0 dB still fits the unsigned byte. Read as a
    // signed char it would be -6, hence the casts on the card's copy.
    EXPECT_EQ(Card(0, 1).bytes()[396], 250);
    EXPECT_EQ(uint8_t(CardItem(1, 69, 1)[kRfLevel]), 250);
    // The first write goes out at once, and only then does the pause begin.
    EXPECT_TRUE(d->WritePause());
    EXPECT_TRUE(d->Timer()->isActive());
    EXPECT_EQ(d->Timer()->interval(), 3000);

    // Two more sends fall into the pause. Each replaces what is waiting, so -3.0 dB (30) never
    // reaches the card and -4.5 dB (45) goes out when the timer fires.
    Choose(*d, 1575, "-3.0 dB");
    Click(*d, 1581);
    Choose(*d, 1575, "-4.5 dB");
    Click(*d, 1581);
    EXPECT_EQ(uint8_t(CardItem(1, 69, 1)[kRfLevel]), 250) << "nothing goes out during the pause";
    EndPause(*d);
    EXPECT_EQ(uint8_t(CardItem(1, 69, 1)[kRfLevel]), 45) << "the last selection, once";
    EXPECT_TRUE(d->WritePause()) << "that write starts a pause of its own";
    // Nothing is waiting this time, so the timer ends the pause without another write.
    EndPause(*d);
    EXPECT_FALSE(d->WritePause());

    Card(0, 1).bytes()[396] = 0;
    Click(*d, 1580);
    EXPECT_EQ(Control(*d, 1575)->currentText(), "-4.5 dB");
    Shoot(*d, "dialog205-router");
}

TEST_F(LevelDlgTest, CloseStoresOnlyWhatTheDialogLoaded) {
    // Only the record's type changes here; no send or read button is clicked, so the simulated
    // card's type does not matter.
    Card(0, 0).cardType = 0x50; // T1/T2 levels of both channels
    uint8_t* r = Card(0, 0).bytes();
    // On this card a level counts half decibels, so 3 is shown as -1.5 dB, where the card of the
    // pause test counts tenths.
    r[396] = 3;
    r[397] = 5;
    r[398] = 200; // no entry of the list
    r[401] = 0x77;
    auto d = Open<Pegelanpassung>(0);
    EXPECT_EQ(Control(*d, 1575)->currentText(), "-1.5 dB");
    EXPECT_EQ(Control(*d, 1576)->currentText(), "-59");
    // With no matching entry the selector stays empty, and closing must then leave the 200 in the
    // record instead of writing a default.
    EXPECT_EQ(Control(*d, 1577)->currentIndex(), -1);
    Click(*d, 1);
    EXPECT_EQ(r[397], 5);
    EXPECT_EQ(r[398], 200);
    EXPECT_EQ(r[401], 0x77) << "a one-level card leaves channel B's byte alone";

    // The FM programs keep bytes 400-403 and a level the list cannot show.
    uint8_t* fm = Card(0, 2).bytes();
    // FM program levels are signed half decibels of attenuation: 60 is -30.0 dB and -9 is +4.5 dB.
    // The -10 would be +5.0 dB, which is outside the list and has to survive the close.
    fm[396] = 60;
    fm[397] = uint8_t(-9);
    fm[398] = uint8_t(-10);
    fm[400] = 0x55;
    auto programs = Open<PegelSeptra>(2);
    EXPECT_EQ(Control(*programs, 1700)->currentText(), "-30.0 dB");
    EXPECT_EQ(Control(*programs, 1701)->currentText(), "+4.5 dB");
    // This card has four programs, in bytes 396-399; the fifth selector is hidden, so its byte 400
    // must not be written.
    EXPECT_FALSE(Control(*programs, 1704)->isVisible());
    Click(*programs, 1);
    EXPECT_EQ(fm[398], uint8_t(-10));
    EXPECT_EQ(fm[400], 0x55);
}

TEST_F(LevelDlgTest, ProgramLevelsTravelInTheInformationBlock) {
    auto d = Open<PegelSeptra>(2);
    Choose(*d, 1700, "-2.5 dB");
    Choose(*d, 1703, "+1.0 dB");
    Click(*d, 1581);
    // Half-decibel steps with the sign turned round: -2.5 dB is stored as 5 and +1.0 dB as -2.
    EXPECT_EQ(Card(0, 2).bytes()[396], 5);
    EXPECT_EQ(Card(0, 2).bytes()[399], uint8_t(-2));
    Card(0, 2).bytes()[396] = 0;
    Card(0, 2).bytes()[399] = 0;
    Click(*d, 1580);
    EXPECT_EQ(Control(*d, 1700)->currentText(), "-2.5 dB");
    EXPECT_EQ(Control(*d, 1703)->currentText(), "+1.0 dB");
    Shoot(*d, "dialog224-fm-programs");
}

TEST_F(LevelDlgTest, RfOffsetsOfCalibrationCards) {
    Card(0, 0).cardType = 0x5B;
    uint8_t* r = Card(0, 0).bytes();
    // The offset is a signed 16-bit number in hundredths of a kHz, high byte first, split over
    // bytes 397 and 398.
    r[397] = 0xFF, r[398] = 0xCE; // -50: -0,50 kHz
    auto d = Open<Pegelanpassung>(0);
    QLineEdit* a = Control<QLineEdit>(*d, 1883);
    QLineEdit* b = Control<QLineEdit>(*d, 1884);
    EXPECT_EQ(a->text(), "-0,50");
    EXPECT_EQ(Control<QGroupBox>(*d, 1644)->title(), "Channel A  (Calibration)");
    EXPECT_EQ(Control(*d, 1575)->itemText(0), "+5.0 dB");
    Shoot(*d, "dialog205-calibration");

    testing_support::ScriptedMessageBoxes boxes;
    // Boxes are scripted before accept() raises them.
    boxes.Expect("One entered RF-Offset is invalid!", platform::IDOK, "Information");
    // One hundredth above 120 kHz, so the offset alone is refused.
    a->setText("120,01");
    b->setText("0");
    Choose(*d, 1575, "+5.0 dB");
    d->accept();
    // +5.0 dB is -10 half decibels, 0xF6. The level is stored first, so a refused offset does not
    // hold it back.
    EXPECT_EQ(r[396], 0xF6) << "the level is stored while the offset is refused";
    EXPECT_EQ(r[397], 0xFF);
    EXPECT_EQ(r[398], 0xCE);

    auto again = Open<Pegelanpassung>(0);
    boxes.Expect("(HF-Offset B - HF-Offset A) <= 120 kHz", platform::IDOK, "Information");
    // Each offset is acceptable alone, but 61 - (-60) = 121 kHz is too far apart. The next try
    // with 60,00 gives exactly 120 kHz and must pass without a box.
    Control<QLineEdit>(*again, 1883)->setText("-60,00");
    Control<QLineEdit>(*again, 1884)->setText("61,00");
    again->accept();
    Control<QLineEdit>(*again, 1884)->setText("60,00");
    again->accept();
    boxes.Verify();
    // Channel A's offset lies in bytes 397/398 and channel B's in 402/403, both high byte first.
    EXPECT_EQ(int16_t(uint16_t(r[397] << 8 | r[398])), -6000);
    EXPECT_EQ(int16_t(uint16_t(r[402] << 8 | r[403])), 6000);
}

TEST_F(LevelDlgTest, SoundStandardOfTheTwinCard) {
    Card(0, 0).cardType = 0xD8;
    uint8_t* r = Card(0, 0).bytes();
    auto d = Open<TonNormConfig>(0);
    // The test has set only the card type, so opening the dialog is what puts the defaults into
    // the record, before anything is accepted.
    EXPECT_EQ(r[1160], 1);
    EXPECT_EQ(r[1141], 0xA7);
    EXPECT_TRUE(Control<QRadioButton>(*d, 1810)->isChecked());
    EXPECT_EQ(Control(*d, 1808)->currentText(), "5,5000000");
    EXPECT_EQ(Control(*d, 1809)->currentText(), "5,7421875");
    EXPECT_EQ(Control<QLineEdit>(*d, 1806)->text(), "-13,0");
    EXPECT_EQ(Control<QLineEdit>(*d, 1817)->text(), "-20,0");
    Shoot(*d, "dialog238-twin");

    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The 1. Sound carrier is invalid!\n\nValid range: -16.8... -10.4 dB", platform::IDOK,
                 "Channel B");
    // -10.4 is the upper limit itself and is accepted, with a point as well as a comma. Channel
    // B's -10,3 is just outside and brings up the box.
    Control<QLineEdit>(*d, 1806)->setText("-10.4");
    Control<QLineEdit>(*d, 1816)->setText("-10,3");
    Control(*d, 1808)->setEditText("5,6");
    d->accept();
    boxes.Verify();
    EXPECT_TRUE(d->isVisible()) << "a refused level keeps the dialog open";
    // Channel A is stored although channel B is refused: -10.4 dB is -104 tenths, 0xFF98, high
    // byte first.
    EXPECT_EQ(r[1147], 0xFF);
    EXPECT_EQ(r[1148], 0x98);
    // The carrier is a 24-bit number, high byte first, of twice the frequency in Hz: 5.6 MHz gives
    // 11,200,000, or AA E6 00. The default 5.5 MHz gives A7 D8 C0, hence the 0xA7 above.
    EXPECT_EQ(r[1141], 0xAA);
    EXPECT_EQ(r[1142], 0xE6);
    EXPECT_EQ(r[1143], 0x00);

    Control<QLineEdit>(*d, 1816)->setText("-13,5");
    // Switching the standard refills the second carrier's list and locks the selector, but the
    // carrier already set is kept.
    Control<QRadioButton>(*d, 1811)->click();
    EXPECT_FALSE(Control(*d, 1809)->isEnabled());
    EXPECT_EQ(Control(*d, 1809)->itemText(0), "5,8500000");
    EXPECT_EQ(Control(*d, 1809)->currentText(), "5,7421875") << "a carrier outside the list stays as text";
    EXPECT_EQ(Control(*d, 1808)->currentText(), "5,6000000");
    Control<QLineEdit>(*d, 1807)->setText("-26,0");
    Control<QLineEdit>(*d, 1817)->setText("-26,0");
    d->accept();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(r[1140], 1);
}

TEST_F(LevelDlgTest, SoundStandardOfADecoderOutput) {
    Card(0, 0).cardType = 0xC6;
    // A reference into the extended record, so the values the dialog stores can be checked through
    // it. Levels are tenths of a dB, carriers are MHz.
    ModulatorBlock& block = Modulator(Extended(0, 0), 2);
    block.audioModulation = 1;
    block.audio1Carrier = 5.5;
    block.audio2Carrier = 5.85;
    block.audio1Level = -130;
    block.audio2Level = -250;
    currentSlot = 0;
    // Open() is not used because caption and output have to be set between construction and
    // OnInitDialog.
    TonNormConfig d;
    d.caption = "Settings of the sound standard for output B1";
    d.output = 2;
    d.OnInitDialog();
    d.show();
    EXPECT_EQ(d.windowTitle(), "Settings of the sound standard for output B1");
    EXPECT_EQ(Control<QGroupBox>(d, 2292)->title(), "Sound carrier level");
    EXPECT_FALSE(Control<QGroupBox>(d, 2291)->isVisible());
    EXPECT_EQ(Control<QLineEdit>(d, 1807)->text(), "-25,0");
    Control<QLineEdit>(d, 1807)->setText("-30,0");
    testing_support::ScriptedMessageBoxes boxes;
    // The decoder output has limits of its own, -17.0 to -11.0 dB, so -10,0 is refused here.
    boxes.Expect("Valid range: -17.0... -11.0 dB", platform::IDOK, "Information");
    Control<QLineEdit>(d, 1806)->setText("-10,0");
    d.accept();
    boxes.Verify();
    // The same dialog is corrected and accepted again; the -30,0 typed before the refusal is still
    // in its field and is stored as -300.
    Control<QLineEdit>(d, 1806)->setText("-12,0");
    d.accept();
    EXPECT_EQ(block.audio1Level, -120);
    EXPECT_EQ(block.audio2Level, -300);
}

} // namespace
} // namespace unit_test
