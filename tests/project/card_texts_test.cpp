/*
 * Checks the texts shown for a card: status, error flags, firmware version, frequencies, output
 * levels and code rates, and the checks of typed data rates and sound carriers. Most tests run a
 * table of cases, some of them through the global project record, which they reset themselves
 * because there is no fixture. Outputs are often filled with a mark beforehand, which tells a
 * value left alone from one that was written.
 */
#include "project/card_texts.h"

#include "project/project_state.h"
#include "tests/support/message_boxes.h"

#include <gtest/gtest.h>

using namespace project;

namespace {

TEST(CardTextsTest, StatusDescriptions) {
    // The same status can mean different things by card type: 0x04 is a low symbol rate on 0x70, a
    // scrambled signal on 0xD4 and a decoder error on 0xC8.
    struct Case {
        uint8_t status, type, hardware;
        const char* state;
        const char* advice; // "-" when it stays as it was
    } cases[] = {
        {0x00, 0x70, 0, "OK", ""},
        {0x10, 0x70, 0x80, "Hardware configuration!", "There is a device error!"},
        {0x22, 0x70, 0, "Hardware Error!", "There is a device error!"},
        {0x05, 0x50, 0, "Hardware Error!", "There is a device error!"},
        {0x02, 0x55, 0, "No Input-Signal!", "Please check the parameters and the Inputs!"},
        {0x01, 0xA1, 0, "Channel filter not installed!",
         "Please disable the channel filter or install a channel filter!"},
        {0x01, 0x51, 0, "Hardware Error!", "There is a device error!"},
        {0x02, 0x42, 0, "-", "-"}, // old types stop after their own rows
        {0x06, 0xC8, 0, "No Input-Signal!", "Please check the parameters and the Inputs!"},
        {0x04, 0x70, 0, "Output symbol rate too low!", "Please check the output parameters!"},
        {0x04, 0xD4, 0, "Scrambled Signal!", "Please check the output parameters!"},
        {0x04, 0xC8, 0, "Decoder error!", "Please check the output parameters!"},
        {0x01, 0xFC, 0, "Channel filter not installed!",
         "Please disable the channel filter or install a channel filter!"},
        {0x01, 0x70, 0, "-", "-"},
        {0x08, 0xC1, 0, "Locked on wrong TS!", "-"},
        {0x08, 0x6E, 0, "-", "-"},
    };
    for (const auto& c : cases) {
        // "-" shows which texts the call left alone. Status 0x00 does write the advice, as an
        // empty text, while 0x08 on type 0xC1 sets only the state.
        QString code, advice = QStringLiteral("-"), state = QStringLiteral("-");
        DescribeCardStatus(c.status, c.type, c.hardware, code, advice, state);
        EXPECT_EQ(code, QString::asprintf("%.2X", c.status));
        EXPECT_EQ(state, QString::fromLatin1(c.state)) << std::hex << int(c.status) << " " << int(c.type);
        EXPECT_EQ(advice, QString::fromLatin1(c.advice)) << std::hex << int(c.status) << " " << int(c.type);
    }
}

TEST(CardTextsTest, ErrorFlagsListSetBitsFromTheTop) {
    // Each set bit gives one line with its own line end, so three bits give three lines and no
    // bits an empty text.
    EXPECT_EQ(CardErrorFlagsText(0x81, 0x01), "TSP-SRAM interface\nTSP: Hardware\nModulator: Hardware\n");
    EXPECT_EQ(CardErrorFlagsText(0, 0x40), "Processor-Flash interface\n");
    EXPECT_EQ(CardErrorFlagsText(0, 0), "");
    testing_support::ScriptedMessageBoxes boxes;
    // The box has to be scripted before the call that shows it. Its title repeats both flag bytes
    // in hex.
    boxes.Expect("Copy protection", platform::IDOK, "Error info (0x00/0x10)");
    ShowCardErrorFlags(0, 0x10);
}

TEST(CardTextsTest, FirmwareVersionWithOptionLetter) {
    ResetProject();
    // A reference into the project, so each assignment in the loop changes the record
    // FormatFirmwareVersion(1, 2) reads.
    auto& id = g_project.unitIdent[1].cards[2];
    // Both version bytes are printed as two hex digits, 0x03 and 0x12 giving "03.12". Option 64 is
    // the code just below 'A' and therefore adds no letter.
    struct Case {
        uint8_t type, hw, sw, option;
        const char* text;
    } cases[] = {
        {0x70, 0x03, 0x12, 0, "03.12"},    {0x70, 0x03, 0x12, 'B', "03.12B"},
        {0x70, 0x03, 0x12, 64, "03.12"},   {0x72, 0x03, 0x12, 'B', "03.12"}, // a type without option letters
        {0xFC, 0x40, 0x01, 'a', "40.01a"},
    };
    for (const auto& c : cases) {
        id = {c.type, c.hw, c.sw, c.option, 0};
        EXPECT_EQ(FormatFirmwareVersion(1, 2), c.text);
    }
    ResetProject();
}

// The rate is returned in thousandths, so "50,25" becomes 50250, and 100,000 itself is still
// allowed.
TEST(CardTextsTest, AsiOutputRate) {
    struct Case {
        const char* text;
        int result, rate;
    } cases[] = {
        {"100,000", 1, 100000}, {"50", 1, 50000}, {"50,5", 1, 50500}, {"50,25", 1, 50250},
        {"12.5", 1, 12500},     {"auto", 1, -1},  {"100,001", 0, -1},
    };
    for (const auto& c : cases) {
        testing_support::ScriptedMessageBoxes boxes;
        if (!c.result)
            boxes.Expect("The entered output data rate is invalid!\n\nMax. Input: 100,000 Mbit/s",
                         platform::IDOK, "Output B (ASI)");
        // -1 is still there after "auto", which is accepted without a number, and after a refused
        // rate.
        int rate = -1;
        EXPECT_EQ(CheckAsiOutputRate(1, QString::fromLatin1(c.text), &rate), c.result) << c.text;
        EXPECT_EQ(rate, c.rate) << c.text;
    }
}

TEST(CardTextsTest, SoundCarrierText) {
    ResetProject();
    // CheckSoundCarrierText reads the flags of the current card, so unit and slot must point at
    // the card changed in the loop.
    currentUnit = 0;
    currentSlot = 0;
    struct Case {
        const char* in;
        uint8_t flags;
        int result;
        const char* out;
    } cases[] = {
        {"5", 0, 1, "5,000"}, {"6,5", 0, 1, "6,500"}, {"4,5", 0, 0, "4,5"},
        {"11", 0, 0, "11"},   {"3", 0x10, 1, "3"}, // a channel with flags keeps its text
    };
    for (const auto& c : cases) {
        // Only with flags 0 is the text checked and padded to three decimals. With 0x10 even "3"
        // passes, unchanged.
        Card(0, 0).channelFlagsA = c.flags;
        QString text = QString::fromLatin1(c.in);
        EXPECT_EQ(CheckSoundCarrierText(text, 0), c.result) << c.in;
        EXPECT_EQ(text, c.out);
    }
    ResetProject();
}

// The analog cards check every carrier: the flag byte does not matter, and
// "6,55" must not pack as 0,655 MHz.
TEST(CardTextsTest, AnalogSoundCarrierIsCheckedAndNormalised) {
    // Accepted text gets one whole digit and three decimals, so "06,5" becomes "6,500". A value of
    // 10 or more, a fourth decimal, a missing whole part or a stray character is refused and the
    // text stays as typed.
    const struct {
        const char* in;
        int result;
        const char* out;
    } cases[] = {
        {"6,55", 1, "6,550"}, {"5", 1, "5,000"}, {"9,999", 1, "9,999"},   {"6.5", 1, "6,500"},
        {"06,5", 1, "6,500"}, {"4,5", 0, "4,5"}, {"10", 0, "10"},         {"10,0", 0, "10,0"},
        {"6,5x", 0, "6,5x"},  {"", 0, ""},       {"6,5555", 0, "6,5555"}, {",5", 0, ",5"},
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.in);
        EXPECT_EQ(NormaliseSoundCarrierText(text), c.result) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(CardTextsTest, BcdFrequencyTexts) {
    // With fm, 100 is put back on values up to 08,00: 0x0000 reads "100,00" and 0x0800 "108,00".
    // 0x0801 would be above 108 and is shown as it stands.
    struct Case {
        uint8_t high, low;
        int fm;
        const char* text;
    } cases[] = {
        {0x47, 0x12, 0, "471,2"}, {0x00, 0x00, 1, "100,00"}, {0x08, 0x00, 1, "108,00"},
        {0x08, 0x01, 1, "08,01"}, {0x99, 0x99, 1, "99,99"},  {0x87, 0x50, 1, "87,50"},
    };
    for (const auto& c : cases) {
        const uint8_t bytes[2] = {c.low, c.high};
        // The first function takes the address of the high byte and reads the low one in front of
        // it; the second takes the address of the low byte. Both get the same pair here.
        EXPECT_EQ(FormatBcdFrequency(bytes + 1, c.fm), c.text);
        EXPECT_EQ(FormatBcdWordFrequency(bytes, c.fm), c.text);
    }
}

TEST(CardTextsTest, FrequencyTextToWord) {
    struct Case {
        const char* text;
        int twoDecimals;
        uint16_t word;
    } cases[] = {
        {"306,0", 0, 0x3060}, {"50,5", 0, 0x0505}, {"862", 0, 0x8620},
        {"104,5", 1, 0x0450}, {"87,5", 1, 0x8750}, {"100", 1, 0x0000},
    };
    for (const auto& c : cases) {
        // Filled with ones because 100 with two decimals gives the word 0x0000, which must be seen
        // to have been written.
        uint16_t word = 0xFFFF;
        FrequencyTextToBcdWord(QString::fromLatin1(c.text), &word, c.twoDecimals);
        EXPECT_EQ(word, c.word) << c.text;
    }
    EXPECT_EQ(FormatHex4(0x1ab), "01AB");
}

// The list position selects the level. Type 0xC8 goes down in steps of 1 dB, so + 6,0 to - 9,0
// makes 16 entries and the value at 6 is 0,0. Type 0x80 uses steps of 0,5 dB, so position 6 lies 3
// dB below the first.
TEST(CardTextsTest, OutputLevels) {
    const QStringList c8 = OutputLevelTexts(0xC8, 0);
    // ASSERT and not EXPECT, because the lines below index into the list and a shorter one must
    // end the test first.
    ASSERT_EQ(c8.size(), 16);
    EXPECT_EQ(c8.front(), "+ 6,0 dB");
    EXPECT_EQ(c8[6], "  0,0 dB");
    EXPECT_EQ(c8.back(), "- 9,0 dB");
    const QStringList c8x = OutputLevelTexts(0xC8, 1);
    ASSERT_EQ(c8x.size(), 27);
    EXPECT_EQ(c8x.back(), "- 20,0 dB");
    const QStringList fm = OutputLevelTexts(0x80, 0);
    ASSERT_EQ(fm.size(), 37);
    EXPECT_EQ(fm.front(), "+ 9,0 dB");
    EXPECT_EQ(fm[6], "+ 6,0 dB");
    EXPECT_EQ(fm[7], "+ 5,5 dB");
    EXPECT_EQ(OutputLevelTexts(0xDA, 0).size(), 31);
    EXPECT_EQ(OutputLevelTexts(0x70, 0).size(), 13);
    EXPECT_EQ(OutputLevelTexts(0xE0, 0).front(), "+ 6,0 dB");
}

// Both directions must agree for the six known bytes. An unknown byte gives -1, but an index
// outside the list gives 0x34, the byte of index 3, so -1 does not lead back to the byte it came
// from.
TEST(CardTextsTest, CodeRates) {
    const uint8_t bytes[] = {0x00, 0x12, 0x23, 0x34, 0x56, 0x78};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(CodeRateIndex(bytes[i]), i);
        EXPECT_EQ(CodeRateFromIndex(i), bytes[i]);
    }
    EXPECT_EQ(CodeRateIndex(0x45), -1);
    EXPECT_EQ(CodeRateFromIndex(-1), 0x34);
    EXPECT_EQ(CodeRateFromIndex(9), 0x34);
}

} // namespace
