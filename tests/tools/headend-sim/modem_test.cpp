// The Hayes dialogue as the program speaks it: lower-case commands ending in
// CR LF, echoed by the modem, results framed by CR LF.
#include "tests/tools/headend-sim/pty_fixture.h"

namespace {

const char* kBehindModem = R"(
modem number=0123456 guard=50
unit 3 model=0x6005
)";

const QByteArray kIdentify = Bytes("55 AA 03 03 40 BA");
const QByteArray kIdentified = Bytes("AA 55 06 03 40 00 60 05 52");

using ModemTest = PtyFixture;

TEST_F(ModemTest, DialTalkEscapeAndHangUp) {
    Start(kBehindModem);
    EXPECT_EQ(Exchange("at\r\n", 10), "at\r\n\r\nOK\r\n");
    EXPECT_EQ(Exchange("ats0=2\r\n", 14), "ats0=2\r\n\r\nOK\r\n");
    // The bus is not reached before the connection: the telegram is only echoed.
    EXPECT_EQ(Exchange(kIdentify, 6), kIdentify);
    EXPECT_EQ(Exchange("\r\n", 2), "\r\n"); // ends that line; it holds no AT
    EXPECT_EQ(Exchange("atdt0123456\r\n", 30), "atdt0123456\r\n\r\nCONNECT 19200\r\n");

    EXPECT_EQ(Exchange(kIdentify, 9), kIdentified);

    // Guard time, "+++", guard time: back in command mode.
    EXPECT_TRUE(Receive(1, 80).isEmpty());
    EXPECT_EQ(Exchange("+++", 6), "\r\nOK\r\n");
    EXPECT_EQ(Exchange("ath\r\n", 11), "ath\r\n\r\nOK\r\n");
    bool connected = true;
    sim.Edit([&](headend_sim::Simulator& s) { connected = s.modem()->Connected(); });
    EXPECT_FALSE(connected);
    EXPECT_EQ(Exchange("ato\r\n", 19), "ato\r\n\r\nNO CARRIER\r\n");
}

TEST_F(ModemTest, PlusesWithoutGuardTimeAreData) {
    Start(kBehindModem);
    EXPECT_EQ(Exchange("atdt0123456\r\n", 30), "atdt0123456\r\n\r\nCONNECT 19200\r\n");
    EXPECT_EQ(Exchange(kIdentify + "+++", 9), kIdentified);
    EXPECT_TRUE(Receive(1, 150).isEmpty()); // no OK: still online
    EXPECT_EQ(Exchange(kIdentify, 9), kIdentified);
}

TEST_F(ModemTest, WrongNumberAndUnknownCommands) {
    Start(kBehindModem);
    EXPECT_EQ(Exchange("atdt 999\r\n", 24), "atdt 999\r\n\r\nNO CARRIER\r\n");
    EXPECT_EQ(Exchange("atdt0123456;ath\r\n", 30), "atdt0123456;ath\r\n\r\nERROR\r\n");
    EXPECT_EQ(Exchange("atv0\r\n", 15), "atv0\r\n\r\nERROR\r\n");
}

TEST_F(ModemTest, EchoAndResultsCanBeSwitchedOff) {
    Start(kBehindModem);
    EXPECT_EQ(Exchange("ate0\r\n", 12), "ate0\r\n\r\nOK\r\n");
    EXPECT_EQ(Exchange("at\r\n", 6), "\r\nOK\r\n");
    EXPECT_EQ(Exchange("at&f\r\n", 6), "\r\nOK\r\n"); // the factory settings echo again
    EXPECT_EQ(Exchange("atq1\r\n", 6), "atq1\r\n");
    EXPECT_EQ(Exchange("at\r\n", 4), "at\r\n");
}

TEST_F(ModemTest, SilentModemSaysNothing) {
    Start("modem silent\nunit 3 model=0x6005\n");
    EXPECT_TRUE(Exchange("at\r\n", 1).isEmpty());
}

} // namespace
