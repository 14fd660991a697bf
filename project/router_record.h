#pragma once
// The parameter tables of the routing, service-filter, multi-input and encoder
// cards inside their ExtendedCardRecord. The routing tables are also the layout
// of the routing configuration files, so every size and offset is asserted.
// 16-bit fields hold the machine's little-endian order.
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/exchange_journal.h"
#include "project/field_store.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace project {

inline constexpr int kMaxFilterServices = 128;
inline constexpr int kMaxServiceComponents = 32;
inline constexpr int kMaxFilterPids = 255;
inline constexpr int kMaxPidRemaps = 255;
inline constexpr int kMaxServiceIdRemaps = 128;
inline constexpr int kMaxCaEntries = 16;
inline constexpr int kMaxCamServices = 32;
inline constexpr int kMaxQuadRRemaps = 16;

#pragma pack(push, 1)

struct FilterComponent {
    uint16_t field; // holds one byte
    uint8_t value;
    uint8_t unused;
};
struct FilterService {
    uint16_t serviceId;
    uint8_t flags; // low 7 bits: component count
    uint8_t unused;
    FilterComponent components[kMaxServiceComponents];
};
static_assert(sizeof(FilterService) == 132);

struct ServiceFilterTable {
    uint8_t mode; // bit 0: the input is routed to the output
    uint8_t unused1;
    uint16_t tsId;
    uint16_t onId;
    uint8_t count;
    uint8_t unused7;
    FilterService services[kMaxFilterServices];
};
static_assert(sizeof(ServiceFilterTable) == 16904);
static_assert(offsetof(ServiceFilterTable, count) == 6);
static_assert(offsetof(ServiceFilterTable, services) == 8);

struct PidFilterTable {
    uint8_t mode;
    uint8_t count;
    uint16_t pids[kMaxFilterPids];
};
static_assert(sizeof(PidFilterTable) == 512);

struct PidRemapTable {
    uint8_t count;
    uint8_t unused;
    uint16_t pairs[kMaxPidRemaps][2]; // old, new
};
static_assert(sizeof(PidRemapTable) == 1022);

struct ServiceIdRemapTable {
    uint8_t count;
    uint8_t unused;
    uint16_t pairs[kMaxServiceIdRemaps][2];
};
static_assert(sizeof(ServiceIdRemapTable) == 514);

struct CaPassList {
    uint8_t mode;
    uint8_t count;
    uint16_t caSystemIds[kMaxCaEntries];
};
static_assert(sizeof(CaPassList) == 34);

struct CaOperatorList {
    uint8_t count;
    uint8_t unused;
    uint16_t pairs[kMaxCaEntries][2]; // CA_system_ID, Operator_ID
};
static_assert(sizeof(CaOperatorList) == 66);

struct CamComponent {
    uint16_t field; // holds one byte
    uint16_t value;
    uint8_t byte;
    uint8_t four[4];
    uint8_t unused;
};
struct CamService {
    uint16_t serviceId;
    uint8_t flags; // low 7 bits: component count
    uint8_t unused;
    CamComponent components[kMaxServiceComponents];
};
static_assert(sizeof(CamService) == 324);

// One CAM service selection; the run-time CAM state has the same layout.
struct CamServiceTable {
    uint8_t mode;
    uint8_t unused1;
    uint16_t value2;
    uint16_t value4;
    uint8_t count;
    uint8_t unused7[261];
    CamService services[kMaxCamServices];
};
static_assert(sizeof(CamServiceTable) == 10636);
static_assert(offsetof(CamServiceTable, services) == 268);

struct QuadRRemapList {
    uint16_t value;
    uint16_t unused;
    uint32_t count;
    uint16_t entries[kMaxQuadRRemaps][3];
};
static_assert(sizeof(QuadRRemapList) == 104);

// Inputs and outputs 3 and 4 (entries of 1 and 2 are unused: those live in the
// card record). Words are packed BCD.
struct ExtInputEntry {
    uint16_t frequency;
    uint16_t symbolRate; // kS/s / 10
    uint8_t codeRate;
    uint8_t spare;
};
struct ExtOutputEntry {
    uint16_t frequency; // 0.1 MHz
    uint16_t symbolRate;
    uint8_t modulation; // in the high nibble
    uint8_t rfLevel;
};
static_assert(sizeof(ExtInputEntry) == 6 && sizeof(ExtOutputEntry) == 6);

struct OutputTextBlock {
    uint8_t settings[5]; // the output channel label
    char texts[9][21];
};
static_assert(sizeof(OutputTextBlock) == 194);

// The audio/video encoder cards' parameters.
struct EncoderBlock {
    char encoderServiceName[33];
    char encoderProviderName[33];
    uint8_t videoInput;     // 0 YPbPr, 1 CVBS, 2 HDMI
    int8_t audioLevel;      // dB, -16 ... +16
    uint16_t encoderFlags;  // bit 5 stereo, bit 6 always set, bit 7 scale to SD
    uint16_t systemBitrate; // kbit/s; below 1000: never set
    uint16_t audioBitrate;  // kbit/s
    uint16_t pmtPid;
    uint16_t videoPid;
    uint16_t audioPid;
    uint16_t pcrPid;
    uint16_t encoderServiceId;
};
static_assert(sizeof(EncoderBlock) == 84);
static_assert(offsetof(EncoderBlock, encoderFlags) == 68 && offsetof(EncoderBlock, encoderServiceId) == 82);

#pragma pack(pop)

// Positions in the record: the routing tables follow the 504-byte header, 16
// of each kind, index (output - 1) * 4 + (input - 1).
inline constexpr std::size_t kExtServiceFiltersOffset = kExtendedHeaderSize;
inline constexpr std::size_t kExtPidFiltersOffset =
    kExtServiceFiltersOffset + 16 * sizeof(ServiceFilterTable);
inline constexpr std::size_t kExtPidRemapsOffset = kExtPidFiltersOffset + 16 * sizeof(PidFilterTable);
inline constexpr std::size_t kExtServiceIdRemapsOffset = kExtPidRemapsOffset + 16 * sizeof(PidRemapTable);
inline constexpr std::size_t kExtCaPassOffset = kExtServiceIdRemapsOffset + 16 * sizeof(ServiceIdRemapTable);
inline constexpr std::size_t kExtCaOperatorOffset = kExtCaPassOffset + 16 * sizeof(CaPassList);
inline constexpr std::size_t kExtOutputTextsOffset = kExtOutputTableOffset + 4 * sizeof(ExtOutputEntry);
inline constexpr std::size_t kExtCamSelectionsOffset = kExtOutputTextsOffset + 4 * sizeof(OutputTextBlock);
// The four-input decoder cards' modulator blocks (40 bytes each); the
// parameter stream carries only their first eight bytes.
inline constexpr std::size_t kExtModulatorBlocksOffset =
    kExtCamSelectionsOffset + 16 * sizeof(CamServiceTable);
inline constexpr std::size_t kModulatorBlockSize = 40;
inline constexpr std::size_t kExtEncoderBlockOffset = kExtModulatorBlocksOffset + 4 * kModulatorBlockSize;
inline constexpr std::size_t kExtQuadRRemapsOffset = kExtendedRecordSize - 4 * sizeof(QuadRRemapList);

static_assert(kExtPidFiltersOffset == 270968);
static_assert(kExtPidRemapsOffset == 279160);
static_assert(kExtServiceIdRemapsOffset == 295512);
static_assert(kExtCaPassOffset == 303736);
static_assert(kExtCaOperatorOffset == 304280);
static_assert(kExtCaOperatorOffset + 16 * sizeof(CaOperatorList) == kExtInputTableOffset);
static_assert(kExtOutputTableOffset == 305360);
static_assert(kExtOutputTextsOffset == 305384);
static_assert(kExtEncoderBlockOffset + sizeof(EncoderBlock) <=
              kExtendedRecordSize - kExtendedTailSize - kCamInfoSize);
static_assert(kExtQuadRRemapsOffset >= kExtendedRecordSize - kExtendedTailSize);

// Fixed fields of the 504-byte header (output o and input i from 1).
namespace ext {
inline constexpr std::size_t kHeaderFlags = 0;    // bit 1: data came from a TLV card
inline constexpr std::size_t kConfiguration = 72; // six configuration bytes
inline constexpr std::size_t InputStreamTsId(int i) {
    return 8 + 8 * std::size_t(i - 1); // ON-ID at + 2
}
inline constexpr std::size_t OutputModeMark(int o) {
    return 36 + 8 * std::size_t(o - 1); // 32 bits; TS-ID at + 4, ON-ID at + 6
}
inline constexpr std::size_t InputSettings(int i) {
    return 78 + 2 * std::size_t(i - 1);
}
inline constexpr std::size_t InputKind(int i) {
    return 80 + 28 * std::size_t(i);
}
inline constexpr std::size_t InputTsId(int i) {
    return 82 + 28 * std::size_t(i); // inputs 3 and 4; ON-ID at + 2
}
inline constexpr std::size_t OutputFlags(int o) {
    return 192 + 8 * std::size_t(o); // 32-bit value at + 4
}
inline constexpr std::size_t RepetitionRates(int o) {
    return 232 + 24 * std::size_t(o - 1);
}
inline constexpr std::size_t SiConfiguration(int o) {
    return 328 + 44 * std::size_t(o - 1);
}
static_assert(InputKind(4) + 2 <= OutputFlags(1) && SiConfiguration(4) + 44 == kExtendedHeaderSize);
} // namespace ext

template <typename T> T& ExtTable(ExtendedCardRecord& e, std::size_t base, int index) {
    return *reinterpret_cast<T*>(e.bytes() + base + sizeof(T) * std::size_t(index));
}
inline int PairIndex(int output, int input) {
    return (output - 1) * 4 + (input - 1);
}
inline ServiceFilterTable& ServiceFilter(ExtendedCardRecord& e, int output, int input) {
    return ExtTable<ServiceFilterTable>(e, kExtServiceFiltersOffset, PairIndex(output, input));
}
inline PidFilterTable& PidFilter(ExtendedCardRecord& e, int output, int input) {
    return ExtTable<PidFilterTable>(e, kExtPidFiltersOffset, PairIndex(output, input));
}
inline PidRemapTable& PidRemap(ExtendedCardRecord& e, int output, int input) {
    return ExtTable<PidRemapTable>(e, kExtPidRemapsOffset, PairIndex(output, input));
}
inline ServiceIdRemapTable& ServiceIdRemap(ExtendedCardRecord& e, int output, int input) {
    return ExtTable<ServiceIdRemapTable>(e, kExtServiceIdRemapsOffset, PairIndex(output, input));
}
inline CaPassList& CaPass(ExtendedCardRecord& e, int output, int input) {
    return ExtTable<CaPassList>(e, kExtCaPassOffset, PairIndex(output, input));
}
inline CaOperatorList& CaOperator(ExtendedCardRecord& e, int output, int input) {
    return ExtTable<CaOperatorList>(e, kExtCaOperatorOffset, PairIndex(output, input));
}
inline CamServiceTable& CamSelection(ExtendedCardRecord& e, int output, int input) {
    return ExtTable<CamServiceTable>(e, kExtCamSelectionsOffset, PairIndex(output, input));
}
inline QuadRRemapList& QuadRRemap(ExtendedCardRecord& e, int output) {
    return ExtTable<QuadRRemapList>(e, kExtQuadRRemapsOffset, output - 1);
}
inline ExtInputEntry& ExtInput(ExtendedCardRecord& e, int input) {
    return ExtTable<ExtInputEntry>(e, kExtInputTableOffset, input - 1);
}
inline ExtOutputEntry& ExtOutput(ExtendedCardRecord& e, int output) {
    return ExtTable<ExtOutputEntry>(e, kExtOutputTableOffset, output - 1);
}
inline OutputTextBlock& OutputTexts(ExtendedCardRecord& e, int output) {
    return ExtTable<OutputTextBlock>(e, kExtOutputTextsOffset, output - 1);
}
inline uint8_t* ModulatorBlockBytes(ExtendedCardRecord& e, int output) {
    return e.bytes() + kExtModulatorBlocksOffset + kModulatorBlockSize * std::size_t(output - 1);
}
inline EncoderBlock& Encoder(ExtendedCardRecord& e) {
    return *reinterpret_cast<EncoderBlock*>(e.bytes() + kExtEncoderBlockOffset);
}
// The encoders (0x6E, 0x6F) keep their output's TS-ID and ON-ID in the card's
// lock identifiers as well: the network list takes them there. A read copies
// what the card told through the noting store.
inline void CopyEncoderStreamIds(int unit, int slot, FieldStore store = StorePlain) {
    const uint8_t* ids = Extended(unit, slot).bytes() + ext::OutputModeMark(1) + 4;
    store(unit, slot, Card(unit, slot).bytes() + card_field::kLockTsIdA, ids, 4);
    NoteDerivedFrom(unit, slot, {{ids, 4}}, [unit, slot] { CopyEncoderStreamIds(unit, slot); });
}

// The project-wide list of active service filters of the other filter cards
// (TS-ID, ON-ID, service_id), rebuilt before a router or service-filter write.
struct CollectedServiceFilter {
    uint16_t tsId;
    uint16_t onId;
    uint16_t serviceId;
};
inline constexpr int kMaxCollectedServiceFilters = 512;
struct CollectedServiceFilters {
    uint32_t count;
    CollectedServiceFilter entries[kMaxCollectedServiceFilters];
};
extern CollectedServiceFilters g_collectedServiceFilters;

} // namespace project
