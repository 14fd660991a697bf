// The extended record brought to a multi-input card type's defaults before a
// parameter-stream write.
#include "project/card_type_defaults.h"

#include "project/project_state.h"
#include "project/router_record.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace project;

namespace {

uint32_t At32(const uint8_t* e, std::size_t at) {
    uint32_t v;
    std::memcpy(&v, e + at, sizeof v);
    return v;
}
uint16_t At16(const uint8_t* e, std::size_t at) {
    uint16_t v;
    std::memcpy(&v, e + at, sizeof v);
    return v;
}

class CardTypeDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProject(); }
    void TearDown() override { ResetProject(); }
};

TEST_F(CardTypeDefaultsTest, FieldsKeptAndClearedByCardType) {
    // 0xFFFF.. in the table means the field is kept.
    struct Case {
        uint8_t type;
        uint16_t inputModes; // E+72
        uint8_t options;     // E+74
        uint32_t input3;     // E+82
        uint32_t marks12;    // E+36 and E+44
        uint32_t marks34;    // E+52 and E+60
        uint16_t flags34;    // E+216 and E+224
    } cases[] = {
        {0x95, 0, 0, 0xFFFFFFFF, 0, 0, 0xFFFF},
        {0x9A, 0xFFFF, 0, 0, 0, 0, 0},
        {0xC0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF},
        {0xC3, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF},
        {0xC4, 0xFFFF, 0xD0, 0, 0, 0, 0xFFFF},
        {0xF9, 0xFFFF, 0xD0, 0, 0xFFFFFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        Card(0, 3).cardType = c.type;
        ExtendedCardRecord& record = Extended(0, 3);
        uint8_t* e = record.bytes();
        std::memset(e, 0xFF, kExtendedHeaderSize);
        std::memset(&CaPass(record, 1, 1), 0xFF, 16 * (sizeof(CaPassList) + sizeof(CaOperatorList)));
        ASSERT_TRUE(HasCardTypeDefaults(c.type));
        EXPECT_EQ(ApplyCardTypeDefaults(0, 3), 0);

        EXPECT_EQ(At16(e, 72), c.inputModes);
        EXPECT_EQ(e[74], c.options);
        EXPECT_EQ(At32(e, 82), c.input3);
        EXPECT_EQ(At32(e, 36), c.marks12);
        EXPECT_EQ(At32(e, 44), c.marks12);
        EXPECT_EQ(At32(e, 52), c.marks34);
        EXPECT_EQ(At32(e, 60), c.marks34);
        EXPECT_EQ(At16(e, 216), c.flags34);
        EXPECT_EQ(At16(e, 224), c.flags34);
        // Always: the bypass bytes and the first repetition rate of each output.
        EXPECT_EQ(At32(e, 74) >> 8, 0u);
        for (std::size_t at : {232, 256, 280, 304})
            EXPECT_EQ(At16(e, at), 0);
        EXPECT_EQ(At16(e, 234), 0xFFFF);
        // Untouched: the output TS-ID pair behind the mark, the received IDs.
        EXPECT_EQ(At32(e, 40), 0xFFFFFFFFu);
        EXPECT_EQ(At32(e, 8), 0xFFFFFFFFu);

        for (int o = 1; o <= 4; ++o) {
            const std::size_t si = ext::SiConfiguration(o);
            EXPECT_EQ(At16(e, si), 0xFFFF) << o; // the first word stays
            EXPECT_EQ(At16(e, si + 2), 0);
            EXPECT_EQ(At16(e, si + 4), 0xFFFF);
            EXPECT_EQ(At16(e, si + 28), 18);
            EXPECT_EQ(At16(e, si + 34), o);
            EXPECT_EQ(At16(e, si + 42), 18);
            for (int i = 1; i <= 4; ++i) {
                const CaPassList& pass = CaPass(record, o, i);
                EXPECT_EQ(pass.mode, o == i ? 1 : 0);
                EXPECT_EQ(pass.count, 0);
                const CaOperatorList& op = CaOperator(record, o, i);
                EXPECT_EQ(op.count, o == i ? 0xFF : 0) << o << i; // own pair kept
            }
        }
    }
}

TEST_F(CardTypeDefaultsTest, OnlyTheMultiInputTypes) {
    for (int t : {0x94, 0x9D, 0xC1, 0xC2, 0xC5, 0xF8, 0xFD, 0x6E})
        EXPECT_FALSE(HasCardTypeDefaults(uint8_t(t))) << t;
}

} // namespace
