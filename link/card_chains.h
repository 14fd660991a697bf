#pragma once
// The read and write chains of each card family: what follows the card's
// identification and whole-record read on Read, and what is sent before the
// whole record on Program. The card dialogs run a card's chain from here; the
// unit runs and the spare-card switch take steps of their own
// (unit/unit_read_steps.cpp, unit/unit_program_steps.cpp,
// unit/spare_card_steps.cpp).
//
// Results: 1 done (or nothing to do for the type), 0 failed (the transaction
// has reported it). `progress` (may be null) is stepped between the chain's
// steps up to `limit`.
#include <cstdint>

namespace bus {

class SequenceProgress;

// The whole chain of a card by its type.
int ReadCardChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
int WriteCardChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);

// The QAM transmodulator family (single-channel 0x62, twins 0x70-0x74,
// 0x78-0x7C, 0x90-0x94, 0xD0, 0xF2, 0xF5, 0xF6).
bool IsQamTwinFamily(uint8_t type);
// The codes that run the option and network steps.
bool HasQamOptionSteps(uint8_t type);

// Read: CA descriptor (0x44); for the option codes channel A's and B's program
// filter and remapping (0x10, 0x21), the remap lists of 0x79 and 0x7B, the NIT
// options (0x36), the network name and the identities of the received streams
// (0x42) for each channel whose status is valid and has a signal.
int ReadQamChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);
// Write, first part: the information block when it was never read, the CA
// descriptor (0x43).
int WriteQamCaChain(int unit, int slot);
// Write, second part (option codes): 0x11, 0x22, the remap lists of 0x79 and
// 0x7B, the network name, the transport-stream list with a static NIT, 0x35.
int WriteQamOptionChain(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 100);

// The network-information query (0x42): the transport result.
struct NetworkIds {
    uint16_t tsId[2] = {};
    uint16_t onId[2] = {};
    uint8_t status[2] = {}; // bit 0 valid, bit 1 no signal, bit 4 special software mode
};
int QueryNetworkIds(int unit, int slot, NetworkIds& ids);
// The request that makes the card collect network information before a
// static NIT is programmed: [05][35][80][x][NIT PID]. The transport result.
int SendNetworkInformationRequest(int unit, int slot);

} // namespace bus
