// The project file's card sections through the card dialects: a project with
// one card of every extended, CAM and XML family saves, loads and saves again
// to the same bytes, and files of the earlier pass-through store still load.
#include "link/card_section_codec.h"
#include "project/card_record_fields.h"
#include "project/decoder_record.h"
#include "project/extended_sections.h"
#include "project/project_file.h"
#include "tests/project/project_file_fixture.h"
#include "tests/support/message_boxes.h"

#include <QFile>
#include <cstring>
#include <memory>
#include <vector>

using namespace project;
using project_file_fixture::AnyBoxes;

namespace {

constexpr uint32_t kId = 0x01020304;

std::vector<uint8_t> EveryFamily() {
    std::vector<uint8_t> types;
    for (int t = 0; t < 256; ++t)
        if (IsExtendedCardType(uint8_t(t))) types.push_back(uint8_t(t));
    return types;
}

QByteArray Image() {
    QByteArray image;
    EXPECT_TRUE(BuildProjectImage(image, kId));
    return image;
}

class CardSectionCodecTest : public project_file_fixture::ProjectFileTest {
protected:
    void SetUp() override {
        ProjectFileTest::SetUp();
        bus::InstallCardSectionCodec();
    }
};

TEST_F(CardSectionCodecTest, EveryFamilySavesLoadsAndSavesTheSameBytes) {
    const std::vector<uint8_t> types = EveryFamily();
    ASSERT_EQ(types.size(), 29u);
    Header().unitCount = int(types.size() + 7) / 8;
    for (size_t i = 0; i < types.size(); ++i) {
        const int u = int(i / 8), s = int(i % 8);
        CardRecord& c = Card(u, s);
        // Packed BCD everywhere, as the frequency and rate fields hold it.
        for (int k = 27; k < int(sizeof c); ++k)
            c.bytes()[k] = uint8_t((k * 7 + int(i)) % 10 << 4 | (k * 3 + 1) % 10);
        c.cardType = types[i];
        std::snprintf(c.programNameA, sizeof c.programNameA, "Card %02X", types[i]);
        ExtendedCardRecord& e = Extended(u, s);
        std::memcpy(e.header + 72, "\x15\x01\x80\x01", 4);
        for (size_t k = 0; k < kCamInfoSize; ++k)
            e.camInfo[k] = uint8_t(k + i);
    }
    // The records as the dialogs leave them: what a file can carry.
    ASSERT_EQ(LoadProjectImage(Image(), PathOf("start.w16")), 1);

    const QByteArray first = Image();
    for (size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(int(types[i]));
        const QByteArray tag = project_file_fixture::CardTag(int(i / 8) + 1, int(i % 8) + 1,
                                                             IsXmlCardType(types[i]) ? "-XML_Tab" : "-R_Tab");
        const int at = int(first.indexOf(tag));
        ASSERT_GE(at, 0);
        // Each card's section holds a real message or document, not an empty one.
        const QByteArray body = first.mid(at + tag.size() + 2, 8);
        if (IsXmlCardType(types[i]))
            EXPECT_TRUE(first.mid(at + tag.size() + 6, 5) == "<?xml" ||
                        first.mid(at + tag.size() + 6, 6) == "<write");
        else
            EXPECT_EQ(body[0], char(kTlvParameterMessage));
        if (!IsXmlCardType(types[i])) {
            EXPECT_NE(body.mid(1, 3), QByteArray(3, '\0'));
        }
    }
    ASSERT_EQ(LoadProjectImage(first, PathOf("a.w16")), 1);
    EXPECT_EQ(Image(), first);
}

// Building a card's sections fills defaults and marks what is sent as
// stored; the save keeps aside only what a build writes. Whatever the records
// hold (empty, or every byte set), a save leaves every card of every family
// byte for byte as it was.
TEST_F(CardSectionCodecTest, SaveLeavesTheRecordsOfEveryFamilyAsTheyWere) {
    const std::vector<uint8_t> types = EveryFamily();
    Header().unitCount = int(types.size() + 7) / 8;
    Header().nitOptions = 0x19; // the SI words are built from these
    auto pattern = std::make_unique<ExtendedCardRecord>();
    for (size_t k = 0; k < sizeof *pattern; ++k)
        pattern->bytes()[k] = uint8_t(k * 13 + k / 4096);
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "filled" : "empty");
        for (size_t i = 0; i < types.size(); ++i) {
            const int u = int(i / 8), s = int(i % 8);
            CardRecord& c = Card(u, s);
            for (int k = 27; filled && k < int(sizeof c); ++k)
                c.bytes()[k] = uint8_t(k * 7 + int(i));
            if (filled) Extended(u, s) = *pattern;
            c.cardType = types[i];
        }
        auto cards = std::make_unique<CardRecord[]>(types.size());
        auto records = std::make_unique<ExtendedCardRecord[]>(types.size());
        for (size_t i = 0; i < types.size(); ++i) {
            cards[i] = Card(int(i / 8), int(i % 8));
            records[i] = g_project.extended[i];
        }

        Image();
        for (size_t i = 0; i < types.size(); ++i) {
            SCOPED_TRACE(int(types[i]));
            const int u = int(i / 8), s = int(i % 8);
            EXPECT_EQ(0, std::memcmp(&cards[i], &Card(u, s), sizeof(CardRecord)));
            EXPECT_EQ(0, std::memcmp(&records[i], &g_project.extendedFor(u, s), sizeof(ExtendedCardRecord)));
        }
        EXPECT_EQ(extendedStandIn.position, -1);
    }
}

// The encoder cards' parameter tables carry the network settings, which a
// card's answer puts into the header; the header of a file is the project's
// own. A network name that does not replace the card's is not sent, yet the
// project keeps it and its network id through a save and a reload.
TEST_F(CardSectionCodecTest, ReloadLeavesTheHeaderAsTheFileHoldsIt) {
    Header().unitCount = 1;
    Card(0, 0).cardType = 0x6E;
    Card(0, 1).cardType = 0x6F;
    Header().nitOptions = 0x01; // NIT on, the network name not replaced
    Header().networkId = 0x1234;
    Header().nitPid = 0x0010;
    std::strcpy(Header().networkName, "Stadtnetz");
    const ProjectHeader before = Header();

    const QByteArray first = Image();
    EXPECT_EQ(0, std::memcmp(&before, &Header(), sizeof before));
    ResetProject();
    ASSERT_EQ(LoadProjectImage(first, PathOf("a.w16")), 1);
    EXPECT_EQ(Header().nitOptions, 0x01);
    EXPECT_EQ(Header().networkId, 0x1234);
    EXPECT_EQ(Header().nitPid, 0x0010);
    EXPECT_STREQ(Header().networkName, "Stadtnetz");
    EXPECT_EQ(Image(), first);
}

// A filter card's parameter tables are saved as they go to the card: with
// the service filters of the project's other filter cards (item 8). Files
// saved without them still load, and the next save adds them.
TEST_F(CardSectionCodecTest, FilterCardTablesCarryTheOtherCardsServiceFilters) {
    namespace field = card_field;
    Header().unitCount = 1;
    Card(0, 0).cardType = 0xF8;
    CardRecord& classic = Card(0, 5);
    classic.cardType = 0x76;
    field::SetWord(classic, field::kLockTsIdA, 0x0102);
    field::SetWord(classic, field::kLockOnIdA, 0x0304);
    field::SetWord(classic, field::kServiceFilterA.count, 2);
    field::SetWord(classic, field::kServiceFilterA.values, 0x0506);
    field::SetWord(classic, field::kServiceFilterA.values + 2, 0x0708);
    // Tag 8, 12 bytes: TS-ID, ON-ID and service of each, high byte first.
    const QByteArray item8 = QByteArray::fromHex("080c"
                                                 "010203040506"
                                                 "010203040708");

    const QByteArray first = Image();
    const QByteArray tag = project_file_fixture::CardTag(1, 1, "-R_Tab");
    const int at = int(first.indexOf("\r\n" + tag + "\r\n")) + tag.size() + 4;
    ASSERT_GE(at, tag.size() + 4);
    const auto length = [](const QByteArray& head) {
        return int(uint8_t(head[1])) << 16 | int(uint8_t(head[2])) << 8 | uint8_t(head[3]);
    };
    const int n = length(first.mid(at, 4));
    const QByteArray message = first.mid(at, 4 + n);
    const int item = int(message.indexOf(item8));
    ASSERT_GT(item, 4) << message.toHex().toStdString();

    // The same section as an older save wrote it: without item 8.
    QByteArray without = message;
    without.remove(item, item8.size());
    const int shorter = n - int(item8.size());
    without[1] = char(shorter >> 16);
    without[2] = char(shorter >> 8);
    without[3] = char(shorter);
    const QByteArray older = first.left(at) + without + first.mid(at + 4 + n);
    for (const QByteArray& file : {first, older}) {
        ResetProject();
        testing_support::ScriptedMessageBoxes noBoxes;
        ASSERT_EQ(LoadProjectImage(file, PathOf("f.w16")), 1);
        noBoxes.Verify();
        EXPECT_EQ(Image(), first);
    }
}

TEST_F(CardSectionCodecTest, FileOfThePassThroughStoreLoadsUnchanged) {
    const QString seed = QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/project_file/seed-v86-extended.w16");
    QFile f(seed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();

    SetExtendedSectionCodec(nullptr);
    ASSERT_EQ(LoadProjectImage(file, seed), 1);
    auto units = std::make_unique<BaseUnitRecord[]>(kMaxUnits);
    std::memcpy(units.get(), g_project.units, sizeof g_project.units);
    const ProjectHeader header = Header();
    const QByteArray camInfo(reinterpret_cast<const char*>(Extended(0, 0).camInfo), kCamInfoSize);

    ResetProject();
    bus::InstallCardSectionCodec();
    AnyBoxes boxes;
    ASSERT_EQ(LoadProjectImage(file, seed), 1);
    EXPECT_EQ(boxes.count, 0);
    EXPECT_EQ(0, std::memcmp(units.get(), g_project.units, sizeof g_project.units));
    EXPECT_EQ(0, std::memcmp(&header, &Header(), sizeof header));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Extended(0, 0).camInfo), kCamInfoSize), camInfo);
}

// A decoder card with both tickers of every decoder at their full 127
// characters needs a document of more than 10000 characters: the project
// file keeps it whole, so all four decoders and their texts come back.
TEST_F(CardSectionCodecTest, DecoderCardWithFullTickersSavesAndLoadsUnchanged) {
    Header().unitCount = 1;
    Card(0, 0).cardType = 0xC6;
    for (int d = 0; d < kDecodersPerCard; ++d) {
        DecoderBlock& b = Decoder(Extended(0, 0), d);
        b.flags = kDecOsdOn | kDecErrorTextOn;
        QByteArray text = QByteArray("News <") + QByteArray::number(d) + "> & <more> & ";
        while (text.size() < 127)
            text += char('a' + text.size() % 26);
        std::memcpy(b.osdText, text.constData(), 127);
        text[0] = 'E';
        std::memcpy(b.errorText, text.constData(), 127);
        b.sid = uint16_t(0x100 + d);
    }
    const QByteArray image = Image();
    const QByteArray tag = project_file_fixture::CardTag(1, 1, "-XML_Tab");
    const int at = int(image.indexOf(tag));
    ASSERT_GE(at, 0);
    const QByteArray length = image.mid(at + tag.size() + 2, 4);
    const uint32_t n = uint8_t(length[0]) | uint8_t(length[1]) << 8 | uint8_t(length[2]) << 16;
    EXPECT_GT(n, 10000u);

    std::vector<DecoderBlock> saved;
    for (int d = 0; d < kDecodersPerCard; ++d)
        saved.push_back(Decoder(Extended(0, 0), d));
    ResetProject();
    ASSERT_EQ(LoadProjectImage(image, PathOf("tickers.w16")), 1);
    for (int d = 0; d < kDecodersPerCard; ++d) {
        SCOPED_TRACE(d);
        const DecoderBlock& b = Decoder(Extended(0, 0), d);
        EXPECT_STREQ(b.osdText, saved[size_t(d)].osdText);
        EXPECT_STREQ(b.errorText, saved[size_t(d)].errorText);
        EXPECT_EQ(b.sid, saved[size_t(d)].sid);
        EXPECT_EQ(b.flags & (kDecOsdOn | kDecErrorTextOn), kDecOsdOn | kDecErrorTextOn);
    }
}

} // namespace
