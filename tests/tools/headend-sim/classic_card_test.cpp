// Sub-command frames, card status and the bus-speed switch as the simulated
// devices answer them; requests and answers worked out by hand.
#include "tests/tools/headend-sim/pty_fixture.h"

namespace {

const char* kHeadEnd = R"(
unit 3 model=0x6005
  card 1 type=0x81
  card 4 type=0x40
unit 5 model=0x6008
controller type=0x1004
)";

using ClassicCardTest = PtyFixture;

TEST_F(ClassicCardTest, SubCommandWriteIsAnsweredByItsRead) {
    Start(kHeadEnd);
    // Slot 1: sub-command 0x01 with 24 bytes (n = 25), then 0x00 reads them
    // back with n = 24 data bytes behind the sub-command.
    EXPECT_EQ(Exchange(Bytes("55 AA 1F 03 E7 F7 01 19 01 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 40"
                             " 41 42 43 44 45 46 47 51"),
                       10),
              Bytes("AA 55 07 03 E7 00 01 00 01 0D"));
    EXPECT_EQ(Exchange(Bytes("55 AA 07 03 E7 0F 01 01 00 FE"), 34),
              Bytes("AA 55 1F 03 E7 00 01 18 00 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 40 41 42 43"
                    " 44 45 46 47 4A"));
    // Slot 2 is empty.
    EXPECT_EQ(Exchange(Bytes("55 AA 07 03 E7 0F 02 01 00 FD"), 7), Bytes("AA 55 04 03 E7 90 82"));
    // Card status of slot 1.
    EXPECT_EQ(Exchange(Bytes("55 AA 05 03 E8 10 01 FF"), 12), Bytes("AA 55 09 03 E8 00 01 00 00 00 00 0B"));
}

TEST_F(ClassicCardTest, BusSpeedSwitchIsAnsweredByUnitsAndController) {
    Start(kHeadEnd);
    // 115200: code 6 at a unit (also one without configuration word), 2 at the controller.
    EXPECT_EQ(Exchange(Bytes("55 AA 06 05 F1 04 06 00 FA"), 7), Bytes("AA 55 04 05 F1 00 06"));
    EXPECT_EQ(Exchange(Bytes("55 AA 06 F2 F1 17 02 00 FE"), 7), Bytes("AA 55 04 F2 F1 00 19"));
    // The controller knows no code 6.
    EXPECT_TRUE(Exchange(Bytes("55 AA 06 F2 F1 17 06 00 FA"), 1).isEmpty());
}

} // namespace
