// Identification of each unit model and the exchange of a unit's own settings.
#include "tests/link/link_fixture.h"

#include "link/transport.h"
#include "link/unit_ident.h"
#include "tests/support/message_boxes.h"

using link_test::Answer;
using link_test::Bytes;
using link_test::PtyDevice;
using project::Unit;
using testing_support::ScriptedMessageBoxes;

namespace {

// Used both for the project's unit and in the simulated answers; the two must agree for an answer
// to count as the addressed unit's.
constexpr uint8_t kAddress = 3;

// A base unit: firmware bytes, device code and a configuration word.
PtyDevice::Handler BaseUnit(Bytes firmware, uint16_t code, Bytes word = {0xA8, 0x37}) {
    // Captures by value, because the handler runs long after the parameters of this function are
    // gone.
    return [=](const Bytes& r) {
        // Byte 4 of a request is the command, byte 5 the header checksum and byte 6 the first data
        // byte, here the index that the input and description answers repeat.
        switch (r[4]) {
        case 0x42:
            return Answer(kAddress, 0x42, 0, firmware);
        case 0x40:
            return Answer(kAddress, 0x40, 0, {uint8_t(code >> 8), uint8_t(code)});
        case 0xF0:
            return Answer(kAddress, 0xF0, 0, word);
        case 0x50:
            return Answer(kAddress, 0x50, 0, {r[6], 0xFF});
        case 0x52:
            return Answer(kAddress, 0x52, 0, {r[6], 0xFF});
        default:
            // Commands without a case of their own, such as the writes 0x51, 0x53 and 0xF1, get an
            // empty answer as acknowledgement.
            return Answer(kAddress, r[4], 0, {});
        }
    };
}

class UnitIdentTest : public link_test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        project::Header().busAddress[0] = kAddress;
    }
    static std::vector<uint8_t> Commands(const PtyDevice& d) {
        std::vector<uint8_t> out;
        for (const auto& r : d.Requests())
            out.push_back(r[4]);
        return out;
    }
};

TEST_F(UnitIdentTest, DeviceCodeSetsTheUnitType) {
    const struct {
        uint16_t code;
        // The types do not follow the order of the codes: 0x6006 gives 4 and 0x6008 gives 3.
        uint8_t type;
    } cases[] = {{0x6001, 0}, {0x6004, 1}, {0x6005, 2}, {0x6006, 4}, {0x6008, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        PtyDevice device(BaseUnit({0x05, 0x12}, c.code));
        UseDevice(device);
        Unit(0).unitType = project::kUnitTypeQ8;
        EXPECT_EQ(bus::IdentifyBaseUnit(), 1);
        EXPECT_EQ(Unit(0).unitType, c.type);
        EXPECT_EQ(project::g_project.unitIdent[0].firmwareVersion[1], 0x12);
        // Closes the port so that the next case opens it on its own device instead of staying with
        // this one.
        bus::CloseSerialPort();
    }
    // Follows the first firmware byte: 5 sets the flag here, while 3 in the next test leaves it 0.
    EXPECT_EQ(project::q5FirmwareAtLeast4, 1);
}

TEST_F(UnitIdentTest, FiveSlotUnitRefusesSlotsSixToEight) {
    PtyDevice device(BaseUnit({0x03, 0x10}, 0x6001));
    UseDevice(device);
    // Slots count from 0, so 5 is the sixth card, the first one a five-slot unit does not have.
    // Identification then returns 0 although the device code is known.
    project::currentSlot = 5;
    ScriptedMessageBoxes boxes;
    boxes.Expect("Q-5 Serie identified!\n\nThe cards 6-8 will be ignored!", platform::IDOK, "Information");
    EXPECT_EQ(bus::IdentifyBaseUnit(), 0);
    boxes.Verify();
    EXPECT_EQ(project::q5FirmwareAtLeast4, 0);
}

TEST_F(UnitIdentTest, UnknownDeviceIsIncompatibleAndExternalUnitsAreNotAsked) {
    PtyDevice device(BaseUnit({0x03, 0x10}, 0x1003));
    UseDevice(device);
    ScriptedMessageBoxes boxes;
    boxes.Expect("The connected device is incompatible!", platform::IDOK, "Information");
    EXPECT_EQ(bus::IdentifyBaseUnit(), 0);
    boxes.Verify();

    Unit(0).unitType = project::kUnitTypeExternal;
    // The first identification has already sent requests, so the count is compared with its value
    // before the call and not with zero.
    const int before = device.RequestCount();
    EXPECT_EQ(bus::IdentifyBaseUnit(), 1);
    EXPECT_EQ(device.RequestCount(), before);
}

TEST_F(UnitIdentTest, SingleSlotUnitExchangesTwoInputsAndTheDescriptionOnly) {
    PtyDevice device(BaseUnit({0x25, 0x20}, 0x6008));
    UseDevice(device);
    Unit(0).unitType = project::kUnitTypeP1;
    EXPECT_EQ(bus::TransferRemoteSupply(0x51, 0, true), 1);
    // The firmware version is asked first, then two inputs and the description are written. No
    // 0xF1 follows, so this model gets no configuration word.
    EXPECT_EQ(Commands(device), (std::vector<uint8_t>{0x42, 0x51, 0x51, 0x53}));
    EXPECT_EQ(device.Requests()[2][6], 1); // input entry index
}

TEST_F(UnitIdentTest, SupplyBitsOnOldFirmwareAreClearedBeforeTheWordIsWritten) {
    PtyDevice device(BaseUnit({0x13, 0x95}, 0x6005));
    UseDevice(device);
    Unit(0).unitType = project::kUnitTypeQ8;
    // 0x70 sets bits 4, 5 and 6. This firmware cannot switch the first two, so after the message
    // only 0x40 is left in the project and goes into the word.
    Unit(0).lnbPower = 0x70;
    Unit(0).unitOptionFlags = 0x01;
    // The call below does not force the transfer, so without this mark it would return 1 without
    // sending anything. A successful write clears the mark.
    project::unitSettingsChanged = 1;
    ScriptedMessageBoxes boxes;
    boxes.Expect(
        "The connected base-unit does not support this function!\n\nPlease set the corresponding jumpers "
        "on the mainboard!",
        platform::IDOK, "1. Base-unit - Remote supply powering (LNC-Inputs / RF-Output)");
    EXPECT_EQ(bus::TransferRemoteSupply(0x51, 0, false), 1);
    boxes.Verify();
    EXPECT_EQ(Unit(0).lnbPower, 0x40);
    const auto requests = device.Requests();
    ASSERT_EQ(requests.size(), 18u); // version, 16 inputs, word (no description for 0x95)
    EXPECT_EQ(requests.back()[4], 0xF1);
    // 0x38 is 0x08 as marker, 0x10 for option bit 0 and 0x20 because option bit 1 is clear; that
    // last bit is sent inverted.
    EXPECT_EQ(requests.back()[6], 0x38); // marker, option bit 0, option bit 1 clear
    EXPECT_EQ(requests.back()[7], 0x35); // base 0x15 and bit 6 only
    EXPECT_EQ(project::unitSettingsChanged, 0);
}

TEST_F(UnitIdentTest, ReadWordSetsTheProjectBits) {
    PtyDevice device(BaseUnit({0x25, 0x40}, 0x6004, {0x98, 0x1F}));
    UseDevice(device);
    Unit(0).unitType = project::kUnitTypeW16;
    Unit(0).unitOptionFlags = 0x02;
    EXPECT_EQ(bus::TransferRemoteSupply(0x50, 0, true), 1);
    EXPECT_EQ(Commands(device).size(), 19u);  // version, 16 inputs, description, word
    // 0x98 has bits 7, 4 and 3 set and bit 5 clear, which gives 0x80 + 0x01 + 0x02 = 0x83.
    EXPECT_EQ(Unit(0).unitOptionFlags, 0x83); // bit 4 -> bit 0, bit 5 clear -> bit 1, bit 7 copied
    // 0x1F has bits 1 and 3 set, giving 0x10 and 0x20. Its bit 5 is clear, so 0x40 stays off.
    EXPECT_EQ(Unit(0).lnbPower, 0x30);        // bits 1 and 3 of byte 1
}

TEST_F(UnitIdentTest, NothingToDoWithoutChangeOrForce) {
    // No device is set up in this test. The first call has neither a change nor force; the second
    // is forced, but this unit type has nothing to exchange, and both count as success.
    Unit(0).unitType = project::kUnitTypeQ8;
    project::unitSettingsChanged = 0;
    EXPECT_EQ(bus::TransferRemoteSupply(0x51, 0, false), 1);
    Unit(0).unitType = project::kUnitTypeQ5;
    EXPECT_EQ(bus::TransferRemoteSupply(0x51, 0, true), 1);
}

} // namespace
