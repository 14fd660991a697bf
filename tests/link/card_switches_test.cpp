// Bus-speed switch and card status read against the simulated head-end.
#include "tests/link/link_fixture.h"

#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "project/unit_status.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QFile>

using project::Header;

namespace {

const char* const kHeadEnd = R"(
unit 1 model=0x6005
  card 1 type=0x95 hw=0x10 sw=0x30
  card 2 type=0x81 hw=0x10 sw=0x30
controller type=0x1004
)";

struct AdviceCall {
    int unit, slot;
    bool oneSlot;
};
std::vector<AdviceCall> adviceCalls;

// The simulator plays a base unit with two cards and a bus controller, and the project records are
// set to the same types. Firmware advice is caught in a list at namespace scope, because the
// callback captures nothing. The list outlives a test, so SetUp empties it, and TearDown takes the
// callback out again.
class CardSwitchesTest : public link_test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        UseSimulator(sim_, kHeadEnd);
        Header().busAddress[0] = 1;
        Header().unitCount = 1;
        Header().busControllerPresent = 1;
        project::Card(0, 0).cardType = 0x95;
        project::Card(0, 1).cardType = 0x81;
        adviceCalls.clear();
        bus::SetFirmwareAdvice([](int unit, int slot, bool oneSlot) {
            adviceCalls.push_back({unit, slot, oneSlot});
        });
    }
    void TearDown() override {
        bus::SetFirmwareAdvice(nullptr);
        LinkTest::TearDown();
    }
    std::pair<int, int> Speeds() { return link_test::BusSpeeds(sim_); }
    int Requests() {
        int n = 0;
        sim_.Edit([&](headend_sim::Simulator& s) { n = int(s.bus().Received().size()); });
        return n;
    }
    headend_sim::PtySimulator sim_;
};

// Unit and controller use different codes for the same rate: 115200 gives 6 and 2, while 57600
// gives 1 and 1, and 19200 gives 0 and 0.
TEST_F(CardSwitchesTest, BusSpeedSwitchesUnitControllerAndPort) {
    ASSERT_EQ(bus::SetBusSpeed(0, 0, 115200), 0);
    EXPECT_EQ(Speeds(), std::make_pair(6, 2));
    EXPECT_EQ(project::serialBaudRate, 115200);
    ASSERT_EQ(bus::SetBusSpeed(0, 0, 57600), 0); // the port follows at the next telegram
    EXPECT_EQ(Speeds(), std::make_pair(1, 1));
    ASSERT_EQ(bus::SetBusSpeed(0, 0, 19200), 0);
    EXPECT_EQ(Speeds(), std::make_pair(0, 0));
    EXPECT_EQ(project::serialBaudRate, 19200);
}

// The controller answers command 0xF1 with refusal 0x85, so the call returns 255 and must leave
// unit, controller and port together at 19200. A unit left at the new speed could not be reached
// through a port at the old one.
TEST_F(CardSwitchesTest, SwitchRefusedByTheControllerIsUndoneAtTheUnit) {
    sim_.Edit([](headend_sim::Simulator& s) {
        s.bus().Controller()->faults.refusal = 0x85;
        s.bus().Controller()->faults.refusalCommand = 0xF1;
    });
    EXPECT_EQ(bus::SetBusSpeed(0, 0, 115200), 255);
    EXPECT_EQ(Speeds(), std::make_pair(0, 0));
    EXPECT_EQ(project::serialBaudRate, 19200);
}

TEST_F(CardSwitchesTest, GatewayOverTcpKeepsItsSpeed) {
    Header().controlByTcpIp = 1;
    project::BusController().controllerType = 2;
    project::BusController().modemType = 2;
    // Keeping the speed counts as success: the result is 0 although no telegram went out.
    EXPECT_EQ(bus::SetBusSpeed(0, 0, 115200), 0);
    EXPECT_EQ(Requests(), 0);
    EXPECT_EQ(project::serialBaudRate, 19200);
}

TEST_F(CardSwitchesTest, CardStatusGoesToTheRowsOfTheCardType) {
    sim_.Edit([](headend_sim::Simulator& s) {
        s.bus().UnitAt(1)->cards[0].classic.status = {0x11, 0x12, 0x13, 0x14};
        s.bus().UnitAt(1)->cards[1].classic.status = {0x21, 0x22, 0x23, 0x24};
    });
    namespace st = project::status;
    // The pointer is taken before the reads and still sees their results, as the status block is
    // updated in place.
    const uint8_t* block = st::StatusBytes(0);
    ASSERT_EQ(bus::ReadCardStatus(0, 0, true), 0);
    ASSERT_EQ(bus::ReadCardStatus(0, 1, false), 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(block[st::StatusByte(0, k)], 0x11 + k);
        EXPECT_TRUE(st::IsRead(0, 0, k));
    }
    // Type 0x81 splits its status: the second byte stays in the card's own row, while the third
    // and fourth go to the second status row. Index 2 of its own row therefore stays 0 and unread.
    EXPECT_EQ(block[st::StatusByte(1, 1)], 0x22);
    EXPECT_EQ(block[st::StatusByte(1, 2)], 0);
    EXPECT_FALSE(st::IsRead(0, 1, 2));
    EXPECT_EQ(block[st::SecondStatusRow(1)], 0x23);
    EXPECT_EQ(block[st::SecondStatusRow(1) + 1], 0x24);
    ASSERT_EQ(adviceCalls.size(), 1u);
    EXPECT_EQ(adviceCalls[0].slot, 0);

    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("does not reply", platform::IDNO);
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().UnitAt(1)->faults.silent = true; });
    EXPECT_EQ(bus::ReadCardStatus(0, 0, true), bus::kResultNoReply);
    // The failed read passes true like the first one for slot 0, yet adds no advice call.
    EXPECT_EQ(adviceCalls.size(), 1u);
}

} // namespace
