// The single-channel analog modulator dialog, opened from the unit
// overview's rows and run against the simulated cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/karte_a_dlg.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>

using namespace project;

namespace unit_test {
namespace {

// A unit with X/Y inputs: the cards tell their firmware in the input byte.
const char kXyUnit[] = "unit 1 model=0x6001\n"
                       "  card 1 type=0x42 hw=0x10 sw=0x22 sound=6.50,5.742\n"
                       "  card 2 type=0x42 hw=0x10 sw=0x21 sound=6.50,5.742\n"
                       "  card 3 type=0x4D hw=1 sw=0x31 status=0x00,0\n"
                       "  card 4 type=0x44 hw=1 sw=0x22 sound=6.50,5.742\n";

using testing_support::Click;
using testing_support::Control;

class AnalogCardDialogTest : public testing_support::CardSheetTest<QDialog> {
protected:
    AnalogCardDialogTest()
        : CardSheetTest(kXyUnit, "dialog131", kUnitTypeQ5, testing_support::LeftOpen::Closed) {}
    void SetUp() override {
        CardSheetTest::SetUp();
        serviceControls = 1; // the satellite and output frequencies may be typed
    }
    void TearDown() override {
        serviceControls = 0;
        CardSheetTest::TearDown();
    }
    // The row planned as a user does it: the type (the overview gives it the
    // first channel of its list, S 6 at 140,25 MHz).
    void Open(int row, const QString& type, const std::function<void(QDialog*)>& inside) {
        CardSheetTest::Open(row, type, [&](QDialog& d) { inside(&d); });
    }
};

// Every field of a satellite card, programmed, against the image worked out
// by hand from the record layout; then read back into an empty record.
TEST_F(AnalogCardDialogTest, ProgramGivesTheHandWorkedImageAndReadGivesItBack) {
    Open(0, QStringLiteral("Analog 42"), [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Parameters of the 1. Plug-in card");
        EXPECT_TRUE(Control<QCheckBox>(d, "1184")->isVisible()) << "0x42 can switch its output off";
        EXPECT_FALSE(Control<QComboBox>(d, "1632")->isVisible());
        Control<QLineEdit>(d, "1029")->setText(QStringLiteral("1234"));
        Control<QLineEdit>(d, "1032")->setText(QStringLiteral("6,55")); // normalised to 6,550
        Control<QLineEdit>(d, "1033")->setText(QStringLiteral("5,742"));
        Control<QComboBox>(d, "1034")->setCurrentIndex(1); // 500 kHz
        Control<QComboBox>(d, "1035")->setCurrentIndex(2); // J17
        Control<QComboBox>(d, "1038")->setCurrentIndex(1); // Stereo
        Control<QComboBox>(d, "1039")->setCurrentIndex(5); // -2 dB
        Control<QComboBox>(d, "1041")->setCurrentIndex(0); // audio intern
        Control<QComboBox>(d, "1040")->setCurrentIndex(1); // video extern
        Control<QCheckBox>(d, "1184")->setChecked(false);
        Control<QLineEdit>(d, "1037")->setText(QStringLiteral("140,25"));
        Click(d, "1045");
        EXPECT_EQ(Control<QLineEdit>(d, "1032")->text(), "6,550");
        EXPECT_EQ(Control<QLabel>(d, "1311")->text(), "10.22") << "the version from the input byte";
        Click(d, "1");
    });
    // Type, satellite 1234 MHz, flags (input X, video extern 0x40, output off
    // 0x10, no LNC power on this unit), carriers 6,550 and 5,742, audio flags
    // (500 kHz 0x40, J17 0x30, intern 0x08, stereo 1), deviation 112 - 2,
    // output 140,2 MHz, input byte, subtype.
    const std::array<uint8_t, 15> image = {0x00, 0x42, 0x34, 0x12, 0x50, 0x50, 0x65, 0x42,
                                           0x57, 0x79, 0x6E, 0x02, 0x14, 0x00, 0x00};
    const auto p = Stored(0);
    EXPECT_TRUE(std::equal(image.begin() + 1, image.end(), p.begin() + 1));
    EXPECT_STREQ(Card(0, 0).outputChannel, "S 6");

    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    Card(0, 0).cardType = 0x42;
    Window().ShowUnit();
    Open(0, QStringLiteral("Analog 42"), [&](QDialog* d) {
        Click(d, "1044");
        EXPECT_EQ(Control<QLineEdit>(d, "1032")->text(), "6,550");
        EXPECT_EQ(Control<QLineEdit>(d, "1037")->text(), "140,25");
        EXPECT_EQ(Control<QComboBox>(d, "1039")->currentIndex(), 5);
        EXPECT_FALSE(Control<QCheckBox>(d, "1184")->isChecked());
        Click(d, "1");
    });
    const uint8_t* r = Card(0, 0).bytes();
    for (int i = 1; i < 13; ++i)
        EXPECT_EQ(r[25 + i], image[size_t(i)]) << "+" << 25 + i;
    EXPECT_EQ(r[38], 0xA2) << "the card's version 2.20";
    EXPECT_EQ(g_project.unitIdent[0].cards[0].cardVersion, 0x22);
}

// A deviation the card reports that the list does not hold shows no entry;
// Program card sends the card's byte back until the user chooses an entry.
TEST_F(AnalogCardDialogTest, AnUnlistedDeviationKeepsItsByte) {
    Open(0, QStringLiteral("Analog 42"), [&](QDialog* d) {
        Control<QLineEdit>(d, "1032")->setText(QStringLiteral("6,500"));
        Control<QLineEdit>(d, "1033")->setText(QStringLiteral("5,742"));
        Click(d, "1045"); // the planned record onto the card
        sim_.Edit([](headend_sim::Simulator& s) { s.bus().UnitAt(1)->cards[0].parameters[10] = 120; });
        Click(d, "1044");
        auto* deviation = Control<QComboBox>(d, "1039");
        EXPECT_EQ(deviation->currentIndex(), -1) << "+8 dB is not in the list";
        Click(d, "1045");
        EXPECT_EQ(Stored(0)[10], 120);
        EXPECT_EQ(Card(0, 0).bytes()[35], 120);
        deviation->setCurrentIndex(5); // -2 dB
        Click(d, "1");
    });
    EXPECT_EQ(Card(0, 0).bytes()[35], 110);
}

// A refused sound carrier stops Program card before anything goes on the
// bus: the card and the record keep what they held, the dialog keeps what
// was typed. Close stays in the dialog too; once the carrier is mended,
// Program card sends what was typed.
TEST_F(AnalogCardDialogTest, RefusedSoundCarrierStopsProgramCardBeforeAnythingIsSent) {
    const struct {
        const char* carrier1;
        const char* carrier2;
        const char* refused; // the control
        const char* message;
    } cases[] = {
        {"6,65", "11", "1033", "The 2. sound carrier is invalid!"},
        {"4,5", "5,8", "1032", "The 1. sound carrier is invalid!"},
        {"6,5x", "5,8", "1032", "The 1. sound carrier is invalid!"},
    };
    // The record programmed first (see the hand-worked image above): input
    // X, satellite 1234 MHz, video extern, output off, carriers 6,500 and
    // 5,742, 500 kHz, J17, audio intern, stereo, -2 dB, output 140,2 MHz.
    const std::array<uint8_t, 15> recorded = {0x00, 0x42, 0x34, 0x12, 0x50, 0x00, 0x65, 0x42,
                                              0x57, 0x79, 0x6E, 0x02, 0x14, 0x00, 0x00};
    // The same with every field changed as below and the carriers mended to
    // 6,650 and 5,800: input Y, 1300 MHz, video intern, output on, 280 kHz,
    // 50 us, audio extern, mono, +3 dB, output 150,2 MHz.
    const std::array<uint8_t, 15> mended = {0x00, 0x42, 0x00, 0x13, 0x01, 0x50, 0x66, 0x00,
                                            0x58, 0x00, 0x73, 0x02, 0x15, 0x00, 0x00};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.carrier1 + std::string(" / ") + c.carrier2);
        testing_support::ScriptedMessageBoxes boxes;
        Open(0, QStringLiteral("Analog 42"), [&](QDialog* d) {
            // The controls in the order of the record: input, satellite
            // frequency, carriers, bandwidth, deemphasis, audio mode,
            // deviation, audio and video source, active, output frequency.
            const auto fill = [d](int input, const char* satellite, const char* carrier1,
                                  const char* carrier2, std::array<int, 6> indexes, bool active,
                                  const char* output) {
                Control<QComboBox>(d, "1635")->setCurrentIndex(input);
                Control<QLineEdit>(d, "1029")->setText(QString::fromLatin1(satellite));
                Control<QLineEdit>(d, "1032")->setText(QString::fromLatin1(carrier1));
                Control<QLineEdit>(d, "1033")->setText(QString::fromLatin1(carrier2));
                const char* combos[] = {"1034", "1035", "1038", "1039", "1041", "1040"};
                for (size_t i = 0; i < indexes.size(); ++i)
                    Control<QComboBox>(d, combos[i])->setCurrentIndex(indexes[i]);
                Control<QCheckBox>(d, "1184")->setChecked(active);
                Control<QLineEdit>(d, "1037")->setText(QString::fromLatin1(output));
            };
            const auto sentNow = [this] {
                int n = 0;
                sim_.Edit([&](headend_sim::Simulator& s) {
                    n = int(s.bus().Received().size());
                    s.bus().ClearReceived();
                });
                return n;
            };
            fill(0, "1234", "6,500", "5,742", {1, 2, 1, 5, 0, 1}, false, "140,25");
            Click(d, "1045");
            const auto before = Stored(0);
            ASSERT_TRUE(std::equal(recorded.begin() + 1, recorded.end(), before.begin() + 1));
            const CardRecord record = Card(0, 0);

            fill(1, "1300", c.carrier1, c.carrier2, {0, 0, 0, 0, 1, 0}, true, "150,25");
            sentNow();
            boxes.Expect(QString::fromLatin1(c.message), platform::IDOK, "Wrong input!");
            Click(d, "1045");
            boxes.Verify();
            EXPECT_EQ(sentNow(), 0) << "nothing goes to the unit";
            EXPECT_EQ(Stored(0), before);
            EXPECT_EQ(std::memcmp(&Card(0, 0), &record, sizeof record), 0)
                << testing_support::Differences(&Card(0, 0), &record, sizeof record);
            EXPECT_TRUE(d->isVisible()) << "Program card keeps the dialog";
            EXPECT_EQ(Control<QLineEdit>(d, c.refused)->text(),
                      QString::fromLatin1(c.refused == std::string("1032") ? c.carrier1 : c.carrier2))
                << "what was typed stays to be mended";
            EXPECT_EQ(Control<QComboBox>(d, "1040")->currentIndex(), 0);

            boxes.Expect(QString::fromLatin1(c.message), platform::IDOK, "Wrong input!");
            Click(d, "1");
            boxes.Verify();
            EXPECT_TRUE(d->isVisible()) << "Close keeps the dialog";
            EXPECT_EQ(std::memcmp(&Card(0, 0), &record, sizeof record), 0);

            Control<QLineEdit>(d, "1032")->setText(QStringLiteral("6,65"));
            Control<QLineEdit>(d, "1033")->setText(QStringLiteral("5,8"));
            Click(d, "1045");
            const auto after = Stored(0);
            for (size_t i = 1; i < mended.size(); ++i)
                EXPECT_EQ(after[i], mended[i]) << "+" << 25 + i;
        });
    }
}

// Cards before 2.20 cannot switch the output off; the card without that
// feature hides the check box and always stores the bit.
TEST_F(AnalogCardDialogTest, SwitchOffNeedsFirmware220) {
    const auto before = Stored(1);
    testing_support::ScriptedMessageBoxes boxes;
    Open(1, QStringLiteral("Analog 42"), [&](QDialog* d) {
        Click(d, "1044"); // the card's own carriers
        Control<QCheckBox>(d, "1184")->setChecked(false);
        boxes.Expect("The 'switch off' of the Output channel is only\nsupported on card version 2.20 or "
                     "higher!\n\nContinue with the other cards?",
                     platform::IDOK, "Plug-in card not programmed!");
        Click(d, "1045");
        boxes.Verify();
        Click(d, "1");
    });
    EXPECT_EQ(Stored(1), before);

    Open(3, QStringLiteral("Analog 44"), [&](QDialog* d) {
        Click(d, "1044");
        EXPECT_FALSE(Control<QCheckBox>(d, "1184")->isVisible());
        EXPECT_FALSE(Control<QComboBox>(d, "1038")->isEnabled()) << "mono only";
        Click(d, "1045");
        Click(d, "1");
    });
    EXPECT_EQ(Stored(3)[4] & 0x10, 0x10);
}

// The terrestrial card with RF filter and status: the input channel "free"
// at 87,5 MHz, the RF filter off, the status byte the card reports in +39.
TEST_F(AnalogCardDialogTest, TerrestrialCardStoresItsInputChannelAndShowsItsStatus) {
    Open(2, QStringLiteral("Analog 4D"), [&](QDialog* d) {
        EXPECT_TRUE(Control<QComboBox>(d, "1632")->isVisible());
        EXPECT_TRUE(Control<QPushButton>(d, "1633")->isVisible());
        EXPECT_FALSE(Control<QLineEdit>(d, "1029")->isVisible());
        QComboBox* channel = Control<QComboBox>(d, "1042");
        channel->setCurrentIndex(channel->count() - 1);
        Q_EMIT channel->activated(channel->currentIndex());
        EXPECT_TRUE(Control<QLineEdit>(d, "1036")->isEnabled());
        Control<QLineEdit>(d, "1036")->setText(QStringLiteral("87,5"));
        Control<QLineEdit>(d, "1043")->setText(QStringLiteral("Radio Ost"));
        Control<QComboBox>(d, "1632")->setCurrentIndex(0); // RF filter No
        Click(d, "1045");
        EXPECT_EQ(Control<QLineEdit>(d, "1036")->text(), "087,5");
        EXPECT_EQ(Control<QLineEdit>(d, "1308")->text(), "00") << "status read back after programming";
        Click(d, "1");
    });
    const auto p = Stored(2);
    EXPECT_EQ(p[2], 0x75);
    EXPECT_EQ(p[3], 0x08);
    EXPECT_EQ(p[4] & 0x40, 0x40) << "RF filter off";
    EXPECT_STREQ(Card(0, 2).programNameA, "Radio Ost");
    EXPECT_TRUE(status::IsRead(0, 2, 0));
}

} // namespace
} // namespace unit_test
