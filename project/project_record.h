#pragma once
// The project: one statically allocated record that lives as long as the
// program. Dialogs read and write its fields in place. Where a record goes to
// the project file as it is, its byte layout is the file format; every size and
// every fixed offset is asserted below.
#include "project/record_words.h"

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are stored little-endian");

namespace project {

inline constexpr int kMaxUnits = 20;
inline constexpr int kSlotsPerUnit = 8;
inline constexpr int kMaxSplitters = 20;
inline constexpr int kCardPositions = kMaxUnits * kSlotsPerUnit;
inline constexpr int kOutputStreamEntries = 120;
inline constexpr int kOutputSegmentCount = 24;
inline constexpr uint8_t kFormatVersion = 86;
inline constexpr uint8_t kNoOwnBusAddress = 241;

#pragma pack(push, 1)

struct ProjectHeader {
    uint8_t formatVersion;
    char customerName1[31];
    char customerName2[31];
    char customerStreet[31];
    char customerCity[31];
    uint8_t reserved125[3];
    int32_t unitCount;
    int32_t busControllerPresent;
    char modemCallNumber[21];
    char identificationCode[9];
    uint8_t busAddress[kMaxUnits];
    uint8_t reserved186[2];
    uint8_t nitOptions;
    uint8_t reserved189[3];
    int32_t networkId; // network_id in a 32-bit slot
    char networkName[51];
    uint8_t modemPort;
    uint8_t channelOverviewPlacement;
    uint8_t reserved249;
    uint16_t channelOverviewRect[4]; // left, top, width, height
    uint8_t unitWindowPlacement;     // bit 7: stored; bits 0-6: unit shown
    uint8_t reserved259;
    uint16_t unitWindowRect[4];
    uint8_t reserved268[8];
    uint8_t splitterCount;
    uint8_t writePasswordSet;
    char writePassword[7];
    uint8_t reserved285;
    uint16_t nitPid; // PID the NIT is taken from
    uint8_t nitParams[3];
    uint8_t reserved291;
    uint8_t staticNetworkEntries[112][4];
    char controllerIp[16];
    int32_t controlByTcpIp;
    char tvNormName[21];
    char controllerUser[16];
    char controllerPasswordSaved[16];
    uint8_t reserved813[3];
    int32_t savePassword;
    uint32_t projectId;
};
static_assert(sizeof(ProjectHeader) == 824);
static_assert(offsetof(ProjectHeader, customerName2) == 32);
static_assert(offsetof(ProjectHeader, customerStreet) == 63);
static_assert(offsetof(ProjectHeader, customerCity) == 94);
static_assert(offsetof(ProjectHeader, unitCount) == 128);
static_assert(offsetof(ProjectHeader, busControllerPresent) == 132);
static_assert(offsetof(ProjectHeader, modemCallNumber) == 136);
static_assert(offsetof(ProjectHeader, identificationCode) == 157);
static_assert(offsetof(ProjectHeader, busAddress) == 166);
static_assert(offsetof(ProjectHeader, nitOptions) == 188);
static_assert(offsetof(ProjectHeader, networkId) == 192);
static_assert(offsetof(ProjectHeader, networkName) == 196);
static_assert(offsetof(ProjectHeader, modemPort) == 247);
static_assert(offsetof(ProjectHeader, channelOverviewPlacement) == 248);
static_assert(offsetof(ProjectHeader, channelOverviewRect) == 250);
static_assert(offsetof(ProjectHeader, unitWindowPlacement) == 258);
static_assert(offsetof(ProjectHeader, unitWindowRect) == 260);
static_assert(offsetof(ProjectHeader, splitterCount) == 276);
static_assert(offsetof(ProjectHeader, writePasswordSet) == 277);
static_assert(offsetof(ProjectHeader, writePassword) == 278);
static_assert(offsetof(ProjectHeader, nitPid) == 286);
static_assert(offsetof(ProjectHeader, nitParams) == 288);
static_assert(offsetof(ProjectHeader, staticNetworkEntries) == 292);
static_assert(offsetof(ProjectHeader, controllerIp) == 740);
static_assert(offsetof(ProjectHeader, controlByTcpIp) == 756);
static_assert(offsetof(ProjectHeader, tvNormName) == 760);
static_assert(offsetof(ProjectHeader, controllerUser) == 781);
static_assert(offsetof(ProjectHeader, controllerPasswordSaved) == 797);
static_assert(offsetof(ProjectHeader, savePassword) == 816);
static_assert(offsetof(ProjectHeader, projectId) == 820);

struct SatInputEntry {
    char satelliteName[16]; // "open" when not assigned
    uint8_t inputData[4];
    char polarisation; // 'h', 'H', 'v' or 'V'
    char lnbFrequency[6];
    uint8_t reserved;
};
static_assert(sizeof(SatInputEntry) == 28);

// The two channels of a twin card.
enum class Channel : uint8_t { A, B };

// Where a field of the card record lies: channel A's position and channel B's
// copy (-1: the field belongs to channel A or to the card), each of `size`
// bytes; element i of a list lies i * stride further on. The distance from A
// to B differs between fields, so each field states both.
template <typename T> struct CardField {
    int a;
    int b = -1;
    int size = int(sizeof(T));
    int stride = int(sizeof(T));
    constexpr int At(Channel channel = Channel::A, int i = 0) const {
        return (channel == Channel::A ? a : b) + i * stride;
    }
};
using ByteField = CardField<uint8_t>;  // a byte, or an area of `size` bytes
using WordField = CardField<uint16_t>; // 16-bit little-endian
using TextField = CardField<char>;     // zero-terminated text in `size` bytes

// One slot. The common head has members; every field (project/card_record_fields.h
// names them) is reached through byte(), word(), text() and area().
struct CardRecord {
    char programNameA[21];
    char outputChannel[5];
    uint8_t cardType; // 0 unknown, 1 no card
    uint8_t inputFrequencyA[2];
    uint8_t channelFlagsA;
    uint8_t area30[6];
    uint8_t outputFrequencyA[2];
    uint8_t inputNumberA;
    uint8_t cardSubtype;
    uint8_t inputSymbolRateA[2];
    uint8_t codeRateA;
    uint8_t area43;
    uint8_t outputSymbolRateA[2];
    uint8_t area46[349];
    uint8_t deviceParamsStored;
    uint8_t area396[410];
    char programNameB[21]; // channel B mirrors channel A at +806
    char outputChannelB[5];
    uint8_t area832[784];

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }

    uint8_t& byte(ByteField f, Channel channel = Channel::A, int i = 0) { return bytes()[f.At(channel, i)]; }
    uint8_t byte(ByteField f, Channel channel = Channel::A, int i = 0) const {
        return bytes()[f.At(channel, i)];
    }
    uint16_t word(WordField f, Channel channel = Channel::A, int i = 0) const {
        return Word(bytes() + f.At(channel, i));
    }
    void setWord(WordField f, uint16_t value, Channel channel = Channel::A, int i = 0) {
        SetWord(bytes() + f.At(channel, i), value);
    }
    char* text(TextField f, Channel channel = Channel::A, int i = 0) {
        return reinterpret_cast<char*>(bytes() + f.At(channel, i));
    }
    const char* text(TextField f, Channel channel = Channel::A, int i = 0) const {
        return reinterpret_cast<const char*>(bytes() + f.At(channel, i));
    }
    // The bytes of a field, for copies and clears of whole areas.
    template <typename T> uint8_t* area(CardField<T> f, Channel channel = Channel::A, int i = 0) {
        return bytes() + f.At(channel, i);
    }
    template <typename T> const uint8_t* area(CardField<T> f, Channel channel = Channel::A, int i = 0) const {
        return bytes() + f.At(channel, i);
    }
};
static_assert(sizeof(CardRecord) == 1616);
static_assert(offsetof(CardRecord, outputChannel) == 21);
static_assert(offsetof(CardRecord, cardType) == 26);
static_assert(offsetof(CardRecord, inputFrequencyA) == 27);
static_assert(offsetof(CardRecord, channelFlagsA) == 29);
static_assert(offsetof(CardRecord, outputFrequencyA) == 36);
static_assert(offsetof(CardRecord, inputNumberA) == 38);
static_assert(offsetof(CardRecord, cardSubtype) == 39);
static_assert(offsetof(CardRecord, inputSymbolRateA) == 40);
static_assert(offsetof(CardRecord, codeRateA) == 42);
static_assert(offsetof(CardRecord, outputSymbolRateA) == 44);
static_assert(offsetof(CardRecord, deviceParamsStored) == 395);
static_assert(offsetof(CardRecord, programNameB) == 806);
static_assert(offsetof(CardRecord, outputChannelB) == 827);

struct BaseUnitRecord {
    uint8_t unitType; // 0 Q-5, 1 W16, 2 Q-8, 3 P1, 4 Q-2 twin, 16 external
    uint8_t lnbPower;
    uint8_t reserved2[2];
    SatInputEntry satInputs[16];
    uint8_t unitOptionFlags;
    char unitDescription[17];
    uint8_t unitSettings[164];
    CardRecord cards[kSlotsPerUnit];
    uint8_t multiswitchData[56];
    uint8_t reserved13618[2];
};
inline constexpr std::size_t kUnitSavedHead = 636; // bytes of the unit saved before its cards
static_assert(sizeof(BaseUnitRecord) == 13620);
static_assert(offsetof(BaseUnitRecord, satInputs) == 4);
static_assert(offsetof(BaseUnitRecord, unitOptionFlags) == 452);
static_assert(offsetof(BaseUnitRecord, unitDescription) == 453);
static_assert(offsetof(BaseUnitRecord, unitSettings) == 470);
static_assert(offsetof(BaseUnitRecord, cards) == 634);
static_assert(offsetof(BaseUnitRecord, multiswitchData) == 13562);

inline constexpr uint8_t kUnitTypeQ5 = 0;
inline constexpr uint8_t kUnitTypeW16 = 1;
inline constexpr uint8_t kUnitTypeQ8 = 2;
inline constexpr uint8_t kUnitTypeP1 = 3;
inline constexpr uint8_t kUnitTypeQ2Twin = 4;
inline constexpr uint8_t kUnitTypeExternal = 16;

// The slots a unit type has.
constexpr int SlotsOfUnitType(uint8_t unitType) {
    switch (unitType) {
    case kUnitTypeP1:
        return 1;
    case kUnitTypeQ2Twin:
        return 2;
    case kUnitTypeQ5:
        return 5;
    default:
        return kSlotsPerUnit;
    }
}
// Units whose cards choose between the X and Y inputs (two bits of the
// channel flags) instead of an input number.
constexpr bool HasXyInputs(uint8_t unitType) {
    return unitType == kUnitTypeQ5 || unitType == kUnitTypeQ2Twin;
}

// The extended area of one card position. The project file keeps the header
// and the CAM information as raw bytes; the tables in between are exchanged as
// tag/length/value items and XML documents by the card dialects.
inline constexpr std::size_t kExtendedRecordSize = 479928;
inline constexpr std::size_t kExtendedHeaderSize = 504;
inline constexpr std::size_t kCamInfoSize = 1408;
inline constexpr std::size_t kExtendedTailSize = 512;
struct ExtendedCardRecord {
    uint8_t header[kExtendedHeaderSize];
    uint8_t tables[kExtendedRecordSize - kExtendedHeaderSize - kCamInfoSize - kExtendedTailSize];
    uint8_t camInfo[kCamInfoSize];
    uint8_t tail[kExtendedTailSize];

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};
static_assert(sizeof(ExtendedCardRecord) == kExtendedRecordSize);
static_assert(kMaxUnits * kSlotsPerUnit * sizeof(ExtendedCardRecord) / kMaxUnits == 3839424);

inline constexpr int kTimeSharedEntries = 10;
inline constexpr int kTimeSharedSwitchings = 6;

struct BusControllerRecord {
    uint8_t modemType;      // 0 analog, 1 GSM, 2 IP gateway (with controller type 2)
    uint8_t controllerType; // 0-3: ZL 1 to ZL 4
    uint8_t ringsIndex;     // answers after ringsIndex + 1 rings
    char identificationCode[9];
    char simPin[7];
    char infoText1[31];
    char smsNumbers[3][21];
    uint8_t alarmFlags; // bit 0 hardware, bit 1 input signal, bit 2 temperature
    uint8_t temperatureLimit;
    uint8_t timeReferenceAddress;
    uint8_t timeReferenceSlot;
    uint8_t reserved117;
    // Per entry six switchings of 4 bytes: bus address, slot, minutes of the
    // day (16 bits, little-endian).
    uint8_t timeShared[kTimeSharedEntries][kTimeSharedSwitchings][4];
    char infoText2[31];
    char emailNumber[21];
    char emailAddresses[3][33];
    uint8_t reserved509;

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};
static_assert(sizeof(BusControllerRecord) == 510);
static_assert(offsetof(BusControllerRecord, identificationCode) == 3);
static_assert(offsetof(BusControllerRecord, simPin) == 12);
static_assert(offsetof(BusControllerRecord, infoText1) == 19);
static_assert(offsetof(BusControllerRecord, smsNumbers) == 50);
static_assert(offsetof(BusControllerRecord, alarmFlags) == 113);
static_assert(offsetof(BusControllerRecord, timeReferenceAddress) == 115);
static_assert(offsetof(BusControllerRecord, timeShared) == 118);
static_assert(offsetof(BusControllerRecord, infoText2) == 358);
static_assert(offsetof(BusControllerRecord, emailNumber) == 389);
static_assert(offsetof(BusControllerRecord, emailAddresses) == 410);

struct SplitterRecord {
    uint8_t busAddress; // 31-50
    uint8_t configuration[71];
};
static_assert(sizeof(SplitterRecord) * kMaxSplitters == 1440);

struct UnitIdentSlot {
    uint8_t cardType;
    uint8_t hardwareVersion;
    uint8_t cardVersion; // software version, packed BCD
    uint8_t optionLetter;
    uint8_t reserved;
};
struct UnitIdentRecord {
    uint8_t firmwareVersion[2];
    uint8_t reserved[4];
    UnitIdentSlot cards[kSlotsPerUnit]; // slots 1-8
};
static_assert(sizeof(UnitIdentRecord) == 46);
static_assert(sizeof(UnitIdentRecord) * kMaxUnits == 920);

struct UnitStatusBlock {
    // Card status words from byte 128, 4 per slot; project/unit_status.h
    // places the rest. Never saved, so its size is free: 600 bytes could not hold
    // the decoder-card fields beside the replacement marks.
    uint8_t bytes[680];
};
static_assert(sizeof(UnitStatusBlock) == 680);

struct OutputSegmentNames {
    char names[kOutputSegmentCount][31];
};
static_assert(sizeof(OutputSegmentNames) == 744);

struct OutputSegmentAssignment {
    uint8_t bytes[6560];
};
static_assert(sizeof(OutputSegmentAssignment) == 6560);

#pragma pack(pop)

// Natural layout (not saved): 120 of these make the output stream table.
struct OutputStreamEntry {
    char name[21];
    uint32_t tsid;
    uint32_t onid;
    uint8_t freqHigh;
    uint8_t freqLow;
    uint8_t freq10k;
    uint8_t srHigh;
    uint8_t srLow;
    uint8_t modulation;
    uint8_t busAddress;
    uint8_t outputId;
    uint8_t cardType;
};
static_assert(sizeof(OutputStreamEntry) == 44);
static_assert(offsetof(OutputStreamEntry, tsid) == 24);
static_assert(offsetof(OutputStreamEntry, freqHigh) == 32);

// One program of a unit's satellite program list (256 bytes, zero-filled).
struct UnitProgramEntry {
    uint8_t bytes[256];
};
inline constexpr int kMaxUnitPrograms = 600;

// The card positions whose extended record still holds what an earlier
// project left there: a load marks the records the project before used, and
// each is cleared when it is first reached (every way to a record goes
// through ExtendedArea), so that a load costs what the new project uses rather
// than reading through every record the old one used.
extern bool extendedRecordStale[kCardPositions];
void ClearStaleExtendedRecord(int position);

struct ExtendedArea {
    ExtendedCardRecord& operator[](std::size_t position) {
        if (extendedRecordStale[position]) ClearStaleExtendedRecord(int(position));
        return records[position];
    }
    ExtendedCardRecord records[kCardPositions];
};

struct ProjectRecord {
    ProjectHeader header;
    BaseUnitRecord units[kMaxUnits];
    BusControllerRecord busController;
    SplitterRecord splitters[kMaxSplitters];
    OutputSegmentNames segmentNames;
    OutputSegmentAssignment segmentAssignment;
    UnitIdentRecord unitIdent[kMaxUnits];
    UnitStatusBlock unitStatus[kMaxUnits];
    OutputStreamEntry outputStreams[kOutputStreamEntries];
    int outputStreamCount;
    // The largest part, last, so that it starts on a page of its own.
    alignas(4096) ExtendedArea extended;

    ExtendedCardRecord& extendedFor(int unit, int slot) {
        return extended[std::size_t(unit * kSlotsPerUnit + slot)];
    }
};

// The one project of the program.
extern ProjectRecord g_project;

inline ProjectHeader& Header() {
    return g_project.header;
}
inline BaseUnitRecord& Unit(int unit) {
    return g_project.units[unit];
}
inline CardRecord& Card(int unit, int slot) {
    return g_project.units[unit].cards[slot];
}
// The card positions whose extended record may hold data since it was last
// cleared. Every use of a record goes through Extended(), which marks it, so
// that a load clears (marks stale) what was used instead of the whole 92 MB
// area.
extern bool extendedRecordUsed[kCardPositions];

// While a save works out what a reload of one card's sections leaves, that
// card's extended record is a scratch record (position -1: none).
struct ExtendedStandIn {
    int position = -1;
    ExtendedCardRecord* record = nullptr;
};
extern ExtendedStandIn extendedStandIn;

inline ExtendedCardRecord& Extended(int unit, int slot) {
    const int position = unit * kSlotsPerUnit + slot;
    if (position == extendedStandIn.position) return *extendedStandIn.record;
    extendedRecordUsed[position] = true;
    return g_project.extended[std::size_t(position)];
}
inline BusControllerRecord& BusController() {
    return g_project.busController;
}

// File New: the state of a fresh project, in place.
void ResetProject();

// Zeroes a range. Whole pages in the middle are handed back to the system
// (they read as zero again and cost no memory until written).
void ClearMemory(void* begin, std::size_t size);
// Zeroes a range by writing only the parts that are not zero yet; its pages
// stay. For a range that is filled and cleared again and again: a page handed
// back costs a fault each time it is touched again, which on some machines
// costs more than reading the page.
void ClearWrittenMemory(void* begin, std::size_t size);

} // namespace project
