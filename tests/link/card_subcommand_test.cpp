// The sub-command dialect: requests worked out by hand from the frame layout,
// what each reply fills, and the checks that send nothing.
#include "tests/link/link_fixture.h"

#include "link/card_chains.h"
#include "link/card_subcommand.h"
#include "link/send_telegram.h"
#include "link/transport.h"
#include "project/card_record_fields.h"
#include "project/unit_status.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"
#include "tools/headend-sim/simulator.h"

#include <QList>
#include <array>

using link_test::Answer;
using link_test::Bytes;
using link_test::PtyDevice;
using project::Card;
namespace field = project::card_field;

namespace {

constexpr uint8_t kAddress = 1;

// Each test puts a scripted device or the head-end simulator behind the serial port, sends
// sub-commands for one card of the first unit and compares frames, return value and records. A
// return of 1 covers a completed exchange as well as a step skipped for a card that lacks the
// feature, so the request count tells the two apart.
class CardSubCommandTest : public link_test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        project::Header().busAddress[0] = kAddress;
    }
    // A card that answers every frame with `reply` (count, sub-command, data).
    static PtyDevice::Handler Replying(Bytes reply) {
        // The handler runs after this function has returned, so it holds its own copy of the
        // reply.
        return [reply](const Bytes&) {
            Bytes data{1};
            data.insert(data.end(), reply.begin(), reply.end());
            return Answer(kAddress, 0xE7, 0, data);
        };
    }
};

// A frame is 0x55 0xAA, a length counting the bytes after itself, address, command and a byte that
// brings the header sum to zero modulo 256, here 0x1F + 0x01 + 0xE7 + 0xF9 = 0x200. Card number
// (slot + 1), count, sub-command and data follow, and the last byte brings the sum from the length
// onwards to zero in the same way.
TEST_F(CardSubCommandTest, PidSetIsSentWithTheValidBitAndZeroAsNoPid) {
    PtyDevice device(Replying({0, 0x11}));
    UseDevice(device);
    auto& c = Card(0, 0);
    c.cardType = 0x70;
    const uint16_t pids[] = {0x0100, 0, 0x1FFE, 0x0021};
    for (int i = 0; i < 4; ++i)
        field::SetWord(c, field::kPidSetA + 2 * i, pids[i]);
    for (int i = 0; i < 8; ++i)
        field::SetWord(c, field::kPidValuesA + 2 * i, uint16_t(i + 1));

    ASSERT_EQ(bus::SendCardSubCommand(0x11, 0, 0), 1);
    ASSERT_EQ(device.RequestCount(), 1);
    // The count 0x19 is 25: the sub-command plus 24 data bytes. PID 0x0100 goes out as 0x8100 with
    // bit 15 as the valid bit, the zero PID as 0x1FFF without it. The eight values follow as plain
    // words, high byte first.
    const Bytes expected = {0x55, 0xAA, 0x1F, 0x01, 0xE7, 0xF9, 0x01, 0x19, 0x11, 0x81, 0x00, 0x1F,
                            0xFF, 0x9F, 0xFE, 0x80, 0x21, 0,    1,    0,    2,    0,    3,    0,
                            4,    0,    5,    0,    6,    0,    7,    0,    8,    0xD4};
    EXPECT_EQ(device.Requests()[0], expected);
}

// The NIT settings and the network-information request carry the word at
// header byte 192 (the network-ID), never the NIT source PID at 286.
TEST_F(CardSubCommandTest, NitSettingsCarryTheNetworkIdWord) {
    PtyDevice device(Replying({0, 0x35}));
    UseDevice(device);
    Card(0, 0).cardType = 0x70;
    // The first call sends these options and its argument 3. The information request shares
    // sub-command 0x35 but puts 0x80 and 0 in their place, so the stored options must not show up
    // in it.
    project::Header().nitOptions = 0x8F;
    project::Header().networkId = 0x0DE0;
    project::Header().nitPid = 0x0010;
    ASSERT_EQ(bus::SendCardSubCommand(0x35, 0, 0, 3), 1);
    ASSERT_EQ(bus::SendNetworkInformationRequest(0, 0), bus::kResultOk);
    ASSERT_EQ(device.RequestCount(), 2);
    const Bytes settings = {0x05, 0x35, 0x8F, 0x03, 0x0D, 0xE0};
    const Bytes request = {0x05, 0x35, 0x80, 0x00, 0x0D, 0xE0};
    const auto sent = device.Requests();
    // Skipping the six header bytes and the card number, and dropping the checksum, starts the
    // comparison at the count: 5 for the sub-command and four data bytes.
    EXPECT_EQ(Bytes(sent[0].begin() + 7, sent[0].end() - 1), settings);
    EXPECT_EQ(Bytes(sent[1].begin() + 7, sent[1].end() - 1), request);
}

// A PID is kept if bit 15 is set, cut to its low 13 bits: 0x9FFF gives 0x1FFF, while 0x0050 lacks
// the bit and is stored as 0. Values are cut the same way but need no valid bit, so 0xF003 gives
// 0x1003.
TEST_F(CardSubCommandTest, PidSetReplyKeepsOnlyValidPids) {
    // Four PIDs, then two values and, with 14 bytes or more, eight more.
    const struct {
        const char* name;
        Bytes data;
        uint16_t pids[4];
        uint16_t firstValue, thirdValue;
    } cases[] = {
        {"full reply",
         {0x80, 0x00, 0x9F, 0xFF, 0x80, 0x01, 0x00, 0x50, 0xE0, 0x11, 0, 2, 0xF0, 0x03},
         {0, 0x1FFF, 0x0001, 0},
         0x0011,
         0x1003},
        {"PIDs only", {0x80, 0x00, 0x9F, 0xFF, 0x80, 0x01, 0x00, 0x50}, {0, 0x1FFF, 0x0001, 0}, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Bytes reply{uint8_t(k.data.size()), 0x21};
        reply.insert(reply.end(), k.data.begin(), k.data.end());
        // Both replies carry 30 data bytes while the count says 14 or 8. A parser going by the
        // frame size would store padding as values.
        reply.resize(reply.size() + 30 - k.data.size(), 0xEE); // beyond n: not data
        PtyDevice device(Replying(reply));
        UseDevice(device);
        auto& c = Card(0, 2);
        c.cardType = 0x70;
        // Old values are planted so that the short reply proves a clearing: words it does not
        // cover must become 0, not stay 0x4444.
        for (int i = 0; i < 10; ++i)
            field::SetWord(c, field::kPidValuesB + 2 * i, 0x4444);
        ASSERT_EQ(bus::SendCardSubCommand(0x21, 0, 2), 1);
        EXPECT_EQ(device.Requests()[0], (Bytes{0x55, 0xAA, 0x07, 0x01, 0xE7, 0x11, 0x03, 0x01, 0x21, 0xDB}));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(field::Word(c, field::kPidSetB + 2 * i), k.pids[i]) << i;
        EXPECT_EQ(field::Word(c, field::kPidValuesB), k.firstValue);
        EXPECT_EQ(field::Word(c, field::kPidValuesB + 4), k.thirdValue);
        // The device is destroyed at the end of the pass, so the port is closed first and the next
        // pass opens its own.
        bus::CloseSerialPort();
    }
}

// The FM radio twin shows all eight name bytes: control characters and the
// zero bytes after a short or empty name go out as blanks.
TEST_F(CardSubCommandTest, RdsNameOfTheFmTwinGoesOutWithBlanks) {
    PtyDevice device(Replying({0, 0xB2}));
    UseDevice(device);
    auto& c = Card(0, 0);
    c.cardType = 0x51;
    project::g_project.unitIdent[0].cards[0].hardwareVersion = 0x40;
    field::SetWord(c, field::kRdsPiCodeA, 0x1211);
    field::SetWord(c, field::kRdsWordA, 0x0540);
    std::memcpy(c.bytes() + field::kRdsNameA, "AB\x01", 3);
    field::SetWord(c, field::kRdsPiCodeB, 0x1001);
    ASSERT_EQ(bus::SendCardSubCommand(0xB2, 0, 0), 1);
    ASSERT_EQ(bus::SendCardSubCommand(0xB3, 0, 0), 1);
    ASSERT_EQ(device.RequestCount(), 2);
    const auto requests = device.Requests();
    const auto data = [&](int i) {
        const Bytes& sent = requests[size_t(i)];
        // These are the 12 data bytes before the checksum: PI code, a second word and the eight
        // name characters.
        return Bytes(sent.end() - 13, sent.end() - 1);
    };
    EXPECT_EQ(data(0), (Bytes{0x12, 0x11, 0x05, 0x40, 'A', 'B', ' ', ' ', ' ', ' ', ' ', ' '}));
    EXPECT_EQ(data(1), (Bytes{0x10, 0x01, 0x00, 0x00, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}));
}

// A step the card's hardware or version does not support is skipped and returns 1, while invalid
// data or an unknown code returns 0. The request count of 0 further down covers every call before
// it.
TEST_F(CardSubCommandTest, ChecksThatSendNothing) {
    PtyDevice device(Replying({0, 0x25}));
    UseDevice(device);
    testing_support::ScriptedMessageBoxes boxes;
    auto& c = Card(0, 0);
    auto& ident = project::g_project.unitIdent[0].cards[0];

    c.cardType = 0x51;
    ident.hardwareVersion = 0x3F;
    EXPECT_EQ(bus::SendCardSubCommand(0xB0, 0, 0), 1); // RDS needs hardware 0x40

    ident.hardwareVersion = 0x40;
    boxes.Expect("PI-Code for RDS-Data of channel B is not valid!", platform::IDOK, "Attention!");
    EXPECT_EQ(bus::SendCardSubCommand(0xB3, 0, 0), 0);
    boxes.Verify();

    // An older twin card has no second settings block: the flag is cleared
    // and the read that depends on it is skipped as well.
    c.cardType = 0x6A;
    ident.cardVersion = 22;
    // Bit 0x40 is the flag for the second block. Version 22 turns 0x41 into 0x01, and the read
    // 0x24 then finds the bit clear.
    c.bytes()[field::kSettingsBlock1] = 0x41;
    EXPECT_EQ(bus::SendCardSubCommand(0x25, 0, 0), 1);
    EXPECT_EQ(c.bytes()[field::kSettingsBlock1], 0x01);
    EXPECT_EQ(bus::SendCardSubCommand(0x24, 0, 0), 1);

    EXPECT_EQ(bus::SendCardSubCommand(0x9E, 0, 0), 0); // no such code
    EXPECT_EQ(device.RequestCount(), 0);

    ident.cardVersion = 23;
    // The flag is still 0x01 from the version 22 call, so 0x41 afterwards shows that an accepted
    // send sets the bit.
    EXPECT_EQ(bus::SendCardSubCommand(0x25, 0, 0), 1);
    EXPECT_EQ(c.bytes()[field::kSettingsBlock1], 0x41);
    ASSERT_EQ(device.RequestCount(), 1);
    // Six header bytes, three for card number, count and sub-command, 12 data bytes and the
    // checksum make 22.
    EXPECT_EQ(device.Requests()[0].size(), 6u + 3 + 12 + 1); // 12 bytes for this family
}

// A DVB-T-to-PAL card whose unit refuses the second settings block: the
// record keeps its mark that the card has no such block, so the read that
// depends on it stays skipped. Taken, the block is marked. The transaction
// names the refusal once.
TEST_F(CardSubCommandTest, RefusedSecondSettingsBlockLeavesTheRecord) {
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The card refused the sub-command 0x25!\n\nError code: 0xE0"), platform::IDOK,
                 QStringLiteral("1. Base-unit - 1. Plug-In Card"));
    headend_sim::PtySimulator sim;
    // The 224 is the 0xE0 named in the message. Version 23 passes the version check, so the write
    // reaches the unit and is refused there.
    UseSimulatorForSequences(sim, "unit 1 model=0x6005 refuse=224:0xE7:0x25\n"
                                  "  card 1 type=0x6A hw=1 sw=23\n");
    auto& c = Card(0, 0);
    c.cardType = 0x6A;
    project::g_project.unitIdent[0].cards[0] = {0x6A, 1, 23, 0, 0};
    uint8_t* r = c.bytes();
    r[field::kSettingsBlock1] = 0x01;
    for (int i = 0; i < 12; ++i)
        r[field::kSettingsBlock2 + i] = uint8_t(0xB0 + i);
    // Fetching the list also empties it, so each call reports what arrived since the one before.
    const auto received = [&] {
        QList<QByteArray> requests;
        sim.Edit([&](headend_sim::Simulator& s) {
            requests = s.bus().Received();
            s.bus().ClearReceived();
        });
        return requests;
    };
    const auto block2 = [&] {
        std::array<uint8_t, 12> block{};
        sim.Edit([&](headend_sim::Simulator& s) { block = s.bus().UnitAt(1)->cards[0].terrPal->block2; });
        return block;
    };
    const auto before = block2();

    EXPECT_EQ(bus::SendCardSubCommand(0x25, 0, 0), 0);
    boxes.Verify();
    ASSERT_EQ(received().size(), 1) << "the write went out and was refused";
    EXPECT_EQ(r[field::kSettingsBlock1], 0x01);
    EXPECT_EQ(block2(), before);
    // A skipped read returns 1 as well. Had the refused write set bit 0x40, this call would send a
    // request.
    EXPECT_EQ(bus::SendCardSubCommand(0x24, 0, 0), 1);
    EXPECT_TRUE(received().isEmpty()) << "no read of a block the card was not given";

    sim.Edit([](headend_sim::Simulator& s) { s.bus().UnitAt(1)->faults.refusal = 0; });
    EXPECT_EQ(bus::SendCardSubCommand(0x25, 0, 0), 1);
    EXPECT_EQ(r[field::kSettingsBlock1], 0x41);
    EXPECT_EQ(block2()[0], 0xB0);
    EXPECT_EQ(block2()[11], 0xBB);
}

TEST_F(CardSubCommandTest, RepliesFillTheirRecordsAndReadings) {
    auto& c = Card(0, 0);
    c.cardType = 0x79;
    project::status::SetReadFlag(0, 0, 0);
    // In a reply the count covers the data without the sub-command, unlike in a request: 0x44
    // comes with 9 for nine data bytes.
    const struct {
        const char* name;
        int code;
        Bytes reply;
        std::function<void()> check;
    } cases[] = {
        {"output options of the long form",
         0x44,
         {9, 0x44, 0x07, 0x12, 0x34, 0x56, 0x78, 0, 9, 0x10, 0x01},
         [&] {
             EXPECT_EQ(c.bytes()[field::kOutputOptions], 0x07);
             EXPECT_EQ(field::Word(c, field::kOutputWord1), 0x1234);
             EXPECT_EQ(field::Word(c, field::kOutputWord2), 0x5678);
             EXPECT_EQ(field::Word(c, field::kOutputWord4), 0x1001);
         }},
        {"signal quality",
         0x46,
         {14, 0x46, 0x02, 1, 2, 3, 4, 5, 6, 0x01, 0, 7, 0, 8, 0, 9},
         [&] {
             // The status byte comes first, then words with the high byte first: 3, 4 gives 0x0304
             // as the second value and the closing 0, 9 gives the sixth. The status also has to
             // reach the unit's status block.
             EXPECT_EQ(bus::SignalReadings.status1, 0x02);
             EXPECT_EQ(bus::SignalReadings.value2, 0x0304);
             EXPECT_EQ(bus::SignalReadings.value6, 9);
             EXPECT_EQ(project::status::StatusBytes(0)[project::status::StatusByte(0, 0)] & 0x02, 0x02);
         }},
        {"card clock",
         0xA2,
         {6, 0xA2, 0, 0xE4, 0x1F, 0x11, 0x12, 0x13},
         [&] {
             EXPECT_EQ(bus::CardClock.mjd, 0xE41F);
             EXPECT_EQ(bus::CardClock.bytes[2], 0x13);
         }},
        {"NIT settings",
         0x36,
         {4, 0x36, 0x05, 0, 0x0D, 0xE0},
         [&] {
             EXPECT_EQ(project::Header().nitOptions, 0x05);
             EXPECT_EQ(project::Header().networkId, 0x0DE0);
             EXPECT_EQ(project::Header().nitPid, 0) << "the NIT source PID is not the card's";
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        PtyDevice device(Replying(k.reply));
        UseDevice(device);
        ASSERT_EQ(bus::SendCardSubCommand(k.code, 0, 0), 1);
        k.check();
        bus::CloseSerialPort();
    }
}

TEST_F(CardSubCommandTest, FailedExchangeLeavesTheRecord) {
    // An empty answer plays a silent device, and the IDNO scripted for the box ends the call with
    // 0. The PID set is not cleared ahead of the reply, so 0x0123 survives.
    PtyDevice device([](const Bytes&) { return Bytes{}; });
    UseDevice(device);
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("Device with bus address 1 does not reply!", platform::IDNO);
    auto& c = Card(0, 0);
    c.cardType = 0x70;
    field::SetWord(c, field::kPidSetA, 0x0123);
    EXPECT_EQ(bus::SendCardSubCommand(0x10, 0, 0), 0);
    EXPECT_EQ(field::Word(c, field::kPidSetA), 0x0123);
    boxes.Verify();
}

} // namespace
