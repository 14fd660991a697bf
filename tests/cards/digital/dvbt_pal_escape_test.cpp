// Escape after a program is chosen on the DVB-T-to-PAL card: the card plays
// the chosen program at once, so the record keeps it, and the dialog opened
// again shows what the card plays.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_dvbt_pal.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tools/headend-sim/simulator.h"
#include "tools/headend-sim/terr_card.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <cstring>

using namespace project;

namespace unit_test {
namespace {

using testing_support::On;
using testing_support::Pick;

// Both programs share frequency 4740, so one search on K 21 lists both. ZDF stands second and has
// two audio streams, which lets the test pick an audio that is not the first one.
const char kPlayingCard[] = "unit 1 model=0x6005\n"
                     "  card 1 type=0x69 hw=1 sw=0x30\n"
                     "  program 4740 name=\"Das Erste\" audio=101:deu subtitles=deu,eng\n"
                     "  program 4740 name=\"ZDF\" audio=111:deu,112:eng\n";

class DvbtPalEscapeTest : public testing_support::CardSheetTest<Karte_DVBT_PAL> {
protected:
    DvbtPalEscapeTest() : CardSheetTest(kPlayingCard, "dialog196") {}
    QString HeadEnd() const override { return QString::fromLatin1(kPlayingCard); }
    void SetUp() override {
        CardSheetTest::SetUp();
        Unit(0).lnbPower = 'A';
        Choose(Window().RowControls(0).cardType, QStringLiteral("T-PAL 69"));
        uint8_t* r = Card(0, 0).bytes();
        // Clears record bytes 27 to 45. Bytes 36 and 37 lie in that range, so the output values
        // have to be written after this call.
        std::memset(r + 27, 0, 19);
        r[36] = 0x12; // output on K 21
        r[37] = 0x47;
        std::strcpy(Card(0, 0).outputChannel, "K 21");
        // The record starts on the other program, so finding ZDF in it later can only come from
        // the choice made in the dialog.
        std::strcpy(Card(0, 0).text(card_field::kCurrentService), "Das Erste");
    }
    // Counts from 1 in the order of the program lines: 2 is ZDF. The number is copied out while
    // the simulator is held by Edit.
    int OnAir() {
        int n = 0;
        sim_.Edit([&](headend_sim::Simulator& s) { n = s.bus().UnitAt(1)->cards[0].terrPal->onAir; });
        return n;
    }
};

// The first opening searches, switches to ZDF with its second audio and leaves with Escape. The
// second opening runs no search, so the program shown there has to come from what was kept.
TEST_F(DvbtPalEscapeTest, ChosenProgramStaysAfterEscape) {
    Open(0, [&](Karte_DVBT_PAL& d) {
        Pick(On<QComboBox>(&d, 1042), QStringLiteral("K 21"));
        d.ProgramButton()->click();
        On<QPushButton>(&d, 1314)->click(); // search
        QComboBox* programs = On<QComboBox>(&d, 1313);
        programs->hidePopup();
        ASSERT_EQ(programs->count(), 2);
        Pick(programs, QStringLiteral("ZDF"));
        ASSERT_EQ(OnAir(), 2) << "the card switched";
        Pick(On<QComboBox>(&d, 1319), QStringLiteral("PID 112 - eng"));
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    // Read only after Open has returned, so that whatever the dialog does to the record on closing
    // has already happened.
    EXPECT_STREQ(Card(0, 0).text(card_field::kCurrentService), "ZDF");
    EXPECT_STREQ(Card(0, 0).text(card_field::kAudioText), "PID 112 - eng");
    Open(0, [&](Karte_DVBT_PAL& d) {
        EXPECT_EQ(On<QComboBox>(&d, 1313)->currentText(), "ZDF");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
}

} // namespace
} // namespace unit_test
