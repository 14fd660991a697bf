// Parameter-stream cards of the simulated head-end over a real pseudo-terminal:
// what the program writes comes back the same, queries are answered from the
// head-end, and the cards' faults end in the dialect's failure result.
#include "link/tlv_codec.h"
#include "link/tlv_transfer.h"
#include "project/online_tables.h"
#include "project/router_record.h"
#include "tests/link/link_fixture.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QFile>
#include <cstring>
#include <vector>

using project::Card;
using project::Extended;
using testing_support::ScriptedMessageBoxes;

namespace {

using link_test::RefuseUnexpectedBoxes;

// Card numbers here count from 1, slots in the tests from 0, so card 2 is slot 1. A fault with a
// number ends after that many times, as badcrc=1 and busy=2 do; without a number it stays for
// good.
const char* const kHeadEnd = R"(
unit 1 model=0x6005
  card 1 type=0xF8 hw=1 sw=30
  card 2 type=0xC0 badcrc=1
  card 3 type=0xC4 badcrc
  card 4 type=0xF9 endless
  card 5 type=0x95 busy=2
  card 6 type=0x96 busy
)";
// Same types in the same order as the cards of kHeadEnd. SetUp enters them in the project by slot,
// so a change to one list needs the same change in the other.
const uint8_t kTypes[] = {0xF8, 0xC0, 0xC4, 0xF9, 0x95, 0x96};

class TlvSimulatorTest : public link_test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        UseSimulator(sim_, kHeadEnd);
        project::Header().busAddress[0] = 1;
        for (int s = 0; s < 6; ++s)
            Card(0, s).cardType = kTypes[s];
        // The online tables are global and outlast a test. Cleared here, an entry found filled
        // later can only come from the reads of that test, and one expected to be zero really
        // starts at zero.
        std::memset(&project::g_online, 0, sizeof project::g_online);
    }
    // Output 1's service filters of a slot, long enough for several blocks.
    static void FillFilters(int slot) {
        // The four tables get different sizes and ids, so an item stored in the wrong table shows
        // up. Table 3 holds 30 services with ids 3000 to 3029, table 4 holds 40 from 4000 on, and
        // only table 2 has mode 1.
        for (int d = 1; d <= 4; ++d) {
            project::ServiceFilterTable& f = project::ServiceFilter(Extended(0, slot), 1, d);
            f.mode = d == 2 ? 1 : 0;
            f.tsId = uint16_t(0x100 + d);
            f.count = uint8_t(10 * d);
            for (int k = 0; k < f.count; ++k) {
                f.services[k].serviceId = uint16_t(d * 1000 + k);
                f.services[k].flags = 4;
                for (int j = 0; j < 4; ++j)
                    f.services[k].components[j] = {uint16_t(j + 1), uint8_t(k), 0};
            }
        }
    }
    // Copies the record from its start up to the PID remaps, for comparing its state before and
    // after a transfer. The mark in byte 0 is masked because reading sets it, which would make
    // equal tables look different.
    std::vector<uint8_t> Tables(int slot) const {
        const uint8_t* e = Extended(0, slot).bytes();
        std::vector<uint8_t> bytes(e, e + project::kExtPidRemapsOffset);
        bytes[0] &= uint8_t(~0x02); // the received mark
        return bytes;
    }
    headend_sim::PtySimulator sim_;
    RefuseUnexpectedBoxes unexpected_;
};

TEST_F(TlvSimulatorTest, ProgrammedRouterReadsBackTheSameRecords) {
    uint8_t* e = Extended(0, 0).bytes();
    const uint8_t config[6] = {0x15, 0x04, 0x80, 0x01, 0x02, 0x03};
    std::memcpy(e + project::ext::kConfiguration, config, 6);
    // Rates 1 to 24 are all different and none is zero, so a lost or shifted byte cannot pass for
    // the cleared record.
    for (int k = 0; k < 24; ++k)
        e[project::ext::RepetitionRates(1) + k] = uint8_t(k + 1);
    for (int o = 1; o <= 4; ++o)
        e[project::ext::SiConfiguration(o) + 2 * o] = uint8_t(o);
    FillFilters(0);
    project::PidFilter(Extended(0, 0), 1, 3) = {1, 2, {0x0100, 0x0200}};

    // Start only builds the message and each append adds an item to it; nothing goes to the card
    // until the append-write adds the last item and sends the whole. A second start in between
    // would throw away the items collected so far.
    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvStart, 3, 4, 0, 0), 0);
    for (int tag : {71, 129, 130})
        ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvAppend, 3, tag, 1, 0), 0);
    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvAppend, 3, 76, 0, 0), 0);
    // A frame carries at most 128 message bytes, so more than 384 need at least four frames and
    // the write also tests the CRC running on across them.
    ASSERT_GT(bus::TlvMessageLength(), 3 * 128);
    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvAppendWrite, 3, 9, 0, 0), 0);
    const std::vector<uint8_t> programmed = Tables(0);

    // Without clearing, the final comparison would hold even if the reads stored nothing. The
    // snapshot must therefore be taken before this. The pointer e still points at the same record
    // afterwards.
    project::ClearMemory(&Extended(0, 0), sizeof(project::ExtendedCardRecord));
    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvRead, 3, 4, 0, 0), 0);
    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvRead, 3, 71, 1, 0), 0);
    for (int o = 1; o <= 4; ++o)
        ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvRead, 3, 76, o, 0), 0);
    // One item for output 1 carried all tables of a tag on the way out; on the way back each of
    // the four is asked for in a read of its own.
    for (int tag : {129, 130})
        for (int d = 1; d <= 4; ++d)
            ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvRead, 3, tag, 1, d), 0) << tag << " " << d;
    EXPECT_EQ(Tables(0), programmed);
    EXPECT_EQ(e[0] & 0x02, 0x02);
}

// What a card answers for its network settings comes into the header.
TEST_F(TlvSimulatorTest, NetworkSettingsReadFromTheCardComeIntoTheHeader) {
    project::ProjectHeader& h = project::Header();
    h.nitOptions = 0x06; // network id sent, the name replaces the card's
    h.networkId = 0x0456;
    std::strcpy(h.networkName, "Kabelnetz");
    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvWrite, 3, 32, 0, 0), 0);

    // All three settings are changed to other values first, so the old ones can come back only
    // through the card's answer.
    h.nitOptions = 0;
    h.networkId = 0x0999;
    std::strcpy(h.networkName, "Anderes");
    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvRead, 3, 32, 0, 0), 0);
    EXPECT_EQ(h.nitOptions, 0x06);
    EXPECT_EQ(h.networkId, 0x0456);
    EXPECT_STREQ(h.networkName, "Kabelnetz");
}

TEST_F(TlvSimulatorTest, QueriesAreAnsweredFromTheHeadEnd) {
    project::extendedStreamInfo = 1;
    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvRead, 2, 65, 0, 2), 0);
    // The last argument counts inputs from 1 and the table from 0, so input 2 lands in entry 1.
    const project::OnlineStreamInfo& info = project::g_online.streamInfo[1];
    EXPECT_EQ(info.present, 1);
    EXPECT_EQ(int(info.tsId), 0x0402);
    ASSERT_EQ(int(info.serviceCount), 3);
    EXPECT_STREQ(info.services[0].name, "Service 2.1");
    EXPECT_EQ(int(info.services[2].scrambled), 1);
    // Takes exactly three characters, so the check does not rely on a terminating zero after the
    // language code.
    EXPECT_EQ(std::string(info.services[0].streams[2].language, 3), "deu");
    // The same answer is also stored twelve entries further on, in entry 13, and both copies must
    // agree byte for byte.
    EXPECT_EQ(std::memcmp(&project::g_online.streamInfo[13], &info, sizeof info), 0);

    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvRead, 2, 66, 0, 2), 0);
    EXPECT_EQ(int(project::g_online.inputPids[1].count), 12);
    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvRead, 2, 67, 0, 1), 0);
    EXPECT_EQ(project::g_signalQuality.snr, 123);

    // The data-rate measurement: PIDs written, rates read back.
    project::DataRateTable& rates = project::g_online.dataRates[2];
    rates.pidCount = 3;
    // Two items go out in one message, for inputs 3 and 4; only input 3, entry 2 of the tables, is
    // read back. With three PIDs its rates fill indexes 0 to 2, so index 3 keeps the zero from
    // SetUp.
    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvStart, 2, 68, 0, 3), 0);
    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvAppendWrite, 2, 68, 0, 4), 0);
    ASSERT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvRead, 2, 68, 0, 3), 0);
    EXPECT_NE(int(rates.rates[2]), 0);
    EXPECT_EQ(int(rates.rates[3]), 0);

    // Card control: reset and configuration mode.
    EXPECT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvWrite, 6, 5, 0, 0), 0);
    EXPECT_EQ(bus::TransferTlvMessage(0, 0, bus::kTlvWrite, 6, 6, 1, 0), 0);
    int resets = 0, mode = 0;
    // The card's state is copied into locals inside the callback and checked after it. Exactly one
    // reset is expected, so a command sent twice would fail the test.
    sim_.Edit([&](headend_sim::Simulator& s) {
        auto* unit = dynamic_cast<headend_sim::BaseUnit*>(s.bus().At(1));
        resets = unit->cards[0].tlv->resets;
        mode = unit->cards[0].tlv->configurationMode;
    });
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(mode, 1);
}

TEST_F(TlvSimulatorTest, CardFaultsEndInTheFailureResult) {
    for (int slot : {1, 2}) {
        FillFilters(slot);
        ASSERT_EQ(bus::TransferTlvMessage(0, slot, bus::kTlvWrite, 3, 129, 1, 0), 0);
    }
    // One damaged block is asked again; a card that damages every block fails.
    const std::vector<uint8_t> programmed = Tables(1);
    // Only slot 1 is cleared. Its one damaged block must be repeated and the table restored in
    // full, not just its count.
    project::ClearMemory(&Extended(0, 1), sizeof(project::ExtendedCardRecord));
    EXPECT_EQ(bus::TransferTlvMessage(0, 1, bus::kTlvRead, 3, 129, 1, 4), 0);
    EXPECT_EQ(project::ServiceFilter(Extended(0, 1), 1, 4).count, 40);
    // The filter tables start at byte 504 and take 16904 bytes each, so table 4 of output 1 begins
    // at 504 + 3 * 16904 = 51216.
    EXPECT_EQ(std::memcmp(&project::ServiceFilter(Extended(0, 1), 1, 4), programmed.data() + 504 + 3 * 16904,
                          16904),
              0);
    // The card holds a count of 40 for this table. The 7 is a marker: if it is still there after
    // the failed read, nothing from the damaged answer was stored.
    project::ServiceFilter(Extended(0, 2), 1, 4).count = 7;
    EXPECT_EQ(bus::TransferTlvMessage(0, 2, bus::kTlvRead, 3, 129, 1, 4), 1);
    EXPECT_EQ(project::ServiceFilter(Extended(0, 2), 1, 4).count, 7);

    // An answer that never ends is refused at its first block.
    EXPECT_EQ(bus::TransferTlvMessage(0, 3, bus::kTlvRead, 2, 2, 0, 0), 1);

    // A card busy twice is asked again; one busy for good gets the question.
    EXPECT_EQ(bus::TransferTlvMessage(0, 4, bus::kTlvRead, 2, 2, 0, 0), 0);
    ScriptedMessageBoxes boxes;
    // Answering No gives up the transfer, which then returns 1 like the other faults.
    boxes.Expect(QStringLiteral("Error during data communication!"), platform::IDNO);
    EXPECT_EQ(bus::TransferTlvMessage(0, 5, bus::kTlvRead, 2, 2, 0, 0), 1);
    boxes.Verify();
}

} // namespace
