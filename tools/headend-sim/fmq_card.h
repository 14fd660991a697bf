#pragma once
// The four-channel FM converter (0xA2): four FM inputs, each with a
// programme name, feeding four FM outputs. Its sub-commands are the classic
// card's (programme slots, RDS data, output blocks, levels, option byte); what
// it adds is what the head-end description gives it.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace headend_sim {

struct Card;

bool IsFmqCard(uint8_t type);

// inputs=F:NAME,... of the head-end description: for inputs 1-4 the FM
// frequency it receives (MHz, 87.50 to 108.00) and the programme name (up to
// 20 characters) that its slot reads back. The card then also puts out
// every output in "Auto" at 0,0 dB. False (with `error`) for a list it
// cannot take.
bool ParseFmqInputs(const QString& value, Card& card, QString* error);

// The RDS analysis of an FM output (sub-command 0x28 [output 1-8]) of the
// multi-output FM cards (0x80, 0x82-0x84, 0xA2, 0xDC, 0xDD): [output][the RDS
// items present: PS 0x80, PTY 0x40, PI 0x08, M/S 0x04][PS, 8 characters][0]
// for an output whose programme slot names a programme (its name giving the
// PS), [output][0] for one that receives nothing. Nothing for other cards.
std::optional<QByteArray> FmRdsAnalysis(Card& card, const QByteArray& data);

// The card as it leaves the factory: every output's deviation at 0,0 dB.
void SetFmqDefaults(Card& card);

// The flag byte (unless none is given) and the deviation byte of FM outputs
// 1 to `outputs` of the FM program cards: outputs 1 and 2 in the card image
// (parameters 9-10 and 22-23), outputs 3-8 in the auxiliary block.
void SetFmOutputModes(Card& card, int outputs, std::optional<uint8_t> flags, uint8_t hub);

} // namespace headend_sim
