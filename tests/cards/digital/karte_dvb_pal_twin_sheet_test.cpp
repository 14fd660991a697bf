// The twin decoder sheet, opened from the unit overview's rows and run
// against the simulated cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_dvb_pal_twin_page.h"
#include "cards/digital/karte_dvb_pal_twin_sheet.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace project;

namespace unit_test {
namespace {

using testing_support::On;
using testing_support::Pick;
using testing_support::WaitFor;

// One card of each input and output kind.
const char kDecoderCards[] = "unit 1 model=0x6005\n"
                             "  card 1 type=0xD5 hw=1 sw=0x20\n"
                             "  card 2 type=0xE0 hw=1 sw=0x20 ci\n"
                             "  program 1 name=\"Das Erste HD\" audio=deu:0x1402,mis:0x1403 subtitles=deu\n"
                             "  program 1 name=\"ZDF\" audio=deu:0x1202,eng:0x1203 subtitles=deu,eng\n"
                             "  program 1 radio name=\"Bayern 3\" audio=deu:0x0901\n"
                             "  card 3 type=0xD1 hw=1 sw=0x20\n"
                             "  card 4 type=0x5B hw=1 sw=0x20\n"
                             "  card 5 type=0xDE hw=1 sw=0x20\n"
                             "  card 6 type=0xDA hw=1 sw=0x10\n"
                             "  card 7 type=0xD8 hw=1 sw=0x20\n"
                             "  card 8 type=0xE6 hw=1 sw=0x20\n"
                             "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

class DecoderSheetTest : public testing_support::CardSheetTest<Karte_DVB_PAL_Twin_Sheet> {
protected:
    explicit DecoderSheetTest(const char* description = kDecoderCards)
        : CardSheetTest(description, "dialog212") {}
    void PlanRow(int row, const char* type) {
        Choose(Window().RowControls(row).cardType, QStringLiteral("DVB-PAL ") + QLatin1String(type));
    }
};

using Sheet = Karte_DVB_PAL_Twin_Sheet;
using Page = Karte_DVB_PAL_Twin_Page;

// Program card sends the card image of each type family: the whole record
// (0x03) as the simulated card stores it, data bytes 1-27, worked out by hand
// from the image tables. The output frequencies are those the overview row
// planned (bytes 11-12, 24-25).
TEST_F(DecoderSheetTest, ProgramCardSendsTheCardImage) {
    struct Case {
        int row;
        const char* type;
        std::function<void(Sheet&)> edit;
        std::map<int, uint8_t> image; // data byte -> value; the others 0
    };
    const Case cases[] = {
        {0,
         "D5",
         [](Sheet& s) {
             Page* a = s.Page(0);
             a->name->setText(QStringLiteral("Kabel A"));
             Pick(a->inputChannel, QStringLiteral("free"));
             a->inputFrequency->setText(QStringLiteral("346,0"));
             a->cableRate->setText(QStringLiteral("6875"));
             Pick(a->modulation, QStringLiteral("128 QAM"));
             Pick(a->rfFilter, QStringLiteral("No"));
             Pick(a->level, QStringLiteral("  0,0 dB"));
             Pick(a->tvNorm, QStringLiteral("SECAM"));
             WaitFor([&] { return s.Page(1)->rfFilter->currentIndex() == 0; }); // B follows A
             s.Tabs()->setCurrentIndex(1);
             Page* b = s.Page(1);
             Pick(b->inputChannel, QStringLiteral("free"));
             b->inputFrequency->setText(QStringLiteral("354,0"));
             b->active->setChecked(false);
             Pick(b->level, QStringLiteral("- 5,0 dB"));
             Pick(b->audioMode, QStringLiteral("Mono"));
         },
         // type, input A 346,0, flags (no RF filter), rate 6875, code rate, 128 QAM, audio mode
         // Stereo, level 20; input B 354,0, flags B (off, no RF filter), rate B 6900, code rate B,
         // 64 QAM, audio mode B Mono, level 15
         {{1, 0xD5},
          {2, 0x60},
          {3, 0x34},
          {4, 0x40},
          {5, 0x75},
          {6, 0x68},
          {8, 0x04},
          {9, 0x01},
          {10, 0x14},
          {15, 0x40},
          {16, 0x35},
          {17, 0x50},
          {19, 0x69},
          {21, 0x03},
          {23, 0x0F}}},
        {3,
         "5B",
         [](Sheet& s) {
             Page* a = s.Page(0);
             a->name->setText(QStringLiteral("Studio"));
             Pick(a->input, QStringLiteral("120%"));
             Pick(a->modulation, QStringLiteral("- 2,0 dB"));
             Pick(a->tvNorm, QStringLiteral("positive"));
         },
         // Below 0x60 the image is record bytes 26-39, 833-841 and 848-851: video level 120,
         // audio mode Stereo, level 18 (27 levels); channel B untouched shows its defaults:
         // video level 100, Stereo, level 20.
         {{1, 0x5B}, {5, 120}, {9, 0x01}, {10, 0x12}, {18, 100}, {22, 0x01}, {23, 0x14}}},
        {2,
         "D1",
         [](Sheet& s) {
             Page* a = s.Page(0);
             a->satFrequency->setText(QStringLiteral("1234"));
             a->satRate->setText(QStringLiteral("27,505"));
             Pick(a->viterbi, QStringLiteral("3/4"));
             Pick(a->input, QStringLiteral("2"));
         },
         // SAT frequency 1234 MHz, rate 27,50 with the fifth digit 5 in record byte 44, which
         // the satellite types send as data byte 8; Viterbi 3/4; input 2 as input number 1.
         {{1, 0xD1}, {2, 0x34}, {3, 0x12}, {5, 0x50}, {6, 0x27}, {7, 0x34}, {8, 0x50}, {13, 0x01}}},
        {4,
         "DE",
         [](Sheet& s) {
             Page* a = s.Page(0);
             Pick(a->inputChannel, QStringLiteral("free"));
             a->inputFrequency->setText(QStringLiteral("114,0"));
             s.Tabs()->setCurrentIndex(2);
             s.AsiPage()->Button(1, 1)->setChecked(true); // output 2 from channel B
             s.AsiPage()->Button(7, 1)->setChecked(true); // 204 bytes
         },
         // ASI routing 0x38 + output 2 from B + 204 bytes = 0xBA in the audio-mode byte;
         // channel B: the cable defaults (6900 kS/s, 64 QAM, audio mode 1, level 20)
         {{1, 0xDE},
          {2, 0x40},
          {3, 0x11},
          {6, 0x69},
          {8, 0x03},
          {9, 0xBA},
          {10, 0x14},
          {19, 0x69},
          {21, 0x03},
          {22, 0x01},
          {23, 0x14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, c.type);
        const uint8_t* r = Card(0, c.row).bytes();
        std::array<uint8_t, 28> expected{};
        for (const auto& [at, value] : c.image)
            expected[size_t(at)] = value;
        expected[11] = r[36]; // the planned output frequencies
        expected[12] = r[37];
        ProgramAndClose(c.row, c.edit);
        expected[24] = r[848];
        expected[25] = r[849];
        std::array<uint8_t, 28> stored = SimCard(c.row).parameters;
        stored[0] = 0;
        EXPECT_EQ(stored, expected);
    }
    // The TV norms travel as sub-commands: SECAM on channel A of the D5.
    EXPECT_EQ(SimCard(0).dvbPal->channels[0].tvNorm, 1);
    EXPECT_EQ(SimCard(3).dvbPal->channels[0].tvNorm, 2);
}

// Read card into an emptied record gives back what Program card left in it,
// with what the card reports of its channels.
TEST_F(DecoderSheetTest, ReadCardIntoAnEmptyRecordGivesTheSameRecord) {
    PlanRow(1, "E0");
    Open(1, [&](Sheet& s) {
        Page* a = s.Page(0);
        Pick(a->mode, QStringLiteral("2k"));
        Pick(a->guard, QStringLiteral("1/16"));
        Pick(a->level, QStringLiteral("+ 5,0 dB"));
        Pick(a->tvNorm, QStringLiteral("SECAM_L"));
        s.ProgramButton()->click();
        s.ReadButton()->click();
        Close(s);
    });
    const CardRecord programmed = Card(0, 1);
    EXPECT_EQ(programmed.bytes()[41], 0x22) << "8 MHz, 2k, 1/16";
    EXPECT_EQ(programmed.bytes()[35], 25);
    EXPECT_EQ(programmed.bytes()[45], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(programmed.bytes() + 852), "Das Erste HD");
    EXPECT_STREQ(reinterpret_cast<const char*>(programmed.bytes() + 894), "PID 5122 - deu");
    EXPECT_STREQ(reinterpret_cast<const char*>(programmed.bytes() + 873), "keine / no");

    std::memset(&Card(0, 1), 0, sizeof(CardRecord));
    Window().ShowUnit();
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("Should be read out the card type?", platform::IDYES, "Unknown card type!");
    testing_support::ReadRecords readBack;
    Open(1, [&](Sheet& s) {
        s.ReadButton()->click();
        readBack.Take();
        EXPECT_EQ(s.findChild<QLabel*>(QStringLiteral("1721"))->text(), "CI-Extension installed!");
        s.reject();
    });
    boxes.Verify();
    readBack.PutBack();
    testing_support::ExpectSameAreas(Card(0, 1).bytes(), programmed.bytes(),
                                     {{26, 30, "type, input frequency, flags"},
                                      {34, 46, "audio, output and input parameters"},
                                      {406, 417, "stream selection A"},
                                      {833, 836, "input frequency and flags B"},
                                      {840, 852, "parameters B"},
                                      {852, 1020, "current services and stream texts"},
                                      {1132, 1140, "stream selection B"},
                                      {1160, 1162, "blocks read"}});
}

// A baseband and a terrestrial card whose channels hold no program report
// what their dialog programs into an empty channel: Read card and Close
// keep in the record what the card reports (record byte <- parameter).
TEST_F(DecoderSheetTest, EmptyChannelsKeepWhatTheCardReports) {
    const struct {
        int row;
        const char* type;
        std::vector<std::pair<int, int>> fields;
    } cases[] = {
        {3, "5B", {{30, 5}, {34, 9}, {35, 10}, {836, 18}, {840, 22}, {841, 23}}},
        {1, "E0", {{41, 6}, {34, 9}, {35, 10}, {843, 19}, {840, 22}, {841, 23}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, c.type);
        Open(c.row, [&](Sheet& s) {
            s.ReadButton()->click();
            Close(s);
        });
        const std::array<uint8_t, 28> card = Stored(c.row);
        for (const auto& [at, parameter] : c.fields) {
            EXPECT_NE(card[size_t(parameter)], 0) << "parameter " << parameter;
            EXPECT_EQ(Card(0, c.row).bytes()[at], card[size_t(parameter)]) << "+" << at;
        }
    }
}

// The search lists what the card found and selects the program decoded
// before; program, audio and subtitle choices reach the card at once.
TEST_F(DecoderSheetTest, ChannelSearchAndStreamSelection) {
    PlanRow(1, "E0");
    Open(1, [&](Sheet& s) {
        Page* a = s.Page(0);
        EXPECT_FALSE(a->program->isEnabled());
        a->search->click();
        ASSERT_TRUE(WaitFor([&] { return a->programList; }, 20000));
        a->program->hidePopup();
        EXPECT_EQ(s.ProgramCount(), 3);
        ASSERT_EQ(a->program->count(), 3);
        EXPECT_EQ(a->program->itemText(2), "Bayern 3");
        EXPECT_EQ(a->program->currentText(), "Das Erste HD") << "the program decoded before the search";
        EXPECT_TRUE(a->program->isEnabled());

        Pick(a->program, QStringLiteral("ZDF"));
        ASSERT_TRUE(
            WaitFor([&] { return SimCard(1).dvbPal->channels[0].selected == 2 && a->audio->count() == 2; }));
        WaitFor([&] { return a->tv->isChecked(); });
        EXPECT_EQ(a->audio->itemText(1), "PID 4611 - eng");
        EXPECT_EQ(a->audio2->itemText(1), "PID 4611 - eng");
        QStringList subtitles;
        for (int i = 0; i < a->subtitle->count(); ++i)
            subtitles << a->subtitle->itemText(i);
        EXPECT_EQ(subtitles, (QStringList{"keine / no", "deu", "eng"}));

        // A two-audio card always takes both audio choices.
        a->audio2->setCurrentIndex(1);
        Q_EMIT a->audio2->activated(1);
        EXPECT_TRUE(WaitFor([&] { return SimCard(1).dvbPal->channels[0].audio2 == 2; }));
        EXPECT_EQ(SimCard(1).dvbPal->channels[0].audio, 1);
        Pick(a->subtitle, QStringLiteral("eng"));
        EXPECT_TRUE(WaitFor([&] {
            const auto ch = SimCard(1).dvbPal->channels[0];
            return ch.subtitle == 2 && ch.subtitlesOn;
        }));
        Pick(a->subtitle, QStringLiteral("keine / no"));
        EXPECT_TRUE(WaitFor([&] { return !SimCard(1).dvbPal->channels[0].subtitlesOn; }));
        EXPECT_EQ(SimCard(1).dvbPal->channels[0].subtitle, 2) << "index 0 only switches subtitles off";

        // A second search selects ZDF again.
        WaitFor([] { return false; }, 300);
        a->search->click();
        WaitFor([&] { return a->program->currentText() == QLatin1String("Das Erste HD"); }, 300);
        ASSERT_TRUE(WaitFor([&] { return SimCard(1).dvbPal->searches == 2 && a->programList; }, 20000));
        WaitFor([] { return false; }, 300);
        a->program->hidePopup();
        EXPECT_EQ(a->program->currentText(), "ZDF");
        Close(s);
    });
    EXPECT_STREQ(reinterpret_cast<const char*>(Card(0, 1).bytes() + 852), "ZDF");
    EXPECT_EQ(SimCard(1).dvbPal->channels[0].selected, 2);
}

// How an empty channel, FM frequencies and levels show, and what Close
// stores of them.
TEST_F(DecoderSheetTest, ShownAndStoredValues) {
    struct Case {
        int row;
        const char* type;
        std::function<void(CardRecord&)> setup;
        std::function<void(Sheet&)> shown;
        std::function<void(const CardRecord&)> stored;
    };
    const Case cases[] = {
        {0, "D5", [](CardRecord&) {},
         [](Sheet& s) {
             EXPECT_EQ(s.Page(0)->cableRate->text(), "6900");
             EXPECT_EQ(s.Page(0)->modulation->currentText(), "64 QAM");
             EXPECT_EQ(s.Page(0)->level->currentText(), "  0,0 dB");
             EXPECT_EQ(s.Page(0)->audioMode->currentText(), "Stereo");
         },
         [](const CardRecord& r) { EXPECT_EQ(r.bytes()[34], 1); }},
        {4, "DE", [](CardRecord&) {},
         [](Sheet& s) {
             for (int out = 0; out < 6; ++out)
                 EXPECT_TRUE(s.AsiPage()->Button(out, out < 3 ? 0 : 1)->isChecked()) << "output " << out + 1;
             EXPECT_TRUE(s.AsiPage()->Button(6, 0)->isChecked()) << "Continuous";
             EXPECT_TRUE(s.AsiPage()->Button(7, 0)->isChecked()) << "188 Bytes";
             EXPECT_EQ(s.Page(0)->outputChannel->text(), "ASI");
         },
         [](const CardRecord& r) { EXPECT_EQ(r.bytes()[34], 0x38); }},
        {1, "E0", [](CardRecord&) {},
         [](Sheet& s) {
             EXPECT_EQ(s.Page(0)->mode->currentText(), "8k");
             EXPECT_EQ(s.Page(0)->bandwidth->currentText(), "8 MHz");
             EXPECT_EQ(s.Page(0)->guard->currentText(), "1/4");
         },
         [](const CardRecord& r) { EXPECT_EQ(r.bytes()[41], 0x60); }},
        {5, "DA",
         [](CardRecord& r) {
             r.bytes()[36] = 0x00; // 0800: 108,00 MHz
             r.bytes()[37] = 0x08;
             r.bytes()[848] = 0x50; // 8750: 87,50 MHz
             r.bytes()[849] = 0x87;
         },
         [](Sheet& s) {
             EXPECT_EQ(s.Page(0)->outputFrequency->text(), "108,00");
             EXPECT_EQ(s.Page(1)->outputFrequency->text(), "87,50");
         },
         [](const CardRecord& r) {
             EXPECT_EQ(r.bytes()[36], 0x00);
             EXPECT_EQ(r.bytes()[37], 0x08);
             EXPECT_EQ(r.bytes()[849], 0x87);
         }},
        {3, "5B", [](CardRecord& r) { r.bytes()[30] = 0; },
         [](Sheet& s) { EXPECT_EQ(s.Page(0)->input->currentText(), "100%"); },
         [](const CardRecord& r) { EXPECT_EQ(r.bytes()[30], 100); }},
        // A baseband card shows no program selection: Close keeps the
        // service and stream texts the card reported.
        {3, "5B",
         [](CardRecord& r) {
             std::strcpy(reinterpret_cast<char*>(r.bytes() + 852), "Das Erste");
             std::strcpy(reinterpret_cast<char*>(r.bytes() + 873), "keine / no");
             std::strcpy(reinterpret_cast<char*>(r.bytes() + 894), "PID 273 - deu");
             std::strcpy(reinterpret_cast<char*>(r.bytes() + 936), "ZDF");
         },
         [](Sheet& s) { EXPECT_FALSE(s.Page(0)->program->isVisibleTo(s.Page(0))); },
         [](const CardRecord& r) {
             EXPECT_STREQ(reinterpret_cast<const char*>(r.bytes() + 852), "Das Erste");
             EXPECT_STREQ(reinterpret_cast<const char*>(r.bytes() + 873), "keine / no");
             EXPECT_STREQ(reinterpret_cast<const char*>(r.bytes() + 894), "PID 273 - deu");
             EXPECT_STREQ(reinterpret_cast<const char*>(r.bytes() + 936), "ZDF");
         }},
        // Levels above the list's top select its fourth entry: 24, 27 and 31 entries.
        {0, "D5", [](CardRecord& r) { r.bytes()[35] = 26; },
         [](Sheet& s) { EXPECT_EQ(s.Page(0)->level->currentText(), "  0,0 dB"); },
         [](const CardRecord& r) { EXPECT_EQ(r.bytes()[35], 20); }},
        {1, "E0", [](CardRecord& r) { r.bytes()[35] = 28; },
         [](Sheet& s) { EXPECT_EQ(s.Page(0)->level->currentText(), "+ 3,0 dB"); },
         [](const CardRecord& r) { EXPECT_EQ(r.bytes()[35], 23); }},
        {5, "DA", [](CardRecord& r) { r.bytes()[35] = 31; },
         [](Sheet& s) { EXPECT_EQ(s.Page(0)->level->currentText(), "+ 4,5 dB"); },
         [](const CardRecord& r) { EXPECT_EQ(r.bytes()[35], 27); }},
        // A subtitle text longer than three characters is rewritten.
        {7, "E6",
         [](CardRecord& r) {
             std::strcpy(reinterpret_cast<char*>(r.bytes() + 852), "arte");
             std::strcpy(reinterpret_cast<char*>(r.bytes() + 873), "Deutsch");
             std::strcpy(reinterpret_cast<char*>(r.bytes() + 957), "eng");
             std::strcpy(reinterpret_cast<char*>(r.bytes() + 936), "BR");
         },
         [](Sheet& s) {
             EXPECT_EQ(s.Page(0)->subtitle->currentText(), "keine / no");
             EXPECT_EQ(s.Page(1)->subtitle->currentText(), "eng");
             EXPECT_EQ(s.Page(0)->program->currentText(), "arte");
         },
         [](const CardRecord& r) {
             EXPECT_STREQ(reinterpret_cast<const char*>(r.bytes() + 873), "keine / no");
             EXPECT_STREQ(reinterpret_cast<const char*>(r.bytes() + 852), "arte");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, c.type);
        c.setup(Card(0, c.row));
        Open(c.row, [&](Sheet& s) {
            c.shown(s);
            Close(s);
        });
        c.stored(Card(0, c.row));
    }
}

// While page A is shown, channel B of a card on a free channel follows A by
// one channel spacing (7,0 MHz below 300,0 MHz, 8,0 MHz above).
TEST_F(DecoderSheetTest, ChannelBFollowsAFreeChannelA) {
    PlanRow(0, "D5");
    Choose(Window().RowControls(0).rfA, QStringLiteral("free"));
    Open(0, [&](Sheet& s) {
        QLineEdit* a = s.Page(0)->outputFrequency;
        QLineEdit* b = s.Page(1)->outputFrequency;
        EXPECT_TRUE(a->isEnabled());
        for (const auto& [typed, follows] : {std::pair{"154,0", "161,0"}, std::pair{"306,0", "314,0"}}) {
            a->setText(QString::fromLatin1(typed));
            EXPECT_TRUE(WaitFor([&] { return b->text() == QLatin1String(follows); }))
                << b->text().toStdString();
        }
        Close(s);
    });
    EXPECT_EQ(Card(0, 0).bytes()[848], 0x40);
    EXPECT_EQ(Card(0, 0).bytes()[849], 0x31);
}

// An input channel gives the input frequency (its centre frequency) and the
// bandwidth: 7 MHz below 300 MHz, 8 MHz above. Opened again, the stored
// frequency shows its channel.
TEST_F(DecoderSheetTest, InputChannelGivesFrequencyAndBandwidth) {
    PlanRow(1, "E0");
    Open(1, [&](Sheet& s) {
        Page* a = s.Page(0);
        for (const auto& [channel, centre, bandwidth] :
             {std::tuple{"K 21", "474,0", "8 MHz"}, std::tuple{"K 5", "177,5", "7 MHz"}}) {
            Pick(a->inputChannel, QString::fromLatin1(channel));
            EXPECT_TRUE(WaitFor([&] { return a->inputFrequency->text() == QLatin1String(centre); }))
                << a->inputFrequency->text().toStdString();
            EXPECT_EQ(a->bandwidth->currentText(), bandwidth);
            EXPECT_FALSE(a->inputFrequency->isEnabled());
        }
        Close(s);
    });
    EXPECT_EQ(Card(0, 1).bytes()[27], 0x75);
    EXPECT_EQ(Card(0, 1).bytes()[28], 0x17);
    EXPECT_EQ(Card(0, 1).bytes()[41] & 0x30, 0x10);
    Open(1, [&](Sheet& s) {
        EXPECT_EQ(s.Page(0)->inputChannel->currentText(), "K 5");
        EXPECT_FALSE(s.Page(0)->inputFrequency->isEnabled());
        s.reject();
    });
}

// "Redundancy for channel A" switches B off and marks A; "normal operation"
// clears A's marks and leaves B off.
TEST_F(DecoderSheetTest, OperationModeOfChannelB) {
    PlanRow(1, "E0");
    Open(1, [&](Sheet& s) {
        s.Tabs()->setCurrentIndex(1);
        Page* b = s.Page(1);
        Pick(b->operation, QStringLiteral("Redundancy for channel A"));
        ASSERT_TRUE(WaitFor([&] { return !b->active->isEnabled(); }));
        EXPECT_EQ(Card(0, 1).bytes()[29] & 0xA0, 0x80);
        EXPECT_EQ(Card(0, 1).bytes()[835] & 0x10, 0x10);
        EXPECT_EQ(b->outputFrequency->text(), s.Page(0)->outputFrequency->text());
        Pick(b->operation, QStringLiteral("normal operation"));
        ASSERT_TRUE(WaitFor([&] { return b->active->isEnabled(); }));
        EXPECT_EQ(Card(0, 1).bytes()[29] & 0xA0, 0);
        EXPECT_EQ(Card(0, 1).bytes()[835] & 0x10, 0x10);
        EXPECT_FALSE(b->active->isChecked());
        s.reject();
    });
}

// An FM card whose board is older than xx.11 is warned about and programmed.
TEST_F(DecoderSheetTest, OldFmBoardIsWarnedAndProgrammed) {
    PlanRow(5, "DA");
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(
        "For the correct setting of the  Audio-Hub\n\nplease update the board to version xx.11 or higher!",
        platform::IDOK, "Information!");
    ProgramAndClose(5, [&](Sheet& s) { Pick(s.Page(0)->level, QStringLiteral("- 1,5 dB")); });
    boxes.Verify();
    EXPECT_EQ(SimCard(5).parameters[10], 15) << "-9 + 0,5 x 15 = -1,5 dB";
}

// "&Options" opens the options dialog of its page's channel, "&Edit RDS-Data"
// the RDS dialog of its channel at the next timer tick; what they store is in
// the card record, and Program card sends it.
TEST_F(DecoderSheetTest, OptionsAndRdsButtonsEditTheirChannel) {
    PlanRow(5, "DA");
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(
        "For the correct setting of the  Audio-Hub\n\nplease update the board to version xx.11 or higher!",
        platform::IDOK, "Information!");
    Open(5, [&](Sheet& s, testing_support::ModalDialogs& modals) {
        s.Tabs()->setCurrentIndex(1);
        modals.Expect(QStringLiteral("dialog202"), [](QDialog* o) {
            QCheckBox* rds = On<QCheckBox>(o, 1556);
            EXPECT_TRUE(rds->isChecked()) << "channel B's defaults";
            rds->setChecked(false);
            On<QPushButton>(o, 1)->click();
        });
        ASSERT_TRUE(s.Page(1)->options->isEnabled());
        s.Page(1)->options->click();
        EXPECT_EQ(modals.Answered(), 2);
        s.Tabs()->setCurrentIndex(0);
        modals.Expect(QStringLiteral("dialog197"), [](QDialog* r) {
            On<QLineEdit>(r, 1496)->setText(QStringLiteral("KLASSIK"));
            On<QPushButton>(r, 1)->click();
        });
        ASSERT_TRUE(s.Page(0)->rds->isVisible());
        s.Page(0)->rds->click();
        EXPECT_TRUE(WaitFor([&] { return modals.Answered() == 3; })) << "served at the next tick";
        const uint8_t* r = Card(0, 5).bytes();
        EXPECT_EQ(r[1082], 0x41) << "channel A's block 1 got its defaults";
        EXPECT_EQ(r[1094], 0x02) << "channel B: RDS off (bit 0), no teletext (bit 1)";
        EXPECT_EQ(r[1161], 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(r + 915), "KLASSIK ");
        s.ProgramButton()->click();
        Close(s);
    });
    boxes.Verify();
    // Option block 1 of A and B as sub-command 0x23 sends it. Channel B was
    // stored by the dialog, whose hidden SIN X/X line keeps its field default
    // 331 (0xCB) on the FM types.
    headend_sim::Card card = SimCard(5);
    EXPECT_EQ(card.classic.Block(0x22).toHex().toStdString(), "410000000000000000"
                                                              "1112ca"
                                                              "020000000000000000"
                                                              "1112cb");
    // Channel A's RDS frame (0x27): name present and RDS on (0x07), 0, the name.
    EXPECT_EQ(card.classic.Block(0x26).left(10).toHex(), "07004b4c415353494b20");
}

// The simulated cards answer Program unit and Read unit of the overview: TV
// norms and stream selections go to the card, the card's current services
// and selections come back.
TEST_F(DecoderSheetTest, ProgramUnitAndReadUnit) {
    PlanRow(0, "D5");
    uint8_t* r = Card(0, 0).bytes();
    r[45] = 1;  // SECAM on channel A
    r[847] = 2; // SECAM_L on channel B
    r[406] = 2; // channel A: second audio, first subtitle
    r[407] = 1;
    Window().ProgramUnit();
    EXPECT_EQ(Window().m_busy, 0);
    const headend_sim::Card card = SimCard(0);
    EXPECT_EQ(card.dvbPal->channels[0].tvNorm, 1);
    EXPECT_EQ(card.dvbPal->channels[1].tvNorm, 2);
    EXPECT_EQ(card.dvbPal->channels[0].audio, 2);
    EXPECT_TRUE(card.dvbPal->channels[0].subtitlesOn);

    ResetProject();
    PlanUnits(1, kUnitTypeQ8);
    Window().ShowUnit();
    Window().ReadUnit();
    const uint8_t* read = Card(0, 0).bytes();
    EXPECT_EQ(Card(0, 0).cardType, 0xD5);
    EXPECT_EQ(read[45], 1);
    EXPECT_EQ(read[847], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(read + 852), "Das Erste");
    EXPECT_STREQ(reinterpret_cast<const char*>(read + 936), "BR");
    EXPECT_EQ(read[406], 2) << "second audio";
    EXPECT_EQ(read[407], 1) << "first subtitle";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read + 408), 6), "engdeu");
}

// Pictures of every page of one card of each kind.
TEST_F(DecoderSheetTest, Pictures) {
    if (qEnvironmentVariableIsEmpty("TRIMVO_RENDER_DIR")) GTEST_SKIP() << "TRIMVO_RENDER_DIR not set";
    const struct {
        int row;
        const char* type;
    } cases[] = {{0, "D5"}, {1, "E0"}, {2, "D1"}, {3, "5B"}, {4, "DE"}, {5, "DA"}, {6, "D8"}};
    for (const auto& c : cases) {
        PlanRow(c.row, c.type);
        Open(c.row, [&](Sheet& s) {
            if (c.row == 1) {
                s.Page(0)->search->click();
                WaitFor([&] { return s.Page(0)->programList; }, 20000);
                s.Page(0)->program->hidePopup();
                Pick(s.Page(0)->program, QStringLiteral("ZDF"));
                WaitFor([&] { return s.Page(0)->tv->isChecked(); });
            }
            testing_support::RenderPages(s, QStringLiteral("dvb-pal-") + QLatin1String(c.type));
            s.reject();
        });
    }
}

// The first rule that matches names a channel's state; bit 3 alone on
// channel B leaves the texts as they were.
TEST(DescribeTwinPalStatusTest, FirstMatchingRule) {
    const struct {
        uint8_t status;
        int channel;
        const char* state;
    } cases[] = {{0x00, 0, "OK"},
                 {0x10, 0, "Hardware error!"},
                 {0x0A, 0, "The CI-Extension is incompatible!"},
                 {0x0A, 1, "No Input-Signal!"},
                 {0x05, 1, "Scrambled Signal or service not present!"},
                 {0x01, 0, "Channel filter not installed!"},
                 {0x08, 1, "before"}};
    for (const auto& c : cases) {
        QString code, advice = QStringLiteral("before"), state = QStringLiteral("before");
        DescribeTwinPalStatus(c.status, c.channel, code, advice, state);
        EXPECT_EQ(state, c.state) << int(c.status) << " channel " << c.channel;
        EXPECT_EQ(code, QString::asprintf("%.2X", unsigned(c.status)));
    }
}

// Cards with the search's awkward answers.
const char kSearchCards[] = "unit 1 model=0x6005\n"
                            "  card 1 type=0xD1 hw=1 sw=0x20 programs=3,0\n"
                            "  card 2 type=0xD2 hw=1 sw=0x20 programs=160,3\n"
                            "  card 3 type=0xE1 hw=1 sw=0x20 namedelay=2\n"
                            "  program 1 name=\"ABCDEFGHIJKLMNOPQRST\" audio=deu:0x101\n"
                            "  program 1 name=\"Zweites Programm Nr2\" audio=deu:0x201\n"
                            "  card 4 type=0xD5 hw=1 sw=0x20 searchzero\n"
                            "  card 5 type=0xD3 hw=1 sw=0x20\n"
                            "  program 1 scrambled name=\"Pay TV\" audio=deu:0x101\n"
                            "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

class DecoderSearchTest : public DecoderSheetTest {
protected:
    DecoderSearchTest() : DecoderSheetTest(kSearchCards) {}
};

// A channel without input signal stops before the search starts.
TEST_F(DecoderSearchTest, NoInputSignalStopsTheSearch) {
    PlanRow(0, "D1");
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The channel search stopped!", platform::IDOK, "No Input-Signal!");
    Open(0, [&](Sheet& s) {
        s.Tabs()->setCurrentIndex(1);
        s.Page(1)->search->click();
        EXPECT_TRUE(WaitFor([&] { return boxes.Shown().size() == 1; }));
        WaitFor([] { return false; }, 300);
        EXPECT_EQ(s.Page(1)->statusState->text(), "No Input-Signal!");
        s.reject();
    });
    boxes.Verify();
    EXPECT_EQ(SimCard(0).dvbPal->searches, 0);
}

// More programs than the list holds: the first 149. Names of 20 characters
// come whole, also when the card answers "???" at first.
TEST_F(DecoderSearchTest, ProgramListsAndNames) {
    const struct {
        int row;
        const char* type;
        int count;
        QStringList first;
    } cases[] = {{1, "D2", 149, {"Program 1", "Program 2"}},
                 {2, "E1", 2, {"ABCDEFGHIJKLMNOPQRST", "Zweites Programm Nr2"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, c.type);
        Open(c.row, [&](Sheet& s) {
            Page* a = s.Page(0);
            a->search->click();
            ASSERT_TRUE(WaitFor([&] { return a->programList; }, 60000));
            a->program->hidePopup();
            ASSERT_EQ(a->program->count(), c.count);
            EXPECT_EQ(a->program->itemText(0), c.first[0]);
            EXPECT_EQ(a->program->itemText(1), c.first[1]);
            EXPECT_EQ(a->program->itemText(c.count - 1),
                      c.count == 149 ? QStringLiteral("Program 149") : c.first[1]);
            s.reject();
        });
    }
}

// A card that reports programs once and then none ends the search after one
// more round of polls.
TEST_F(DecoderSearchTest, CardThatKeepsReportingNoProgramsEndsTheSearch) {
    PlanRow(3, "D5");
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(
        "No program streams!\n\nPlease check the Input-Signal and the parameters of the transponder!",
        platform::IDOK, "Channel search failed!");
    Open(3, [&](Sheet& s) {
        s.Page(0)->search->click();
        EXPECT_TRUE(WaitFor([&] { return boxes.Shown().size() == 1; }, 30000));
        EXPECT_FALSE(s.Page(0)->programList);
        s.reject();
    });
    boxes.Verify();
}

// After the first Program card whose channel decodes nothing, the sheet
// advises a channel search once.
TEST_F(DecoderSearchTest, ProgramCardAdvisesTheSearchOnce) {
    PlanRow(4, "D3");
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("Please start the channel search to select a program stream!", platform::IDOK,
                 "Information");
    Open(4, [&](Sheet& s) {
        EXPECT_TRUE(s.SearchAdvicePending());
        s.ProgramButton()->click();
        EXPECT_FALSE(s.SearchAdvicePending());
        EXPECT_EQ(s.Page(0)->statusState->text(), "Scrambled Signal or service not present!");
        s.ProgramButton()->click();
        Close(s);
    });
    boxes.Verify();
}

} // namespace
} // namespace unit_test
