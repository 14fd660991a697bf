// Read in the unit overview takes, for every card type, the steps of the unit
// read itself, not those of the card's dialog: every request to each card of
// the demo head-end, in order, against sequences written out by hand.
#include "tests/unit/unit_fixture.h"

#include "link/card_section_codec.h"
#include "project/card_record_fields.h"
#include "project/extended_sections.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "tools/headend-sim/configured_state.h"
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/simulator.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace project;
namespace field = project::card_field;

namespace unit_test {
namespace {

using Requests = std::vector<std::string>;

// What a card is sent after its whole record ("read", command 0x00): its
// status ("status", 0xE8), identification ("ident", 0xE6), sub-command frames
// (the sub-command and its data in hex) and, each as one entry, a run of
// parameter-stream ("tlv", 0x04) or XML ("xml", 0x05) frames.
struct CardReads {
    int address; // bus address
    int slot;    // 1-8
    uint8_t type;
    Requests requests;
};

// The network name of the demo's cards, "Demo cable network", takes two
// pages of its descriptor.
#define NETWORK "36", "40 00", "40 01", "42"
// Both channels of a transmodulator: norm, program on air, its service
// flags, stream selection; the option blocks between the channels.
#define TRANSMODULATOR "20", "05", "06", "12", "22", "24", "A0", "85", "86", "92"

const CardReads kDemoReads[] = {
    {1, 1, 0x81, {"read", "status", "ident"}},
    {1, 2, 0x68, {"read", "20", "05", "06"}},
    {1, 3, 0x61, {"read"}},
    {1, 5, 0x52, {"read", "status", "ident"}},
    // Configuration mode on, the parameters, configuration mode off.
    {1, 6, 0xF8, {"read", "status", "ident", "tlv"}},

    {2, 1, 0x50, {"read", "status", "ident", "A0"}},
    {2, 2, 0x62, {"read", "status", "ident", "A4", "10", NETWORK}},
    {2, 3, 0x70, {"read", "status", "ident", "10", "21", NETWORK}},
    {2, 4, 0x90, {"read", "status", "ident", "44", "A4", "10", "21", NETWORK}},
    {2, 5, 0x92, {"read", "status", "ident", "A4", "10", "21", NETWORK}},

    {3, 1, 0x7A, {"read", "status", "ident", "44", "A4", "10", "21", NETWORK}},
    {3, 2, 0xF2, {"read", "status", "ident", "44", "A4", "10", "21", NETWORK}},
    {3, 3, 0x72, {"read", "status", "ident", "10", "21", NETWORK}},
    {3, 4, 0x6E, {"read", "tlv"}},
    {3, 5, 0x6F, {"read", "tlv"}},
    {3, 8, 0xD1, {"read", "status", "ident", TRANSMODULATOR, "A4"}},

    {4, 2, 0x6D, {"read", "A4"}},

    {5,
     1,
     0xA2,
     {"read", "status", "ident", "A4", "ident", "04 01", "04 02", "04 03", "04 04", "26 01", "26 02", "26 03",
      "26 04", "00", "22 01", "22 02", "22 03", "22 04", "A2"}},

    {6, 1, 0x75, {"read", "status", "ident", "12 00", "12 80", NETWORK}},
    {6,
     2,
     0x76,
     {"read", "status", "ident", "44", "79 01", "68 00", "6A 00", "74 00", "76", "6A 80", "6C 80", NETWORK,
      "79 00"}},
    {6,
     3,
     0xF4,
     {"read", "status", "ident", "44", "A4", "79 01", "68 00", "6A 00", "74 00", "76", "6A 80", "6C 80",
      NETWORK, "79 00"}},
    {6,
     4,
     0xF7,
     {"read", "status", "ident", "44", "A4", "79 01", "68 00", "6A 00", "74 00", "76", "6A 80", "6C 80",
      NETWORK, "79 00"}},

    {7, 1, 0x5B, {"read", "status", "ident", "AA", "A4"}},
    {7, 2, 0xD5, {"read", "status", "ident", TRANSMODULATOR, "A4"}},
    {7, 3, 0xE0, {"read", "status", "ident", TRANSMODULATOR, "AA", "A4"}},
    {7, 4, 0xD8, {"read", "status", "ident", TRANSMODULATOR, "AA", "A4"}},
    {7, 5, 0xDE, {"read", "status", "ident"}},
    // FM outputs: the stream selection and the option block, then the RDS of
    // both channels (0x26 / 0xA6).
    {7, 6, 0xDA, {"read", "status", "ident", "12", "22", "92", "A4", "ident", "26 00 00", "A6 00 00"}},
    {7, 7, 0xE2, {"read", "status", "ident", TRANSMODULATOR, "AA", "A4"}},
    {7, 8, 0xD9, {"read", "status", "ident"}},

    {12, 1, 0x42, {"read"}},
    {12, 2, 0x4D, {"read", "A4"}},
    {12, 3, 0x57, {"read", "status", "ident", "A0", "A4"}},
    {12, 4, 0x58, {"read", "status", "ident", "A4"}},
    {12, 5, 0x51, {"read", "status", "ident", "ident", "B0", "B1"}},

    // Channel A only; bit 6 of the first option block is set, so the second
    // one is read as well.
    {8, 1, 0x69, {"read", "20", "05", "06", "12", "22", "24"}},
    {8, 2, 0x6A, {"read", "20", "05", "06", "12", "22", "24"}},
    {8, 3, 0x6B, {"read", "20", "05", "06", "12", "22", "24"}},
    {8, 4, 0x6C, {"read", "20", "05", "06", "12", "22", "24", "A4"}},
    {8, 5, 0xA0, {"read", "status", "ident", "A4"}},
    {8, 6, 0xA1, {"read", "status", "ident", "A4"}},

    {10, 1, 0x96, {"read", "status", "ident", "tlv"}},
    {10, 2, 0x98, {"read", "status", "ident", "tlv"}},
    {10, 3, 0x9A, {"read", "status", "ident", "tlv"}},
    {10, 4, 0x9C, {"read", "status", "ident", "tlv"}},
    {10, 5, 0xC0, {"read", "status", "ident", "tlv"}},
    {10, 6, 0xC3, {"read", "status", "ident", "tlv"}},

    // The XML read identifies the card first; the hardware check follows it.
    {11, 1, 0xC6, {"read", "status", "ident", "ident", "xml"}},
    {11, 2, 0xC8, {"read", "status", "ident", "ident", "xml"}},
    {11, 3, 0xCB, {"read", "status", "ident", "ident", "xml"}},
    {11, 4, 0xCC, {"read", "status", "ident", "ident", "xml"}},

    {9, 1, 0xC1, {"read", "status", "ident", "tlv"}},
    {9, 2, 0xC2, {"read", "status", "ident", "tlv"}},

    {13, 1, 0xC4, {"read", "status", "ident", "tlv"}},
    {13, 2, 0xF9, {"read", "status", "ident", "tlv"}},
    {13, 3, 0xFA, {"read", "status", "ident", "tlv"}},
    {13, 4, 0xFB, {"read", "status", "ident", "tlv"}},
    {13, 5, 0xFC, {"read", "status", "ident", "tlv"}},

    {14, 1, 0x66, {"read"}},
    {14, 2, 0x68, {"read", "20", "05", "06"}},

    // The RF-level check identifies the card before its information block;
    // two program slots and no output blocks on 0xDC and 0x82.
    {15,
     1,
     0xDC,
     {"read", "status", "ident", "ident", "A4", "ident", "04 01", "04 02", "26 01", "26 02", "22 01", "22 02",
      "A2"}},
    {15, 2, 0x84, {"read",  "status", "ident", "ident", "A4",    "ident", "04 01", "04 02",
                   "04 03", "04 04",  "04 05", "04 06", "04 07", "04 08", "26 01", "26 02",
                   "26 03", "26 04",  "26 05", "26 06", "26 07", "26 08", "00",    "22 01",
                   "22 02", "22 03",  "22 04", "22 05", "22 06", "22 07", "22 08", "A2"}},
    {15,
     3,
     0x82,
     {"read", "status", "ident", "ident", "A4", "ident", "04 01", "04 02", "26 01", "26 02", "22 01", "22 02",
      "A2"}},

    {16,
     1,
     0xA2,
     {"read", "status", "ident", "A4", "ident", "04 01", "04 02", "04 03", "04 04", "26 01", "26 02", "26 03",
      "26 04", "00", "22 01", "22 02", "22 03", "22 04", "A2"}},
};

#undef NETWORK
#undef TRANSMODULATOR

std::string Join(const Requests& requests) {
    std::string out;
    for (const std::string& r : requests)
        out += (out.empty() ? "" : " | ") + r;
    return out;
}

class UnitReadStepsTest : public DemoHeadEndTest {
protected:
    void SetUp() override {
        DemoHeadEndTest::SetUp();
        StartDemo();
    }

    static int UnitAt(int address) {
        for (int u = 0; u < Header().unitCount; ++u)
            if (Header().busAddress[u] == address) return u;
        return -1;
    }
    // Read of the unit overview, pressed for the unit at `address`.
    void ReadUnitAt(int address) {
        const int unit = UnitAt(address);
        ASSERT_GE(unit, 0) << "no unit at bus address " << address;
        currentUnit = unit;
        Window().ShowUnit();
        sim_.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });
        Window().findChild<QPushButton*>(QStringLiteral("1099"))->click();
    }
    // What each slot (1-8) of the unit at `address` was sent, as CardReads tells it.
    std::map<int, Requests> SentToSlots(int address) {
        std::map<int, Requests> sent;
        sim_.Edit([&](headend_sim::Simulator& s) {
            EXPECT_LT(s.bus().Received().size(), headend_sim::Bus::kKeptRequests) << "requests were dropped";
            for (const QByteArray& raw : s.bus().Received()) {
                if (uint8_t(raw[3]) != address) continue;
                const uint8_t command = uint8_t(raw[4]);
                const QByteArray data = raw.mid(6, uint8_t(raw[2]) - 4);
                if (data.isEmpty()) continue;
                std::string request;
                switch (command) {
                case 0x00:
                    request = "read";
                    break;
                case 0xE8:
                    request = "status";
                    break;
                case 0xE6:
                    request = "ident";
                    break;
                case 0x04:
                    request = "tlv";
                    break;
                case 0x05:
                    request = "xml";
                    break;
                case 0xE7:
                    request = data.mid(2, uint8_t(data[1])).toHex(' ').toUpper().toStdString();
                    break;
                default:
                    continue; // the unit's own requests and the bus speed
                }
                Requests& slot = sent[uint8_t(data[0])];
                if ((request == "tlv" || request == "xml") && !slot.empty() && slot.back() == request)
                    continue;
                slot.push_back(request);
            }
        });
        return sent;
    }
    void ExpectCardBytes(const CardRecord& card, int from, const QByteArray& bytes) {
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(card.bytes()) + from, bytes.size())
                      .toHex(' ')
                      .toStdString(),
                  bytes.toHex(' ').toStdString())
            << "type " << std::hex << int(card.cardType) << ", bytes from " << std::dec << from;
    }
};

TEST_F(UnitReadStepsTest, ReadSendsEveryCardTheStepsOfItsType) {
    std::map<int, std::map<int, const CardReads*>> expected;
    for (const CardReads& c : kDemoReads)
        expected[c.address][c.slot] = &c;
    for (const auto& [address, slots] : expected) {
        ReadUnitAt(address);
        const std::map<int, Requests> sent = SentToSlots(address);
        int slotCount = 0;
        sim_.Edit(
            [&](headend_sim::Simulator& s) { slotCount = s.bus().UnitAt(uint8_t(address))->SlotCount(); });
        const int unit = UnitAt(address);
        for (int slot = 1; slot <= slotCount; ++slot) {
            SCOPED_TRACE(QStringLiteral("bus address %1, slot %2").arg(address).arg(slot).toStdString());
            const auto it = slots.find(slot);
            // An empty slot is asked for its record and answers none.
            const Requests want = it == slots.end() ? Requests{"read"} : it->second->requests;
            const auto got = sent.find(slot);
            const Requests have = got == sent.end() ? Requests{} : got->second;
            EXPECT_EQ(Join(have), Join(want));
            if (it != slots.end()) {
                EXPECT_EQ(Card(unit, slot - 1).cardType, it->second->type) << "the card read";
            }
        }
    }
}

// The twin-4 cards take the network settings, the network name and (0x75)
// the identities of the streams received from the cards.
TEST_F(UnitReadStepsTest, TwinFourReadTakesTheCardsNetworkSettings) {
    sim_.Edit([](headend_sim::Simulator& s) {
        headend_sim::BaseUnit* unit = s.bus().UnitAt(6);
        headend_sim::NetworkSettings changed;
        changed.options = 0x87;
        changed.networkId = 0x0DE1;
        changed.name = "Changed network";
        for (headend_sim::Card& card : unit->cards)
            if (card.type != 0) headend_sim::ConfigureNetwork(card, changed);
        // 0x75: channel A receives TS-ID 0x0441, ON-ID 0x0001; channel B 0x0437 / 0x0001,
        // tuned (SAT IF 1800 and 1850 MHz) where the satellite database lists no stream.
        headend_sim::Card& qam = unit->cards[0];
        qam.parameters[2] = 0x00;
        qam.parameters[3] = 0x18;
        qam.parameters[15] = 0x50;
        qam.parameters[16] = 0x18;
        headend_sim::Twin4Card& streams = *qam.twin4;
        streams.described = true;
        streams.tsId = 0x0441;
        streams.onId = 0x0001;
        streams.tsIdB = 0x0437;
        streams.onIdB = 0x0001;
    });
    ReadUnitAt(6);
    EXPECT_EQ(Header().networkId, 0x0DE1);
    EXPECT_EQ(Header().nitOptions, 0x87);
    EXPECT_STREQ(Header().networkName, "Changed network");
    const CardRecord& twin4 = Card(UnitAt(6), 0);
    ASSERT_EQ(twin4.cardType, 0x75);
    ExpectCardBytes(twin4, 244, QByteArray::fromHex("41040100"));
    ExpectCardBytes(twin4, 1050, QByteArray::fromHex("37040100"));
}

// The FM-output decoder 0xDA reads the stream selection of both channels;
// the twin decoders without a tuned program of their own are asked nothing
// of their channels and keep those bytes cleared.
TEST_F(UnitReadStepsTest, TwinDecodersReadOnlyTheirOwnChannelSteps) {
    ReadUnitAt(7);
    const std::map<int, Requests> sent = SentToSlots(7);
    const int unit = UnitAt(7);
    const CardRecord& fm = Card(unit, 5);
    ASSERT_EQ(fm.cardType, 0xDA);
    ExpectCardBytes(fm, 406, QByteArray::fromHex("01006465753F3F3F"));
    ExpectCardBytes(fm, 1132, QByteArray::fromHex("01006465753F3F3F"));

    ReadUnitAt(1);
    const std::map<int, Requests> sentUnit1 = SentToSlots(1);
    const Requests channelSubs{"05", "06", "12", "20", "22", "24", "85", "86", "92", "A0"};
    const auto check = [&](int address, int slot, const std::map<int, Requests>& requests) {
        const CardRecord& card = Card(UnitAt(address), slot - 1);
        SCOPED_TRACE(QStringLiteral("type %1").arg(card.cardType, 2, 16).toStdString());
        const auto it = requests.find(slot);
        ASSERT_NE(it, requests.end());
        for (const std::string& r : it->second)
            EXPECT_EQ(std::count(channelSubs.begin(), channelSubs.end(), r), 0) << r;
        // Stream selections, channel B's norm, the programs on air, the option
        // blocks and their mark.
        for (const auto& [from, size] :
             {std::pair{406, 8}, {1132, 8}, {847, 1}, {852, 21}, {936, 21}, {1082, 49}, {1161, 1}})
            ExpectCardBytes(card, from, QByteArray(size, '\0'));
    };
    check(7, 1, sent);      // 0x5B
    check(7, 5, sent);      // 0xDE
    check(7, 8, sent);      // 0xD9
    check(1, 1, sentUnit1); // 0x81
}

// The satellite-to-PAL card reads its norm into byte 45 and the service
// flags of the program on air into byte 32; the satellite-to-FM card is
// asked nothing beyond its record.
TEST_F(UnitReadStepsTest, SatelliteConvertersReadTheirOwnSteps) {
    sim_.Edit([](headend_sim::Simulator& s) {
        headend_sim::Card& pal = s.bus().UnitAt(14)->cards[1];
        pal.qpsk->tvNorm = 1;
        pal.qpsk->current = 2; // "tagesschau24", scrambled here
        pal.qpsk->transponder[1].flags = 2;
    });
    ReadUnitAt(14);
    const CardRecord& pal = Card(UnitAt(14), 1);
    ASSERT_EQ(pal.cardType, 0x68);
    EXPECT_EQ(pal.byte(field::kTvNorm), 1);
    EXPECT_EQ(pal.byte(field::kServiceFlags), 2);
    EXPECT_STREQ(pal.text(field::kCurrentService), "tagesschau24");
    const CardRecord& fm = Card(UnitAt(14), 0);
    ASSERT_EQ(fm.cardType, 0x66);
    ExpectCardBytes(fm, 852, QByteArray(21, '\0'));
}

} // namespace
} // namespace unit_test
