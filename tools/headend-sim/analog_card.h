#pragma once
// The analog modulator and FM radio cards (0x40-0x4D, 0x50-0x58): what they
// answer beyond the classic record and sub-command memory that every classic
// card keeps.
#include <QByteArray>
#include <cstdint>
#include <optional>

namespace headend_sim {

class BaseUnit;
struct Card;

bool IsAnalogCard(uint8_t type);

// Read card (0x00): the single-channel cards report their firmware version
// (BCD with the top bit set, from the identification's software byte) in
// parameter 13 on the base units with X/Y inputs, and the cards 0x4C and 0x4D
// their status byte in parameter 14. `answer` is the slot byte, then the
// parameters from 1 on.
void PatchAnalogReadAnswer(const BaseUnit& unit, const Card& card, QByteArray& answer);

// Sub-commands the analog cards answer their own way: the VPS time of tuner
// B (0xA2; "no time" unless the card has a clock=), and the RDS frame of the
// classic program frame (0x30), kept as written (by the satellite-to-FM and
// -PAL cards too). The RDS analysis of the multi-output FM cards (0x28,
// FmRdsAnalysis). Nothing for the others.
std::optional<QByteArray> AnalogSubAnswer(Card& card, uint8_t sub, const QByteArray& data);

// The analog cards with a satellite input (SAT IF in MHz in parameters 2-3,
// and 15-16 on the two-channel cards).
bool HasSatelliteInput(uint8_t type);

// The settings a card keeps from the factory: the audio deviation level of
// the cards that have one at 0 dB (112; parameters 10 and 23).
void SetAnalogDefaults(Card& card);

// Sound carriers of both channels (d,ddd MHz in thousandths, 5000 ... 9999)
// into the record image: parameters 5-8 (+30-+33) and 18-21 (+836-+839).
void SetSoundCarriers(Card& card, int first, int second);

} // namespace headend_sim
