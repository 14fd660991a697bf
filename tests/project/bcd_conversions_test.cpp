/*
 * Checks the conversions between typed frequencies or symbol rates and the packed decimal bytes of
 * a card, two digits to a byte. The plain Bcd tests call the converters on local buffers. The
 * BcdCardTest tests store text through the current unit and slot and then look at the raw bytes at
 * fixed offsets, so they pin the stored layout as well as the value. Selectors 0 and 1 stand for
 * channels A and B of the card record, 2 and 3 for entries of the extended tables. Output rates
 * that are refused raise a message box, which is scripted before the call and verified after it.
 */
#include "project/bcd_conversions.h"

#include "project/project_state.h"
#include "tests/support/message_boxes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

// Neither index is 0, so a function that ignored currentUnit or currentSlot would write to a
// different card and the byte checks would fail.
constexpr int kUnit = 3;
constexpr int kSlot = 5;

// The card the channel functions work on is the current one; a neighbour must
// stay untouched.
class BcdCardTest : public ::testing::Test {
protected:
    // The project is global, so it is reset before each test. Several tests count on that:
    // untouched bytes are expected to be 0 and the programme names to be empty.
    void SetUp() override {
        ResetProject();
        currentUnit = kUnit;
        currentSlot = kSlot;
    }
    void TearDown() override {
        // Card (0, 0) serves as the picture of a reset card because no test here writes to it. A
        // new test that does would break this comparison.
        EXPECT_EQ(0, std::memcmp(Card(kUnit, kSlot + 1).bytes(), Card(0, 0).bytes(), sizeof(CardRecord)))
            << "the neighbouring card changed";
        currentUnit = 0;
        currentSlot = 0;
    }
    uint8_t* card() { return Card(kUnit, kSlot).bytes(); }
    uint8_t* ext() { return Extended(kUnit, kSlot).bytes(); }
    // Little-endian word of the extended record.
    uint16_t extWord(std::size_t offset) { return uint16_t(ext()[offset] | ext()[offset + 1] << 8); }
    // Low byte first, as extWord reads it: 0x0950 puts 0x50 at the offset and 0x09 behind it.
    void setExtWord(std::size_t offset, uint16_t w) {
        ext()[offset] = uint8_t(w & 0xFF);
        ext()[offset + 1] = uint8_t(w >> 8);
    }

    ScriptedMessageBoxes boxes;
};

// Input entry n (0-3) and output entry n of the extended tables.
constexpr std::size_t kInputEntry2 = 305336 + 12;
// Entries are 6 bytes long, so entry 3 starts at 3 * 6 = 18. An input entry begins with the
// frequency word; its symbol rate word follows 2 bytes on.
constexpr std::size_t kInputEntry3 = 305336 + 18;
// The output table starts right behind the four input entries: 305336 + 4 * 6 = 305360.
constexpr std::size_t kOutputEntry2 = 305360 + 12;
constexpr std::size_t kOutputEntry3 = 305360 + 18;

std::vector<uint8_t> Snapshot(const uint8_t* p, std::size_t n) {
    return {p, p + n};
}

} // namespace

TEST(Bcd, BytesAndWords) {
    EXPECT_EQ(1234, BcdBytesToInt(0x12, 0x34));
    EXPECT_EQ(0, BcdBytesToInt(0x00, 0x00));
    EXPECT_EQ(9999, BcdBytesToInt(0x99, 0x99));
    EXPECT_EQ(1000, BcdBytesToInt(0x0A, 0x00)); // a nibble above 9 counts with its value
    EXPECT_EQ(15 * 1000 + 12 * 10, BcdBytesToInt(0xF0, 0xC0));

    const struct {
        int value;
        uint8_t high, low;
    } pairs[] = {{950, 0x09, 0x50}, {0, 0x00, 0x00}, {9999, 0x99, 0x99}, {4712, 0x47, 0x12}, {7, 0x00, 0x07}};
    for (const auto& p : pairs) {
        // 0xEE is not among the expected values, so a byte the function fails to write shows up as
        // a mismatch.
        uint8_t high = 0xEE, low = 0xEE;
        IntToBcdBytes(p.value, &high, &low);
        EXPECT_EQ(p.high, high) << p.value;
        EXPECT_EQ(p.low, low) << p.value;
    }

    // The buffer is filled with marks, so the comparison with "0950" holds only if the function
    // ends the string itself after the fourth character.
    char digits[6] = "#####";
    BcdToDigits(0x09, 0x50, digits);
    EXPECT_STREQ("0950", digits);
    // Each nibble is added to '0' without a range check, so 0xA comes out as ':' and 0xB as ';',
    // the two characters that follow '9'.
    BcdToDigits(0x0A, 0xB1, digits);
    EXPECT_STREQ("0:;1", digits);

    EXPECT_EQ(4712, BcdWordToInt(0x4712));
    EXPECT_EQ(95, BcdWordToInt(0x0095));
    uint16_t word = 0xFFFF;
    IntToBcdWord(4712, &word);
    EXPECT_EQ(0x4712, word);
    IntToBcdWord(950, &word);
    EXPECT_EQ(0x0950, word);
}

// Digits are packed from the left and whatever follows the fourth is dropped, so "12" gives 0x12
// 0x00. Only the three-digit text is moved right: "950" is read as 0950.
TEST(Bcd, DigitsToBcd) {
    const struct {
        const char* text;
        uint8_t first, second;
    } cases[] = {
        {"1234", 0x12, 0x34},  {"950", 0x09, 0x50},  // three digits get a leading zero
        {"12345", 0x12, 0x34}, {"12a4", 0x12, 0x04}, // non-digits count as 0
        {"12", 0x12, 0x00},    {"", 0x00, 0x00},
    };
    for (const auto& c : cases) {
        // Each case needs its own array, because DigitsToBcd works inside the one it is given.
        QByteArray text(c.text);
        uint8_t dest[2] = {0xEE, 0xEE};
        DigitsToBcd(text, dest);
        EXPECT_EQ(c.first, dest[0]) << c.text;
        EXPECT_EQ(c.second, dest[1]) << c.text;
    }
    QByteArray text("950");
    uint8_t dest[2];
    DigitsToBcd(text, dest);
    // The length is passed explicitly because the expected array begins with a zero byte, where a
    // C string would end.
    EXPECT_EQ(QByteArray("\x00\x09\x05\x00", 4), text); // left holding the digit values
}

// The number is scaled to four digits before packing. Without fm, 47,5 becomes 475 tenths and so
// 0x04 0x75; with fm, 104,5 loses 100, leaves 450 hundredths and gives 0x04 0x50. An FM value of
// 100 is stored as 0x00 0x00, so zero bytes are a real frequency there.
TEST(Bcd, TextToBcdFrequencies) {
    const struct {
        const char* text;
        int fm;
        uint8_t high, low;
    } cases[] = {
        // 0.1 MHz: three digits, point, one decimal
        {"471,25", 0, 0x47, 0x12},
        {"471.25", 0, 0x47, 0x12},
        {"47,5", 0, 0x04, 0x75},
        {"5", 0, 0x00, 0x50},
        {"123", 0, 0x12, 0x30},
        {"123,", 0, 0x12, 0x30}, // a trailing separator still means 123.0
        {"1234", 0, 0x12, 0x34},
        {"99,99", 0, 0x10, 0x00}, // rounds to 100.0
        {"abc", 0, 0x00, 0x00},
        // FM band: 0.01 MHz, 100 MHz taken off from 100 MHz up
        {"87,5", 1, 0x87, 0x50},
        {"87.5", 1, 0x87, 0x50},
        {"87", 1, 0x87, 0x00},
        {"87,55", 1, 0x87, 0x55},
        {"104,5", 1, 0x04, 0x50},
        {"104.50", 1, 0x04, 0x50},
        {"108", 1, 0x08, 0x00},
        {"100", 1, 0x00, 0x00},
        {"1075", 1, 0x07, 0x50}, // typed without separator
        {"1045", 1, 0x04, 0x50},
        {"10450", 1, 0x04, 0x50},
        {"875", 1, 0x77, 0x50}, // taken as 875 MHz: 77.50
    };
    for (const auto& c : cases) {
        // The function gets the address of the high byte and puts the low byte in front of it, the
        // order used in the card record. The third byte shows that nothing is written behind the
        // high one.
        uint8_t buffer[3] = {0xEE, 0xEE, 0xEE};
        TextToBcd(QString::fromLatin1(c.text), &buffer[1], c.fm);
        EXPECT_EQ(c.low, buffer[0]) << c.text << " fm " << c.fm;
        EXPECT_EQ(c.high, buffer[1]) << c.text << " fm " << c.fm;
        EXPECT_EQ(0xEE, buffer[2]) << c.text;
    }
}

// Selectors 0, 1 and 10 write a low and a high byte into the card record, 2 and 3 a word into the
// input table. Short text is aligned to the right here, so "95" becomes 0x0095, while DigitsToBcd
// on its own packs "12" to the left.
TEST_F(BcdCardTest, StoreFrequencyTextBySelector) {
    StoreFrequencyText("950", 0);
    EXPECT_EQ(0x50, card()[27]);
    EXPECT_EQ(0x09, card()[28]);

    StoreFrequencyText("1234", 1);
    EXPECT_EQ(0x34, card()[833]);
    EXPECT_EQ(0x12, card()[834]);

    StoreFrequencyText("5", 10); // a lone digit is 0005, not 0500
    EXPECT_EQ(0x05, card()[259]);
    EXPECT_EQ(0x00, card()[260]);

    StoreFrequencyText("4712", 2);
    EXPECT_EQ(0x4712, extWord(kInputEntry2));
    StoreFrequencyText("95", 3);
    EXPECT_EQ(0x0095, extWord(kInputEntry3));

    StoreFrequencyText("12345", 0); // cut to the four digits of the field
    EXPECT_EQ(0x34, card()[27]);
    EXPECT_EQ(0x12, card()[28]);

    const auto cardBefore = Snapshot(card(), sizeof(CardRecord));
    // 48 bytes span both extended tables, 4 * 6 for the inputs and 4 * 6 for the outputs.
    // Selectors 4 and 11 have no field and must leave these and the card alone.
    const auto tablesBefore = Snapshot(ext() + 305336, 48);
    StoreFrequencyText("4711", 4);
    StoreFrequencyText("4711", 11);
    EXPECT_EQ(cardBefore, Snapshot(card(), sizeof(CardRecord)));
    EXPECT_EQ(tablesBefore, Snapshot(ext() + 305336, 48));
}

// The text is rewritten in place only when it is accepted: the whole part is padded to two digits
// and the decimals to at least two, so "6,9" becomes "06,90" and "27,500" keeps its third decimal.
// Refused text comes back exactly as typed.
TEST(Bcd, NormaliseSymbolRateText) {
    const struct {
        const char* in;
        int result;
        const char* out;
    } cases[] = {
        {"27", 1, "27,00"},   {"5", 1, "05,00"},       {"6,9", 1, "06,90"}, {"6.9", 1, "06,90"},
        {"27,5", 1, "27,50"}, {"27,500", 1, "27,500"}, {"99", 1, "99,00"},  {"0", 0, "0"},
        {"100", 0, "100"},    {"0,5", 0, "0,5"},       {"abc", 0, "abc"},   {"", 0, ""},
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.in);
        EXPECT_EQ(c.result, NormaliseSymbolRateText(text)) << c.in;
        EXPECT_EQ(QString::fromLatin1(c.out), text) << c.in;
    }
}

TEST_F(BcdCardTest, InputSymbolRateStoreAndFormat) {
    // The card type decides which byte holds channel A's fifth digit, so it is set before the
    // first store. The last argument, when 1, brings that digit into storing and formatting.
    Card(kUnit, kSlot).cardType = 0x70;
    StoreInputSymbolRate("27,50", 0, 0);
    EXPECT_EQ(0x50, card()[40]);
    EXPECT_EQ(0x27, card()[41]);
    EXPECT_EQ(QString("27,50"), FormatInputSymbolRate(0, 0));

    // Fifth digit: channel A of types from 0x70 on in byte 44.
    StoreInputSymbolRate("27,505", 0, 1);
    EXPECT_EQ(0x50, card()[44]);
    EXPECT_EQ(0x00, card()[842]);
    EXPECT_EQ(QString("27,505"), FormatInputSymbolRate(0, 1));

    // ... below 0x70 in byte 842.
    Card(kUnit, kSlot).cardType = 0x6F;
    // Cleared so that the 0x50 from the previous store cannot be mistaken for a write by the next
    // one.
    card()[44] = 0;
    StoreInputSymbolRate("06,903", 0, 1);
    EXPECT_EQ(0x90, card()[40]);
    EXPECT_EQ(0x06, card()[41]);
    EXPECT_EQ(0x30, card()[842]);
    EXPECT_EQ(0x00, card()[44]);
    EXPECT_EQ(QString("06,903"), FormatInputSymbolRate(0, 1));

    // Channel B and the inputs 3 and 4 keep theirs in byte 846.
    StoreInputSymbolRate("22,00", 1, 0);
    // Bytes 842 and 843 now hold the pairs 00 and 22 of this rate, so the 0x30 that channel A's
    // fifth digit left in 842 is gone.
    EXPECT_EQ(0x00, card()[842]);
    EXPECT_EQ(0x22, card()[843]);
    // The fifth digit goes into the high nibble: 27.507 splits into the word 0x2750 and the byte
    // 0x70. A typed point is accepted but formatted back as a comma.
    StoreInputSymbolRate("27.507", 3, 1);
    EXPECT_EQ(0x2750, extWord(kInputEntry3 + 2));
    EXPECT_EQ(0x70, card()[846]);
    EXPECT_EQ(QString("27,507"), FormatInputSymbolRate(3, 1));

    // A four-digit text leaves the fifth digit 0.
    card()[846] = 0xFF;
    StoreInputSymbolRate("06,90", 2, 1);
    EXPECT_EQ(0x0690, extWord(kInputEntry2 + 2));
    EXPECT_EQ(0x00, card()[846]);
    EXPECT_EQ(QString("06,90"), FormatInputSymbolRate(2, 0));
}

// The target bytes are those StoreFrequencyText fills for selectors 0 and 1, but the text is read
// as MHz with one decimal: "5" becomes 0050 here and 0005 there.
TEST_F(BcdCardTest, StoreOutputFrequencyWritesTheFrequencyBytes) {
    const struct {
        const char* text;
        int channelB;
        uint8_t high, low;
    } cases[] = {
        {"471,25", 0, 0x47, 0x12}, {"47,5", 1, 0x04, 0x75}, {"123", 0, 0x12, 0x30},
        {"123,", 1, 0x12, 0x30},   {"5", 0, 0x00, 0x50},    {"862.0", 1, 0x86, 0x20},
    };
    for (const auto& c : cases) {
        StoreOutputFrequency(QString::fromLatin1(c.text), c.channelB);
        const std::size_t low = c.channelB ? 833 : 27;
        EXPECT_EQ(c.low, card()[low]) << c.text;
        EXPECT_EQ(c.high, card()[low + 1]) << c.text;
    }
    // The output-frequency fields are not the ones written.
    EXPECT_EQ(0, card()[36]);
    EXPECT_EQ(0, card()[37]);
    EXPECT_EQ(0, card()[848]);
    EXPECT_EQ(0, card()[849]);
}

// At most one leading zero is dropped, so 0x0095 reads "095" and not "95". Zero is the exception
// and keeps all four digits.
TEST_F(BcdCardTest, GetChannelFrequencyText) {
    const struct {
        uint8_t high, low;
        const char* text;
    } cases[] = {
        {0x09, 0x50, "950"},  {0x00, 0x95, "095"}, {0x00, 0x00, "0000"},
        {0x12, 0x34, "1234"}, {0x00, 0x01, "001"}, {0x10, 0x00, "1000"},
    };
    for (const auto& c : cases) {
        card()[27] = c.low;
        card()[28] = c.high;
        EXPECT_EQ(QString::fromLatin1(c.text), GetChannelFrequencyText(0));
        card()[833] = c.low;
        card()[834] = c.high;
        EXPECT_EQ(QString::fromLatin1(c.text), GetChannelFrequencyText(1));
        setExtWord(kInputEntry3, uint16_t(c.high << 8 | c.low));
        EXPECT_EQ(QString::fromLatin1(c.text), GetChannelFrequencyText(3));
    }
}

TEST_F(BcdCardTest, OutputSymbolRateOfANamedOutput) {
    // Only an output with a name has its rate checked, so without this line the refused cases
    // would be stored.
    std::strcpy(Card(kUnit, kSlot).programNameA, "Das Erste");
    // The comma is taken out and the digits are packed from the left: "7,5" becomes 75 and is
    // stored as 0x75 0x00, that is 7,500. "7,51" becomes 7510, which is above the limit of 7500.
    const struct {
        const char* text;
        int stored;
        uint8_t high, low;
    } cases[] = {
        {"7,5", 1, 0x75, 0x00},
        {"6,9", 1, 0x69, 0x00},
        {"1,000", 1, 0x10, 0x00},
        {"7,500", 1, 0x75, 0x00},
        {"6,875", 1, 0x68, 0x75},
        {"7,51", 0, 0, 0},
        {"7,501", 0, 0, 0},
        {"0,999", 0, 0, 0},
        {"6.9", 0, 0, 0}, // only a comma is taken out: 6.90 is no rate
        {"12345", 0, 0, 0},
        {"", 0, 0, 0},
        // Transparent-mode results outside the range keep their comma in the
        // wrong place and must not pass as 1,031 or 6,875.
        {"10,31", 0, 0, 0},
        {"0,6875", 0, 0, 0},
        {"07,500", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Refused input must leave the stored rate as it was; these marks make any write visible.
        card()[44] = 0xEE;
        card()[45] = 0xEE;
        if (!c.stored)
            boxes.Expect("The entered output symbol rate is invalid!\n\nValid inputs: 1,000 to 7,500 MS/s",
                         platform::IDOK, "Error RF-Output A !");
        EXPECT_EQ(c.stored, StoreOutputSymbolRate(QString::fromLatin1(c.text), 0)) << c.text;
        EXPECT_EQ(c.stored ? c.low : 0xEE, card()[44]) << c.text;
        EXPECT_EQ(c.stored ? c.high : 0xEE, card()[45]) << c.text;
        // Verified in each pass, so that a box that did not appear is tied to the case that should
        // have raised it.
        boxes.Verify();
    }
    // ASSERT ends the test here on an empty list, since calling back() on one is undefined.
    ASSERT_FALSE(boxes.Shown().empty());
    EXPECT_EQ(platform::MB_OK, boxes.Shown().back().flags);
}

// SetUp leaves the names empty, so 0,5 and 9,999 are stored without a box although both lie
// outside 1,000 to 7,500.
TEST_F(BcdCardTest, OutputSymbolRateWithoutNameIsNotChecked) {
    EXPECT_EQ(1, StoreOutputSymbolRate("0,5", 0)); // 0500
    EXPECT_EQ(0x00, card()[44]);
    EXPECT_EQ(0x05, card()[45]);
    EXPECT_EQ(1, StoreOutputSymbolRate("9,999", 1));
    EXPECT_EQ(0x99, card()[846]);
    EXPECT_EQ(0x99, card()[847]);
    EXPECT_EQ(1, StoreOutputSymbolRate("8,1", 2));
    EXPECT_EQ(0x8100, extWord(kOutputEntry2 + 2));
    EXPECT_TRUE(boxes.Shown().empty());
}

// The output's label in the title depends on both card type and selector: selector 2 is B1 on type
// 0x20 but A3 on 0x97.
TEST_F(BcdCardTest, OutputSymbolRateTitles) {
    const struct {
        uint8_t cardType;
        int selector;
        const char* title;
    } cases[] = {
        {0x20, 0, "Error RF-Output A !"},  {0x20, 1, "Error RF-Output B !"},
        {0x95, 0, "Error RF-Output A1 !"}, {0xC3, 1, "Error RF-Output A2 !"},
        {0x20, 2, "Error RF-Output B1 !"}, {0x96, 3, "Error RF-Output B2 !"},
        {0x97, 2, "Error RF-Output A3 !"}, {0x97, 3, "Error RF-Output A4 !"},
        {0x97, 0, "Error RF-Output A !"},
    };
    // All four selectors need a name, because an unnamed output skips the check and would show no
    // box.
    std::strcpy(Card(kUnit, kSlot).programNameA, "A");
    std::strcpy(Card(kUnit, kSlot).programNameB, "B");
    std::strcpy(reinterpret_cast<char*>(ext() + 142), "Input 3");
    std::strcpy(reinterpret_cast<char*>(ext() + 170), "Input 4");
    for (const auto& c : cases) {
        Card(kUnit, kSlot).cardType = c.cardType;
        boxes.Expect("The entered output symbol rate is invalid!", platform::IDOK, c.title);
        EXPECT_EQ(0, StoreOutputSymbolRate("9,0", c.selector)) << c.title;
        boxes.Verify();
    }
    // A named input entry 3 takes a valid rate into the output table.
    EXPECT_EQ(1, StoreOutputSymbolRate("5,000", 2));
    EXPECT_EQ(0x5000, extWord(kOutputEntry2 + 2));
    EXPECT_EQ(1, StoreOutputSymbolRate("6,9", 3));
    EXPECT_EQ(0x6900, extWord(kOutputEntry3 + 2));
}

// The process locale follows the environment; a German one must not turn the
// separators around.
TEST_F(BcdCardTest, ConversionsIgnoreTheProcessLocale) {
    // Copied into a string because a later setlocale call may overwrite the storage the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE"))
        GTEST_SKIP() << "no German locale installed";
    char probe[16];
    // A successful setlocale does not prove that the decimal separator changed, so a formatted 1.5
    // is looked at as well.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const bool german = std::string(probe) == "1,5";

    uint8_t buffer[2] = {0, 0};
    TextToBcd("87,5", &buffer[1], 1);
    // Results are kept in locals and compared only after the old locale is back. A failing ASSERT
    // returns at once and would otherwise leave the German locale set for the tests that follow.
    const uint8_t fmHigh = buffer[1], fmLow = buffer[0];
    TextToBcd("104.5", &buffer[1], 1);
    const uint8_t fm2High = buffer[1], fm2Low = buffer[0];
    TextToBcd("47,5", &buffer[1], 0);
    const uint8_t lowHigh = buffer[1], lowLow = buffer[0];
    StoreOutputFrequency("471,25", 1);
    QString rate = "6.9";
    NormaliseSymbolRateText(rate);

    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(german) << "the locale did not switch the decimal separator";
    EXPECT_EQ(0x87, fmHigh);
    EXPECT_EQ(0x50, fmLow);
    EXPECT_EQ(0x04, fm2High);
    EXPECT_EQ(0x50, fm2Low);
    EXPECT_EQ(0x04, lowHigh);
    EXPECT_EQ(0x75, lowLow);
    EXPECT_EQ(0x12, card()[833]);
    EXPECT_EQ(0x47, card()[834]);
    EXPECT_EQ(QString("06,90"), rate);
}
