#pragma once
// The codec between the project records and the tag/length/value messages of
// the parameter-stream cards, and the CRC-16 that protects their frames.
#include "link/tlv_transfer.h"
#include "project/exchange_journal.h"
#include "project/record_bytes.h"

#include <cstdint>
#include <vector>

namespace bus {

inline constexpr int kTlvHeadSize = 4;
// Items behind the head of a full buffer.
inline constexpr int kTlvItemsLimit = kTlvMessageCapacity - kTlvHeadSize;

// CRC-16 with polynomial 0x8005, initial value 0, most significant bit first,
// without augmenting zero bits. fresh = 1 starts the register at 0, else it
// continues from the previous call.
uint16_t ComputeTxCrc16(const uint8_t* data, int length, int fresh);
// The receive side keeps a checkpoint: advance = 1 takes the register as the
// start of a new block, advance = 0 rolls it back to the last checkpoint so a
// repeated block replaces the one last processed.
uint16_t ComputeRxCrc16(const uint8_t* data, int length, int fresh, int advance);

// The log-book read writes a 16-bit entry count (low byte first) and at most
// this many 8-byte entries into the caller's buffer: more never fit a message.
inline constexpr int kTlvLogBookEntries = kTlvItemsLimit / 8 + 1;
inline constexpr int kTlvLogBookBytes = 2 + 8 * kTlvLogBookEntries;

// n as 1 to 4 bytes (0x81/0x82/0x83 prefixes above 0x7F); returns the count.
int WriteBerLength(int n, uint8_t* dest);

// The shared message buffer (kTlvMessageCapacity bytes) and its write position.
uint8_t* TlvMessageBuffer();
int& TlvMessagePosition();

// build = 1: appends the request item (mode kTlvRead) or the value item(s) of
// `tag` from the records of unit/slot at the message position (from 4 for the
// modes that clear). build = 0: parses the whole message into the records.
// Ends by writing the position - 4 into the message's length field and
// returns the position. Only `message` == TlvMessageBuffer() may be built.
int ProcessTlvMessage(int unit, int slot, int mode, int build, uint8_t* message, int tag, int c, int d,
                      void* output = nullptr, int parseOption = 0);

// Parses `size` bytes of a message (head included) into the records; never
// reads past them. Returns the position where the walk stopped; false in
// `complete` when the length field announces more than `size` holds. The
// record bytes each item stores go to `told` (a card's answer), whatever
// their values.
int ParseTlvMessage(int unit, int slot, uint8_t* message, int size, void* output, int parseOption,
                    bool* complete = nullptr, project::CarriedBytes* told = nullptr);

// True when the last build left an item out because the buffer was full.
bool TlvBuildOverflowed();
// The record bytes the message built since its start carries (see tlv::Carry;
// gathered only while exchanges are listened to).
const std::vector<project::RecordBytes>& TlvCarriedBytes();

} // namespace bus
