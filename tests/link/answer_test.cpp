// The answer check and the storage of answers: every count and index a device
// sends is checked before anything is written.
#include "tests/link/link_fixture.h"

#include "link/telegram.h"

#include <cstring>

using link_test::Answer;
using link_test::Bytes;
using project::Card;

namespace {

bus::AnswerTelegram Make(const Bytes& bytes) {
    bus::AnswerTelegram a{};
    if (!bytes.empty()) std::memcpy(a.bytes, bytes.data(), std::min<size_t>(bytes.size(), sizeof a.bytes));
    a.received = int(bytes.size());
    return a;
}

class AnswerTest : public ::testing::Test {
protected:
    void SetUp() override {
        project::ResetProject();
        ASSERT_TRUE(bus::BuildRequest(request_, 0x42, 0, 0, nullptr, 1));
    }
    bus::Telegram request_;
};

TEST_F(AnswerTest, FrameCheckNamesEachFault) {
    const Bytes good = Answer(1, 0x42, 0, {0x12, 0x34});
    Bytes echo(request_.bytes, request_.bytes + request_.Length());
    Bytes wrongStart = good;
    wrongStart[0] = 0xAB;
    Bytes shortLen = good;
    shortLen[2] = 3;
    Bytes hugeLen = good;
    hugeLen[2] = 200;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bus::CheckAnswerFrame(request_, Make(c.answer)), c.result);
    }
    EXPECT_TRUE(bus::AnswerChecksumOk(Make(good)));
    Bytes bad = good;
    bad[6] ^= 1;
    EXPECT_FALSE(bus::AnswerChecksumOk(Make(bad)));
}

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
        frame[0] = 1; // base-unit entries for 0x50
        const auto a = Make(c.answer);
        EXPECT_EQ(bus::StoreAnswer(c.command, 0, c.slot, frame, a), bus::kResultInvalidData);
    }
    EXPECT_EQ(frame[1], 0xEE); // nothing written
}

TEST_F(AnswerTest, SubCommandReplyLandsInTheFrame) {
    uint8_t frame[bus::kSubFrameSize] = {};
    EXPECT_EQ(bus::StoreAnswer(0xE7, 0, 0, frame, Make(Answer(1, 0xE7, 0, {1, 2, 0x21, 7, 8}))), 0);
    EXPECT_EQ(Bytes(frame, frame + 4), (Bytes{2, 0x21, 7, 8}));
    EXPECT_TRUE(bus::IsSubCommandBusy(0xE7, Make(Answer(1, 0xE7, 0, {1, 1, 0xFF}))));
}

TEST_F(AnswerTest, ReadCardOfAnEmptySlotLeavesTheRecord) {
    Card(0, 1).cardType = 0x44;
    EXPECT_EQ(bus::StoreAnswer(0x00, 0, 1, nullptr, Make(Answer(1, 0, 0, {2, 0, 9, 9}))), bus::kResultNoCard);
    EXPECT_EQ(Card(0, 1).cardType, 0x44);
}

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

TEST_F(AnswerTest, CardIdentificationQuirkAndEmptySlot) {
    uint8_t q[5] = {};
    EXPECT_EQ(bus::StoreAnswer(0xE6, 0, 0, q, Make(Answer(1, 0xE6, 0, {1, 0xF8, 0x33, 0x17, 0x61, 9}))), 0);
    EXPECT_EQ(Bytes(q, q + 5), (Bytes{0xF8, 0x10, 0, 0, 9}));
    EXPECT_EQ(bus::StoreAnswer(0xE6, 0, 0, q, Make(Answer(1, 0xE6, 0, {1, 0}))), bus::kResultNoCard);
}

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

} // namespace
