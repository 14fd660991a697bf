// The sub-commands of the transmodulator cards (satellite in, PAL or QAM out)
// beyond the classic blocks: the output mode byte of each channel and what
// the card reports of the program it receives.
#include "tools/headend-sim/classic_card.h"

namespace headend_sim {

std::optional<QByteArray> ClassicCardMemory::TransmodulatorAnswer(uint8_t sub, const QByteArray& d) {
    const QByteArray key(1, char(sub));
    switch (sub) {
    case 0x21: // output mode of channel A; 0xA1 does channel B with the classic blocks
        if (d.size() != 1) return std::nullopt;
        blocks_[QByteArray(1, char(0x20))] = d;
        return QByteArray();
    case 0x20:
        if (!d.isEmpty()) return std::nullopt;
        return Stored(key, 1);
    case 0x05: // name of the program received on channel A (B: 0x85); none without a signal
    case 0x85:
        if (!d.isEmpty()) return std::nullopt;
        return QByteArray();
    case 0x06: // reception report of channel A (B: 0x86): twelve bytes, all 0 without a signal
    case 0x86:
        if (!d.isEmpty()) return std::nullopt;
        return QByteArray(12, '\0');
    default:
        return std::nullopt;
    }
}

} // namespace headend_sim
