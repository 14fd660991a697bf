// The device link against the simulated head-end over a real pseudo-terminal.
#include "tests/link/link_fixture.h"

#include "link/modem.h"
#include "link/send_telegram.h"
#include "link/transport.h"
#include "link/unit_ident.h"
#include "platform/clock.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QFile>
#include <cstring>

using project::Card;
using project::Header;
using project::Unit;
using testing_support::ScriptedMessageBoxes;

namespace {

// Units and cards count from 1 here and from 0 in the program: card 2 of unit 1 is Card(0, 1).
// Firmware 21,0x40 mixes decimal and hex, and the tests compare with exactly these values, so a
// change here has to be followed there.
const char* const kHeadEnd = R"(
unit 1 model=0x6005 firmware=21,0x40 description="Roof east"
  card 1 type=0x81 hw=1 sw=24 option=a
  card 2 type=0x20 hw=2 sw=20
  input 0 name="Astra 19.2E" band=h lnb=09750
unit 2 model=0x6001 firmware=4,0x12
unit 3 model=0x6004
unit 4 model=0x6006
unit 5 model=0x6008
controller type=0x1004 code=12345678
)";

class SimulatorTest : public link_test::LinkTest {
protected:
    void Start(const QString& description) {
        UseSimulator(sim_, description);
        // The simulated units answer at the address that equals their number, so unit index u is
        // reached at u + 1. Without this the program's own lookups would miss them.
        for (int u = 0; u < 5; ++u)
            Header().busAddress[u] = uint8_t(u + 1);
    }
    // The simulator also behind COM2, the modem's port.
    void LinkModem() {
        QFile::remove(programDir_.path() + "/COM2"); // a link left by an earlier start would win
        QFile::link(sim_.SlavePath(), programDir_.path() + "/COM2");
        std::strcpy(project::modemPortName, "COM2");
    }
    headend_sim::PtySimulator sim_;
};

TEST_F(SimulatorTest, IdentifiesEachUnitModel) {
    Start(kHeadEnd);
    const uint8_t types[] = {project::kUnitTypeQ8, project::kUnitTypeQ5, project::kUnitTypeW16,
                             project::kUnitTypeQ2Twin, project::kUnitTypeP1};
    for (int u = 0; u < 5; ++u) {
        SCOPED_TRACE(u);
        // IdentifyBaseUnit takes no argument: the current unit decides which one is asked and
        // whose record is filled in.
        project::currentUnit = u;
        // Each unit starts out with the same type, so for units 2 to 5 the expected type can only
        // come from the answer.
        Unit(u).unitType = project::kUnitTypeQ8;
        EXPECT_EQ(bus::IdentifyBaseUnit(), 1);
        EXPECT_EQ(Unit(u).unitType, types[u]);
    }
    EXPECT_EQ(project::g_project.unitIdent[0].firmwareVersion[0], 21);
    EXPECT_EQ(project::g_project.unitIdent[0].firmwareVersion[1], 0x40);
    // Unit 2 is the Q5 and has firmware 4, exactly the lower limit. The flag must also survive the
    // identification of the three units after it.
    EXPECT_EQ(project::q5FirmwareAtLeast4, 1);
}

TEST_F(SimulatorTest, IdentifiesAndReadsCards) {
    Start(kHeadEnd);
    uint8_t ident[5] = {};
    ASSERT_EQ(bus::SendTelegram(0xE6, 0, 0, ident, 1), 0);
    EXPECT_EQ(ident[0], 0x81);
    EXPECT_EQ(ident[2], 24);
    EXPECT_EQ(ident[3], 'a');
    // Slot index 5 is empty in the description. The block passed in still belongs to the caller,
    // but the result is what tells that no card is there.
    EXPECT_EQ(bus::SendTelegram(0xE6, 0, 5, ident, 1), bus::kResultNoCard);

    ASSERT_EQ(bus::SendTelegram(0x00, 0, 1, nullptr, 1), 0);
    EXPECT_EQ(Card(0, 1).cardType, 0x20);
    // A type placed by hand in an empty slot. Reading it fails, and the failed read must leave the
    // record as it was.
    Card(0, 6).cardType = 0x33;
    EXPECT_EQ(bus::SendTelegram(0x00, 0, 6, nullptr, 1), bus::kResultNoCard);
    EXPECT_EQ(Card(0, 6).cardType, 0x33);
}

TEST_F(SimulatorTest, ProgrammedCardReadsBackTheSameParameters) {
    Start(kHeadEnd);
    uint8_t* r = Card(0, 1).bytes();
    r[26] = 0x20;
    for (int k = 27; k <= 39; ++k)
        r[k] = uint8_t(k);
    r[29] = 0x03;
    Unit(0).lnbPower = 'A';
    ASSERT_EQ(bus::SendTelegram(0x03, 0, 1, nullptr, 1), 0);
    EXPECT_EQ(project::deviceParametersChanged, 1);
    uint8_t image[150] = {};
    // 0xA0 reads the card into the caller's block and leaves the record alone, so the comparison
    // is between the card's answer and what was programmed. The block starts with the type, hence
    // r + 26, and 14 bytes reach up to offset 39.
    ASSERT_EQ(bus::SendTelegram(0xA0, 0, 1, image, 1), 0);
    EXPECT_EQ(0, std::memcmp(image, r + 26, 14));
}

// Program card then Read card gives every type whose level (0x68: the
// fifth symbol-rate digit) travels in data byte 8 its record back, channel
// B's input frequency (byte 834) unlike that byte. The record stands as a
// read leaves it: bytes 30-33 and 40-45 both hold answer bytes 11-16, the
// level comes back at 43 too, the card's status at 39.
TEST_F(SimulatorTest, ProgramThenReadKeepsTheRecordOfEachLevelType) {
    const uint8_t types[] = {0x68, 0x80, 0x81, 0xA2, 0xD1, 0xD2, 0xD3, 0xD9, 0xDB, 0xDD, 0xE2, 0xE4, 0xE6};
    QString description;
    for (int k = 0; k < int(std::size(types)); ++k) {
        // Eight cards fill a unit, so the thirteen types take two units: types 0 to 7 go to unit 1
        // and 8 to 12 to unit 2. The loop below finds them again with the same division and
        // remainder.
        if (k % 8 == 0) description += QStringLiteral("unit %1 model=0x6005\n").arg(k / 8 + 1);
        description += QStringLiteral("  card %1 type=0x%2 hw=1 sw=24\n").arg(k % 8 + 1).arg(types[k], 2, 16);
    }
    Start(description);
    for (int k = 0; k < int(std::size(types)); ++k) {
        const uint8_t type = types[k];
        const int unit = k / 8;
        const int slot = k % 8;
        SCOPED_TRACE(QStringLiteral("type %1").arg(type, 2, 16).toStdString());
        Unit(unit).lnbPower = 'A';
        // No identification runs in this test, so the version is entered by hand and has to agree
        // with sw=24 in the description.
        project::g_project.unitIdent[unit].cards[slot].cardVersion = 24;
        uint8_t* r = Card(unit, slot).bytes();
        // The two ranges get values that do not overlap, 0x2B to 0x3D here and 0x60 to 0x72 below,
        // and the level 0x50 lies in neither. A byte that comes back in the wrong place therefore
        // shows.
        for (int i = 27; i <= 45; ++i)
            r[i] = uint8_t(0x10 + i);
        for (int i = 833; i <= 851; ++i)
            r[i] = uint8_t(0x60 + i - 833);
        r[26] = type;
        r[29] = 0x01;
        const int levelAt = type == 0x68 ? 842 : 44;
        r[levelAt] = 0x50;
        ASSERT_NE(r[834], r[levelAt]);
        // The order matters: offset 43 takes the level first, because the copy on the next line
        // carries 40-43 into 30-33 and so brings the level to 33 as well.
        r[43] = r[levelAt];
        std::memcpy(r + 30, r + 40, 4);
        if (type == 0x68) r[44] = r[34];
        r[45] = r[35];
        r[39] = type == 0x68 ? 0x04 : 0x00; // the card's status: no program put out yet
        if (type >= 0x70) {
            r[845] = r[846];
            r[847] = r[841];
        }
        // A real copy, since r points into the live record that the read below overwrites.
        // Comparing the whole record also catches changes to bytes the test did not set.
        const std::vector<uint8_t> before(r, r + sizeof(project::CardRecord));
        ASSERT_EQ(bus::SendTelegram(0x03, unit, slot, nullptr, uint8_t(unit + 1)), 0);
        ASSERT_EQ(bus::SendTelegram(0x00, unit, slot, nullptr, uint8_t(unit + 1)), 0);
        EXPECT_EQ(r[levelAt], 0x50);
        EXPECT_EQ(r[834], before[834]);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), r)) << "the record changed";
    }
}

TEST_F(SimulatorTest, InputEntriesAndDescriptionComeFromTheUnit) {
    Start(kHeadEnd);
    Unit(0).unitType = project::kUnitTypeQ8;
    ASSERT_EQ(bus::TransferRemoteSupply(0x50, 0, true), 1);
    EXPECT_STREQ(Unit(0).satInputs[0].satelliteName, "Astra 19.2E");
    EXPECT_EQ(Unit(0).satInputs[0].polarisation, 'h');
    EXPECT_STREQ(Unit(0).unitDescription, "Roof east");
}

TEST_F(SimulatorTest, FaultSwitchesGiveTheirResults) {
    Start(kHeadEnd);
    Card(0, 0).cardType = 0x81; // a card that is asked again while busy
    const struct {
        const char* name;
        std::function<void(headend_sim::Faults&)> fault;
        int result;
        const char* box;
        const char* title;
    } cases[] = {
        {"silent", [](auto& f) { f.silent = true; }, 241, "Device with bus address 1 does not reply!",
         "Interface Error!"},
        {"echo only", [](auto& f) { f.echoOnly = true; }, 241, "Device with bus address 1 does not reply!",
         "Interface Error!"},
        {"fragments", [](auto& f) { f.fragments = true; }, 244, "The received data are fragmentary!",
         "Interface Error!"},
        {"bad checksum", [](auto& f) { f.badChecksum = true; }, 1, "Checksum Error!\n\nRetry?",
         "Communication Error!"},
        {"always busy", [](auto& f) { f.busyCount = -1; }, 2, "Error during data communication!",
         "Communication error! (0x02)"},
        {"refusal", [](auto& f) { f.refusal = 0xE0; }, 0xE0,
         "The card refused the command 0xE6!\n\nError code: 0xE0", "1. Base-unit - 1. Plug-In Card"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.Edit([&](headend_sim::Simulator& s) {
            s.bus().At(1)->faults = {};
            c.fault(s.bus().At(1)->faults);
        });
        ScriptedMessageBoxes boxes;
        if (c.box) boxes.Expect(c.box, platform::IDNO, c.title);
        uint8_t q[5] = {};
        EXPECT_EQ(bus::SendTelegram(0xE6, 0, 0, q, 1), c.result);
        boxes.Verify();
    }
    sim_.Edit([](headend_sim::Simulator& s) {
        s.bus().At(1)->faults = {};
        s.bus().At(1)->faults.busyCount = 2;
    });
    uint8_t q[5] = {};
    EXPECT_EQ(bus::SendTelegram(0xE6, 0, 0, q, 1), 0); // two busy answers are waited out
}

TEST_F(SimulatorTest, WrongIdentificationCodeIsRefusedByTheController) {
    Start(kHeadEnd);
    uint8_t code[8] = {'8', '7', '6', '5', '4', '3', '2', '1'};
    EXPECT_EQ(bus::SendTelegram(0x92, 0, 0, code, bus::kBusControllerAddress), 224);
    std::memcpy(code, "12345678", 8);
    EXPECT_EQ(bus::SendTelegram(0x92, 0, 0, code, bus::kBusControllerAddress), 0);
}

// The identification code sent to the controller must be answered by the
// controller: a unit's late answer, whether it already waits on the line or
// arrives during the wait, once made a wrong code "succeed".
TEST_F(SimulatorTest, LateAnswerOfASlowUnitIsNotTheControllersAnswer) {
    platform::SetWaitScale(0.2); // the controller's wait (600 ms) outlasts both delays
    Start(kHeadEnd);
    const struct {
        const char* name;
        int unitDelayMs;
        int controllerDelayMs;
        bool arrivesBeforeTheRequest;
    } cases[] = {
        {"already waiting on the line", 20, 0, true},
        {"arriving during the wait", 100, 250, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.Edit([&](headend_sim::Simulator& s) {
            s.bus().At(1)->faults.delayMs = c.unitDelayMs;
            s.bus().At(bus::kBusControllerAddress)->faults.delayMs = c.controllerDelayMs;
        });
        // A version query the program gave up on.
        bus::Telegram version;
        ASSERT_TRUE(bus::BuildRequest(version, 0x42, 0, 0, nullptr, 1));
        ASSERT_EQ(bus::kSerialTransport.connect(), 0);
        ASSERT_EQ(bus::kSerialTransport.send(version), 0);
        if (c.arrivesBeforeTheRequest) platform::PumpEvents(500);

        ScriptedMessageBoxes boxes;
        const bus::RefusalIsAnswer wrongCodeIsTheAnswer; // as the code check takes it
        uint8_t wrongCode[8] = {'8', '7', '6', '5', '4', '3', '2', '1'};
        EXPECT_EQ(bus::SendTelegram(0x92, 0, 0, wrongCode, bus::kBusControllerAddress), 224);
        boxes.Verify();
        platform::PumpEvents(500); // nothing late is left for the next case
    }
}

TEST_F(SimulatorTest, DialTalkAndHangUpThroughTheModem) {
    Start(QString::fromLatin1(kHeadEnd) + "modem number=0123456 guard=20\n");
    LinkModem();

    QByteArray number = "0123456";
    ASSERT_EQ(bus::SendModemCommand(nullptr, bus::kModemDial, number), 0);
    EXPECT_TRUE(number.startsWith("CONNECT")) << number.constData();

    project::modemOnline = 1;
    uint8_t version[2] = {};
    EXPECT_EQ(bus::SendTelegram(0x42, 0, 0, version, 1), 0);
    EXPECT_EQ(version[0], 21);

    bus::WaitInterruptible(1000); // the modem's guard time before "+++"
    ScriptedMessageBoxes boxes;
    boxes.Expect("The Online connection was terminated successful!", platform::IDOK, "Information!");
    EXPECT_EQ(bus::TerminateModemConnection(nullptr), 1);
    boxes.Verify();
    project::modemOnline = 0;
}

TEST_F(SimulatorTest, WrongNumberDoesNotConnect) {
    Start(QString::fromLatin1(kHeadEnd) + "modem number=0123456\n");
    LinkModem();
    QByteArray number = "999";
    EXPECT_EQ(bus::SendModemCommand(nullptr, bus::kModemDial, number), 0);
    EXPECT_FALSE(number.startsWith("CONNECT")) << number.constData();
}

} // namespace
