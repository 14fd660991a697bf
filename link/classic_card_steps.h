#pragma once
// Read and write steps of the classic cards: each moves one block between the
// card (sub-commands inside bus command 0xE7) and the card's record. Callers
// run the steps their card type needs, in their own order.
//
// Results: per-slot and block steps 0 ok, 2 transport failure; list, lock and
// SI steps 1 ok, 0 failure. `channel` is 0 for channel A or the main list, 1
// for channel B or the barker list.
#include <cstdint>
#include <vector>

namespace bus {

class SequenceProgress;

int ReadProgramSlotSettings(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 0);
int WriteProgramSlotSettings(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 0);
int ReadAuxBlock(int unit, int slot);
int WriteAuxBlock(int unit, int slot);
int ReadProgramSlots(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 0);
int WriteProgramSlots(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 0);
int ReadProgramSlotExtras(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 0);
int WriteProgramSlotExtras(int unit, int slot, SequenceProgress* progress = nullptr, int limit = 0);

int ReadServiceFilterList(int unit, int slot, int channel);
int WriteServiceFilterList(int unit, int slot, int channel);
int ReadPidFilterList(int unit, int slot, int channel);
int WritePidFilterList(int unit, int slot, int channel);
int ReadPidRemapList(int unit, int slot, int channel);
int WritePidRemapList(int unit, int slot, int channel);
int ReadCaSystemIdList(int unit, int slot, int channel);
int WriteCaSystemIdList(int unit, int slot, int channel);

int ReadBarkerSiFlags(int unit, int slot);
int WriteBarkerSiSettings(int unit, int slot);
int ReadLockIds(int unit, int slot);
int WriteLockIds(int unit, int slot, uint8_t value, uint8_t channels);
int ReadNetworkName(int unit, int slot);
int WriteNetworkName(int unit, int slot);
int ReadOptionByte(int unit, int slot);
int WriteOptionByte(int unit, int slot);
int ReadCardInfoBlock(int unit, int slot);
int WriteCardInfoBlock(int unit, int slot);

// Gathers the service filters of the project's other filter cards and sends
// the first 64 triples (TS-ID, ON-ID, service id) in pages of three: 1 ok, 0
// when the gathering is refused or a page fails.
int WriteCollectedServiceFilters(int unit, int slot);
// Collects the project's output transport streams and sends them as NIT
// transport-stream entries: the number sent, or 0xFF on failure.
int SendTransportStreamList(int unit, int slot);

// A service of the card with its stream PIDs, for the PID-filter check.
struct CardService {
    uint16_t flags = 0;
    std::vector<uint16_t> pids;
};
// 1 go on, 0 stop (after the user's answer or an error box).
int CheckPidFilterConfiguration(int unit, int slot, const std::vector<CardService>* services);
// 1 supported, 0 not (or the identification failed).
int CheckRfLevelSupport(int unit, int slot);

// The network_name_descriptor of the project's network name into `out`
// (at least 70 bytes): its length.
int BuildNetworkNameDescriptor(uint8_t* out);

} // namespace bus
