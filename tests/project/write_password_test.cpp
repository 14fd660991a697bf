/*
 * Checks how the write password is scrambled, stored in the project header and compared with an
 * entry. SetWritePassword fills the header, and the later checks read it from there, so each test
 * that uses the header resets the project first.
 */
#include "project/write_password.h"

#include "project/project_record.h"
#include "tests/support/message_boxes.h"

#include <gtest/gtest.h>
#include <set>

using namespace project;

namespace {

TEST(WritePasswordTest, ScrambleIsReversibleAndNeverZero) {
    for (int position = 0; position < kWritePasswordMaxLength; ++position) {
        // 255 different results from 255 inputs mean that no two characters share a stored value,
        // so the original can be recovered. Zero stays reserved for unused places.
        std::set<int> seen;
        EXPECT_EQ(ScrambleWritePasswordChar(0, position), 0);
        for (int ch = 1; ch < 256; ++ch) {
            const uint8_t stored = ScrambleWritePasswordChar(uint8_t(ch), position);
            EXPECT_NE(stored, 0);
            seen.insert(stored);
        }
        EXPECT_EQ(seen.size(), 255u) << position;
    }
    EXPECT_NE(ScrambleWritePasswordChar('a', 0), ScrambleWritePasswordChar('a', 1));
}

TEST(WritePasswordTest, StoresScrambledAndZeroesTheRest) {
    ResetProject();
    // Filled with a non-zero pattern so that the zeroes expected after the third character must
    // come from SetWritePassword.
    std::memset(Header().writePassword, 0x77, 7);
    ASSERT_TRUE(SetWritePassword("abc"));
    EXPECT_EQ(Header().writePasswordSet, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(Header().writePassword[i], "abc"[i]);
        EXPECT_NE(Header().writePassword[i], 0);
    }
    for (int i = 3; i < 7; ++i)
        EXPECT_EQ(Header().writePassword[i], 0);
}

TEST(WritePasswordTest, RefusesEmptyAndOverlongPasswords) {
    ResetProject();
    EXPECT_FALSE(SetWritePassword(""));
    // Seven characters are refused, although the field has seven bytes; the six of "secret" are
    // accepted below.
    EXPECT_FALSE(SetWritePassword("1234567"));
    EXPECT_EQ(Header().writePasswordSet, 0);
}

TEST(WritePasswordTest, ComparesTheWholePassword) {
    ResetProject();
    ASSERT_TRUE(SetWritePassword(QString::fromUtf8("k\xC3\xB6nig")));
    // The wrong entries differ by one character missing, one added, case or the umlaut, so
    // comparing only a common prefix would not pass.
    struct Case {
        const char* entry;
        bool ok;
    } cases[] = {{"k\xC3\xB6nig", true},  {"k\xC3\xB6ni", false}, {"k\xC3\xB6nigs", false}, {"", false},
                 {"K\xC3\xB6nig", false}, {"konig", false}};
    for (const auto& c : cases)
        EXPECT_EQ(WritePasswordMatches(Header().writePassword, QString::fromUtf8(c.entry)), c.ok) << c.entry;
}

TEST(WritePasswordTest, WrongEntryIsToldInABox) {
    ResetProject();
    ASSERT_TRUE(SetWritePassword("secret"));
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The input password is incorrect!", platform::IDOK, "Information");
    EXPECT_EQ(VerifyProjectPassword(Header().writePassword, "secre"), 0);
    EXPECT_EQ(VerifyProjectPassword(Header().writePassword, "secret"), 1);
    // Two checks but one box: the correct entry must stay silent.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].flags & platform::MB_ICONMASK, unsigned(platform::MB_ICONWARNING));
}

} // namespace
