// The answer check and the storage of answers: every count and index a device
// sends is checked before anything is written.
#include "tests/link/link_fixture.h"

#include "link/telegram.h"

#include <cstring>

using link_test::Answer;
using link_test::Bytes;
using project::Card;

namespace {

// Turns raw bytes into a received telegram. The rest of the buffer is zero, the copy is bounded by
// the buffer, and `received` is the number of bytes given, which is what lets a cut answer be told
// from a whole one. The empty case skips memcpy, since data() of an empty vector may be null.
bus::AnswerTelegram Make(const Bytes& bytes) {
    bus::AnswerTelegram a{};
    if (!bytes.empty()) std::memcpy(a.bytes, bytes.data(), std::min<size_t>(bytes.size(), sizeof a.bytes));
    a.received = int(bytes.size());
    return a;
}

// Starts each test from a reset project, because StoreAnswer writes into the global project
// records. `request_` is command 0x42 to address 1, the request that the answers of the frame
// check are held against.
class AnswerTest : public ::testing::Test {
protected:
    void SetUp() override {
        project::ResetProject();
        ASSERT_TRUE(bus::BuildRequest(request_, 0x42, 0, 0, nullptr, 1));
    }
    bus::Telegram request_;
};

// Each case spoils one thing in a good answer. With two data bytes the frame has 9 bytes: AA 55,
// LEN, address, command, status, 0x12, 0x34, checksum. LEN counts what follows it, here 6, so the
// whole is LEN + 3.
TEST_F(AnswerTest, FrameCheckNamesEachFault) {
    const Bytes good = Answer(1, 0x42, 0, {0x12, 0x34});
    Bytes echo(request_.bytes, request_.bytes + request_.Length());
    Bytes wrongStart = good;
    wrongStart[0] = 0xAB;
    Bytes shortLen = good;
    // The smallest LEN is 4, for address, command, status and checksum; 3 leaves no room for one
    // of them.
    shortLen[2] = 3;
    Bytes hugeLen = good;
    hugeLen[2] = 200;
    // Only 8 bytes arrive while LEN still says 6 and so promises 9.
    const Bytes cut(good.begin(), good.end() - 1);
    const struct {
        const char* name;
        Bytes answer;
        int result;
    } cases[] = {
        {"well-formed", good, 0},
        {"the request itself", echo, 242},
        {"not AA 55", wrongStart, 243},
        {"LEN too small for STATUS and CHK", shortLen, 243},
        {"LEN above 147", hugeLen, 243},
        {"fewer bytes than LEN + 3", cut, 244},
        {"nothing", {}, 241},
        {"from another address", Answer(2, 0x42, 0, {0x12, 0x34}), 241},
        {"to another command", Answer(1, 0x40, 0, {0x12, 0x34}), 241},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bus::CheckAnswerFrame(request_, Make(c.answer)), c.result);
    }
    // A request to address 0 reaches a lone device, which answers from its own.
    bus::Telegram anyone;
    ASSERT_TRUE(bus::BuildRequest(anyone, 0x42, 0, 0, nullptr, 0));
    EXPECT_EQ(bus::CheckAnswerFrame(anyone, Make(Answer(7, 0x42, 0, {0x12, 0x34}))), 0);
    // Address 0 accepts a reply from any address, here 7, but the command must still match.
    EXPECT_EQ(bus::CheckAnswerFrame(anyone, Make(Answer(7, 0x40, 0, {0x12, 0x34}))), 241);
    EXPECT_TRUE(bus::AnswerChecksumOk(Make(good)));
    Bytes bad = good;
    // Byte 6 is the first data byte: 0x12 becomes 0x13 while the checksum stays as it was.
    bad[6] ^= 1;
    EXPECT_FALSE(bus::AnswerChecksumOk(Make(bad)));
}

// Each answer carries a count or index just past or far past its limit, or lacks the byte that
// holds it. StoreAnswer must refuse it before the first write, which the 0xEE fill makes visible.
// In a 0xE7 answer the count leaves out the sub-command byte: count 3 after 0x21 needs three more
// bytes, but only 1 and 2 follow.
TEST_F(AnswerTest, CountsAndIndexesFromTheDeviceAreBounded) {
    uint8_t frame[bus::kSubFrameSize + 8];
    std::memset(frame, 0xEE, sizeof frame);
    const struct {
        const char* name;
        uint8_t command;
        int slot;
        Bytes answer;
    } cases[] = {
        {"sub-command count beyond the answer", 0xE7, 0, Answer(1, 0xE7, 0, {1, 10, 0x21, 1, 2})},
        // One byte short: the count would take the checksum as the last data byte.
        {"sub-command count one past its data", 0xE7, 0, Answer(1, 0xE7, 0, {1, 3, 0x21, 1, 2})},
        {"sub-command count beyond the frame", 0xE7, 0,
         [] {
             Bytes d(140, 0);
             d[1] = 151;
             return Answer(1, 0xE7, 0, d);
         }()},
        {"transfer answer without its slot byte", 0x05, 0, Answer(1, 0x05, 0, {})},
        {"input entry beyond 16", 0x50, 0, Answer(1, 0x50, 0, {16, 'A'})},
        {"time pattern beyond 10", 0x98, 0, Answer(242, 0xE6, 0, {10})},
        {"call number field beyond 3", 0xE2, 0, Answer(242, 0xE2, 0, {3, '1'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again on each pass, because for 0x50 the first byte of the caller's block is an
        // input that selects the entries, not only a place for output.
        frame[0] = 1; // base-unit entries for 0x50
        const auto a = Make(c.answer);
        EXPECT_EQ(bus::StoreAnswer(c.command, 0, c.slot, frame, a), bus::kResultInvalidData);
    }
    EXPECT_EQ(frame[1], 0xEE); // nothing written
}

// The leading slot byte is dropped and the rest kept from the count on: {1, 2, 0x21, 7, 8} becomes
// {2, 0x21, 7, 8}. A 0xFF where the sub-command would stand means that the device is busy.
TEST_F(AnswerTest, SubCommandReplyLandsInTheFrame) {
    uint8_t frame[bus::kSubFrameSize] = {};
    EXPECT_EQ(bus::StoreAnswer(0xE7, 0, 0, frame, Make(Answer(1, 0xE7, 0, {1, 2, 0x21, 7, 8}))), 0);
    EXPECT_EQ(Bytes(frame, frame + 4), (Bytes{2, 0x21, 7, 8}));
    EXPECT_TRUE(bus::IsSubCommandBusy(0xE7, Make(Answer(1, 0xE7, 0, {1, 1, 0xFF}))));
}

// Card type 0 in the answer means an empty slot. The slot byte counts from 1, so 2 stands for slot
// index 1. The type 0x44 already in the record has to survive, as do the bytes around it from the
// stray 9, 9.
TEST_F(AnswerTest, ReadCardOfAnEmptySlotLeavesTheRecord) {
    Card(0, 1).cardType = 0x44;
    EXPECT_EQ(bus::StoreAnswer(0x00, 0, 1, nullptr, Make(Answer(1, 0, 0, {2, 0, 9, 9}))), bus::kResultNoCard);
    EXPECT_EQ(Card(0, 1).cardType, 0x44);
}

// Data byte 1, the type, goes to record byte 26 and the following ones run on from there, so the
// last of the 15, index 14, lands at 39. The same answer also sets the supply letter of the unit,
// whose type therefore has to be set first.
TEST_F(AnswerTest, ReadCardFillsTheRecordAndTheSupplyLetter) {
    project::Unit(0).unitType = project::kUnitTypeQ5;
    Bytes d{1, 0x20, 0x11, 0x22, 0x08};
    d.resize(15, 0x5A);
    EXPECT_EQ(bus::StoreAnswer(0x00, 0, 0, nullptr, Make(Answer(1, 0, 0, d))), 0);
    const uint8_t* r = Card(0, 0).bytes();
    EXPECT_EQ(r[26], 0x20);
    EXPECT_EQ(r[27], 0x11);
    EXPECT_EQ(r[39], 0x5A);
    EXPECT_EQ(r[40], 0); // not part of a card below 0x60
    EXPECT_EQ(project::Unit(0).lnbPower, 'E');
}

// For type 0xF8 the bytes 0x33, 0x17, 0x61 are replaced by 0x10, 0, 0, while the byte after them,
// 9, passes through. A type of 0 is reported as no card, as with command 0x00.
TEST_F(AnswerTest, CardIdentificationQuirkAndEmptySlot) {
    uint8_t q[5] = {};
    EXPECT_EQ(bus::StoreAnswer(0xE6, 0, 0, q, Make(Answer(1, 0xE6, 0, {1, 0xF8, 0x33, 0x17, 0x61, 9}))), 0);
    EXPECT_EQ(Bytes(q, q + 5), (Bytes{0xF8, 0x10, 0, 0, 9}));
    EXPECT_EQ(bus::StoreAnswer(0xE6, 0, 0, q, Make(Answer(1, 0xE6, 0, {1, 0}))), bus::kResultNoCard);
}

// The name arrives as 16 characters but keeps 15, leaving room for the terminator that the
// std::string comparison relies on. The polarisation is still taken from behind the full 16, and
// "107505" is cut to "10750". Here the entry index counts from 0, so 2 is satInputs[2].
TEST_F(AnswerTest, TextsFromTheDeviceAreCutToTheirFields) {
    Bytes d{2};
    for (int i = 0; i < 16; ++i)
        d.push_back('N');
    d.push_back('V');
    for (char c : std::string("107505"))
        d.push_back(uint8_t(c));
    uint8_t q[4] = {1};
    EXPECT_EQ(bus::StoreAnswer(0x50, 0, 2, q, Make(Answer(1, 0x50, 0, d))), 0);
    const auto& e = project::Unit(0).satInputs[2];
    EXPECT_EQ(std::string(e.satelliteName), std::string(15, 'N'));
    EXPECT_EQ(e.polarisation, 'V');
    EXPECT_EQ(std::string(e.lnbFrequency), "10750");
}

// Read card answers of the wide families: answer byte 6 the slot, 7 the type,
// then bytes 8-33 numbered 0xA0 ... 0xB9; the record starts filled with 0x11
// so that every byte the table keeps shows.
Bytes WideReadAnswer(uint8_t type) {
    // The value tells the source: 0xA0 + k - 8 for answer byte k, so 0xA6 found in a record came
    // from byte 14 and 0xB3 from byte 27.
    Bytes d{1, type};
    for (int k = 8; k <= 33; ++k)
        d.push_back(uint8_t(0xA0 + k - 8));
    return Answer(1, 0x00, 0, d);
}

// Some answer bytes go to two places and some record bytes are not written, depending on the type.
// For 0x80, byte 27 (0xB3) lands at both +845 and +846, and byte 29 (0xB5) at +841 and +847. A
// 0x11 in an expected list marks a record byte that must keep its old value.
TEST_F(AnswerTest, ReadCardMapsTheWideFamiliesByTheTable) {
    const struct {
        uint8_t type;
        Bytes head; // record bytes 26-45
        Bytes tail; // record bytes 833-851
    } cases[] = {
        {0x80,
         {0x80, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
          0xA9, 0xAA, 0xAB, 0xAC, 0xA3, 0xA4, 0xA5, 0xA6, 0xA6, 0xA8}, // +44 from answer byte 14 too
         {0xAD, 0xAE, 0xAF, 0x11, 0x11, 0x11, 0x11, 0xB4, 0xB5, 0xB0, 0xB1, 0xB2, 0xB3, 0xB3, 0xB5, 0xB6,
          0xB7, 0xB8, 0xB9}},
        {0xFB,
         {0xFB, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
          0xA9, 0xAA, 0xAB, 0xAC, 0xA3, 0xA4, 0xA5, 0x11, 0x11, 0x11},
         {0xAD, 0xAE, 0xAF, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xB0, 0xB1, 0xB2, 0x11, 0x11, 0x11, 0xB6,
          0xB7, 0xB8, 0xB9}},
        {0x9B,
         {0x9B, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
          0xA9, 0xAA, 0xAB, 0xAC, 0x11, 0x11, 0x11, 0xA6, 0xA7, 0xA8},
         {0xAD, 0xAE, 0xAF, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xB3, 0xB4, 0xB5, 0xB6,
          0xB7, 0xB8, 0xB9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        uint8_t* r = Card(0, 0).bytes();
        // Filled anew for each type; otherwise bytes written for the previous type would hide a
        // gap in this one.
        std::memset(r, 0x11, sizeof(project::CardRecord));
        EXPECT_EQ(bus::StoreAnswer(0x00, 0, 0, nullptr, Make(WideReadAnswer(c.type))), 0);
        EXPECT_EQ(Bytes(r + 26, r + 46), c.head);
        EXPECT_EQ(Bytes(r + 833, r + 852), c.tail);
    }
    // Into a scratch image: the record bytes 26-45 without the 0x00-only steps.
    uint8_t q[150] = {};
    std::memset(Card(0, 0).bytes(), 0x11, sizeof(project::CardRecord));
    EXPECT_EQ(bus::StoreAnswer(0xA0, 0, 0, q, Make(WideReadAnswer(0x80))), 0);
    // q[0] matches record byte 26, so q[18] matches +44. It holds 0xA7 here, where the 0x00 read
    // puts 0xA6 a second time; q[20] shows that the copy ends after 20 bytes.
    EXPECT_EQ(Bytes(q, q + 21), (Bytes{0x80, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,
                                       0xAA, 0xAB, 0xAC, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0x00}));
    EXPECT_EQ(Card(0, 0).bytes()[26], 0x11); // the record is untouched
}

TEST_F(AnswerTest, ControllerAndNetworkAnswersLandInTheirFields) {
    uint8_t* bc = project::g_project.busController.bytes();
    uint8_t* h = reinterpret_cast<uint8_t*>(&project::Header());
    auto store = [](uint8_t command, int slot, const Bytes& data, uint8_t* q = nullptr) {
        // The telegram's own command byte is 0 throughout: StoreAnswer picks the layout by the
        // command passed to it, not by the one in the answer.
        return bus::StoreAnswer(command, 0, slot, q, Make(Answer(242, 0, 0, data)));
    };

    // Time pattern 2 at +118 + 48, the 16-bit values kept low byte first.
    Bytes pattern{2, 1, 2, 0x12, 0x34, 3, 4, 0x05, 0x9F};
    pattern.resize(25, 0);
    EXPECT_EQ(store(0x98, 0, pattern), 0);
    EXPECT_EQ(Bytes(bc + 166, bc + 175), (Bytes{1, 2, 0x34, 0x12, 3, 4, 0x9F, 0x05, 0}));

    // Info text part 1 at +358; e-mail service number at +389, 19 characters;
    // SMS number 3 at +92 up to the first foreign character; 0xE4 with a 0
    // first byte leaves the info text alone.
    EXPECT_EQ(store(0x9A, 0, {1, 'S', 'e', 'c', 'o', 'n', 'd', 0, 'x'}), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(bc + 358), "Second");
    const std::string number = "+4912345678901234567890";
    // No index byte here: the text starts at the first data byte, and its 23 characters are cut to
    // 19 plus the terminator.
    EXPECT_EQ(store(0x9C, 0, Bytes(number.begin(), number.end())), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(bc + 389), "+491234567890123456");
    EXPECT_EQ(store(0xE2, 0, {2, '0', '1', '7', '1', 'x', '9', '9'}), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(bc + 92), "0171");
    std::strcpy(reinterpret_cast<char*>(bc + 19), "Keep");
    EXPECT_EQ(store(0xE4, 0, {0, 'X'}), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(bc + 19), "Keep");
    // With 0x9A the first 0 is the part number and the second an empty text, so part 0 at +19 is
    // cleared; 'X' after the terminator is ignored.
    EXPECT_EQ(store(0x9A, 0, {0, 0, 'X'}), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(bc + 19), "");

    // NIT parameters: the mode only when LEN is above 13.
    project::lcnTable.mode = 1;
    // Nine data bytes make LEN 13, so the mode set to 1 above stays. The second call adds a tenth
    // byte, LEN becomes 14, and its 0 is taken as the mode.
    EXPECT_EQ(store(0xD0, 0, {0x81, 5, 0x22, 0x33, 0x00, 0x10, 0x12, 0x34, 7}), 0);
    EXPECT_EQ((Bytes{h[188], h[290], h[288], h[289]}), (Bytes{0x81, 5, 0x22, 0x33}));
    EXPECT_EQ((Bytes{h[286], h[287], h[192], h[193]}), (Bytes{0x10, 0x00, 0x34, 0x12}));
    EXPECT_EQ(project::lcnTable.count, 7);
    EXPECT_EQ(project::lcnTable.mode, 1);
    EXPECT_EQ(store(0xD0, 0, {0x81, 5, 0x22, 0x33, 0x00, 0x10, 0x12, 0x34, 7, 0}), 0);
    EXPECT_EQ(project::lcnTable.mode, 0);

    // Static NIT page 2 (rows 16-23) high byte first; LCN block 1 (rows
    // 10-19) low byte first.
    Bytes page{2, 0x04, 0x74};
    page.resize(15, 0);
    page.push_back(0x08);
    page.push_back(0x62);
    EXPECT_EQ(store(0xD2, 2, page), 0);
    EXPECT_EQ((Bytes{h[292 + 64], h[292 + 65], h[292 + 92], h[292 + 93]}), (Bytes{0x74, 0x04, 0x62, 0x08}));
    // One index byte and 10 rows of 8 bytes make 81. Row 10 is the first of block 1, and its bytes
    // 1, 2 read as 0x0201.
    Bytes block{1, 1, 2, 3, 4, 5, 6, 7, 8};
    block.resize(81, 0);
    EXPECT_EQ(store(0xCE, 1, block), 0);
    const auto& row = project::lcnTable.rows[10];
    EXPECT_EQ((std::vector<uint16_t>{row.onid, row.tsid, row.serviceId, row.lcn}),
              (std::vector<uint16_t>{0x0201, 0x0403, 0x0605, 0x0807}));
    // The table is a global, so it is emptied rather than left filled for the tests that follow.
    project::lcnTable = {};
}

// The block is filled with 0xEE before each call, so the checks also show where a command stops
// writing. 0x04 puts the payload length, LEN - 5, in front and clears the rest up to the last
// byte, 149, whereas the other commands leave the tail alone.
TEST_F(AnswerTest, CallerBlocksGetTheirBytes) {
    uint8_t q[150];
    auto store = [&](uint8_t command, const Bytes& data) {
        std::memset(q, 0xEE, sizeof q);
        return bus::StoreAnswer(command, 0, 0, q, Make(Answer(1, 0, 0, data)));
    };
    EXPECT_EQ(store(0x04, {1, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}), 0); // LEN 10
    EXPECT_EQ(Bytes(q, q + 7), (Bytes{5, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0}));
    EXPECT_EQ(q[149], 0);
    EXPECT_EQ(store(0xF0, {0x98}), 0); // LEN 5: no second byte
    // The second byte is set to 0 when the answer lacks it, instead of keeping the old content or
    // taking the checksum.
    EXPECT_EQ(Bytes(q, q + 3), (Bytes{0x98, 0, 0xEE}));
    EXPECT_EQ(store(0xF0, {0x98, 0x37}), 0);
    EXPECT_EQ(Bytes(q, q + 2), (Bytes{0x98, 0x37}));
    EXPECT_EQ(store(0x93, {1, 9, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38}), 0);
    // The first two data bytes are skipped and exactly seven are copied; the eighth, 0x38, is
    // dropped.
    EXPECT_EQ(Bytes(q, q + 8), (Bytes{0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0xEE}));
    Bytes settings;
    for (int i = 1; i <= 21; ++i)
        settings.push_back(uint8_t(i));
    EXPECT_EQ(store(0x90, settings), 0);
    // Of the 21 bytes sent, 20 are kept, so q[20] still holds the fill.
    EXPECT_EQ(Bytes(q, q + 21),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0xEE}));
}

} // namespace
