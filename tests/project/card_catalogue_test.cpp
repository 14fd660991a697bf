/*
 * Checks the global table of card types and the lookups that work on it. Row 0 is "unknown" and
 * doubles as the answer for a code that is not found, so it has to stay in front when the other
 * rows are sorted by name. Sorting changes the row numbers, which is why the tests look a row up
 * after SortCardCatalogue instead of expecting a fixed index.
 */
#include "project/card_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <utility>

using namespace project;

namespace {

// Sorting changes the global table in place, so it is put back both before and after each test.
class CardCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCardCatalogue(); }
    void TearDown() override { ResetCardCatalogue(); }
};

TEST_F(CardCatalogueTest, HoldsExactlyTheListedCodes) {
    std::set<std::pair<int, int>> rows;
    for (const auto& row : cardCatalogue) {
        // insert reports false for a pair already in the set, which exposes two rows with the same
        // code and subtype.
        EXPECT_TRUE(rows.insert({row.typeCode, row.subtype}).second) << "duplicate " << int(row.typeCode);
        // Strictly less, which leaves room for the terminating zero in the name field.
        EXPECT_LT(std::u16string_view(row.name).size(), std::size_t(kCardNameSize));
        EXPECT_FALSE(std::u16string_view(row.name).empty());
    }
    EXPECT_EQ(rows.size(), 118u);
    for (int code : {0x77, 0x95, 0xC5, 0x46, 0x59, 0x5A, 0x63, 0x85, 0x9D, 0xC5, 0xCF, 0xE8, 0xF3, 0xFD})
        EXPECT_EQ(FindCardTypeIndex(uint8_t(code), 0), 0) << std::hex << code;
    EXPECT_TRUE(rows.count({0x43, '6'}) && rows.count({0x43, '8'}));
    EXPECT_TRUE(rows.count({0x4B, '2'}) && rows.count({0x4B, '8'}));
}

TEST_F(CardCatalogueTest, OnlyUnknownIsFavouredInTheCompiledTable) {
    EXPECT_EQ(cardCatalogue[0].typeCode, 0);
    EXPECT_EQ(cardCatalogue[0].favoured, 1);
    for (int r = 1; r < kCardCatalogueRows; ++r)
        EXPECT_EQ(cardCatalogue[r].favoured, 0) << r;
}

TEST_F(CardCatalogueTest, SortOrdersByUtf16UnitsAndKeepsRowZero) {
    SortCardCatalogue();
    EXPECT_EQ(CardRowName(0), "unknown");
    // Starts with rows 1 and 2, as row 0 takes no part in the order. The strict comparison also
    // rules out two equal names.
    for (int r = 2; r < kCardCatalogueRows; ++r)
        EXPECT_LT(std::u16string_view(cardCatalogue[r - 1].name), std::u16string_view(cardCatalogue[r].name))
            << r;
    // Case-sensitive: a lower-case name follows every upper-case one.
    EXPECT_EQ(CardRowName(kCardCatalogueRows - 1), "no card");
}

TEST_F(CardCatalogueTest, LookupFollowsTheSortedRows) {
    SortCardCatalogue();
    const int row = FindCardTypeIndex(0xF8, 0);
    ASSERT_GT(row, 0);
    EXPECT_EQ(cardCatalogue[row].typeCode, 0xF8);
    EXPECT_EQ(CardTypeName(0xF8, 0), CardRowName(row));
    // The subtype is ignored for codes without subtype rows.
    EXPECT_EQ(FindCardTypeIndex(0xF8, '3'), row);
}

TEST_F(CardCatalogueTest, SubtypeFamiliesNeedADigit) {
    SortCardCatalogue();
    // Subtypes are stored as characters, '6' and not 6. A family code with a missing or unlisted
    // subtype gives row 0 rather than the nearest member.
    struct Case {
        uint8_t code, subtype;
        bool found;
    } cases[] = {{0x43, '6', true}, {0x43, '8', true},  {0x4B, '2', true},  {0x4B, '8', true},
                 {0x43, 0, false},  {0x43, 'A', false}, {0x43, '7', false}, {0x4B, '6', false}};
    for (const auto& c : cases) {
        const int row = FindCardTypeIndex(c.code, c.subtype);
        if (c.found) {
            ASSERT_GT(row, 0);
            EXPECT_EQ(cardCatalogue[row].typeCode, c.code);
            EXPECT_EQ(cardCatalogue[row].subtype, c.subtype);
        } else {
            EXPECT_EQ(row, 0) << int(c.code) << " " << int(c.subtype);
        }
    }
    EXPECT_EQ(FindCardTypeIndex(0, 0), 0);
    EXPECT_EQ(CardTypeName(0x95, 0), "unknown");
}

} // namespace
