#pragma once
// The read and write chains of the twin-4 QAM cards (0x75, 0x76, 0xF4, 0xF7):
// what follows the whole-record read on Read and what comes before the
// information block and the whole record on Program. Results as in
// card_chains.h: 1 done, 0 failed (the transfer has reported it).
//
// 0x75 keeps two ten-entry PID lists (sub-commands 0x12 / 0x13). The filter
// cards 0x76, 0xF4 and 0xF7 are switched into configuration mode and
// exchange their service, PID, remapping and CA_system_ID lists, the barker
// SI settings, the lock identifiers and the CA descriptor; on Program the
// network step follows.
#include <QString>
#include <cstdint>
#include <functional>

namespace bus {

class SequenceProgress;

bool IsTwin4Family(uint8_t type);
// The filter-list types 0x76, 0xF4 and 0xF7.
bool IsTwin4FilterType(uint8_t type);

int ReadTwin4Chain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
// `text` (may be empty) shows the progress texts of the network step.
int WriteTwin4Chain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100,
                    const std::function<void(const QString&)>& text = {});

// The lock identifiers of channel A (sub-command 0x42) as the twin-4 cards
// report them: TS-ID, ON-ID and the flag byte (bit 0 valid, bit 1 no signal,
// bit 2 new stream information). The transport result.
struct Twin4LockIds {
    uint16_t tsId = 0;
    uint16_t onId = 0;
    uint8_t flagsA = 0;
    uint8_t flagsB = 0;
};
int QueryTwin4LockIds(int unit, int slot, Twin4LockIds& ids);

// The network step of Program card: when the project has a static NIT and
// the barker neither passes nor remaps PID 0x0010, the card first learns the
// network information of its source (up to 25 polls), then the network name,
// the transport-stream list and 0x35 follow; otherwise only 0x35 with 0.
int WriteTwin4NetworkStep(int unit, int slot, SequenceProgress* progress = nullptr,
                          const std::function<void(const QString&)>& text = {});

} // namespace bus
