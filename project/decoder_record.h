#pragma once
// The settings of the four-input decoder cards (types 0xC6 ... 0xCE) inside
// their ExtendedCardRecord, and the run-time records their card documents fill
// (signal quality, stream information, CAM state, hardware information, the
// decoder fields of the unit status block). None of the tables here is saved
// as bytes: the project file keeps the card's XML document and rebuilds them.
#include "project/bcd_conversions.h"
#include "project/project_record.h"
#include "project/signal_quality.h"

#include <cstddef>
#include <cstdint>

namespace project {

inline bool IsDecoderCardType(uint8_t type) {
    return type >= 0xC6 && type <= 0xCE;
}
// Decoder types with CAM slots and the format converter.
inline bool IsCamDecoderType(uint8_t type) {
    return type >= 0xCA && type <= 0xCD;
}
// Cable/terrestrial receivers (bandwidth and remote power instead of a symbol rate).
inline bool IsTerrestrialDecoderType(uint8_t type) {
    return type == 0xCC || type == 0xCD;
}

inline constexpr int kDecodersPerCard = 4;

#pragma pack(push, 1)

struct XmlDate {
    uint8_t day;
    uint8_t month;
    uint16_t year;
};
struct XmlTime {
    uint8_t hour;
    uint8_t minute;
};

// One analog output.
struct ModulatorBlock {
    uint16_t outFrequency; // outputs 3 and 4: packed BCD word, 0.1 MHz
    uint8_t norm;          // 0 PAL, otherwise SECAM
    uint8_t audioMode;     // 0 ... 6; bit 7 marks "switched" between two reads
    uint8_t audio1Deviation;
    uint8_t audio2Deviation;
    uint8_t parameterWord[2]; // kept by the parameter-stream dialect
    uint8_t audioModulation;
    uint8_t reserved9[7];
    double audio1Carrier; // MHz
    double audio2Carrier;
    int32_t audio1Level; // 0.1 dB
    int32_t audio2Level;
};
static_assert(sizeof(ModulatorBlock) == 40);
static_assert(offsetof(ModulatorBlock, audioModulation) == 8);
static_assert(offsetof(ModulatorBlock, audio1Carrier) == 16);
static_assert(offsetof(ModulatorBlock, audio1Level) == 32);

// Flag bits of DecoderBlock::flags.
enum DecoderFlags : uint32_t {
    kDecVpsOn = 1u << 0,
    kDecCniManual = 1u << 1,
    kDecTeletextOn = 1u << 2,
    kDecSubtitleOn = 1u << 3,
    kDecTestLine0 = 1u << 5, // CCIR 17; the five further lines follow
    kDecByPids = 1u << 13,
    kDecOsdOn = 1u << 14,
    kDecErrorTextOn = 1u << 15,
    kDecInputShift = 16, // 3 bits
    kDecCamShift = 29,   // 2 bits
    kDecOsdTimer = 1u << 31,
};

// One decoder.
struct DecoderBlock {
    uint32_t flags;
    uint16_t cni;
    uint8_t wssConv; // low nibble WSS mode, high nibble format conversion
    uint8_t reserved7;
    uint16_t testLineValue[6];
    uint16_t sid;
    uint16_t videoPid;
    uint16_t audio1Pid;
    uint16_t audio2Pid;
    uint16_t pcrPid;
    uint16_t teletextPid;
    char videoType[6];
    char audio1PidType[4];
    char audio2PidType[4];
    char serviceName[21];
    char audio1Lang[4]; // "   " = no such audio
    char audio1Type[4];
    char audio2Lang[4];
    char audio2Type[4];
    char subtitleLang[4];
    char osdText[128];
    uint8_t osdDirection;
    uint8_t osdYPos;
    uint8_t osdSpeed;
    uint8_t txtColour;
    uint8_t borderColour;
    uint8_t bkgColour;
    uint8_t txtAlpha;
    uint8_t borderAlpha;
    uint8_t bkgAlpha;
    uint8_t borderThickness;
    uint8_t reserved225;
    uint16_t errorTime;
    char errorText[128];
    uint8_t timeSyncSource; // first decoder's block only
    uint8_t reserved357;
    uint16_t period;
    uint16_t duration;
    XmlDate dateOn;
    XmlTime timeOn;
    XmlDate dateOff;
    XmlTime timeOff;
    uint8_t quality;
    uint8_t reserved375;
};
static_assert(sizeof(DecoderBlock) == 376);
static_assert(offsetof(DecoderBlock, testLineValue) == 8);
static_assert(offsetof(DecoderBlock, sid) == 20);
static_assert(offsetof(DecoderBlock, videoType) == 32);
static_assert(offsetof(DecoderBlock, serviceName) == 46);
static_assert(offsetof(DecoderBlock, audio1Lang) == 67);
static_assert(offsetof(DecoderBlock, osdText) == 87);
static_assert(offsetof(DecoderBlock, errorTime) == 226);
static_assert(offsetof(DecoderBlock, errorText) == 228);
static_assert(offsetof(DecoderBlock, period) == 358);
static_assert(offsetof(DecoderBlock, quality) == 374);

#pragma pack(pop)

// Where the extended record keeps them: after the input and output tables come
// four 194-byte output text blocks (the first five bytes are the output's
// channel label), sixteen 10636-byte CAM service selections, then the four
// modulator blocks and directly behind them the four decoder blocks.
inline constexpr std::size_t kExtOutputTextBlockOffset = kExtOutputTableOffset + 4 * kExtTableEntrySize;
inline constexpr std::size_t kExtOutputTextBlockSize = 194;
inline constexpr std::size_t kExtCamSelectionOffset = kExtOutputTextBlockOffset + 4 * kExtOutputTextBlockSize;
inline constexpr std::size_t kExtCamSelectionSize = 10636;
inline constexpr std::size_t kExtModulatorBlockOffset = kExtCamSelectionOffset + 16 * kExtCamSelectionSize;
inline constexpr std::size_t kExtDecoderBlockOffset =
    kExtModulatorBlockOffset + kDecodersPerCard * sizeof(ModulatorBlock);
static_assert(kExtOutputTextBlockOffset == 305384);
static_assert(kExtModulatorBlockOffset == 476336);
static_assert(kExtDecoderBlockOffset == 476496);
static_assert(kExtDecoderBlockOffset + kDecodersPerCard * sizeof(DecoderBlock) <=
              offsetof(ExtendedCardRecord, camInfo));
static_assert(kExtModulatorBlockOffset % alignof(double) == 0);

inline ModulatorBlock& Modulator(ExtendedCardRecord& ext, int output) {
    return reinterpret_cast<ModulatorBlock*>(ext.bytes() + kExtModulatorBlockOffset)[output];
}
inline DecoderBlock& Decoder(ExtendedCardRecord& ext, int decoder) {
    return reinterpret_cast<DecoderBlock*>(ext.bytes() + kExtDecoderBlockOffset)[decoder];
}

// Fields of the extended header used by these cards (input i, output o from 0).
inline constexpr std::size_t ExtSearchModeByte(int i) {
    return 72 + std::size_t(i);
}
inline constexpr std::size_t ExtInputFlagsWord(int i) {
    return 78 + 2 * std::size_t(i);
}
inline constexpr std::size_t ExtInputConnectionWord(int i) {
    return ExtInputEntryNameOffset(i) + kExtInputEntryNameSize;
}
inline constexpr std::size_t ExtInputTsIdWord(int i) {
    return ExtInputConnectionWord(i) + 2;
}
inline constexpr std::size_t ExtInputOnIdWord(int i) {
    return ExtInputConnectionWord(i) + 4;
}
inline constexpr std::size_t ExtOutputFlagsWord(int o) {
    return 200 + 8 * std::size_t(o);
}
static_assert(ExtInputConnectionWord(1) == 80 + 28 * 2);

// The unit status block's fields that these cards report. Per slot four
// valid marks (32-bit) from byte 0 and four status bytes from byte 128; per
// slot and decoder a status word and its valid mark; per unit the card clock's
// activation and last synchronisation.
inline constexpr std::size_t StatusValidMark(int slot, int k) {
    return 16 * std::size_t(slot) + 4 * std::size_t(k);
}
inline constexpr std::size_t StatusByte(int slot, int k) {
    return 128 + 4 * std::size_t(slot) + std::size_t(k);
}
inline constexpr std::size_t DecoderStatusWord(int slot, int d) {
    return 352 + 16 * std::size_t(slot) + 4 * std::size_t(d);
}
inline constexpr std::size_t DecoderStatusValid(int slot, int d) {
    return 480 + 4 * std::size_t(slot) + std::size_t(d);
}
inline constexpr std::size_t kDecoderActivationDate = 512; // char[12]
inline constexpr std::size_t kDecoderActivationTime = 524; // char[6]
inline constexpr std::size_t kDecoderSyncDate = 530;       // char[12]
inline constexpr std::size_t kDecoderSyncTime = 542;       // char[6]
static_assert(DecoderStatusWord(7, 3) + 4 <= DecoderStatusValid(0, 0));
static_assert(kDecoderSyncTime + 6 <= sizeof(UnitStatusBlock));

// One CAM slot: the flags byte (bit 4 a decoded service reports errors, bit 5
// module running, bit 6 module installed) in the place of the selection
// table's mode byte, the module name in its unused bytes.
struct CamStateRecord {
    uint8_t bytes[kExtCamSelectionSize];
    uint8_t& flags() { return bytes[0]; }
    char* moduleName() { return reinterpret_cast<char*>(bytes + 7); }
    static constexpr std::size_t kModuleNameSize = 260;
};

struct DecoderHardwareInfo {
    uint8_t tunerKind; // 5 combined cable/terrestrial tuner, 0 other
    uint8_t features;  // bit 5 AC-3 decoder, bit 7 CI interface
};

#pragma pack(push, 1)
struct StreamAudioEntry {
    char language[4];
    uint16_t pid;
    char type[4];
};
struct StreamSubtitleEntry {
    char language[4];
    uint8_t reserved[2];
};
struct StreamServiceEntry {
    uint16_t serviceId;
    uint16_t flags; // bits 0-1 input number + 1 modulo 4, bit 6 scrambled, bit 7 not TV
    char name[21];
    uint8_t audioCount;
    StreamAudioEntry audio[16];
    uint8_t subtitleCount;
    StreamSubtitleEntry subtitles[16];
    uint8_t reserved[9];
};
static_assert(sizeof(StreamServiceEntry) == 292);
struct StreamInfoTable {
    uint16_t tsId;
    uint16_t onId;
    uint32_t serviceCount;
    StreamServiceEntry services[128];
};
static_assert(sizeof(StreamInfoTable) == 8 + 128 * 292);
#pragma pack(pop)

extern CamStateRecord g_camState[2];
extern DecoderHardwareInfo g_decoderHardwareInfo;
// Supplied (and cleared) by the page that asks for stream information; null
// while none asks.
extern StreamInfoTable* g_streamInfoTable;

} // namespace project
