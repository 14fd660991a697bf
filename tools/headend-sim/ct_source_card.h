#pragma once
// The option byte of the FM cards that send the RDS clock time (0x80,
// 0x82-0x84, 0xA2, 0xDC, 0xDD): where the card takes the time from, and when
// it last synchronised its clock.
#include <QByteArray>
#include <cstdint>
#include <optional>

namespace headend_sim {

struct Card;

// 0xA3 keeps the written byte (bits 0-6); 0xA2 answers [byte][MJD high][MJD
// low][0][hours][minutes], bit 7 of the byte set with the time of the card's
// clock= when it has one (packed BCD), cleared and zeros otherwise. Nothing
// for other cards and sub-commands.
std::optional<QByteArray> CtSourceAnswer(Card& card, uint8_t sub, const QByteArray& data);

} // namespace headend_sim
