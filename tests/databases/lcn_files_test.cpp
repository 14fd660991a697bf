#include "project/lcn_files.h"

#include "tests/databases/databases_fixture.h"

#include <gtest/gtest.h>
#include <string_view>

using project::LcnService;

namespace {

const QByteArray kHexProject = ";Valid values for LCN-Mode: 0 = NorDig, 1 = IEC62216-1\r\n"
                               "[LCN-Mode]\r\n"
                               "1\r\n"
                               ";Valid Input format of the IDs: hex or dec\r\n"
                               "[ID-Format]\r\n"
                               "hex\r\n"
                               ";LCN;TS-ID;ON-ID;Service-ID;Type;Program name\r\n"
                               ";Valid values for type: 1 = SD-TV, 2 = HD-TV, 10 = Radio\r\n"
                               "[LCN-Tab]\r\n"
                               "0001;3fb;1;6dca;2;Das Erste HD\r\n"
                               "0012;44d;1;2ee3;1;Caf\xe9 TV\r\n"
                               "0100;3fb;1;6d67;10;Radio Eins\r\n";

// The same three services with decimal IDs; 0xC350 is above the signed range
// and is written as a negative number.
const QByteArray kDecDatabase = ";Valid Input format of the IDs: hex or dec\r\n"
                                "[ID-Format]\r\n"
                                "dec\r\n"
                                ";LCN;TS-ID;ON-ID;Service-ID;Type;Program name\r\n"
                                ";Valid values for type: 1 = SD-TV, 2 = HD-TV, 10 = Radio\r\n"
                                "[LCN-Tab]\r\n"
                                "0001;1019;1;28106;2;Das Erste HD\r\n"
                                "0002;1101;1;12003;1;Caf\xe9 TV\r\n"
                                "0003;-15536;1;28007;10;Radio Eins\r\n";

std::vector<LcnService> Services(uint16_t lastTsid) {
    return {{1, QStringLiteral("Das Erste HD"), 2, 0x6DCA, 0x3FB, 1},
            {12, QStringLiteral("Caf\u00e9 TV"), 1, 0x2EE3, 0x44D, 1},
            {100, QStringLiteral("Radio Eins"), 10, 0x6D67, lastTsid, 1}};
}

} // namespace

TEST(LcnFiles, ProjectFileInHexReadsAndWritesByteForByte) {
    const project::LcnFileContents read = project::ParseLcnFile(kHexProject, true);
    EXPECT_EQ(read.mode, 1);
    EXPECT_TRUE(read.hex);
    EXPECT_FALSE(read.cut);
    EXPECT_EQ(read.services, Services(0x3FB));
    EXPECT_EQ(project::FormatLcnProjectFile(read), kHexProject);
}

TEST(LcnFiles, DatabaseInDecimalNumbersRowsAndKeepsSignedIds) {
    const project::LcnFileContents read = project::ParseLcnFile(kDecDatabase, false);
    EXPECT_FALSE(read.hex);
    std::vector<LcnService> expected = Services(0xC350);
    for (LcnService& s : expected)
        s.lcn = int(&s - expected.data()) + 1; // the running number is read but means nothing
    EXPECT_EQ(read.services, expected);
    EXPECT_EQ(project::FormatLcnDatabase(read.services, false), kDecDatabase);
}

TEST(LcnFiles, ReaderDefaultsSkipsAndBounds) {
    // No mode section, decimal, a row without name (as the NIT sends it: type
    // 0), a line that does not scan, a name without type, a type outside the
    // three and a name too long.
    const QByteArray bytes = "[ID-Format]\r\ndec\r\n[LCN-Tab]\r\n"
                             "0001;1;1;1\r\n"
                             "0002;x;1;1;1;Nothing\r\n"
                             "0003;1;2;3;Plain name\r\n"
                             "0004;1;2;3;25;Other\r\n"
                             "0005;1;2;3;1;1234567890123456789012345678901234\r\n";
    const project::LcnFileContents read = project::ParseLcnFile(bytes, true);
    EXPECT_EQ(read.mode, 0);
    ASSERT_EQ(read.services.size(), 4u);
    EXPECT_EQ(read.services[0], (project::LcnService{1, QString(), 0, 1, 1, 1}));
    EXPECT_EQ(read.services[1].name, QStringLiteral("Plain name"));
    EXPECT_EQ(read.services[1].type, 0);
    EXPECT_EQ(read.services[2].type, 25);
    EXPECT_EQ(read.services[3].name, QStringLiteral("123456789012345678901234567890"));
    EXPECT_TRUE(read.cut);
    // An unknown type is written as 0, as the grid shows it as "?".
    EXPECT_TRUE(project::FormatLcnProjectFile(read).contains("0004;1;2;3;0;Other\r\n"));

    QByteArray many = "[LCN-Tab]\r\n";
    for (int i = 0; i < 1001; ++i)
        many += "0001;1;1;1;1;Name\r\n";
    const project::LcnFileContents bounded = project::ParseLcnFile(many, true);
    EXPECT_EQ(bounded.services.size(), 1000u);
    EXPECT_TRUE(bounded.cut);
}

// A line the reader cannot take as a row, or a field it takes only in part,
// marks the file as not read whole: written back, it would lose them.
TEST(LcnFiles, LinesAndFieldsNotReadAsTheyStandAreMarked) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view line;
        bool hex;
        bool unread;
    } cases[] = {
        {"0006;1154;1"sv, false, true},                 // too few fields
        {"0009;;1;1876;1;Geschichte"sv, false, true},   // an empty ID
        {"0010;11x63;1;1876;1;Doku"sv, false, true},    // read as 11
        {"0011;3fb;1;1abcd;1;Wide"sv, true, true},      // more than 16 bits
        {"001x;3fb;1;6dca;1;Number"sv, true, true},     // the number read as 1
        {"0012;3fb;1;6dca;1;Na\0me"sv, true, true},     // the name ends at the NUL
        {"0010;11\00063;1;1876;1;Doku"sv, false, true}, // the number reader stops at a NUL
        {"00\00006;3fb;1;6dca;1;Doku"sv, true, true},
        {"0016;3fb;1;6d\0ca;1;Doku"sv, true, true},
        {"0017;3fb;1;6dca\0;1;Doku"sv, true, true},
        {"0018;3fb;1;6dca;1\0;Doku"sv, true, true},   // the type too
        {"0019;3fb;1;6dca;00001;Doku"sv, true, true}, // a type read from its first four characters
        {"1;1;1;1;A"sv, false, true},                 // 9 characters: never a row of the table
        {"0013;-15536;1;28007;10;Radio Eins"sv, false, false},
        {"0014; 3FB ;1;6dca;25;Other type"sv, true, false},
        {"0015;3fb;1;6dca;Plain name"sv, true, false},
        {"0020;3fb;1;6dca"sv, true, false},            // no name, type 0
        {"0021;3fb;1;6dca;1;[LCN-Tab]"sv, true, true}, // the tag a second time
        {"0022;3fb;1;6dca;1;A\rB"sv, true, true},      // lines ended by CR alone
        {"   "sv, false, false},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = QByteArray(c.hex ? "[ID-Format]\r\nhex\r\n" : "") + "[LCN-Tab]\r\n" +
                                 QByteArray(c.line.data(), qsizetype(c.line.size())) + "\r\n\r\n";
        const project::LcnFileContents read = project::ParseLcnFile(bytes, true);
        EXPECT_EQ(read.unread || read.partly, c.unread) << c.line;
    }
}

TEST(LcnFiles, IdsFormatAndParseInBothBases) {
    EXPECT_EQ(project::FormatLcnId(0x1A, true), QStringLiteral("001A"));
    EXPECT_EQ(project::FormatLcnId(0x1A, false), QStringLiteral("26"));
    uint16_t id = 7;
    EXPECT_TRUE(project::ParseLcnId(QStringLiteral("1a"), true, id));
    EXPECT_EQ(id, 0x1A);
    EXPECT_TRUE(project::ParseLcnId(QStringLiteral("-1"), false, id));
    EXPECT_EQ(id, 0xFFFF);
    EXPECT_FALSE(project::ParseLcnId(QStringLiteral("zz"), false, id));
    EXPECT_EQ(id, 0xFFFF);
}

using LcnFileWrite = DatabasesTest;

TEST_F(LcnFileWrite, DatabaseRewriteKeepsTheOldFile) {
    Put(QStringLiteral("Satelliten/lcn_database.dat"), kDecDatabase);
    const QString path = project::LcnDatabasePath(false);
    ASSERT_TRUE(project::WriteWithOldCopy(path, "new"));
    EXPECT_EQ(Read(QStringLiteral("Satelliten/lcn_database.dat")), QByteArray("new"));
    EXPECT_EQ(Read(QStringLiteral("Satelliten/lcn_database.old")), kDecDatabase);
    ASSERT_TRUE(project::WriteWithOldCopy(path, "newer"));
    EXPECT_EQ(Read(QStringLiteral("Satelliten/lcn_database.old")), QByteArray("new"));
}

namespace {

struct RenumberCase {
    const char* what;
    std::vector<int> lcns;
    char op; // 'i' insert, 'd' delete, 'e' edit the LCN
    int at;
    int value; // the new LCN for 'e'
    std::vector<int> expectedLcns;
    std::vector<int> expectedServices; // by the index they had, -1 the new one
};

std::vector<LcnService> Numbered(const std::vector<int>& lcns) {
    std::vector<LcnService> rows;
    for (size_t i = 0; i < lcns.size(); ++i)
        rows.push_back({lcns[i], QString::number(i), 1, uint16_t(i), 0, 0});
    return rows;
}

} // namespace

TEST(LcnRenumbering, RunsGrowAndShrinkAtTheirFirstBreak) {
    const RenumberCase cases[] = {
        {"append to empty", {}, 'i', 0, 0, {1}, {-1}},
        {"append", {4, 9}, 'i', 2, 0, {4, 9, 10}, {0, 1, -1}},
        {"insert, run breaks", {1, 2, 3, 10, 11}, 'i', 1, 0, {1, 2, 3, 4, 10, 11}, {0, -1, 1, 2, 3, 4}},
        {"insert, run to the end", {1, 2, 3, 4, 5}, 'i', 4, 0, {1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, -1, 4}},
        {"insert at a lone number", {1, 5, 6}, 'i', 0, 0, {1, 2, 5, 6}, {-1, 0, 1, 2}},
        {"delete, run breaks", {1, 2, 3, 10, 11}, 'd', 1, 0, {1, 2, 10, 11}, {0, 2, 3, 4}},
        {"delete, run to the end", {1, 2, 3}, 'd', 0, 0, {1, 2}, {1, 2}},
        {"delete the last", {1, 7}, 'd', 1, 0, {1}, {0}},
        {"delete the only", {3}, 'd', 0, 0, {}, {}},
        {"edit renumbers the run", {1, 2, 3, 10, 11}, 'e', 1, 20, {1, 20, 21, 10, 11}, {0, 1, 2, 3, 4}},
        {"edit a lone number", {1, 5, 6}, 'e', 0, 3, {3, 5, 6}, {0, 1, 2}},
    };
    for (const RenumberCase& c : cases) {
        std::vector<LcnService> rows = Numbered(c.lcns);
        const LcnService added{0, QStringLiteral("new"), 2, 0xFFFF, 0, 0};
        if (c.op == 'i') project::InsertPlannedService(rows, c.at, added);
        if (c.op == 'd') project::DeletePlannedService(rows, c.at);
        if (c.op == 'e') project::RenumberPlannedRun(rows, c.at, c.value);
        std::vector<int> lcns, services;
        for (const LcnService& r : rows) {
            lcns.push_back(r.lcn);
            services.push_back(r.serviceId == 0xFFFF ? -1 : r.serviceId);
        }
        EXPECT_EQ(lcns, c.expectedLcns) << c.what;
        EXPECT_EQ(services, c.expectedServices) << c.what;
    }
}

TEST(LcnRenumbering, MovingExchangesServicesNotNumbers) {
    std::vector<LcnService> rows = Numbered({1, 2, 8});
    project::SwapPlannedServices(rows, 0, 2);
    EXPECT_EQ(rows[0].lcn, 1);
    EXPECT_EQ(rows[0].serviceId, 2);
    EXPECT_EQ(rows[2].lcn, 8);
    EXPECT_EQ(rows[2].serviceId, 0);
}
