/*
 * Checks that level texts, list positions and stored numbers convert into one another without
 * loss. A text is looked up in its list, Stored turns the position into the number kept for the
 * card, and Index must lead back to the same position or to nothing. List lengths and end entries
 * are compared as well, because a shifted start would move the stored numbers behind it. The last
 * tests cover number texts with a decimal comma and the bytes of a sound carrier.
 */
#include "project/level_settings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace project::levels;

TEST(LevelSettings, RfLevelEncodingsByCardType) {
    struct Case {
        uint8_t type;
        const char* text;
        // The sign is turned against the text. In half-decibel steps -15.5 dB is 31 and +5.0 dB is
        // -10, while 0xF8 and 0xC0 count tenths, so -25.0 dB is 250.
        int stored;
    } cases[] = {
        {0x5B, "+5.0 dB", -10}, // calibration types start at +5.0 dB: 0xF6
        {0x5B, "0.0 dB", 0},     {0x5B, "-15.5 dB", 31}, {0xE4, "0.0 dB", 0}, // starts at 0.0 dB
        {0xF8, "-25.0 dB", 250}, {0xC0, "-0.5 dB", 5},   {0xDA, "-30.0 dB", 60}, {0x50, "-15.5 dB", 31},
    };
    for (const Case& c : cases) {
        const LevelList list = RfLevelList(c.type, LevelStart(c.type));
        const auto it = std::find(list.texts.begin(), list.texts.end(), c.text);
        ASSERT_NE(it, list.texts.end()) << std::hex << int(c.type) << " " << c.text;
        const int index = int(it - list.texts.begin());
        EXPECT_EQ(list.Stored(index), c.stored) << c.text;
        EXPECT_EQ(list.Index(c.stored), index) << c.text;
    }
    EXPECT_EQ(RfLevelList(0x50, 0).texts.size(), 32u);
    EXPECT_EQ(RfLevelList(0x5B, 5).texts.back(), "-15.5 dB");
    EXPECT_FALSE(RfLevelList(0x50, 0).Index(32)) << "beyond the list selects nothing";
    EXPECT_FALSE(RfLevelList(0xF8, 0).Index(7)) << "not on a 0.5 dB step";
}

TEST(LevelSettings, ProgramTiltAndSoundLists) {
    const LevelList program = ProgramLevelList();
    // Stored numbers run from -9 (+4.5 dB) to 60 (-30.0 dB) in half decibels, which makes 70
    // entries.
    ASSERT_EQ(program.texts.size(), 70u);
    EXPECT_EQ(program.Index(-9), 0);
    EXPECT_EQ(program.Index(60), 69);
    EXPECT_EQ(program.texts[69], "-30.0 dB");
    EXPECT_FALSE(program.Index(-10)) << "+5.0 dB is no entry";

    const LevelList tilt = TiltList();
    ASSERT_EQ(tilt.texts.size(), 41u);
    EXPECT_EQ(tilt.texts.front(), "-2.0 dB");
    EXPECT_EQ(tilt.texts[20], "0.0 dB");
    EXPECT_EQ(tilt.texts.back(), "+2.0 dB");
    // Tilt keeps the sign of its text and counts tenths: -2.0 dB is -20, as a byte 0xEC.
    EXPECT_EQ(uint8_t(tilt.Stored(0)), 0xEC);
    EXPECT_EQ(tilt.Stored(40), 20);

    EXPECT_EQ(TenthLevelList().texts.size(), 156u);
    EXPECT_EQ(TenthLevelList().texts[155], "-15.5 dB");
    EXPECT_EQ(SoundLevelList().texts.front(), "-64");
    EXPECT_EQ(SoundLevelList().texts[64], "+00");
    EXPECT_EQ(IfLevelList().texts.back(), "-10.0 dB");
}

TEST(LevelSettings, RfOffsetTexts) {
    // Values are hundredths. The digits behind the comma count as they stand, so "1,5" is 100 + 5
    // = 105 and not 150, and the minus of "-0,50" must survive a whole part of zero.
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"120,00", 12000}, {"-0,50", -50}, {"120,01", 12001}, {"1,5", 105},
                 {"-60,00", -6000}, {"61", 6100},   {"-1,25", -125},   {"abc", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseRfOffset(c.text), c.value) << c.text;
    EXPECT_EQ(FormatRfOffset(-50), "-0,50");
    EXPECT_EQ(FormatRfOffset(-150), "-1,50");
    EXPECT_EQ(FormatRfOffset(12000), "120,00");
}

TEST(LevelSettings, SoundCarrierEncodings) {
    uint8_t three[3] = {};
    // The carrier is stored in units of 0.5 Hz, high byte first: 5.6 MHz is 11200000, or 0xAAE600.
    // 8.388608 MHz would be exactly 2^24, one more than three bytes hold.
    ASSERT_TRUE(StoreCarrier(ReadCommaNumber("5,6"), three));
    EXPECT_EQ(three[0], 0xAA);
    EXPECT_EQ(three[1], 0xE6);
    EXPECT_EQ(three[2], 0x00);
    EXPECT_EQ(CommaText("%.7f", CarrierMhz(three)), "5,6000000");
    EXPECT_FALSE(StoreCarrier(0, three)) << "a text that is no number";
    EXPECT_FALSE(StoreCarrier(8.388608, three)) << "does not fit 24 bits";
    EXPECT_EQ(three[0], 0xAA) << "a refused carrier leaves the bytes";

    uint8_t two[2] = {};
    StoreCarrierLevel(ReadCommaNumber("-10,4"), two);
    // Tenths of a decibel in two's complement, high byte first: -104 is 0xFF98.
    EXPECT_EQ(two[0], 0xFF);
    EXPECT_EQ(two[1], 0x98);
    EXPECT_EQ(CarrierLevel(two), -104);
    EXPECT_DOUBLE_EQ(ReadCommaNumber("-13.5"), ReadCommaNumber("-13,5"));
    EXPECT_DOUBLE_EQ(CarrierLevelRange(true, 2, 1).lowest, -30.0);
    EXPECT_DOUBLE_EQ(CarrierLevelRange(false, 2, 0).lowest, -21.0);
}
