#pragma once
// Named positions inside a CardRecord for the card families that the classic
// sub-commands read and write. Different families use overlapping positions;
// a name says what the byte means for the families that use it.
#include "project/project_record.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace project::card_field {

// Integers of the record are 16-bit little-endian.
inline uint16_t Word(const CardRecord& card, int offset) {
    return project::Word(card.bytes() + offset);
}
inline void SetWord(CardRecord& card, int offset, uint16_t value) {
    project::SetWord(card.bytes() + offset, value);
}

// The fields of both channels: card.byte(kChannelFlags, Channel::B),
// card.word(kProgramFilterPids, channel, i), card.text(kServiceNames, channel, i).
// BCD pairs are two bytes, low pair first: card.byte(kOutputFrequency, channel, 1)
// is the high pair.
inline constexpr TextField kProgramName{0, 806, 21, 21};
inline constexpr TextField kOutputChannel{21, 827, 5, 5};
inline constexpr ByteField kCardType{26};
inline constexpr ByteField kInputFrequency{27, 833, 2, 1};
inline constexpr ByteField kChannelFlags{29, 835};        // bit 4: output off (kChannelOutputOff)
inline constexpr ByteField kVideoLevel{30, 836};          // decoder cards; sound carrier 1 of analog cards
inline constexpr ByteField kSoundCarrier1{30, 836, 2, 1}; // analog cards, BCD pair
inline constexpr ByteField kSoundCarrier2{32, 838, 2, 1};
inline constexpr ByteField kServiceFlags{32, 838};
inline constexpr ByteField kAudioMode{34, 840};
// FM program cards keep the flag byte (bit 7 off) of a channel's program here.
inline constexpr ByteField kFmChannelProgramFlags{34, 840};
inline constexpr ByteField kAudioDeviation{35, 841};
inline constexpr ByteField kChannelSettings{30, 836, 6, 1}; // +30..+35 together
// The four-channel card 0x58: flags and output frequency (BCD pair) of channel
// C in channel A's half and of channel D in channel B's half.
inline constexpr ByteField kExtraChannelFlags{30, 836};
inline constexpr ByteField kExtraChannelFrequency{32, 838, 2, 1};
inline constexpr ByteField kOutputFrequency{36, 848, 2, 1};
inline constexpr ByteField kInputIndex{38, 850};
inline constexpr ByteField kCardSubtype{39};
inline constexpr ByteField kInputSymbolRate{40, 842, 2, 1};
inline constexpr ByteField kCodeRate{42, 844};
inline constexpr ByteField kModulation{43, 845};
inline constexpr ByteField kOutputSymbolRate{44, 846, 2, 1};
inline constexpr ByteField kTvNorm{45, 847};               // decoder and converter cards
inline constexpr TextField kServiceNames{46, 852, 21, 21}; // nine
inline constexpr int kServiceNameCount = 9;
inline constexpr WordField kProgramFilterPids{236, 1042}; // four
inline constexpr WordField kLockTsId{244, 1050};
inline constexpr WordField kLockOnId{246, 1052};
inline constexpr ByteField kLockIds{244, 1050, 4, 1}; // TS-ID and ON-ID together
inline constexpr ByteField kCaDescriptorFlags{261};
inline constexpr WordField kCaSystemId{262, 1058};
inline constexpr WordField kOperatorId{264, 1060};
inline constexpr WordField kPidOptionList{266, 1062}; // pidDropListA / pidPassListB, ten
inline constexpr ByteField kFmProgram{286, -1, 4, 4}; // FM program k = 0-7; bit 7 of its first byte: off
inline constexpr ByteField kHardwareFlags{320};       // type 0x58: bit 0 newer hardware
inline constexpr ByteField kInfoBlockValid{395};
inline constexpr ByteField kCardInfo{396, -1, 10, 1};
// Inside the card information block: the RF level of channel A at +396 and of
// channel B at +401, each followed by the levels, tilts or offsets of the type.
inline constexpr ByteField kLevels{396, 401, 5, 1};
inline constexpr ByteField kStreamInfo{406, 1132, 8, 1};
inline constexpr TextField kCurrentService{852, 936, 21, 21};
inline constexpr TextField kSubtitleText{873, 957, 21, 21};
inline constexpr TextField kAudioText{894, 978, 21, 21};
inline constexpr TextField kAudio2Text{915, 999, 21, 21};
inline constexpr ByteField kSettingsBlocks{1082, -1, 25, 25}; // blocks 1 and 2 (kSettingsBlock1/2)
inline constexpr ByteField kSoundStandardBlock{1140, -1, 15, 1};
inline constexpr ByteField kSoundStandardRead{1160};
inline constexpr ByteField kOptionBlocksRead{1161};

static_assert(kProgramName.At(Channel::B) == offsetof(CardRecord, programNameB));
static_assert(kOutputChannel.At(Channel::B) == offsetof(CardRecord, outputChannelB));
static_assert(kCardType.a == offsetof(CardRecord, cardType));
static_assert(kChannelFlags.a == offsetof(CardRecord, channelFlagsA));
static_assert(kOutputFrequency.a == offsetof(CardRecord, outputFrequencyA));
static_assert(kInputSymbolRate.a == offsetof(CardRecord, inputSymbolRateA));
static_assert(kInfoBlockValid.a == offsetof(CardRecord, deviceParamsStored));
static_assert(kServiceNames.At(Channel::A, kServiceNameCount) == kProgramFilterPids.a - 1);
static_assert(kServiceNames.At(Channel::B, kServiceNameCount) <= int(sizeof(CardRecord)));

inline constexpr int kChannelFlagsA = 29; // bit 4: channel B lock check off
inline constexpr int kProgramNameA = 0;
inline constexpr int kProgramNameB = 806;
inline constexpr int kProgramNameSize = 21;

// Sub-command PID sets (0x10/0x11, 0x21/0x22)
inline constexpr int kPidSetA = 236; // four words
inline constexpr int kPidSetB = 1042;
inline constexpr int kPidValuesA = 752; // ten words
inline constexpr int kPidValuesB = 1562;
// Paged ten-word blocks of 0x12/0x13
inline constexpr int kPageValuesA = 266;
inline constexpr int kPageValuesB = 1062;
// Blocks of 0x22/0x23 and 0x24/0x25
inline constexpr int kSettingsBlock1 = 1082;
inline constexpr int kSettingsBlock2 = 1107;
inline constexpr int kSettingsBlockSize = 25;
// Output options of 0x43/0x44
inline constexpr int kOutputOptions = 261;
inline constexpr int kOutputWord1 = 262;
inline constexpr int kOutputWord2 = 264;
inline constexpr int kOutputWord3 = 1058;
inline constexpr int kOutputWord4 = 1060;
// Twin-card block of 0xA0/0xA1, in the order the card sends it
inline constexpr int kTwinBlock[7] = {254, 256, 255, 258, 257, 259, 260};
inline constexpr int kCardBlock15 = 1140; // 0xAA/0xAB, 15 bytes
// RDS (0xB0-0xB3)
inline constexpr int kRdsPiCodeA = 268;
inline constexpr int kRdsPiCodeB = 1064;
inline constexpr int kRdsWordA = 266;
inline constexpr int kRdsWordB = 1062;
inline constexpr int kRdsNameA = 915;
inline constexpr int kRdsNameB = 936;
inline constexpr int kRdsNameBDual = 1020; // 0xDA, 0xDB
inline constexpr int kRdsNameSize = 8;
// 0x11/0x91 and 0x12/0x92 parameter blocks (internal codes 0xFF11, 0xFF12)
inline constexpr int kTunerBlockA = 406;
inline constexpr int kTunerBlockB = 1132;
inline constexpr int kTunerExtraA = 414;
inline constexpr int kTunerExtraB = 1213;

// Programme slots of the transmodulator families (slot i = 0-7)
inline constexpr int kSlotSettings = 1082;      // 5 bytes per slot
inline constexpr int kSlotSettingsExtra = 1163; // 2 bytes per slot
inline constexpr int kAuxBlock = 294;
inline constexpr int kAuxBlockSize = 24;
inline constexpr int kSlotServiceA = 622; // word per slot
inline constexpr int kSlotServiceB = 1432;
inline constexpr int kSlotName = 46;        // 21 bytes per slot
inline constexpr int kSlotExtraByte = 786;  // word per slot, one byte travels
inline constexpr int kSlotText = 852;       // 16 characters in 21 bytes per slot
inline constexpr int kSlotExtraWord1 = 754; // word per slot, 4 bytes apart
inline constexpr int kSlotExtraWord2 = 752;

// Paged lists: count word, then the values
struct ListArea {
    int count;
    int values;
    int capacity; // values (pairs for remap lists) the area holds
};
inline constexpr ListArea kServiceFilterA{620, 622, 64};
inline constexpr ListArea kServiceFilterB{1430, 1432, 64};
inline constexpr ListArea kPidDropList{554, 556, 32};
inline constexpr ListArea kPidPassList{1364, 1366, 32}; // barker
inline constexpr ListArea kPidRemapList{750, 752, 8};   // pairs
inline constexpr ListArea kPidRemapBarker{1560, 1562, 8};
inline constexpr ListArea kCaSystemIdsA{784, 786, 10};
inline constexpr ListArea kCaSystemIdsB{1594, 1596, 10};

inline constexpr int kBarkerSiFlags = 1363;
inline constexpr int kLockTsIdA = 244;
inline constexpr int kLockOnIdA = 246;
inline constexpr int kLockTsIdB = 1050;
inline constexpr int kLockOnIdB = 1052;
inline constexpr int kOptionByte = 1162;
inline constexpr int kCardInfoBlock = 396;
inline constexpr int kCardInfoBlockSize = 10;

} // namespace project::card_field
