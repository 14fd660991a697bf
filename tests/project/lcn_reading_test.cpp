// The value of a section of the project's LCN file stands on the line after
// its tag: text behind the tag on the tag's own line is no value, so the
// default stays and the file is marked as not read whole (a rewrite would
// put the value on a line of its own and lose the text as it stood).
#include "project/lcn_files.h"

#include <gtest/gtest.h>

namespace {

TEST(LcnReading, TextBehindATagOnItsOwnLineIsNoValue) {
    const struct {
        const char* what;
        QByteArray head; // the mode and ID-format sections
        int mode;
        bool hex;
        bool unread;
    } cases[] = {
        {"mode on the tag's line", "[LCN-Mode] 1\r\n[ID-Format]\r\nhex\r\n", 0, true, true},
        {"mode behind a tab", "[LCN-Mode]\t1\r\n[ID-Format]\r\nhex\r\n", 0, true, true},
        {"format on the tag's line", "[LCN-Mode]\r\n1\r\n[ID-Format] hex\r\n", 1, false, true},
        // Blanks and empty lines close the tag's line: the value below is read.
        {"blanks behind the tags", "[LCN-Mode] \t\r\n1\r\n[ID-Format]  \r\n\r\nhex\r\n", 1, true, false},
        {"values on their lines", "[LCN-Mode]\r\n1\r\n[ID-Format]\r\nhex\r\n", 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const project::LcnFileContents read =
            project::ParseLcnFile(c.head + "[LCN-Tab]\r\n0001;3fb;1;6dca;2;Das Erste HD\r\n", true);
        EXPECT_EQ(read.mode, c.mode);
        EXPECT_EQ(read.hex, c.hex);
        EXPECT_EQ(read.unread, c.unread);
    }
}

} // namespace
