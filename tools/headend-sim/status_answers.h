#pragma once
// What the devices answer to the status, temperature and log-book requests of
// the head-end status and log-book windows, seen from the device's side.
#include "tools/headend-sim/device.h"

#include <QByteArray>
#include <optional>

namespace headend_sim {

// 0xF2 (two status bytes per slot 1-8, then the unit's fault byte) and 0xF4
// (temperatures at data bytes 0 and 2) of a base unit; nothing for other commands.
std::optional<Reply> UnitStatusAnswer(BaseUnit& unit, const Request& request);

// Card sub-command 0x70: [index high][index low]. Index 0x8000 erases the log
// book; otherwise the reply is the index and the entries from it (two per
// index on classic cards, eight per 64-byte step on the four-input cards), or
// the index and one 0 while the card has no data ready.
std::optional<QByteArray> LogBookAnswer(Card& card, const QByteArray& data);
// Sub-command 0x50 [input 1-4][offset high][offset low]: 100 bytes of that
// input's service list from the offset.
std::optional<QByteArray> ServiceListAnswer(const Card& card, const QByteArray& data);

// The four-input service-filter cards count the index in bytes.
bool CountsLogInBytes(uint8_t cardType);
// The router cards give their log book as a parameter item (tag 3).
bool KeepsLogAsItem(uint8_t cardType);

} // namespace headend_sim
