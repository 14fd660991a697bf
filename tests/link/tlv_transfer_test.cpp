// Parameter-stream frames: the CRC-16 against the plain polynomial remainder,
// the item lengths, and whole transfers against a scripted card whose CRCs are
// computed from that remainder, not from the program's register.
#include "link/tlv_codec.h"
#include "link/tlv_transfer.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "project/online_tables.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "tests/link/link_fixture.h"
#include "tests/support/message_boxes.h"
#include "tests/support/single_step_answers.h"

#include <cstring>
#include <string>

using link_test::Bytes;
using link_test::PtyDevice;
using testing_support::ScriptedMessageBoxes;

namespace {

using link_test::RefuseUnexpectedBoxes;

constexpr uint8_t kAddress = 7;

// M(x) mod (x^16 + x^15 + x^2 + 1), most significant bit first: the CRC the
// cards check, written as long division.
uint16_t Remainder(const Bytes& data) {
    uint32_t r = 0;
    for (uint8_t byte : data)
        for (int i = 7; i >= 0; --i) {
            r = (r << 1) | ((byte >> i) & 1u);
            if (r & 0x10000) r ^= 0x18005;
        }
    return uint16_t(r);
}

Bytes Of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

TEST(TlvCrc, CheckValuesAndContinuation) {
    const struct {
        Bytes bytes;
        uint16_t crc;
    } cases[] = {{Of("abc"), 0xE326}, {Of("123456789"), 0xD52E}, {{}, 0x0000}, {{0x01, 0x00, 0x00}, 0x8005}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crc);
        const Bytes& b = c.bytes;
        EXPECT_EQ(Remainder(b), c.crc);
        EXPECT_EQ(bus::ComputeTxCrc16(b.data(), int(b.size()), 1), c.crc);
        EXPECT_EQ(bus::ComputeRxCrc16(b.data(), int(b.size()), 1, 1), c.crc);
    }
    // Frames processed in turn give the CRC of their concatenation.
    const Bytes a = Of("1234"), b = Of("56789");
    bus::ComputeTxCrc16(a.data(), 4, 1);
    EXPECT_EQ(bus::ComputeTxCrc16(b.data(), 5, 0), 0xD52E);
}

TEST(TlvCrc, RepeatedBlockRollsBackToTheCheckpoint) {
    const Bytes first = Of("1234"), good = Of("56789"), bad = Of("56780");
    bus::ComputeRxCrc16(first.data(), 4, 1, 1);
    EXPECT_NE(bus::ComputeRxCrc16(bad.data(), 5, 0, 1), 0xD52E);
    EXPECT_EQ(bus::ComputeRxCrc16(good.data(), 5, 0, 0), 0xD52E); // replaces the bad block
    EXPECT_EQ(bus::ComputeRxCrc16(Of("x").data(), 1, 0, 1), Remainder(Of("123456789x")));
}

TEST(TlvCodec, BerLengths) {
    const struct {
        int n;
        Bytes bytes;
    } cases[] = {{0, {0x00}},
                 {0x7F, {0x7F}},
                 {0x80, {0x81, 0x80}},
                 {0xFF, {0x81, 0xFF}},
                 {0x100, {0x82, 0x01, 0x00}},
                 {0xFFFF, {0x82, 0xFF, 0xFF}},
                 {0x10000, {0x83, 0x01, 0x00, 0x00}}};
    for (const auto& c : cases) {
        uint8_t out[4] = {};
        const int n = bus::WriteBerLength(c.n, out);
        EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.n;
    }
}

Bytes MessageBytes() {
    return Bytes(bus::TlvMessage(), bus::TlvMessage() + bus::TlvMessageLength());
}

// A card behind the pty that answers reads with `answer` in 128-byte blocks and
// records what it was sent. `damage` spoils the CRC of that many block answers
// after the first.
struct ScriptedCard {
    Bytes answer;
    int damage = 0;
    std::vector<Bytes> frames; // the frame data of each request: control, data, CRC
    Bytes crcStream;           // what the card's answer CRCs have run over so far
    size_t sent = 0;
    Bytes lastBlock;
    uint16_t lastCrc = 0;

    Bytes Block(uint8_t card, uint8_t control, const Bytes& data) {
        Bytes frame{uint8_t(data.size() + 3), control};
        frame.insert(frame.end(), data.begin(), data.end());
        Bytes stream = crcStream;
        stream.insert(stream.end(), frame.begin(), frame.end());
        lastCrc = Remainder(stream);
        crcStream = stream;
        Bytes d{card, control};
        d.insert(d.end(), data.begin(), data.end());
        d.push_back(uint8_t(lastCrc >> 8));
        d.push_back(uint8_t(lastCrc));
        return d;
    }
    Bytes Next(uint8_t card) {
        const size_t n = std::min<size_t>(128, answer.size() - sent);
        lastBlock.assign(answer.begin() + long(sent), answer.begin() + long(sent + n));
        sent += n;
        return Block(card, 0x01, lastBlock);
    }
    Bytes Handle(const Bytes& r) {
        const Bytes data(r.begin() + 6, r.end() - 1);
        frames.emplace_back(data.begin() + 1, data.end());
        const uint8_t control = data[1];
        Bytes reply;
        if (control == 0x81) {
            crcStream.clear();
            sent = 0;
            reply = Next(data[0]);
        } else if (control == 0x0C) {
            reply = Next(data[0]);
        } else if (control == 0x04) {
            // The rejected block goes again; the card rolls its CRC back first.
            crcStream.resize(crcStream.size() - lastBlock.size() - 2);
            reply = Block(data[0], 0x01, lastBlock);
        } else {
            reply = Block(data[0], control, {});
        }
        if ((control == 0x0C || control == 0x04) && damage > 0) {
            --damage;
            reply.back() ^= 0x01;
        }
        return link_test::Answer(kAddress, 0x04, 0, reply);
    }
};

class TlvTransferTest : public link_test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        project::Header().busAddress[0] = kAddress;
        project::Card(0, 2).cardType = 0xF8;
        // The scripted card counts every request, so a repeat after an answer
        // that came late on a busy machine would shift the script.
        platform::SetWaitScale(0.5);
    }
    RefuseUnexpectedBoxes unexpected_;
};

TEST_F(TlvTransferTest, BuildOnlyModesNeverTouchTheBus) {
    PtyDevice device([](const Bytes&) { return Bytes{}; });
    UseDevice(device);
    EXPECT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvStart, 2, 2, 0, 0), 0);
    const Bytes discarded = MessageBytes();
    EXPECT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvStart, 2, 66, 0, 2), 0);
    EXPECT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvAppend, 9, 67, 0, 2), 0);
    EXPECT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvAppend, 9, 68, 0, 2), 0);
    EXPECT_EQ(MessageBytes(), (Bytes{2, 0, 0, 9, 66, 1, 2, 67, 1, 2, 68, 1, 2}));
    EXPECT_NE(discarded, MessageBytes());
    EXPECT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvStart, 3, 0, 0, 0), 0);
    EXPECT_EQ(MessageBytes(), (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(device.RequestCount(), 0);
}

TEST_F(TlvTransferTest, ReadRequestFrameOnTheWire) {
    ScriptedCard card;
    card.answer = {2, 0, 0, 2, 3, 0}; // a log book without entries
    PtyDevice device([&](const Bytes& r) { return card.Handle(r); });
    UseDevice(device);
    uint8_t logBook[bus::kTlvLogBookBytes] = {0xEE, 0xEE};
    ASSERT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvRead, 2, 3, 0, 0, logBook), 0);
    // [3][0x81][02 00 00 02 03 00][CRC over 09 81 02 00 00 02 03 00]
    const Bytes crcInput{0x09, 0x81, 0x02, 0x00, 0x00, 0x02, 0x03, 0x00};
    const uint16_t crc = Remainder(crcInput);
    Bytes expected{0x55,        0xAA, 0x0E,
                   kAddress,    0x04, uint8_t(-(0x0E + kAddress + 0x04)),
                   0x03,        0x81, 0x02,
                   0x00,        0x00, 0x02,
                   0x03,        0x00, uint8_t(crc >> 8),
                   uint8_t(crc)};
    unsigned sum = 0;
    for (size_t i = 2; i < expected.size(); ++i)
        sum += expected[i];
    expected.push_back(uint8_t(-sum));
    ASSERT_EQ(device.RequestCount(), 1);
    EXPECT_EQ(device.Requests()[0], expected);
    EXPECT_EQ(logBook[0], 0);
    EXPECT_EQ(logBook[1], 0);
}

TEST_F(TlvTransferTest, WriteOf129BytesIsTwoFramesWithARunningCrc) {
    ScriptedCard card;
    PtyDevice device([&](const Bytes& r) { return card.Handle(r); });
    UseDevice(device);
    auto& filters = project::g_collectedServiceFilters;
    filters.count = 16; // 4 head + tag 71 (27) + tag 8 (2 + 96) = 129 bytes
    for (int k = 0; k < 16; ++k)
        filters.entries[k] = {uint16_t(k), uint16_t(0x100 + k), uint16_t(0x200 + k)};
    ASSERT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvStart, 3, 71, 1, 0), 0);
    ASSERT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvAppendWrite, 3, 8, 0, 0), 0);
    const Bytes message = MessageBytes();
    ASSERT_EQ(message.size(), 129u);
    ASSERT_EQ(card.frames.size(), 2u);
    const Bytes& f1 = card.frames[0];
    const Bytes& f2 = card.frames[1];
    ASSERT_EQ(f1.size(), 131u);
    ASSERT_EQ(f2.size(), 4u);
    EXPECT_EQ(f1[0], 0x83);
    EXPECT_EQ(f2[0], 0x03);
    EXPECT_EQ(Bytes(f1.begin() + 1, f1.end() - 2), Bytes(message.begin(), message.begin() + 128));
    EXPECT_EQ(f2[1], message[128]);
    Bytes stream{131};
    stream.insert(stream.end(), f1.begin(), f1.end() - 2);
    EXPECT_EQ(uint16_t(f1[129] << 8 | f1[130]), Remainder(stream));
    stream.insert(stream.end(), {4, 0x03, message[128]});
    EXPECT_EQ(uint16_t(f2[2] << 8 | f2[3]), Remainder(stream));
}

// An answer message of `size` bytes: the CAM-state item of CAM 1 padded with
// an unknown item up to that size.
Bytes AnswerOf(int size) {
    Bytes m{2, 0, 0, 0, 136, 8, 1, 0, 0x80, 0x12, 0x34, 0x56, 0x78, 0};
    const int rest = size - int(m.size()) - 4;
    m.insert(m.end(), {0x55, 0x82, uint8_t(rest >> 8), uint8_t(rest)});
    for (int k = 0; k < rest; ++k)
        m.push_back(uint8_t(k));
    const int length = size - 4;
    m[1] = uint8_t(length >> 16);
    m[2] = uint8_t(length >> 8);
    m[3] = uint8_t(length);
    return m;
}

TEST_F(TlvTransferTest, ReadCollectsBlocksAndRepeatsADamagedOne) {
    const struct {
        int damage;
        int result;
        int requests;
    } cases[] = {{0, 0, 3}, {1, 0, 4}, {5, 0, 8}, {6, 1, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        ScriptedCard card;
        card.answer = AnswerOf(300);
        card.damage = c.damage;
        PtyDevice device([&](const Bytes& r) { return card.Handle(r); });
        UseDevice(device);
        bus::CloseSerialPort(); // the port opens again on the new device
        project::g_online.camState[0].value2 = 0;
        EXPECT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvRead, 2, 136, 1, 1), c.result);
        ASSERT_EQ(int(card.frames.size()), c.requests);
        // First block request: 0x0C with the first answer's CRC as its id.
        const Bytes& second = card.frames[1];
        EXPECT_EQ(second[0], 0x0C);
        EXPECT_EQ(uint16_t(second[1] << 8 | second[2]),
                  Remainder(Bytes(card.crcStream.begin(), card.crcStream.begin() + 130)));
        if (c.damage > 0) {
            EXPECT_EQ(card.frames[2][0], 0x04);
        }
        if (c.result == 0) {
            EXPECT_EQ(MessageBytes(), card.answer);
            EXPECT_EQ(int(project::g_online.camState[0].value2), 0x1234);
        } else {
            EXPECT_EQ(int(project::g_online.camState[0].value2), 0);
        }
    }
}

TEST_F(TlvTransferTest, RefusesAnswersThatDoNotFitOrNeverEnd) {
    const struct {
        const char* name;
        Bytes answer;
    } cases[] = {
        {"total beyond the buffer", {2, 0x00, 0x7D, 0x00, 136, 0}},
        {"no room for the head", {2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCard card;
        card.answer = c.answer;
        PtyDevice device([&](const Bytes& r) { return card.Handle(r); });
        UseDevice(device);
        bus::CloseSerialPort();
        EXPECT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvRead, 2, 2, 0, 0), 1);
        EXPECT_EQ(card.frames.size(), 1u);
    }
    // A card that keeps answering empty blocks.
    ScriptedCard card;
    card.answer = {2, 0, 0, 10, 2, 8};
    PtyDevice device([&](const Bytes& r) { return card.Handle(r); });
    UseDevice(device);
    bus::CloseSerialPort();
    EXPECT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvRead, 2, 2, 0, 0), 1);
    EXPECT_EQ(card.frames.size(), 2u);
}

TEST_F(TlvTransferTest, SilentCardFailsTheTransfer) {
    platform::SetWaitScale(0.05);
    PtyDevice device([](const Bytes&) { return Bytes{}; });
    UseDevice(device);
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Device with bus address 7 does not reply!"), platform::IDNO,
                 "Interface Error!");
    EXPECT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvWrite, 6, 5, 0, 0), 1);
    boxes.Verify();
    EXPECT_GE(device.RequestCount(), 1);
}

// Single-step mode: a frame the user holds back ends the message. Held back
// as its first telegram, the transfer is a step the card never got and is
// done; held back later, the card got part of the message and the write
// fails. A read whose request was held back parses nothing.
TEST_F(TlvTransferTest, HeldBackFrameEndsTheMessage) {
    auto& filters = project::g_collectedServiceFilters;
    filters.count = 16; // a write of 129 bytes: two frames
    const struct {
        const char* name;
        int heldBackFrame; // 1-based
        int result;
        size_t framesSent;
    } cases[] = {{"first frame", 1, 0, 0}, {"second frame", 2, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCard card;
        PtyDevice device([&](const Bytes& r) { return card.Handle(r); });
        UseDevice(device);
        int asked = 0;
        testing_support::SingleStepAnswers answers([&](const QStringList&) {
            return int(++asked == c.heldBackFrame ? platform::IDNO : platform::IDYES);
        });
        ASSERT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvStart, 3, 71, 1, 0), 0);
        project::singleStep = 1;
        EXPECT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvAppendWrite, 3, 8, 0, 0), c.result);
        project::singleStep = 0;
        EXPECT_EQ(asked, c.heldBackFrame) << "no frame is offered after the held-back one";
        EXPECT_EQ(card.frames.size(), c.framesSent);
        EXPECT_EQ(answers.others, QStringList());
    }

    ScriptedCard card;
    card.answer = {2, 0, 0, 2, 3, 0};
    PtyDevice device([&](const Bytes& r) { return card.Handle(r); });
    UseDevice(device);
    testing_support::SingleStepAnswers answers([](const QStringList&) { return int(platform::IDNO); });
    uint8_t logBook[bus::kTlvLogBookBytes] = {0xEE, 0xEE};
    project::singleStep = 1;
    EXPECT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvRead, 2, 3, 0, 0, logBook), 0);
    project::singleStep = 0;
    EXPECT_EQ(card.frames.size(), 0u);
    EXPECT_EQ(logBook[0], 0xEE) << "the request frame is no answer";
    EXPECT_EQ(logBook[1], 0xEE);
}

} // namespace
