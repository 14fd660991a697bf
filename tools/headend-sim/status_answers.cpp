/*
 * Builds the answers to status, temperature, log-book and service-list requests from the state of
 * the simulated unit and cards. Each function returns an empty optional for a request that does
 * not have its form. LogBookAnswer also changes the card, by erasing the book or counting down its
 * not-ready answers.
 */
#include "tools/headend-sim/status_answers.h"

namespace headend_sim {

bool CountsLogInBytes(uint8_t cardType) {
    return cardType >= 0x95 && cardType <= 0x9C;
}

bool KeepsLogAsItem(uint8_t cardType) {
    return cardType == 0xC1 || cardType == 0xC2 || cardType == 0xF8;
}

std::optional<Reply> UnitStatusAnswer(BaseUnit& unit, const Request& request) {
    if (!request.data.isEmpty()) return std::nullopt;
    if (request.command == 0xF2) {
        QByteArray data(17, char(0xFF)); // slots the unit does not have
        // A unit with three slots fills bytes 0 to 5, and bytes 6 to 15 stay 0xFF.
        for (int s = 0; s < unit.SlotCount() && s < 8; ++s) {
            data[2 * s] = char(unit.cards[size_t(s)].classic.status[0]);
            data[2 * s + 1] = char(unit.cards[size_t(s)].classic.status[1]);
        }
        data[16] = char(unit.unitStatus);
        return Reply{0, data};
    }
    if (request.command == 0xF4) {
        QByteArray data(3, '\0');
        data[0] = char(unit.temperatures[0]);
        data[2] = char(unit.temperatures[1]);
        return Reply{0, data};
    }
    return std::nullopt;
}

std::optional<QByteArray> LogBookAnswer(Card& card, const QByteArray& data) {
    if (data.size() != 2) return std::nullopt;
    ClassicCardMemory& m = card.classic;
    const int index = uint8_t(data[0]) << 8 | uint8_t(data[1]);
    // Tested before the not-ready counter, so erasing works at once and leaves that counter alone.
    if (index == 0x8000) {
        m.logBook.clear();
        return data;
    }
    if (m.logNotReady > 0) {
        --m.logNotReady;
        return data + QByteArray(1, '\0');
    }
    const bool bytes = CountsLogInBytes(card.type);
    // An entry has eight bytes. Index 3 on a classic card starts at entry 6, while index 64 on a
    // card counting in bytes starts at entry 8.
    const int first = bytes ? index / 8 : 2 * index;
    const int count = bytes ? 8 : 2;
    // Past the end the card sends zero entries: event 0 ends the log book.
    QByteArray entries = m.logBook.mid(8 * first, 8 * count);
    entries.append(QByteArray(8 * count - entries.size(), '\0'));
    return data + entries;
}

std::optional<QByteArray> ServiceListAnswer(const Card& card, const QByteArray& data) {
    if (data.size() != 3 || !card.tlv) return std::nullopt;
    const int input = uint8_t(data[0]);
    if (input < 1 || input > 4) return std::nullopt;
    const int offset = uint8_t(data[1]) << 8 | uint8_t(data[2]);
    QByteArray piece = card.tlv->ServiceList(input).mid(offset, 100);
    // The piece is always 100 bytes long; an offset behind the end of the list gives zeros only.
    piece.append(QByteArray(100 - piece.size(), '\0'));
    return piece;
}

} // namespace headend_sim
