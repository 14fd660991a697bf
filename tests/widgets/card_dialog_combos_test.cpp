/*
 * Checks how the card dialogs' combo boxes and status label get their entries and texts, and how a
 * selection travels to the card's bytes and back. The functions under test work on the project's
 * global state, so the fixture makes slot 2 of unit 1 the current card and each test edits that
 * same card directly. The card type, and for some lists the unit type, decides the entries, so it
 * has to be set before a combo is filled.
 */
#include "widgets/card_dialog_combos.h"

#include "project/channel_table.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "tests/support/qt_app_fixture.h"
#include "widgets/clabel.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace project;

namespace {

class CardDialogCombosTest : public ::testing::Test {
protected:
    // Resets first and then sets its own values, so nothing an earlier test stored can show up.
    // The table and its row count belong together and are set as a pair.
    void SetUp() override {
        testing_support::EnsureQApplication();
        ResetProject();
        channelTable = BuiltInChannelTable();
        channelRowCount = kBuiltInChannelRows;
        currentUnit = 1;
        currentSlot = 2;
        cardSetupOptions = 0;
    }
    // The project state is global and outlives the fixture, so it is cleared again for whatever
    // test runs next.
    void TearDown() override { ResetProject(); }
    // Writes to the card that SetUp made current. Leaving out the unit type puts the unit back to
    // kUnitTypeQ8, also after a call that chose another one.
    static void SetType(uint8_t type, uint8_t unitType = kUnitTypeQ8) {
        Card(1, 2).cardType = type;
        Unit(1).unitType = unitType;
    }
    static QStringList Items(const QComboBox& combo) {
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        return items;
    }
};

// One row per list variant. Card type 0x95 shows that the unit type matters too: its inputs read
// In1 to In4 on a P1 unit but X, Y, Extern 1 and Extern 2 on a Q5 unit.
TEST_F(CardDialogCombosTest, EntriesByCardAndUnitType) {
    struct Case {
        void (*fill)(QComboBox*);
        uint8_t type, unitType;
        QStringList items;
    } cases[] = {
        {FillCardInputCombo, 0x95, kUnitTypeP1, {"In1", "In2", "In3", "In4"}},
        {FillCardInputCombo, 0x95, kUnitTypeQ5, {"X", "Y", "Extern 1", "Extern 2"}},
        {FillModulationCombo, 0x6F, kUnitTypeQ8, {"QPSK", "16 QAM", "64 QAM"}},
        {FillModulationCombo,
         0x95,
         kUnitTypeQ8,
         {"QPSK", "16 QAM", "32 QAM", "64 QAM", "128 QAM", "256 QAM"}},
        {FillGuardIntervalCombo, 0xFB, kUnitTypeQ8, {"1/4", "1/8", "1/16", "1/32"}},
        {FillGuardIntervalCombo, 0x95, kUnitTypeQ8, {"1/4", "1/8", "1/16", "1/32", "auto"}},
        {FillTvNormCombo, 0x5B, kUnitTypeQ8, {"negative", "positive"}},
        {FillTvNormCombo, 0xE0, kUnitTypeQ8, {"PAL", "SECAM", "SECAM_L"}},
        {FillTvNormCombo, 0xC8, kUnitTypeQ8, {"PAL", "SECAM"}},
        {FillAudioModeCombo, 0xA2, kUnitTypeQ8, {"Mono", "Auto"}},
        {FillAudioModeCombo, 0x80, kUnitTypeQ8, {"Mono", "Stereo", "Auto"}},
        {FillAudioModeCombo, 0xDA, kUnitTypeQ8, {"Mono", "Stereo", "Mono L", "Mono R", "Auto-Mode"}},
        {FillAudioModeCombo, 0x5B, kUnitTypeQ8, {"Mono", "Stereo", "Dual L (R)", "Dual R (L)"}},
        {FillAudioModeCombo,
         0xC8,
         kUnitTypeQ8,
         {"Mono", "Stereo", "Dual L (R)", "Dual R (L)", "Auto-Mode", "dual 2PIDs", "auto 2PIDs"}},
        {FillChannelGridCombo, 0x95, kUnitTypeQ8, {"2,00", "4,00", "6,00", "8,00"}},
    };
    for (const auto& c : cases) {
        SetType(c.type, c.unitType);
        QComboBox combo;
        c.fill(&combo);
        // Names the card type in hex on failure, since several rows share a fill function.
        EXPECT_EQ(Items(combo), c.items) << std::hex << int(c.type);
    }
    // The long lists are checked by count and last entry only: 16 inputs, so index 15 reads "16".
    SetType(0x70);
    QComboBox inputs;
    FillCardInputCombo(&inputs);
    EXPECT_EQ(inputs.count(), 16);
    EXPECT_EQ(inputs.itemText(15), "16");
    QComboBox grid;
    SetType(0x72);
    FillChannelGridCombo(&grid);
    EXPECT_EQ(grid.count(), 14);
    EXPECT_EQ(grid.itemText(13), "10,00");
}

TEST_F(CardDialogCombosTest, BandwidthAndLevels) {
    // with5 does not bring a 5 MHz entry by itself: with the flag set, 0xA0 gets 5, 7 and 8 MHz,
    // while 0xFB still gets 6, 7 and 8, written without the unit.
    struct Case {
        uint8_t type;
        int with5;
        QStringList items;
    } cases[] = {
        {0xFB, 1, {"6", "7", "8"}},
        {0xA0, 1, {"5 MHz", "7 MHz", "8 MHz"}},
        {0x95, 0, {"6 MHz", "7 MHz", "8 MHz"}},
    };
    QComboBox combo;
    // The same box serves every row and starts with a foreign entry, so the exact comparison holds
    // only if FillBandwidthCombo empties the box itself.
    combo.addItem("left over");
    for (const auto& c : cases) {
        SetType(c.type);
        FillBandwidthCombo(&combo, c.with5);
        EXPECT_EQ(Items(combo), c.items);
    }
    SetType(0xC8);
    QComboBox levels;
    FillOutputLevelCombo(&levels, 1);
    EXPECT_EQ(levels.count(), 27);
    EXPECT_EQ(levels.itemText(0), "+ 6,0 dB");
}

// A code rate is stored as one byte with the numerator in the high and the denominator in the low
// four bits: 0x56 is 5/6, 0x34 is 3/4. Output 1 keeps it in byte 844.
TEST_F(CardDialogCombosTest, CodeRateRoundTrip) {
    SetType(0x70);
    QComboBox combo;
    FillCodeRateCombo(&combo, 1);
    ASSERT_EQ(combo.count(), 6);
    Card(1, 2).bytes()[844] = 0x56;
    EXPECT_EQ(SelectCodeRateCombo(&combo, 1, 1), 4);
    EXPECT_EQ(combo.currentText(), "5/6");
    Card(1, 2).bytes()[42] = 0x99; // no entry: only the reset selection
    // The box stood at index 4 from the step before, so index 0 shows that the selection was
    // really moved.
    EXPECT_EQ(SelectCodeRateCombo(&combo, 0, 1), 0);
    EXPECT_EQ(combo.currentIndex(), 0);
    combo.setCurrentIndex(-1); // nothing selected stores 3/4
    StoreCodeRateFromCombo(&combo, 0);
    EXPECT_EQ(Card(1, 2).codeRateA, 0x34);
    // Index 2 is 2/3 and is stored as 0x23.
    combo.setCurrentIndex(2);
    StoreCodeRateFromCombo(&combo, 1);
    EXPECT_EQ(Card(1, 2).bytes()[844], 0x23);
}

TEST_F(CardDialogCombosTest, InputSelectionRoundTrip) {
    QComboBox combo;
    for (uint8_t unitType : {kUnitTypeQ5, kUnitTypeQ8}) {
        SetType(0x70, unitType);
        combo.clear();
        FillCardInputCombo(&combo);
        // All upper flag bits are set beforehand, so a store that overwrote the whole byte would
        // be noticed below.
        Card(1, 2).channelFlagsA = 0xF0;
        combo.setCurrentIndex(3);
        StoreInputCombo(&combo, 0);
        // Moves the selection away, so that index 3 can only come back from what was stored in the
        // card.
        combo.setCurrentIndex(0);
        SelectInputCombo(&combo, 0);
        EXPECT_EQ(combo.currentIndex(), 3);
        EXPECT_EQ(Card(1, 2).channelFlagsA & 0xF0, 0xF0); // the other flag bits stay
    }
    // The Q8 pass ran last; the stored number is the combo's index, counted from zero.
    EXPECT_EQ(Card(1, 2).inputNumberA, 3);

    // Nothing chosen (a stored input beyond the list shows no entry): the
    // stored input stays on the numbered units, X is taken on the X/Y units.
    for (uint8_t unitType : {kUnitTypeQ8, kUnitTypeQ5}) {
        // Input 20 lies beyond the 16 entries. With no selection the Q5 unit clears the low flag
        // bits, 0xF2 to 0xF0, which stands for X, while the Q8 unit leaves number and flags alone.
        SetType(0x70, unitType);
        Card(1, 2).inputNumberA = 20;
        Card(1, 2).channelFlagsA = 0xF2;
        combo.setCurrentIndex(-1);
        StoreInputCombo(&combo, 0);
        EXPECT_EQ(Card(1, 2).inputNumberA, 20) << int(unitType);
        EXPECT_EQ(Card(1, 2).channelFlagsA, unitType == kUnitTypeQ5 ? 0xF0 : 0xF2);
    }
}

TEST_F(CardDialogCombosTest, OutputChannelLists) {
    SetType(0x80);
    QComboBox combo;
    // Both row bounds are included: 52 to 53 gives K 21 and K 22, then one closing entry. Its
    // trailing blank is part of the expected text.
    FillOutputChannelList(52, 53, 0, &combo, 0, 1);
    EXPECT_EQ(Items(combo), (QStringList{"K 21 / 471,2 MHz", "K 22 / 479,2 MHz", "FM "}));
    SetType(0x6D); // channel flag bit 5 clear: the centre column
    combo.clear();
    FillOutputChannelList(52, 52, 0, &combo, 0, 0);
    EXPECT_EQ(Items(combo), (QStringList{"K 21", "free "}));
    combo.clear();
    // The full list has one entry per table row plus the closing one, here without the trailing
    // blank.
    FillOutputChannelCombo(&combo, 0);
    EXPECT_EQ(combo.count(), kBuiltInChannelRows + 1);
    EXPECT_EQ(combo.itemText(combo.count() - 1), "free");
}

TEST_F(CardDialogCombosTest, StatusLabel) {
    SetType(0x70);
    CLabel label;
    ShowStatusText(0, &label);
    EXPECT_EQ(label.text(), "OK");
    EXPECT_FALSE(label.font().bold());
    // The label was not bold for status 0, so the bold font must come from this call.
    ShowStatusText(0x22, &label);
    EXPECT_EQ(label.text(), " (0x22) -> Hardware Error!");
    EXPECT_TRUE(label.font().bold());
}

// The output pages' symbol-rate list: a stored rate is selected, one that is
// not listed stands in the edit field, a rate never stored shows 6,900.
TEST_F(CardDialogCombosTest, SymbolRateOfEachOutput) {
    // The rate is four decimal digits in two bytes, low byte first: 0x25 and 0x17 read 1,725.
    // alternative picks the list of 7 rates instead of 4; there a zero rate selects nothing and
    // leaves the text empty, whereas output 0 with the short list shows 6,900.
    struct Case {
        int output;
        uint8_t low, high;
        int alternative;
        int index;
        const char* text;
    } cases[] = {
        {0, 0x25, 0x17, 0, 0, "1,725"}, {0, 0x00, 0x00, 0, 3, "6,900"}, {0, 0x11, 0x61, 0, -1, "6,111"},
        {1, 0x50, 0x34, 0, 1, "3,450"}, {2, 0x75, 0x68, 1, 3, "6,875"}, {3, 0x46, 0x71, 1, 6, "7,146"},
        {3, 0x00, 0x00, 1, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Clears the rate of the previous row; the current unit and slot are then set anew.
        ResetProject();
        currentUnit = 1;
        currentSlot = 2;
        SetType(0x97);
        uint8_t* card = Card(1, 2).bytes();
        if (c.output <= 1) {
            card[c.output == 0 ? 44 : 846] = c.low;
            card[c.output == 0 ? 45 : 847] = c.high;
        } else {
            // Outputs 2 and 3 live in the extended record under numbers 3 and 4, as one 16-bit
            // value: 0x68 and 0x75 become 0x6875.
            ExtOutput(Extended(1, 2), c.output + 1).symbolRate = uint16_t(c.high << 8 | c.low);
        }
        QComboBox combo;
        // A rate outside the list, such as 6,111, has index -1 and can be shown only in an edit
        // field.
        combo.setEditable(true);
        FillSymbolRateCombo(&combo, c.alternative);
        EXPECT_EQ(combo.count(), c.alternative == 0 ? 4 : 7);
        SelectSymbolRateCombo(&combo, c.output);
        EXPECT_EQ(combo.currentIndex(), c.index);
        EXPECT_EQ(combo.currentText(), QString::fromLatin1(c.text));
    }
    QComboBox noYes;
    FillNoYesCombo(&noYes);
    EXPECT_EQ(Items(noYes), QStringList({"No", "Yes"}));
}

} // namespace
