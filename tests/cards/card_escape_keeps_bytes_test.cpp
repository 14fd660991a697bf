// Escape after an exchange keeps, byte for byte, what the card took or told
// and nothing else: what the user stored without sending and what a sheet
// set on opening go back to what the record held before the dialog opened;
// what a read wrote, what a level write carried and what the accepted steps
// of a Program card that stopped carried stay.
#include "tests/unit/unit_fixture.h"

#include "cards/card_sheet.h"
#include "cards/digital/karte_dvb_pal_twin_page.h"
#include "cards/digital/karte_dvb_pal_twin_sheet.h"
#include "cards/digital/karte_dvbt_pal.h"
#include "cards/digital/karte_dvbt_pal_optionen.h"
#include "cards/quad/karte_quad_sf_online.h"
#include "cards/routing/karte_router_sheet.h"
#include "cards/routing/karte_servfilter_online.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/qpsk_pal_card.h"
#include "tools/headend-sim/terr_card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <array>
#include <cstring>
#include <functional>

using namespace project;

namespace unit_test::kept_bytes {
namespace {

using testing_support::Differences;
using testing_support::On;
using testing_support::Pick;
using testing_support::WaitFor;

// Escape as the user types it.
void Escape(QWidget* dialog) {
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible()) << "Escape did not leave";
}

// Another entry of a list than the one shown, as a user chooses it.
void PickOther(QComboBox* combo) {
    ASSERT_GE(combo->count(), 2);
    Pick(combo, combo->currentIndex() == 0 ? 1 : 0);
}

// The twin decoder: the project says one audio mode, the card holds another.
// A program packet name is typed and an audio mode chosen (which stores the
// controls and sends nothing), then Read card and Escape. The read told the
// card's audio mode, whatever the record held before it, also when the user
// had stored that very value: it stays, whole. The name was neither sent nor
// read: it goes back to the record's.
const char kTwinDecoderCards[] = "unit 1 model=0x6005\n"
                                 "  card 1 type=0xD5 hw=1 sw=0x20 rfin=506.0,514.0 rfout=535.2,543.2\n"
                                 "  program 1 name=\"SRF 1\" audio=deu:0x0601,fra:0x0602 subtitles=deu\n"
                                 "  program 2 name=\"SRF zwei\" audio=deu:0x0611,fra:0x0612 subtitles=deu\n";

class TwinDecoderReadEscapeTest : public testing_support::CardSheetTest<Karte_DVB_PAL_Twin_Sheet> {
protected:
    TwinDecoderReadEscapeTest() : CardSheetTest(kTwinDecoderCards, "dialog212") {}
    // The card's audio mode of channel A: byte 9 of its parameters (+34).
    void SetCardAudioMode(uint8_t mode) {
        sim_.Edit([&](headend_sim::Simulator& s) { s.bus().UnitAt(1)->cards[0].parameters[9] = mode; });
    }
};

TEST_F(TwinDecoderReadEscapeTest, ReadCardThenEscapeKeepsWhatTheCardToldAndDropsTheName) {
    constexpr int kAudioMode = card_field::kAudioMode.a;
    constexpr uint8_t kMono = 0, kDualR = 3;
    const struct {
        const char* what;
        const char* chosen; // stored by the user before Read card
    } cases[] = {
        // Stereo and Dual R share bit 0: a comparison of bits would keep a
        // mix of the record's Mono and the card's Dual R.
        {"another value than the card's", "Stereo"},
        // The read writes the value already there.
        {"the card's own value", "Dual R (L)"},
    };
    Choose(Window().RowControls(0).cardType, QStringLiteral("DVB-PAL D5"));
    // The record holds what the card holds, then the project says Mono while
    // the card holds Dual R.
    Open(0, [&](Karte_DVB_PAL_Twin_Sheet& s) {
        s.ReadButton()->click();
        Close(s);
    });
    SetCardAudioMode(kDualR);
    uint8_t* r = Card(0, 0).bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r[kAudioMode] = kMono;
        const CardRecord before = Card(0, 0);
        Open(0, [&](Karte_DVB_PAL_Twin_Sheet& s) {
            Karte_DVB_PAL_Twin_Page* a = s.Page(0);
            EXPECT_EQ(a->audioMode->currentText(), QStringLiteral("Mono"));
            a->name->selectAll();
            QTest::keyClicks(a->name, QStringLiteral("XYZ Test"));
            Pick(a->audioMode, QString::fromLatin1(c.chosen));
            ASSERT_TRUE(WaitFor([&] { return r[kAudioMode] != kMono; })) << "stored";
            ASSERT_EQ(std::memcmp(r, "XYZ Test", 8), 0) << "the store took the name too";
            s.ReadButton()->click();
            Escape(&s);
        });
        EXPECT_EQ(r[kAudioMode], kDualR) << "what the card told";
        EXPECT_EQ(std::memcmp(r, before.bytes(), 21), 0) << "the name the card never got: " << r;
    }
}

// The satellite-to-PAL card plays its second program with the second audio
// stream and the first subtitles, while the project names others. Read card
// tells the program name and the texts of the streams it plays: after Escape
// the record names what the card plays.
const char kQpskCards[] = "unit 1 model=0x6005\n"
                          "  card 1 type=0x68 hw=2 sw=0x20 programs=\"Das Erste,BR,ZDF\"\n";

class QpskReadEscapeTest : public testing_support::CardSheetTest<QDialog> {
protected:
    QpskReadEscapeTest()
        : CardSheetTest(kQpskCards, "dialog172", kUnitTypeQ8, testing_support::LeftOpen::Fails) {}
};

TEST_F(QpskReadEscapeTest, ReadCardThenEscapeKeepsTheTextsOfWhatTheCardPlays) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("QPSK-PAL 68"));
    sim_.Edit([](headend_sim::Simulator& s) {
        headend_sim::QpskPalState& q = *s.bus().UnitAt(1)->cards[0].qpsk;
        q.found = 3;
        q.current = 2;
        q.audio = 2;
        q.subtitle = 1;
    });
    char* r = reinterpret_cast<char*>(Card(0, 0).bytes());
    std::strcpy(r + 852, "ZDF");
    std::strcpy(r + 873, "fra");
    std::strcpy(r + 894, "PID 273 - deu");
    Open(0, [&](QDialog& d) {
        On<QPushButton>(&d, 1288)->click();
        Escape(&d);
    });
    EXPECT_STREQ(r + 852, "BR") << "the program";
    EXPECT_STREQ(r + 873, "deu") << "its subtitles";
    EXPECT_STREQ(r + 894, "PID 290 - eng") << "its audio stream";
}

// The RDS service name typed in the card's RDS dialog and programmed there
// (the card image, then the RDS block): after that dialog's Close and Escape
// on the card dialog the record holds the name the card took. A name whose
// RDS block the unit refused never reached the card: it goes.
TEST_F(QpskReadEscapeTest, RdsNameProgrammedThenEscapeStaysOnlyWhenTheCardTookIt) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("QPSK-PAL 68"));
    char* name = reinterpret_cast<char*>(Card(0, 0).bytes() + 915);
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        if (refused)
            sim_.Edit([](headend_sim::Simulator& s) {
                headend_sim::Faults& f = s.bus().At(1)->faults;
                f.refusal = 0xC8;
                f.refusalCommand = 0xE7;
                f.refusalSub = 0x30;
            });
        std::strcpy(name, "OLD NAME");
        QStringList boxes;
        Open(0, [&](QDialog& d, testing_support::ModalDialogs& modals) {
            modals.Expect(QStringLiteral("dialog197"), [&](QDialog* z) {
                auto* ps = On<QLineEdit>(z, 1496);
                ps->selectAll();
                QTest::keyClicks(ps, QStringLiteral("RDS TEST"));
                boxes = testing_support::BoxesShownBy([&] { On<QPushButton>(z, 2)->click(); });
                On<QPushButton>(z, 1)->click();
            });
            On<QPushButton>(&d, 1318)->click();
            EXPECT_TRUE(modals.Done());
            EXPECT_STREQ(name, "RDS TEST") << "Close stores the dialog's name";
            Escape(&d);
        });
        EXPECT_EQ(boxes.size(), refused ? 1 : 0) << boxes.join(u'|').toStdString();
        EXPECT_STREQ(name, refused ? "OLD NAME" : "RDS TEST");
    }
}

// The four-input service filters with stream information and the service
// filters: one card of each type, each input receiving a stream of its own.
const char kFilterCards[] = "unit 1 model=0x6005\n"
                            "  card 1 type=0xC0 hw=1 sw=0x30 tlvstatus=0,0,0,0 tsids=048B,048C,048D,048E\n"
                            "  service 1 0x0101 name=\"Das Erste\"\n"
                            "  card 2 type=0xC3 hw=1 sw=0x30 tlvstatus=0,0,0,0 tsids=048F,0490,0491,0492\n"
                            "  service 1 0x0751 name=\"Kochen\"\n"
                            "  card 3 type=0xF9 hw=1 sw=0x40 tlvstatus=0,0,0,0 routes=1:1,2:2\n"
                            "  tsinput 1 tsid=0x0472 onid=0x0001 pids=0,17,20\n"
                            "  tsinput 2 tsid=0x0473 onid=0x0002 pids=0,17,20\n"
                            "  card 4 type=0xFA hw=1 sw=0x40 tlvstatus=0,0,0,0 routes=1:1,2:2\n"
                            "  tsinput 1 tsid=0x0476 onid=0x0001 pids=0,17,20\n"
                            "  tsinput 2 tsid=0x0477 onid=0x0001 pids=0,17,20\n"
                            "  card 5 type=0xFB hw=1 sw=0x40 tlvstatus=0,0,0,0 routes=1:1,2:2\n"
                            "  tsinput 1 tsid=0x0474 onid=0x0001 pids=0,17,20\n"
                            "  tsinput 2 tsid=0x0478 onid=0x0001 pids=0,17,20\n"
                            "  card 6 type=0xFC hw=1 sw=0x40 tlvstatus=0,0,0,0 routes=1:1,2:2\n"
                            "  tsinput 1 tsid=0x0479 onid=0x0001 pids=0,17,20\n"
                            "  tsinput 2 tsid=0x047A onid=0x0001 pids=0,17,20\n";

const char* const kFilterTypes[] = {"Quad-SF C0",  "Quad-SF C3",  "S-Filter F9",
                                    "S-Filter FA", "S-Filter FB", "S-Filter FC"};

// The TS-IDs and ON-IDs the inputs received, as the record keeps them: four
// inputs, eight bytes apart, from +8 of the extended record.
constexpr int kReceivedIds = 8;
constexpr int kReceivedIdsEnd = 40;

class FilterEscapeTest : public testing_support::CardSheetTest<cards::CardSheet> {
protected:
    FilterEscapeTest() : CardSheetTest(kFilterCards, "dialog230") {}
    void PlanRow(int row) {
        Choose(Window().RowControls(row).cardType, QString::fromLatin1(kFilterTypes[row]));
        uint8_t* e = Extended(0, row).bytes();
        for (int i = 0; i < (row < 2 ? 4 : 2); ++i) // the inputs in use
            SetWord(e + 78 + 2 * i, 1);
    }
    // What an earlier reading left: TS-ID 0x0470 and ON-ID 0x0002 on each input.
    static void LeaveEarlierReading(int row) {
        uint8_t* e = Extended(0, row).bytes();
        for (int at = kReceivedIds; at < kReceivedIdsEnd; at += 8) {
            SetWord(e + at, 0x0470);
            SetWord(e + at + 2, 0x0002);
        }
    }
    static uint16_t ReceivedWord(int row, int input, int which) {
        return Word(Extended(0, row).bytes() + kReceivedIds + 8 * (input - 1) + 2 * which);
    }
};

// The sheet clears what the inputs received when it opens; Read card does not
// read it. Escape gives back what an earlier reading left.
TEST_F(FilterEscapeTest, ReadCardThenEscapeGivesBackTheReceivedIdsTheSheetCleared) {
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(kFilterTypes[row]);
        PlanRow(row);
        LeaveEarlierReading(row);
        const ExtendedCardRecord before = Extended(0, row);
        Open(row, [&](cards::CardSheet& s) {
            EXPECT_EQ(ReceivedWord(row, 1, 0), 0) << "cleared on opening";
            s.ReadButton()->click();
            Escape(&s);
        });
        const uint8_t* e = Extended(0, row).bytes();
        EXPECT_EQ(
            Differences(e + kReceivedIds, before.bytes() + kReceivedIds, kReceivedIdsEnd - kReceivedIds), "");
    }
}

// The online pages' "Read stream information" writes what the inputs
// receive; Escape keeps it, whatever an earlier reading had left.
TEST_F(FilterEscapeTest, StreamInformationReadThenEscapeKeepsTheReceivedIds) {
    const struct {
        int row;
        std::array<uint16_t, 4> ids; // input 1 TS-ID, ON-ID, input 2 TS-ID, ON-ID
        std::function<void(cards::CardSheet&)> read;
    } cases[] = {
        {0,
         {0x048B, 0x0001, 0x048C, 0x0001},
         [](cards::CardSheet& s) {
             auto* online = s.findChild<Karte_Quad_SF_Online*>();
             ASSERT_NE(online, nullptr);
             s.Tabs()->setCurrentWidget(online);
             On<QPushButton>(online, 1783)->click();
             EXPECT_TRUE(online->streamInfoRead);
         }},
        {2,
         {0x0472, 0x0001, 0x0473, 0x0002},
         [](cards::CardSheet& s) {
             auto* online = s.findChild<Karte_ServFilter_Online*>();
             ASSERT_NE(online, nullptr);
             s.Tabs()->setCurrentWidget(online);
             online->ReadButton()->click();
             EXPECT_TRUE(online->streamInfoRead);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kFilterTypes[c.row]);
        PlanRow(c.row);
        LeaveEarlierReading(c.row);
        Open(c.row, [&](cards::CardSheet& s) {
            c.read(s);
            Escape(&s);
        });
        EXPECT_EQ(ReceivedWord(c.row, 1, 0), c.ids[0]);
        EXPECT_EQ(ReceivedWord(c.row, 1, 1), c.ids[1]);
        EXPECT_EQ(ReceivedWord(c.row, 2, 0), c.ids[2]);
        EXPECT_EQ(ReceivedWord(c.row, 2, 1), c.ids[3]);
    }
}

// The router's output B: its modulation picked and stored by leaving the
// page (nothing sent), then the Level dialog writes a level. The parameter
// message carries the whole output item, so the card now holds the new
// modulation: after Escape the record says so.
const char kRouterCards[] = "unit 1 model=0x6005\n"
                            "  card 1 type=0xF8 hw=1 sw=30 tlvstatus=0,0,0,0\n";

class RouterLevelEscapeTest : public testing_support::CardSheetTest<Karte_Router_Sheet> {
protected:
    RouterLevelEscapeTest() : CardSheetTest(kRouterCards, "dialog230") {}
};

TEST_F(RouterLevelEscapeTest, LevelWrittenThenEscapeKeepsTheModulationTheItemCarried) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("TS-Router F8"));
    uint8_t* e = Extended(0, 0).bytes();
    SetWord(e + 78, 1);
    SetWord(e + 80, 1);
    // Output B's modulation: the second entry, in the high half of its byte
    // as the page stores it, so that only the pick changes it.
    uint8_t& modulation = Card(0, 0).bytes()[card_field::kModulation.b];
    modulation = 0x10;
    const uint8_t old = modulation;
    uint8_t sent = old;
    Open(0, [&](Karte_Router_Sheet& s, testing_support::ModalDialogs& modals) {
        s.Tabs()->setCurrentIndex(Karte_Router_Sheet::kOutput);
        // Control 1228 is output B's modulation on the output page (and
        // input A's search mode on the input page).
        PickOther(On<QComboBox>(s.OutputPage(), 1228));
        s.Tabs()->setCurrentIndex(Karte_Router_Sheet::kInput);
        ASSERT_NE(modulation, old) << "leaving the page stores the pick";
        s.Tabs()->setCurrentIndex(Karte_Router_Sheet::kOutput);
        modals.Expect(QStringLiteral("dialog205"), [&](QDialog* z) {
            Pick(On<QComboBox>(z, 1582), QStringLiteral("-3.0 dB"));
            On<QPushButton>(z, 1581)->click();
            sent = modulation;
            On<QPushButton>(z, 1)->click();
        });
        On<QPushButton>(&s, 1634)->click();
        EXPECT_TRUE(modals.Done());
        Escape(&s);
    });
    EXPECT_NE(sent, old);
    EXPECT_EQ(modulation, sent) << "what the card holds";
    const QByteArray item = TlvItem(0, 69, 2);
    EXPECT_FALSE(item.isEmpty()) << "the card took output B's item";
}

// The DVB-T-to-PAL card on a unit that refuses the second settings block:
// Program card sends block 1 (taken), block 2 (refused) and stops. The
// option of block 1 the card took stays after Escape; the audio mode, which
// only the card image after the blocks would carry, does not.
const char kRefusingUnitCards[] = "unit 1 model=0x6005 refuse=224:0xE7:0x25\n"
                                  "  card 1 type=0x69 hw=1 sw=0x30\n";

// The DVB-T-to-PAL card's dialogs: row 1 planned as a 0x69 with known input
// bytes, its output on K 21.
class TerrestrialEscapeTest : public testing_support::CardSheetTest<Karte_DVBT_PAL> {
protected:
    explicit TerrestrialEscapeTest(const char* cards) : CardSheetTest(cards, "dialog196") {}
    CardRecord& PlanOnK21() {
        Choose(Window().RowControls(0).cardType, QStringLiteral("T-PAL 69"));
        Unit(0).lnbPower = 'A';
        CardRecord& c = Card(0, 0);
        std::memset(c.bytes() + 27, 0, 19);
        c.bytes()[36] = 0x12;
        c.bytes()[37] = 0x47;
        std::strcpy(c.outputChannel, "K 21");
        return c;
    }
};

class StoppedProgramEscapeTest : public TerrestrialEscapeTest {
protected:
    StoppedProgramEscapeTest() : TerrestrialEscapeTest(kRefusingUnitCards) {}
};

TEST_F(StoppedProgramEscapeTest, EscapeKeepsWhatTheAcceptedStepsCarried) {
    CardRecord& c = PlanOnK21();
    uint8_t* r = c.bytes();
    c.deviceParamsStored = 1;
    c.byte(card_field::kOptionBlocksRead) = 1;
    r[card_field::kSettingsBlock1] = 0x01;
    Open(0, [&](Karte_DVBT_PAL& d) {
        Pick(On<QComboBox>(&d, 1042), QStringLiteral("K 21"));
        Close(d);
    });
    const CardRecord before = c;
    Open(0, [&](Karte_DVBT_PAL& d, testing_support::ModalDialogs& modals) {
        modals.Expect(QStringLiteral("dialog202"), [&](QDialog* o) {
            On<QCheckBox>(o, 1557)->click(); // teletext
            On<QPushButton>(o, 1)->click();
        });
        On<QPushButton>(&d, 1559)->click();
        EXPECT_TRUE(modals.Done());
        ASSERT_NE(r[card_field::kSettingsBlock1], before.bytes()[card_field::kSettingsBlock1]) << "stored";
        PickOther(On<QComboBox>(&d, 1316)); // audio mode
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The card refused the sub-command 0x25!\n\nError code: 0xE0"),
                     platform::IDOK, QStringLiteral("1. Base-unit - 1. Plug-In Card"));
        QTest::mouseClick(d.ProgramButton(), Qt::LeftButton);
        boxes.Verify();
        Escape(&d);
    });
    std::array<uint8_t, 12> block1{};
    sim_.Edit([&](headend_sim::Simulator& s) { block1 = s.bus().UnitAt(1)->cards[0].terrPal->block1; });
    EXPECT_EQ(std::memcmp(r + card_field::kSettingsBlock1, block1.data(), 12), 0)
        << Differences(r + card_field::kSettingsBlock1, block1.data(), 12);
    EXPECT_NE(block1[0], before.bytes()[card_field::kSettingsBlock1]) << "the card took the option";
    EXPECT_EQ(r[card_field::kAudioMode.a], before.bytes()[card_field::kAudioMode.a]) << "never sent";
}

// The DVB-T-to-PAL card after a search: the radio service chosen, the card
// tells its service flags (sub-command 0x06). The search's own image reads
// carry another value in that byte; after Escape the record holds the flags.
const char kTerrestrialCards[] = "unit 1 model=0x6005\n"
                                 "  card 1 type=0x69 hw=1 sw=0x30\n"
                                 "  program 4740 name=\"Das Erste\" audio=101:deu\n"
                                 "  program 4740 name=\"Deutschlandfunk\" radio audio=121:deu\n";

class TerrestrialChoiceEscapeTest : public TerrestrialEscapeTest {
protected:
    TerrestrialChoiceEscapeTest() : TerrestrialEscapeTest(kTerrestrialCards) {}
};

TEST_F(TerrestrialChoiceEscapeTest, ChosenRadioServiceThenEscapeKeepsItsFlags) {
    const CardRecord& c = PlanOnK21();
    Open(0, [&](Karte_DVBT_PAL& d) {
        Pick(On<QComboBox>(&d, 1042), QStringLiteral("K 21"));
        d.ProgramButton()->click();
        On<QPushButton>(&d, 1314)->click();
        QComboBox* programs = On<QComboBox>(&d, 1313);
        programs->hidePopup();
        ASSERT_EQ(programs->count(), 2);
        Pick(programs, QStringLiteral("Deutschlandfunk"));
        ASSERT_TRUE(On<QCheckBox>(&d, 1309)->isChecked()) << "shown as radio";
        Escape(&d);
    });
    EXPECT_EQ(c.byte(card_field::kServiceFlags), 0x01);
}

} // namespace
} // namespace unit_test::kept_bytes
