/*
 * Builds project files byte by byte, loads them and compares the global project state with what
 * was planted at known offsets. Most images come from a chain of section tags and zero-filled
 * records in which only the bytes under test are set; others are saved from the global state and
 * then loaded again or cut. The cases cover the current layout, the conversion of older versions,
 * refusals that must leave the open project untouched, and damage that is reported while the rest
 * still loads. Since the state is global, values left by one load can show in the next unless a
 * test resets or overwrites them.
 */
#include "project_file_fixture.h"

#include "platform/codepage.h"
#include "project/pc_settings.h"
#include "project/project_document.h"
#include "tests/support/message_boxes.h"

#include <QDir>
#include <cstring>

using namespace project;
using namespace project_file_fixture;

namespace {

// Gives raw access to a unit record, for checks at file offsets such as 455 or 519 that mark where
// an older, shorter record ended.
const uint8_t* UnitBytes(int u) {
    return reinterpret_cast<const uint8_t*>(&Unit(u));
}

// The two texts differ only in the '!' before the last line. The first belongs to input without a
// usable project header, the second to a header whose version is not supported.
const char kNotAProject[] = "This software version does not support\n\n!the selected configuration file!";
const char kOldVersion[] = "This software version does not support\n\nthe selected configuration file!";

// Builds the 824-byte header with the version in byte 0 and the unit count at 128, low byte first.
// The extra pairs are applied afterwards and overwrite in place, so they may replace the count
// too, as the case with 21 units does. Offset plus length must stay within 824, or the header
// would grow and shift what follows.
QByteArray Header824(uint8_t version, int units,
                     std::initializer_list<std::pair<int, QByteArray>> more = {}) {
    QByteArray h = Block(824, {{0, QByteArray(1, char(version))}, {128, Le32(uint32_t(units))}});
    for (const auto& [offset, bytes] : more)
        h.replace(offset, bytes.size(), bytes);
    return h;
}

// A file of the current layout (versions 85 and above) with `units` units.
FileImage ModernFile(uint8_t version, int units,
                     std::initializer_list<std::pair<int, QByteArray>> header = {}) {
    // Tags count units and slots from 1 while the accessors count from 0: the card named "P28" is
    // read back as Card(1, 7). The bus-controller section is repeated behind each unit, so a file
    // with no units has none. The trailer is left to the caller, which can then append more
    // sections or choose the program version.
    FileImage f;
    f.Tag("[Projektdaten]", false).Raw(Header824(version, units, header));
    for (int u = 1; u <= units; ++u) {
        f.Tag(UnitTag(u)).Raw(Block(636, {{0, "\x02"}, {453, "Einheit " + QByteArray::number(u)}}));
        for (int s = 1; s <= 8; ++s)
            f.Tag(CardTag(u, s)).Raw(Block(1616, {{0, "P" + QByteArray::number(u * 10 + s)}}));
        f.Tag(MultiswitchTag(u))
            .Raw(Block(56, {{0, QByteArray(1, char(u))}}))
            .Tag("[Buscontroller]")
            .Raw(Block(510, {{0, "\x03\x03"}}));
    }
    f.Tag("[P911]").Raw(Block(1440, {{0, "\x20"}}));
    f.Tag("[SW-Informationen]").Raw(Block(920, {{0, "\x12\x34"}}));
    return f;
}

// Marks a project that a refused load must leave alone.
void PlantCurrentProject() {
    // The values differ from what a completed load leaves behind. projectModified is 1 because a
    // load sets it to 0, so a refusal that comes after the state was already touched shows up in
    // ExpectCurrentProjectKept.
    ResetProject();
    Header().unitCount = 1;
    platform::SetFieldText(Card(0, 0).programNameA, "vorher");
    projectPath = QStringLiteral("/projekte/vorher.w16");
    untitled = 0;
    projectModified = 1;
}

void ExpectCurrentProjectKept() {
    EXPECT_STREQ(Card(0, 0).programNameA, "vorher");
    EXPECT_EQ(Header().unitCount, 1);
    EXPECT_EQ(projectPath, QStringLiteral("/projekte/vorher.w16"));
    EXPECT_EQ(untitled, 0);
    EXPECT_EQ(projectModified, 1);
    EXPECT_EQ(ProjectTitle(QStringLiteral("T")), QStringLiteral("T - [ /projekte/vorher.w16 ]"));
}

TEST_F(ProjectFileTest, CurrentFileLoadsEveryPart) {
    // Byte 276 is the splitter count. Byte 258 is 0x81: its low seven bits give 1, which is
    // expected as the zero-based currentUnit, and the display flag of that unit sits one place
    // higher, at displayFlags[2].
    FileImage f = ModernFile(86, 2, {{276, "\x01"}, {258, "\x81"}});
    f.Trailer();
    int loadedCalls = 0;
    FileHooks().projectLoaded = [&] { ++loadedCalls; };
    ASSERT_EQ(LoadProjectFile(Write("p.w16", f.bytes)), 1);
    EXPECT_EQ(Header().unitCount, 2);
    EXPECT_STREQ(Unit(1).unitDescription, "Einheit 2");
    EXPECT_STREQ(Card(1, 7).programNameA, "P28");
    EXPECT_EQ(Unit(1).multiswitchData[0], 2);
    EXPECT_EQ(BusController().controllerType, 3);
    EXPECT_EQ(g_project.splitters[0].busAddress, 0x20);
    EXPECT_EQ(g_project.unitIdent[0].firmwareVersion[1], 0x34);
    EXPECT_EQ(projectPath, PathOf("p.w16"));
    EXPECT_EQ(untitled, 0);
    EXPECT_EQ(projectIsNew, 0);
    EXPECT_EQ(projectModified, 0);
    EXPECT_EQ(currentUnit, 1);
    EXPECT_EQ(displayFlags[2], 1);
    EXPECT_EQ(displayFlags[1], 0);
    EXPECT_EQ(unitSettingsChanged, 1);
    EXPECT_EQ(loadedCalls, 1);
}

TEST_F(ProjectFileTest, LoadClearsWhatTheFileDoesNotHold) {
    // Plants leftovers in a third unit and in the tables behind the units, then loads a file with
    // no units at all. What belongs to units must be gone afterwards, even though no section of
    // the file overwrites it.
    Header().unitCount = 3;
    Card(2, 0).cardType = 0x30;
    Extended(2, 0).camInfo[0] = 1;
    g_project.unitStatus[0].bytes[128] = 1;
    g_project.outputStreamCount = 5;
    BusController().bytes()[200] = 0x42;
    g_project.splitters[3].busAddress = 34;
    FileImage f;
    f.Tag("[Projektdaten]", false).Raw(Header824(86, 0)).Trailer();
    ASSERT_EQ(LoadProjectFile(Write("leer.w16", f.bytes)), 1);
    EXPECT_EQ(Card(2, 0).cardType, 0);
    EXPECT_EQ(Extended(2, 0).camInfo[0], 0);
    EXPECT_EQ(g_project.unitStatus[0].bytes[128], 0);
    EXPECT_EQ(g_project.outputStreamCount, 0);
    // Without a unit there is no bus-controller section; no splitters either here.
    EXPECT_EQ(BusController().bytes()[200], 0x42);
    EXPECT_EQ(g_project.splitters[3].busAddress, 34);
    EXPECT_EQ(displayFlags[1], 0);
    EXPECT_EQ(currentUnit, 0);
}

TEST_F(ProjectFileTest, PlaceholderTextsOfOldFilesAreRenamed) {
    FileImage f;
    f.Tag("[Projektdaten]", false).Raw(Header824(86, 1)).Tag(UnitTag(1));
    // Satellite inputs are 28 bytes apart from offset 4, so 4 + 28 * 15 = 424 is the last of the
    // 16. Renaming the first and the last shows that the whole range is covered, and input 1 shows
    // that a real name stays.
    f.Raw(Block(636, {{4, "unbelegt"}, {4 + 28 * 15, "unbelegt"}, {4 + 28, "Astra 19.2"}}));
    f.Tag(CardTag(1, 1)).Raw(Block(1616, {{21, "frei"}, {827, "frei"}}));
    f.Tag(CardTag(1, 2)).Raw(Block(1616, {{21, "FREI"}}));
    for (int s = 3; s <= 8; ++s)
        f.Tag(CardTag(1, s)).Raw(Block(1616));
    ASSERT_EQ(LoadProjectImage(f.bytes, PathOf("x.w16")), 1);
    EXPECT_STREQ(Unit(0).satInputs[0].satelliteName, "open");
    EXPECT_STREQ(Unit(0).satInputs[15].satelliteName, "open");
    EXPECT_STREQ(Unit(0).satInputs[1].satelliteName, "Astra 19.2");
    EXPECT_STREQ(Card(0, 0).outputChannel, "free");
    EXPECT_STREQ(Card(0, 0).outputChannelB, "free");
    EXPECT_STREQ(Card(0, 1).outputChannel, "FREI"); // exactly "frei" only
}

TEST_F(ProjectFileTest, DeviceParameterPromptFollowsTheSlotsOfTheUnitType) {
    // Each row puts one card into one slot. The pair with unit type Q5 marks the limit: the same
    // card raises the prompt in slot 4 but not in slot 5, which lies outside the slots looked at
    // for that type. A card whose parameters are already stored raises none.
    struct Case {
        uint8_t unitType;
        int slot;
        uint8_t cardType;
        uint8_t stored;
        int pending;
    } cases[] = {
        {kUnitTypeQ8, 7, 0x57, 0, 1},       {kUnitTypeQ8, 7, 0x57, 1, 0}, {kUnitTypeQ5, 4, 0xF7, 0, 1},
        {kUnitTypeQ5, 5, 0xF7, 0, 0},       {kUnitTypeP1, 1, 0x90, 0, 0}, {kUnitTypeQ2Twin, 1, 0xD0, 0, 1},
        {kUnitTypeExternal, 0, 0x57, 0, 0}, {kUnitTypeQ8, 0, 0x56, 0, 0},
    };
    for (const Case& c : cases) {
        ResetProject();
        Header().unitCount = 1;
        Unit(0).unitType = c.unitType;
        Card(0, c.slot).cardType = c.cardType;
        Card(0, c.slot).deviceParamsStored = c.stored;
        const QByteArray image = SaveTo("d.w16");
        // Neither value is a possible result here, so a pending state of 0 proves that the load
        // wrote it and did not just leave it alone. They are set after SaveTo, right before the
        // load under test.
        deviceParamsPromptPending = 7;
        deviceParamsPromptTicks = 3;
        ASSERT_EQ(LoadProjectImage(image, PathOf("d.w16")), 1);
        EXPECT_EQ(deviceParamsPromptPending, c.pending) << int(c.unitType) << " " << c.slot;
        EXPECT_EQ(deviceParamsPromptTicks, 0);
    }
}

// A unit header met again within 1000 bytes behind the first one wins, unless
// the fifth byte behind it opens the next section (an empty unit section).
TEST_F(ProjectFileTest, RepeatedUnitHeaderNearbyIsPreferred) {
    struct Case {
        const char* name;
        int firstBytes; // the second header starts firstBytes + 2 behind the first one's line end
        bool secondEmpty;
        const char* description;
    } cases[] = {
        {"second right behind", 636, false, "zweite"},
        {"second at +1000", 998, false, "zweite"},
        {"second at +1001", 999, false, "erste"},
        {"second is empty", 636, true, "erste"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileImage f;
        f.Tag("[Projektdaten]", false).Raw(Header824(86, 1));
        // The 2 in the distance is the CR LF in front of the second tag: 998 + 2 = 1000 is still
        // near enough, 999 + 2 = 1001 is not. The text at 453 tells which of the two records was
        // taken.
        f.Tag(UnitTag(1)).Raw(Block(c.firstBytes, {{0, "\x02"}, {453, "erste"}}));
        f.Tag(UnitTag(1));
        // Without a record the next tag follows at once. Behind the closing bracket come CR LF, CR
        // LF and then '[' as the fifth byte, which marks the second section as empty, so the first
        // record has to be used.
        if (!c.secondEmpty) f.Raw(Block(636, {{0, "\x02"}, {453, "zweite"}}));
        for (int s = 1; s <= 8; ++s)
            f.Tag(CardTag(1, s)).Raw(Block(1616, {{0, "C" + QByteArray::number(s)}}));
        f.Tag(MultiswitchTag(1)).Raw(Block(56)).Tag("[Buscontroller]").Raw(Block(510));
        testing_support::ScriptedMessageBoxes boxes;
        ASSERT_EQ(LoadProjectImage(f.bytes, PathOf("u.w16")), 1);
        EXPECT_STREQ(Unit(0).unitDescription, c.description);
        // The cards must be found whichever unit header was chosen, so the choice may not leave
        // the reader behind the first card section.
        EXPECT_STREQ(Card(0, 0).programNameA, "C1");
        EXPECT_STREQ(Card(0, 7).programNameA, "C8");
    }
}

TEST_F(ProjectFileTest, StoredUnitAboveTwentyShowsTheFirst) {
    // 0x80 | 25 has 25 in its low seven bits, more than the 20 units a project can hold. Used as
    // an index it would point past the units, so the load falls back to unit 0.
    FileImage f = ModernFile(86, 1, {{258, QByteArray(1, char(0x80 | 25))}});
    ASSERT_EQ(LoadProjectImage(f.bytes, PathOf("x.w16")), 1);
    EXPECT_EQ(currentUnit, 0);
    EXPECT_EQ(displayFlags[1], 1);
}

TEST_F(ProjectFileTest, PasswordFieldsAreCleanedOnLoad) {
    // Version 83 loses the stored login; any version drops a bad savePassword.
    const QByteArray login = Block(32, {{0, "admin"}, {16, "pw"}});
    // The login is 16 bytes of user at 781 and the password behind it at 797; the flag at 816 is a
    // four-byte number. The flag of 1 survives although the login of version 83 is emptied, so the
    // two are handled apart. A flag of 2 is neither 0 nor 1 and becomes 0, while the login of
    // version 86 stays.
    ASSERT_EQ(LoadProjectImage(ModernFile(83, 0, {{781, login}, {816, Le32(1)}}).bytes, PathOf("a.w16")), 1);
    EXPECT_STREQ(Header().controllerUser, "");
    EXPECT_STREQ(Header().controllerPasswordSaved, "");
    EXPECT_EQ(Header().savePassword, 1);
    ASSERT_EQ(LoadProjectImage(ModernFile(86, 0, {{781, login}, {816, Le32(2)}}).bytes, PathOf("b.w16")), 1);
    EXPECT_STREQ(Header().controllerUser, "admin");
    EXPECT_EQ(Header().savePassword, 0);
    // The entered state belongs to the project that was open before, so loading another one must
    // take it back.
    writePasswordEntered = 1;
    ASSERT_EQ(LoadProjectImage(ModernFile(86, 0).bytes, PathOf("c.w16")), 1);
    EXPECT_EQ(writePasswordEntered, 0);
}

TEST_F(ProjectFileTest, OnlyPlainNormNamesReachTheChannelTable) {
    QStringList applied;
    FileHooks().applyTvNorm = [&](const QString& name) { applied << name; };
    // All four files load; a bad name costs only the call to the hook. A name with folder parts
    // must not get that far, and an empty one asks for no table at all.
    for (const char* name : {"Norm I", "../../etc/passwd", "", "a\\b"})
        ASSERT_EQ(LoadProjectImage(ModernFile(86, 0, {{760, name}}).bytes, PathOf("n.w16")), 1);
    EXPECT_EQ(applied, QStringList{QStringLiteral("Norm I")});
}

// ---------------------------------------------------------------- older versions

// Version 53, the older ten-unit planning unit: shorter unit and card
// sections, a 71-byte bus controller and a header whose tail sits 20 bytes lower.
TEST_F(ProjectFileTest, Version53FileIsConverted) {
    // The old tail covers offsets 227 to 289 and must land at 247 to 309. A running pattern from
    // 0x80 upwards makes a shift by a wrong distance visible at both ends, where 0x80 and 0x80 +
    // 62 are expected.
    QByteArray oldTail(63, '\0');
    for (int i = 0; i < 63; ++i)
        oldTail[i] = char(0x80 + i);
    // Old offsets 244 and 245 hold the width 100, low byte first. After the move by 20 the value
    // is expected as 116, so the conversion also adds 16 to it.
    oldTail[244 - 227] = 100; // becomes the unit window's width (offset 264)
    oldTail[245 - 227] = 0;
    oldTail[256 - 227] = 2; // becomes splitterCount (offset 276)
    QByteArray addresses;
    // Twenty addresses are stored, but this version had ten units. The first ten must survive as 1
    // to 10, and the rest, here 11 to 20, must be replaced by 241.
    for (int u = 1; u <= 20; ++u)
        addresses += char(u);
    FileImage f;
    f.Tag("[Projektdaten]", false).Raw(Header824(53, 2, {{166, addresses}, {227, oldTail}}));
    for (int u = 1; u <= 2; ++u) {
        f.Tag(UnitTag(u)).Raw(Block(520, {{0, "\x02"}, {453, "Q10"}, {519, "\x5E"}}));
        for (int s = 1; s <= 8; ++s) {
            // 728 bytes: the old record up to its channel-B block at 257-727.
            QByteArray card =
                Block(728, {{0, "Alt"}, {21, "frei"}, {26, "\x20"}, {257, Fill(471, char(0x40 + s))}});
            f.Tag(CardTag(u, s)).Raw(card);
        }
        f.Tag(MultiswitchTag(u)).Raw(Block(56, {{0, "\x09"}}));
        f.Tag("[Buscontroller]").Raw(Block(71, {{0, "\x01\x02"}, {70, "\x71"}}));
    }
    BusController().bytes()[71] = 0xEE; // beyond the old record: kept
    const QString q10 = Write("alt.q10", f.bytes);
    ASSERT_EQ(LoadProjectFile(q10), 1);

    const uint8_t* h = reinterpret_cast<const uint8_t*>(&Header());
    EXPECT_EQ(h[247], 0x80);
    EXPECT_EQ(h[309], 0x80 + 62);
    EXPECT_EQ(Header().unitWindowRect[2], 116);
    EXPECT_EQ(Header().splitterCount, 2);
    for (int u = 0; u < 10; ++u)
        EXPECT_EQ(Header().busAddress[u], u + 1);
    for (int u = 10; u < 20; ++u)
        EXPECT_EQ(Header().busAddress[u], 241);
    // The path is changed to the new extension at load time, which is what lets the later save
    // leave the old file alone.
    EXPECT_EQ(projectPath, PathOf("alt.w16"));

    for (int u = 0; u < 2; ++u) {
        EXPECT_EQ(UnitBytes(u)[519], 0x5E);
        EXPECT_EQ(Unit(u).multiswitchData[0], 9) << u;
        for (int s = 0; s < 8; ++s) {
            const uint8_t* c = Card(u, s).bytes();
            // The file wrote 0x40 + s with s from 1, so slot 0 here carries 0x41. The block moves
            // from 257 to 806, and its first 248 bytes, up to 1053, stay there. Of the old place
            // 257 to 575 is cleared, so from 576 on the former bytes are still seen.
            const char mark = char(0x41 + s);
            EXPECT_STREQ(Card(u, s).programNameA, "Alt");
            EXPECT_STREQ(Card(u, s).outputChannel, "free");
            EXPECT_EQ(c[806], mark) << u << s;
            EXPECT_EQ(c[1053], mark);
            EXPECT_EQ(c[1054], 0); // part of the moved block is cleared again
            EXPECT_EQ(c[1387], 0);
            EXPECT_EQ(c[257], 0);
            EXPECT_EQ(c[575], 0);
            EXPECT_EQ(c[576], mark); // the rest of the old block stays
        }
    }
    EXPECT_EQ(BusController().bytes()[70], 0x71);
    EXPECT_EQ(BusController().bytes()[71], 0xEE);

    // A later save writes the w16 file beside the old one.
    ASSERT_EQ(SaveProjectFile(), 1);
    EXPECT_EQ(ReadAll(q10), f.bytes);
    EXPECT_TRUE(QFile::exists(PathOf("alt.w16")));
}

QByteArray Unit456() {
    // The last byte, 455, is marked so that a head read too short shows up.
    return Block(456, {{0, "\x04"}, {455, "\x45"}});
}

// Versions 64 to 70: the card's channel-B and second block sat lower.
TEST_F(ProjectFileTest, Versions64To70CardsAreConverted) {
    // The two ends of the range are tried. Both go through the same card conversion but differ in
    // the splitters, which are read from version 69 on.
    for (uint8_t version : {64, 70}) {
        FileImage f;
        f.Tag("[Projektdaten]", false).Raw(Header824(version, 2));
        for (int u = 1; u <= 2; ++u) {
            f.Tag(UnitTag(u)).Raw(Unit456());
            for (int s = 1; s <= 8; ++s)
                f.Tag(CardTag(u, s))
                    .Raw(Block(
                        941,
                        {{0, "Prog"}, {26, "\x30"}, {489, Fill(235, '\x11')}, {724, Fill(217, '\x22')}}));
            f.Tag(MultiswitchTag(u)).Raw(Block(56)).Tag("[Buscontroller]").Raw(Block(366, {{0, "\x07"}}));
        }
        f.Tag("[P911]").Raw(Block(1440, {{0, "\x25"}}));
        // A load that reads no splitters keeps the old ones, so without this line version 64 could
        // see a value left from before.
        g_project.splitters[0].busAddress = 0;
        ASSERT_EQ(LoadProjectImage(f.bytes, PathOf("v.w16")), 1) << int(version);
        for (int u = 0; u < 2; ++u) {
            for (int s = 0; s < 8; ++s) {
                const uint8_t* c = Card(u, s).bytes();
                EXPECT_STREQ(Card(u, s).programNameA, "Prog");
                EXPECT_EQ(Card(u, s).cardType, 0x30);
                // The block of 235 bytes moves from 489 to 806 and ends at 1040; the one of 217
                // bytes moves from 724 to 1042 and ends at 1258. Bytes 554 to 805, which are then
                // cleared, include the start of the second block's old place. Clearing them before
                // the copy would leave zeros at 1040 and 1042.
                EXPECT_EQ(c[806], 0x11);
                EXPECT_EQ(c[1040], 0x11);
                EXPECT_EQ(c[1042], 0x22);
                EXPECT_EQ(c[1258], 0x22); // taken from where the old layout had it
                EXPECT_EQ(c[554], 0);
                EXPECT_EQ(c[805], 0);
                EXPECT_EQ(c[1364], 0);
                EXPECT_EQ(c[1615], 0);
                EXPECT_EQ(c[553], 0x11);
            }
            EXPECT_EQ(UnitBytes(u)[455], 0x45);
        }
        EXPECT_EQ(g_project.splitters[0].busAddress, version >= 69 ? 0x25 : 0) << int(version);
    }
}

// The bus-controller record by version, read after each of two units. The
// sections have the sizes of their versions: 71 bytes before 67, 366 up to 70,
// 358 in 71 and 72 (the reader takes 510 and clears what lies behind the old
// record, up to byte 508), 510 from 73 on.
TEST_F(ProjectFileTest, BusControllerRecordByVersion) {
    struct Case {
        uint8_t version;
        int fileBytes;
        int clearFrom;
        int clearTo;
    } cases[] = {
        {66, 71, -1, -1},    {67, 366, 214, 357}, {70, 366, 214, 357}, {71, 358, 358, 508},
        {72, 358, 358, 508}, {73, 510, -1, -1},   {86, 510, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        FileImage f;
        f.Tag("[Projektdaten]", false).Raw(Header824(c.version, 2));
        for (int u = 1; u <= 2; ++u) {
            f.Tag(UnitTag(u)).Raw(c.version >= 85 ? Block(636, {{0, "\x04"}}) : Unit456());
            for (int s = 1; s <= 8; ++s)
                f.Tag(CardTag(u, s))
                    .Raw(Block(c.version <= 70 ? 941 : 1616, {{0, "K" + QByteArray::number(u * 10 + s)}}));
            f.Tag(MultiswitchTag(u)).Raw(Block(56, {{0, QByteArray(1, char(u))}}));
            // Unit 1 writes 0xB1 and unit 2 writes 0xB2 over it, so 0xB2 in the result proves that
            // the second record was the last one read.
            f.Tag("[Buscontroller]").Raw(Fill(c.fileBytes, char(0xB0 + u)));
        }
        // From 69 on the splitters follow; byte 141 is what a 510-byte read
        // of a 358-byte record reaches behind "\r\n[P911]\r\n".
        f.Tag("[P911]").Raw(Block(1440, {{0, "\x26"}, {141, "\x5C"}}));
        // 0xEE stands for bytes that no read or clearing has touched. It must still be there
        // behind byte 70 for version 66 and behind byte 365 for versions 67 to 70.
        std::memset(BusController().bytes(), 0xEE, 510);
        g_project.splitters[0].busAddress = 0;
        testing_support::ScriptedMessageBoxes boxes; // no damage reported
        ASSERT_EQ(LoadProjectImage(f.bytes, PathOf("b.w16")), 1);
        const uint8_t* b = BusController().bytes();
        const int readBytes = c.version < 67 ? 71 : c.version <= 70 ? 366 : 510;
        for (int i = 0; i < 510; ++i) {
            // The rules apply in order and later ones win. For version 71 a read of 510 bytes
            // takes 358 of the record, 10 of the "[P911]" line with its line ends and 142 of the
            // splitters. Clearing stops at 508, so byte 509 still shows splitter byte 141, since
            // 358 + 10 + 141 = 509.
            uint8_t want = i < std::min(readBytes, c.fileBytes) ? 0xB2 : i < readBytes ? 0 : 0xEE;
            if (i >= c.clearFrom && i <= c.clearTo) want = 0;
            if (i == 509 && c.fileBytes == 358) want = 0x5C;
            ASSERT_EQ(b[i], want) << "byte " << i;
        }
        // Both units and the splitters were found whatever the step-backs did.
        EXPECT_EQ(UnitBytes(1)[0], 0x04);
        EXPECT_STREQ(Card(1, 0).programNameA, "K21");
        EXPECT_STREQ(Card(1, 7).programNameA, "K28");
        EXPECT_EQ(Unit(1).multiswitchData[0], 2);
        EXPECT_EQ(g_project.splitters[0].busAddress, c.version >= 69 ? 0x26 : 0);
    }
}

// Unit head sizes and the sections that came with later versions.
TEST_F(ProjectFileTest, UnitHeadAndLaterSectionsByVersion) {
    struct Case {
        uint8_t version;
        int headBytes;
        bool ident;
    } cases[] = {{80, 456, false}, {84, 456, false}, {85, 636, true}, {90, 636, true}};
    for (const Case& c : cases) {
        FileImage f;
        f.Tag("[Projektdaten]", false).Raw(Header824(c.version, 1));
        // The section has 636 bytes in every version here, so only the reader decides how many
        // count. For version 84 it must stop after 456, leaving byte 456 at the zero that a
        // cleared project holds.
        f.Tag(UnitTag(1)).Raw(Fill(636, '\x33'));
        for (int s = 1; s <= 8; ++s)
            f.Tag(CardTag(1, s)).Raw(Block(1616, {{0, "C"}}));
        f.Tag(MultiswitchTag(1)).Raw(Block(56)).Tag("[Buscontroller]").Raw(Block(510));
        f.Tag("[P911]").Raw(Block(1440, {{0, "\x21"}}));
        f.Tag("[Netzsegmentnamen]").Raw(Le32(24));
        for (int i = 0; i < 24; ++i)
            f.Raw("\r\n").Raw(Block(31, {{0, "Seg " + QByteArray::number(i)}}));
        f.Tag("[Netzsegmentzuordnung]").Raw(Block(6560, {{0, "\x05"}}));
        f.Tag("[SW-Informationen]").Raw(Block(920, {{2, "\x77"}}));
        f.Trailer();
        ResetProject();
        // Starts without the bit, so finding 0x08 afterwards shows that this load set it.
        cardSetupOptions = 0;
        ASSERT_EQ(LoadProjectImage(f.bytes, PathOf("v.w16")), 1) << int(c.version);
        const uint8_t* unit = UnitBytes(0);
        EXPECT_EQ(unit[c.headBytes - 3], 0x33);
        EXPECT_EQ(unit[c.headBytes], 0) << "byte behind the head";
        EXPECT_EQ(Card(0, 0).programNameA[0], 'C'); // slot 1 comes from its own section
        EXPECT_EQ(g_project.splitters[0].busAddress, 0x21);
        EXPECT_EQ(cardSetupOptions & 0x08, 0x08);
        EXPECT_STREQ(g_project.segmentNames.names[23], "Seg 23");
        EXPECT_EQ(g_project.segmentAssignment.bytes[0], 5);
        // The identification section is present in each file, but versions before 85 must pass
        // over it. Its byte 2 is the first reserved byte of the first unit.
        EXPECT_EQ(g_project.unitIdent[0].reserved[0], c.ident ? 0x77 : 0) << int(c.version);
    }
}

// ---------------------------------------------------------------- refusals

TEST_F(ProjectFileTest, RefusedFilesLeaveTheProjectAlone) {
    // Versions 52, 54 and 63 surround what is accepted, which is 53 alone and then 64 onwards.
    // 0x15 is 21 splitters, one more than there is room for, and 0xFFFFFFFF is -1 when the count
    // is read as signed, so a check of the upper limit alone would let it pass.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* box;
    } cases[] = {
        {"text", "Kein Projekt", kNotAProject},
        {"empty", "", kNotAProject},
        {"no header", "[Store information]\r\nVersion: 7.10\r\n", kNotAProject},
        {"v52", ModernFile(52, 0).bytes, kOldVersion},
        {"v54", ModernFile(54, 0).bytes, kOldVersion},
        {"v63", ModernFile(63, 0).bytes, kOldVersion},
        {"21 units", ModernFile(86, 0, {{128, Le32(21)}}).bytes, "The project file is damaged!"},
        {"negative units", ModernFile(86, 0, {{128, Le32(0xFFFFFFFF)}}).bytes,
         "The project file is damaged!"},
        {"21 splitters", ModernFile(86, 0, {{276, "\x15"}}).bytes, "The project file is damaged!"},
        {"short header", QByteArray("[Projektdaten]\r\n") + Block(800), "The project file is damaged!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Planted anew for each case, so that one refusal that does change the project cannot hide
        // or cause a failure in the next.
        PlantCurrentProject();
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QString::fromLatin1(c.box), platform::IDOK, QStringLiteral("File Error!"));
        EXPECT_EQ(LoadProjectFile(Write("r.w16", c.bytes)), 0);
        ExpectCurrentProjectKept();
    }
}

TEST_F(ProjectFileTest, UnopenableFileLeavesTheProjectAlone) {
    PlantCurrentProject();
    int paneUpdates = 0;
    FileHooks().updateInterfacePane = [&] { ++paneUpdates; };
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Cannot open project file!"), platform::IDOK, QStringLiteral("File Error!"));
    EXPECT_FALSE(OpenProject(PathOf("fehlt.w16")));
    ExpectCurrentProjectKept();
    // The pane is refreshed once even when nothing was opened.
    EXPECT_EQ(paneUpdates, 1);
}

// A path longer than the recent list gives back would be cut to a different file.
TEST_F(ProjectFileTest, PathTooLongForTheProjectPathIsNotOpened) {
    // The length is spread over two folders and a file name because common file systems limit a
    // single name to 255 bytes.
    const QString folder = dir.filePath(QString(200, u'd') + u'/' + QString(200, u'e'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QString(100, u'p') + ".w16");
    ASSERT_GT(path.size(), kMaxRecentPathLength);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content is a valid project, so the refusal can only come from the length of the path.
    file.write(ModernFile(86, 1).bytes);
    file.close();
    PlantCurrentProject();
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The path is too long!"), platform::IDOK, QStringLiteral("File Error!"));
    EXPECT_FALSE(OpenProject(path));
    ExpectCurrentProjectKept();
}

TEST_F(ProjectFileTest, NewerProgramVersionAsksFirst) {
    const QString question = QStringLiteral(
        "The selected configuration file was store with a newer\nversion of the Trimvo Software (Ver. "
        "%1)!\n\n"
        "Attention, configuration parameter can go lost!\n\nLoad configuration file nevertheless?");
    // The cases behave as for a running version 7.10. The parts are compared as whole numbers, so
    // 7.9 is older than 7.10 and 7.1x is older as well, since 1 is less than 10. A letter counts
    // only when both numbers are equal, as with 7.10b. The question shows the second number with
    // two digits, 8.0 as 8.00.
    struct Case {
        const char* version;
        const char* shown; // nullptr: no question
    } cases[] = {
        {"7.11", "7.11"}, {"7.10b", "7.10b"}, {"8.0", "8.00"},   {"7.10", nullptr},
        {"7.9", nullptr}, {"6.99x", nullptr}, {"7.1x", nullptr}, {"7.10bb", "7.10bb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        FileImage f = ModernFile(86, 1);
        f.Trailer(c.version);
        const QString path = Write("neu.w16", f.bytes);
        if (c.shown) {
            PlantCurrentProject();
            {
                // Lives in a block of its own, so that this script with the answer No is gone
                // before the one with Yes is set up for the same file.
                testing_support::ScriptedMessageBoxes boxes;
                boxes.Expect(question.arg(QString::fromLatin1(c.shown)), platform::IDNO,
                             QStringLiteral("Version conflict!"));
                EXPECT_EQ(LoadProjectFile(path), 0);
            }
            ExpectCurrentProjectKept();
            testing_support::ScriptedMessageBoxes boxes;
            boxes.Expect(question.arg(QString::fromLatin1(c.shown)), platform::IDYES);
            EXPECT_EQ(LoadProjectFile(path), 1);
        } else {
            testing_support::ScriptedMessageBoxes boxes;
            EXPECT_EQ(LoadProjectFile(path), 1);
        }
        EXPECT_EQ(projectPath, path);
    }
}

// ---------------------------------------------------------------- damage

TEST_F(ProjectFileTest, OversizedSectionsAreSkippedWithAMessage) {
    // The parameter length is the last three of its four bytes, high byte first: 00 7C FD is
    // 31997, and with those four bytes it makes 32001, one too many for the buffer. The document
    // length has four bytes, low byte first, and 32000 is one above its limit. The huge values
    // catch a sum that wraps round.
    struct Case {
        const char* name;
        uint8_t cardType;
        const char* tag;
        QByteArray lengthBytes;
    } cases[] = {
        {"R_Tab 31997", 0xF8, "-R_Tab", QByteArray("\x03\x00\x7C\xFD", 4)},
        {"R_Tab 2^24-1", 0x6E, "-R_Tab", QByteArray("\x03\xFF\xFF\xFF", 4)},
        {"XML_Tab 32000", 0xC6, "-XML_Tab", Le32(32000)},
        {"XML_Tab 2^32-1", 0xCE, "-XML_Tab", Le32(0xFFFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileImage f;
        f.Tag("[Projektdaten]", false).Raw(Header824(86, 1)).Tag(UnitTag(1)).Raw(Block(636));
        f.Tag(CardTag(1, 1)).Raw(Block(1616, {{26, QByteArray(1, char(c.cardType))}}));
        // Only 100 bytes follow, whatever the length claims. The reader must therefore look for
        // the next tag and not jump ahead by the stored length, or slots 2 to 8 would be lost.
        f.Tag(CardTag(1, 1, c.tag)).Raw(c.lengthBytes).Raw(Fill(100, 'x'));
        for (int s = 2; s <= 8; ++s)
            f.Tag(CardTag(1, s)).Raw(Block(1616, {{0, "ok"}}));
        f.Tag(MultiswitchTag(1)).Raw(Block(56)).Tag("[Buscontroller]").Raw(Block(510));
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The project file is damaged!"), platform::IDOK,
                     QStringLiteral("File Error!"));
        ASSERT_EQ(LoadProjectImage(f.bytes, PathOf("d.w16")), 1);
        EXPECT_TRUE(boxes.Shown().back().text.contains(QString::fromLatin1(c.tag)));
        EXPECT_EQ(Card(0, 0).cardType, c.cardType);
        EXPECT_STREQ(Card(0, 7).programNameA, "ok");
        // Nothing was kept for the skipped section: the save writes an empty one.
        const QByteArray saved = SaveTo("d2.w16");
        EXPECT_FALSE(saved.contains(Fill(100, 'x')));
    }
}

// The largest sections a 32000-byte buffer takes: 4 + 31996 bytes of
// parameter message, 31999 bytes of document. They load and save unchanged.
TEST_F(ProjectFileTest, LargestSectionsThatFitAreKeptWhole) {
    // The result is compared as a whole, so the sections stand here in the order and with the
    // sizes that the save writes. Card type 0xCB brings all three additional sections with it.
    FileImage f;
    f.Tag("[Projektdaten]", false)
        .Raw(Block(824, {{0, "\x56"}, {128, Le32(1)}}))
        .Tag(UnitTag(1))
        .Raw(Block(636, {{0, "\x02"}}))
        .Tag(CardTag(1, 1))
        .Raw(Block(1616, {{26, "\xCB"}}))
        .Tag(CardTag(1, 1, "-R"))
        .Raw(Block(504))
        .Tag(CardTag(1, 1, "-R_Tab"))
        .Raw(QByteArray("\x03\x00\x7C\xFC", 4) + Fill(31996, 't'))
        .Tag(CardTag(1, 1, "-XML_Tab"))
        .Raw(Le32(31999) + Fill(31999, 'x'));
    for (int s = 2; s <= 8; ++s)
        f.Tag(CardTag(1, s)).Raw(Block(1616));
    f.Tag(MultiswitchTag(1))
        .Raw(Block(56))
        .Tag("[Buscontroller]")
        .Raw(Block(510, {{1, "\x01"}}))
        .Tag("[P911]")
        .Raw(Block(1440))
        .Tag("[SW-Informationen]")
        .Raw(Block(920))
        .Trailer();
    testing_support::ScriptedMessageBoxes boxes;
    ASSERT_EQ(LoadProjectFile(Write("gross.w16", f.bytes)), 1);
    EXPECT_EQ(MaskProjectId(SaveTo("gross2.w16")), MaskProjectId(f.bytes));
}

TEST_F(ProjectFileTest, MoreThan24SegmentNamesReadOnly24) {
    FileImage f = ModernFile(86, 0);
    // The count of 25 is true to the file, so the name not read still lies in front of the next
    // section. The assignment has to be found behind it, and its last byte, 6559, shows that it
    // was read from the right start.
    f.Tag("[Netzsegmentnamen]").Raw(Le32(25));
    for (int i = 0; i < 25; ++i)
        f.Raw("\r\n").Raw(Block(31, {{0, "N" + QByteArray::number(i)}}));
    f.Tag("[Netzsegmentzuordnung]").Raw(Block(6560, {{6559, "\x09"}}));
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("[Netzsegmentnamen]: 25 names, only 24 read."));
    ASSERT_EQ(LoadProjectImage(f.bytes, PathOf("s.w16")), 1);
    EXPECT_STREQ(g_project.segmentNames.names[23], "N23");
    EXPECT_EQ(g_project.segmentAssignment.bytes[6559], 9);
}

TEST_F(ProjectFileTest, MissingCardSectionIsReportedAndLeftEmpty) {
    FileImage f;
    f.Tag("[Projektdaten]", false).Raw(Header824(86, 1)).Tag(UnitTag(1)).Raw(Block(636));
    for (int s = 1; s <= 8; ++s) {
        // A failed search for slot 4 must not move the reader on, or slot 5 would be missed as
        // well.
        if (s != 4) f.Tag(CardTag(1, s)).Raw(Block(1616, {{0, "da"}}));
    }
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("[1. Einheit / 4. Karte] is missing."));
    ASSERT_EQ(LoadProjectImage(f.bytes, PathOf("m.w16")), 1);
    EXPECT_STREQ(Card(0, 3).programNameA, "");
    EXPECT_STREQ(Card(0, 4).programNameA, "da");
}

TEST_F(ProjectFileTest, UnterminatedTextsEndInsideTheirFields) {
    FileImage f;
    f.Tag("[Projektdaten]", false).Raw(Header824(86, 1, {{1, Fill(31, 'K')}, {760, Fill(21, 'N')}}));
    f.Tag(UnitTag(1)).Raw(Block(636, {{4, Fill(16, 'S')}}));
    // The 26 bytes fill two neighbouring fields, 21 of the program name and 5 of the output
    // channel. Each must get its own terminator, which gives the lengths 20 and 4; without one the
    // first text would run on into the second.
    f.Tag(CardTag(1, 1)).Raw(Block(1616, {{0, Fill(26, 'P')}}));
    for (int s = 2; s <= 8; ++s)
        f.Tag(CardTag(1, s)).Raw(Block(1616));
    ASSERT_EQ(LoadProjectImage(f.bytes, PathOf("t.w16")), 1);
    EXPECT_EQ(std::strlen(Header().customerName1), 30u);
    EXPECT_EQ(std::strlen(Header().tvNormName), 20u);
    EXPECT_EQ(std::strlen(Unit(0).satInputs[0].satelliteName), 15u);
    EXPECT_EQ(std::strlen(Card(0, 0).programNameA), 20u);
    EXPECT_EQ(std::strlen(Card(0, 0).outputChannel), 4u);
}

// Every cut of a real file loads or is refused, never reads out of bounds.
TEST_F(ProjectFileTest, TruncatedFilesNeverCrash) {
    Header().unitCount = 2;
    Card(0, 0).cardType = 0xFC;
    Card(1, 3).cardType = 0xC9;
    cardSetupOptions = 0x08;
    const QByteArray whole = SaveTo("whole.w16");
    AnyBoxes boxes;
    // The cuts start with an empty image and go on in steps of 211 bytes, so they fall at varied
    // places within the records. The result is ignored because both a load and a refusal are
    // allowed.
    for (qsizetype cut = 0; cut < whole.size(); cut += 211)
        LoadProjectImage(whole.left(cut), PathOf("cut.w16"));
    EXPECT_GT(boxes.count, 0);
}

} // namespace

namespace {

// A file that ends inside a record, or before a unit's multiswitch section,
// is reported in the box that names missing parts; the cut record keeps what
// it held before (empty, or for the bus controller the unit 1 copy).
TEST_F(ProjectFileTest, FilesCutShortAreReportedAsDamaged) {
    Header().unitCount = 2;
    for (int u = 0; u < 2; ++u) {
        for (int s = 0; s < kSlotsPerUnit; ++s)
            std::snprintf(Card(u, s).programNameA, sizeof Card(u, s).programNameA, "P%d%d", u + 1, s + 1);
        Unit(u).multiswitchData[0] = uint8_t(0x50 + u);
    }
    BusController().controllerType = 3;
    g_project.splitters[19].busAddress = 50;
    g_project.unitIdent[1].firmwareVersion[0] = 7;
    const QByteArray whole = SaveTo("whole.w16");
    // The last match is needed because "[Buscontroller]" appears once for each unit. The index is
    // that of the CR in front of the tag, so a cut there removes the section entirely, and the 4
    // added in behind covers both line ends. The tag must exist, as a result of -1 is not caught.
    const auto tagAt = [&](const QByteArray& tag) { return whole.lastIndexOf("\r\n" + tag + "\r\n"); };
    const auto behind = [&](const QByteArray& tag) { return tagAt(tag) + tag.size() + 4; };
    const QString unit2 = QStringLiteral("[2. Einheit / %1. Karte] is missing.");

    // A section that has begun is called cut short, one that was not found is called missing. A
    // cut in the second unit's head therefore names the head once and then all eight cards and the
    // multiswitch data. The sections after those are not listed, and a cut in the date line gives
    // no box at all.
    const struct {
        const char* what;
        qsizetype cut;
        QStringList damage;
    } cuts[] = {
        {"inside the last card record",
         behind(CardTag(2, 8)) + 800,
         {"[2. Einheit / 8. Karte] is cut short.", "[2. Einheit / Multischalterdaten] is missing."}},
        {"behind the last card record",
         tagAt(MultiswitchTag(2)),
         {"[2. Einheit / Multischalterdaten] is missing."}},
        {"inside the multiswitch data",
         behind(MultiswitchTag(2)) + 20,
         {"[2. Einheit / Multischalterdaten] is cut short."}},
        {"inside the second unit's head",
         behind(UnitTag(2)) + 100,
         {"[2. Einheit] is cut short.", unit2.arg(1), unit2.arg(2), unit2.arg(3), unit2.arg(4), unit2.arg(5),
          unit2.arg(6), unit2.arg(7), unit2.arg(8), "[2. Einheit / Multischalterdaten] is missing."}},
        {"inside the last bus-controller record",
         behind("[Buscontroller]") + 100,
         {"[Buscontroller] is cut short."}},
        {"inside the splitter records", behind("[P911]") + 1000, {"[P911] is cut short."}},
        {"inside the identification records",
         behind("[SW-Informationen]") + 10,
         {"[SW-Informationen] is cut short."}},
        {"inside the date line", whole.size() - 5, {}},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.what);
        // Empties the state before each cut, so the names found below come from this load and not
        // from the saved project or the cut before.
        ResetProject();
        testing_support::ScriptedMessageBoxes boxes;
        if (!c.damage.isEmpty())
            boxes.Expect(QStringLiteral("The project file is damaged!\n\n") + c.damage.join(u'\n') +
                             QStringLiteral("\n\nThe damaged parts were left empty."),
                         platform::IDOK, QStringLiteral("File Error!"));
        ASSERT_EQ(LoadProjectImage(whole.left(c.cut), PathOf("cut.w16")), 1);
        boxes.Verify();
        EXPECT_STREQ(Card(0, 7).programNameA, "P18");
        EXPECT_EQ(Unit(0).multiswitchData[0], 0x50);
        EXPECT_EQ(BusController().controllerType, 3);
        // A record counts only when all its bytes are there. The cut at the multiswitch tag falls
        // exactly on the end of the last card, so the comparison must include equality; the cut
        // after 800 bytes leaves the name empty although the name itself was still in the file.
        const bool lastCardWhole = c.cut >= behind(CardTag(2, 8)) + qsizetype(sizeof(CardRecord));
        EXPECT_STREQ(Card(1, 7).programNameA, lastCardWhole ? "P28" : "");
        EXPECT_EQ(Unit(1).multiswitchData[0], c.cut >= behind(MultiswitchTag(2)) + 56 ? 0x51 : 0);
    }
}

} // namespace
