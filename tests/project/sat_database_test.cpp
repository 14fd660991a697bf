// Satellite database files against images worked out by hand from the format.
#include "platform/codepage.h"
#include "project/project_state.h"
#include "project/sat_database.h"
#include "tests/support/message_boxes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace project;
using platform::SetFieldText;

namespace {

// The smallest complete file: the signature and three section headers with no records, 86
// characters of text plus four CR LF pairs, 94 bytes in all.
const QByteArray kEmptyFile = QByteArrayLiteral("SAT-Datei ORVAN\r\n"
                                                "***Analoge Programme***\r\n"
                                                "***Digitale Programme***\r\n"
                                                "***DVB-S2 Transponder***\r\n");

// Two analog programs (one with a three-digit frequency), a DVB-S packet with
// an empty second stream, and a DVB-S2 transponder.
constexpr char kSampleBytes[] = "SAT-Datei ORVAN\r\n"
                                "***Analoge Programme***\r\n"
                                "A#Test TV#v#950\0\0#7,020#7,200#S#2#5\r\n"
                                "A#Zwei#H#11954#6,500#6,650#M#P#J\r\n"
                                "***Digitale Programme***\r\n"
                                "D#Paket 1#h#12000#1025#1#27500#3/4#Eins##Drei######\r\n"
                                "***DVB-S2 Transponder***\r\n"
                                "2#HD Mux#V#10744#2#133#22000#auto#HD One########\r\n";
// The length is passed explicitly because the three-digit frequency is padded with two NUL bytes.
// A length found by searching for the terminator would end the sample right after "950".
const QByteArray kSample(kSampleBytes, sizeof kSampleBytes - 1);

// Clearing matters beyond empty names: several tests compare whole tables with memcmp, so two
// empty tables must agree in each byte.
std::unique_ptr<SatDatabaseTables> Tables() {
    auto tables = std::make_unique<SatDatabaseTables>();
    tables->clear();
    return tables;
}

// Compares raw bytes rather than the counts, so text left in an entry beyond the counted ones is
// noticed too.
bool IsCleared(const SatDatabaseTables& tables) {
    const auto empty = Tables();
    return std::memcmp(&tables, empty.get(), sizeof tables) == 0;
}

// Fills the fixed fields with plausible values and leaves the streams as they are. The code rate
// follows the standard: "auto" for '2', otherwise "3/4". The entry is written in place at index i,
// which must be within the table.
DigitalSatProgram& SetDigital(SatDatabaseTables& t, int i, const char* name, char standard) {
    DigitalSatProgram& p = t.digital[i];
    SetFieldText(p.name, name);
    p.polarisation = 'h';
    SetFieldText(p.frequency, "12000");
    SetFieldText(p.symbolRate, "27500");
    SetFieldText(p.codeRate, standard == '2' ? "auto" : "3/4");
    SetFieldText(p.tsId, "1");
    SetFieldText(p.onId, "2");
    p.standard = standard;
    return p;
}

// Only the name depends on n, so a test can tell from an entry's name which line of the file it
// came from.
QByteArray AnalogLine(int n) {
    return "A#P" + QByteArray::number(n) + "#h#11000#7,020#7,200#A#P#P\r\n";
}

TEST(SatDatabase, EmptyTablesWriteTheFourLinesAndReadBackEmpty) {
    auto tables = Tables();
    const QByteArray bytes = FormatSatDatabase(*tables);
    EXPECT_EQ(bytes.size(), 94);
    EXPECT_EQ(bytes, kEmptyFile);
    // An entry left from earlier use. Parsing a valid but empty file has to remove it, which shows
    // that the reader clears the tables itself and does not count on the caller.
    SetFieldText(tables->analog[0].name, "stale");
    EXPECT_EQ(ParseSatDatabase(bytes, *tables), SatFileResult::Ok);
    EXPECT_TRUE(IsCleared(*tables));
}

TEST(SatDatabase, SampleReadsFieldByFieldAndWritesBackByteForByte) {
    // Text lengths of the eight lines, each followed by 2 for CR LF, 268 bytes in total. The 35 of
    // the first analog line includes its two NUL bytes. This catches a slip in the literal before
    // the reader is blamed for it.
    ASSERT_EQ(kSample.size(), 15 + 2 + 23 + 2 + 35 + 2 + 32 + 2 + 24 + 2 + 51 + 2 + 24 + 2 + 48 + 2);
    auto t = Tables();
    ASSERT_EQ(ParseSatDatabase(kSample, *t), SatFileResult::Ok);

    ASSERT_EQ(t->analogCount(), 2);
    const AnalogSatProgram& a = t->analog[0];
    EXPECT_STREQ(a.name, "Test TV");
    EXPECT_EQ(a.polarisation, 'v');
    // Compared as six raw bytes, because a string comparison would stop at the first NUL. They are
    // three digits, two padding bytes from the file and the terminator.
    EXPECT_EQ(QByteArray(a.frequency, 6), QByteArray("950\0\0\0", 6));
    EXPECT_STREQ(a.soundCarrier1, "7,020");
    EXPECT_STREQ(a.soundCarrier2, "7,200");
    EXPECT_EQ(std::string({a.audioMode, a.audioBandwidth, a.deemphasis}), "S25");
    EXPECT_STREQ(t->analog[1].frequency, "11954");
    EXPECT_EQ(t->analog[1].deemphasis, 'J');

    ASSERT_EQ(t->digitalCount(), 2);
    const DigitalSatProgram& d = t->digital[0];
    EXPECT_STREQ(d.name, "Paket 1");
    // The standard is no field of the line: a record starting with D gets '0' and one starting
    // with 2 gets '2'.
    EXPECT_EQ(d.standard, '0');
    EXPECT_STREQ(d.frequency, "12000");
    EXPECT_STREQ(d.tsId, "1025");
    EXPECT_STREQ(d.onId, "1");
    EXPECT_STREQ(d.symbolRate, "27500");
    EXPECT_STREQ(d.codeRate, "3/4");
    EXPECT_STREQ(d.streams[0], "Eins");
    // An empty stream keeps its place. "Eins##Drei######" has eight separators and so nine
    // streams, with "Drei" at index 2 and index 8 as the last.
    EXPECT_STREQ(d.streams[1], "");
    EXPECT_STREQ(d.streams[2], "Drei");
    EXPECT_STREQ(d.streams[8], "");
    const DigitalSatProgram& s2 = t->digital[1];
    EXPECT_STREQ(s2.name, "HD Mux");
    EXPECT_EQ(s2.standard, '2');
    EXPECT_EQ(s2.polarisation, 'V');
    EXPECT_STREQ(s2.codeRate, "auto");
    EXPECT_STREQ(s2.streams[0], "HD One");

    EXPECT_EQ(FormatSatDatabase(*t), kSample);
}

TEST(SatDatabase, OldSignatureIsReadAndWrittenBackWithTheCurrentOne) {
    QByteArray old = kSample;
    // Both signatures are 15 characters long, so nothing after them moves and only the signature
    // differs from the sample.
    old.replace(0, 15, "SAT-Datei REF01");
    auto t = Tables();
    ASSERT_EQ(ParseSatDatabase(old, *t), SatFileResult::Ok);
    EXPECT_EQ(FormatSatDatabase(*t), kSample);
}

// The digital table holds both standards, while the file keeps them in separate sections. A round
// trip therefore regroups the entries: 2, 0, 2, 0 in the table comes back as 0, 0, 2, 2, with the
// order inside each group unchanged. Entry indexes are not stable across saving and loading.
TEST(SatDatabase, DvbS2EntriesGoToTheirSectionAndComeBackAfterTheDvbSOnes) {
    auto t = Tables();
    SetDigital(*t, 0, "S2 first", '2');
    SetDigital(*t, 1, "S one", '0');
    SetDigital(*t, 2, "S2 second", '2');
    SetDigital(*t, 3, "S two", '0');
    const QByteArray bytes = FormatSatDatabase(*t);
    const qsizetype s2Header = bytes.indexOf("***DVB-S2 Transponder***");
    EXPECT_LT(bytes.indexOf("D#S two#"), s2Header);
    EXPECT_GT(bytes.indexOf("2#S2 first#"), s2Header);

    ASSERT_EQ(ParseSatDatabase(bytes, *t), SatFileResult::Ok);
    ASSERT_EQ(t->digitalCount(), 4);
    const char* expected[] = {"S one", "S two", "S2 first", "S2 second"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(t->digital[i].name, expected[i]);
        EXPECT_EQ(t->digital[i].standard, i < 2 ? '0' : '2');
    }
}

TEST(SatDatabase, FileWithoutDvbS2SectionIsComplete) {
    // Cut exactly where the third header would start, which leaves the analog section and the one
    // DVB-S record with its line end.
    const QByteArray old = kSample.left(kSample.indexOf("***DVB-S2"));
    auto t = Tables();
    ASSERT_EQ(ParseSatDatabase(old, *t), SatFileResult::Ok);
    EXPECT_EQ(t->analogCount(), 2);
    EXPECT_EQ(t->digitalCount(), 1);
}

TEST(SatDatabase, TablesKeepTheirBoundsAndLongFieldsAreCut) {
    QByteArray bytes = "SAT-Datei ORVAN\r\n***Analoge Programme***\r\n";
    for (int i = 0; i < 130; ++i)
        bytes += AnalogLine(i);
    bytes += "***Digitale Programme***\r\n";
    // An over-long name, TS-ID, code rate and stream, each cut at its width.
    bytes += "D#" + QByteArray(25, 'N') + "#h#12000#1234567#2#27500#auto+#" + QByteArray(30, 'S') +
             "#two#######\r\n";
    // Nine separators follow the code rate: the first ends that field and the other eight divide
    // nine empty streams.
    for (int i = 0; i < 100; ++i)
        bytes += "D#D" + QByteArray::number(i) + "#h#12000#1#1#27500#3/4#########\r\n";
    bytes += "***DVB-S2 Transponder***\r\n";
    for (int i = 0; i < 60; ++i)
        bytes += "2#T" + QByteArray::number(i) + "#V#10744#1#1#22000#auto#########\r\n";

    auto t = Tables();
    // Surplus records are not an error. They are dropped and the read still succeeds, so reaching
    // the limit of one table must not stop the sections after it from being read.
    ASSERT_EQ(ParseSatDatabase(bytes, *t), SatFileResult::Ok);
    EXPECT_EQ(t->analogCount(), kSatAnalogPrograms);
    EXPECT_STREQ(t->analog[119].name, "P119");
    ASSERT_EQ(t->digitalCount(), kSatDigitalPrograms);
    // The name and stream are cut to 20 characters, the TS-ID "1234567" to 5 and the code rate
    // "auto+" to 4. The rest of a long field must still be skipped up to its separator, or the
    // following "2" and "two" would land in the wrong fields.
    const DigitalSatProgram& cut = t->digital[0];
    EXPECT_EQ(QByteArray(cut.name), QByteArray(20, 'N'));
    EXPECT_STREQ(cut.tsId, "12345");
    EXPECT_STREQ(cut.onId, "2");
    EXPECT_STREQ(cut.codeRate, "auto");
    EXPECT_EQ(QByteArray(cut.streams[0]), QByteArray(20, 'S'));
    EXPECT_STREQ(cut.streams[1], "two");
    // Entry 0 is the over-long record, D0 to D99 fill 1 to 100, and the DVB-S2 records continue in
    // the same table from 101. Entry 149 is thus T48.
    EXPECT_STREQ(t->digital[100].name, "D99");
    EXPECT_STREQ(t->digital[101].name, "T0");
    EXPECT_EQ(t->digital[149].standard, '2');
}

// Both tables full, every field at its longest, stay well inside the size
// above which a file is no database (downloads and archives stop there).
TEST(SatDatabase, FullTablesStayInsideTheDatabaseBound) {
    auto t = Tables();
    // Fills the text fields to their last byte. The loops below then put back only the
    // terminators, without which a field would run on into the next one.
    std::memset(t.get(), 'X', sizeof *t);
    for (AnalogSatProgram& p : t->analog) {
        p.name[sizeof p.name - 1] = p.frequency[sizeof p.frequency - 1] = 0;
        p.soundCarrier1[sizeof p.soundCarrier1 - 1] = p.soundCarrier2[sizeof p.soundCarrier2 - 1] = 0;
    }
    for (DigitalSatProgram& p : t->digital) {
        p.name[sizeof p.name - 1] = 0;
        for (auto& stream : p.streams)
            stream[sizeof stream - 1] = 0;
        p.frequency[sizeof p.frequency - 1] = p.symbolRate[sizeof p.symbolRate - 1] = 0;
        p.codeRate[sizeof p.codeRate - 1] = p.tsId[sizeof p.tsId - 1] = p.onId[sizeof p.onId - 1] = 0;
    }
    const QByteArray bytes = FormatSatDatabase(*t);
    // The lower limit shows that the full tables really were written. Without it an almost empty
    // result would pass the upper limit as well.
    EXPECT_GT(bytes.size(), 30000);
    EXPECT_LT(bytes.size(), kMaxSatDatabaseSize / 4);
}

// The programs of the sample whose record lines end within the first
// `length` bytes: what a read of the file cut there has read whole. A line
// is whole without its CR LF (as the file's last line).
void WholeRecords(qsizetype length, int& analog, int& digital) {
    analog = digital = 0;
    // Relies on the sample ending in CR LF: the last step then lands exactly on its size and ends
    // the loop. For a last line without a line end, indexOf would return -1 and send the position
    // back to 1.
    for (qsizetype at = kSample.indexOf("\r\n") + 2; at < kSample.size();
         at = kSample.indexOf("\r\n", at) + 2) {
        const char letter = kSample[at];
        // The line end may lie exactly at the cut. The second analog record's text ends at offset
        // 111, so a length of 111 counts it and a length of 110 does not.
        if (kSample.indexOf("\r\n", at) > length) break;
        if (letter == 'A') ++analog;
        if (letter == 'D' || letter == '2') ++digital;
    }
}

// Every read stops at the end of the data: a file cut anywhere is refused,
// except where it ends after the digital header (with or without its line
// end), a whole digital record (with or without its line end) or the DVB-S2
// header. A refused file leaves the programs read whole before the cut, and
// nothing of the tables before.
TEST(SatDatabase, EveryTruncationIsRefusedOrCompleteAndKeepsWhatWasReadWhole) {
    // 24 is the length of the digital header's text, so this is the offset just before its CR LF.
    const qsizetype digitalHeaderEnd = kSample.indexOf("***Digitale") + 24;
    const qsizetype digitalEnd = kSample.indexOf("***DVB-S2");
    // The offset just after the DVB-S2 header and its CR LF, where that section's records begin.
    const qsizetype s2Records = digitalEnd + 24 + 2;
    auto whole = Tables();
    ASSERT_EQ(ParseSatDatabase(kSample, *whole), SatFileResult::Ok);
    auto t = Tables();
    for (qsizetype length = 0; length < kSample.size(); ++length) {
        SCOPED_TRACE(length);
        // Planted again for each length, because the previous read has overwritten or cleared both
        // tables. If either name survives, the byte comparison below fails.
        SetFieldText(t->analog[0].name, "previous");
        SetFieldText(t->digital[0].name, "previous");
        const SatFileResult result = ParseSatDatabase(kSample.left(length), *t);
        // With the sample's 268 bytes the accepted lengths are 137 to 139, 190 to 192, 216 to 218,
        // and 266 and 267. Each range runs from the end of a line's text to the end of its CR LF,
        // so a lone CR at the cut is accepted too.
        if ((length >= digitalHeaderEnd && length <= digitalHeaderEnd + 2) ||
            (length >= digitalEnd - 2 && length <= digitalEnd) ||
            (length >= s2Records - 2 && length <= s2Records) || length >= kSample.size() - 2) {
            EXPECT_EQ(result, SatFileResult::Ok);
            // No accepted cut lies before the end of the digital header, so both analog programs
            // have been read by then.
            EXPECT_EQ(t->analogCount(), 2);
        } else {
            EXPECT_EQ(result, SatFileResult::Invalid);
        }
        int analog = 0;
        int digital = 0;
        WholeRecords(length, analog, digital);
        auto expected = Tables();
        // Records fill the tables from index 0 in file order, so the expected content is simply
        // the first entries of the full read, with the rest cleared.
        std::memcpy(expected->analog, whole->analog, sizeof(AnalogSatProgram) * std::size_t(analog));
        std::memcpy(expected->digital, whole->digital, sizeof(DigitalSatProgram) * std::size_t(digital));
        // Comparing whole tables also shows that a record broken by the cut leaves no partly
        // filled entry behind the last whole one.
        EXPECT_EQ(std::memcmp(t.get(), expected.get(), sizeof *t), 0)
            << "analog " << t->analogCount() << " of " << analog << ", digital " << t->digitalCount()
            << " of " << digital;
    }
}

TEST(SatDatabase, WrongSignatureOrSectionHeaderIsInvalidAndKeepsWhatWasRead) {
    // The two changed headers lose one letter and gain a CR, which keeps them at 23 and 24 bytes.
    // Everything after them stays at its offset, so only the header text can cause the refusal.
    const struct {
        const char* from;
        const char* to;
        int analog; // programs read before the failure
    } cases[] = {
        {"SAT-Datei ORVAN", "SAT-Datei ORVAM", 0},
        {"***Analoge Programme***", "***Analoge Programm***\r", 0},
        {"***Digitale Programme***", "***Digital Programme***\r", 2},
        {"A#Zwei", "X#Zwei", 1}, // a line that is no record where the digital header belongs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        QByteArray bytes = kSample;
        bytes.replace(c.from, c.to);
        auto t = Tables();
        // Set in the table that none of these cases reaches. It must be gone even when the
        // signature already fails, so the clearing happens before the first check.
        SetFieldText(t->digital[0].name, "previous");
        EXPECT_EQ(ParseSatDatabase(bytes, *t), SatFileResult::Invalid);
        EXPECT_EQ(t->analogCount(), c.analog);
        EXPECT_EQ(t->digitalCount(), 0);
        // Two of the cases fail before any analog record is read and have no first entry to look
        // at.
        if (c.analog > 0) {
            EXPECT_STREQ(t->analog[0].name, "Test TV");
        }
    }
}

// A line that breaks off inside the file, or anything that is neither a
// record nor the next header, leaves programs after it unread: the file is
// refused, with the programs read whole before it. Blank lines at the end
// hold nothing and are no fault.
TEST(SatDatabase, LineBrokenOffInsideTheFileIsRefused) {
    // The counts are what remains after the refusal. A broken DVB-S line leaves 2 and 0, a broken
    // DVB-S2 line leaves 2 and 1, and a stray record after a whole DVB-S2 line leaves 2 and 2, as
    // both digital records were already complete.
    const struct {
        const char* what;
        const char* from;
        const char* to;
        int analog;
        int digital;
    } cases[] = {
        {"garbage where a DVB-S record belongs", "D#Paket 1", "xyz\r\nD#Paket 1", 2, 0},
        {"DVB-S line cut, the next header follows", "#3/4#Eins##Drei######\r\n", "#3/4#Ei\r\n", 2, 0},
        {"DVB-S line cut inside a fixed field", "#27500#3/4", "#275\r\n#3/4", 2, 0},
        {"DVB-S line cut, a DVB-S line follows", "#3/4#Eins##Drei######\r\n",
         "#3/4#Ei\r\nD#Paket 2#h#12000#1025#1#27500#3/4#Eins##Drei######\r\n", 2, 0},
        {"DVB-S line with a tenth stream", "Drei######", "Drei#######", 2, 0},
        {"analog line cut inside a fixed field", "#11954#6,500", "#119\r\n#6,500", 1, 0},
        {"DVB-S2 line cut, garbage follows", "#HD One########\r\n", "#HD\r\n\x7f\x7f\r\n", 2, 1},
        {"DVB-S record after the DVB-S2 records", "#HD One########\r\n",
         "#HD One########\r\nD#Paket 2#h#12000#1025#1#27500#3/4#########\r\n", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = kSample;
        // A pattern that no longer occurs would leave the sample unchanged and valid. Stopping
        // here reports a stale case instead of a wrong answer from the reader.
        ASSERT_TRUE(bytes.contains(c.from));
        bytes.replace(c.from, c.to);
        auto t = Tables();
        EXPECT_EQ(ParseSatDatabase(bytes, *t), SatFileResult::Invalid);
        EXPECT_EQ(t->analogCount(), c.analog);
        EXPECT_EQ(t->digitalCount(), c.digital);
    }
    auto t = Tables();
    // Two empty lines, a space and a 0x1A byte after the last record do not count as a broken
    // line.
    EXPECT_EQ(ParseSatDatabase(kSample + "\r\n\r\n \x1a", *t), SatFileResult::Ok);
    EXPECT_EQ(t->digitalCount(), 2);
}

// The file's last line without its CR LF is read whole, in either digital
// section, and written back with it.
TEST(SatDatabase, LastLineWithoutLineEndIsReadWhole) {
    const QByteArray withoutS2 = kSample.left(kSample.indexOf("***DVB-S2"));
    // The two files end in different sections, so the missing line end is met once after a DVB-S2
    // record and once after a DVB-S record.
    for (const QByteArray& whole : {kSample, withoutS2}) {
        auto t = Tables();
        ASSERT_EQ(ParseSatDatabase(whole.chopped(2), *t), SatFileResult::Ok);
        EXPECT_EQ(t->digitalCount(), whole == kSample ? 2 : 1);
        EXPECT_STREQ(t->digital[0].streams[2], "Drei");
        // Only the full sample can be compared byte for byte. The writer puts out the DVB-S2
        // header even when that section is empty, so the shorter file would come back longer.
        if (whole == kSample) {
            EXPECT_EQ(FormatSatDatabase(*t), kSample);
        }
    }
    // The last stream has text up to the end of the file.
    const QByteArray named = kSample.chopped(2) + "Last";
    auto t = Tables();
    ASSERT_EQ(ParseSatDatabase(named, *t), SatFileResult::Ok);
    // The sample's last record ends in its eighth stream separator. Text appended there belongs to
    // the ninth stream and is ended by the end of the data alone.
    EXPECT_STREQ(t->digital[1].streams[8], "Last");
}

// Gives each test a temporary program directory to hold its database folders. The two globals that
// decide where databases are looked for are saved first and put back afterwards, so that other
// tests do not end up pointing at a directory that has been removed.
class SatDatabaseFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        savedDirectory_ = programDirectory;
        savedImported_ = importedSatDatabaseActive;
        programDirectory = dir_.path();
        importedSatDatabaseActive = 0;
    }
    void TearDown() override {
        programDirectory = savedDirectory_;
        importedSatDatabaseActive = savedImported_;
    }
    // Creates the parent folders first, so callers can name a file in a folder that does not exist
    // yet. A failed ASSERT in here leaves only this helper; the calling test goes on.
    void Put(const QString& relative, const QByteArray& bytes) {
        const QString path = QDir(dir_.path()).filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir_;
    QString savedDirectory_;
    int savedImported_ = 0;
};

TEST_F(SatDatabaseFolder, NamesAndListingStayInsideTheFolder) {
    for (const char* good : {"Astra 19.2E", "X", "HOTBIRD 13E_abc"}) {
        EXPECT_TRUE(IsValidSatelliteName(QString::fromLatin1(good))) << good;
    }
    // Path separators, a double dot anywhere, control characters and the empty name are refused.
    // The length limit lies between the 15 characters of the last good name and the 16 of the last
    // bad one.
    for (const char* bad : {"", "A/B", "A\\B", "..", "a..b", "Line\nfeed", "Sixteen chars xx"}) {
        EXPECT_FALSE(IsValidSatelliteName(QString::fromLatin1(bad))) << bad;
    }
    // A refused name gives an empty path, so it cannot lead out of the database folder.
    EXPECT_TRUE(SatDatabasePath(QStringLiteral("../etc"), false).isEmpty());

    Put(QStringLiteral("satelliten/Astra 19.2E.sat"), kSample);
    Put(QStringLiteral("satelliten/HOTBIRD.SAT"), kEmptyFile);
    Put(QStringLiteral("satelliten/name far too long.sat"), kEmptyFile);
    Put(QStringLiteral("satelliten/notes.txt"), kEmptyFile);
    Put(QStringLiteral("bc_import/SATELLITEN/Imported.sat"), kEmptyFile);
    // Two files are left out: the name of 17 characters and the one with another extension. The
    // extension matches in either case and is removed from the listed name.
    EXPECT_EQ(ListSatDatabases(false),
              QStringList({QStringLiteral("Astra 19.2E"), QStringLiteral("HOTBIRD")}));
    EXPECT_EQ(ListSatDatabases(true), QStringList({QStringLiteral("Imported")}));

    auto t = Tables();
    QString path;
    // The name is matched without regard to case, and the path handed back has the spelling found
    // on disk. This matters on file systems that tell "astra" from "Astra".
    EXPECT_EQ(LoadSatDatabase(QStringLiteral("astra 19.2e"), *t, &path), SatFileResult::Ok);
    EXPECT_TRUE(path.endsWith(QStringLiteral("satelliten/Astra 19.2E.sat"))) << path.toStdString();
    EXPECT_EQ(t->analogCount(), 2);
    // The file exists, but only in the import folder, which is not searched while the flag is 0.
    // The same call succeeds once the flag is 1.
    EXPECT_EQ(LoadSatDatabase(QStringLiteral("Imported"), *t), SatFileResult::CannotOpen);
    importedSatDatabaseActive = 1;
    EXPECT_EQ(LoadSatDatabase(QStringLiteral("Imported"), *t, &path), SatFileResult::Ok);
    EXPECT_TRUE(path.endsWith(QStringLiteral("bc_import/SATELLITEN/Imported.sat"))) << path.toStdString();
}

// The first argument selects the direction: 1 writes the tables to the file, 0 reads them from it.
// The successful calls come first, with no message queued. Each failing call has its message
// queued just before it, and the result code tells a failed read from a failed write.
TEST_F(SatDatabaseFolder, SerializeTellsTheUserOfEachFailure) {
    testing_support::ScriptedMessageBoxes boxes;
    auto t = Tables();
    const QString folder = QDir(dir_.path()).filePath(QStringLiteral("Satelliten"));
    ASSERT_TRUE(QDir().mkpath(folder));

    // Written under the name with its last three characters replaced by "sat".
    SetFieldText(t->analog[0].name, "Eins");
    EXPECT_EQ(SerializeSatDatabase(1, folder + QStringLiteral("/Sat.xyz"), *t), SatFileResult::Ok);
    QFile written(folder + QStringLiteral("/Sat.sat"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), FormatSatDatabase(*t));
    EXPECT_EQ(SerializeSatDatabase(0, folder + QStringLiteral("/Sat.sat"), *t), SatFileResult::Ok);

    boxes.Expect(QStringLiteral("Unable to open file!"), platform::IDOK, QStringLiteral("File Error!"));
    EXPECT_EQ(SerializeSatDatabase(0, folder + QStringLiteral("/Missing.sat"), *t),
              SatFileResult::CannotOpen);
    Put(QStringLiteral("Satelliten/Bad.sat"), "SAT-Datei ORVAN\r\n***Analog");
    boxes.Expect(QStringLiteral("The SAT-File is invalid!"), platform::IDOK, QStringLiteral("File Error!"));
    EXPECT_EQ(SerializeSatDatabase(0, folder + QStringLiteral("/Bad.sat"), *t), SatFileResult::Invalid);
    // Writing does not create missing folders. Unlike the message for a failed read, the one for a
    // failed write includes the path.
    const QString unwritable = folder + QStringLiteral("/no/such/folder/X.sat");
    boxes.Expect(QStringLiteral("Unable to open file!\n\n") + unwritable + QStringLiteral("\n\n"),
                 platform::IDOK, QStringLiteral("File Error!"));
    EXPECT_EQ(SerializeSatDatabase(1, unwritable, *t), SatFileResult::CannotWrite);
    boxes.Verify();
}

} // namespace

namespace {

// Replays the reader's fuzzing corpus: every file is read or refused, and what
// is read writes back to bytes that read the same.
TEST(SatDatabaseCorpus, EveryFileReadsOrIsRefused) {
    const QDir corpus(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/sat_database"));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    // A wrong path would also give an empty list, and the loop would then pass without having read
    // anything.
    ASSERT_FALSE(files.isEmpty());
    auto t = Tables();
    auto again = Tables();
    int read = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        if (ParseSatDatabase(file.readAll(), *t) != SatFileResult::Ok) {
            EXPECT_TRUE(IsCleared(*t));
            continue;
        }
        ++read;
        // The comparison is between two writings, not with the original file, because reading may
        // already change it: an old signature is replaced, long fields are cut and surplus records
        // are dropped. After one writing the bytes must no longer change.
        const QByteArray written = FormatSatDatabase(*t);
        ASSERT_EQ(ParseSatDatabase(written, *again), SatFileResult::Ok);
        EXPECT_EQ(FormatSatDatabase(*again), written);
    }
    // Without a minimum, a reader that refused everything would pass the loop.
    EXPECT_GE(read, 3); // the seeds are real databases
}

} // namespace
