#pragma once
// Run-time tables that the card status, online pages and signal-quality
// dialogs show: filled from the cards' answers, never saved.
#include "project/router_record.h"
#include "project/signal_quality.h"

#include <cstdint>

namespace project {

inline constexpr int kOnlineServices = 128;
inline constexpr int kOnlineStreamsPerService = 64;
inline constexpr int kOnlineEmmEntries = 16;
inline constexpr int kInputPids = 512;
inline constexpr int kDataRatePids = 513;
inline constexpr int kDataRates = 512;

#pragma pack(push, 1)

struct OnlineStreamEntry {
    uint16_t streamType; // 256 PMT, 257 PCR, 258 ECM, 240-243 the card's own
    uint8_t index;       // among earlier entries of the same type
    uint16_t pid;
    uint16_t caSystemId; // ECM entries
    char language[4];
    uint32_t scrambled;
    uint8_t reserved[45];
};
static_assert(sizeof(OnlineStreamEntry) == 60);

struct OnlineService {
    char name[72];
    uint16_t serviceId;
    uint16_t serviceType;
    uint32_t scrambled;
    uint32_t streamCount;
    OnlineStreamEntry streams[kOnlineStreamsPerService];
};
static_assert(sizeof(OnlineService) == 3924);

// What the card sees at one input.
struct OnlineStreamInfo {
    uint8_t flags; // bit 0 information present, bit 1 input not ready
    uint8_t present;
    uint16_t tsId;
    uint16_t onId;
    uint8_t reserved6[2];
    uint32_t emmCount;
    uint16_t emm[kOnlineEmmEntries][2]; // CA_system_ID, EMM PID
    uint32_t serviceCount;              // 129: more than 128
    uint8_t reserved80[20];
    OnlineService services[kOnlineServices];
};
static_assert(sizeof(OnlineStreamInfo) == 502372);

struct InputPidEntry {
    uint16_t pid;
    uint8_t reserved[58];
};
struct InputPidList {
    uint8_t flags;
    uint8_t reserved[7];
    uint32_t count; // 513: more than 511
    InputPidEntry entries[kInputPids];
};
static_assert(sizeof(InputPidList) == 30732);

struct DataRateTable {
    uint16_t pidCount;
    uint16_t pids[kDataRatePids];
    uint16_t rates[kDataRates];
};
static_assert(sizeof(DataRateTable) == 2052);
static_assert(offsetof(DataRateTable, rates) == 1028);

#pragma pack(pop)

// The service filter's CAM slot as its status answer reports it: the current
// descrambling selection, the module name in the unused bytes behind the
// first seven. (The decoders' CAM slots are `CamStateRecord`, read as XML.)
using OnlineCamState = CamServiceTable;
inline char* CamModuleName(OnlineCamState& r) {
    return reinterpret_cast<char*>(r.unused7);
}

// Per output 1-4 and input 1-4: [(output - 1) * 4 + input - 1].
struct OnlineTables {
    OnlineStreamInfo streamInfo[16];
    InputPidList inputPids[16];
    DataRateTable dataRates[4];
    PidRemapTable pidRemapState[16];
    OnlineCamState camState[2];
};
extern OnlineTables g_online;

// Set by the online pages before each stream-information read: the card's
// firmware is new enough for the extended service information.
extern int extendedStreamInfo;

} // namespace project
