/*
 * Tests the TV channel table from its built-in contents to the configuration files that replace
 * it. A norm file puts a name into tvNormRunning, that name plus ".TVN" selects the table file,
 * and loading fills channelTable, channelRowCount and the three channel spacings. When the file
 * yields no usable rows, the built-in table has to be in effect instead. All of these are globals,
 * so tests preset them with marker values to prove that a load really wrote them. The norm name
 * must be set before a table is read, because the file name depends on it.
 */
#include "project/channel_table.h"
#include "project/config_field.h"

#include "config_files_fixture.h"

#include <QBuffer>
#include <QSet>
#include <algorithm>
#include <clocale>
#include <string>

using namespace project;
using namespace std::literals;

namespace {

// strnlen bounds the scan, so a field filled to its last byte without a terminator is still read
// only within its own size.
QByteArray FieldBytes(const char* field, std::size_t size) {
    return QByteArray(field, qsizetype(strnlen(field, size)));
}
template <std::size_t N> QByteArray FieldBytes(const char (&field)[N]) {
    return FieldBytes(field, N);
}

// Prints the high pair first, so 48.2 MHz, held as tenths in four BCD digits, gives "04 82".
std::string Hex(const uint8_t (&bcd)[2]) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", bcd[0], bcd[1]);
    return text;
}

bool RowIsZero(const ChannelTableRow& row) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&row);
    return std::all_of(bytes, bytes + sizeof row, [](unsigned char b) { return b == 0; });
}

// The row that ends a table file. It is stored behind the last channel but not counted: two
// channels plus this row give a row count of 2, with "frei" at index 2.
const QByteArray kFreeRow = "frei#000,0#frei#000,0\r\n";

TEST(BuiltInChannelTable, RowLayoutIsByteExact) {
    const ChannelTable table = BuiltInChannelTable();
    // The sv suffix keeps the embedded zero bytes that a plain C string would end at. The pieces
    // must stay separate literals: joined, the "\0" before "50,5" would be read together with the
    // 5 as the octal escape "\05". Four text fields of 6 bytes and two BCD pairs make 28 bytes.
    const auto row0 = "K 2\0\0\0K 2\0\0\0"
                      "48,2\0\0"
                      "50,5\0\0"
                      "\x04\x82\x05\x05"sv;
    ASSERT_EQ(row0.size(), sizeof(ChannelTableRow));
    EXPECT_EQ(std::memcmp(&table[0], row0.data(), row0.size()), 0);
}

TEST(BuiltInChannelTable, FollowsTheNormBgPlan) {
    const ChannelTable table = BuiltInChannelTable();
    struct Spot {
        int row;
        const char* label;
        const char* vision;
        const char* centre;
        const char* visionBcd;
        const char* centreBcd;
    } spots[] = {
        {0, "K 2", "48,2", "50,5", "04 82", "05 05"},      {2, "K 4", "62,2", "64,5", "06 22", "06 45"},
        {3, "D 73", "73,0", "73,0", "07 30", "07 30"},     {4, "S 2", "112,2", "113,0", "11 22", "11 30"},
        {5, "S 3", "119,2", "121,0", "11 92", "12 10"},    {6, "S 4", "126,2", "128,5", "12 62", "12 85"},
        {13, "K 5", "175,2", "177,5", "17 52", "17 75"},   {20, "K 12", "224,2", "226,5", "22 42", "22 65"},
        {30, "S 20", "294,2", "296,5", "29 42", "29 65"},  {31, "S 21", "303,2", "306,0", "30 32", "30 60"},
        {51, "S 41", "463,2", "466,0", "46 32", "46 60"},  {52, "K 21", "471,2", "474,0", "47 12", "47 40"},
        {100, "K 69", "855,2", "858,0", "85 52", "85 80"}, {101, "frei", "000,0", "000,0", "00 00", "00 00"},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.row);
        const ChannelTableRow& row = table[std::size_t(s.row)];
        EXPECT_EQ(FieldBytes(row.label), s.label);
        EXPECT_EQ(FieldBytes(row.label2), s.label);
        EXPECT_EQ(FieldBytes(row.visionText), s.vision);
        EXPECT_EQ(FieldBytes(row.centreText), s.centre);
        EXPECT_EQ(Hex(row.visionBcd), s.visionBcd);
        EXPECT_EQ(Hex(row.centreBcd), s.centreBcd);
    }
    // Every channel row: texts and BCD agree, frequencies rise, labels are distinct.
    int previous = 0;
    QSet<QByteArray> labels;
    // Covers the counted rows only. The free row behind them is checked in the spot list, and the
    // loop after this one starts one row further on for that reason.
    for (int r = 0; r < kBuiltInChannelRows; ++r) {
        SCOPED_TRACE(r);
        const ChannelTableRow& row = table[std::size_t(r)];
        QByteArray vision = FieldBytes(row.visionText);
        // Without the comma the text is the frequency in tenths of a MHz: "48,2" becomes 482.
        const int tenths = vision.replace(',', "").toInt();
        // Rebuilds the BCD bytes from the tenths. For 482 the high byte is 0 and 4, giving 0x04,
        // and the low byte is 8 and 2, giving 0x82.
        EXPECT_EQ(row.visionBcd[0], ((tenths / 1000) << 4) | (tenths / 100 % 10));
        EXPECT_EQ(row.visionBcd[1], ((tenths / 10 % 10) << 4) | (tenths % 10));
        EXPECT_GT(tenths, previous);
        previous = tenths;
        labels.insert(FieldBytes(row.label));
    }
    // A set drops duplicates, so reaching the full row count proves that no label occurs twice.
    EXPECT_EQ(labels.size(), kBuiltInChannelRows);
    for (int r = kBuiltInChannelRows + 1; r < kChannelTableSize; ++r)
        EXPECT_TRUE(RowIsZero(table[std::size_t(r)])) << r;
}

// Looks at the globals without loading anything first, so it holds only if tests that ran earlier
// in the same process have put them back. The spacings are in tenths: 70 is 7.0 and 3000 is 300.0.
TEST(BuiltInChannelTable, IsInEffectAtProgramStart) {
    EXPECT_EQ(std::memcmp(channelTable.data(), BuiltInChannelTable().data(), sizeof(ChannelTable)), 0);
    EXPECT_EQ(channelRowCount, 101);
    EXPECT_STREQ(tvNormRunning, "Norm B,G");
    EXPECT_EQ(channelSpacing1, 70);
    EXPECT_EQ(channelSpacingLimit, 3000);
    EXPECT_EQ(channelSpacing2, 80);
}

// At most n bytes are consumed, and the last place is reserved for the terminator. With n = 6,
// "abcdefgh" loses its "f": it was read but has no room. In "abcdef#x" the "#" is left unread, so
// a following read would start on it, whereas in "abcde#x" it is the sixth byte and is consumed.
TEST(ReadConfigField, StopsAtTerminatorOrSizeAndAlwaysTerminates) {
    struct Case {
        QByteArray input;
        int n;
        QByteArray field;
        int next; // the byte that is read next, -1 at the end
    } cases[] = {
        {"abc#rest", 6, "abc", 'r'},
        {"abc\rX", 6, "abc", 'X'},
        {"#x", 6, "", 'x'},
        {"abcdefgh", 6, "abcde", 'g'}, // six read, no terminator: cut, the seventh stays
        {"abcdef#x", 6, "abcde", '#'},
        {"abcde#x", 6, "abcde", 'x'},
        {"a\nb#", 6, "a\nb", -1}, // a line feed is part of the field
        {"ab", 6, "ab", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        QByteArray data = c.input;
        QBuffer buffer(&data);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        char field[32];
        // The filler makes a missing terminator and a write past the n bytes both visible.
        std::memset(field, 'Z', sizeof field);
        ReadConfigField(c.n, field, buffer);
        // Has to be an ASSERT: the next check reads the field as a C string and needs a terminator
        // within the n bytes.
        ASSERT_NE(std::memchr(field, 0, std::size_t(c.n)), nullptr);
        EXPECT_EQ(QByteArray(field), c.field);
        EXPECT_EQ(field[c.n], 'Z'); // nothing written past the n bytes
        char next = 0;
        EXPECT_EQ(buffer.getChar(&next) ? int(next) : -1, c.next);
    }
}

// The tag fills positions 1 to 9 and the line end 10 and 11, so a successful seek stops at 12, on
// the "N" of the name. A failed seek must leave the position alone, so that a caller can go on to
// look for another section.
TEST(ReadConfigField, SectionSeekSkipsLineEndOrKeepsPosition) {
    QByteArray data = "x[TV_Norm]\r\nName";
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(1);
    EXPECT_FALSE(SeekConfigSection(buffer, "[RF-Channels]"));
    EXPECT_EQ(buffer.pos(), 1);
    EXPECT_TRUE(SeekConfigSection(buffer, "[TV_Norm]"));
    EXPECT_EQ(buffer.pos(), 12);
    EXPECT_FALSE(SeekConfigSection(buffer, "[TV_Norm]")); // only from the current position on
    EXPECT_EQ(buffer.pos(), 12);
}

class TvNormTest : public ConfigFilesTest {};

// The result tells only whether the file was there: a file without the tag still returns 1 and
// leaves the name as it was.
TEST_F(TvNormTest, ReadsTheNormName) {
    struct Case {
        const char* name;
        const char* fileName;
        QByteArray file;
        int result;
        const char* norm;
    } cases[] = {
        {"plain", "NORM_TV.CFG", "[TV_Norm]\r\nNorm D,K\r\n", 1, "Norm D,K"},
        {"lower-case file name", "norm_tv.cfg", "[TV_Norm]\r\nNorm I\r\n", 1, "Norm I"},
        {"text before, '#' ends the name", "NORM_TV.CFG", "; workshop\r\n[TV_Norm]\r\nNorm L#x\r\n", 1,
         "Norm L"},
        {"no tag leaves the name", "NORM_TV.CFG", "Norm M\r\n", 1, "previous"},
        {"name too long is cut", "NORM_TV.CFG", "[TV_Norm]\r\n" + QByteArray(30, 'n') + "\r\n", 1,
         "nnnnnnnnnnnnnnnnnnnn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On a case-sensitive file system the two spellings are separate files, and one left from
        // an earlier case could be read in place of the new one.
        QFile::remove(PathOf("NORM_TV.CFG"));
        QFile::remove(PathOf("norm_tv.cfg"));
        WriteFile(c.fileName, c.file);
        std::strcpy(tvNormRunning, "previous");
        EXPECT_EQ(ReadTvNorm(), c.result);
        EXPECT_TRUE(Terminated(tvNormRunning));
        EXPECT_STREQ(tvNormRunning, c.norm);
    }
}

// Unlike a file without the tag, a missing file replaces the name in effect with the default norm.
TEST_F(TvNormTest, MissingFileMeansNormBg) {
    std::strcpy(tvNormRunning, "Norm D,K");
    EXPECT_EQ(ReadTvNorm(), 0);
    EXPECT_STREQ(tvNormRunning, "Norm B,G");
}

// Without a file the choice is not taken: the result is 0, the norm is "Norm B,G" and no file is
// created. With one, the whole file is written anew, so the extra line behind the name disappears.
TEST_F(TvNormTest, ChoosingANormRewritesAnExistingFileOnly) {
    EXPECT_EQ(ChooseTvNorm(QStringLiteral("Norm D,K")), 0);
    EXPECT_STREQ(tvNormRunning, "Norm B,G");
    EXPECT_FALSE(Exists("NORM_TV.CFG"));

    WriteFile("NORM_TV.CFG", "[TV_Norm]\r\nNorm B,G\r\nsomething else\r\n");
    EXPECT_EQ(ChooseTvNorm(QStringLiteral("Norm D,K")), 1);
    EXPECT_STREQ(tvNormRunning, "Norm D,K");
    EXPECT_EQ(ReadFile("NORM_TV.CFG"), "[TV_Norm]\r\nNorm D,K\r\n");
    // Spoils the name in memory, so that the following read can only get it from the rewritten
    // file.
    std::strcpy(tvNormRunning, "other");
    EXPECT_EQ(ReadTvNorm(), 1);
    EXPECT_STREQ(tvNormRunning, "Norm D,K");
}

class ChannelTableFileTest : public ConfigFilesTest {
protected:
    // Sets the name that the table file is looked up by: "Norm T" leads to "Norm T.TVN". It is
    // copied without a length check, so it must fit tvNormRunning.
    void UseNorm(const char* name) { std::strcpy(tvNormRunning, name); }
    // Builds rows in file order: label, vision frequency, second label, centre frequency. Row 0 is
    // "C 0#100,5#C 0#102,0". The numbered labels show which row ended up at which index.
    static QByteArray Rows(int count) {
        QByteArray rows;
        for (int i = 0; i < count; ++i)
            rows += "C " + QByteArray::number(i) + "#" + QByteArray::number(100 + i) + ",5#C " +
                    QByteArray::number(i) + "#" + QByteArray::number(102 + i) + ",0\r\n";
        return rows;
    }
    // Does not look at the spacings, which a test has to check itself.
    static void ExpectBuiltIn() {
        EXPECT_EQ(channelRowCount, 101);
        EXPECT_EQ(std::memcmp(channelTable.data(), BuiltInChannelTable().data(), sizeof(ChannelTable)), 0);
    }
};

// Comma and dot are mixed on purpose, as both must work as the decimal sign. Spacings come out in
// tenths, so "7,5" is 75 and "450.0" is 4500. Rows behind the free row must be zero, with nothing
// left from a longer table.
TEST_F(ChannelTableFileTest, ReadsSpacingsAndRows) {
    WriteFile("Norm T.TVN", "[Channel-Spacing]\r\n7,5#450.0#8,5\r\n"
                            "[RF-Channels]\r\n"
                            "A 1#100,2#B 1#103.5\r\n"
                            "A 2#200.7#B 2#204,0\r\n" +
                                kFreeRow);
    UseNorm("Norm T");
    EXPECT_EQ(ReadChannelTableFile(), 2);
    LoadChannelTable(false);
    EXPECT_EQ(channelRowCount, 2);
    EXPECT_EQ(channelSpacing1, 75);
    EXPECT_EQ(channelSpacingLimit, 4500);
    EXPECT_EQ(channelSpacing2, 85);
    const ChannelTableRow& a1 = channelTable[0];
    EXPECT_EQ(FieldBytes(a1.label), "A 1");
    EXPECT_EQ(FieldBytes(a1.label2), "B 1");
    EXPECT_EQ(FieldBytes(a1.visionText), "100,2");
    EXPECT_EQ(FieldBytes(a1.centreText), "103.5");
    EXPECT_EQ(Hex(a1.visionBcd), "10 02");
    EXPECT_EQ(Hex(a1.centreBcd), "10 35");
    EXPECT_EQ(Hex(channelTable[1].visionBcd), "20 07");
    EXPECT_EQ(Hex(channelTable[1].centreBcd), "20 40");
    EXPECT_EQ(FieldBytes(channelTable[2].label), "frei");
    EXPECT_TRUE(RowIsZero(channelTable[3]));
}

TEST_F(ChannelTableFileTest, NormBgGetsItsSpacingsUnlessTheFileNamesOthers) {
    UseNorm("Norm B,G");
    // Values that no norm uses, so the 70, 3000 and 80 below must have been set by the load.
    channelSpacing1 = channelSpacingLimit = channelSpacing2 = 1;
    WriteFile("Norm B,G.TVN", "[RF-Channels]\r\n" + Rows(3) + kFreeRow);
    LoadChannelTable(false);
    EXPECT_EQ(channelRowCount, 3);
    EXPECT_EQ(channelSpacing1, 70);
    EXPECT_EQ(channelSpacingLimit, 3000);
    EXPECT_EQ(channelSpacing2, 80);

    WriteFile("Norm B,G.TVN", "[Channel-Spacing]\r\n6,0#200,0#7,0\r\n[RF-Channels]\r\n" + Rows(3) + kFreeRow);
    LoadChannelTable(false);
    EXPECT_EQ(channelSpacing1, 60);
    EXPECT_EQ(channelSpacingLimit, 2000);
    EXPECT_EQ(channelSpacing2, 70);

    // Another norm keeps what was in effect when its file names none.
    WriteFile("Norm T.TVN", "[RF-Channels]\r\n" + Rows(3) + kFreeRow);
    UseNorm("Norm T");
    LoadChannelTable(false);
    EXPECT_EQ(channelSpacing1, 60);
}

// Three ways to have no usable table, each ending in the built-in one: no file (result 0), a file
// without the channel section (-1), and a section holding only the free row. The five-row table is
// loaded first to show that the fallback replaces it.
TEST_F(ChannelTableFileTest, WithoutUsableFileTheBuiltInTableIsInEffect) {
    WriteFile("Norm T.TVN", "[RF-Channels]\r\n" + Rows(5) + kFreeRow);
    UseNorm("Norm T");
    LoadChannelTable(false);
    ASSERT_EQ(channelRowCount, 5);

    UseNorm("Norm X"); // no such file: not the previous norm's table
    EXPECT_EQ(ReadChannelTableFile(), 0);
    LoadChannelTable(false);
    ExpectBuiltIn();

    WriteFile("Norm N.TVN", "[Channel-Spacing]\r\n7,0#300,0#8,0\r\n");
    UseNorm("Norm N");
    EXPECT_EQ(ReadChannelTableFile(), -1);
    LoadChannelTable(false);
    ExpectBuiltIn();

    WriteFile("Norm F.TVN", "[RF-Channels]\r\n" + kFreeRow); // only the free row
    UseNorm("Norm F");
    LoadChannelTable(false);
    ExpectBuiltIn();
}

// The file lies one level above the program directory, so "../Evil" would find three valid rows if
// the name were simply joined to the path. Names with a separator must give 0, the same result as
// a missing file.
TEST_F(ChannelTableFileTest, NormNameNeverLeadsOutOfTheProgramDirectory) {
    QDir(dir_.path()).mkdir("program");
    WriteFile("Evil.TVN", "[RF-Channels]\r\n" + Rows(3) + kFreeRow);
    programDirectory = PathOf("program");
    for (const char* name : {"../Evil", "/tmp/x", "a\\b"}) {
        SCOPED_TRACE(name);
        UseNorm(name);
        EXPECT_EQ(ReadChannelTableFile(), 0);
        LoadChannelTable(false);
        ExpectBuiltIn();
    }
}

// Rows 0 to 120 are stored but only 120 are counted. The last one, "C 120", takes the place that
// the free row has in a shorter table.
TEST_F(ChannelTableFileTest, StopsAfterRow120) {
    WriteFile("Norm T.TVN", "[RF-Channels]\r\n" + Rows(130) + kFreeRow);
    UseNorm("Norm T");
    EXPECT_EQ(ReadChannelTableFile(), 120);
    LoadChannelTable(false);
    EXPECT_EQ(channelRowCount, 120);
    EXPECT_EQ(FieldBytes(channelTable[120].label), "C 120");
}

TEST_F(ChannelTableFileTest, DamagedFilesNeverLeaveAFieldOpen) {
    QByteArray noise;
    // The values run from 1 to 251, so "#" and carriage returns occur but never a zero byte. A
    // terminator found in a field therefore cannot come from the file.
    for (int i = 0; i < 5000; ++i)
        noise += char((i * 7919 + 13) % 251 + 1);
    const QByteArray cases[] = {
        "[RF-Channels]\r\nLABEL-TOO-LONG#123456789#LABEL-TOO-LONG#987654321\r\n" + kFreeRow,
        "[Channel-Spacing]\r\n123456789#1234567890#99999999999999999999\r\n[RF-Channels]\r\n" + kFreeRow,
        "[Channel-Spacing]\r\n1e308#-1e308#nan\r\n[RF-Channels]\r\nK 1#1e308#K 1#-5\r\n" + kFreeRow,
        "[RF-Channels]\r\n" + noise,
        "[RF-Channels]\r\nK 1#48,",
        "[RF-Channels]",
        "[Channel-Spacing]",
    };
    UseNorm("Norm T");
    for (const QByteArray& file : cases) {
        SCOPED_TRACE(file.left(40).toStdString());
        WriteFile("Norm T.TVN", file);
        LoadChannelTable(false);
        ASSERT_GE(channelRowCount, 0);
        ASSERT_LT(channelRowCount, kChannelTableSize);
        // Goes through the whole table, not just the counted rows, because a broken read may also
        // leave an open field behind the count.
        for (const ChannelTableRow& row : channelTable) {
            ASSERT_TRUE(Terminated(row.label));
            ASSERT_TRUE(Terminated(row.label2));
            ASSERT_TRUE(Terminated(row.visionText));
            ASSERT_TRUE(Terminated(row.centreText));
        }
    }
    WriteFile("Norm T.TVN", cases[0]);
    LoadChannelTable(false);
    // Six bytes, "LABEL-", are read and the dash gives way to the terminator. The next six,
    // "TOO-LO", then become "TOO-L" in the vision field.
    EXPECT_EQ(FieldBytes(channelTable[0].label), "LABEL");
    // The seventh byte of an overlong field starts the next one.
    EXPECT_EQ(FieldBytes(channelTable[0].visionText), "TOO-L");
}

// Numbers in the table file never depend on the user's locale.
TEST_F(ChannelTableFileTest, NumbersAreReadTheSameInEveryLocale) {
    // Keeps a copy of the locale name, since a later setlocale call may overwrite the returned
    // string. The destructor puts the locale back even when an ASSERT leaves the test early.
    struct RestoreLocale {
        std::string name = std::setlocale(LC_ALL, nullptr);
        ~RestoreLocale() { std::setlocale(LC_ALL, name.c_str()); }
    } restore;
    // setlocale returns null and changes nothing when the locale is not installed. The cases then
    // still run, but without a decimal comma in effect.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ASSERT_TRUE(!german || std::localeconv()->decimal_point == ","sv);
    UseNorm("Norm T");

    // Frequencies are rounded to the nearest tenth: "8,56" gives 86 tenths and "0.06" gives 1,
    // while "0,04" gives 0. Text that is no number counts as zero, yet its row is still counted.
    struct Frequency {
        const char* text;
        const char* bcd;
    } frequencies[] = {
        {"48,2", "04 82"}, {"48.2", "04 82"}, {"855,2", "85 52"}, {"999.9", "99 99"},
        {"7", "00 70"},    {" 7", "00 70"},   {"8,56", "00 86"},  {"0,04", "00 00"},
        {"0.06", "00 01"}, {"abc", "00 00"},  {"", "00 00"},
    };
    for (const Frequency& c : frequencies) {
        SCOPED_TRACE(c.text);
        const QByteArray t = c.text;
        WriteFile("Norm T.TVN", "[RF-Channels]\r\nK 1#" + t + "#K 1#" + t + "\r\n" + kFreeRow);
        LoadChannelTable(false);
        EXPECT_EQ(channelRowCount, 1);
        EXPECT_EQ(Hex(channelTable[0].visionBcd), c.bcd);
        EXPECT_EQ(Hex(channelTable[0].centreBcd), c.bcd);
    }

    // Spacings are cut to tenths, not rounded as the frequencies are: "8,56" gives 85 here and 86
    // there.
    struct Spacing {
        const char* text; // fits every spacing field
        int tenths;
    } spacings[] = {
        {"7,5", 75}, {"7.5", 75}, {"12", 120}, {"8,56", 85}, {"0,04", 0}, {"abc", 0}, {"", 0},
    };
    for (const Spacing& c : spacings) {
        SCOPED_TRACE(c.text);
        const QByteArray t = c.text;
        // The table holds only the free row, so the built-in channels come into effect, but the
        // spacings read from the file must stay.
        WriteFile("Norm T.TVN",
                  "[Channel-Spacing]\r\n" + t + "#" + t + "#" + t + "\r\n[RF-Channels]\r\n" + kFreeRow);
        LoadChannelTable(false);
        EXPECT_EQ(channelSpacing1, c.tenths);
        EXPECT_EQ(channelSpacingLimit, c.tenths);
        EXPECT_EQ(channelSpacing2, c.tenths);
    }
    // The last case above left the limit at 0, so 3000 must have been set by this load, although
    // the file has no channel section.
    WriteFile("Norm T.TVN", "[Channel-Spacing]\r\n7,0#300,0#8,0\r\n");
    LoadChannelTable(false);
    EXPECT_EQ(channelSpacingLimit, 3000);

    // Comes last so that every case has run before the test is reported as skipped.
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not installed; the cases ran in the C locale only";
}

// Runs the shipped default files through the whole chain, once under their own names and once in
// lower case, as a case-sensitive file system would otherwise miss the second set.
TEST_F(ChannelTableFileTest, SeedFilesGiveTheBuiltInTable) {
    const QDir defaults(QStringLiteral(TRIMVO_SOURCE_DIR "/resources/defaults"));
    for (const bool lowerCase : {false, true}) {
        SCOPED_TRACE(lowerCase);
        for (const QString& name : QDir(dir_.path()).entryList(QDir::Files))
            QFile::remove(PathOf(name));
        for (const QString& name : defaults.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(defaults.filePath(name), PathOf(lowerCase ? name.toLower() : name)));
        // The wrong name and the zeroed globals ensure that the values checked below come from the
        // files or the load, not from an earlier test.
        UseNorm("something");
        std::memset(channelTable.data(), 0, sizeof(ChannelTable));
        channelSpacing1 = channelSpacingLimit = channelSpacing2 = channelRowCount = 0;
        EXPECT_EQ(ReadTvNorm(), 1);
        EXPECT_STREQ(tvNormRunning, "Norm B,G");
        // Relies on ReadTvNorm having just set the norm name. The direct call matters:
        // LoadChannelTable would fall back to an identical built-in table and hide a file that was
        // not found.
        EXPECT_EQ(ReadChannelTableFile(), 101);
        LoadChannelTable(true);
        ExpectBuiltIn();
        EXPECT_EQ(channelSpacing1, 70);
        EXPECT_EQ(channelSpacingLimit, 3000);
        EXPECT_EQ(channelSpacing2, 80);
    }
}

} // namespace
