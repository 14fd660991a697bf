/*
 * Finds out which base unit answers on the bus and moves its remote supply and option settings
 * between unit and project. Both transfers first read the firmware version into the project's
 * ident record, since later choices depend on it. Identification then sets the unit type, by which
 * the supply transfer decides whether and what to send, so the type has to be right before that
 * runs. Both return 1 to carry on and 0 on failure, the reverse of TransferTlvMessage.
 */
#include "link/unit_ident.h"

#include "link/send_telegram.h"
#include "link/transport.h"

#include "platform/messagebox.h"
#include "project/project_state.h"
#include "project/unit_type.h"

namespace bus {

using project::Header;
using project::Unit;

namespace {

struct DeviceModel {
    uint16_t code;
    uint8_t unitType;
};
// A device code without an entry here is reported to the user as incompatible.
constexpr DeviceModel kModels[] = {
    {0x6001, project::kUnitTypeQ5},     {0x6004, project::kUnitTypeW16}, {0x6005, project::kUnitTypeQ8},
    {0x6006, project::kUnitTypeQ2Twin}, {0x6008, project::kUnitTypeP1},
};

// Configuration word bits.
constexpr uint8_t kWordMarker = 0x08;     // byte 0: always set when written
constexpr uint8_t kWordOption0 = 0x10;    // byte 0: unitOptionFlags bit 0
// Set on the line means the option is off, so both directions of the transfer have to negate it.
constexpr uint8_t kWordOption1Off = 0x20; // byte 0: unitOptionFlags bit 1 inverted
constexpr uint8_t kWordOption7 = 0x80;    // byte 0: read only
constexpr uint8_t kWordBase = 0x15;       // byte 1
constexpr uint8_t kSupplyBits = 0x30;     // lnbPower bits 4 and 5

// Points into the project record itself, so a telegram given this pointer stores its answer there
// directly.
uint8_t* firmware(int unit) {
    return project::g_project.unitIdent[unit].firmwareVersion;
}

// Created on first use, so a notice can be set at any point of program start.
UnitTypeNotice& typeNotice() {
    static UnitTypeNotice notice;
    return notice;
}

} // namespace

// An empty notice turns the callback off; it is tested before each call.
void SetUnitTypeNotice(UnitTypeNotice notice) {
    typeNotice() = std::move(notice);
}

int IdentifyBaseUnit() {
    const int unit = project::currentUnit;
    const int slot = project::currentSlot;
    // Judged by the version stored before this call, as the new one is only read below.
    if (firmware(unit)[0] > 32) SetFastFirstWait();
    if (Unit(unit).unitType == project::kUnitTypeExternal) return 1;
    const uint8_t address = Header().busAddress[unit];
    if (SendTelegram(0x42, unit, slot, firmware(unit), address) != kResultOk) return 0;
    uint8_t device[2] = {};
    if (SendTelegram(0x40, unit, slot, device, address) != kResultOk) return 0;
    // High byte first: 0x60, 0x04 gives 0x6004, a W16.
    const uint16_t code = uint16_t(device[0] << 8 | device[1]);
    for (const auto& model : kModels) {
        if (model.code != code) continue;
        const uint8_t before = Unit(unit).unitType;
        project::SetUnitType(Unit(unit), model.unitType);
        // Compares the type the unit really has after SetUnitType, so identifying an unchanged
        // unit again raises no notice.
        if (Unit(unit).unitType != before && typeNotice()) typeNotice()(unit);
        if (code == 0x6001) {
            project::q5FirmwareAtLeast4 = firmware(unit)[0] >= 4 ? 1 : 0;
            // Slots count from 0, so 5 is card 6. The type is already stored at this point,
            // although the call returns 0.
            if (slot >= 5) {
                platform::MessageBox(
                    QStringLiteral("Q-5 Serie identified!\n\nThe cards 6-8 will be ignored!"),
                    QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
                return 0;
            }
        }
        return 1;
    }
    platform::MessageBox(QStringLiteral("The connected device is incompatible!"),
                         QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONERROR);
    return 0;
}

// Command 0x51 writes, other values read. Unit types without these settings, and unchanged
// settings without `force`, return 1 with nothing sent.
int TransferRemoteSupply(int command, int unit, bool force) {
    auto& u = Unit(unit);
    if (u.unitType != project::kUnitTypeW16 && u.unitType != project::kUnitTypeQ8 &&
        u.unitType != project::kUnitTypeP1)
        return 1;
    if (!force && !project::unitSettingsChanged) return 1;
    const bool write = command == 0x51;
    const uint8_t address = Header().busAddress[unit];
    if (SendTelegram(0x42, unit, 0, firmware(unit), address) != kResultOk) return 0;

    const int inputs = u.unitType == project::kUnitTypeP1 ? 2 : 16;
    for (int i = 0; i < inputs; ++i) {
        uint8_t block[32] = {1}; // the unit's own entries
        if (SendTelegram(command, unit, i, block, address) != kResultOk) return 0;
    }
    const uint8_t fw1 = firmware(unit)[1];
    // For the 16-input types the extra telegram, 0x53 when writing, goes out only with a second
    // version byte of 0x31 to 0x8F.
    if (u.unitType == project::kUnitTypeP1 || (fw1 > 0x30 && fw1 < 0x90)) {
        if (SendTelegram(command + 2, unit, 0, nullptr, address) != kResultOk) return 0;
    }

    if (u.unitType != project::kUnitTypeP1) {
        uint8_t word[4] = {};
        if (write) {
            // Firmware below 20 cannot switch these two supplies. The bits are cleared in the
            // project before the word is built, so they are neither sent nor kept.
            if ((u.lnbPower & kSupplyBits) && firmware(unit)[0] < 20) {
                platform::MessageBox(
                    QStringLiteral(
                        "The connected base-unit does not support this function!\n\nPlease set the "
                        "corresponding jumpers on the mainboard!"),
                    QStringLiteral("%1. Base-unit - Remote supply powering (LNC-Inputs / RF-Output)")
                        .arg(unit + 1),
                    platform::MB_OK | platform::MB_ICONINFORMATION);
                u.lnbPower &= uint8_t(~kSupplyBits);
            }
            word[0] = kWordMarker;
            if (u.unitOptionFlags & 0x01) word[0] |= kWordOption0;
            if (!(u.unitOptionFlags & 0x02)) word[0] |= kWordOption1Off;
            // The base fills bits 0, 2 and 4, the supply bits go between and above them: lnbPower
            // 0x30 gives 0x15 | 0x02 | 0x08 = 0x1F.
            word[1] = kWordBase;
            if (u.lnbPower & 0x10) word[1] |= 0x02;
            if (u.lnbPower & 0x20) word[1] |= 0x08;
            if (u.lnbPower & 0x40) word[1] |= 0x20;
            if (SendTelegram(0xF1, unit, 0, word, address) != kResultOk) return 0;
        } else {
            if (SendTelegram(0xF0, unit, 0, word, address) != kResultOk) return 0;
            // Changes the named bit only; the other project flags in the byte survive a read.
            auto setBit = [](uint8_t& v, uint8_t bit, bool on) {
                v = on ? uint8_t(v | bit) : uint8_t(v & ~bit);
            };
            setBit(u.unitOptionFlags, 0x01, word[0] & kWordOption0);
            setBit(u.unitOptionFlags, 0x02, !(word[0] & kWordOption1Off));
            setBit(u.unitOptionFlags, 0x80, word[0] & kWordOption7);
            setBit(u.lnbPower, 0x10, word[1] & 0x02);
            setBit(u.lnbPower, 0x20, word[1] & 0x08);
            setBit(u.lnbPower, 0x40, word[1] & 0x20);
        }
    }
    // Reached only when every telegram succeeded. After a failure the mark stays as it was, so
    // pending changes are sent on the next call.
    project::unitSettingsChanged = 0;
    return 1;
}

} // namespace bus
