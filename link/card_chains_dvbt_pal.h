#pragma once
// The read and write chain of the DVB-T-to-PAL cards (0x69-0x6C) and the card
// steps their dialog shares with it. Results as in card_chains.h: 1 done, 0
// failed (the transaction has reported it).
#include <cstdint>

namespace bus {

class SequenceProgress;

bool IsDvbtPalFamily(uint8_t type);

// These cards keep their TV norm (0 PAL, 1 SECAM) twice: their dialog shows
// and sends +845, Read and Program of the unit overview +45. Every norm the
// card reports and every choice of the dialog goes to both, so that neither
// side sends the card a norm the other has left behind.
inline constexpr int kDvbtPalTvNorm = 845;
inline constexpr int kDvbtPalUnitTvNorm = 45;

// TV norm (0x20), the name of the program on air into `currentService`, the
// option blocks (0x22, 0x24), the information block, the stream block (0x12)
// with the audio and subtitle texts, the service flags (0x06).
int ReadDvbtPalChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
// The information block and the option blocks when never read, the option
// blocks (0x23, 0x25), the TV norm (0x21), the information block.
int WriteDvbtPalChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);

// Program n's name (n = 0: the program on air) into `target` (21 bytes,
// cleared first, at most 20 characters). Transport result.
int ReadDvbtProgramName(int unit, int slot, int n, char* target);
// Service flags of the program on air (0x06, reply byte 13) into +32.
int ReadDvbtServiceFlags(int unit, int slot);
// The stream block (0x12) into +406..+416, then the record's audio text
// ("PID %d - " and the language) and subtitle text ("keine / no" for "???").
int ReadDvbtStreamBlock(int unit, int slot);
// The card's TV norm (0x20) into +845 and +45: 1 done, 0 failed.
int ReadDvbtPalTvNorm(int unit, int slot);
// A norm of the card's record, into both places.
void SetDvbtPalTvNorm(int unit, int slot, uint8_t norm);
// The TV norm of +845 (0x21): 1 done, 0 failed.
int WriteDvbtPalTvNorm(int unit, int slot);

} // namespace bus
