// The terrestrial converter cards, opened from the unit overview's rows and
// run against the simulated cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_terr_twin_page.h"
#include "cards/digital/karte_terr_twin_sheet.h"
#include "project/channel_table.h"
#include "project/project_state.h"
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
#include <QTabWidget>
#include <cstring>
#include <functional>

using namespace project;

namespace unit_test {
namespace {

using testing_support::On;
using testing_support::WaitFor;

const char kCards[] = "unit 1 model=0x6005\n"
                      "  card 1 type=0x6D hw=1 sw=10\n"
                      "  card 2 type=0xA0 hw=1 sw=10\n"
                      "  card 3 type=0xA1 hw=1 sw=10\n";

// What a user does: choose the entry with this text; the sheet's timer
// serves the page's request.
void Pick(Karte_Terr_Twin_Page* page, int number, const QString& text) {
    testing_support::Pick(On<QComboBox>(page, number), text);
    EXPECT_TRUE(WaitFor([&] {
        return !page->Raised(Karte_Terr_Twin_Page::kInputChannelChanged) &&
               !page->Raised(Karte_Terr_Twin_Page::kModeChanged);
    }));
}

class TerrTwinTest : public testing_support::CardSheetTest<Karte_Terr_Twin_Sheet> {
protected:
    TerrTwinTest() : CardSheetTest(kCards, "dialog242") {}
    void SetUp() override {
        CardSheetTest::SetUp();
        Unit(0).lnbPower = 'A';
    }
    // Known bytes in both channels' image areas; both outputs on K 21 (471,2 MHz).
    void PlanRow(int row, const char* type) {
        Choose(Window().RowControls(row).cardType, QString::fromLatin1(type));
        uint8_t* r = Card(0, row).bytes();
        std::memset(r + 27, 0, 19);
        std::memset(r + 833, 0, 19);
        r[36] = r[848] = 0x12;
        r[37] = r[849] = 0x47;
        std::strcpy(Card(0, row).outputChannel, "K 21");
        std::strcpy(Card(0, row).outputChannelB, "K 21");
    }
};

TEST_F(TerrTwinTest, PagesAndRfFilterFollowTheType) {
    const struct {
        int row;
        const char* type;
        QStringList tabs;
        bool rfFilter;
    } cases[] = {{0, "T-Twin 6D", {"Parameters"}, false},
                 {1, "T-Twin A0", {"Channel A", "Channel B"}, false},
                 {2, "T-Twin A1", {"Channel A", "Channel B"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, c.type);
        Open(c.row, [&](Karte_Terr_Twin_Sheet& s) {
            EXPECT_EQ(testing_support::TabTexts(s.Tabs()), c.tabs);
            EXPECT_EQ(On<QComboBox>(s.PageA(), 1844)->isVisibleTo(s.PageA()), c.rfFilter);
            EXPECT_EQ(On<QLabel>(s.PageA(), 1854)->isVisibleTo(s.PageA()), c.rfFilter);
            testing_support::RenderPages(s,
                                         QStringLiteral("terr-twin-") + QString::fromLatin1(c.type).right(2));
            s.reject();
        });
    }
}

// Channel A in mode DVB on K 21 (474,0 MHz, hence 8 MHz) with 12 dB AGC and
// no RF filter; channel B switched to PAL, off, at a typed 47 MHz with
// automatic AGC. The card gets the image worked out from the field table:
// flags A 0x40, +40/+41 12 and (1 + 1) x 16 + 1; B 0470, flags 0x20 | 0x10,
// +842/+843 0 and (0 + 1) x 16, B's output snapped to the vision carrier of
// K 21. Read card into an empty record gives the same image back.
TEST_F(TerrTwinTest, ProgramCardSendsBothChannelsAndReadCardGivesThemBack) {
    PlanRow(2, "T-Twin A1");
    ProgramAndClose(2, [&](Karte_Terr_Twin_Sheet& s) {
        Karte_Terr_Twin_Page* a = s.PageA();
        On<QLineEdit>(a, 1835)->setText(QStringLiteral("Mux A"));
        Pick(a, 1836, QStringLiteral("K 21"));
        EXPECT_EQ(On<QLineEdit>(a, 1837)->text(), QStringLiteral("474,0"));
        EXPECT_EQ(On<QComboBox>(a, 1838)->currentText(), QStringLiteral("8 MHz"));
        Pick(a, 1507, QStringLiteral("- 12.0 dB"));
        Pick(a, 1844, QStringLiteral("No"));

        s.Tabs()->setCurrentIndex(1);
        Karte_Terr_Twin_Page* b = s.PageB();
        Pick(b, 1043, QStringLiteral("PAL"));
        EXPECT_EQ(On<QLabel>(b, 1852)->text(), QStringLiteral("Program name:"));
        EXPECT_EQ(On<QLabel>(b, 1841)->text(), QStringLiteral("K 21"));
        EXPECT_EQ(On<QLineEdit>(b, 1843)->text(), QStringLiteral("471,2"));
        Pick(b, 1836, QStringLiteral("free"));
        On<QLineEdit>(b, 1837)->setText(QStringLiteral("47"));
        On<QCheckBox>(b, 1840)->setChecked(false);
    });
    const std::array<uint8_t, 28> expected{0,    0xA1, 0x40, 0x47, 0x40, 0x0C, 0x21, 0x00, 0x00, 0x00,
                                           0x00, 0x12, 0x47, 0x00, 0x00, 0x70, 0x04, 0x30, 0x00, 0x10,
                                           0x00, 0x00, 0x00, 0x00, 0x12, 0x47, 0x00, 0x00};
    EXPECT_EQ(Stored(2), expected);

    const CardRecord programmed = Card(0, 2);
    std::memset(&Card(0, 2), 0, sizeof(CardRecord));
    Card(0, 2).cardType = 0xA1;
    testing_support::ReadRecords readBack;
    Open(2, [&](Karte_Terr_Twin_Sheet& s) {
        s.ReadButton()->click();
        readBack.Take();
        EXPECT_EQ(On<QComboBox>(s.PageA(), 1836)->currentText(), QStringLiteral("K 21"));
        EXPECT_EQ(On<QComboBox>(s.PageA(), 1507)->currentText(), QStringLiteral("- 12.0 dB"));
        EXPECT_EQ(On<QComboBox>(s.PageB(), 1043)->currentText(), QStringLiteral("PAL"));
        EXPECT_EQ(On<QLineEdit>(s.PageB(), 1837)->text(), QStringLiteral("047,0"));
        s.reject();
    });
    readBack.PutBack();
    // The channels' fields (the image also repeats +40..+45 at +30..+35).
    for (int at : {26, 27, 28, 29, 36, 37, 38, 40, 41, 833, 834, 835, 842, 843, 848, 849})
        EXPECT_EQ(Card(0, 2).bytes()[at], programmed.bytes()[at]) << "+" << at;
}

// Converters the head-end tuned to a VHF channel and, on channel B of 0xA1,
// to a UHF one report the bandwidth their dialog gives these channels:
// Read card shows it, and Close keeps what the card reported.
class TunedTerrTwinTest : public TerrTwinTest {
protected:
    QString HeadEnd() const override {
        return QStringLiteral("unit 1 model=0x6005\n"
                              "  card 1 type=0x6D hw=1 sw=10 rfin=175.2\n"
                              "  card 3 type=0xA1 hw=1 sw=10 rfin=175.2,522.0\n");
    }
};

TEST_F(TunedTerrTwinTest, ReadCardAndCloseKeepTheBandwidthTheCardReports) {
    const struct {
        int row;
        const char* type;
        QStringList bandwidths; // channel A, B
    } cases[] = {{0, "T-Twin 6D", {"7 MHz"}}, {2, "T-Twin A1", {"7 MHz", "8 MHz"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Choose(Window().RowControls(c.row).cardType, QString::fromLatin1(c.type));
        Open(c.row, [&](Karte_Terr_Twin_Sheet& s) {
            s.ReadButton()->click();
            EXPECT_EQ(On<QComboBox>(s.PageA(), 1838)->currentText(), c.bandwidths[0]);
            if (c.bandwidths.size() > 1) {
                EXPECT_EQ(On<QComboBox>(s.PageB(), 1838)->currentText(), c.bandwidths[1]);
            }
            Close(s);
        });
        const std::array<uint8_t, 28> card = Stored(c.row);
        EXPECT_EQ(Card(0, c.row).bytes()[41], card[6]);
        if (c.bandwidths.size() > 1) {
            EXPECT_EQ(Card(0, c.row).bytes()[843], card[19]);
        }
    }
}

// Bandwidth nibble and AGC as shown, and as stored again on Close.
TEST_F(TerrTwinTest, AgcAndBandwidthShowAndStoreByTheirTable) {
    const struct {
        uint8_t bandwidthAgc, attenuation;
        const char* agc;
        const char* bandwidth;
        uint8_t storedBandwidthAgc, storedAttenuation;
    } cases[] = {
        {0x00, 0, "     auto", "7 MHz", 0x10, 0},  {0x21, 12, "- 12.0 dB", "8 MHz", 0x21, 12},
        {0x11, 31, "     auto", "7 MHz", 0x10, 0}, {0x11, 3, "  - 3.0 dB", "7 MHz", 0x11, 3},
        {0x11, 0, "    0.0 dB", "7 MHz", 0x11, 0},
    };
    PlanRow(0, "T-Twin 6D");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agc);
        Card(0, 0).bytes()[41] = c.bandwidthAgc;
        Card(0, 0).bytes()[40] = c.attenuation;
        Open(0, [&](Karte_Terr_Twin_Sheet& s) {
            EXPECT_EQ(On<QComboBox>(s.PageA(), 1507)->currentText(), QString::fromLatin1(c.agc));
            EXPECT_EQ(On<QComboBox>(s.PageA(), 1838)->currentText(), QString::fromLatin1(c.bandwidth));
            Close(s);
        });
        EXPECT_EQ(Card(0, 0).bytes()[41], c.storedBandwidthAgc);
        EXPECT_EQ(Card(0, 0).bytes()[40], c.storedAttenuation);
    }
}

// A table whose centre-label column marks a row "----": the DVB list skips
// it, so its index no longer names the table row. Switching to PAL takes the
// vision carrier of the row with the chosen label, and lists it by its label.
TEST_F(TerrTwinTest, ModeChangeLooksTheChannelUpByItsLabel) {
    auto row = [](const char* vision, const char* centre, const char* visionText, const char* centreText,
                  uint8_t vHigh, uint8_t vLow, uint8_t cHigh, uint8_t cLow) {
        ChannelTableRow r{};
        std::strcpy(r.label, vision);
        std::strcpy(r.label2, centre);
        std::strcpy(r.visionText, visionText);
        std::strcpy(r.centreText, centreText);
        r.visionBcd[0] = vHigh;
        r.visionBcd[1] = vLow;
        r.centreBcd[0] = cHigh;
        r.centreBcd[1] = cLow;
        return r;
    };
    channelTable = {};
    channelTable[0] = row("K 21", "K 21", "471,2", "474,0", 0x47, 0x12, 0x47, 0x40);
    channelTable[1] = row("S 1", "----", "105,0", "107,8", 0x10, 0x50, 0x10, 0x78);
    channelTable[2] = row("K 22", "K 22", "479,2", "482,0", 0x47, 0x92, 0x48, 0x20);
    channelRowCount = 3;
    PlanRow(0, "T-Twin 6D");
    Open(0, [&](Karte_Terr_Twin_Sheet& s) {
        Karte_Terr_Twin_Page* a = s.PageA();
        Pick(a, 1836, QStringLiteral("K 22"));
        EXPECT_EQ(On<QLineEdit>(a, 1837)->text(), QStringLiteral("482,0"));
        Pick(a, 1043, QStringLiteral("PAL"));
        EXPECT_EQ(On<QLineEdit>(a, 1837)->text(), QStringLiteral("479,2"));
        EXPECT_EQ(On<QComboBox>(a, 1836)->currentText(), QStringLiteral("K 22"));
        EXPECT_EQ(On<QComboBox>(a, 1838)->currentText(), QStringLiteral("7 MHz"));
        Close(s);
    });
    EXPECT_EQ(Card(0, 0).bytes()[27], 0x92);
    EXPECT_EQ(Card(0, 0).bytes()[28], 0x47);
    EXPECT_EQ(Card(0, 0).bytes()[29], 0x20);
}

} // namespace
} // namespace unit_test
