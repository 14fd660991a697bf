// Requests and answers below are worked out by hand from the telegram
// layouts: 55 AA LEN ADDR CMD HCHK [data DCHK] in, AA 55 LEN ADDR CMD STATUS
// [data] CHK out.
#include "tests/tools/headend-sim/pty_fixture.h"

namespace {

const char* kHeadEnd = R"(
unit 1 model=0x6001
unit 2 model=0x6004
unit 3 model=0x6005 firmware=21,0x40
  card 1 type=0x81 hw=1 sw=24 option=a
  card 4 type=0x40
unit 4 model=0x6006
unit 5 model=0x6008
splitter 31
controller type=0x1004
)";

using BusTest = PtyFixture;

TEST_F(BusTest, EachDeviceAnswersItsDeviceCode) {
    Start(kHeadEnd);
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {
        {"55 AA 03 01 40 BC", "AA 55 06 01 40 00 60 01 58"}, // five slots
        {"55 AA 03 02 40 BB", "AA 55 06 02 40 00 60 04 54"}, // sixteen inputs
        {"55 AA 03 03 40 BA", "AA 55 06 03 40 00 60 05 52"}, // eight slots
        {"55 AA 03 04 40 B9", "AA 55 06 04 40 00 60 06 50"}, // two slots
        {"55 AA 03 05 40 B8", "AA 55 06 05 40 00 60 08 4D"}, // one slot
        {"55 AA 03 1F 40 9E", "AA 55 06 1F 40 00 70 01 2A"}, // splitter
        {"55 AA 03 F2 40 CB", "AA 55 06 F2 40 00 10 04 B4"}, // bus controller
        {"55 AA 03 03 42 B8", "AA 55 06 03 42 00 15 40 60"}, // firmware bytes of unit 3
    };
    for (const auto& c : cases)
        EXPECT_EQ(Exchange(Bytes(c.request), 9), Bytes(c.answer)) << c.request;
}

TEST_F(BusTest, CardIdentificationAndEmptySlots) {
    Start(kHeadEnd);
    // Slot 1 holds 0x81, hardware 1, software 24, option 'a'.
    EXPECT_EQ(Exchange(Bytes("55 AA 05 03 E6 12 01 FF"), 13),
              Bytes("AA 55 0A 03 E6 00 01 81 01 18 61 00 11"));
    // Slot 2 is empty: type 0.
    EXPECT_EQ(Exchange(Bytes("55 AA 05 03 E6 12 02 FE"), 13),
              Bytes("AA 55 0A 03 E6 00 02 00 00 00 00 00 0B"));
    // Slot 6 of a five-slot unit does not exist: type 0 as well.
    EXPECT_EQ(Exchange(Bytes("55 AA 05 01 E6 14 06 FA"), 13),
              Bytes("AA 55 0A 01 E6 00 06 00 00 00 00 00 09"));
}

TEST_F(BusTest, ProgramCardThenReadItBack) {
    Start(kHeadEnd);
    // Program slot 1 (type 0x81, LEN 32): slot, type, parameters 0x10 ... 0x29.
    EXPECT_EQ(Exchange(Bytes("55 AA 20 03 03 DA 01 81 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"
                             " 20 21 22 23 24 25 26 27 28 29 99"),
                       7),
              Bytes("AA 55 04 03 03 00 F6"));
    EXPECT_EQ(Exchange(Bytes("55 AA 05 03 00 F8 01 FF"), 35),
              Bytes("AA 55 20 03 00 00 01 81 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"
                    " 20 21 22 23 24 25 26 27 28 29 76"));
}

// The multiswitch box in front of the unit: slot 1 with the box type 0x30
// where a card's type stands, then its seven bytes. The unit takes it and the
// card in slot 1 is not told.
TEST_F(BusTest, MultiswitchBoxIsNotTheCardInSlotOne) {
    Start(kHeadEnd);
    const QByteArray readCard = Bytes("55 AA 05 03 00 F8 01 FF");
    const QByteArray card = Exchange(readCard, 35);
    ASSERT_EQ(card.size(), 35);
    EXPECT_EQ(Exchange(Bytes("55 AA 13 03 03 E7 01 30 01 07 02 05 04 01 00 00 00 00 00 00 00 BB"), 7),
              Bytes("AA 55 04 03 03 00 F6"));
    EXPECT_EQ(Exchange(readCard, 35), card);
}

TEST_F(BusTest, ReadCardLengthFollowsTheCardType) {
    Start(kHeadEnd);
    // Type 0x40 (below 0x60, no twin): slot, type and 13 more bytes, LEN 19;
    // its audio deviation (parameter 10) stands at 0 dB, 112.
    EXPECT_EQ(Exchange(Bytes("55 AA 05 03 00 F8 04 FC"), 22),
              Bytes("AA 55 13 03 00 00 04 40 00 00 00 00 00 00 00 00 70 00 00 00 00 36"));
    // An empty slot answers type 0, LEN 19.
    EXPECT_EQ(Exchange(Bytes("55 AA 05 03 00 F8 02 FE"), 22),
              Bytes("AA 55 13 03 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 E8"));
    // Programming an empty slot is refused with 144.
    EXPECT_EQ(Exchange(Bytes("55 AA 13 03 03 E7 02 52 00 00 00 00 00 00 00 00 00 00 00 00 00 AC"), 7),
              Bytes("AA 55 04 03 03 90 66"));
}

TEST_F(BusTest, BusAddressMovesAndAddressZeroReachesALoneDevice) {
    Start("unit 241 model=0x6005\n");
    // Read the address of the one device on the bus.
    EXPECT_EQ(Exchange(Bytes("55 AA 03 00 10 ED"), 8), Bytes("AA 55 05 F1 10 00 F1 09"));
    // Set 241 -> 7: the answer still comes from 241.
    EXPECT_EQ(Exchange(Bytes("55 AA 05 F1 11 F9 07 F9"), 7), Bytes("AA 55 04 F1 11 00 FA"));
    EXPECT_EQ(Exchange(Bytes("55 AA 03 07 10 E6"), 8), Bytes("AA 55 05 07 10 00 07 DD"));
    EXPECT_TRUE(Exchange(Bytes("55 AA 03 F1 40 CC"), 1).isEmpty());
}

TEST_F(BusTest, TwoDevicesOnAddressZeroGarbleEachOther) {
    Start("unit 1 model=0x6005\nunit 2 model=0x6001\n");
    EXPECT_TRUE(Exchange(Bytes("55 AA 03 00 10 ED"), 1).isEmpty());
}

TEST_F(BusTest, AlikeDevicesSharingAnAddressGiveOneReadableCode) {
    // The same bytes at the same time overlay into one answer.
    Start("unit 7 model=0x6005\nunit 7 model=0x6005\n");
    EXPECT_EQ(Exchange(Bytes("55 AA 03 07 40 B6"), 9), Bytes("AA 55 06 07 40 00 60 05 4E"));
}

TEST_F(BusTest, UnlikeDevicesSharingAnAddressGarbleEachOther) {
    Start("unit 7 model=0x6005\nsplitter 7\n");
    EXPECT_TRUE(Exchange(Bytes("55 AA 03 07 40 B6"), 1).isEmpty());
}

TEST_F(BusTest, RemoteSupplyWordAndInputEntries) {
    Start("unit 2 model=0x6004 supplies=2\n  input 1 name=Astra band=H lnb=10600\n");
    // Configuration word: 0x08 0x15 as delivered, bit 7 for two power supplies.
    EXPECT_EQ(Exchange(Bytes("55 AA 03 02 F0 0B"), 9), Bytes("AA 55 06 02 F0 00 88 15 6B"));
    // Write 0x18 0x17 (LNC supply on) and read it back.
    EXPECT_EQ(Exchange(Bytes("55 AA 06 02 F1 07 18 17 D1"), 7), Bytes("AA 55 04 02 F1 00 09"));
    EXPECT_EQ(Exchange(Bytes("55 AA 03 02 F0 0B"), 9), Bytes("AA 55 06 02 F0 00 98 17 59"));
    // Input entry 1: index, 16 name bytes, letter, LNB text.
    EXPECT_EQ(
        Exchange(Bytes("55 AA 05 02 50 A9 01 FF"), 30),
        Bytes("AA 55 1B 02 50 00 01 41 73 74 72 61 00 00 00 00 00 00 00 00 00 00 00 48 31 30 36 30 30 58"));
    // Entry 16 does not exist: 0xFF after the index.
    EXPECT_EQ(
        Exchange(Bytes("55 AA 05 02 50 A9 10 F0"), 30),
        Bytes("AA 55 1B 02 50 00 10 FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 84"));
}

TEST_F(BusTest, SplitterKeepsItsConfigurationBlock) {
    Start("splitter 31 modules=2 currents=35,20,24\n");
    EXPECT_EQ(Exchange(Bytes("55 AA 12 1F 03 CC 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 97"), 7),
              Bytes("AA 55 04 1F 03 00 DA"));
    EXPECT_EQ(Exchange(Bytes("55 AA 03 1F 00 DE"), 21),
              Bytes("AA 55 12 1F 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 66"));
    EXPECT_EQ(Exchange(Bytes("55 AA 03 1F F0 EE"), 8), Bytes("AA 55 05 1F F0 00 04 E8"));
    EXPECT_EQ(Exchange(Bytes("55 AA 03 1F F4 EA"), 18),
              Bytes("AA 55 0F 1F F4 00 00 00 00 00 00 23 00 00 14 00 18 8F"));
}

TEST_F(BusTest, DamagedAndSplitRequests) {
    Start(kHeadEnd);
    // A wrong header checksum is ignored; so is a wrong data checksum.
    EXPECT_TRUE(Exchange(Bytes("55 AA 03 03 40 BB"), 1).isEmpty());
    EXPECT_TRUE(Exchange(Bytes("55 AA 05 03 E6 12 01 FE"), 1).isEmpty());
    // Stray bytes before the start and a request in two pieces.
    Send(Bytes("00 55 55 AA 03"));
    EXPECT_EQ(Exchange(Bytes("03 40 BA"), 9), Bytes("AA 55 06 03 40 00 60 05 52"));
    // A request cut short is dropped after a pause instead of swallowing the next one.
    Send(Bytes("55 AA 05 03 E6 12"));
    EXPECT_TRUE(Receive(1, 250).isEmpty());
    EXPECT_EQ(Exchange(Bytes("55 AA 03 03 40 BA"), 9), Bytes("AA 55 06 03 40 00 60 05 52"));
    // Nobody at address 9.
    EXPECT_TRUE(Exchange(Bytes("55 AA 03 09 40 B4"), 1).isEmpty());
}

TEST_F(BusTest, FaultSwitches) {
    Start(R"(
unit 1 model=0x6001 badsum
unit 2 model=0x6004 silent
unit 3 model=0x6005 echo
unit 4 model=0x6006 busy=2
unit 5 model=0x6008 fragment
)");
    const QByteArray identify[] = {{},
                                   Bytes("55 AA 03 01 40 BC"),
                                   Bytes("55 AA 03 02 40 BB"),
                                   Bytes("55 AA 03 03 40 BA"),
                                   Bytes("55 AA 03 04 40 B9"),
                                   Bytes("55 AA 03 05 40 B8")};
    EXPECT_EQ(Exchange(identify[1], 9), Bytes("AA 55 06 01 40 00 60 01 59")); // CHK one off
    EXPECT_TRUE(Exchange(identify[2], 1).isEmpty());
    EXPECT_EQ(Exchange(identify[3], 6), identify[3]);
    EXPECT_EQ(Exchange(identify[4], 7), Bytes("AA 55 04 04 40 02 B6"));
    EXPECT_EQ(Exchange(identify[4], 7), Bytes("AA 55 04 04 40 02 B6"));
    EXPECT_EQ(Exchange(identify[4], 9), Bytes("AA 55 06 04 40 00 60 06 50"));
    EXPECT_EQ(Exchange(identify[5], 9), Bytes("AA 55 06 05 40 00")); // header and half the rest

    // Switches change at run time.
    sim.Edit([](headend_sim::Simulator& s) { s.bus().At(2)->faults.silent = false; });
    EXPECT_EQ(Exchange(identify[2], 9), Bytes("AA 55 06 02 40 00 60 04 54"));
}

TEST_F(BusTest, RefusalForOneCommandOnly) {
    Start("unit 3 model=0x6005 refuse=224:0x03\n  card 1 type=0x81\n");
    EXPECT_EQ(Exchange(Bytes("55 AA 20 03 03 DA 01 81 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"
                             " 20 21 22 23 24 25 26 27 28 29 99"),
                       7),
              Bytes("AA 55 04 03 03 E0 16"));
    EXPECT_EQ(Exchange(Bytes("55 AA 03 03 40 BA"), 9), Bytes("AA 55 06 03 40 00 60 05 52"));
    // The refused record was not taken.
    EXPECT_EQ(Exchange(Bytes("55 AA 05 03 00 F8 01 FF"), 35).mid(8, 4), Bytes("00 00 00 00"));
}

TEST_F(BusTest, ControllerChecksTheIdentificationCode) {
    Start("controller code=12345678\n");
    EXPECT_EQ(Exchange(Bytes("55 AA 0C F2 E0 22 31 32 33 34 35 36 37 38 5C"), 7),
              Bytes("AA 55 04 F2 E0 00 2A"));
    EXPECT_EQ(Exchange(Bytes("55 AA 0C F2 E0 22 31 32 33 34 35 36 37 39 5B"), 7),
              Bytes("AA 55 04 F2 E0 E0 4A"));
}

TEST_F(BusTest, SlowAnswerArrivesLate) {
    Start("unit 3 model=0x6005 slow=150\n");
    Send(Bytes("55 AA 03 03 40 BA"));
    EXPECT_TRUE(Receive(1, 60).isEmpty());
    EXPECT_EQ(Receive(9), Bytes("AA 55 06 03 40 00 60 05 52"));
}

TEST_F(BusTest, RecordsEveryRequest) {
    Start(kHeadEnd);
    Exchange(Bytes("55 AA 03 03 40 BA"), 9);
    QList<QByteArray> received;
    sim.Edit([&](headend_sim::Simulator& s) { received = s.bus().Received(); });
    EXPECT_EQ(received, QList<QByteArray>{Bytes("55 AA 03 03 40 BA")});
}

TEST_F(BusTest, OwnThreadAnswersABlockingReader) {
    Start("unit 3 model=0x6005 slow=20\n", headend_sim::PtySimulator::Threading::OwnThread);
    Send(Bytes("55 AA 03 03 40 BA"));
    // No event pumping here: only the simulator's own thread can answer.
    QByteArray got;
    for (int i = 0; i < 200 && got.size() < 9; ++i) {
        char buffer[32];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, int(n));
        else
            ::usleep(10000);
    }
    EXPECT_EQ(got, Bytes("AA 55 06 03 40 00 60 05 52"));
    sim.Edit([](headend_sim::Simulator& s) { s.bus().At(3)->faults.silent = true; });
    Send(Bytes("55 AA 03 03 40 BA"));
    ::usleep(100000);
    char buffer[32];
    EXPECT_LE(::read(fd, buffer, sizeof buffer), 0);
}

} // namespace
