#pragma once
// The twin decoder cards (DVB or A/V in, PAL, FM or ASI out): 0x5B, 0x5C,
// 0x81, 0xD1-0xDB, 0xDE-0xE7. Their channel sub-commands travel in the
// sub-command frame with bit 7 set for channel B; the reads and writes here
// are the family's chain and the steps its sheet shares with it.
//
// Results: 1 done, 0 a telegram failed (the transaction has reported it).
#include <cstdint>

namespace bus {

class SequenceProgress;

bool IsDvbPalFamily(uint8_t type);

namespace dvb_pal {

// Type groups of the family.
bool Satellite(uint8_t type);
bool Cable(uint8_t type);
bool Terrestrial(uint8_t type);
bool Baseband(uint8_t type);
bool AsiOutput(uint8_t type);
bool FmOutput(uint8_t type);
bool TwoAudio(uint8_t type);
// The types whose sound-standard block is read and written (0xAA/0xAB).
bool SoundStandard(uint8_t type);
// RF filter choice on the page.
bool RfFilter(uint8_t type);

// Record positions of channel A and B.
inline constexpr int kServiceFlags[2] = {32, 838};
inline constexpr int kTvNorm[2] = {45, 847};
inline constexpr int kStreamInfo[2] = {406, 1132};
inline constexpr int kCurrentService[2] = {852, 936};
inline constexpr int kSubtitleText[2] = {873, 957};
inline constexpr int kAudioText[2] = {894, 978};
inline constexpr int kAudio2Text[2] = {915, 999};
inline constexpr int kTextSize = 21; // each of the texts above, terminator included

// One channel sub-command: `sub` (bit 7 added for channel B) with `length`
// data bytes; the answer stands in CardSubFrame. The transport result.
int Exchange(int unit, int slot, int channel, uint8_t sub, const uint8_t* data = nullptr, int length = 0);

// The selected program's name (0x05) into `dest` (21 bytes), after selecting
// program `number` for the query (0x00) when it is not 0. With `retry` a
// name "???" is read again, 250 ms apart, up to 11 reads.
int ReadProgramName(int unit, int slot, int channel, char* dest, int number, bool retry);
// Byte 11 of 0x06's answer: bit 0 radio, bit 1 scrambled.
int ReadServiceFlags(int unit, int slot, int channel, uint8_t& dest);
// 0x12: the stream selection into the record, with the audio, subtitle and
// second-audio texts.
int ReadStreamSelection(int unit, int slot, int channel);
int ReadTvNorm(int unit, int slot, int channel);
int WriteTvNorm(int unit, int slot, int channel);

// What the chain reads of one channel after the whole record: program name,
// service flags and, except for the FM-output types, the stream selection
// and TV norm (FM-output types: the RDS data of both channels with A).
int ReadChannel(int unit, int slot, int channel);
// The sound-standard block (types that have one) and the two option blocks
// (except the ASI-output types).
int ReadBlocks(int unit, int slot);

} // namespace dvb_pal

// Read: channel A, the blocks, channel B.
int ReadDvbPalChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
// Write, before the whole record: sound standard, RDS data or TV norms, the
// option blocks (read first when they never were), the stream selections
// of the channels that hold one.
int WriteDvbPalChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);

} // namespace bus
