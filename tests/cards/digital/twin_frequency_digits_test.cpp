// The twin QAM cards keep an output frequency in four BCD digits (at most
// 999,9 MHz). A channel A, or the channel B a rule ties to it (the wide
// raster, the channel grid, a free channel A plus 8 MHz), that does not fit
// is refused with a message before anything is stored or sent; the highest
// frequencies that fit are taken.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/karte_a_twin_page.h"
#include "cards/analog/karte_a_twin_sheet.h"
#include "cards/digital/karte_d_twin_page.h"
#include "cards/digital/karte_d_twin_sheet.h"
#include "cards/digital/karte_dvb_pal_twin_page.h"
#include "cards/digital/karte_dvb_pal_twin_sheet.h"
#include "project/bcd_conversions.h"
#include "project/card_settings.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstring>

using namespace project;

namespace unit_test::twin_digits {
namespace {

using testing_support::On;
using testing_support::WaitFor;

const char kTwinDigitCards[] = "unit 1 model=0x6005\n"
                               "  card 1 type=0x72 hw=1 sw=30\n"
                               "  card 2 type=0x90 hw=1 sw=40\n"
                               "  card 3 type=0x70 hw=1 sw=30\n"
                               "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

class TwinFrequencyDigitsTest : public testing_support::CardSheetTest<Karte_D_TWIN_Sheet> {
protected:
    TwinFrequencyDigitsTest() : CardSheetTest(kTwinDigitCards, "dialog163") {}
    void SetUp() override {
        CardSheetTest::SetUp();
        serviceControls = 1; // the output frequencies may be typed
    }
    void TearDown() override {
        serviceControls = 0;
        CardSheetTest::TearDown();
    }
};

int Frequency(int slot, int low) {
    return BcdBytesToInt(Card(0, slot).bytes()[low + 1], Card(0, slot).bytes()[low]);
}

TEST_F(TwinFrequencyDigitsTest, ChannelAOrBBeyondFourDigitsIsRefused) {
    struct Case {
        int row;
        const char* type;
        const char* grid; // empty: the fixed 8 MHz of a free channel A
        const char* typed;
        const char* refused; // the message, or null when taken
        int a, b;            // taken: channels A and B in 0.1 MHz
    };
    const char* const kA = "The output frequency of channel A is invalid!";
    const char* const kB = "The output frequency of channel B is invalid!";
    const Case cases[] = {
        // The wide raster: 999,0 + 7,0 does not fit; 992,8 snaps to 992,7
        // and gives 999,7; 992,9 snaps to 993,0; 999,9 snaps to 1000,0.
        {0, "D-Twin 72", "7,00", "999,0", kB, 0, 0},
        {0, "D-Twin 72", "7,00", "992,9", kB, 0, 0},
        {0, "D-Twin 72", "7,00", "999,9", kA, 0, 0},
        {0, "D-Twin 72", "7,00", "992,8", nullptr, 9927, 9997},
        // The channel grid: 991,9 + 8 is the highest that fits.
        {1, "D-Twin 90", "8,00", "992,0", kB, 0, 0},
        {1, "D-Twin 90", "8,00", "991,9", nullptr, 9919, 9999},
        // A free channel A of a fixed-spacing card: B follows at 8 MHz.
        {2, "D-Twin 70", "", "992,0", kB, 0, 0},
        {2, "D-Twin 70", "", "991,9", nullptr, 9919, 9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.type, c.typed).toStdString());
        PlanRowApart(c.row, QString::fromLatin1(c.type));
        const CardRecord before = Card(0, c.row);
        const auto stored = Stored(c.row);
        Open(c.row, [&](Karte_D_TWIN_Sheet& s) {
            EXPECT_TRUE(WaitFor([&] { return !s.PageA()->Raised(Karte_D_Twin_Page::kOutputChanged); }));
            if (!*c.grid) std::strcpy(Card(0, c.row).outputChannel, "free"); // off the raster
            auto* frequency = On<QLineEdit>(s.PageA(), 1218);
            frequency->setText(QString::fromLatin1(c.typed));
            if (*c.grid) {
                auto* grid = On<QComboBox>(s.PageA(), 1227);
                testing_support::Pick(grid, grid->findText(QString::fromLatin1(c.grid), Qt::MatchExactly));
            }
            Q_EMIT frequency->editingFinished();
            WaitFor([] { return false; }, 300); // the rules' ticks
            testing_support::ScriptedMessageBoxes boxes;
            if (c.refused) boxes.Expect(QString::fromLatin1(c.refused), platform::IDOK, "Wrong input!");
            s.ProgramButton()->click();
            boxes.Verify();
            if (c.refused) {
                EXPECT_EQ(s.ActivePage(), 0);
                EXPECT_EQ(Stored(c.row), stored) << "nothing sent";
                EXPECT_EQ(Frequency(c.row, 36), BcdBytesToInt(before.bytes()[37], before.bytes()[36]));
                EXPECT_EQ(Frequency(c.row, 848), BcdBytesToInt(before.bytes()[849], before.bytes()[848]));
                boxes.Expect(QString::fromLatin1(c.refused), platform::IDOK, "Wrong input!");
                Close(s); // Close refuses it too
                boxes.Verify();
                EXPECT_TRUE(s.isVisible());
                s.reject();
                return;
            }
            EXPECT_EQ(Frequency(c.row, 36), c.a);
            EXPECT_EQ(Frequency(c.row, 848), c.b);
            Close(s);
        });
        if (c.refused) {
            EXPECT_EQ(std::memcmp(&Card(0, c.row), &before, sizeof before), 0)
                << testing_support::Differences(&Card(0, c.row), &before, sizeof before);
        }
    }
}

// Channel A typed where channel B follows it 8 MHz above: 995,0 puts B past
// four digits, so Close refuses it on B's page and stores nothing; 991,9 puts
// B on 999,9, the highest that fits, and Close takes it.
template <typename Sheet> void ChannelBFollowsUpToFourDigits(Sheet& s, QLineEdit* a, QLineEdit* b) {
    a->setText(QStringLiteral("995,0"));
    ASSERT_TRUE(WaitFor([&] { return b->text() == QLatin1String("1003,0"); })) << b->text().toStdString();
    const CardRecord before = Card(0, 0);
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The output frequency of channel B is invalid!", platform::IDOK, "Wrong input!");
    testing_support::CloseWithOk(s);
    boxes.Verify();
    EXPECT_EQ(s.ActivePage(), 1);
    EXPECT_EQ(std::memcmp(&Card(0, 0), &before, sizeof before), 0)
        << testing_support::Differences(&Card(0, 0), &before, sizeof before);
    s.Tabs()->setCurrentIndex(0);
    a->setText(QStringLiteral("991,9"));
    ASSERT_TRUE(WaitFor([&] { return b->text() == QLatin1String("999,9"); })) << b->text().toStdString();
    testing_support::CloseWithOk(s);
}

// The twin decoder: channel B follows a free channel A one channel spacing
// above it; where that passes 999,9 MHz, B is refused and nothing is stored.
const char kTwinDigitsDecoderCards[] = "unit 1 model=0x6005\n"
                                       "  card 1 type=0xD5 hw=1 sw=0x20\n";

class DecoderFrequencyDigitsTest : public testing_support::CardSheetTest<Karte_DVB_PAL_Twin_Sheet> {
protected:
    DecoderFrequencyDigitsTest() : CardSheetTest(kTwinDigitsDecoderCards, "dialog212") {}
};

TEST_F(DecoderFrequencyDigitsTest, ChannelBFollowingBeyondFourDigitsIsRefused) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("DVB-PAL D5"));
    Choose(Window().RowControls(0).rfA, QStringLiteral("free"));
    Open(0, [&](Karte_DVB_PAL_Twin_Sheet& s) {
        QLineEdit* a = s.Page(0)->outputFrequency;
        QLineEdit* b = s.Page(1)->outputFrequency;
        ChannelBFollowsUpToFourDigits(s, a, b);
    });
    EXPECT_EQ(Frequency(0, 36), 9919);
    EXPECT_EQ(Frequency(0, 848), 9999);
}

// The analog twin: channel B follows a free channel A 8 MHz above it (7 below
// 300 MHz); past 999,9 MHz it is refused and nothing is stored.
const char kAnalogCards[] = "unit 1 model=0x6005\n"
                            "  card 1 type=0x50 hw=1 sw=12\n";

class AnalogFrequencyDigitsTest : public testing_support::CardSheetTest<Karte_A_TWIN_Sheet> {
protected:
    AnalogFrequencyDigitsTest() : CardSheetTest(kAnalogCards, "dialog168") {}
    void SetUp() override {
        CardSheetTest::SetUp();
        serviceControls = 1; // output frequencies may be typed
    }
    void TearDown() override {
        serviceControls = 0;
        CardSheetTest::TearDown();
    }
};

TEST_F(AnalogFrequencyDigitsTest, ChannelBFollowingBeyondFourDigitsIsRefused) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("A-Twin 50"));
    Choose(Window().RowControls(0).rfA, QStringLiteral("free"));
    Open(0, [&](Karte_A_TWIN_Sheet& s) {
        QLineEdit* a = On<QLineEdit>(s.ChannelPage(0), 1262);
        QLineEdit* b = On<QLineEdit>(s.ChannelPage(1), 1262);
        for (int c = 0; c < 2; ++c) { // sound carriers that pass
            On<QLineEdit>(s.ChannelPage(c), 1257)->setText(QStringLiteral("5,5"));
            On<QLineEdit>(s.ChannelPage(c), 1258)->setText(QStringLiteral("5,742"));
        }
        ChannelBFollowsUpToFourDigits(s, a, b);
    });
    EXPECT_EQ(Frequency(0, 36), 9919);
    EXPECT_EQ(Frequency(0, 848), 9999);
}

} // namespace
} // namespace unit_test::twin_digits
