// Escape after a read of the four-input decoder card: where the card tells
// some bits of a byte, those bits stay the card's and the bits beside them go
// back to what the record held on opening; a read the card stops part-way
// leaves nothing of itself behind.
#include "tests/unit/unit_fixture.h"

#include "cards/quad/karte_quad_tc_hardware.h"
#include "cards/quad/karte_quad_tc_input.h"
#include "cards/quad/karte_quad_tc_options.h"
#include "cards/quad/karte_quad_tc_progselect.h"
#include "cards/quad/karte_quad_tc_sheet.h"
#include "project/card_hardware_check.h"
#include "project/decoder_record.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/xml_card.h"

#include <QCheckBox>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>

using namespace project;

namespace unit_test::decoder_read_escape {
namespace {

using testing_support::On;
using testing_support::ToPage;

const char kCards[] = "unit 1 model=0x6005\n"
                      "  card 1 type=0xC6 hw=1 sw=34\n"
                      "  card 2 type=0xCB hw=1 sw=34 noac3\n";

// The card's decoder of output A1 tells its VPS switch and nothing of its
// teletext; its modulator tells a deviation of 10 kHz.
const char kCardDecoder1[] = "<decoder num=\"1\">\n"
                             "<vps>\n<ena>on</ena>\n</vps>\n"
                             "</decoder>";
const char kCardModulator1[] = "<modulator num=\"1\">\n"
                               "<audio1_deviation>10.0</audio1_deviation>\n"
                               "</modulator>";

class DecoderReadEscapeTest : public testing_support::CardSheetTest<Karte_Quad_TC_Sheet> {
protected:
    DecoderReadEscapeTest() : CardSheetTest(kCards, "dialog230") {}
    void SetUp() override {
        CardSheetTest::SetUp();
        sim_.Edit([](headend_sim::Simulator& s) {
            headend_sim::XmlCard& card = *s.bus().UnitAt(1)->cards[0].xml;
            card.SetSection(QStringLiteral("decoder 1"), kCardDecoder1);
            card.SetSection(QStringLiteral("modulator 1"), kCardModulator1);
        });
    }
    static void Escape(QWidget* sheet) {
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_FALSE(sheet->isVisible()) << "Escape did not leave";
    }
    // The options of output A1, opened from the program selection; OK stores them.
    void WithOptions(Karte_Quad_TC_Sheet& s, const std::function<void(Karte_Quad_TC_Options&)>& inside) {
        Karte_Quad_TC_ProgSelect* p = s.ProgSelectPage();
        ToPage(s, p);
        Modals().Expect(QStringLiteral("dialog270"), [&](QDialog* d) {
            auto* options = qobject_cast<Karte_Quad_TC_Options*>(d);
            ASSERT_NE(options, nullptr);
            inside(*options);
            options->findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        p->out[0].options->click();
    }
};

// The user switches teletext off in the options (stored, never sent), then
// Read card: the card tells the VPS bit of the same flags byte, not the
// teletext bit. Escape keeps the card's VPS and gives teletext back.
TEST_F(DecoderReadEscapeTest, ReadTellingSomeBitsOfAByteKeepsOnlyThoseBits) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("Quad-Dec C6"));
    DecoderBlock& d = Decoder(Extended(0, 0), 0);
    d.flags = kDecTeletextOn;
    Open(0, [&](Karte_Quad_TC_Sheet& s) {
        WithOptions(s, [](Karte_Quad_TC_Options& o) {
            ASSERT_TRUE(o.teletext->isChecked());
            o.teletext->click();
        });
        ASSERT_FALSE(d.flags & kDecTeletextOn) << "the options stored teletext off";
        s.ReadButton()->click();
        ASSERT_TRUE(d.flags & kDecVpsOn) << "the card told its VPS";
        Escape(&s);
    });
    EXPECT_TRUE(d.flags & kDecVpsOn) << "what the card told";
    EXPECT_TRUE(d.flags & kDecTeletextOn) << "as on opening: the card never got the user's";
}

// The hardware byte holds the card's CI (bit 7) and AC-3 (bit 5) options;
// leaving the hardware page stores the byte without anything else in it.
// Read card tells the two bits: Escape keeps them and gives the bits beside
// them back as they were on opening.
TEST_F(DecoderReadEscapeTest, HardwareCheckKeepsTheToldOptionBitsOnly) {
    Choose(Window().RowControls(1).cardType, QStringLiteral("Quad-Dec CB"));
    uint8_t& options = Extended(0, 1).bytes()[kHardwareOptionsByte];
    options = 0x25; // AC-3 planned, two further bits from an older file
    Open(1, [&](Karte_Quad_TC_Sheet& s) {
        ToPage(s, s.HardwarePage());
        ToPage(s, s.InputPage());
        ASSERT_EQ(options, 0x20) << "the page stored the byte";
        s.ReadButton()->click();
        ASSERT_EQ(options, 0x80) << "the card told CI and no AC-3";
        Escape(&s);
    });
    EXPECT_EQ(options, 0x85);
}

// Read card stops at the second modulator: the card refuses the request
// and the user answers No. The first modulator was read already; the read
// gives it back whole, and Escape finds the record as before the read, not
// the card's deviation.
TEST_F(DecoderReadEscapeTest, ReadStoppedPartWayLeavesTheRecordAsBefore) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("Quad-Dec C6"));
    ModulatorBlock& m = Modulator(Extended(0, 0), 0);
    m.audio1Deviation = 12;
    const auto before = std::make_unique<ExtendedCardRecord>(g_project.extendedFor(0, 0));
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Retry function?"), platform::IDNO, QStringLiteral("Card answer != 0x00"));
    Open(0, [&](Karte_Quad_TC_Sheet& s) {
        // Inputs 1, 2 and modulator 1 are through at 35 of the bar.
        auto* bar = On<QProgressBar>(&s, 1104);
        bool refused = false;
        QObject::connect(bar, &QProgressBar::valueChanged, &s, [&](int value) {
            if (value < 35 || refused) return;
            refused = true;
            EXPECT_EQ(m.audio1Deviation, 30) << "modulator 1 was read";
            sim_.Edit([](headend_sim::Simulator& sim) {
                sim.bus().UnitAt(1)->cards[0].xml->faults.busyCount = -1;
            });
        });
        s.ReadButton()->click();
        ASSERT_TRUE(refused);
        Escape(&s);
    });
    boxes.Verify();
    EXPECT_EQ(m.audio1Deviation, 12);
    EXPECT_EQ(std::memcmp(&g_project.extendedFor(0, 0), before.get(), sizeof(ExtendedCardRecord)), 0);
}

} // namespace
} // namespace unit_test::decoder_read_escape
