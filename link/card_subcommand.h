#pragma once
// The sub-command dialect of the classic cards: a frame (count, sub-command,
// data) that the base unit passes through to the card inside bus command 0xE7.
#include "link/telegram.h"

#include <cstdint>

namespace bus {

// The one frame buffer: [0] n, [1] sub-command, [2 ...] data. Before the
// exchange n counts the sub-command and its data; after it, n is the number of
// reply data bytes from [2].
extern uint8_t CardSubFrame[kSubFrameSize];

// Frame data are 16-bit words, high byte first: the word at byte `at` of
// CardSubFrame, and a word into `d`.
inline uint16_t SubFrameWord(int at) {
    return uint16_t(CardSubFrame[at] << 8 | CardSubFrame[at + 1]);
}
inline void PutFrameWord(uint8_t* d, uint16_t v) {
    d[0] = uint8_t(v >> 8);
    d[1] = uint8_t(v);
}

// Internal codes whose low byte is the sub-command sent.
inline constexpr int kSubReadSettingsBlock = 0xFF22;
inline constexpr int kSubWriteTunerBlock = 0xFF11;
inline constexpr int kSubReadTunerBlock = 0xFF12;

// 1 success or skipped for this card, 0 failure (the transaction failed, a
// check refused, or the code is unknown). `argument` is a page or channel byte
// for some codes.
int SendCardSubCommand(int code, int unit, int slot, int argument = 0);

// Sends the request standing in CardSubFrame (built by the caller from
// `sub` and `data`) and leaves the reply there; the TransportResult.
int ExchangeCardSubFrame(int unit, int slot, uint8_t sub, const uint8_t* data, int length);

// Signal quality of the last 0x46 / 0xC6 reply, read by the signal-quality dialogs.
struct SignalReadingsRecord {
    uint8_t status1 = 0;
    uint16_t value1 = 0, value2 = 0, value3 = 0;
    uint8_t status2 = 0;
    uint16_t value4 = 0, value5 = 0, value6 = 0;
    uint16_t level = 0; // extension of type 0x84
    uint32_t packetErrors = 0;
    uint32_t perTime = 0;
};
extern SignalReadingsRecord SignalReadings;

// The card's clock of sub-command 0xA2 (time-shared RF-channel settings).
struct CardClockRecord {
    uint8_t status = 0; // not 0: no valid time
    uint16_t mjd = 0;
    uint8_t bytes[3] = {}; // [1], [2]: hours and minutes
};
extern CardClockRecord CardClock;

// Identifies the card (command 0xE6) into the slot's entry of the unit's
// identification record: the TransportResult.
int IdentifyCard(int unit, int slot);
// The slot's software version byte from the last card identification.
uint8_t CardVersion(int unit, int slot);
uint8_t CardHardwareVersion(int unit, int slot);
// The base unit's bus address.
uint8_t UnitAddress(int unit);

} // namespace bus
