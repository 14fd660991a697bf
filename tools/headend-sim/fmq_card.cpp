/*
 * Sets the FM converter's inputs and output modes and answers RDS requests. The input list puts
 * frequencies into the card's parameters and names into programme slots of its classic memory. The
 * RDS answer reads those slots back, so the name given to input n becomes the PS of output n.
 */
#include "tools/headend-sim/fmq_card.h"

#include "tools/headend-sim/device.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace headend_sim {
namespace {

// Read-card parameters of the inputs' frequency pairs (low byte first).
constexpr int kInputFrequency[4] = {2, 5, 15, 18};
// Parameters of the flags and deviation of outputs 1 and 2.
constexpr int kOutputFlags[2] = {9, 22};
constexpr uint8_t kAuto = 0x01;
constexpr uint8_t kZeroDb = 40;

} // namespace

bool IsFmqCard(uint8_t type) {
    return type == 0xA2;
}

bool ParseFmqInputs(const QString& value, Card& card, QString* error) {
    if (!IsFmqCard(card.type)) {
        *error = QStringLiteral("inputs= belongs to the FM converter (0xA2)");
        return false;
    }
    const QStringList entries = value.split(u',');
    if (entries.size() > 4) {
        *error = QStringLiteral("inputs= takes at most four inputs");
        return false;
    }
    for (int i = 0; i < int(entries.size()); ++i) {
        // A missing colon (-1) or an empty frequency (0) is refused; the name is all that follows
        // the first colon and may be empty.
        const int colon = int(entries[i].indexOf(u':'));
        bool ok = colon > 0;
        const double mhz = ok ? entries[i].left(colon).toDouble(&ok) : 0;
        const int step = int(std::lround(mhz * 100));
        const QByteArray name = entries[i].mid(colon + 1).toLatin1();
        if (!ok || step < 8750 || step > 10800 || name.size() > 20) {
            *error = QStringLiteral("inputs= takes FREQUENCY:NAME (87.50 to 108.00 MHz, 20 characters)");
            return false;
        }
        // BCD digits, with the leading 1 dropped from 100 MHz up: 94.30 MHz is stored as 0x30,
        // 0x94 and 104.30 MHz as 0x30, 0x04. The accepted range keeps the two cases apart.
        const int v = step >= 10000 ? step - 10000 : step;
        card.parameters[size_t(kInputFrequency[i])] = uint8_t((v / 10) % 10 << 4 | v % 10);
        card.parameters[size_t(kInputFrequency[i] + 1)] = uint8_t((v / 1000) << 4 | (v / 100) % 10);
        // The slot as programme card would leave it: [slot][two services][0][name].
        card.classic.Answer(0x03, QByteArray(1, char(i + 1)) + QByteArray(5, '\0') + name);
    }
    SetFmOutputModes(card, 4, kAuto, kZeroDb);
    return true;
}

std::optional<QByteArray> FmRdsAnalysis(Card& card, const QByteArray& data) {
    const uint8_t t = card.type;
    const bool multiOutput = t == 0x80 || (t >= 0x82 && t <= 0x84) || t == 0xA2 || t == 0xDC || t == 0xDD;
    if (!multiOutput || data.size() != 1 || uint8_t(data[0]) < 1 || uint8_t(data[0]) > 8) return std::nullopt;
    // The programme of the output's slot: [output][two services][0][name][0].
    QByteArray name = card.classic.Answer(0x04, data).value_or(QByteArray()).mid(6);
    // An unanswered slot request also ends up as an empty name here. For output 2 and the name
    // RADIO the reply is 02 CC, RADIO padded with three spaces, 00.
    name.truncate(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0'));
    if (name.isEmpty()) return data + QByteArray(1, '\0'); // nothing received: no RDS
    // A broadcaster's RDS: PS (8 characters), PTY, PI and M/S.
    return data + QByteArray(1, char(0x80 | 0x40 | 0x08 | 0x04)) + name.left(8).leftJustified(8, ' ') +
           QByteArray(1, '\0');
}

void SetFmqDefaults(Card& card) {
    if (IsFmqCard(card.type)) SetFmOutputModes(card, 4, std::nullopt, kZeroDb);
}

void SetFmOutputModes(Card& card, int outputs, std::optional<uint8_t> flags, uint8_t hub) {
    for (int k = 0; k < std::min(outputs, 2); ++k) {
        if (flags) card.parameters[size_t(kOutputFlags[k])] = *flags;
        card.parameters[size_t(kOutputFlags[k] + 1)] = hub;
    }
    if (outputs <= 2) return;
    // Four bytes per output from output 3 on, so output 4 has its flags at 4 and its deviation at
    // 5. Starting from the stored block keeps the other two bytes of each group; 24 bytes hold six
    // outputs, hence at most 8 in all.
    QByteArray aux = card.classic.Block(0x00);
    aux.resize(24, '\0');
    for (int k = 0; k < outputs - 2; ++k) {
        if (flags) aux[4 * k] = char(*flags);
        aux[4 * k + 1] = char(hub);
    }
    card.classic.SetBlock(0x00, aux);
}

} // namespace headend_sim
