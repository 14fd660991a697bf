#pragma once
// The four-channel FM converter (0xA2): four FM inputs, each with a
// programme name, feeding four FM outputs. Its sub-commands are the classic
// card's (programme slots, RDS data, output blocks, levels, option byte); what
// it adds is what the head-end description gives it.
#include <QString>
#include <cstdint>

namespace headend_sim {

struct Card;

bool IsFmqCard(uint8_t type);

// inputs=F:NAME,... of the head-end description: for inputs 1-4 the FM
// frequency it receives (MHz, 87.50 to 108.00) and the programme name (up to
// 20 characters) that its slot reads back. The card then also puts out
// every output in "Auto" at 0,0 dB. False (with `error`) for a list it
// cannot take.
bool ParseFmqInputs(const QString& value, Card& card, QString* error);

// The card as it leaves the factory: every output's deviation at 0,0 dB.
void SetFmqDefaults(Card& card);

} // namespace headend_sim
