// The four-input decoder sheet, opened from the unit overview's rows and run
// against simulated decoder cards over a pseudo-terminal. What Program card
// sends is compared with documents worked out by hand from the card's tables.
#include "tests/unit/unit_fixture.h"

#include "cards/quad/karte_quad_sf_m_input.h"
#include "cards/quad/karte_quad_tc_hardware.h"
#include "cards/quad/karte_quad_tc_input.h"
#include "cards/quad/karte_quad_tc_options.h"
#include "cards/quad/karte_quad_tc_output.h"
#include "cards/quad/karte_quad_tc_progselect.h"
#include "cards/quad/karte_quad_tc_sheet.h"
#include "project/decoder_record.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/xml_card.h"
#include "unit/measure/bitfehler_multi_dlg.h"
#include "widgets/clabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace project;

namespace unit_test {
namespace {

using testing_support::Differences;
using testing_support::FireTimers;
using testing_support::On;

const char kDecoderCards[] =
    "unit 1 model=0x6005\n"
    "  card 1 type=0xC6 hw=1 sw=34\n"
    "  service 1 0x0101 name=\"Das Erste\" audio=deu/0x102/mpg,eng/0x103/mpg subtitles=deu\n"
    "  service 1 0x0102 name=\"Sport & News\" audio=deu/0x112/mpg\n"
    "  service 2 0x0201 scrambled name=\"Kino\" audio=fra/0x202/mpg\n"
    "  card 2 type=0xCB hw=1 sw=34 noac3\n"
    "  card 3 type=0xCC hw=1 sw=34\n"
    "  measure 1 level=55 snr=312\n"
    "  card 4 type=0xC8 hw=1 sw=34\n"
    "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

using testing_support::Pick;
using testing_support::ToPage;

// A card of each output kind, by row.
const struct {
    int row;
    const char* type;
} kEachKind[] = {{0, "Quad-Dec C6"}, {1, "Quad-Dec CB"}, {2, "Quad-Dec CC"}, {3, "Quad-Dec C8"}};

class QuadDecoderSheetTest : public testing_support::CardSheetTest<Karte_Quad_TC_Sheet> {
protected:
    QuadDecoderSheetTest() : CardSheetTest(kDecoderCards, "dialog230") {}
    void PlanRow(int row, const QString& type) { Choose(Window().RowControls(row).cardType, type); }
    // The sections the simulated card keeps, by key ("modulator 1").
    QByteArray Kept(int slot, const QString& key) {
        QByteArray element;
        sim_.Edit([&](headend_sim::Simulator& s) {
            const auto& sections = s.bus().UnitAt(1)->cards[size_t(slot)].xml->Sections();
            const auto found = sections.find(key);
            if (found != sections.end()) element = found->second;
        });
        return element;
    }
    int Documents(int slot) {
        int n = 0;
        sim_.Edit([&](headend_sim::Simulator& s) {
            n = s.bus().UnitAt(1)->cards[size_t(slot)].xml->DocumentsReceived();
        });
        return n;
    }
    // The options of output A1, opened from the program selection.
    void WithOptions(Karte_Quad_TC_Sheet& s, const std::function<void(Karte_Quad_TC_Options&)>& inside) {
        Karte_Quad_TC_ProgSelect* p = s.ProgSelectPage();
        ToPage(s, p);
        const int before = Modals().Answered();
        Modals().Expect(QStringLiteral("dialog270"), [&](QDialog* d) {
            auto* options = qobject_cast<Karte_Quad_TC_Options*>(d);
            ASSERT_NE(options, nullptr);
            inside(*options);
            if (options->isVisible()) options->reject();
        });
        p->out[0].options->click();
        EXPECT_EQ(Modals().Answered(), before + 1);
    }
};

// Input A on In2 at 1362 MHz, 22 MS/s, DVB-S2; output A1 on K 21 at -1,5 dB
// with +2 dB deviation, SECAM and "Dual R (L)".
void ChangeEveryPage(Karte_Quad_TC_Sheet& s) {
    ToPage(s, s.InputPage());
    QWidget* in = s.InputPage();
    On<QCheckBox>(in, 1761)->click();
    On<QLineEdit>(in, 1211)->setText(QStringLiteral("1362"));
    Pick(On<QComboBox>(in, 1226), 1); // the second RF input
    Pick(On<QComboBox>(in, 1228), QStringLiteral("DVB-S2"));
    On<QLineEdit>(in, 1214)->setText(QStringLiteral("22"));
    ToPage(s, s.OutputPage());
    QWidget* out = s.OutputPage();
    Pick(On<QComboBox>(out, 1216), QStringLiteral("K 21"));
    Pick(On<QComboBox>(out, 2156), 3);
    Pick(On<QComboBox>(out, 2142), QStringLiteral("+ 2,0 dB"));
    Pick(On<QComboBox>(out, 2138), QStringLiteral("Dual R (L)"));
    Pick(On<QComboBox>(out, 2146), 1);
}

// The output and input sections of the write document, worked out from the
// card's tables: picture carrier = stored 471,2 MHz + 0,05; level -0,5 x 3;
// deviation stored 22 - 20; carriers and levels of a fresh sheet.
const char kModulator1[] = "<modulator num=\"1\">\n"
                           "<rf_on>on</rf_on>\n"
                           "<audio1_modulation>0</audio1_modulation>\n"
                           "<audio1_carrier_frequency>5.5000000</audio1_carrier_frequency>\n"
                           "<audio1_carrier_level>-13.0</audio1_carrier_level>\n"
                           "<audio1_deviation>2.0</audio1_deviation>\n"
                           "<audio2_modulation>0</audio2_modulation>\n"
                           "<audio2_carrier_frequency>5.7421875</audio2_carrier_frequency>\n"
                           "<audio2_carrier_level>-20.0</audio2_carrier_level>\n"
                           "<audio2_deviation>0.0</audio2_deviation>\n"
                           "<audio_dual_mode>switched</audio_dual_mode>\n"
                           "<picture_carrier_frequency>471.250000</picture_carrier_frequency>\n"
                           "<picture_carrier_level>-1.5</picture_carrier_level>\n"
                           "<rf_filter>off</rf_filter>\n"
                           "<rf_chan>K 21</rf_chan>\n"
                           "<modulation>on</modulation>\n"
                           "</modulator>";
const char kInput1[] = "<input num=\"1\">\n"
                       "<in_on>on</in_on>\n"
                       "<in_num>2</in_num>\n"
                       "<tp_name></tp_name>\n"
                       "<freq>1362</freq>\n"
                       "<symrate>22000</symrate>\n"
                       "<search_mode>dvbs2</search_mode>\n"
                       "<ts_id>0</ts_id>\n"
                       "<on_id>0</on_id>\n"
                       "</input>";

TEST_F(QuadDecoderSheetTest, ProgramCardSendsTheChangedPagesAsWorkedOut) {
    PlanRow(0, QStringLiteral("Quad-Dec C6"));
    ProgramAndClose(0, ChangeEveryPage);
    EXPECT_EQ(Kept(0, QStringLiteral("modulator 1")), QByteArray(kModulator1));
    EXPECT_EQ(Kept(0, QStringLiteral("input 1")), QByteArray(kInput1))
        << Kept(0, QStringLiteral("input 1")).constData();
    const QByteArray decoder = Kept(0, QStringLiteral("decoder 1"));
    EXPECT_TRUE(decoder.contains("<audio_mode>dual</audio_mode>")) << decoder.constData();
    EXPECT_TRUE(decoder.contains("<norm>secam</norm>"));
    // A fresh output gets teletext and the test-line numbers, none switched on.
    EXPECT_TRUE(decoder.contains("<teletext>\n<ena>on</ena>"));
    EXPECT_TRUE(decoder.contains("<ccir17>0</ccir17>"));
    // A1 on K 21 puts A2 on the next channel of the pair.
    EXPECT_TRUE(Kept(0, QStringLiteral("modulator 2")).contains("<rf_chan>K 22</rf_chan>"));
}

TEST_F(QuadDecoderSheetTest, ReadCardIntoAnEmptyRecordGivesTheSameRecord) {
    PlanRow(0, QStringLiteral("Quad-Dec C6"));
    ProgramAndClose(0, ChangeEveryPage);
    const CardRecord programmed = Card(0, 0);
    const auto blocks = std::make_unique<uint8_t[]>(4 * (sizeof(ModulatorBlock) + sizeof(DecoderBlock)));
    std::memcpy(blocks.get(), &Modulator(Extended(0, 0), 0),
                4 * (sizeof(ModulatorBlock) + sizeof(DecoderBlock)));
    const uint16_t inputFlags = Word(Extended(0, 0).bytes() + ExtInputFlagsWord(0));

    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    std::memset(&Modulator(Extended(0, 0), 0), 0, 4 * (sizeof(ModulatorBlock) + sizeof(DecoderBlock)));
    SetWord(Extended(0, 0).bytes() + ExtInputFlagsWord(0), 0);
    ReadIntoEmptyRecord(0);
    const CardRecord& read = Card(0, 0);
    for (int i : {21, 22, 23, 24, 25, 26, 27, 28, 29, 36, 37, 38, 40, 41, 396, 397, 833, 834, 848, 849})
        EXPECT_EQ(read.bytes()[i], programmed.bytes()[i]) << "+" << i;
    EXPECT_EQ(Word(Extended(0, 0).bytes() + ExtInputFlagsWord(0)), inputFlags);
    for (int o = 0; o < 4; ++o) {
        SCOPED_TRACE(o);
        const ModulatorBlock& m = Modulator(Extended(0, 0), o);
        const auto* before = reinterpret_cast<const ModulatorBlock*>(blocks.get()) + o;
        EXPECT_EQ(m.norm, before->norm);
        EXPECT_EQ(m.audioMode & 0x7F, before->audioMode);
        EXPECT_EQ(m.audio1Deviation, before->audio1Deviation);
        EXPECT_EQ(m.audio1Carrier, before->audio1Carrier);
        EXPECT_EQ(m.audio2Level, before->audio2Level);
        const DecoderBlock& d = Decoder(Extended(0, 0), o);
        const auto* was =
            reinterpret_cast<const DecoderBlock*>(blocks.get() + 4 * sizeof(ModulatorBlock)) + o;
        EXPECT_EQ(d.flags, was->flags);
        // The document carries the numbers of the lines switched on only.
        for (int k = 0; k < 6; ++k)
            if (was->flags & (kDecTestLine0 << k)) {
                EXPECT_EQ(d.testLineValue[k], was->testLineValue[k]);
            }
    }
}

// Sections the simulated card answers: output A1 at +10 dB deviation and
// -3,5 dB, mono in SECAM.
const char kCardModulator1[] = "<modulator num=\"1\">\n"
                               "<rf_on>on</rf_on>\n"
                               "<audio1_carrier_frequency>5.5000000</audio1_carrier_frequency>\n"
                               "<audio1_deviation>10.0</audio1_deviation>\n"
                               "<audio2_deviation>0.0</audio2_deviation>\n"
                               "<audio_dual_mode>normal</audio_dual_mode>\n"
                               "<picture_carrier_level>-3.5</picture_carrier_level>\n"
                               "</modulator>";
const char kCardDecoder1[] = "<decoder num=\"1\">\n"
                             "<audio_mode>mono</audio_mode>\n"
                             "<video>\n<norm>secam</norm>\n</video>\n"
                             "</decoder>";

// Read card while another page is in front: Close stores what was read,
// not what the output page showed before the reading.
TEST_F(QuadDecoderSheetTest, CloseAfterReadCardKeepsWhatWasRead) {
    PlanRow(0, QStringLiteral("Quad-Dec C6"));
    sim_.Edit([](headend_sim::Simulator& s) {
        headend_sim::XmlCard& card = *s.bus().UnitAt(1)->cards[0].xml;
        card.SetSection(QStringLiteral("modulator 1"), kCardModulator1);
        card.SetSection(QStringLiteral("decoder 1"), kCardDecoder1);
    });
    Open(0, [&](Karte_Quad_TC_Sheet& s) {
        ASSERT_EQ(s.Tabs()->currentWidget(), s.InputPage());
        s.ReadButton()->click();
        Close(s);
    });
    const ModulatorBlock& m = Modulator(Extended(0, 0), 0);
    EXPECT_EQ(m.audio1Deviation, 30);
    EXPECT_EQ(m.audioMode, 0);
    EXPECT_EQ(m.norm, 1);
    EXPECT_EQ(Card(0, 0).bytes()[396], 7) << "-3,5 dB";
}

// A block never set shows its defaults (stereo at 0 dB, unknown languages)
// while opening and the timers leave the record as it was; Close stores what
// the pages show (as Program card does), the decoder and carrier defaults
// with it.
TEST_F(QuadDecoderSheetTest, DefaultsAreShownOnOpeningAndStoredByClose) {
    for (const auto& c : kEachKind) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, QString::fromLatin1(c.type));
        ExtendedCardRecord& e = Extended(0, c.row);
        const std::vector<uint8_t> before(e.bytes(), e.bytes() + sizeof(ExtendedCardRecord));
        const CardRecord card = Card(0, c.row);
        Open(c.row, [&](Karte_Quad_TC_Sheet& s) {
            FireTimers(&s);
            FireTimers(&s);
            EXPECT_EQ(Differences(e.bytes(), before.data(), before.size()), "");
            EXPECT_EQ(Differences(&Card(0, c.row), &card, sizeof card), "");
            QWidget* out = s.OutputPage();
            EXPECT_EQ(On<QComboBox>(out, 2138)->currentText(), QStringLiteral("Stereo"));
            EXPECT_EQ(On<QComboBox>(out, 2142)->currentText(), QStringLiteral("  0,0 dB"));
            EXPECT_EQ(s.ProgSelectPage()->out[0].audio1->currentText(), QStringLiteral("???"));
            Close(s);
        });
        const ModulatorBlock& m = Modulator(e, 1);
        EXPECT_EQ(m.audioMode, 1);
        EXPECT_EQ(m.audio1Deviation, 20);
        EXPECT_EQ(m.audio1Carrier, 5.5);
        EXPECT_EQ(m.audio2Level, -200);
        const DecoderBlock& d = Decoder(e, 1);
        EXPECT_TRUE(d.flags & kDecTeletextOn);
        EXPECT_EQ(d.testLineValue[5], 331);
        EXPECT_STREQ(d.audio1Lang, "???");
    }
}

// The four-input page takes the packet from the unit's program list: the
// packet's input, tuning and identities go out in the input section.
const char kInput1FromPacket[] = "<input num=\"1\">\n"
                                 "<in_on>on</in_on>\n"
                                 "<card_connect_info>1</card_connect_info>\n"
                                 "<card_in_sel>1</card_in_sel>\n"
                                 "<in_num>1</in_num>\n"
                                 "<tp_name>ZDFvision</tp_name>\n"
                                 "<freq>2204</freq>\n"
                                 "<symrate>27500</symrate>\n"
                                 "<search_mode>dvbs</search_mode>\n"
                                 "<ts_id>1079</ts_id>\n"
                                 "<on_id>1</on_id>\n"
                                 "</input>";

TEST_F(QuadDecoderSheetTest, FourInputPageTakesThePacketFromTheProgramList) {
    PlanRow(3, QStringLiteral("Quad-Dec C8"));
    Open(3, [&](Karte_Quad_TC_Sheet& s) {
        ToPage(s, s.InputPage());
        QWidget* in = s.InputPage();
        auto* source = On<QComboBox>(in, 1218);
        ASSERT_EQ(source->count(), 2);
        auto* selection = qobject_cast<QGroupBox*>(source->parentWidget());
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(selection->title(), QStringLiteral("Selection of the card inputs"));
        EXPECT_EQ(On<QComboBox>(in, 1221)->parentWidget(), selection);
        Pick(source, QStringLiteral("Astra 19.2E - horz./ Low"));
        On<QCheckBox>(in, 1761)->click();
        auto* packet = On<QComboBox>(in, 1236);
        EXPECT_EQ(packet->itemText(0), QStringLiteral("Das Erste")); // sorted
        Pick(packet, QStringLiteral("ZDFvision"));
        EXPECT_EQ(On<QLineEdit>(in, 1214)->text(), QStringLiteral("27,50"));
        s.ProgramButton()->click();
        Close(s);
    });
    EXPECT_EQ(Kept(3, QStringLiteral("input 1")), QByteArray(kInput1FromPacket))
        << Kept(3, QStringLiteral("input 1")).constData();
    EXPECT_STREQ(reinterpret_cast<const char*>(Card(0, 3).bytes() + 46 + 21), "3sat");
}

// Switching a frontend off clears the filters fed by its input, after asking.
TEST_F(QuadDecoderSheetTest, FrontendOffAsksBeforeItsFiltersGo) {
    PlanRow(3, QStringLiteral("Quad-Dec C8"));
    uint8_t* x = Extended(0, 3).bytes();
    SetWord(x + ExtInputFlagsWord(1), 1);
    x[504 + 16904 * 5 + 6] = 3; // output 2's service filter fed by input B
    Open(3, [&](Karte_Quad_TC_Sheet& s) {
        ToPage(s, s.InputPage());
        auto* frontend = On<QCheckBox>(s.InputPage(), 1764);
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("All PID-Filter for Input B will be deleted!", platform::IDCANCEL, "Information");
        frontend->click();
        EXPECT_TRUE(frontend->isChecked());
        EXPECT_EQ(x[504 + 16904 * 5 + 6], 3);
        boxes.Expect("All PID-Filter for Input B will be deleted!", platform::IDOK, "Information");
        frontend->click();
        boxes.Verify();
        EXPECT_FALSE(frontend->isChecked());
        Close(s);
    });
    EXPECT_EQ(x[504 + 16904 * 5 + 6], 0);
    EXPECT_EQ(Word(x + ExtInputFlagsWord(1)) & 1, 0);
}

// A CAM type whose active output asks for AC-3 sound while the card's
// hardware has no AC-3 decoder: Program card stops after the hardware query,
// before any configuration is sent.
TEST_F(QuadDecoderSheetTest, ProgramCardRefusesAc3OnHardwareWithoutIt) {
    PlanRow(1, QStringLiteral("Quad-Dec CB"));
    g_project.unitIdent[0].cards[1].cardVersion = 34;
    Extended(0, 1).bytes()[74] = 0x20; // the project believes in AC-3
    std::memcpy(Decoder(Extended(0, 1), 0).audio1Type, "ac3", 4);
    Open(1, [&](Karte_Quad_TC_Sheet& s) {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(
            "The Decoding of AC-3 sounds (Dolby Digital)\nis not supported by this hardware version!",
            platform::IDOK, "Output A");
        s.ProgramButton()->click();
        boxes.Verify();
        // The next tick of the sheet's timer shows what the card reported.
        EXPECT_TRUE(testing_support::WaitFor([&] { return !s.HardwarePage()->ac3->isChecked(); }, 3000));
        Close(s);
    });
    EXPECT_EQ(Documents(1), 1); // the hardware information, nothing more
    EXPECT_TRUE(Kept(1, QStringLiteral("decoder 1")).isEmpty());
}

// A refused value keeps the page and nothing reaches the card: an output
// frequency outside 47-870 MHz on the cable/terrestrial type, a test line the
// card cannot insert.
TEST_F(QuadDecoderSheetTest, RefusedOutputFrequencyKeepsThePageAndSendsNothing) {
    PlanRow(2, QStringLiteral("Quad-Dec CC"));
    Open(2, [&](Karte_Quad_TC_Sheet& s) {
        ToPage(s, s.OutputPage());
        QWidget* out = s.OutputPage();
        auto* channel = On<QComboBox>(out, 1216);
        Pick(channel, channel->count() - 1); // free
        On<QLineEdit>(out, 1218)->setText(QStringLiteral("30,0"));
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("The entered output frequency is invalid!\n\nValid inputs: 47,0 to 870,0 MHz",
                     platform::IDOK, "Ouput A");
        s.ProgramButton()->click();
        boxes.Verify();
        EXPECT_EQ(s.Tabs()->currentWidget(), s.OutputPage());
        On<QLineEdit>(out, 1218)->setText(QStringLiteral("306,0"));
        Close(s);
    });
    EXPECT_EQ(Documents(2), 0);
}

// The cable/terrestrial inputs of the 0xCC card, worked out from the card's
// tables: input 1 DVB-T on K 21 (474,0 MHz, BCD 4740) at 7 MHz with remote
// supply; input 2 DVB-C at 306,0 MHz typed by hand, its name escaped.
const char kTerrestrialInput1[] = "<input num=\"1\">\n"
                                  "<in_on>on</in_on>\n"
                                  "<in_num>1</in_num>\n"
                                  "<tp_name>Mux Nord</tp_name>\n"
                                  "<freq>4740</freq>\n"
                                  "<bandwidth>7</bandwidth>\n"
                                  "<remotepower>on</remotepower>\n"
                                  "<search_mode>dvbt</search_mode>\n"
                                  "<ts_id>0</ts_id>\n"
                                  "<on_id>0</on_id>\n"
                                  "</input>";
const char kCableInput2[] = "<input num=\"2\">\n"
                            "<in_on>on</in_on>\n"
                            "<in_num>1</in_num>\n"
                            "<tp_name>Kabel &#x0026; Co</tp_name>\n"
                            "<freq>3060</freq>\n"
                            "<search_mode>dvbc</search_mode>\n"
                            "<ts_id>0</ts_id>\n"
                            "<on_id>0</on_id>\n"
                            "</input>";
const char kInvalidInputFrequency[] =
    "The entered input frequency is invalid!\n\nValid inputs: 47,0 to 870,0 MHz";

// A user on a fresh card: each frontend switched on first (its frequency
// 000,0 is refused at once), then tuned.
void TuneTerrestrialInputs(Karte_Quad_TC_Sheet& s) {
    Karte_Quad_SF_M_Input* in = s.CableInputPage();
    ToPage(s, in);
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(kInvalidInputFrequency, platform::IDOK, "Input A");
    On<QCheckBox>(in, 1761)->click();
    EXPECT_TRUE(On<QCheckBox>(in, 1761)->isChecked());
    Pick(On<QComboBox>(in, 2393), QStringLiteral("K 21"));
    Pick(On<QComboBox>(in, 2392), QStringLiteral("DVB-T"));
    Pick(On<QComboBox>(in, 2414), QStringLiteral("7 MHz"));
    On<QCheckBox>(in, 2423)->setChecked(true);
    On<QLineEdit>(in, 2408)->setText(QStringLiteral("Mux Nord"));
    boxes.Expect(kInvalidInputFrequency, platform::IDOK, "Input B");
    On<QCheckBox>(in, 1764)->click();
    auto* channel = On<QComboBox>(in, 2406);
    Pick(channel, channel->count() - 1); // typed by hand
    On<QLineEdit>(in, 2407)->setText(QStringLiteral("306,0"));
    On<QLineEdit>(in, 2416)->setText(QStringLiteral("Kabel & Co"));
    boxes.Verify();
    // The card learns its identities from the stream: they are shown only.
    EXPECT_FALSE(On<QLineEdit>(in, 1300)->isEnabled());
    EXPECT_FALSE(On<QPushButton>(in, 1690)->isEnabled());
}

TEST_F(QuadDecoderSheetTest, CableTerrestrialInputsProgramAndReadBack) {
    PlanRow(2, QStringLiteral("Quad-Dec CC"));
    Open(2, [&](Karte_Quad_TC_Sheet& s) {
        EXPECT_EQ(s.InputPage(), nullptr);
        EXPECT_EQ(s.Tabs()->currentWidget(), s.CableInputPage());
        TuneTerrestrialInputs(s);
        s.ProgramButton()->click();
        testing_support::RenderPicture(&s, QStringLiteral("decoder-CC-inputs"));
        Close(s);
    });
    EXPECT_EQ(Kept(2, QStringLiteral("input 1")), QByteArray(kTerrestrialInput1))
        << Kept(2, QStringLiteral("input 1")).constData();
    EXPECT_EQ(Kept(2, QStringLiteral("input 2")), QByteArray(kCableInput2))
        << Kept(2, QStringLiteral("input 2")).constData();

    const CardRecord programmed = Card(0, 2);
    uint8_t header[8];
    std::memcpy(header, Extended(0, 2).bytes() + 72, sizeof header);
    std::memset(&Card(0, 2), 0, sizeof(CardRecord));
    std::memset(Extended(0, 2).bytes() + 72, 0, sizeof header);
    ReadIntoEmptyRecord(2);
    const CardRecord& read = Card(0, 2);
    EXPECT_STREQ(read.programNameA, "Mux Nord");
    EXPECT_STREQ(read.programNameB, "Kabel & Co");
    for (int i : {27, 28, 41, 833, 834, 843})
        EXPECT_EQ(read.bytes()[i], programmed.bytes()[i]) << "+" << i;
    // Tuner modes (DVB-T, DVB-C) and the mode words (on with remote supply, on).
    EXPECT_EQ(Extended(0, 2).bytes()[72] >> 4, 1);
    EXPECT_EQ(Extended(0, 2).bytes()[73] >> 4, 0);
    EXPECT_EQ(Word(Extended(0, 2).bytes() + 78), 0x0005);
    EXPECT_EQ(Word(Extended(0, 2).bytes() + 80), 0x0001);
    EXPECT_EQ(std::memcmp(Extended(0, 2).bytes() + 72, header, sizeof header), 0);
}

// Only an active input's frequency is checked; a refusal keeps the page and
// sends nothing. Switching a frontend off asks nothing on these cards.
TEST_F(QuadDecoderSheetTest, InputFrequencyOutsideTheTunerRangeIsRefused) {
    PlanRow(2, QStringLiteral("Quad-Dec CC"));
    uint8_t* x = Extended(0, 2).bytes();
    SetWord(x + ExtInputFlagsWord(0), 1);
    x[504 + 6] = 3; // where a service-filter card counts its filters
    const struct {
        const char* text;
        bool active, accepted;
    } cases[] = {{"46,9", true, false},
                 {"47,0", true, true},
                 {"870,0", true, true},
                 {"870,1", true, false},
                 {"30,0", false, true}};
    Open(2, [&](Karte_Quad_TC_Sheet& s) {
        Karte_Quad_SF_M_Input* in = s.CableInputPage();
        ToPage(s, in);
        auto* channel = On<QComboBox>(in, 2393);
        Pick(channel, channel->count() - 1);
        auto* frontend = On<QCheckBox>(in, 1761);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            testing_support::ScriptedMessageBoxes boxes;
            frontend->setChecked(c.active);
            On<QLineEdit>(in, 2417)->setText(QString::fromLatin1(c.text));
            if (!c.accepted) boxes.Expect(kInvalidInputFrequency, platform::IDOK, "Input A");
            EXPECT_EQ(in->OnKillActive(), c.accepted ? 1 : 0);
            boxes.Verify();
        }
        frontend->setChecked(true);
        On<QLineEdit>(in, 2417)->setText(QStringLiteral("900,0"));
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(kInvalidInputFrequency, platform::IDOK, "Input A");
        s.ProgramButton()->click();
        boxes.Verify();
        EXPECT_EQ(s.Tabs()->currentWidget(), in);
        frontend->click(); // off: no question, no check
        EXPECT_FALSE(frontend->isChecked());
        EXPECT_EQ(x[504 + 6], 3);
        Close(s);
    });
    EXPECT_EQ(Documents(2), 0);
}

// A cable input switched to DVB-T or DVB-T2 has no bandwidth chosen yet: it
// stores 8 MHz (code 2 in bits 3-5).
TEST_F(QuadDecoderSheetTest, CableInputSwitchedToTerrestrialStoresEightMegahertz) {
    PlanRow(2, QStringLiteral("Quad-Dec CC"));
    Open(2, [&](Karte_Quad_TC_Sheet& s) {
        Karte_Quad_SF_M_Input* in = s.CableInputPage();
        ToPage(s, in);
        const struct {
            int tuner, at;
            const char* mode;
        } cases[] = {{2392, 41, "DVB-T"}, {2405, 843, "DVB-T2"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.mode);
            auto* tuner = On<QComboBox>(in, c.tuner);
            EXPECT_EQ(tuner->currentText(), QStringLiteral("DVB-C"));
            Pick(tuner, QString::fromLatin1(c.mode));
            EXPECT_EQ((Card(0, 2).bytes()[c.at] >> 3) & 0x07, 2);
        }
        EXPECT_EQ(On<QComboBox>(in, 2414)->currentText(), QStringLiteral("8 MHz"));
        s.reject();
    });
}

// A refused input frequency stays typed for correcting: Program card stops
// at the box, the page keeps the manual entry, and the corrected value is
// what the next Program card sends.
TEST_F(QuadDecoderSheetTest, RefusedInputFrequencyStaysTypedForCorrecting) {
    PlanRow(2, QStringLiteral("Quad-Dec CC"));
    uint8_t* r = Card(0, 2).bytes();
    r[27] = 0x40; // K 21, 474,0 MHz
    r[28] = 0x47;
    SetWord(Extended(0, 2).bytes() + ExtInputFlagsWord(0), 1);
    Open(2, [&](Karte_Quad_TC_Sheet& s) {
        Karte_Quad_SF_M_Input* in = s.CableInputPage();
        ToPage(s, in);
        auto* channel = On<QComboBox>(in, 2393);
        auto* frequency = On<QLineEdit>(in, 2417);
        EXPECT_EQ(channel->currentText(), QStringLiteral("K 21"));
        Pick(channel, channel->count() - 1);
        frequency->setText(QStringLiteral("870,1"));
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(kInvalidInputFrequency, platform::IDOK, "Input A");
        s.ProgramButton()->click();
        boxes.Verify();
        EXPECT_EQ(Documents(2), 0);
        EXPECT_EQ(s.Tabs()->currentWidget(), in);
        EXPECT_EQ(channel->currentIndex(), channel->count() - 1);
        EXPECT_EQ(frequency->text(), QStringLiteral("870,1"));
        EXPECT_TRUE(frequency->isEnabled());
        frequency->setText(QStringLiteral("870,0"));
        s.ProgramButton()->click();
        Close(s);
    });
    EXPECT_TRUE(Kept(2, QStringLiteral("input 1")).contains("<freq>8700</freq>"))
        << Kept(2, QStringLiteral("input 1")).constData();
}

// "Check signal quality" of a tuner measures it in the terrestrial and
// cable quality dialog; the input status is shown again afterwards.
TEST_F(QuadDecoderSheetTest, TunerSignalQualityOfTheCableTerrestrialCard) {
    PlanRow(2, QStringLiteral("Quad-Dec CC"));
    SetWord(Extended(0, 2).bytes() + ExtInputFlagsWord(0), 1);
    Extended(0, 2).bytes()[72] = 0x10; // DVB-T
    Card(0, 2).bytes()[27] = 0x40;     // 474,0 MHz
    Card(0, 2).bytes()[28] = 0x47;
    Open(2, [&](Karte_Quad_TC_Sheet& s) {
        Karte_Quad_SF_M_Input* in = s.CableInputPage();
        ToPage(s, in);
        Modals().Expect(QStringLiteral("dialog285"), [](QDialog* d) {
            auto* q = qobject_cast<Bitfehler_Multi_Dlg*>(d);
            ASSERT_NE(q, nullptr);
            q->OnTimer();
            EXPECT_EQ(q->windowTitle(), QStringLiteral("Signal quality (Tuner A)"));
            EXPECT_TRUE(q->findChild<QLineEdit*>(QStringLiteral("2270"))->text().startsWith(u"55"));
            q->accept();
        });
        On<QPushButton>(in, 1759)->click();
        EXPECT_TRUE(in->refreshPending);
        EXPECT_TRUE(testing_support::WaitFor([&] { return !in->refreshPending; }, 3000));
        Close(s);
    });
}

TEST_F(QuadDecoderSheetTest, HardwarePageFollowsTheCardType) {
    const struct {
        int row;
        const char* type;
        uint8_t options;
        bool fourInputs, ci, ac3;
        int tuner;
    } cases[] = {{0, "Quad-Dec C6", 0xA0, false, false, false, 0},
                 {1, "Quad-Dec CB", 0x80, false, true, false, 0},
                 {2, "Quad-Dec CC", 0xA0, false, true, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, QString::fromLatin1(c.type));
        Extended(0, c.row).bytes()[74] = c.options;
        Open(c.row, [&](Karte_Quad_TC_Sheet& s) {
            ToPage(s, s.HardwarePage());
            Karte_Quad_TC_Hardware* h = s.HardwarePage();
            EXPECT_EQ(h->tuner[2]->isVisibleTo(h), c.fourInputs);
            EXPECT_EQ(h->tuner[0]->currentIndex(), c.tuner);
            EXPECT_EQ(h->ci->isChecked(), c.ci);
            EXPECT_EQ(h->ac3->isChecked(), c.ac3);
            Close(s);
        });
        // Leaving the page writes what it shows (0 on the types without CAM).
        EXPECT_EQ(Extended(0, c.row).bytes()[74], (c.ci ? 0x80 : 0) | (c.ac3 ? 0x20 : 0));
    }
}

// The program selection reads the services of both inputs; the chosen
// service goes out escaped, its audio and subtitle with it.
TEST_F(QuadDecoderSheetTest, ProgramSelectionFromTheStreamInformation) {
    PlanRow(0, QStringLiteral("Quad-Dec C6"));
    Open(0, [&](Karte_Quad_TC_Sheet& s) {
        ToPage(s, s.InputPage());
        On<QCheckBox>(s.InputPage(), 1761)->click();
        On<QCheckBox>(s.InputPage(), 1764)->click();
        Karte_Quad_TC_ProgSelect* p = s.ProgSelectPage();
        ToPage(s, p);
        p->readStreamInfo->click();
        ASSERT_TRUE(p->StreamInfoPresent());
        QComboBox* service = p->out[0].service;
        EXPECT_EQ(service->count(), 3);
        EXPECT_EQ(service->itemText(2), QStringLiteral("[B]# Kino"));
        Pick(service, QStringLiteral("[A] Das Erste"));
        EXPECT_TRUE(p->reminder->isVisibleTo(p));
        EXPECT_EQ(p->out[0].audio1->count(), 2);
        Pick(p->out[0].subtitle, QStringLiteral("deu"));
        Pick(p->out[1].service, QStringLiteral("[A] Sport & News"));
        s.ProgramButton()->click();
        EXPECT_FALSE(p->reminder->isVisibleTo(p));
        Close(s);
    });
    const DecoderBlock& d = Decoder(Extended(0, 0), 0);
    EXPECT_EQ(d.sid, 0x0101);
    EXPECT_EQ((d.flags >> kDecInputShift) & 7, 1u);
    EXPECT_TRUE(d.flags & kDecSubtitleOn);
    const QByteArray first = Kept(0, QStringLiteral("decoder 1"));
    EXPECT_TRUE(first.contains("<sid>257</sid>")) << first.constData();
    EXPECT_TRUE(first.contains("<subtitle>\n<ena>on</ena>\n<pid>0</pid>\n<lang>deu</lang>"));
    EXPECT_TRUE(first.contains("<audio num=\"1\">\n<lang>deu</lang>"));
    EXPECT_TRUE(Kept(0, QStringLiteral("decoder 2")).contains("<serv_name>Sport &#x0026; News</serv_name>"));
}

TEST_F(QuadDecoderSheetTest, ReadStreamInfoWithoutActiveInputAsksNothingOfTheCard) {
    PlanRow(0, QStringLiteral("Quad-Dec C6"));
    Open(0, [&](Karte_Quad_TC_Sheet& s) {
        Karte_Quad_TC_ProgSelect* p = s.ProgSelectPage();
        ToPage(s, p);
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("No Input active!", platform::IDOK, "Information");
        p->readStreamInfo->click();
        boxes.Verify();
        EXPECT_FALSE(p->StreamInfoPresent());
        Close(s);
    });
    EXPECT_EQ(Documents(0), 0);
}

// Closing the options keeps the subtitle the program selection chose.
TEST_F(QuadDecoderSheetTest, OptionsKeepTheSubtitleAndStoreWhatTheyShow) {
    PlanRow(0, QStringLiteral("Quad-Dec C6"));
    SetWord(Extended(0, 0).bytes() + ExtInputFlagsWord(1), 1); // input B active
    DecoderBlock& d = Decoder(Extended(0, 0), 0);
    d.flags = kDecSubtitleOn | 1u << kDecInputShift;
    std::memcpy(d.subtitleLang, "deu", 4);
    d.sid = 0x0101;
    Open(0, [&](Karte_Quad_TC_Sheet& s) {
        WithOptions(s, [](Karte_Quad_TC_Options& o) {
            // A fresh block: normal speed, white text on grey, 75% background.
            EXPECT_EQ(o.speed->currentText(), QStringLiteral("normal"));
            EXPECT_EQ(o.colour[0]->currentText(), QStringLiteral("white"));
            EXPECT_EQ(o.colour[1]->currentText(), QStringLiteral("grey"));
            EXPECT_EQ(o.transparency[1]->currentText(), QStringLiteral("75%"));
            Pick(o.manual, QStringLiteral("Input B"));
            EXPECT_TRUE(o.pid[0]->isEnabled());
            o.pid[0]->setText(QStringLiteral("1FFF"));
            o.textActive->click();
            o.tickerText->setText(QStringLiteral("<b>Caf\u00e9</b>"));
            o.findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        Close(s);
    });
    EXPECT_TRUE(d.flags & kDecSubtitleOn);
    EXPECT_TRUE(d.flags & kDecByPids);
    EXPECT_EQ((d.flags >> kDecInputShift) & 7, 2u);
    EXPECT_EQ(d.videoPid, 0x1FFF);
    EXPECT_EQ(d.osdSpeed, 6);
    EXPECT_STREQ(d.osdText, "<b>Caf\xE9</b>");
}

// Only the lines the card can insert pass Close; a refused one keeps the dialog.
TEST_F(QuadDecoderSheetTest, OptionsRefuseTestLinesTheCardCannotInsert) {
    PlanRow(0, QStringLiteral("Quad-Dec C6"));
    const struct {
        const char* line;
        bool accepted;
    } cases[] = {{"0", false}, {"23", false}, {"22", true}, {"335", true}, {"x", false}};
    Open(0, [&](Karte_Quad_TC_Sheet& s) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.line);
            WithOptions(s, [&](Karte_Quad_TC_Options& o) {
                o.lineOn[3]->setChecked(true); // CCIR 331
                o.lineNumber[3]->setText(QString::fromLatin1(c.line));
                testing_support::ScriptedMessageBoxes boxes;
                if (!c.accepted)
                    boxes.Expect(
                        "The test lines could only be inserted in the\nfollowing lines: 17, 18, 22, 329, "
                        "330, 331, 335!",
                        platform::IDOK, "Information (Test lines)");
                o.findChild<QPushButton*>(QStringLiteral("1"))->click();
                boxes.Verify();
                EXPECT_EQ(o.isVisible(), !c.accepted);
            });
        }
        Close(s);
    });
    EXPECT_EQ(Decoder(Extended(0, 0), 0).testLineValue[3], 335);
}

// A PID or CNI text without a number is refused on Close and stored nowhere;
// one with a leading number reads as the C scanner reads it.
TEST_F(QuadDecoderSheetTest, OptionsRefuseNumberFieldsWithoutANumber) {
    PlanRow(0, QStringLiteral("Quad-Dec C6"));
    DecoderBlock& d = Decoder(Extended(0, 0), 0);
    d.pcrPid = 0x0100;
    Open(0, [&](Karte_Quad_TC_Sheet& s) {
        WithOptions(s, [&](Karte_Quad_TC_Options& o) {
            o.pid[3]->setText(QStringLiteral("zz"));
            testing_support::ScriptedMessageBoxes boxes;
            boxes.Expect("The PCR PID \"zz\" is no hexadecimal number!", platform::IDOK, "Information");
            o.findChild<QPushButton*>(QStringLiteral("1"))->click();
            boxes.Verify();
            EXPECT_TRUE(o.isVisible());
            EXPECT_EQ(d.pcrPid, 0x0100);
            o.pid[3]->setText(QStringLiteral("12G4"));
            o.findChild<QPushButton*>(QStringLiteral("1"))->click();
            EXPECT_FALSE(o.isVisible());
        });
        Close(s);
    });
    EXPECT_EQ(d.pcrPid, 0x12);
}

// A card still collecting its services answers without any: the page asks
// again after its pause. A card that reports more services than a table
// holds fills it and no more.
class DecoderFaultTest : public QuadDecoderSheetTest {
protected:
    QString HeadEnd() const override {
        QString description =
            QStringLiteral("unit 1 model=0x6005\n  card 1 type=0xC6 hw=1 sw=34 streamwait=1\n"
                           "  card 2 type=0xC7 hw=1 sw=34\n");
        for (int k = 1; k <= 130; ++k)
            description += QStringLiteral("  service 1 %1 name=\"S%1\" audio=deu/0x100/mpg\n").arg(k);
        return description;
    }
};

TEST_F(DecoderFaultTest, StreamInformationOfACardNotReadyOrReportingTooMany) {
    const struct {
        int row;
        const char* type;
        int services;
        int documents;
    } cases[] = {{0, "Quad-Dec C6", 3, 2}, {1, "Quad-Dec C7", 128, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, QString::fromLatin1(c.type));
        SetWord(Extended(0, c.row).bytes() + ExtInputFlagsWord(0), 1); // input A only
        Open(c.row, [&](Karte_Quad_TC_Sheet& s) {
            Karte_Quad_TC_ProgSelect* p = s.ProgSelectPage();
            ToPage(s, p);
            p->readStreamInfo->click();
            EXPECT_EQ(p->out[0].service->count(), c.services);
            Close(s);
        });
        EXPECT_EQ(Documents(c.row), c.documents);
    }
}

// Every page and the options dialog, on a type of each output kind: the
// visible numbered controls lie inside the window. With TRIMVO_RENDER_DIR
// set, pictures of them are saved there.
TEST_F(QuadDecoderSheetTest, EveryPageFitsItsWindow) {
    const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    // Inside its window, or inside the pages a window too small for them scrolls.
    auto check = [&](QWidget* window, const QString& name) {
        QWidget* frame = window;
        if (auto* area = window->findChild<QScrollArea*>(QStringLiteral("sheetArea"))) frame = area->widget();
        for (QWidget* w : window->findChildren<QWidget*>(number)) {
            if (!w->isVisible()) continue;
            QWidget* in = frame->isAncestorOf(w) ? frame : window;
            const QRect r(w->mapTo(in, QPoint(0, 0)), w->size());
            EXPECT_TRUE(in->rect().contains(r)) << name.toStdString() << "/" << w->objectName().toStdString();
        }
        testing_support::RenderPicture(window, name);
    };
    for (const auto& c : kEachKind) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, QString::fromLatin1(c.type));
        Open(c.row, [&](Karte_Quad_TC_Sheet& s) {
            for (int page = 0; page < s.PageCount(); ++page) {
                s.Tabs()->setCurrentIndex(page);
                QCoreApplication::processEvents();
                check(
                    &s,
                    QStringLiteral("decoder-%1-page%2").arg(QString::fromLatin1(c.type).right(2)).arg(page));
            }
            WithOptions(s, [&](Karte_Quad_TC_Options& o) {
                QCoreApplication::processEvents();
                check(&o, QStringLiteral("decoder-%1-options").arg(QString::fromLatin1(c.type).right(2)));
            });
            Close(s);
        });
    }
}

TEST_F(QuadDecoderSheetTest, DecoderErrorsInBitOrder) {
    EXPECT_EQ(Karte_Quad_TC_ProgSelect::DescribeDecoderErrors(0), QStringLiteral("ok"));
    EXPECT_EQ(Karte_Quad_TC_ProgSelect::DescribeDecoderErrors(0x8022),
              QStringLiteral("- no stream\n- no video data\n- audio(b) decoder error"));
}

} // namespace
} // namespace unit_test
