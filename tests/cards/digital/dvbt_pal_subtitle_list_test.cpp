// The subtitle list of the DVB-T-to-PAL card, filled when a program is chosen,
// against the simulated card over a pseudo-terminal: the card takes the
// question for the number of subtitles as the sub-command alone.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_dvbt_pal.h"
#include "platform/clock.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tools/headend-sim/simulator.h"

#include <QComboBox>
#include <QPushButton>
#include <cstring>

using namespace project;

namespace unit_test {
namespace {

using testing_support::ItemTexts;
using testing_support::On;
using testing_support::Pick;

// Two programs on K 21 (474,0 MHz): one with German and English subtitles,
// one without.
const char kCard[] = "unit 1 model=0x6005\n"
                     "  card 1 type=0x69 hw=1 sw=0x30\n"
                     "  program 4740 name=\"Das Erste\" audio=101:deu subtitles=deu,eng\n"
                     "  program 4740 name=\"ZDF\" audio=111:deu\n";

class DvbtPalSubtitleListTest : public testing_support::CardSheetTest<Karte_DVBT_PAL> {
protected:
    DvbtPalSubtitleListTest() : CardSheetTest(kCard, "dialog196") {}
    QString HeadEnd() const override { return QString::fromLatin1(kCard); }
    void SetUp() override {
        CardSheetTest::SetUp();
        Unit(0).lnbPower = 'A';
        Choose(Window().RowControls(0).cardType, QStringLiteral("T-PAL 69"));
        uint8_t* r = Card(0, 0).bytes();
        std::memset(r + 27, 0, 19);
        r[36] = 0x12; // output on K 21
        r[37] = 0x47;
        std::strcpy(Card(0, 0).outputChannel, "K 21");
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

TEST_F(DvbtPalSubtitleListTest, ChosenProgramListsItsSubtitles) {
    Open(0, [&](Karte_DVBT_PAL& d) {
        Pick(On<QComboBox>(&d, 1042), QStringLiteral("K 21"));
        d.ProgramButton()->click();
        On<QPushButton>(&d, 1314)->click(); // search
        QComboBox* programs = On<QComboBox>(&d, 1313);
        programs->hidePopup();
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

} // namespace
} // namespace unit_test
