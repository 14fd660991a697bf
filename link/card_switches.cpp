// The bus-speed switch and the card status read of the card sequences.
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "project/project_state.h"
#include "project/unit_status.h"

namespace bus {

using project::Header;

namespace {

constexpr int kSequenceFailed = 255;

uint8_t unitRateCode(int baud) {
    return baud == 57600 ? 1 : baud == 115200 ? 6 : 0;
}

uint8_t controllerRateCode(int baud) {
    return baud == 57600 ? 1 : baud == 115200 ? 2 : 0;
}

int switchSpeed(int unit, uint8_t code, uint8_t address) {
    uint8_t q[2] = {code, 0};
    return SendTelegram(0xF1, unit, 0, q, address);
}

} // namespace

int SetBusSpeed(int unit, int slot, int baud) {
    (void)slot;
    const auto& bc = project::BusController();
    const bool overTcp = Header().controlByTcpIp && Header().busControllerPresent;
    if (overTcp && bc.controllerType == 2 && bc.modemType == 2) return 0; // IP gateway
    if (overTcp && bc.controllerType == 3) {
        uint8_t version[2] = {};
        if (SendTelegram(0x42, unit, 0, version, kBusControllerAddress) != kResultOk) return kSequenceFailed;
        if (version[1] < 36) return 0;
    }
    if (switchSpeed(unit, unitRateCode(baud), UnitAddress(unit)) != kResultOk) return kSequenceFailed;
    if (Header().busControllerPresent &&
        switchSpeed(unit, controllerRateCode(baud), kBusControllerAddress) != kResultOk) {
        // Leave no side at the new speed: the unit already switched.
        if (unitRateCode(baud) != 0) switchSpeed(unit, 0, UnitAddress(unit));
        project::serialBaudRate = 19200;
        return kSequenceFailed;
    }
    project::serialBaudRate = baud;
    return 0;
}

int ReadCardStatus(int unit, int slot, bool advise) {
    uint8_t s[4] = {};
    const int result = SendTelegram(0xE8, unit, slot, s, UnitAddress(unit));
    if (result != kResultOk) return result;
    namespace st = project::status;
    uint8_t* block = st::StatusBytes(unit);
    for (int k = 0; k < 2; ++k) {
        block[st::StatusByte(slot, k)] = s[k];
        st::SetReadFlag(unit, slot, k);
    }
    const uint8_t t = project::Card(unit, slot).cardType;
    const bool fourBytes = (t >= 0x95 && t <= 0x97) || t == 0xA2 || (t >= 0xC0 && t <= 0xC3) ||
                           (t >= 0xC6 && t <= 0xC9) || t == 0xCE || t == 0xF8;
    for (int k = 2; k < 4; ++k) {
        if (fourBytes) {
            block[st::StatusByte(slot, k)] = s[k];
            st::SetReadFlag(unit, slot, k);
        } else {
            block[st::SecondStatusRow(slot) + (k - 2)] = s[k];
        }
    }
    if (advise) AdviseFirmwareUpdate(unit, slot, true);
    return result;
}

} // namespace bus
