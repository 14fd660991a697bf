#pragma once
// The four-input service-filter cards (0x95-0x9C, 0xC0, 0xC3): their
// parameter items, the status polls after programming and the card reset of
// the newer types. Results as in card_chains.h: 1 done, 0 failed (the
// transfer has reported it).
#include <cstdint>

namespace bus {

class SequenceProgress;

bool IsQuadSfFamily(uint8_t type);
// The types that report stream information and take one combined message.
bool IsQuadSfOnlineType(uint8_t type);

// The parameter items of the type and the card status.
int ReadQuadSfChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
// The card's defaults, the transport-stream list where the network asks for
// it, the output information the card never gave, then the items.
int WriteQuadSfChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);

// After programming: up to eight status reads `pauseMs` apart until no
// active input reports "no input signal". 1 when the polls ended (settled or
// not), 0 when a read failed.
int PollQuadSfInputs(int unit, int slot, int pauseMs = 1500);
// True when no active input of the card reports "no input signal".
bool QuadSfInputsSettled(int unit, int slot);

// Card control message 6 with the reset item: the transfer result (0 done).
int ResetQuadSfCard(int unit, int slot);

} // namespace bus
