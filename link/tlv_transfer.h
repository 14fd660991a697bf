#pragma once
// Tag/length/value parameter messages, moved in 128-byte frames over bus
// command 0x04 with a CRC-16 per frame.
#include <cstdint>

namespace bus {

// What one call does with the item it is given.
enum TlvTransferMode : int {
    kTlvRead = 0,        // clear, one request item, send as a read, parse the answer
    kTlvAppend = 1,      // add the item to the message being built
    kTlvStart = 2,       // clear, one item, nothing sent
    kTlvAppendWrite = 3, // add the item and send the whole message as a write
    kTlvWrite = 4,       // clear, one item, send as a write
};

inline constexpr int kTlvMessageCapacity = 32000;

// 0 success, 1 failure. `unit` and `slot` are 0-based; the tag and the two
// parameters go to the codec. `output` and `parseOption` are handed to the parse
// of the answer.
int TransferTlvMessage(int unit, int slot, int mode, int messageType, int tag, int first, int second,
                       void* output = nullptr, int parseOption = 0);

// The last message built or received: a 4-byte head (type, 24-bit big-endian
// length) and the items.
const uint8_t* TlvMessage();
int TlvMessageLength(); // head included

} // namespace bus
