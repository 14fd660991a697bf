/*
 * Answers two sub-commands on the clock source byte of certain card types: 0xA3 stores one byte in
 * the card's classic block 0xA2, and 0xA2 reads it back together with the card's clock. A stored
 * write yields an empty reply, while nullopt means that the request was not taken.
 */
#include "tools/headend-sim/ct_source_card.h"

#include "tools/headend-sim/device.h"

namespace headend_sim {
namespace {

bool TakesCtSource(uint8_t type) {
    return type == 0x80 || (type >= 0x82 && type <= 0x84) || type == 0xA2 || type == 0xDC || type == 0xDD;
}

// Packs 0 to 99 into one byte, tens in the high nibble: 23 becomes 0x23.
char Bcd(int value) {
    return char((value / 10) << 4 | value % 10);
}

} // namespace

std::optional<QByteArray> CtSourceAnswer(Card& card, uint8_t sub, const QByteArray& data) {
    if (!TakesCtSource(card.type)) return std::nullopt;
    if (sub == 0xA3) {
        if (data.size() != 1) return std::nullopt;
        card.classic.SetBlock(0xA2, QByteArray(1, char(data[0] & 0x7F)));
        return QByteArray();
    }
    if (sub != 0xA2 || !data.isEmpty()) return std::nullopt;
    const QByteArray kept = card.classic.Block(0xA2);
    QByteArray reply(6, '\0');
    reply[0] = char(kept.isEmpty() ? 0 : kept[0] & 0x7F);
    const auto& clock = card.classic.clock;
    if (clock && clock->valid) {
        reply[0] = char(reply[0] | 0x80);
        reply[1] = char(clock->mjd >> 8);
        reply[2] = char(clock->mjd);
        reply[4] = Bcd(clock->hour);
        reply[5] = Bcd(clock->minute);
    }
    return reply;
}

} // namespace headend_sim
