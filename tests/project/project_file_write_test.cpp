/*
 * Checks a project's save and load by comparing whole file images. A typical test fills the global
 * project records through fixture accessors such as Header and Card, saves with SaveTo, and
 * compares the bytes with an image assembled section by section in FileImage. Two codec classes
 * stand in for the card dialects, so tests can see what loading hands over and what saving asks
 * for. Later tests make saves fail and check that the old file, path and flags survive, then cover
 * titles, dialog proposals and the recent list. The project, path and flags are globals shared by
 * the tests, so tests set the ones they depend on before saving.
 */
#include "project_file_fixture.h"

#include "platform/codepage.h"
#include "project/pc_settings.h"
#include "project/project_document.h"
#include "tests/support/message_boxes.h"

#include <QDir>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace project;
using namespace project_file_fixture;

namespace {

// The record expected when a test leaves the bus controller alone: 510 bytes with 0x01 at offset
// 1. A test that changes the record has to keep that byte in its own expectation, as the two-unit
// test does.
QByteArray FreshBusController() {
    return Block(510, {{1, "\x01"}});
}

// Sets one value in each of several header fields and leaves the rest at what a reset project
// holds, so the expected image also pins the defaults, such as 0x02 as the first byte of the unit
// record.
TEST_F(ProjectFileTest, FreshOneUnitProjectIsWrittenSectionBySection) {
    Header().unitCount = 1;
    platform::SetFieldText(Header().customerName1, "Kunde");
    Header().savePassword = 1;
    platform::SetFieldText(Header().controllerPasswordSaved, "geheim");

    // The header values land at fixed offsets: the customer name at 1, the unit count at 128 and
    // the save-password flag at 816. The 20 bytes of 0xF1 at 166 are expected with and without a
    // password, and "geheim" appears nowhere in the image.
    FileImage expected;
    expected.Tag("[Projektdaten]", false)
        .Raw(Block(824, {{0, "\x56"}, {1, "Kunde"}, {128, Le32(1)}, {166, Fill(20, '\xF1')}, {816, Le32(1)}}))
        .Tag(UnitTag(1))
        .Raw(Block(636, {{0, "\x02"}}));
    // Tags count units and cards from 1, while Unit, Card and Extended take indexes from 0.
    // CardTag(1, 5) therefore belongs to Card(0, 4).
    for (int s = 1; s <= 8; ++s)
        expected.Tag(CardTag(1, s)).Raw(Block(1616));
    expected.Tag(MultiswitchTag(1))
        .Raw(Block(56))
        .Tag("[Buscontroller]")
        .Raw(FreshBusController())
        .Tag("[P911]")
        .Raw(Block(1440))
        .Tag("[SW-Informationen]")
        .Raw(Block(920))
        .Trailer();

    const QByteArray written = SaveTo("fresh.w16");
    // The id differs from save to save, so it is masked before the comparison and checked
    // separately below on the unmasked bytes.
    EXPECT_EQ(MaskProjectId(written), expected.bytes);
    // The password stays in memory but never reaches the file.
    EXPECT_STREQ(Header().controllerPasswordSaved, "geheim");
    // Saving also stores the new id in the header in memory. The four bytes are copied out with
    // memcpy because they lie at an arbitrary offset of a byte buffer.
    uint32_t id = 0;
    std::memcpy(&id, written.constData() + kProjectIdOffset, 4);
    EXPECT_EQ(id, Header().projectId);
}

// Without a base unit there is no bus-controller section (it follows each
// unit); the splitters and the identification records are written all the same.
TEST_F(ProjectFileTest, ProjectWithoutUnitsHasNoBusControllerSection) {
    // A value that would show up in the image if the record were written without a unit.
    BusController().bytes()[0] = 0x09;
    // Splitter records are 72 bytes each, 1440 for all 20, with the bus address first. Index 1
    // therefore starts at offset 72, and 32 appears there as 0x20.
    g_project.splitters[1].busAddress = 32;
    g_project.unitIdent[0].firmwareVersion[0] = 0x41;
    FileImage expected;
    expected.Tag("[Projektdaten]", false)
        .Raw(Block(824, {{0, "\x56"}, {166, Fill(20, '\xF1')}}))
        .Tag("[P911]")
        .Raw(Block(1440, {{72, "\x20"}}))
        .Tag("[SW-Informationen]")
        .Raw(Block(920, {{0, "\x41"}}))
        .Trailer();
    EXPECT_EQ(MaskProjectId(SaveTo("leer.w16")), expected.bytes);
}

// Covers the order of the optional sections. Values are planted mostly in the first and last bytes
// of records, so a section that is too short, shifted or taken from the wrong index changes the
// image.
TEST_F(ProjectFileTest, UnitsSplittersSegmentsAndExtendedCardsAreWrittenInOrder) {
    Header().unitCount = 2;
    Header().splitterCount = 2;
    // The second unit's expected block has no bytes set, so this type is written as 0 in the place
    // where the first unit keeps its default 0x02.
    Unit(1).unitType = kUnitTypeQ5;
    Unit(0).satInputs[0].polarisation = 'H';
    // The type byte sits at offset 26 of the card record and decides which sections follow it.
    // 0xF9 brings -R, -R_Tab and -R_CAM_Info, 0xC6 brings -R, -R_Tab and -XML_Tab, and 0x57 in the
    // second unit brings none.
    Card(0, 0).cardType = 0xF9; // extended, CAM
    Card(0, 1).cardType = 0xC6; // extended, XML
    Card(1, 4).cardType = 0x57;
    platform::SetFieldText(Card(1, 4).programNameB, "Das Erste");
    Extended(0, 0).header[0] = 0x11;
    Extended(0, 0).header[503] = 0x12;
    Extended(0, 0).camInfo[0] = 0x21;
    Extended(0, 0).camInfo[1407] = 0x22;
    Extended(0, 1).header[7] = 0x31;
    Unit(1).multiswitchData[55] = 0x66;
    BusController().bytes()[509] = 0x5B;
    g_project.splitters[0].busAddress = 31;
    // The last byte of the splitter section: 19 * 72 for the record, 1 for the bus address and 70
    // within the configuration give offset 1439 of 1440.
    g_project.splitters[19].configuration[70] = 0x77;
    // Set together with the segment names and the assignment below. The projects in the two tests
    // above have none of these, and their images carry neither segment section.
    cardSetupOptions = 0x08;
    platform::SetFieldText(g_project.segmentNames.names[0], "Haus A");
    platform::SetFieldText(g_project.segmentNames.names[23], "Haus X");
    g_project.segmentAssignment.bytes[6559] = 0x44;
    g_project.unitIdent[19].cards[7].optionLetter = 'a';

    // There is one bus controller record in memory, and the same bytes are expected after both
    // units.
    const QByteArray bus = Block(510, {{1, "\x01"}, {509, "\x5B"}});
    FileImage expected;
    expected.Tag("[Projektdaten]", false)
        .Raw(Block(824, {{0, "\x56"}, {128, Le32(2)}, {166, Fill(20, '\xF1')}, {276, "\x02"}}))
        .Tag(UnitTag(1))
        .Raw(Block(636, {{0, "\x02"}, {24, "H"}}))
        .Tag(CardTag(1, 1))
        .Raw(Block(1616, {{26, "\xF9"}}))
        .Tag(CardTag(1, 1, "-R"))
        .Raw(Block(504, {{0, "\x11"}, {503, "\x12"}}))
        .Tag(CardTag(1, 1, "-R_Tab"))
        .Raw(QByteArray("\x03\x00\x00\x00", 4))
        .Tag(CardTag(1, 1, "-R_CAM_Info"), false)
        .Raw(Block(1408, {{0, "\x21"}, {1407, "\x22"}}))
        .Tag(CardTag(1, 2))
        .Raw(Block(1616, {{26, "\xC6"}}))
        .Tag(CardTag(1, 2, "-R"))
        .Raw(Block(504, {{7, "\x31"}}))
        .Tag(CardTag(1, 2, "-R_Tab"))
        .Raw(QByteArray("\x03\x00\x00\x00", 4))
        .Tag(CardTag(1, 2, "-XML_Tab"))
        .Raw(Le32(0));
    for (int s = 3; s <= 8; ++s)
        expected.Tag(CardTag(1, s)).Raw(Block(1616));
    expected.Tag(MultiswitchTag(1)).Raw(Block(56)).Tag("[Buscontroller]").Raw(bus);
    expected.Tag(UnitTag(2)).Raw(Block(636));
    for (int s = 1; s <= 8; ++s)
        expected.Tag(CardTag(2, s))
            .Raw(s == 5 ? Block(1616, {{26, "\x57"}, {806, "Das Erste"}}) : Block(1616));
    expected.Tag(MultiswitchTag(2))
        .Raw(Block(56, {{55, "\x66"}}))
        .Tag("[Buscontroller]")
        .Raw(bus)
        .Tag("[P911]")
        .Raw(Block(1440, {{0, "\x1F"}, {1439, "\x77"}}))
        .Tag("[Netzsegmentnamen]")
        .Raw(Le32(24));
    // The section starts with the number of names, 24, and then holds each name as a line break
    // followed by a fixed field of 31 bytes. Unused names are written as well, so the section's
    // length does not depend on how many are filled.
    for (int i = 0; i < 24; ++i)
        expected.Raw("\r\n").Raw(i == 0    ? Block(31, {{0, "Haus A"}})
                                 : i == 23 ? Block(31, {{0, "Haus X"}})
                                           : Block(31));
    expected.Tag("[Netzsegmentzuordnung]")
        .Raw(Block(6560, {{6559, "\x44"}}))
        .Tag("[SW-Informationen]")
        .Raw(Block(920, {{918, "a"}}))
        .Trailer();

    EXPECT_EQ(MaskProjectId(SaveTo("full.w16")), expected.bytes);
}

// A hand-made file as the writer produces it, with contents in the sections
// of the extended cards that only the card dialects understand.
QByteArray ExtendedCardFile() {
    // A table message is a four-byte head whose last byte here is the payload length, followed by
    // the payload: 5 for "ABCDE". A message without payload is just 03 00 00 00, as the second
    // card has.
    const QByteArray tlv = QByteArray("\x03\x00\x00\x05", 4) + "ABCDE";
    const QByteArray xml = "<write><input nr=\"1\"/></write>";
    FileImage f;
    f.Tag("[Projektdaten]", false)
        .Raw(Block(824, {{0, "\x56"}, {128, Le32(1)}, {166, Fill(20, '\xF1')}}))
        .Tag(UnitTag(1))
        .Raw(Block(636, {{0, "\x02"}}))
        .Tag(CardTag(1, 1))
        .Raw(Block(1616, {{26, "\xFA"}}))
        .Tag(CardTag(1, 1, "-R"))
        .Raw(Block(504, {{0, "\x01\x02"}, {503, "\x7F"}}))
        .Tag(CardTag(1, 1, "-R_Tab"))
        .Raw(tlv)
        .Tag(CardTag(1, 1, "-R_CAM_Info"), false)
        .Raw(Block(1408, {{0, "\x05"}, {1407, "\x06"}}))
        .Tag(CardTag(1, 2))
        .Raw(Block(1616, {{26, "\xCA"}}))
        .Tag(CardTag(1, 2, "-R"))
        .Raw(Block(504))
        .Tag(CardTag(1, 2, "-R_Tab"))
        .Raw(QByteArray("\x03\x00\x00\x00", 4))
        .Tag(CardTag(1, 2, "-XML_Tab"))
        .Raw(Le32(uint32_t(xml.size())) + xml);
    // The remaining slots hold plain cards, yet each still needs its section, since the writer
    // produces all eight for a unit.
    for (int s = 3; s <= 8; ++s)
        f.Tag(CardTag(1, s)).Raw(Block(1616));
    f.Tag(MultiswitchTag(1))
        .Raw(Block(56))
        .Tag("[Buscontroller]")
        .Raw(FreshBusController())
        .Tag("[P911]")
        .Raw(Block(1440))
        .Tag("[SW-Informationen]")
        .Raw(Block(920))
        .Trailer();
    return f.bytes;
}

// No codec is set in this test, so the table message and the XML document have to be carried from
// load to save as raw bytes. They belong to the slot and its card type, which the steps after the
// round trip check.
TEST_F(ProjectFileTest, ExtendedSectionsRoundTripUnchanged) {
    const QByteArray original = ExtendedCardFile();
    ASSERT_EQ(LoadProjectFile(Write("in.w16", original)), 1);
    EXPECT_EQ(Extended(0, 0).header[1], 0x02);
    EXPECT_EQ(Extended(0, 0).camInfo[1407], 0x06);
    EXPECT_EQ(hasExtendedCards, 1);

    EXPECT_EQ(MaskProjectId(SaveTo("out.w16")), MaskProjectId(original));

    // A different card in the slot does not get the kept parameter tables.
    Card(0, 0).cardType = 0xF9;
    const QByteArray changed = SaveTo("changed.w16");
    EXPECT_FALSE(changed.contains("ABCDE"));
    // Only the first slot changed its type, so the second one must still write the document it was
    // loaded with.
    EXPECT_TRUE(changed.contains("<write><input"));

    // File New forgets what was kept.
    ResetProject();
    // The same card types as in the loaded file are set again, so a matching type alone cannot
    // bring the old contents back. Only the reset explains their absence.
    Header().unitCount = 1;
    Card(0, 0).cardType = 0xFA;
    Card(0, 1).cardType = 0xCA;
    const QByteArray fresh = SaveTo("fresh.w16");
    EXPECT_FALSE(fresh.contains("ABCDE"));
    EXPECT_FALSE(fresh.contains("<write><input"));
}

// A codec that records what it was given and builds what it is told.
class RecordingCodec : public ExtendedSectionCodec {
public:
    bool BuildTlvTables(int unit, int slot, QByteArray& message) override {
        // Returning false here makes the whole save fail, which the failure test further down
        // uses.
        if (failBuild) return false;
        // The payload names the card it was built for by zero-based unit and slot, so the second
        // card of the first unit gives 03 00 00 02 00 01. A message written under the wrong tag
        // would be noticed.
        message = QByteArray("\x03\x00\x00\x02", 4) + char(unit) + char(slot);
        return true;
    }
    bool ParseTlvTables(int unit, int slot, const QByteArray& message) override {
        parsed.push_back(message);
        return !rejectTlv;
    }
    bool BuildXmlDocument(int, int, QByteArray& document) override {
        document = "<write/>";
        return true;
    }
    void ReadXmlSection(int, int, XmlSection section, int index, const QByteArray& document) override {
        sections.push_back({section, index});
    }
    // Switches a test sets before saving or loading; by default building and parsing both succeed.
    bool failBuild = false;
    bool rejectTlv = false;
    std::vector<QByteArray> parsed;
    std::vector<XmlSectionRef> sections;
};

TEST_F(ProjectFileTest, CodecReadsTablesAndDocumentSectionBySection) {
    RecordingCodec codec;
    SetExtendedSectionCodec(&codec);
    ASSERT_EQ(LoadProjectFile(Write("in.w16", ExtendedCardFile())), 1);
    // Both cards in the file have a table section, so two messages arrive, although the second has
    // no payload. The size is asserted first because the next line indexes the vector.
    ASSERT_EQ(codec.parsed.size(), 2u);
    EXPECT_EQ(codec.parsed[0], QByteArray("\x03\x00\x00\x05", 4) + "ABCDE");
    // Type 0xCA: inputs, modulators and decoders 1-2, then both CAM slots.
    const std::vector<std::pair<XmlSection, int>> order = {
        {XmlSection::Input, 0},     {XmlSection::Input, 1},   {XmlSection::Modulator, 0},
        {XmlSection::Modulator, 1}, {XmlSection::Decoder, 0}, {XmlSection::Decoder, 1},
        {XmlSection::Cam, 0},       {XmlSection::Cam, 1}};
    ASSERT_EQ(codec.sections.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(codec.sections[i].section, order[i].first) << i;
        EXPECT_EQ(codec.sections[i].index, order[i].second) << i;
    }
    // With a codec set, the save takes what the codec builds instead of the loaded contents:
    // "ABCDE" gives way to the unit and slot bytes, and the XML section holds the length 8
    // followed by "<write/>".
    const QByteArray saved = SaveTo("out.w16");
    EXPECT_TRUE(saved.contains(CardTag(1, 2, "-R_Tab") + "\r\n" + QByteArray("\x03\x00\x00\x02\x00\x01", 6)));
    EXPECT_TRUE(saved.contains(CardTag(1, 2, "-XML_Tab") + "\r\n" + Le32(8) + "<write/>"));
}

// A codec whose reading writes into the card's records and whose building
// reads them back, as the card dialects do: it settles after two reloads.
class RecordWritingCodec : public ExtendedSectionCodec {
public:
    bool BuildTlvTables(int u, int s, QByteArray& message) override {
        // The message depends on the record, so whatever parsing stored there shows in the next
        // build. The index also shows that the tables span more than 300000 bytes.
        message = QByteArray("\x03\x00\x00\x01", 4) + char(Extended(u, s).tables[300000]);
        return true;
    }
    bool ParseTlvTables(int u, int s, const QByteArray& message) override {
        // Counts up to 2 and stays there. Starting from 0, the built payloads run 0, 1, 2, 2, so a
        // save that stopped after one reload would write 1. Parsing reads the fifth byte and so
        // needs a message with a payload, as BuildTlvTables above makes it.
        Extended(u, s).tables[300000] = uint8_t(std::min(message[4] + 1, 2));
        Extended(u, s).header[10] = 0x44;
        Card(u, s).bytes()[1615] = 0x55;
        return true;
    }
    bool BuildXmlDocument(int, int, QByteArray& document) override {
        document = "<write/>";
        return true;
    }
};

// The save writes the messages, records and header that a reload leaves, and
// gives the project back its own records byte for byte.
TEST_F(ProjectFileTest, SaveWritesWhatAReloadLeavesAndKeepsTheProjectsRecords) {
    // The codec's parsing changes the table byte, the card header and the card record, so a save
    // that reloads its own output changes all three. The file must show the changed values, 0x02,
    // 0x44 and 0x55, while the project in memory must end with the values set here.
    RecordWritingCodec codec;
    SetExtendedSectionCodec(&codec);
    Header().unitCount = 1;
    Card(0, 0).cardType = 0x6E;
    Card(0, 0).bytes()[1615] = 0x11;
    Extended(0, 0).header[10] = 0x22;
    Extended(0, 0).tables[123456] = 0x33;
    // Kept on the heap because the record holds several hundred thousand bytes of tables; the
    // small card record below is copied on the stack.
    const auto before = std::make_unique<ExtendedCardRecord>(Extended(0, 0));
    const CardRecord cardBefore = Card(0, 0);

    const QByteArray saved = SaveTo("w.w16");
    // Position of the section's first content byte: the start of the tag, plus its length, plus 2
    // for the line break after it.
    const qsizetype record = saved.indexOf(CardTag(1, 1) + "\r\n") + CardTag(1, 1).size() + 2;
    EXPECT_EQ(saved[record + 1615], char(0x55));
    const qsizetype header = saved.indexOf(CardTag(1, 1, "-R") + "\r\n") + CardTag(1, 1, "-R").size() + 2;
    EXPECT_EQ(saved[header + 10], char(0x44));
    EXPECT_TRUE(saved.contains(CardTag(1, 1, "-R_Tab") + "\r\n" + QByteArray("\x03\x00\x00\x01\x02", 5)));

    EXPECT_EQ(std::memcmp(&Extended(0, 0), before.get(), sizeof *before), 0);
    EXPECT_EQ(std::memcmp(&Card(0, 0), &cardBefore, sizeof cardBefore), 0);
}

// A record the codec never touches during the save keeps its mark as used,
// so that the next load still clears it.
TEST_F(ProjectFileTest, RecordLeftAloneBySaveIsStillClearedByTheNextLoad) {
    // This codec builds its messages from unit and slot alone and does not read or write the
    // records, which is the condition this test needs.
    RecordingCodec codec;
    SetExtendedSectionCodec(&codec);
    Header().unitCount = 1;
    Card(0, 0).cardType = 0x6E;
    // Reaching the record through Extended marks it as used. That mark has to outlive the save,
    // because the load relies on it to know which records need clearing.
    Extended(0, 0).tables[1000] = 9;
    // Records of a card the loaded file no longer has.
    for (int s = 1; s < 4; ++s)
        Extended(1, s).tables[2000] = 7;
    const QByteArray saved = SaveTo("w.w16");
    // Read without marking the record used.
    EXPECT_EQ(g_project.extendedFor(0, 0).tables[1000], 9);
    ASSERT_EQ(LoadProjectImage(saved, PathOf("w.w16")), 1);
    EXPECT_EQ(g_project.extendedFor(0, 0).tables[1000], 0);
    // Whichever way a record is reached, nothing of the project before shows.
    EXPECT_EQ(Extended(1, 1).tables[2000], 0);
    EXPECT_EQ(g_project.extendedFor(1, 2).tables[2000], 0);
    // Unit 1, slot 3 by its position in the flat array. Slots 1 to 3 are each read by a different
    // route, so clearing done by one way of access cannot hide a stale record from another.
    EXPECT_EQ(g_project.extended[std::size_t(kSlotsPerUnit + 3)].tables[2000], 0);
}

TEST(XmlLoadSections, FourInputsAndFourOutputsByType) {
    // Counts the entries of one kind in the list that loading works through for a card type.
    // Together with the codec test, which fixes the order for 0xCA, this pins how many of each
    // kind the types have.
    const auto count = [](uint8_t type, XmlSection section) {
        int n = 0;
        for (const auto& ref : XmlLoadSections(type))
            n += ref.section == section;
        return n;
    };
    EXPECT_EQ(count(0xC8, XmlSection::Input), 4);
    EXPECT_EQ(count(0xC6, XmlSection::Input), 2);
    EXPECT_EQ(count(0xC6, XmlSection::Modulator), 4);
    EXPECT_EQ(count(0xCE, XmlSection::Decoder), 4);
    EXPECT_EQ(count(0xCA, XmlSection::Decoder), 2);
    EXPECT_EQ(count(0xCD, XmlSection::Cam), 2);
    EXPECT_EQ(count(0xCE, XmlSection::Cam), 0);
}

TEST_F(ProjectFileTest, SaveLoadSaveGivesTheSameBytes) {
    Header().unitCount = 3;
    Header().unitWindowPlacement = 0x82;
    platform::SetFieldText(Header().tvNormName, "Norm L");
    for (int u = 0; u < 3; ++u) {
        for (int s = 0; s < 8; ++s) {
            // Gives the 24 cards distinct types from 0x50 to 0x67 and distinct names, so two
            // swapped cards cannot go unnoticed. The last one is then replaced by an extended type
            // to include its extra sections.
            Card(u, s).cardType = uint8_t(0x50 + u * 8 + s);
            platform::SetFieldText(Card(u, s).programNameA, QStringLiteral("Prog %1").arg(u * 8 + s));
            Card(u, s).bytes()[1615] = uint8_t(s);
        }
    }
    Card(2, 7).cardType = 0xFB;
    Extended(2, 7).camInfo[3] = 9;
    cardSetupOptions = 0x08;
    g_project.segmentAssignment.bytes[100] = 3;
    const QByteArray first = SaveTo("a.w16");
    QString normApplied;
    // Installed after the first save, so the name seen at the check below can only come from the
    // load.
    FileHooks().applyTvNorm = [&](const QString& name) { normApplied = name; };
    // Relies on SaveTo leaving projectPath at the file it has just written.
    ASSERT_EQ(LoadProjectFile(projectPath), 1);
    EXPECT_EQ(normApplied, QStringLiteral("Norm L"));
    EXPECT_EQ(currentUnit, 2);
    EXPECT_EQ(MaskProjectId(SaveTo("b.w16")), MaskProjectId(first));
}

// The id is the tick count of the save, but 0 would tell the controller's
// identity check that the project has none.
TEST_F(ProjectFileTest, ProjectIdIsNeverZero) {
    // Only 0 is replaced, by 1; other ticks are stored as they are. The largest value is included
    // because adding 1 to each tick would wrap it round to 0.
    for (const auto& [tick, stored] :
         {std::pair<uint32_t, uint32_t>{0, 1}, {1, 1}, {0xFFFFFFFF, 0xFFFFFFFF}}) {
        QByteArray image;
        ASSERT_TRUE(BuildProjectImage(image, tick));
        uint32_t written = 0;
        std::memcpy(&written, image.constData() + kProjectIdOffset, 4);
        EXPECT_EQ(written, stored) << tick;
    }
}

// Saves may keep one image buffer: its room must stay what one image needs.
TEST_F(ProjectFileTest, AKeptImageBufferDoesNotGrowFromSaveToSave) {
    // The largest number of units gives a big image. An unchanged size shows that each build
    // replaces the old contents instead of appending, and an unchanged capacity shows that it asks
    // for no extra room.
    Header().unitCount = kMaxUnits;
    QByteArray image;
    ASSERT_TRUE(BuildProjectImage(image, 7));
    const qsizetype size = image.size();
    const qsizetype room = image.capacity();
    for (int save = 0; save < 20; ++save) {
        ASSERT_TRUE(BuildProjectImage(image, 7));
        EXPECT_EQ(image.size(), size);
    }
    EXPECT_EQ(image.capacity(), room);
}

// The hooks give the card a different type before and after writing, so the file shows at which
// point it was written: 0x20 after the revert, with 0x21 back in memory once the save is done.
TEST_F(ProjectFileTest, ReplacementsAreTakenOutForTheSaveAndPutBack) {
    std::vector<std::string> calls;
    FileHooks().revertReplacements = [&] {
        calls.push_back("revert");
        Card(0, 0).cardType = 0x20;
    };
    FileHooks().applyReplaceStatusFile = [&] {
        calls.push_back("apply");
        Card(0, 0).cardType = 0x21;
    };
    Header().unitCount = 1;
    Card(0, 0).cardType = 0x21;
    webReplacementsActive = 1;
    const QByteArray written = SaveTo("r.w16");
    EXPECT_EQ(calls, (std::vector<std::string>{"revert", "apply"}));
    // Skips the tag and its line break, then goes 26 bytes into the card record to the type.
    EXPECT_EQ(uint8_t(written[written.indexOf(CardTag(1, 1)) + CardTag(1, 1).size() + 2 + 26]), 0x20);
    EXPECT_EQ(Card(0, 0).cardType, 0x21);
}

// ---------------------------------------------------------------- failures

TEST_F(ProjectFileTest, FailedSaveKeepsTheOldFileAndTheModifiedFlag) {
    const QString target = Write("keep.w16", "old contents");
    projectPath = target;
    projectModified = 1;
    Header().unitCount = 1;
    // An extended type is needed for the save to ask the codec for tables at all; the refusal then
    // stops the save before the target is touched.
    Card(0, 0).cardType = 0xF8;
    RecordingCodec codec;
    codec.failBuild = true;
    SetExtendedSectionCodec(&codec);
    int savedCalls = 0;
    FileHooks().projectSaved = [&] { ++savedCalls; };
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The file can not be saved!\n\nPerhaps the file is write protected!", platform::IDOK,
                 "File Error!");
    EXPECT_EQ(SaveToCurrentPath(), 0);
    EXPECT_EQ(ReadAll(target), QByteArray("old contents"));
    EXPECT_EQ(projectModified, 1);
    EXPECT_EQ(savedCalls, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary file left
}

TEST_F(ProjectFileTest, WriteErrorIsReportedAndTheOldFileStays) {
    const QString target = Write("big.w16", "old");
    projectPath = target;
    projectModified = 1;
    // One unit takes 636 + 8 * 1616 + 56 + 510 = 14130 bytes without its tags, so 20 units are far
    // beyond the 64 KB limit set below.
    Header().unitCount = 20; // about 280 KB
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit is lowered. A process may raise that again up to its hard limit without
    // privileges, which the restoring call needs.
    small.rlim_cur = 64 * 1024;
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call returns an error that the save can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = -1;
    {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("The file can not be saved!", platform::IDOK, "File Error!");
        result = SaveToCurrentPath();
    }
    // Limit and signal handling belong to the whole process, so both are put back before the
    // results are checked and before later tests write files.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadAll(target), QByteArray("old"));
    EXPECT_EQ(projectModified, 1);
}

TEST_F(ProjectFileTest, SaveIntoMissingFolderFails) {
    projectPath = dir.filePath(QStringLiteral("no/such/folder/x.w16"));
    EXPECT_EQ(SaveProjectFile(), 0);
}

TEST_F(ProjectFileTest, SaveClearsModifiedUnlessAControllerSessionIsOpen) {
    projectPath = PathOf("s.w16");
    untitled = 0;
    projectModified = 1;
    // Both saves succeed; the open session only keeps the modified flag set. The flag is still 1
    // from the start when the second save clears it.
    sessionOpen = 1;
    EXPECT_TRUE(SaveProject());
    EXPECT_EQ(projectModified, 1);
    sessionOpen = 0;
    EXPECT_TRUE(SaveProject());
    EXPECT_EQ(projectModified, 0);
}

// ---------------------------------------------------------------- document

TEST_F(ProjectFileTest, SaveAsCopiesTheLcnSidecarAndNamesTheProject) {
    projectPath = Write("alt.w16", "x");
    // The name differs from the project's in case, so on a case-sensitive file system the copy
    // only works if the sidecar is looked up without regard to case. The copy takes its name from
    // the new project.
    Write("ALT.lcn", "[LCN-Tab]\n");
    untitled = 0;
    // Bit 0x80 asks for the sidecar copy; the next test uses 0x01, without that bit, and expects
    // none.
    Header().nitOptions = 0x81;
    QStringList titles;
    // The title is built inside the hook, so it shows that the new path is already in place when
    // the hook runs. The list having one entry shows that it runs once.
    FileHooks().projectSaved = [&] { titles << ProjectTitle(QStringLiteral("Trimvo Software")); };
    ASSERT_TRUE(SaveProjectAs(PathOf("neu.w16")));
    EXPECT_EQ(projectPath, PathOf("neu.w16"));
    EXPECT_EQ(untitled, 0);
    EXPECT_EQ(ReadAll(PathOf("neu.lcn")), QByteArray("[LCN-Tab]\n"));
    EXPECT_EQ(titles, QStringList{QStringLiteral("Trimvo Software - [ %1 ]").arg(PathOf("neu.w16"))});
}

TEST_F(ProjectFileTest, SaveAsWithoutLcnOptionCopiesNothing) {
    projectPath = Write("alt.w16", "x");
    Write("alt.lcn", "rows");
    untitled = 0;
    Header().nitOptions = 0x01;
    ASSERT_TRUE(SaveProjectAs(PathOf("neu.w16")));
    EXPECT_FALSE(QFile::exists(PathOf("neu.lcn")));
}

// A save that fails says so in one box: a FIFO under the name is refused with
// its own box and no second one.
TEST_F(ProjectFileTest, FailedSaveAsKeepsTheOldName) {
    // Opening a FIFO for writing normally blocks until someone reads from it, so it has to be
    // recognised before it is opened.
    ASSERT_EQ(mkfifo(QFile::encodeName(PathOf("fifo.w16")).constData(), 0600), 0);
    const struct {
        const char* target;
        const char* box;
    } cases[] = {
        {"missing/neu.w16", "The file can not be saved!\n\nPerhaps the file is write protected!"},
        {"fifo.w16", "The file cannot be saved:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        projectPath = PathOf("alt.w16");
        // Starts as untitled, so a failed attempt that had already named the project would show
        // here as well as in the path.
        untitled = 1;
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QString::fromLatin1(c.box), platform::IDOK, "File Error!");
        EXPECT_FALSE(SaveProjectAs(dir.filePath(QString::fromLatin1(c.target))));
        boxes.Verify();
        EXPECT_EQ(projectPath, PathOf("alt.w16"));
        EXPECT_EQ(untitled, 1);
    }
}

TEST_F(ProjectFileTest, SaveAsToAPathTooLongForTheProjectPathFails) {
    // The length is spread over two folders and a file name because common file systems limit one
    // name to 255 bytes. These parts alone come to 506 characters below the temporary folder.
    const QString folder = dir.filePath(QString(200, u'd') + u'/' + QString(200, u'e'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QString(100, u'p') + ".w16");
    ASSERT_GT(path.size(), kMaxRecentPathLength);
    projectPath = PathOf("alt.w16");
    untitled = 0;
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The path is too long!", platform::IDOK, "File Error!");
    EXPECT_FALSE(SaveProjectAs(path));
    EXPECT_EQ(projectPath, PathOf("alt.w16"));
    EXPECT_EQ(untitled, 0);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()); // nothing written under a cut name
}

TEST(ProjectDocument, TitleAndProposals) {
    // Runs without the fixture, so it sets the globals it reads. The proposals fall back step by
    // step: the open project's path, else the project folder with a wildcard, else the program
    // folder with a wildcard.
    programDirectory = QStringLiteral("/opt/trimvo");
    projectDirectory.clear();
    projectPath.clear();
    untitled = 1;
    EXPECT_EQ(ProjectTitle(QStringLiteral("Trimvo Software")), QStringLiteral("Trimvo Software"));
    EXPECT_EQ(OpenDialogProposal(), QStringLiteral("/opt/trimvo/*.w16"));
    projectDirectory = QStringLiteral("/home/a/projekte");
    EXPECT_EQ(SaveAsDialogProposal(), QStringLiteral("/home/a/projekte/*.w16"));
    projectPath = QStringLiteral("/home/a/projekte/hotel.w16");
    untitled = 0;
    EXPECT_EQ(ProjectTitle(QStringLiteral("Trimvo Software")),
              QStringLiteral("Trimvo Software - [ /home/a/projekte/hotel.w16 ]"));
    EXPECT_EQ(OpenDialogProposal(), projectPath);
    EXPECT_EQ(SaveAsDialogProposal(), projectPath);
    EXPECT_EQ(LcnSidecarPath(projectPath), QStringLiteral("/home/a/projekte/hotel.lcn"));
    projectPath.clear();
    untitled = 1;
}

TEST(ProjectDocument, RecentListHoldsEachPathOnceMostRecentFirst) {
    std::array<QString, 10> list;
    for (int i = 0; i < 10; ++i)
        list[i] = QStringLiteral("/p/%1.w16").arg(i);
    // Moving entry 4 up shifts entries 0 to 3 down by one and leaves those from 5 on in place. A
    // path not yet in the list shifts all of them, so /p/9.w16 drops out and /p/8.w16 becomes the
    // last.
    MoveProjectToTop(list, QStringLiteral("/p/4.w16"));
    EXPECT_EQ(list[0], QStringLiteral("/p/4.w16"));
    EXPECT_EQ(list[4], QStringLiteral("/p/3.w16"));
    EXPECT_EQ(list[5], QStringLiteral("/p/5.w16"));
    MoveProjectToTop(list, QStringLiteral("/p/new.w16"));
    EXPECT_EQ(list[0], QStringLiteral("/p/new.w16"));
    EXPECT_EQ(list[1], QStringLiteral("/p/4.w16"));
    EXPECT_EQ(list[9], QStringLiteral("/p/8.w16")); // the last one dropped
    const auto before = list;
    // A wildcard, as the dialog proposals contain, and an empty path are no projects and must
    // leave the list as it is.
    MoveProjectToTop(list, QStringLiteral("/p/*.w16"));
    MoveProjectToTop(list, QString());
    EXPECT_EQ(list, before);

    // Empty entries fill the rest of a short list; the new path goes in front and the existing one
    // moves to the second place.
    std::array<QString, 10> sparse;
    sparse[0] = QStringLiteral("/p/a.w16");
    MoveProjectToTop(sparse, QStringLiteral("/p/b.w16"));
    EXPECT_EQ(sparse[0], QStringLiteral("/p/b.w16"));
    EXPECT_EQ(sparse[1], QStringLiteral("/p/a.w16"));
}

TEST(ProjectDocument, RecentItemTextShortensLongPaths) {
    EXPECT_EQ(RecentMenuText(0, QStringLiteral("/p/a.w16")), QStringLiteral("&1: /p/a.w16"));
    // A path of more than 60 characters keeps its root and file name, with the folders between
    // them replaced by dots. The number shown is the index plus 1, so index 9 gives 10.
    const QString longPath =
        QStringLiteral("/home/installer/projekte/2024/kunden/stadtwerke/hotel-am-see.w16");
    ASSERT_GT(longPath.size(), 60);
    EXPECT_EQ(RecentMenuText(9, longPath), QStringLiteral("&10: /.../hotel-am-see.w16"));
    const QString windowsPath =
        QStringLiteral("C:\\Projekte\\2024\\Kunden\\Stadtwerke\\Anlage Nord\\Hotel am See.w16");
    ASSERT_GT(windowsPath.size(), 60);
    EXPECT_EQ(RecentMenuText(2, windowsPath), QStringLiteral("&3: C:\\...\\Hotel am See.w16"));
}

} // namespace

// Tag texts inside the bytes of another section: the file the program wrote
// must load back to the same record all the same.
TEST_F(ProjectFileTest, TagTextsInsideSectionsDoNotMoveSections) {
    // Copies raw bytes without a terminator and does not check the space, so offset and text have
    // to fit into the record.
    const auto place = [](void* field, int offset, const QByteArray& text) {
        std::memcpy(static_cast<char*>(field) + offset, text.constData(), std::size_t(text.size()));
    };
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::function<void()> check;
    };
    // The planted texts come before, within or after the real tags, so neither the first nor the
    // last match of a plain text search would always find the right section.
    const Case cases[] = {
        {"customer name with the splitter tag, no units",
         [] {
             platform::SetFieldText(Header().customerName1, "Hotel [P911] east");
             g_project.splitters[0].busAddress = 31;
             g_project.splitters[0].configuration[5] = 0x44;
         },
         [] {
             EXPECT_EQ(g_project.splitters[0].busAddress, 31);
             EXPECT_EQ(g_project.splitters[0].configuration[5], 0x44);
         }},
        {"unit description with its own tag line",
         [] {
             Header().unitCount = 1;
             Unit(0).unitType = 2;
             platform::SetFieldText(Unit(0).unitDescription, "[1. Einheit]\r\nx");
         },
         [] {
             EXPECT_EQ(Unit(0).unitType, 2);
             EXPECT_STREQ(Unit(0).unitDescription, "[1. Einheit]\r\nx");
         }},
        {"bus controller record with the splitter tag",
         [place] {
             Header().unitCount = 1;
             place(BusController().bytes(), 300, "[P911]\r\n");
             g_project.splitters[0].busAddress = 31;
         },
         [] { EXPECT_EQ(g_project.splitters[0].busAddress, 31); }},
        {"identification records with a newer version line",
         [place] { place(g_project.unitIdent, 100, "\r\n[Store information]\r\nVersion: 99.99\r\n"); },
         [] { EXPECT_EQ(reinterpret_cast<const char*>(g_project.unitIdent)[100], '\r'); }},
    };
    // Each case is saved, wiped from memory and loaded again, so the checks can only pass on
    // values that came from the file. The second save then compares the whole image, beyond the
    // few fields checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProject();
        c.plant();
        const QByteArray first = SaveTo("tags.w16");
        ResetProject();
        // No box is expected, so the planted version 99.99 must not be taken for the file's own
        // version.
        testing_support::ScriptedMessageBoxes boxes; // no question, no damage message
        ASSERT_EQ(LoadProjectFile(PathOf("tags.w16")), 1);
        c.check();
        EXPECT_EQ(MaskProjectId(SaveTo("again.w16")), MaskProjectId(first));
    }
}
