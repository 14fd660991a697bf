// Requests worked out by hand from the telegram tables, byte for byte.
#include "tests/link/link_fixture.h"

#include "link/telegram.h"
#include "tests/support/message_boxes.h"

#include <cstring>

using link_test::Bytes;
using project::Card;
using project::g_project;
using project::Header;
using project::Unit;

namespace {

// One row of a request table: the project state to set up, the arguments for BuildRequest and the
// whole telegram it must produce. Rows are independent of each other, because the loops reset the
// project before each setup.
struct RequestCase {
    const char* name;
    // Runs after ResetProject and before the telegram is built, so it may rely on a fresh project
    // and needs no clean-up for state that ResetProject covers.
    std::function<void()> setup;
    // The command asked of BuildRequest, which need not be the command byte on the wire: 0x9C goes
    // out as 0xEA, and 0x91, 0x94 and 0xB0 all go out as 0x03.
    uint8_t command;
    int unit;
    // How the slot is sent depends on the command. Card commands send slot+1, so slot 2 becomes
    // 0x03, while input entries, pages and text parts send the index as it is, so 3 stays 3.
    int slot;
    // The caller's block without its trailing zeros; Build pads it before use.
    Bytes data;
    // Sent unchanged as telegram byte 3; 242 appears there as 0xF2.
    uint8_t address;
    Bytes expected;
};

// Returns the finished telegram from the first sync byte through the last check byte. The data is
// taken by value, so padding it does not touch the case table.
Bytes Build(uint8_t command, int unit, int slot, Bytes data, uint8_t address) {
    // BuildRequest gets a bare pointer with no length, and some commands read a fixed number of
    // bytes whatever the case supplies. The zeros keep those reads inside the vector and also give
    // the texts their terminating NUL.
    data.resize(200);
    bus::Telegram t;
    EXPECT_TRUE(bus::BuildRequest(t, command, unit, slot, data.data(), address));
    return Bytes(t.bytes, t.bytes + t.Length());
}

void NoSetup() {}

// Fills the card record so that a sent value tells its origin: bytes 27-45 hold 1-19 and bytes
// 833-851 hold 0x40-0x52. In the expected telegram 0x12 is therefore byte 44 and 0x4D is byte 846,
// which shows that bytes 43 and 845 are passed over for type 0x80.
void ProgramCard80() {
    uint8_t* r = Card(0, 0).bytes();
    r[26] = 0x80;
    for (int k = 27; k <= 45; ++k)
        r[k] = uint8_t(k - 26);
    for (int k = 833; k <= 851; ++k)
        r[k] = uint8_t(0x40 + k - 833);
    // 'A' is the supply-off state. Byte 29 holds 3 here, with bit 3 already clear, so it goes out
    // unchanged.
    Unit(0).lnbPower = 'A';
}

class TelegramTest : public ::testing::Test {
protected:
    // The tests work on global project data, so each starts from a reset. Tests that fill lcnTable
    // empty it themselves as well.
    void SetUp() override { project::ResetProject(); }
};

TEST_F(TelegramTest, RequestsMatchTheTablesByteForByte) {
    // Layout of the expected bytes: 55 AA, LEN, address, command, header check, data, data check.
    // LEN counts what follows it, so the telegram is LEN+3 bytes long. Each check brings its part
    // to zero modulo 256: for the card read 05+05+00+F6 = 0x100 and 03+FD = 0x100. The plain
    // six-byte form has no data check, whereas 0xEA and 0xF2 carry one of 0x00 even without data.
    const RequestCase cases[] = {
        {"telegram without data is six bytes",
         NoSetup,
         0x42,
         0,
         0,
         {},
         1,
         {0x55, 0xAA, 0x03, 0x01, 0x42, 0xBA}},
        {"read card carries slot+1",
         NoSetup,
         0x00,
         0,
         2,
         {},
         5,
         {0x55, 0xAA, 0x05, 0x05, 0x00, 0xF6, 0x03, 0xFD}},
        {"0x9C goes out as 0xEA with DCHK only",
         NoSetup,
         0x9C,
         0,
         0,
         {},
         242,
         {0x55, 0xAA, 0x04, 0xF2, 0xEA, 0x20, 0x00}},
        {"0xA2 goes out as 0xF2 with DCHK only",
         NoSetup,
         0xA2,
         0,
         0,
         {},
         242,
         {0x55, 0xAA, 0x04, 0xF2, 0xF2, 0x18, 0x00}},
        {"identification code as 0xE0",
         NoSetup,
         0x92,
         0,
         0,
         {'1', '2', '3', '4', '5', '6', '7', '8'},
         242,
         {0x55, 0xAA, 0x0C, 0xF2, 0xE0, 0x22, '1', '2', '3', '4', '5', '6', '7', '8', 0x5C}},
        {"DiSEqC write is filled to LEN 19",
         NoSetup,
         0x94,
         0,
         1,
         {1, 2, 3, 4, 5, 6, 7},
         3,
         {0x55, 0xAA, 0x13, 0x03, 0x03, 0xE7, 0x02, 0x30, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0xB2}},
        {"splitter write",
         NoSetup,
         0xB0,
         0,
         0,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         0x1F,
         {0x55, 0xAA, 0x12, 0x1F, 0x03, 0xCC, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x97}},
        {"sub-command frame",
         NoSetup,
         0xE7,
         0,
         0,
         {2, 0x21, 0x05},
         4,
         {0x55, 0xAA, 0x08, 0x04, 0xE7, 0x0D, 0x01, 0x02, 0x21, 0x05, 0xD7}},
        {"TLV frame",
         NoSetup,
         0x05,
         0,
         1,
         {3, 0x0A, 0x0B, 0x0C},
         2,
         {0x55, 0xAA, 0x08, 0x02, 0x05, 0xF1, 0x02, 0x0A, 0x0B, 0x0C, 0xDD}},
        {"call number takes digits, '+' and NUL up to 20",
         NoSetup,
         0x9D,
         0,
         0,
         {'1', '2', '+', '3'},
         242,
         {0x55, 0xAA, 0x18, 0xF2, 0xEB, 0x0B, '1', '2', '+', '3', 0, 0, 0,   0,
          0,    0,    0,    0,    0,    0,    0,   0,   0,   0,   0, 0, 0x3F}},
        {"call number stops at a foreign character",
         NoSetup,
         0x9D,
         0,
         0,
         {'1', '2', 'x', '3'},
         242,
         {0x55, 0xAA, 0x06, 0xF2, 0xEB, 0x1D, '1', '2', 0x9D}},
        {"program card, type below 0x60, supply off clears bit 3",
         [] {
             uint8_t* r = Card(0, 0).bytes();
             r[26] = 0x20;
             // Writes 1-13 into bytes 27-39, including a 3 in byte 29 that is replaced below.
             for (int i = 1; i <= 13; ++i)
                 r[26 + i] = uint8_t(i);
             // Must come after the loop. 0x0B has bit 3 set, and clearing it gives 0x03, so the
             // telegram shows 1, 2, 3 in sequence only if the bit was really removed.
             r[29] = 0x0B;
             Unit(0).lnbPower = 'A';
         },
         0x03,
         0,
         0,
         {},
         1,
         {0x55, 0xAA, 0x13, 0x01, 0x03, 0xE9, 0x01, 0x20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0x84}},
        {"program card, type 0x80", ProgramCard80, 0x03, 0, 0, {}, 1, {0x55, 0xAA, 0x20, 0x01, 0x03, 0xDC,
                                                                       0x01, 0x80, 0x01, 0x02, 0x03, 0x0E,
                                                                       0x0F, 0x10, 0x12, 0x08, 0x09, 0x0A,
                                                                       0x0B, 0x0C, 0x00, 0x40, 0x41, 0x42,
                                                                       0x49, 0x4A, 0x4B, 0x4D, 0x47, 0x48,
                                                                       0x4F, 0x50, 0x51, 0x52, 0x49}},
        {"satellite input of the base unit",
         [] {
             // Slot 3 selects this entry and is sent as plain 3, not as slot+1. The data is 22
             // bytes: the index, 15 for the name, one for the polarisation and five for the
             // frequency, hence LEN 0x1A.
             auto& e = Unit(0).satInputs[3];
             // Eleven characters, so four zeros fill the name field up to 15.
             std::strcpy(e.satelliteName, "ASTRA 19.2E");
             e.polarisation = 'H';
             // The five digits are sent without their terminating NUL.
             std::strcpy(e.lnbFrequency, "10600");
         },
         0x51,
         0,
         3,
         {1},
         1,
         {0x55, 0xAA, 0x1A, 0x01, 0x51, 0x94, 3, 'A', 'S', 'T', 'R', 'A', ' ', '1', '9',
          '.',  '2',  'E',  0,    0,    0,    0, 'H', '1', '0', '6', '0', '0', 0x14}},
        {"bus addresses, 0xFF for external and unused units",
         [] {
             // The telegram has 20 address places. With two units, the last 18 places lie beyond
             // the count and are sent as 0xFF.
             Header().unitCount = 2;
             Header().busAddress[0] = 1;
             // The second unit is within the count, so its 0xFF comes from being external.
             Unit(1).unitType = project::kUnitTypeExternal;
         },
         0xE1,
         0,
         0,
         {},
         242,
         {0x55, 0xAA, 0x18, 0xF2, 0xE1, 0x15, 1,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x12}},
        {"card types of a single-slot unit",
         [] {
             // After a leading byte the telegram has eight places for card types, but a unit of
             // this type fills just the first.
             Unit(0).unitType = project::kUnitTypeP1;
             Card(0, 0).cardType = 0x20;
             // A decoy: the second place must go out as 0 although the record holds a type there.
             Card(0, 1).cardType = 0x30;
         },
         0xDC,
         0,
         0,
         {},
         242,
         {0x55, 0xAA, 0x0D, 0xF2, 0xDC, 0x25, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0xE0}},
        {"time pattern, 16-bit values high byte first",
         [] {
             // The time patterns are 24 bytes each and start at controller byte 118, so slot 1 is
             // the second one, at 118 + 24. The telegram carries the index 1 and then the 24
             // bytes.
             uint8_t* p = g_project.busController.bytes() + 118 + 24;
             p[0] = 1;
             p[1] = 2;
             // The record stores this value low byte first, 34 12 for 0x1234, and the telegram
             // must turn it round to 12 34.
             p[2] = 0x34;
             p[3] = 0x12;
         },
         0x99,
         0,
         1,
         {},
         242,
         {0x55, 0xAA, 0x1D, 0xF2, 0xE7, 0x0A, 1, 1, 2, 0x12, 0x34, 0, 0, 0, 0, 0,
          0,    0,    0,    0,    0,    0,    0, 0, 0, 0,    0,    0, 0, 0, 0, 0xB6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case needs its own reset; otherwise the card
        // bytes and unit types of one case would leak into the next.
        project::ResetProject();
        c.setup();
        EXPECT_EQ(Build(c.command, c.unit, c.slot, c.data, c.address), c.expected);
    }
}

// A card record whose bytes tell where they come from: byte k holds k for
// 27-45, 0x60 + (k - 833) for 833-851; bit 3 of byte 29 clear (supply off).
void NumberedCard(uint8_t type) {
    uint8_t* r = Card(0, 0).bytes();
    for (int k = 27; k <= 45; ++k)
        r[k] = uint8_t(k);
    for (int k = 833; k <= 851; ++k)
        r[k] = uint8_t(0x60 + k - 833);
    r[26] = type;
    // Has to follow the first loop, which leaves 0x1D in byte 29 with bit 3 set. In the expected
    // telegrams this byte is the one that shows 0x03 instead of its own number.
    r[29] = 0x03;
    Unit(0).lnbPower = 'A';
}

TEST_F(TelegramTest, MoreRequestsMatchTheTablesByteForByte) {
    const RequestCase cases[] = {
        {"new bus address", NoSetup, 0x11, 0, 0, {7}, 3, {0x55, 0xAA, 0x05, 0x03, 0x11, 0xE7, 0x07, 0xF9}},
        {"input entry read carries the index",
         NoSetup,
         0x50,
         0,
         5,
         {1},
         1,
         {0x55, 0xAA, 0x05, 0x01, 0x50, 0xAA, 0x05, 0xFB}},
        {"card identification of slot 8",
         NoSetup,
         0xE6,
         0,
         7,
         {},
         1,
         {0x55, 0xAA, 0x05, 0x01, 0xE6, 0x14, 0x08, 0xF8}},
        {"description, 16 bytes",
         [] { std::strcpy(Unit(0).unitDescription, "Roof east"); },
         0x53,
         0,
         0,
         {},
         1,
         {0x55, 0xAA, 0x15, 0x01, 0x53, 0x97, 0x00, 0x52, 0x6F, 0x6F, 0x66, 0x20,
          0x65, 0x61, 0x73, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9D}},
        {"controller settings, 20 bytes for controller type 1",
         NoSetup,
         0x91,
         0,
         0,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         242,
         {0x55, 0xAA, 0x18, 0xF2, 0x03, 0xF3, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
          0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x2E}},
        {"info text part as 0xE9 with its NUL bytes",
         NoSetup,
         0x9B,
         0,
         1,
         [] {
             // NUL bytes between the characters must not end this text. The 0x42 behind a NUL and
             // the 0x43 in the last place show that all 30 bytes go out; with the part number that
             // makes 31 data bytes, LEN 0x23.
             Bytes q(30, 0);
             q[0] = 0x41;
             q[2] = 0x42;
             q[29] = 0x43;
             return q;
         }(),
         242,
         {0x55, 0xAA, 0x23, 0xF2, 0xE9, 0x02, 0x01, 0x41, 0x00, 0x42, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x43, 0x39}},
        {"e-mail address as 0xED up to its NUL",
         NoSetup,
         0x9F,
         0,
         2,
         {'a', '@', 'b', '.', 'd', 'e'},
         242,
         {0x55, 0xAA, 0x0B, 0xF2, 0xED, 0x16, 0x02, 0x61, 0x40, 0x62, 0x2E, 0x64, 0x65, 0x04}},
        {"SMS number runs on through NUL bytes to 20",
         NoSetup,
         0xE3,
         0,
         1,
         {'0', '0', '4', '9', '+', '1'},
         242,
         {0x55, 0xAA, 0x19, 0xF2, 0xE3, 0x12, 0x01, 0x30, 0x30, 0x34, 0x39, 0x2B, 0x31, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD6}},
        {"info text up to its NUL",
         NoSetup,
         0xE5,
         0,
         0,
         {'H', 'e', 'l', 'l', 'o'},
         242,
         {0x55, 0xAA, 0x09, 0xF2, 0xE5, 0x20, 0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x0C}},
        {"three caller bytes",
         NoSetup,
         0xCD,
         0,
         0,
         {9, 8, 7},
         4,
         {0x55, 0xAA, 0x07, 0x04, 0xCD, 0x28, 0x09, 0x08, 0x07, 0xE8}},
        {"NIT parameters from the header and the LCN table",
         [] {
             // The telegram does not follow the header's order: it sends byte 188, then 290, then
             // 288 and 289, then the PID and the network id high byte first, and last the LCN
             // count and mode.
             uint8_t* h = reinterpret_cast<uint8_t*>(&Header());
             h[188] = 0x81;
             h[290] = 5;
             h[288] = 0x22;
             h[289] = 0x33;
             Header().nitPid = 0x0010;    // header bytes 286-287
             Header().networkId = 0x1234; // header bytes 192-195
             project::lcnTable.count = 7;
             project::lcnTable.mode = 1;
         },
         0xD1,
         0,
         0,
         {},
         242,
         {0x55, 0xAA, 0x0E, 0xF2, 0xD1, 0x2F, 0x81, 0x05, 0x22, 0x33, 0x00, 0x10, 0x12, 0x34, 0x07, 0x01,
          0xC7}},
        {"static NIT page 1, high byte first",
         [] {
             // Each row takes four bytes from header byte 292 on, and a page covers eight rows, so
             // page 1 is rows 8-15. The first and last row are filled to pin down both ends of the
             // page.
             uint8_t* rows = reinterpret_cast<uint8_t*>(&Header()) + 292;
             // Two bytes of each row are sent, high byte first: 0x474 becomes 04 74 and 0x862
             // becomes 08 62.
             const uint32_t first = 0x474, last = 0x862;
             std::memcpy(rows + 4 * 8, &first, 4);
             std::memcpy(rows + 4 * 15, &last, 4);
         },
         0xD3,
         0,
         1,
         {},
         242,
         {0x55, 0xAA, 0x15, 0xF2, 0xD3, 0x26, 0x01, 0x04, 0x74, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x62, 0x1D}},
        {"sixteen caller bytes behind the page",
         NoSetup,
         0xD5,
         0,
         3,
         {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F},
         242,
         {0x55, 0xAA, 0x15, 0xF2, 0xD5, 0x24, 0x03, 0x10, 0x11, 0x12, 0x13, 0x14,
          0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x85}},
        {"splitter addresses, 0xFF beyond the count",
         [] {
             Header().splitterCount = 2;
             g_project.splitters[0].busAddress = 31;
             g_project.splitters[1].busAddress = 32;
             // Lies beyond the count of 2, so it must go out as 0xFF although it has an address:
             // the count decides, not the stored value.
             g_project.splitters[2].busAddress = 33;
         },
         0xE9,
         0,
         0,
         {},
         242,
         {0x55, 0xAA, 0x18, 0xF2, 0xE9, 0x0D, 0x1F, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD3}},
        {"configuration word",
         NoSetup,
         0xF1,
         0,
         0,
         {0x38, 0x35},
         6,
         {0x55, 0xAA, 0x06, 0x06, 0xF1, 0x03, 0x38, 0x35, 0x93}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project::ResetProject();
        // lcnTable is a separate global that the NIT case fills, so it is emptied here along with
        // the project.
        project::lcnTable = {};
        c.setup();
        EXPECT_EQ(Build(c.command, c.unit, c.slot, c.data, c.address), c.expected);
    }
    // Leaves no LCN data behind for the tests that follow.
    project::lcnTable = {};
}

// Program card of a numbered record: each type takes its own bytes.
TEST_F(TelegramTest, ProgramCardTakesTheBytesOfItsType) {
    // The expected bytes can be read back as record positions: 0x1B-0x2D are bytes 27-45, and 0x60
    // + n is byte 833 + n. For type 0x66 the run 28 29 2A 69 means bytes 40, 41, 42 and then 842,
    // and 22-26 means bytes 34-38. Type 0x84 sends 43 and 845 in the places where 0xD2 sends 44
    // and 846.
    const struct {
        const char* name;
        uint8_t type;
        Bytes expected;
    } cases[] = {
        {"program card, twin 0x52", 0x52, {0x55, 0xAA, 0x20, 0x01, 0x03, 0xDC, 0x01, 0x52, 0x1B,
                                           0x1C, 0x03, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24,
                                           0x25, 0x26, 0x27, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65,
                                           0x66, 0x67, 0x68, 0x6F, 0x70, 0x71, 0x72, 0xD4}},
        {"program card 0x66: byte 842 and the level bytes",
         0x66,
         {0x55, 0xAA, 0x13, 0x01, 0x03, 0xE9, 0x01, 0x66, 0x1B, 0x1C, 0x03,
          0x28, 0x29, 0x2A, 0x69, 0x22, 0x23, 0x24, 0x25, 0x26, 0x00, 0xC7}},
        {"program card 0x70: no level bytes, no second area",
         0x70,
         {0x55, 0xAA, 0x20, 0x01, 0x03, 0xDC, 0x01, 0x70, 0x1B, 0x1C, 0x03, 0x28,
          0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x24, 0x25, 0x26, 0x00, 0x60, 0x61, 0x62,
          0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x7D}},
        {"program card 0x84 keeps byte 845", 0x84, {0x55, 0xAA, 0x20, 0x01, 0x03, 0xDC, 0x01, 0x84, 0x1B,
                                                    0x1C, 0x03, 0x28, 0x29, 0x2A, 0x2B, 0x22, 0x23, 0x24,
                                                    0x25, 0x26, 0x00, 0x60, 0x61, 0x62, 0x69, 0x6A, 0x6B,
                                                    0x6C, 0x67, 0x68, 0x6F, 0x70, 0x71, 0x72, 0x89}},
        {"program card 0xD2: byte 44 and byte 846",
         0xD2,
         {0x55, 0xAA, 0x20, 0x01, 0x03, 0xDC, 0x01, 0xD2, 0x1B, 0x1C, 0x03, 0x28,
          0x29, 0x2A, 0x2C, 0x22, 0x23, 0x24, 0x25, 0x26, 0x00, 0x60, 0x61, 0x62,
          0x69, 0x6A, 0x6B, 0x6D, 0x67, 0x68, 0x6F, 0x70, 0x71, 0x72, 0x39}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project::ResetProject();
        project::lcnTable = {};
        // Needs the reset before it, since it writes just the numbered bytes, the type, byte 29
        // and the supply state.
        NumberedCard(c.type);
        EXPECT_EQ(Build(0x03, 0, 0, {}, 1), c.expected);
    }
    project::lcnTable = {};
}

// The four 16-bit values of a row go out low byte first, so 0x0102 becomes 02 01. In mode 1 the
// last one, 0x0007, goes out as 07 80, with the mark in its high byte. The row's leading 2 gets no
// byte of its own.
TEST_F(TelegramTest, LcnRowsGoLowByteFirstWithTheHdMarkInModeOne) {
    project::lcnTable.mode = 1;
    project::lcnTable.rows[0] = {2, 0x0102, 0x0304, 0x0506, 0x0007};
    Bytes expected{0x55, 0xAA, 0x55, 0xF2, 0xCF, 0xEA, 0x00, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x07, 0x80};
    // Six header bytes and 81 data bytes: the index and 80 bytes of rows, the unused ones zero.
    // The data sums to 0x9C, so the check that follows is 0x64.
    expected.resize(87, 0);
    expected.push_back(0x64);
    EXPECT_EQ(Build(0xCF, 0, 0, {}, 242), expected);
    project::lcnTable = {};
}

// Index 2 is LEN, which counts four bytes besides the data: 14 means 10 settings bytes for
// controller type 0, and 24 means 20 for type 3.
TEST_F(TelegramTest, ControllerSettingsLengthFollowsTheControllerType) {
    g_project.busController.controllerType = 0;
    EXPECT_EQ(Build(0x91, 0, 0, {}, 242)[2], 14);
    g_project.busController.controllerType = 3;
    EXPECT_EQ(Build(0x91, 0, 0, {}, 242)[2], 24);
}

// Building a program card request can change the project: it looks at the cards of the whole unit,
// tells the user and switches the supply off in the unit and in the card record.
TEST_F(TelegramTest, FullFiveSlotUnitWithBlockingCardSwitchesTheSupplyOff) {
    Unit(0).unitType = project::kUnitTypeQ5;
    Unit(0).lnbPower = 'E';
    for (int s = 0; s < 5; ++s)
        Card(0, s).cardType = 0x20;
    // Overrides the fifth slot after the loop has filled the unit. The request below is for the
    // first slot, so the blocking card is found in a different slot from the one being programmed.
    Card(0, 4).cardType = 0xD3;
    testing_support::ScriptedMessageBoxes boxes;
    // Scripted before Build, because the box comes up while the telegram is being built and needs
    // its answer ready.
    boxes.Expect("The LNC-Power will be deactivated because of the installed card types!", platform::IDOK,
                 "Informations!");
    const Bytes t = Build(0x03, 0, 0, {}, 1);
    boxes.Verify();
    EXPECT_EQ(Unit(0).lnbPower, 'A');
    // The record itself loses bit 3, not just the copy in the telegram.
    EXPECT_EQ(Card(0, 0).bytes()[29] & 0x08, 0);
    EXPECT_EQ(t[9] & 0x08, 0);
}

// For this card the level in record byte 35 travels as a small code. The record keeps the real
// level when sending, and a read turns the code back into a level.
TEST_F(TelegramTest, OldLevelCardGetsTheLevelAsCodeAndReadsItBack) {
    Card(0, 0).cardType = 0x68;
    Card(0, 0).bytes()[35] = 19;
    g_project.unitIdent[0].cards[0].cardVersion = 23;
    const Bytes t = Build(0x03, 0, 0, {}, 1);
    // Data starts at telegram byte 6 with the slot, and data byte 1 is record byte 26, so data
    // byte 10 is record byte 35.
    EXPECT_EQ(t[6 + 10], 3); // 18-20 -> 3
    EXPECT_EQ(Card(0, 0).bytes()[35], 19);

    bus::AnswerTelegram a{};
    // The last value is data byte 10, the same place as in the request, and holds code 2.
    const Bytes answer = link_test::Answer(1, 0, 0, {1, 0x68, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    std::memcpy(a.bytes, answer.data(), answer.size());
    // StoreAnswer gets the length from this field, so it must match the bytes copied in.
    a.received = int(answer.size());
    EXPECT_EQ(bus::StoreAnswer(0x00, 0, 0, nullptr, a), 0);
    EXPECT_EQ(Card(0, 0).bytes()[35], 17); // code 2 -> 17
}

// A read of a DVB-T-to-PAL card: the 14 image bytes at +26, bytes 4-8 again
// at +40, image byte 7 as the fifth symbol-rate digit of the satellite types;
// the service flags at +32 (where the image carries the code rate) and the
// TV norm at +45 (where it carries the audio level again) kept.
TEST_F(TelegramTest, DvbtPalReadTakesTheFifthDigitFromImageByteSevenAndKeepsServiceFlags) {
    // Types 0x6B and 0x6C take the fifth digit, and 0x69 serves as the counter-example whose byte
    // 842 must survive the read.
    const struct {
        uint8_t type;
        uint8_t digit5; // +842 afterwards
    } cases[] = {{0x6B, 0x07}, {0x6C, 0x07}, {0x69, 0xEE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        project::ResetProject();
        uint8_t* r = Card(0, 0).bytes();
        r[26] = c.type;
        // Image byte 6 is 0x34 and would land here, so a surviving 0x03 proves that the flags are
        // kept.
        r[32] = 0x03;  // radio, scrambled
        // Image byte 9 is 0x14 and would land here if the second copy ran one byte further.
        r[45] = 0x01;  // SECAM
        r[842] = 0xEE; // untouched unless the type keeps a fifth digit
        const Bytes image{c.type, 0x50, 0x11, 0x02, 0x75, 0x27, 0x34,
                          0x07,   0x01, 0x14, 0x25, 0x06, 0x01, 0x04};
        // The slot number comes first, counted from 1, with the card image behind it.
        Bytes data{1};
        data.insert(data.end(), image.begin(), image.end());
        bus::AnswerTelegram a{};
        const Bytes answer = link_test::Answer(1, 0, 0, data);
        std::memcpy(a.bytes, answer.data(), answer.size());
        a.received = int(answer.size());
        ASSERT_EQ(bus::StoreAnswer(0x00, 0, 0, nullptr, a), 0);
        // Bytes 26-39 are the image except for the kept 0x03 at 32. Bytes 40-44 repeat image bytes
        // 4-8, so the 0x34 left out at 32 turns up at 42, and the closing 0x01 is the kept TV
        // norm.
        const Bytes expected{c.type, 0x50, 0x11, 0x02, 0x75, 0x27, 0x03, 0x07, 0x01, 0x14,
                             0x25,   0x06, 0x01, 0x04, 0x75, 0x27, 0x34, 0x07, 0x01, 0x01};
        EXPECT_EQ(Bytes(r + 26, r + 46), expected);
        EXPECT_EQ(r[842], c.digit5);
    }
}

// What a record read writes is what CardImageBytes names: over a record of
// 0xA5 every byte outside its runs stays, whatever the answer carries.
TEST_F(TelegramTest, CardImageBytesNameWhatARecordReadWrites) {
    for (const uint8_t type : {0x52, 0x68, 0x6B, 0x72, 0x81, 0x9A, 0xFB}) {
        SCOPED_TRACE(int(type));
        project::ResetProject();
        g_project.unitIdent[0].cards[0].cardVersion = 24;
        std::memset(Card(0, 0).bytes(), 0xA5, sizeof(project::CardRecord));
        // Set after the fill, because both CardImageBytes and the read need a real card type in
        // the record.
        Card(0, 0).cardType = type;
        const int len = type >= 0x70 ? 0x20 : 0x13;
        Bytes answer = {0xAA, 0x55, uint8_t(len), 0x01, 0x00, 0x00, 0x01, type};
        // Fills up to the check byte with differing values. For the lengths 8 to 33 reached here
        // the formula does not give 0xA5, so a byte copied straight from the filler shows up as a
        // change.
        while (int(answer.size()) < len + 2)
            answer.push_back(uint8_t(0x11 * answer.size() + 3));
        // An answer has a single check at its end, covering everything from LEN on, unlike a
        // request with its separate header and data checks.
        uint8_t sum = 0;
        for (size_t i = 2; i < answer.size(); ++i)
            sum = uint8_t(sum + answer[i]);
        answer.push_back(uint8_t(-sum));
        bus::AnswerTelegram a{};
        std::memcpy(a.bytes, answer.data(), answer.size());
        a.received = int(answer.size());
        // Asked before the answer is stored, while the record holds nothing but the type and the
        // filler.
        const std::vector<project::RecordBytes> runs = bus::CardImageBytes(0, 0);
        ASSERT_EQ(bus::StoreAnswer(0x00, 0, 0, nullptr, a), 0);
        // One flag per record byte, so the runs may come in any order or overlap.
        std::vector<bool> named(sizeof(project::CardRecord));
        for (const project::RecordBytes& run : runs)
            for (int i = run.at; i < run.at + run.size; ++i)
                named[size_t(i)] = true;
        int changed = 0;
        for (int i = 0; i < int(sizeof(project::CardRecord)); ++i) {
            const bool same = Card(0, 0).bytes()[i] == 0xA5;
            // The check goes one way: a written byte must be named, but a named byte may stay the
            // same.
            if (!named[size_t(i)]) {
                EXPECT_TRUE(same) << "byte " << i << " is written but not named";
            }
            changed += !same;
        }
        // Without this, a read that stored nothing would pass the loop above.
        EXPECT_GT(changed, 10);
        // The four-input cards keep +842 ... +844.
        EXPECT_EQ(named[842], type == 0x68 || type == 0x6B || (type >= 0x70 && type != 0x9A));
        EXPECT_FALSE(named[43] && type == 0x68) << "the 0x68 keeps its TV norm";
    }
}

// Program card sends the level of these types (0x66, 0x68: the fifth
// symbol-rate digit) in data byte 8, telegram byte 14, so a read takes it
// from answer byte 14; answer byte 22 is channel B's input frequency (byte
// 834) or, for the 19-byte answer of a 0x66 or 0x68, no byte at all. Answer
// byte 14 is image byte 43 too, which the 0x66 and 0x68 keep: there the 0x68
// holds its TV norm, which the card never gets in this telegram.
TEST_F(TelegramTest, ReadTakesTheLevelByteFromAnswerByteFourteen) {
    const struct {
        uint8_t type;
        Bytes answer; // whole telegram
        // The level's place differs by type: byte 842 for 0x66 and 0x68, byte 44 for 0x81.
        int levelAt;  // record byte of the level
    } cases[] = {
        // AA 55, LEN 19, address 1, command 0, status 0, slot 1, 14 parameters, checksum
        {0x68,
         {0xAA, 0x55, 0x13, 0x01, 0x00, 0x00, 0x01, 0x68, 0x44, 0x17, 0x01,
          0x00, 0x75, 0x27, 0x50, 0x01, 0x14, 0x52, 0x49, 0x03, 0x04, 0x84},
         842},
        {0x66,
         {0xAA, 0x55, 0x13, 0x01, 0x00, 0x00, 0x01, 0x66, 0x44, 0x17, 0x01,
          0x00, 0x75, 0x27, 0x50, 0x01, 0x14, 0x52, 0x49, 0x03, 0x04, 0x86},
         842},
        // LEN 32: parameters 15-27 carry channel B, byte 22 its frequency's high pair
        {0x81,
         {0xAA, 0x55, 0x20, 0x01, 0x00, 0x00, 0x01, 0x81, 0x44, 0x17, 0x01, 0x00,
          0x00, 0x12, 0x50, 0x01, 0x14, 0x52, 0x49, 0x03, 0x00, 0x04, 0x22, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6},
         44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        project::ResetProject();
        g_project.unitIdent[0].cards[0].cardVersion = 24;
        // Differs from the 0x50 in answer byte 14, so the check below can tell a kept norm from an
        // overwritten one.
        Card(0, 0).bytes()[43] = 0x01; // SECAM
        uint8_t sum = 0;
        for (size_t i = 2; i < c.answer.size(); ++i)
            sum = uint8_t(sum + c.answer[i]);
        // The hand-written telegrams carry their own check byte; for the 0x68 the sum from LEN on
        // is 768, a multiple of 256. A typing error stops the test here instead of looking like a
        // storing error.
        ASSERT_EQ(sum, 0) << "checksum of the fixture";
        bus::AnswerTelegram a{};
        std::memcpy(a.bytes, c.answer.data(), c.answer.size());
        a.received = int(c.answer.size());
        ASSERT_EQ(bus::StoreAnswer(0x00, 0, 0, nullptr, a), 0);
        const uint8_t* r = Card(0, 0).bytes();
        EXPECT_EQ(r[c.levelAt], 0x50);
        // Answer byte 14 is image byte 7, which the copy to bytes 40-44 puts at 43. The 0x81
        // accepts it there; the other two keep their norm.
        EXPECT_EQ(r[43], c.type == 0x81 ? 0x50 : 0x01);
        // The 19-byte answers end before byte 22, so for them byte 834 must still be zero from the
        // reset.
        EXPECT_EQ(r[834], c.type == 0x81 ? 0x22 : 0x00);
    }
}

// Tests the size limits from both sides: BuildRequest must return false for a block that does not
// fit and still accept the largest one that does.
TEST_F(TelegramTest, OversizedCallerBlocksMakeNoTelegram) {
    bus::Telegram t;
    uint8_t q[256] = {};
    // The count in the first byte adds five to LEN, as 3 gave LEN 8 in the TLV case. A LEN of 198
    // means 201 bytes in all, one too many.
    q[0] = 193; // LEN 198 would not fit the 200-byte buffer
    EXPECT_FALSE(bus::BuildRequest(t, 0x05, 0, 0, q, 1));
    q[0] = 150; // the transfer block holds the count and 149 bytes
    EXPECT_FALSE(bus::BuildRequest(t, 0x04, 0, 0, q, 1));
    // The largest count that still fits the transfer block, so the limit is not drawn too tight.
    q[0] = 149;
    EXPECT_TRUE(bus::BuildRequest(t, 0x04, 0, 0, q, 1));
    q[0] = 151; // a sub-command frame holds 152 bytes
    EXPECT_FALSE(bus::BuildRequest(t, 0xE7, 0, 0, q, 1));
    // Slots run from 0 to 7, so 8 is the first one refused.
    EXPECT_FALSE(bus::BuildRequest(t, 0x00, 0, 8, q, 1));
    // For this command the slot argument is a page of LCN rows, and it has an upper limit too.
    EXPECT_FALSE(bus::BuildRequest(t, 0xCF, 0, 100, q, 242));
}

} // namespace
