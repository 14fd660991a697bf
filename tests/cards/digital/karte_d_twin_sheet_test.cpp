// The twin QAM sheet, opened from the unit overview's rows and run against
// the simulated cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_d_twin_page.h"
#include "cards/digital/karte_d_twin_sheet.h"
#include "project/bcd_conversions.h"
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

// One card of each input kind, and the codes with their own rules.
const char kTwinCards[] = "unit 1 model=0x6005\n"
                          "  card 1 type=0x70 hw=1 sw=30\n"
                          "  card 2 type=0x90 hw=1 sw=40\n"
                          "  card 3 type=0x92 hw=1 sw=40\n"
                          "  card 4 type=0x7A hw=1 sw=30\n"
                          "  card 5 type=0xF2 hw=1 sw=20\n"
                          "  card 6 type=0x72 hw=1 sw=30\n"
                          "  card 7 type=0x62 hw=1 sw=53\n"
                          "  card 8 type=0x71 hw=1 sw=53\n"
                          "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

// The first tick, which applies channel B's spacing, has run.
void FirstTick(Karte_D_TWIN_Sheet& s) {
    EXPECT_TRUE(WaitFor([&] { return !s.PageA()->Raised(Karte_D_Twin_Page::kOutputChanged); }));
}

class TwinSheetTest : public testing_support::CardSheetTest<Karte_D_TWIN_Sheet> {
protected:
    TwinSheetTest() : CardSheetTest(kTwinCards, "dialog163") {} // every type, also those the small units lack
    void TearDown() override {
        serviceControls = 0;
        cardSetupOptions = 0;
        CardSheetTest::TearDown();
    }
    void PlanRow(int row, const QString& type) { PlanRowApart(row, type); }
};

// Channel B's output modulation and symbol rate, programmed on a card of
// each input kind, reach the card in channel B's bytes of the record image
// only: +845 (modulation << 4) at position 21, +846/+847 (6,111 MS/s, low
// byte first) at 22 and 23.
TEST_F(TwinSheetTest, ChannelBProgrammedChangesOnlyChannelBBytes) {
    const struct {
        int row;
        const char* type;
    } cases[] = {{0, "D-Twin 70"}, {1, "D-Twin 90"}, {2, "D-Twin 92"}, {3, "D-Twin 7A"}, {4, "D-Twin F2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, QString::fromLatin1(c.type));
        std::array<uint8_t, 28> baseline{}, after{};
        Open(c.row, [&](Karte_D_TWIN_Sheet& s) {
            FirstTick(s); // channel B set from channel A
            s.ProgramButton()->click();
            baseline = Stored(c.row);
            s.Tabs()->setCurrentIndex(1);
            On<QComboBox>(s.PageB(), 1222)->setCurrentIndex(5); // 256 QAM
            On<QComboBox>(s.PageB(), 1221)->setEditText(QStringLiteral("6,111"));
            s.ProgramButton()->click();
            after = Stored(c.row);
            EXPECT_EQ(Card(0, c.row).bytes()[845], 0x50);
            Close(s);
        });
        std::array<uint8_t, 28> expected = baseline;
        expected[21] = 0x50;
        expected[22] = 0x11;
        expected[23] = 0x61;
        EXPECT_EQ(after, expected);
    }
}

// Read card into an emptied record gives back what Program card sent,
// including the sub-command blocks (program filter, remapping, CA).
TEST_F(TwinSheetTest, ReadCardIntoAnEmptyRecordGivesTheSameRecord) {
    cardSetupOptions = 0x01; // OP-ID processing: the CA descriptor group shows
    PlanRow(1, QStringLiteral("D-Twin 90"));
    ProgramAndClose(1, [&](Karte_D_TWIN_Sheet& s) {
        FirstTick(s);
        s.Tabs()->setCurrentIndex(0);
        On<QLineEdit>(s.PageA(), 1688)->setText(QStringLiteral("Regional"));
        s.Tabs()->setCurrentIndex(3);
        On<QLineEdit>(s.OptionsB(), 1229)->setText(QStringLiteral("0100"));
        On<QLineEdit>(s.OptionsB(), 1233)->setText(QStringLiteral("0200"));
        On<QLineEdit>(s.OptionsB(), 1234)->setText(QStringLiteral("0300"));
        s.OptionsB()->catProcessing->click();
        On<QLineEdit>(s.OptionsB(), 1384)->setText(QStringLiteral("0B00"));
    });
    const CardRecord programmed = Card(0, 1);
    EXPECT_STREQ(programmed.programNameA, "Regional");
    EXPECT_EQ(programmed.bytes()[1042], 0x00);
    EXPECT_EQ(programmed.bytes()[1043], 0x01);
    EXPECT_EQ(programmed.bytes()[1058], 0x00);
    EXPECT_EQ(programmed.bytes()[1059], 0x0B);
    EXPECT_EQ(programmed.bytes()[261] & 0x20, 0x20);

    std::memset(&Card(0, 1), 0, sizeof(CardRecord));
    ReadIntoEmptyRecord(1);
    const CardRecord& read = Card(0, 1);
    testing_support::ExpectSameAreas(read.bytes(), programmed.bytes(),
                                     {{26, 30, "type, input frequency, flags"},
                                      {36, 46, "output and input parameters"},
                                      {236, 244, "program filter A"},
                                      {262, 266, "CA descriptor A"},
                                      {752, 756, "first remapping pair A"},
                                      {833, 836, "input frequency and flags B"},
                                      {842, 852, "parameters B"},
                                      {1042, 1050, "program filter B"},
                                      {1058, 1062, "CA descriptor B"},
                                      {1562, 1566, "first remapping pair B"}});
    EXPECT_EQ(read.bytes()[261] & 0xA0, programmed.bytes()[261] & 0xA0) << "CAT processing of A and B";
}

TEST_F(TwinSheetTest, ChannelBFollowsChannelAOnTheTimer) {
    serviceControls = 1; // the output frequencies may be typed
    struct Case {
        int row;
        const char* type;
        const char* frequencyA;
        const char* grid;
        const char* shownA; // after the tick
        int b;              // channel B in 0.1 MHz
    };
    const Case cases[] = {
        {5, "D-Twin 72", "306,3", "8,25", "306,2", 3145}, // wide raster: 306,2 + 8,2 + 0,051
        {5, "D-Twin 72", "306,0", "7,00", "306,0", 3130},
        {1, "D-Twin 90", "474,0", "4,00", "474,0", 4780},
        {1, "D-Twin 90", "474,0", "8,00", "474,0", 4820},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.type, c.grid).toStdString());
        PlanRow(c.row, QString::fromLatin1(c.type));
        Open(c.row, [&](Karte_D_TWIN_Sheet& s) {
            FirstTick(s);
            auto* frequency = On<QLineEdit>(s.PageA(), 1218);
            frequency->setText(QString::fromLatin1(c.frequencyA));
            auto* grid = On<QComboBox>(s.PageA(), 1227);
            EXPECT_TRUE(grid->isEnabled());
            const int index = grid->findText(QString::fromLatin1(c.grid), Qt::MatchExactly);
            // "8,00" is in both lists: the plain one counts for the plain cards.
            testing_support::Pick(grid, index);
            FirstTick(s);
            EXPECT_EQ(frequency->text(), c.shownA);
            s.Tabs()->setCurrentIndex(1);
            EXPECT_EQ(On<QLineEdit>(s.PageB(), 1218)->text(),
                      QStringLiteral("%1,%2").arg(c.b / 10, 3, 10, QLatin1Char('0')).arg(c.b % 10));
            Close(s);
        });
        // What the pages show is stored by Close.
        EXPECT_EQ(BcdBytesToInt(Card(0, c.row).bytes()[849], Card(0, c.row).bytes()[848]), c.b);
    }
}

// On the wide raster the grid box shows the spacing the two outputs have
// (channel B's box the same pair), and a spacing chosen and closed shows
// again when the sheet is opened once more.
TEST_F(TwinSheetTest, WideRasterShowsTheStoredSpacingAgainOnReopen) {
    struct Case {
        int row;
        const char* type;
        uint8_t options;
        uint8_t a[2], b[2]; // output frequencies, low byte first
        const char* shown;
        const char* chosen;
        uint8_t storedB[2];
    };
    const Case cases[] = {
        {5, "D-Twin 72", 0x00, {0x60, 0x30}, {0x45, 0x31}, "8,50", "9,75", {0x57, 0x31}},
        {1, "D-Twin 90", 0x02, {0x40, 0x47}, {0x25, 0x48}, "8,50", "10,00", {0x40, 0x48}},
        {5, "D-Twin 72", 0x00, {0x60, 0x30}, {0x00, 0x00}, "8,00", "8,50", {0x45, 0x31}}, // B never set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.type, c.chosen).toStdString());
        cardSetupOptions = c.options;
        PlanRow(c.row, QString::fromLatin1(c.type));
        uint8_t* r = Card(0, c.row).bytes();
        std::memcpy(r + 36, c.a, 2);
        std::memcpy(r + 848, c.b, 2);
        Open(c.row, [&](Karte_D_TWIN_Sheet& s) {
            FirstTick(s);
            auto* grid = On<QComboBox>(s.PageA(), 1227);
            EXPECT_GE(grid->currentIndex(), 4) << "an entry of the wide list";
            EXPECT_EQ(grid->currentText(), c.shown);
            EXPECT_EQ(On<QComboBox>(s.PageB(), 1227)->currentIndex(), grid->currentIndex());
            // The wide list's entry, never the plain "8,00" before it.
            int index = -1;
            for (int i = 4; i < grid->count() && index < 0; ++i)
                if (grid->itemText(i) == QLatin1String(c.chosen)) index = i;
            ASSERT_GE(index, 4);
            testing_support::Pick(grid, index);
            FirstTick(s);
            Close(s);
        });
        EXPECT_EQ(r[848], c.storedB[0]);
        EXPECT_EQ(r[849], c.storedB[1]);
        Open(c.row, [&](Karte_D_TWIN_Sheet& s) {
            FirstTick(s);
            auto* grid = On<QComboBox>(s.PageA(), 1227);
            EXPECT_GE(grid->currentIndex(), 4);
            EXPECT_EQ(grid->currentText(), c.chosen);
            EXPECT_EQ(r[848], c.storedB[0]) << "the first tick stores nothing";
            s.reject();
        });
    }
}

// Opening a sheet and leaving it with Escape stores nothing, although the
// first tick works channel B's spacing out and shows it.
TEST_F(TwinSheetTest, EscapeAfterTheFirstTickLeavesTheRecord) {
    const struct {
        int row;
        const char* type;
        uint8_t options;
    } cases[] = {{3, "D-Twin 7A", 0}, {4, "D-Twin F2", 0}, {1, "D-Twin 90", 0},
                 {2, "D-Twin 92", 0}, {5, "D-Twin 72", 0}, {2, "D-Twin 92", 0x02}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        cardSetupOptions = c.options;
        PlanRow(c.row, QString::fromLatin1(c.type));
        CardRecord& card = Card(0, c.row);
        card.bytes()[848] = 0x11; // channel B off channel A's grid
        card.bytes()[849] = 0x01;
        const CardRecord before = card;
        Open(c.row, [&](Karte_D_TWIN_Sheet& s) {
            FirstTick(s);
            EXPECT_NE(On<QLineEdit>(s.PageB(), 1218)->text(), "011,1") << "the tick shows channel B";
            s.reject();
            for (int i = 0; i < int(sizeof card); ++i)
                if (card.bytes()[i] != before.bytes()[i]) ADD_FAILURE() << "byte " << i;
        });
    }
}

// An output symbol rate that was never set shows the list's default, which
// Close stores: the wide list has no 6,900 and takes its last entry, 7,146.
TEST_F(TwinSheetTest, UnsetOutputRateShowsTheListsDefault) {
    const struct {
        int row;
        const char* type;
        uint8_t options;
        const char* shown;
        uint8_t stored[2]; // low, high
    } cases[] = {{0, "D-Twin 70", 0x00, "6,900", {0x00, 0x69}},
                 {5, "D-Twin 72", 0x00, "7,146", {0x46, 0x71}},
                 {1, "D-Twin 90", 0x02, "7,146", {0x46, 0x71}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        cardSetupOptions = c.options;
        PlanRow(c.row, QString::fromLatin1(c.type));
        uint8_t* r = Card(0, c.row).bytes();
        for (int at : {44, 45, 846, 847})
            r[at] = 0;
        Open(c.row, [&](Karte_D_TWIN_Sheet& s) {
            FirstTick(s);
            EXPECT_EQ(On<QComboBox>(s.PageA(), 1221)->currentText(), c.shown);
            EXPECT_EQ(On<QComboBox>(s.PageB(), 1221)->currentText(), c.shown);
            Close(s);
            EXPECT_EQ(r[44], c.stored[0]);
            EXPECT_EQ(r[45], c.stored[1]);
            EXPECT_EQ(r[846], c.stored[0]);
            EXPECT_EQ(r[847], c.stored[1]);
        });
    }
}

TEST_F(TwinSheetTest, FixedSpacingCardsShowEightMegahertzAndFollowAFreeChannel) {
    serviceControls = 1; // the output frequency may be typed
    PlanRow(0, QStringLiteral("D-Twin 70"));
    Open(0, [](Karte_D_TWIN_Sheet& s) {
        auto* grid = On<QComboBox>(s.PageA(), 1227);
        EXPECT_FALSE(grid->isEnabled());
        EXPECT_EQ(grid->currentText(), "8,00");
        std::strcpy(Card(0, 0).outputChannel, "free"); // off the raster
        auto* frequency = On<QLineEdit>(s.PageA(), 1218);
        frequency->setText(QStringLiteral("500,0"));
        auto* b = On<QLineEdit>(s.PageB(), 1218);
        EXPECT_TRUE(WaitFor([&] { return b->text() == QLatin1String("508,0"); })) << b->text().toStdString();
        s.reject();
    });
}

TEST_F(TwinSheetTest, PagesByCode) {
    const struct {
        int row;
        const char* type;
        QStringList tabs;
        bool gridShown;
    } cases[] = {
        {6, "D-Twin 62", {"Parameters", "Options"}, false},
        {7, "D-Twin 71", {"Channel A", "Channel B"}, true},
        {0, "D-Twin 70", {"Channel A", "Channel B", "Options of channel A", "Options of channel B"}, true},
        {1, "D-Twin 90", {"Channel A", "Channel B", "Options of channel A", "Options of channel B"}, true},
        {2, "D-Twin 92", {"Channel A", "Channel B", "Options of channel A", "Options of channel B"}, true},
        {3, "D-Twin 7A", {"Channel A", "Channel B", "Options of channel A", "Options of channel B"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, QString::fromLatin1(c.type));
        Open(c.row, [&](Karte_D_TWIN_Sheet& s) {
            EXPECT_EQ(testing_support::TabTexts(s.Tabs()), c.tabs);
            EXPECT_EQ(On<QComboBox>(s.PageA(), 1227)->isVisibleTo(&s), c.gridShown);
            testing_support::RenderPages(s, QStringLiteral("twin-") + QString::fromLatin1(c.type).right(2));
            s.reject();
        });
    }
}

// A refused output symbol rate keeps the sheet open and sends nothing.
TEST_F(TwinSheetTest, RefusedOutputRateKeepsTheSheetAndSendsNothing) {
    PlanRow(0, QStringLiteral("D-Twin 70"));
    std::strcpy(Card(0, 0).programNameB, "Bouquet"); // a named output takes 1,000 to 7,500 MS/s only
    const auto stored = Stored(0);
    testing_support::ScriptedMessageBoxes boxes;
    Open(0, [&](Karte_D_TWIN_Sheet& s) {
        FirstTick(s);
        s.Tabs()->setCurrentIndex(1);
        On<QComboBox>(s.PageB(), 1221)->setEditText(QStringLiteral("7,501"));
        boxes.Expect("The entered output symbol rate is invalid!\n\nValid inputs: 1,000 to 7,500 MS/s",
                     platform::IDOK, "Error RF-Output B !");
        s.ProgramButton()->click();
        boxes.Expect("The entered output symbol rate is invalid!", platform::IDOK, "Error RF-Output B !");
        Close(s);
        EXPECT_TRUE(s.isVisible());
        s.reject();
    });
    boxes.Verify();
    EXPECT_EQ(Stored(0), stored);
}

TEST_F(TwinSheetTest, IdFormatToggleShowsTheStreamIdsInTheOtherBase) {
    PlanRow(1, QStringLiteral("D-Twin 90"));
    Card(0, 1).bytes()[244] = 0x01; // TS-ID 0x0401
    Card(0, 1).bytes()[245] = 0x04;
    idFormatHex = 0;
    Open(1, [](Karte_D_TWIN_Sheet& s) {
        s.Tabs()->setCurrentIndex(2);
        auto* ts = On<QLineEdit>(s.OptionsA(), 1300);
        EXPECT_EQ(ts->text(), "1025");
        On<QPushButton>(s.OptionsA(), 1869)->click();
        EXPECT_TRUE(WaitFor([&] { return ts->text() == QLatin1String("0401"); })) << ts->text().toStdString();
        EXPECT_EQ(On<QPushButton>(s.OptionsB(), 1870)->text(), "hex");
        s.reject();
    });
    EXPECT_EQ(Card(0, 1).bytes()[244], 0x01) << "the stored value does not change";
    idFormatHex = 0;
}

// With a static NIT the card first collects the network information of its
// received streams: valid identities become the channels' TS-ID and ON-ID;
// without a signal the database's stay, with the reason. Either way the
// sheet reminds of Program System.
TEST_F(TwinSheetTest, ProgramCardReadsTheNetworkInformationOfTheReceivedStreams) {
    struct Case {
        uint8_t statusA, statusB;
        const char* reason; // null: both channels were read
        uint16_t tsA, tsB;  // stored afterwards
    };
    const Case cases[] = {
        {0x01, 0x01, nullptr, 0x0401, 0x0402},
        {0x02, 0x02, "Reason: No SAT-Signal!", 0x0000, 0x0000},
    };
    PlanRow(0, QStringLiteral("D-Twin 70"));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.statusA));
        Header().nitOptions = 0x01;
        CardRecord& card = Card(0, 0);
        std::strcpy(card.programNameA, "Bouquet 1");
        std::strcpy(card.programNameB, "Bouquet 2");
        std::memset(card.bytes() + 244, 0, 4);
        std::memset(card.bytes() + 1050, 0, 4);
        // TS-ID, ON-ID (high byte first) and status of channels A, B, 3 and 4.
        const char ids[20] = {0x04, 0x01, 0x00, 0x01, char(c.statusA),
                              0x04, 0x02, 0x00, 0x01, char(c.statusB)};
        sim_.Edit([&](headend_sim::Simulator& s) {
            s.bus().UnitAt(1)->cards[0].classic.networkIds = QByteArray(ids, 20);
        });
        testing_support::ScriptedMessageBoxes boxes;
        if (c.reason)
            boxes.Expect(QStringLiteral("It was not possible to read the network information!\n"
                                        "The network information of the database will be taken.\n\n") +
                             QString::fromLatin1(c.reason),
                         platform::IDOK, "1. Base-unit / 1. Plug-in card / Channel A / Channel B");
        boxes.Expect("To update the network information'\nof all plug-in cards, please use now\nthe function "
                     "'Program System!",
                     platform::IDOK, "Information!");
        Open(0, [&](Karte_D_TWIN_Sheet& s) {
            FirstTick(s);
            s.ProgramButton()->click();
            EXPECT_EQ(card.bytes()[244] | card.bytes()[245] << 8, c.tsA);
            EXPECT_EQ(card.bytes()[1050] | card.bytes()[1051] << 8, c.tsB);
            EXPECT_EQ(card.bytes()[246] | card.bytes()[247] << 8, c.tsA ? 1 : 0);
            s.reject();
        });
        boxes.Verify();
    }
    Header().nitOptions = 0;
}

// The transport-stream list (0x37 frames, then their count with 0x35) goes
// to the card only for a static cable NIT: while the bus controller builds
// the NIT (bit 3, as in the demo head-end's 0x89) Program card sends none
// and 0x35 counts 0.
TEST_F(TwinSheetTest, TransportStreamListOnlyForAStaticCableNit) {
    PlanRow(0, QStringLiteral("D-Twin 70"));
    std::strcpy(Card(0, 0).programNameA, "Bouquet 1");
    std::strcpy(Card(0, 0).programNameB, "Bouquet 2");
    const char ids[20] = {0x04, 0x01, 0x00, 0x01, 0x01, 0x04, 0x02, 0x00, 0x01, 0x01};
    sim_.Edit([&](headend_sim::Simulator& s) {
        s.bus().UnitAt(1)->cards[0].classic.networkIds = QByteArray(ids, 20);
    });
    const struct {
        uint8_t nit;
        int lists; // one frame for each named output stream of the project
    } cases[] = {{0x89, 0}, {0x01, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.nit));
        Header().nitOptions = c.nit;
        sim_.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });
        testing_support::ScriptedMessageBoxes boxes;
        if (c.nit == 0x01)
            boxes.Expect(QStringLiteral("please use now\nthe function 'Program System!"), platform::IDOK);
        Open(0, [&](Karte_D_TWIN_Sheet& s) {
            FirstTick(s);
            s.ProgramButton()->click();
            s.reject();
        });
        boxes.Verify();
        int lists = 0, count = -1;
        sim_.Edit([&](headend_sim::Simulator& s) {
            for (const QByteArray& r : s.bus().Received()) {
                if (r.size() < 11 || uint8_t(r[4]) != 0xE7 || uint8_t(r[6]) != 1) continue;
                if (uint8_t(r[8]) == 0x37) ++lists;
                if (uint8_t(r[8]) == 0x35 && uint8_t(r[9]) == c.nit) count = uint8_t(r[10]);
            }
        });
        EXPECT_EQ(lists, c.lists);
        EXPECT_EQ(count, c.lists);
    }
    Header().nitOptions = 0;
}

} // namespace
} // namespace unit_test
