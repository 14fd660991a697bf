// The file list sent to the bus controller, and the LCN table read for it.
#include "project/project_file_info.h"

#include "platform/codepage.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace project;

namespace {

// Builds the expected bytes of a fixed-width text field, the text followed by NUL bytes up to
// size. leftJustified does not cut by default, so a text longer than size would give a longer
// array and overwrite the neighbouring field when a case below patches it in.
QByteArray Field(const char* text, int size) {
    return QByteArray(text).leftJustified(size, '\0');
}

// Copies with memcpy because the offset need not suit an int32_t pointer. The value comes out in
// the byte order of the host, and the caller must leave four bytes from at onwards.
int32_t IntAt(const QByteArray& bytes, int at) {
    int32_t v;
    std::memcpy(&v, bytes.constData() + at, 4);
    return v;
}

TEST(ProjectFileInfo, LayoutAsTheControllerKeepsIt) {
    ProjectFileInfo info;
    info.projectFileName = "Hotel Post.w16";
    info.satelliteNames = {"Astra 19.2E", "Hotbird"};
    info.fileNames = {"Hotel Post.lcn", "Norm B,G.tvn"};
    const QByteArray bytes = info.ToBytes();
    // The satellite table runs from 56 to 536, which is 30 names of 16 bytes, with its count in
    // front at 52. File names start at 540 behind their own count and lie 51 bytes apart, so the
    // second one is at 591.
    ASSERT_EQ(bytes.size(), 1052);
    EXPECT_EQ(bytes.left(52), Field("Hotel Post.w16", 52));
    EXPECT_EQ(IntAt(bytes, 52), 2);
    EXPECT_EQ(bytes.mid(56, 16), Field("Astra 19.2E", 16));
    EXPECT_EQ(bytes.mid(72, 16), Field("Hotbird", 16));
    EXPECT_EQ(bytes.mid(88, 448), QByteArray(448, '\0'));
    EXPECT_EQ(IntAt(bytes, 536), 2);
    EXPECT_EQ(bytes.mid(540, 51), Field("Hotel Post.lcn", 51));
    EXPECT_EQ(bytes.mid(591, 51), Field("Norm B,G.tvn", 51));
    EXPECT_EQ(bytes.mid(642), QByteArray(410, '\0'));

    ProjectFileInfo back;
    ASSERT_TRUE(ProjectFileInfo::FromBytes(bytes, &back));
    EXPECT_EQ(back.projectFileName, info.projectFileName);
    EXPECT_EQ(back.satelliteNames, info.satelliteNames);
    EXPECT_EQ(back.fileNames, info.fileNames);
}

TEST(ProjectFileInfo, RefusesWhatCouldLeaveTheImportFolder) {
    ProjectFileInfo good;
    good.projectFileName = "a.w16";
    good.satelliteNames = {"Astra"};
    good.fileNames = {"a.lcn"};
    const QByteArray base = good.ToBytes();
    // Each case overwrites one field of an otherwise valid image, so a refusal can only come from
    // that field. The two count cases leave the names as they are: a count of 31 or 2 then reaches
    // an entry that is empty, and that alone must refuse the list.
    const struct {
        const char* name;
        int at;
        QByteArray bytes;
    } cases[] = {
        {"project in a parent folder", 0, Field("../a.w16", 52)},
        {"absolute project path", 0, Field("/etc/passwd", 52)},
        {"backslash", 0, Field("..\\a.w16", 52)},
        {"satellite with a folder", 56, Field("x/../../y", 16)},
        {"file name ..", 540, Field("..", 51)},
        {"control character", 540, Field("a\nb", 51)},
        {"project name without terminator", 0, QByteArray(52, 'a')},
        {"satellite without terminator", 56, QByteArray(16, 'b')},
        {"more satellites counted than named", 52, QByteArray::fromHex("1f000000")},
        {"empty file entry", 536, QByteArray::fromHex("02000000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = base;
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        ProjectFileInfo info;
        EXPECT_FALSE(ProjectFileInfo::FromBytes(bytes, &info));
    }
    ProjectFileInfo info;
    EXPECT_FALSE(ProjectFileInfo::FromBytes(base.left(1051), &info));
}

TEST(ProjectFileInfo, CountsAreCutToTheFields) {
    ProjectFileInfo full;
    full.projectFileName = "a.w16";
    // All 30 places are filled, so a count of 31 cut to 30 meets no empty entry, unlike the same
    // count in the refusal cases. The file count of -1 must act as zero and not as a huge unsigned
    // number.
    for (int i = 0; i < 30; ++i)
        full.satelliteNames << QStringLiteral("Sat %1").arg(i);
    QByteArray bytes = full.ToBytes();
    bytes.replace(52, 4, QByteArray::fromHex("1f000000"));  // 31
    bytes.replace(536, 4, QByteArray::fromHex("ffffffff")); // -1
    ProjectFileInfo info;
    ASSERT_TRUE(ProjectFileInfo::FromBytes(bytes, &info));
    EXPECT_EQ(info.satelliteNames.size(), 30);
    EXPECT_TRUE(info.fileNames.isEmpty());
}

// Unit 0 gives two names, since "open", the second "Astra" and the name with a folder are left
// out. Unit 1 adds 16, making 18, and unit 2 has room for 12 more, so "Late 11" is the thirtieth.
TEST(ProjectSatelliteNames, FirstThirtyDistinctNamesInUnitAndInputOrder) {
    ResetProject();
    Header().unitCount = 3;
    auto name = [](int u, int i, const QString& text) {
        platform::SetFieldText(Unit(u).satInputs[i].satelliteName, text);
    };
    name(0, 0, "open");
    name(0, 1, "Astra");
    name(0, 2, "astra"); // another name: compared exactly
    name(0, 3, "Astra");
    name(0, 4, "../Astra");
    for (int i = 0; i < 16; ++i)
        name(1, i, QStringLiteral("Sat %1").arg(i));
    for (int i = 0; i < 16; ++i)
        name(2, i, QStringLiteral("Late %1").arg(i));
    const QStringList names = ProjectSatelliteNames();
    ASSERT_EQ(names.size(), 30);
    EXPECT_EQ(names.mid(0, 3), (QStringList{"Astra", "astra", "Sat 0"}));
    EXPECT_EQ(names.last(), "Late 11");
}

// The same file with CR LF, with LF alone (as editors on Linux write it) and
// with its last line unended: each reads alike.
TEST(LoadLcnFile, ReadsRowsWhateverTheLineEnds) {
    QTemporaryDir dir;
    // LoadLcnFile takes its place from projectPath: p.w16 leads to p.lcn in the same folder. That
    // table does not exist yet, and a missing one counts as zero rows.
    projectPath = dir.filePath("p.w16");
    EXPECT_EQ(LoadLcnFile(), 0);
    // With "h" as the format the three ids are read as hexadecimal, 1f as 31, while the channel
    // number 1005 stays decimal. The "short" line gives no row and leaves no gap, so the line
    // starting with 800 becomes rows[1].
    const QByteArray crLf = "[LCN-Mode]\r\n1\r\n[ID-Format]\r\nh\r\n[LCN-Tab]\r\n"
                            "1005;1f;85;2afe;1;Das Erste\r\n"
                            "short\r\n"
                            "800;0001;0002;0003;2\r\n";
    QByteArray lf = crLf;
    lf.replace("\r\n", "\n");
    for (const QByteArray& bytes : {crLf, lf, lf.chopped(1)}) {
        SCOPED_TRACE(bytes.toStdString());
        QFile file(dir.filePath("p.lcn"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        ASSERT_EQ(LoadLcnFile(), 2);
        EXPECT_EQ(lcnTable.mode, 1);
        EXPECT_EQ(lcnTable.rows[0].lcn, 1005);
        EXPECT_EQ(lcnTable.rows[0].tsid, 0x1f);
        EXPECT_EQ(lcnTable.rows[0].onid, 0x85);
        EXPECT_EQ(lcnTable.rows[0].serviceId, 0x2afe);
        EXPECT_EQ(lcnTable.rows[0].type, 1);
        EXPECT_EQ(lcnTable.rows[1].lcn, 800);
        EXPECT_EQ(lcnTable.rows[1].serviceId, 3);
        EXPECT_EQ(lcnTable.rows[1].type, 0); // no ';' after the type
    }
}

} // namespace
