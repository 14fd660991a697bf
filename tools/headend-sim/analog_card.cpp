#include "tools/headend-sim/analog_card.h"

#include "tools/headend-sim/device.h"
#include "tools/headend-sim/fmq_card.h"

namespace headend_sim {
namespace {

bool SingleChannel(uint8_t type) {
    return (type >= 0x40 && type <= 0x45) || (type >= 0x4A && type <= 0x4D);
}

bool XyModel(uint16_t model) {
    return model == 0x6001 || model == 0x6006;
}

uint8_t Bcd(int value) {
    return uint8_t((value / 10) << 4 | value % 10);
}

} // namespace

bool IsAnalogCard(uint8_t type) {
    return SingleChannel(type) || (type >= 0x50 && type <= 0x58);
}

void PatchAnalogReadAnswer(const BaseUnit& unit, const Card& card, QByteArray& answer) {
    if (!SingleChannel(card.type) || answer.size() < 15) return;
    if (XyModel(unit.deviceCode)) answer[13] = char(0x80 | card.software);
    if (card.type == 0x4C || card.type == 0x4D) answer[14] = char(card.classic.status[0]);
}

std::optional<QByteArray> AnalogSubAnswer(Card& card, uint8_t sub, const QByteArray& data) {
    if (sub == 0x28) return FmRdsAnalysis(card, data);
    // "Program RDS-Data" of the satellite-to-FM and -PAL cards sends the same frame.
    if (!IsAnalogCard(card.type) && !(sub == 0x30 && card.qpsk)) return std::nullopt;
    if (sub == 0x30) {
        if (data.size() != 12) return std::nullopt;
        card.classic.SetBlock(0x30, data);
        return QByteArray();
    }
    const bool vps = card.type == 0x50 || card.type == 0x55 || card.type == 0x57;
    if (sub == 0xA2 && vps && !card.classic.clock) {
        CardClockSetting none;
        none.valid = false;
        return ClockReply(none);
    }
    return std::nullopt;
}

bool HasSatelliteInput(uint8_t type) {
    return (type >= 0x40 && type <= 0x45) || type == 0x50 || type == 0x51 || type == 0x55 || type == 0x57;
}

void SetAnalogDefaults(Card& card) {
    // The four-channel modulator's information block: no level offset, the
    // sound carriers 6,500 and 6,258 MHz on each of its channels.
    if (card.type == 0x58 && card.classic.Block(0xA4).isEmpty())
        card.classic.SetBlock(0xA4, QByteArray::fromHex("00656265620065626562"));
    // The FM cards 0x52 and 0x54 have no deviation level; 0x58 keeps other
    // settings in these bytes.
    if (!IsAnalogCard(card.type) || card.type == 0x52 || card.type == 0x54 || card.type == 0x58) return;
    for (const size_t at : {size_t(10), size_t(23)})
        if (card.parameters[at] == 0) card.parameters[at] = 112;
}

void SetSoundCarriers(Card& card, int first, int second) {
    for (int base : {5, 18}) {
        card.parameters[size_t(base)] = Bcd(first % 100);
        card.parameters[size_t(base + 1)] = Bcd(first / 100);
        card.parameters[size_t(base + 2)] = Bcd(second % 100);
        card.parameters[size_t(base + 3)] = Bcd(second / 100);
    }
}

} // namespace headend_sim
