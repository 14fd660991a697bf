// The item codec: fixtures worked out from the item layouts, round trips per
// tag group (parse what was built, build again, same bytes), and hostile
// counts that must stay inside the tables.
#include "link/tlv_codec.h"
#include "link/tlv_transfer.h"
#include "project/online_tables.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "project/signal_quality.h"
#include "project/stream_texts.h"
#include "project/unit_status.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using Bytes = std::vector<uint8_t>;
using project::Card;
using project::Extended;

namespace {

constexpr int kUnit = 1;
constexpr int kSlot = 3;

// Builds one message in the codec's shared buffer and returns a copy. The first tag goes in with
// kTlvStart and later ones with kTlvAppend, so their order in the list is their order on the wire.
// The buffer is cleared first, and the copy lets a test keep one result while it builds the next.
// The tag list must not be empty, since the calls in the loop are what produce the message.
Bytes Build(uint8_t type, std::initializer_list<std::array<int, 3>> tags) {
    uint8_t* m = bus::TlvMessageBuffer();
    std::memset(m, 0, bus::kTlvMessageCapacity);
    m[0] = type;
    bool first = true;
    for (const auto& t : tags) {
        bus::ProcessTlvMessage(kUnit, kSlot, first ? bus::kTlvStart : bus::kTlvAppend, 1, m, t[0], t[1],
                               t[2]);
        first = false;
    }
    return Bytes(m, m + bus::TlvMessageLength());
}
// Drops the four header bytes, the type and a three-byte length. The message must have at least
// four bytes, or the start of the range would lie behind its end.
Bytes Items(const Bytes& message) {
    return Bytes(message.begin() + 4, message.end());
}

// Puts a type 3 header before the items, with their size as a 24-bit length, high byte first. The
// result is the position in the whole message where the parse ended, so a walk over complete items
// gives 4 plus their size.
int Parse(const Bytes& items, int option = 0, void* output = nullptr) {
    Bytes m{3, uint8_t(items.size() >> 16), uint8_t(items.size() >> 8), uint8_t(items.size())};
    m.insert(m.end(), items.begin(), items.end());
    return bus::ParseTlvMessage(kUnit, kSlot, m.data(), int(m.size()), output, option);
}

class TlvCodecTest : public ::testing::Test {
protected:
    // The records and run-time tables are global, so what one test stores would be seen by the
    // next. g_online and extendedStreamInfo are set back here by separate steps beside
    // ResetProject. Tests that need another card type overwrite 0xF8.
    void SetUp() override {
        project::ResetProject();
        std::memset(&project::g_online, 0, sizeof project::g_online);
        project::extendedStreamInfo = 0;
        Card(kUnit, kSlot).cardType = 0xF8;
    }
    // Raw byte views of the card record and its extended record, looked up again at each call. The
    // tests address fields by offset through them, so a changed record layout moves what these
    // numbers reach.
    uint8_t* r() { return Card(kUnit, kSlot).bytes(); }
    uint8_t* e() { return Extended(kUnit, kSlot).bytes(); }
};

TEST_F(TlvCodecTest, RequestForms) {
    project::extendedStreamInfo = 1;
    const struct {
        int tag, c, d;
        // Read requests differ in which argument they carry: 66 and 80 send d, 69 and 137 send c,
        // 129 and 138 send both, and 2 has no value at all. Tag 65 sends d and 0xF0 with
        // extendedStreamInfo set to 1. Tag 9 is expected to add no item, which leaves just the
        // four header bytes.
        Bytes item;
    } cases[] = {{2, 0, 0, {2, 0}},        {65, 0, 3, {65, 2, 3, 0xF0}}, {66, 0, 2, {66, 1, 2}},
                 {69, 4, 0, {69, 1, 4}},   {80, 0, 1, {80, 1, 1}},       {129, 2, 3, {129, 2, 2, 3}},
                 {137, 3, 0, {137, 1, 3}}, {138, 1, 2, {138, 2, 1, 2}},  {9, 1, 1, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        uint8_t* m = bus::TlvMessageBuffer();
        bus::ProcessTlvMessage(kUnit, kSlot, bus::kTlvRead, 1, m, c.tag, c.c, c.d);
        EXPECT_EQ(Bytes(m + 4, m + bus::TlvMessageLength()), c.item);
    }
}

TEST_F(TlvCodecTest, WalkOverItems) {
    // Length 0 stores nothing; a tag as the last byte is no item; an unknown
    // tag with a long-form length is skipped whole and the next item read.
    e()[0] = 0;
    // The header says zero bytes of items although a complete tag 4 item follows. The parse must
    // go by that length and not by the buffer size: it ends at 4 and leaves +72 at 0.
    Bytes empty{3, 0, 0, 0, 4, 6, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(bus::ParseTlvMessage(kUnit, kSlot, empty.data(), int(empty.size()), nullptr, 0), 4);
    EXPECT_EQ(e()[72], 0);
    EXPECT_EQ(empty[3], 0);

    // The form 0x82 announces two length bytes, here 3. The three value bytes 4, 6, 9 look like
    // the start of a tag 4 item, so a skip that ended too early would store wrong bytes. Sixteen
    // bytes follow the header, the lone tag at the end included, hence an end position of 20.
    Bytes unknown{0x55, 0x82, 0x00, 0x03, 4, 6, 9, 4, 6, 1, 2, 3, 4, 5, 6, 4};
    EXPECT_EQ(Parse(unknown), 4 + int(unknown.size()));
    EXPECT_EQ(Bytes(e() + 72, e() + 78), (Bytes{1, 2, 3, 4, 5, 6}));
    // Bit 1 of the first extended byte is set once an item has been stored; it was cleared at the
    // top.
    EXPECT_EQ(e()[0] & 0x02, 0x02);
}

TEST_F(TlvCodecTest, ParameterItemsFromTheRecords) {
    // Output 2 of a four-input filter card: RF level from 397, tilt from 401.
    Card(kUnit, kSlot).cardType = 0x9A;
    r()[397] = 0x21;
    r()[401] = 0xF6;
    r()[835] = 0x40;                  // channel B: no RF filter
    // BCD with the low byte first: 0x12, 0x47 is 0x4712, or 471.2 MHz. The wire carries binary kHz
    // with the high byte first, 471200 = 0x000730A0. The symbol rate goes the same way, 0x6900 to
    // 6900 = 0x1AF4.
    r()[848] = 0x12, r()[849] = 0x47; // 471.2 MHz
    r()[846] = 0x00, r()[847] = 0x69; // 6900
    r()[845] = 0x31;                  // 64 QAM in the high nibble
    e()[project::ext::OutputModeMark(2)] = 1;
    e()[48] = 0x34, e()[49] = 0x12, e()[50] = 0x01, e()[51] = 0x00; // TS-ID, ON-ID
    // Value bytes in order: output, TS-ID, ON-ID, the extra byte (tilt 0xF6), flags, four of
    // frequency, two of symbol rate, modulation and level. That makes 15, and puts the extra byte
    // at index 7 of the item, which the checks below and the tilt test rely on.
    EXPECT_EQ(Items(Build(3, {{69, 2, 0}})), (Bytes{69, 15, 2, 0x12, 0x34, 0x00, 0x01, 0xF6, 0x09, 0x00, 0x07,
                                                    0x30, 0xA0, 0x1A, 0xF4, 0x03, 0x21}));
    // Building is not free of side effects: sending the output's parameters marks them as stored
    // in the card record.
    EXPECT_EQ(Card(kUnit, kSlot).deviceParamsStored, 1);
    Card(kUnit, kSlot).cardType = 0xF9;
    EXPECT_EQ(Items(Build(3, {{69, 2, 0}}))[7], 0); // no tilt
    // For type 0xF9 the level comes from +401, the byte that type 0x9A sent as tilt, and not from
    // +397.
    EXPECT_EQ(Items(Build(3, {{69, 2, 0}})).back(), 0xF6);

    // Configuration: a cable/terrestrial input keeps its variant nibble.
    e()[72] = 0x15;
    e()[73] = 0x14;
    EXPECT_EQ(Items(Build(3, {{4, 0, 0}})), (Bytes{4, 6, 0x15, 0x04, 0, 0, 0, 0}));
    // The build also writes the cleaned value back: 0x14 became 0x04 in the record as well as in
    // the item.
    EXPECT_EQ(e()[73], 0x04);

    // Texts: nine empty ones, the length field two short of the 16 bytes.
    EXPECT_EQ(Items(Build(3, {{78, 1, 0}})), (Bytes{78, 14, 1, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // SI configuration of all outputs: four items of 47 bytes.
    const Bytes si = Items(Build(3, {{76, 0, 0}}));
    // With c = 0 the build makes an item for each of the four outputs. One item is tag, length,
    // output number and 44 bytes of configuration, 47 in total. The assertion must come before the
    // loop, which indexes by that size.
    ASSERT_EQ(si.size(), 4u * 47u);
    for (int o = 0; o < 4; ++o)
        EXPECT_EQ(si[47 * o + 2], o + 1);
}

TEST_F(TlvCodecTest, NetworkAndSiSettingsFollowTheNitOptions) {
    project::ProjectHeader& h = project::Header();
    h.networkId = 0x3344;
    std::strcpy(h.networkName, "Net");
    h.nitOptions = 0x00;
    // Eight value bytes: flags, the network id high byte first, the name length 3, the name and a
    // stream count of 0.
    EXPECT_EQ(Items(Build(3, {{32, 0, 0}})), (Bytes{32, 8, 0, 0x33, 0x44, 3, 'N', 'e', 't', 0}));

    h.nitOptions = 0x01 | 0x04;
    // The project's one stream, collected as the item is built: channel A of
    // a 0x72 modulator at 471,2 MHz (its 10-kHz digit 5), 64 QAM, 6900 kS/s;
    // channel B without a name. A list left from before counts for nothing.
    project::g_project.outputStreamCount = 7;
    // The stream belongs to a modulator in another unit and slot than the card the item is built
    // for, so the build has to look through the project to find it.
    project::CardRecord& m = Card(0, 2);
    m.cardType = 0x72;
    std::strcpy(m.programNameA, "Stream");
    uint8_t* b = m.bytes();
    b[36] = 0x12, b[37] = 0x47, b[43] = 0x30, b[44] = 0x00, b[45] = 0x69;
    // Both ids are stored low byte first: 0x0102 and 0x0304. They leave high byte first at the
    // head of the stream's entry.
    b[244] = 0x02, b[245] = 0x01, b[246] = 0x04, b[247] = 0x03;
    // After the count 1 come the two ids and 0xF00D, whose low bits give 13 bytes of descriptors:
    // tag 0x44, length 11 and its contents. Frequency and symbol rate stay BCD here, 0471.2500 MHz
    // and 6.900. The 8 bytes of the short form plus 4, 2 and 13 make 27.
    EXPECT_EQ(Items(Build(3, {{32, 0, 0}})),
              (Bytes{32,   27,   2,    0x33, 0x44, 3,    'N',  'e',  't',  1, 0x01, 0x02, 0x03, 0x04, 0xF0,
                     0x0D, 0x44, 0x0B, 0x04, 0x71, 0x25, 0x00, 0xFF, 0xF2, 3, 0x00, 0x69, 0x00, 0x0F}));
    Card(kUnit, kSlot).cardType = 0x6E; // count, no entries
    EXPECT_EQ(Items(Build(3, {{32, 0, 0}})), (Bytes{32, 8, 2, 0x33, 0x44, 3, 'N', 'e', 't', 1}));

    // The parse takes name and id only where the flags say so.
    h.nitOptions = 0;
    std::strcpy(h.networkName, "Old");
    // Flag 0x01 takes the id and clears the name; flag 0x02, parsed next, takes the name and
    // clears the id. Each parse therefore replaces both fields, not just the one it was sent for.
    Parse({32, 8, 0x01, 0x12, 0x34, 3, 'A', 'B', 'C', 0});
    EXPECT_EQ(h.networkName[0], 0);
    EXPECT_EQ(h.networkId, 0x1234);
    EXPECT_EQ(h.nitOptions, 0x02);
    Parse({32, 8, 0x02, 0x12, 0x34, 3, 'A', 'B', 'C', 0});
    EXPECT_STREQ(h.networkName, "ABC");
    EXPECT_EQ(h.networkId, 0);

    // SI word 5 and 6 from the options; the parse turns word 5 back into them.
    h.nitOptions = 0x01 | 0x08 | 0x10;
    h.nitPid = 0x0123;
    h.nitParams[1] = 0x80;
    const Bytes si = Items(Build(3, {{76, 1, 0}}));
    // The 3 skips tag, length and output number, so words are counted from the first configuration
    // byte. Word 5 lies at 10 and 11 and word 6, the NIT PID 0x0123, at 12 and 13, high byte
    // first.
    EXPECT_EQ(si[3 + 10], 0);
    EXPECT_EQ(si[3 + 11], 10);
    EXPECT_EQ(si[3 + 12], 0x01);
    EXPECT_EQ(si[3 + 13], 0x23);
    EXPECT_EQ(si[4] & 0x44, 0x44);
    h.nitOptions = 0;
    Parse(si);
    // Option 0x10 was set for the build but does not come back: the parse restores 0x01 and 0x08
    // alone.
    EXPECT_EQ(h.nitOptions, 0x01 | 0x08);
}

TEST_F(TlvCodecTest, RoutingItemsFromTheTables) {
    project::ExtendedCardRecord& x = Extended(kUnit, kSlot);
    // Two services with 3 and 0 components: 8 + (3 + 6) + (3 + 0) = 20.
    project::ServiceFilterTable& f = project::ServiceFilter(x, 2, 1);
    f.mode = 1, f.tsId = 0x0A0B, f.onId = 0x0C0D, f.count = 2;
    // The flags value 3 is the component count. Unused components are not sent, so the size of a
    // service's entry depends on it.
    f.services[0].serviceId = 0x1234, f.services[0].flags = 3;
    for (int j = 0; j < 3; ++j)
        f.services[0].components[j] = {uint16_t(0x10 + j), uint8_t(0x20 + j), 0};
    f.services[1].serviceId = 0x5678;
    const Bytes items = Items(Build(3, {{129, 2, 0}}));
    EXPECT_EQ(Bytes(items.begin(), items.begin() + 22),
              (Bytes{129,  20, 2,    1,    1,    0x0A, 0x0B, 0x0C, 0x0D, 2,    0x12,
                     0x34, 3,  0x10, 0x20, 0x11, 0x21, 0x12, 0x22, 0x56, 0x78, 0}));
    EXPECT_EQ(items.size(), 22u + 3 * 10); // three empty tables of 8 value bytes

    // Empty remap lists go short; a CA list above 16 goes (and stays) as 0.
    project::CaPass(x, 1, 2).count = 20;
    // An empty remap list is sent as output and second index alone, without a count byte.
    EXPECT_EQ(Items(Build(3, {{131, 1, 0}})),
              (Bytes{131, 2, 1, 1, 131, 2, 1, 2, 131, 2, 1, 3, 131, 2, 1, 4}));
    const Bytes ca = Items(Build(3, {{133, 1, 0}}));
    // The first table's item is also 6 bytes long, so the one for index 2 starts at offset 6.
    EXPECT_EQ(Bytes(ca.begin() + 6, ca.begin() + 12), (Bytes{133, 4, 1, 2, 0, 0}));
    EXPECT_EQ(project::CaPass(x, 1, 2).count, 0);
}

TEST_F(TlvCodecTest, RouterRoutesItsOwnInputWhenNothingIsRouted) {
    project::ExtendedCardRecord& x = Extended(kUnit, kSlot);
    // Called for its effect on the tables, the returned bytes are not needed: building tag 129 for
    // output 1 switches on its table 1 when none of its tables is on.
    Build(3, {{129, 1, 0}});
    EXPECT_EQ(project::ServiceFilter(x, 1, 1).mode & 1, 1);
    for (int d = 2; d <= 4; ++d)
        EXPECT_EQ(project::ServiceFilter(x, 1, d).mode, 0);
    // Routed already, in its own mode, or not a router: nothing changes.
    project::ServiceFilter(x, 2, 3).mode = 1;
    Build(3, {{129, 2, 0}});
    EXPECT_EQ(project::ServiceFilter(x, 2, 2).mode, 0);
    e()[project::ext::OutputModeMark(1)] = 1;
    // The first build left this mode at 1. Without clearing it, the check below could not show
    // that the mode mark holds the build back.
    project::ServiceFilter(x, 1, 1).mode = 0;
    Build(3, {{129, 1, 0}});
    EXPECT_EQ(project::ServiceFilter(x, 1, 1).mode, 0);
}

// Fills the records with values every tag carries back unchanged.
void FillCard(uint8_t* r, uint8_t* e, project::ExtendedCardRecord& x) {
    // Digits are BCD, low byte first, and must stay between 0 and 9. The codec converts them to
    // binary and back, so a nibble such as 0xA would return as different digits.
    const int bcdPairs[][3] = {{27, 0x50, 0x12},  {36, 0x12, 0x47},  {40, 0x50, 0x27},  {44, 0x00, 0x69},
                               {833, 0x00, 0x11}, {848, 0x42, 0x55}, {842, 0x00, 0x22}, {846, 0x75, 0x68}};
    for (const auto& p : bcdPairs)
        r[p[0]] = uint8_t(p[1]), r[p[0] + 1] = uint8_t(p[2]);
    r[29] = 0x50, r[835] = 0x10, r[42] = 0x34, r[844] = 0x23, r[43] = 0x31, r[845] = 0x52;
    // This overwrites the high bytes that the pairs above put at +45 and +847. The symbol rates
    // therefore end as 0x2500 and 0x1375, and the order of these statements matters.
    r[45] = 0x25, r[847] = 0x13, r[396] = 7, r[397] = 8, r[401] = 9;
    for (int k = 0; k < 4; ++k) {
        r[244 + k] = uint8_t(0x41 + k);
        r[1050 + k] = uint8_t(0x51 + k);
    }
    for (int o = 1; o <= 4; ++o) {
        e[project::ext::OutputModeMark(o)] = uint8_t(o & 1);
        e[project::ext::OutputModeMark(o) + 4] = uint8_t(0x60 + o);
        e[project::ext::OutputModeMark(o) + 7] = uint8_t(0x70 + o);
        // Bit 3 follows the mode mark set above: odd outputs get 0x0D, even ones 0x05.
        e[project::ext::OutputFlags(o)] = uint8_t(0x05 | (o & 1) << 3);
        e[project::ext::OutputFlags(o) + 4] = uint8_t(0x90 + o);
        e[project::ext::InputSettings(o)] = uint8_t(o);
        e[project::ext::InputKind(o)] = uint8_t(o + 16);
        e[project::ext::InputTsId(o)] = uint8_t(0x30 + o);
        for (int k = 0; k < 24; ++k)
            e[project::ext::RepetitionRates(o) + k] = uint8_t(o * 24 + k);
        for (int k = 0; k < 44; ++k)
            e[project::ext::SiConfiguration(o) + k] = uint8_t(k);
        project::ExtOutput(x, o) = {0x4712, 0x6900, 0x30, uint8_t(o)};
        project::ExtInput(x, o) = {0x1234, 0x2750, 0x23, 0};
        // Each output fills a different text position, so a text that returned at the wrong index
        // would change the second build.
        std::strcpy(project::OutputTexts(x, o).texts[o], "Text");
        std::memcpy(project::OutputTexts(x, o).settings, "K 21", 4);
        uint8_t* m = project::ModulatorBlockBytes(x, o);
        m[0] = 0x35, m[1] = 0x02, m[2] = 1, m[3] = 2, m[4] = 23, m[6] = 0x11, m[7] = 0x22;
    }
    for (int k = 0; k < 6; ++k)
        e[72 + k] = uint8_t(0x05 + 0x10 * k);
    project::EncoderBlock& enc = project::Encoder(x);
    std::strcpy(enc.encoderProviderName, "Provider");
    std::strcpy(enc.encoderServiceName, "Service name");
    enc.videoInput = 3, enc.audioLevel = 4;
    // The high bytes run from 0 to 7 over these words. If the build or the parse exchanged two of
    // them, the rebuilt bytes would differ.
    enc.encoderFlags = 0x0007, enc.systemBitrate = 0x0107, enc.audioBitrate = 0x0207, enc.pmtPid = 0x0307;
    enc.videoPid = 0x0407, enc.audioPid = 0x0507, enc.pcrPid = 0x0607, enc.encoderServiceId = 0x0707;
    project::ServiceFilterTable& f = project::ServiceFilter(x, 3, 2);
    // 0x82 is two components with bit 7 set beside the count. Component 0 and the second service
    // stay zero, so entries that are counted but empty are carried too.
    f.mode = 1, f.count = 2, f.services[0].serviceId = 77, f.services[0].flags = 0x82;
    f.services[0].components[1] = {0x44, 0x55, 0};
    project::PidFilter(x, 3, 4) = {1, 3, {0x100, 0x200, 0x1FFF}};
    project::PidRemap(x, 3, 1).count = 2;
    // Just the second pair of two is filled, so its position in the list has to survive.
    project::PidRemap(x, 3, 1).pairs[1][1] = 0x333;
    project::ServiceIdRemap(x, 3, 3).count = 1;
    project::ServiceIdRemap(x, 3, 3).pairs[0][0] = 9;
    project::CaPass(x, 3, 1) = {1, 2, {0x0B00, 0x0500}};
    project::CaOperator(x, 3, 2).count = 1;
    project::CaOperator(x, 3, 2).pairs[0][1] = 0x0102;
    project::CamServiceTable& cam = project::CamSelection(x, 3, 4);
    cam.mode = 0x80, cam.value2 = 5, cam.value4 = 6, cam.count = 1, cam.services[0].serviceId = 0x22;
    cam.services[0].flags = 1, cam.services[0].components[0] = {0x09, 0x1234, 0x56, {1, 2, 3, 4}, 0};
    project::QuadRRemap(x, 3).value = 0x4455;
    project::QuadRRemap(x, 3).count = 2;
    project::QuadRRemap(x, 3).entries[1][2] = 0x999;
}

// The four-output filters carry each output's tilt (+400 ... +403) in the
// extra byte, outputs 3 and 4 as well: +1.0, -2.0, +0.5, -0.1 dB go out as
// 0A EC 05 FF, and a card's 03 FD 07 F9 comes back into the same bytes.
// Other cards with four QAM outputs send 0 there and keep those bytes.
TEST_F(TlvCodecTest, FourOutputFilterTiltsTravelOnEveryOutput) {
    Card(kUnit, kSlot).cardType = 0x96;
    const uint8_t tilts[4] = {0x0A, 0xEC, 0x05, 0xFF};
    std::memcpy(r() + 400, tilts, 4);
    // Output 3 from the output table: TS-ID 0x0421, ON-ID 1, mode mark,
    // flags word 0x05, 330.0 MHz, 6900 kS/s, modulation 4, level 0x12.
    e()[project::ext::OutputModeMark(3)] = 1;
    // TS-ID and ON-ID lie low byte first, at +56 for output 3 as they do at +48 for output 2.
    e()[56] = 0x21, e()[57] = 0x04, e()[58] = 0x01, e()[59] = 0x00;
    e()[project::ext::OutputFlags(3)] = 0x05;
    project::ExtOutput(Extended(kUnit, kSlot), 3) = {0x3300, 0x6900, 0x40, 0x12};
    EXPECT_EQ(Items(Build(3, {{69, 3, 0}})), (Bytes{69, 15, 3, 0x04, 0x21, 0x00, 0x01, 0x05, 0x0D, 0x00, 0x05,
                                                    0x09, 0x10, 0x1A, 0xF4, 0x04, 0x12}));
    Bytes extras;
    for (int c = 1; c <= 4; ++c)
        extras.push_back(Items(Build(3, {{69, c, 0}}))[7]);
    EXPECT_EQ(extras, Bytes(tilts, tilts + 4));

    const uint8_t answered[4] = {0x03, 0xFD, 0x07, 0xF9};
    // Takes the item the card would be sent, changes the extra byte alone and parses it as the
    // answer. The other fields return as they were, so the tilts are what changes.
    for (int c = 1; c <= 4; ++c) {
        Bytes item = Items(Build(3, {{69, c, 0}}));
        item[7] = answered[c - 1];
        Parse(item);
    }
    EXPECT_EQ(Bytes(r() + 400, r() + 404), Bytes(answered, answered + 4));

    Card(kUnit, kSlot).cardType = 0xC0;
    Bytes item = Items(Build(3, {{69, 3, 0}}));
    EXPECT_EQ(item[7], 0);
    item[7] = 0x55;
    Parse(item);
    // 0x07 is the tilt that the earlier answer for output 3 left here; the 0x55 must not replace
    // it.
    EXPECT_EQ(r()[402], 0x07);
}

// A card's answer for output 1 or 2 also sets that output's word, which the
// head-end status and the output pages read: bit 0 on, bit 1 inverted, bit 2
// RF filter; the word's other bits stay.
TEST_F(TlvCodecTest, OutputFlagsOfTheFirstTwoOutputsReachTheirOutputWord) {
    // The channel flags hold "on" and "RF filter" negated, in bits 4 and 6, and inversion as it is
    // in bit 5. Wire 0x03 is on, inverted and without filter, so it gives 0x20 + 0x40 = 0x60,
    // while 0x04, off with filter, gives 0x10. In the output word the same 0x03 turns 0x8004 into
    // 0x8003: bits 0 to 2 are replaced and bit 15 stays.
    const struct {
        uint8_t type, tag;
        int c;
        uint8_t wire;
        uint16_t before, after;
        uint8_t channelFlags; // bits 4-6
    } cases[] = {
        {0x9C, 69, 1, 0x05, 0x0000, 0x0005, 0x00}, {0x9A, 69, 2, 0x03, 0x8004, 0x8003, 0x60},
        {0xC1, 69, 2, 0x04, 0x0001, 0x0004, 0x10}, {0xF8, 69, 1, 0x01, 0x0000, 0x0001, 0x40},
        {0x6E, 69, 1, 0x05, 0x0002, 0x0002, 0x00}, // the AV-QAM card's word is its ASI output's
        {0xFB, 77, 2, 0x01, 0x0002, 0x0003, 0x40}, {0x6F, 77, 1, 0x05, 0x0002, 0x0002, 0x00},
        {0xCB, 79, 1, 0x05, 0x0001, 0x0005, 0x00}, {0xCC, 79, 2, 0x04, 0x0001, 0x0000, 0x10}, // no RF filter
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(k.type) << " tag " << int(k.tag) << " c " << k.c);
        project::ResetProject();
        Card(kUnit, kSlot).cardType = k.type;
        // Taken after the reset and the card type, so that it points into the record as this case
        // uses it. The word is stored low byte first.
        uint8_t* word = e() + project::ext::OutputFlags(k.c);
        word[0] = uint8_t(k.before), word[1] = uint8_t(k.before >> 8);
        const uint8_t c = uint8_t(k.c);
        // 471.2 MHz, then the QAM output's symbol rate, modulation and level,
        // the COFDM output's constellation, code rate, guard, mode and level,
        // or the modulator's norm, audio mode, deviation and word.
        const Bytes ids{0x04, 0x87, 0x00, 0x01, 0};
        const Bytes frequency{0x00, 0x07, 0x30, 0xA0};
        Bytes item{k.tag, 0, c};
        // Tags 69 and 77 have TS-ID, ON-ID and the extra byte before the flags, five bytes in all.
        // Tag 79 has a single byte there.
        if (k.tag != 79) item.insert(item.end(), ids.begin(), ids.end());
        if (k.tag == 79) item.push_back(0);
        item.push_back(k.wire);
        item.insert(item.end(), frequency.begin(), frequency.end());
        const Bytes rest = k.tag == 69   ? Bytes{0x1A, 0xF4, 0x05, 0x0C}
                           : k.tag == 77 ? Bytes{2, 1, 0x11, 0x10, 0x0C}
                                         : Bytes{1, 0, 20, 0x00, 0x00};
        item.insert(item.end(), rest.begin(), rest.end());
        // The length can be set only now, as the size depends on the tag: 15 value bytes for tag
        // 69, 16 for 77 and 12 for 79.
        item[1] = uint8_t(item.size() - 2);
        Parse(item);
        EXPECT_EQ(word[0] | word[1] << 8, k.after);
        EXPECT_EQ(r()[k.c == 1 ? 29 : 835] & 0x70, k.channelFlags);
        // High BCD byte of 471.2 MHz, at +37 for channel A and +849 for channel B. It shows that
        // the rest of the item was stored, also for the cards whose output word stays untouched.
        EXPECT_EQ(r()[k.c == 1 ? 37 : 849], 0x47);
    }
}

TEST_F(TlvCodecTest, EveryParameterAndRoutingTagRoundTrips) {
    Card(kUnit, kSlot).cardType = 0xC0;
    const struct {
        int tag, c, d;
    } cases[] = {{4, 0, 0},   {16, 0, 0},  {69, 1, 0},  {69, 2, 0},  {69, 3, 0},  {70, 2, 0},
                 {70, 4, 0},  {71, 3, 0},  {72, 0, 1},  {72, 0, 2},  {72, 0, 4},  {73, 0, 1},
                 {73, 0, 2},  {74, 0, 2},  {75, 0, 3},  {76, 0, 0},  {77, 1, 0},  {77, 2, 0},
                 {78, 3, 0},  {79, 1, 0},  {79, 4, 0},  {80, 0, 0},  {129, 3, 0}, {130, 3, 0},
                 {131, 3, 0}, {132, 3, 0}, {133, 3, 0}, {134, 3, 0}, {135, 3, 4}, {137, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " c " << c.c << " d " << c.d);
        project::ResetProject();
        Card(kUnit, kSlot).cardType = 0xC0;
        FillCard(r(), e(), Extended(kUnit, kSlot));
        const Bytes first = Items(Build(3, {{c.tag, c.c, c.d}}));
        // Two empty results would compare equal, so a tag that builds nothing must fail here.
        ASSERT_FALSE(first.empty());
        // Everything is cleared between the two builds, so the second can draw only on what the
        // parse stored. The comparison covers the bytes on the wire; a record field that the tag
        // does not carry goes unnoticed.
        project::ResetProject();
        Card(kUnit, kSlot).cardType = 0xC0;
        Parse(first);
        EXPECT_EQ(Items(Build(3, {{c.tag, c.c, c.d}})), first);
    }
}

TEST_F(TlvCodecTest, LevelOptionStoresTheLevelAlone) {
    FillCard(r(), e(), Extended(kUnit, kSlot));
    const Bytes item = Items(Build(3, {{69, 1, 0}}));
    // The copies are taken after the build, because a build may itself write to the records.
    std::vector<uint8_t> before(r(), r() + sizeof(project::CardRecord));
    std::vector<uint8_t> ext(e(), e() + project::kExtendedHeaderSize);
    Bytes changed = item;
    // The last value byte is the level, kept at +396 for output 1. With option 1 this is the one
    // byte of the card record that may change; the altered ON-ID must be ignored.
    changed.back() = 0x3C;
    changed[5] = 0x77; // another ON-ID
    Parse(changed, 1);
    before[396] = 0x3C;
    EXPECT_EQ(std::vector<uint8_t>(r(), r() + sizeof(project::CardRecord)), before);
    // The stored mark in bit 1 is set for a level alone, too.
    ext[0] |= 0x02;
    EXPECT_EQ(std::vector<uint8_t>(e(), e() + project::kExtendedHeaderSize), ext);
}

TEST_F(TlvCodecTest, StatusAnswersLandInTheRunTimeTables) {
    namespace st = project::status;
    uint8_t* s = st::StatusBytes(kUnit);
    // A marker value: the 12-byte form has no error bytes and must leave it standing.
    s[st::InputErrors(kSlot)] = 0xAB;
    // 12 bytes: error bytes kept; bit 7 with input 1 off leaves bits 1-2 clear.
    e()[project::ext::InputSettings(2)] = 1;
    Parse({2, 12, 0x80, 0x80, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(s[st::StatusByte(kSlot, 0)] & 0x06, 0);
    EXPECT_EQ(s[st::StatusByte(kSlot, 1)] & 0x02, 0x02);
    EXPECT_EQ(s[st::ModuleStatus(kSlot, 0)], 0x80);
    EXPECT_EQ(s[st::FurtherGroups(kSlot) + 7], 8);
    EXPECT_EQ(s[st::InputErrors(kSlot)], 0xAB);
    EXPECT_EQ(s[st::ReadFlag(kSlot, 3)], 1);
    // The longer form adds four bytes at the end, two for the input errors and two for the module
    // errors.
    Parse({2, 16, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x11, 0x12, 0x13, 0x14});
    EXPECT_EQ(s[st::InputErrors(kSlot) + 1], 0x12);
    EXPECT_EQ(s[st::ModuleErrors(kSlot) + 1], 0x14);

    // Signal quality of input 2 also marks the slot's status.
    Parse({67, 8, 2, 0x11, 0x06, 62, 0xFF, 0xF6, 0x15, 0x05});
    EXPECT_EQ(project::g_signalQuality.snr, -10);
    EXPECT_EQ(project::g_signalQuality.berWord, 0x1505);
    EXPECT_EQ(s[st::StatusByte(kSlot, 1)] & 0x02, 0x02);
    // Reception details of input 3: the six bytes behind the counts are passed
    // over, so the item after them is read as the next item.
    Parse({81, 16, 3, 0x11, 0x02, 0x1A, 0xF4, 0x30, 0x00, 0x07, 0x00, 0x02, 1,    2,
           3,  4,  5, 6,    67,   8,    1,    0x11, 0x00, 62,   0x00, 0x10, 0x15, 0x05});
    EXPECT_EQ(project::g_signalQuality.symbolRate, 6900);
    EXPECT_EQ(project::g_signalQuality.tuning, 0x30);
    EXPECT_EQ(project::g_signalQuality.per, 7u);
    EXPECT_EQ(project::g_signalQuality.perSecond, 2u);
    EXPECT_EQ(s[st::StatusByte(kSlot, 2)] & 0x02, 0x02);
    EXPECT_EQ(project::g_signalQuality.snr, 16);

    // Log book: words turned, a last partial entry copied whole.
    std::vector<uint8_t> book(bus::kTlvLogBookBytes, 0xEE);
    Parse({3, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, book.data());
    // The leading word is 1, as twelve bytes hold one whole entry of eight. In an entry the first
    // two words are turned, 1 2 3 4 to 2 1 4 3, and the last four bytes keep their order.
    EXPECT_EQ(Bytes(book.begin(), book.begin() + 18),
              (Bytes{1, 0, 2, 1, 4, 3, 5, 6, 7, 8, 10, 9, 12, 11, 0, 0, 0, 0}));

    // Stream information that is not ready: flags only, other outputs untouched.
    project::g_online.streamInfo[4 + 1].flags = 0x55;
    Parse({65, 2, 2, 0x02});
    EXPECT_EQ(project::g_online.streamInfo[1].flags, 0x02);
    EXPECT_EQ(project::g_online.streamInfo[1].present, 0);
    EXPECT_EQ(project::g_online.streamInfo[4 + 1].flags, 0x55);
}

TEST_F(TlvCodecTest, StreamInformationOfAnInput) {
    // Services with a type and languages, ECMs; input 1.
    Bytes v{1, 0x01 | 0x10 | 0x20 | 0x80, 0x04, 0x01, 0x00, 0x01, 2};
    // Appends one service: id, type, name with its length, two PIDs, then two streams of type,
    // PID, language and a zero byte. Bit 15 of a stream's PID word marks it scrambled: 0x8101 is
    // PID 0x0101. The entry ends with the ECM count and, if there is one, its CA system id and
    // PID.
    const auto service = [&](int id, const Bytes& name, bool ecm) {
        v.insert(v.end(), {uint8_t(id >> 8), uint8_t(id), 1, uint8_t(name.size())});
        v.insert(v.end(), name.begin(), name.end());
        v.insert(v.end(), {0x01, 0x00, 0x01, 0x01, 2, 0x02, 0x81, 0x01, 'd', 'e', 'u', 0, 0x04, 0x01, 0x02});
        v.insert(v.end(), {'e', 'n', 'g', 0});
        if (ecm)
            v.insert(v.end(), {1, 0x0B, 0x00, 0x01, 0x05});
        else
            v.push_back(0);
    };
    service(0x101, {'O', 'n', 'e', 0x86, 0x05}, false);
    service(0x102, {'T', 'w', 'o'}, true);
    // The value has 67 bytes, which a single length byte could hold; the 0x81 form with one length
    // byte behind it has to be read just as well.
    Bytes item{65, 0x81, uint8_t(v.size())};
    item.insert(item.end(), v.begin(), v.end());
    Parse(item);
    const project::OnlineStreamInfo& t = project::g_online.streamInfo[0];
    EXPECT_EQ(t.present, 1);
    EXPECT_EQ(int(t.tsId), 0x0401);
    ASSERT_EQ(int(t.serviceCount), 2);
    // The name ends before the bytes 0x86 and 0x05, although its length counted them.
    EXPECT_STREQ(t.services[0].name, "One");
    // The two PIDs ahead of the streams take entries 0 and 1, so the first real stream is entry 2
    // and the ECM of the second service entry 4.
    ASSERT_EQ(int(t.services[0].streamCount), 4);
    EXPECT_EQ(int(t.services[0].streams[0].streamType), project::kStreamTypePmt);
    EXPECT_EQ(int(t.services[0].streams[2].pid), 0x0101);
    EXPECT_EQ(int(t.services[0].streams[2].scrambled), 1);
    EXPECT_EQ(std::string(t.services[0].streams[3].language, 3), "eng");
    // A scrambled stream alone does not mark its service: the first service has one and stays 0,
    // while the second also has an ECM and gets 1.
    EXPECT_EQ(int(t.services[0].scrambled), 0);
    EXPECT_EQ(int(t.services[1].scrambled), 1);
    EXPECT_EQ(int(t.services[1].streams[4].streamType), project::kStreamTypeEcm);
    EXPECT_EQ(int(t.services[1].streams[4].caSystemId), 0x0B00);
    // The parsed table is also copied whole to index 12.
    EXPECT_EQ(std::memcmp(&project::g_online.streamInfo[12], &t, sizeof t), 0);
    EXPECT_EQ(e()[project::ext::InputStreamTsId(1)], 0x01);
}

TEST_F(TlvCodecTest, HostileCountsStayInsideTheTables) {
    // Makes an item from a head, a count byte and that many entries, all really present. A
    // two-byte length is used because counts up to 255 pass what one byte can hold.
    const auto filled = [](int tag, Bytes head, int count, int entry) {
        Bytes v = std::move(head);
        v.push_back(uint8_t(count));
        for (int k = 0; k < count * entry; ++k)
            v.push_back(uint8_t(k));
        Bytes item{uint8_t(tag), 0x82, uint8_t(v.size() >> 8), uint8_t(v.size())};
        item.insert(item.end(), v.begin(), v.end());
        return item;
    };
    project::ExtendedCardRecord& x = Extended(kUnit, kSlot);
    struct Case {
        const char* name;
        Bytes item;
        std::function<void()> check;
    };
    // The two zeros after 0x82 are room for the length, filled in once the services are appended.
    // With 8 bytes of head and 200 services of 3 + 80 bytes the value has 16608 bytes, 0x40E0.
    Bytes services{129, 0x82, 0, 0, 1, 1, 1, 0, 0, 0, 0, 200};
    for (int k = 0; k < 200; ++k) {
        services.insert(services.end(), {0, uint8_t(k), 40});
        services.resize(services.size() + 80, uint8_t(k));
    }
    services[2] = uint8_t((services.size() - 4) >> 8);
    services[3] = uint8_t(services.size() - 4);
    const Case cases[] = {
        {"services and components", services,
         [&] {
             // The sent 200 services and 40 components are cut to the table sizes, 128 and 32.
             // Reaching service 127 with the right count also shows that the surplus components
             // were stepped over.
             EXPECT_EQ(project::ServiceFilter(x, 1, 1).count, 128);
             EXPECT_EQ(project::ServiceFilter(x, 1, 1).services[127].flags & 0x7F, 32);
         }},
        {"CA pass list above 16", filled(133, {1, 2, 1}, 20, 2),
         [&] { EXPECT_EQ(project::CaPass(x, 1, 2).count, 0); }},
        {"Quad R remaps", filled(137, {1, 0, 0}, 30, 6),
         [&] { EXPECT_EQ(int(project::QuadRRemap(x, 1).count), 16); }},
        {"CAM services", filled(135, {2, 2, 0x80, 0, 0, 0, 0}, 60, 3),
         [&] { EXPECT_EQ(project::CamSelection(x, 2, 2).count, 32); }},
        {"remap pairs past the item",
         {131, 3, 1, 1, 255},
         [&] { EXPECT_EQ(project::PidRemap(x, 1, 1).count, 255); }},
        {"table out of range", filled(129, {9, 1}, 3, 4), [] {}},
        {"data rates", filled(68, {}, 255, 2), [] {}},
        {"input PIDs", filled(66, {1, 1}, 255, 10),
         [] { EXPECT_EQ(int(project::g_online.inputPids[0].count), 513); }},
        {"text lengths",
         {78, 10, 1, 'a', 'b', 'c', 'd', 'e', 9, 200, 'x', 'y', 'z'},
         [&] { EXPECT_EQ(project::OutputTexts(x, 1).texts[0][20], 0); }},
        {"encoder texts", filled(80, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 100, 1),
         [&] { EXPECT_EQ(project::Encoder(x).encoderProviderName[32], 0); }},
        {"long-form length past the message", {4, 0x83, 0xFF, 0xFF, 0xFF, 1}, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int end = Parse(c.item);
        // The 4 is the message header. The end may lie earlier but not behind the last byte, even
        // for the item that claims a length of 0xFFFFFF. Cases with an empty check rest on this
        // and on the run itself.
        EXPECT_LE(end, 4 + int(c.item.size()));
        c.check();
    }
    // The item after a CA list that is read past is read as the next item.
    Bytes two = filled(133, {1, 3, 1}, 20, 2);
    two.insert(two.end(), {4, 6, 9, 9, 9, 9, 9, 9});
    Parse(two);
    EXPECT_EQ(e()[72], 9);
}

TEST_F(TlvCodecTest, FullServiceFiltersDoNotFitOneMessage) {
    project::ExtendedCardRecord& x = Extended(kUnit, kSlot);
    for (int d = 1; d <= 4; ++d) {
        project::ServiceFilterTable& f = project::ServiceFilter(x, 1, d);
        f.count = 128;
        for (auto& s : f.services)
            s.flags = 32;
    }
    // A full table takes 8 + 128 * (3 + 64) = 8584 value bytes, so the four need more than 34000.
    // The small tag 4 item comes first, so the overflow arises while appending to a message that
    // has already begun.
    Build(3, {{4, 0, 0}, {129, 1, 0}});
    EXPECT_TRUE(bus::TlvBuildOverflowed());
    EXPECT_LE(bus::TlvMessageLength(), bus::kTlvMessageCapacity);
    // After an overflowed build the transfer must report 1.
    EXPECT_EQ(bus::TransferTlvMessage(kUnit, kSlot, bus::kTlvAppendWrite, 3, 9, 0, 0), 1);
}

} // namespace
