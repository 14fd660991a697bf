// A program chosen on the DVB-T-to-PAL card, against the simulated card over a
// pseudo-terminal: the subtitle list is filled (the card takes the question
// for the number of subtitles as the sub-command alone), and what the card
// then plays stays in the record when the dialog is left with Escape.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_dvbt_pal.h"
#include "platform/clock.h"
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

using testing_support::ItemTexts;
using testing_support::On;
using testing_support::Pick;

// Two programs on K 21 (474,0 MHz): one with German and English subtitles,
// one without and with two audio streams.
const char kTerrestrialCard[] = "unit 1 model=0x6005\n"
                                "  card 1 type=0x69 hw=1 sw=0x30\n"
                                "  program 4740 name=\"Das Erste\" audio=101:deu subtitles=deu,eng\n"
                                "  program 4740 name=\"ZDF\" audio=111:deu,112:eng\n";

class DvbtPalProgramChoiceTest : public testing_support::CardSheetTest<Karte_DVBT_PAL> {
protected:
    DvbtPalProgramChoiceTest() : CardSheetTest(kTerrestrialCard, "dialog196") {}
    QString HeadEnd() const override { return QString::fromLatin1(kTerrestrialCard); }
    void SetUp() override {
        CardSheetTest::SetUp();
        Unit(0).lnbPower = 'A';
        Choose(Window().RowControls(0).cardType, QStringLiteral("T-PAL 69"));
        uint8_t* r = Card(0, 0).bytes();
        std::memset(r + 27, 0, 19);
        r[36] = 0x12; // output on K 21
        r[37] = 0x47;
        std::strcpy(Card(0, 0).outputChannel, "K 21");
        std::strcpy(Card(0, 0).text(card_field::kCurrentService), "Das Erste");
    }
    int OnAir() {
        int n = 0;
        sim_.Edit([&](headend_sim::Simulator& s) { n = s.bus().UnitAt(1)->cards[0].terrPal->onAir; });
        return n;
    }
    // The channel search on K 21; the program list it fills.
    QComboBox* Search(Karte_DVBT_PAL& d) {
        Pick(On<QComboBox>(&d, 1042), QStringLiteral("K 21"));
        d.ProgramButton()->click();
        On<QPushButton>(&d, 1314)->click();
        QComboBox* programs = On<QComboBox>(&d, 1313);
        programs->hidePopup();
        return programs;
    }
    // The sub-command frames 0x0B the card received: their length bytes.
    QList<int> SubtitleCountFrames() {
        QList<int> lengths;
        sim_.Edit([&](headend_sim::Simulator& s) {
            for (const QByteArray& r : s.bus().Received())
                if (r.size() >= 9 && uint8_t(r[4]) == 0xE7 && uint8_t(r[6]) == 1 && uint8_t(r[8]) == 0x0B)
                    lengths << uint8_t(r[7]);
        });
        return lengths;
    }
};

TEST_F(DvbtPalProgramChoiceTest, ChosenProgramListsItsSubtitles) {
    Open(0, [&](Karte_DVBT_PAL& d) {
        QComboBox* programs = Search(d);
        ASSERT_EQ(programs->count(), 2);
        QComboBox* subtitles = On<QComboBox>(&d, 1315);
        const struct {
            const char* program;
            QStringList listed;
        } cases[] = {{"ZDF", {"keine / no"}}, {"Das Erste", {"keine / no", "deu", "eng"}}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.program);
            sim_.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });
            Pick(programs, QString::fromLatin1(c.program));
            EXPECT_EQ(ItemTexts(subtitles), c.listed);
            EXPECT_EQ(subtitles->currentIndex(), 0);
            EXPECT_EQ(SubtitleCountFrames(), QList<int>{1}) << "01 0B: the sub-command without data";
        }
        On<QPushButton>(&d, 1)->click();
    });
}

// The card plays the program and audio chosen at once: after Escape the
// record keeps them, and the dialog opened again shows what the card plays.
TEST_F(DvbtPalProgramChoiceTest, ChosenProgramStaysAfterEscape) {
    Open(0, [&](Karte_DVBT_PAL& d) {
        QComboBox* programs = Search(d);
        ASSERT_EQ(programs->count(), 2);
        Pick(programs, QStringLiteral("ZDF"));
        ASSERT_EQ(OnAir(), 2) << "the card switched";
        Pick(On<QComboBox>(&d, 1319), QStringLiteral("PID 112 - eng"));
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_STREQ(Card(0, 0).text(card_field::kCurrentService), "ZDF");
    EXPECT_STREQ(Card(0, 0).text(card_field::kAudioText), "PID 112 - eng");
    Open(0, [&](Karte_DVBT_PAL& d) {
        EXPECT_EQ(On<QComboBox>(&d, 1313)->currentText(), "ZDF");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
}

} // namespace
} // namespace unit_test
