// The id texts of the filter pages: read as the C scanner reads "%hx" and
// "%hd", and a text without a number refused with the old value kept.
#include "cards/filter_list_helpers.h"

#include "tests/support/message_boxes.h"

#include <gtest/gtest.h>

namespace {

TEST(FilterListHelpers, ScannersReadTheLongestValidPrefix) {
    // Values are cut to their low 16 bits: hexadecimal "12345" is 0x12345 and leaves 0x2345,
    // decimal "70000" leaves 70000 - 65536 = 4464, and "-1" wraps to 0xFFFF. "12G4" stops at the G
    // and still counts as read.
    const struct {
        const char* text;
        bool hex;
        bool ok;
        uint16_t value;
    } cases[] = {
        {"12G4", true, true, 0x12},    {"  7f", true, true, 0x7F},  {"0x1FFF", true, true, 0x1FFF},
        {"12345", true, true, 0x2345}, {"-1", false, true, 0xFFFF}, {"70000", false, true, uint16_t(70000)},
        {"", true, false, 0xBEEF},     {"zz", true, false, 0xBEEF}, {"x12", false, false, 0xBEEF},
    };
    for (const auto& c : cases) {
        // Set afresh for each case, so a refused text must leave exactly 0xBEEF and a scanner that
        // writes before failing is caught.
        uint16_t v = 0xBEEF;
        const QString text = QString::fromLatin1(c.text);
        const bool ok = c.hex ? cards::ScanHex16(text, v) : cards::ScanDec16(text, v);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(FilterListHelpers, ParseIdTextRefusesWithAMessageAndKeepsTheValue) {
    testing_support::ScriptedMessageBoxes boxes;
    // In the order of the calls below: the letter in "12a" brings the first message, the empty
    // text the second.
    boxes.Expect("Characters are not allowed by the decimal input!");
    boxes.Expect("No valid number: ");
    uint16_t v = 0x1234;
    EXPECT_FALSE(cards::ParseIdText(QStringLiteral("12a"), v, false));
    EXPECT_FALSE(cards::ParseIdText(QString(), v, false));
    EXPECT_EQ(v, 0x1234);
    // A leading zero does not mean octal: the same text gives 100 here and 0x100 (256) with the
    // hexadecimal flag.
    EXPECT_TRUE(cards::ParseIdText(QStringLiteral("0100"), v, false));
    EXPECT_EQ(v, 100);
    EXPECT_TRUE(cards::ParseIdText(QStringLiteral("0100"), v, true));
    EXPECT_EQ(v, 0x100);
    boxes.Verify();
}

} // namespace
