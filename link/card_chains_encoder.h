#pragma once
// The read and write chain of the audio/video encoder cards (0x6E, 0x6F):
// their parameter items, each in a message of its own. Results as in
// card_chains.h: 1 done, 0 failed (the transfer has reported it).
#include <cstdint>

namespace bus {

class SequenceProgress;

bool IsEncoderFamily(uint8_t type);
// Items 4, the RF output (69 on 0x6E, 77 on 0x6F), 70, 76 and 80 of output 1,
// then the card status.
int ReadEncoderChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
// The transport-stream list with a static NIT, the output information when
// the card never gave it, then items 4, 32, 76, the RF output, 70 and 80.
int WriteEncoderChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);

} // namespace bus
