#pragma once
// The router's plan in the extended card record of the current card: the
// hardware configuration, the per-input and per-output settings of the
// 504-byte header, and the output-presence rules the pages share. Outputs and
// inputs count from 0 (A) here; the routing tables themselves are reached
// through project/router_record.h.
#include "project/card_record_fields.h"
#include "project/field_store.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"

#include <QString>
#include <cstddef>
#include <cstdint>

namespace routing {

// Positions in the header of the extended record.
inline constexpr std::size_t kInputType = 72; // + input (A, B); low nibble 0 DVB-S2, 4 ASI, 5 multi-standard
inline constexpr std::size_t kGlobalOtherProcessing = 74;
inline constexpr std::size_t kAsiMode = 75;
inline constexpr std::size_t kBypassInput = 76; // + 0 output C, + 1 output D
inline constexpr std::size_t InputStreamTsId(int i) {
    return 8 + 8 * std::size_t(i); // ON-ID at + 2
}
inline constexpr std::size_t OutputTsIdentity(int o) {
    return 36 + 8 * std::size_t(o); // 32-bit manual flag; TS-ID at + 4, ON-ID at + 6
}
inline constexpr std::size_t InputEnabled(int i) {
    return 78 + 2 * std::size_t(i);
}
inline constexpr std::size_t InputBlockName(int i) {
    return 86 + 28 * std::size_t(i); // 21 bytes
}
inline constexpr std::size_t InputBlockTsId(int i) {
    return 86 + 28 * std::size_t(i) + 24; // ON-ID at + 2
}
inline constexpr std::size_t OutputSettings(int o) {
    return 200 + 8 * std::size_t(o); // u16 flags; int32 maximum rate (kbit/s) at + 4
}
inline constexpr std::size_t RepetitionRates(int o) {
    return 232 + 24 * std::size_t(o);
}
inline constexpr std::size_t SiConfig(int o) {
    return 328 + 44 * std::size_t(o);
}
static_assert(InputBlockTsId(2) == 166 && InputBlockTsId(3) == 194 && InputBlockName(3) == 170);
static_assert(OutputSettings(2) == 216 && SiConfig(3) + 44 == project::kExtendedHeaderSize);

// Words of OutputSiConfig (word index, offset / 2).
enum SiWord {
    kSiFlags,
    kPatSource,
    kPatPid,
    kCatSource,
    kCatPid,
    kNitSource,
    kNitPid,
    kSdtActualSource,
    kSdtActualPid,
    kSdtOtherSource,
    kSdtOtherPid,
    kBatSource,
    kBatPid,
    kEitActualSource,
    kEitActualPid,
    kEitOtherSource,
    kEitOtherPid,
    kTdtSource,
    kEitActualSchSource,
    kEitActualSchPid,
    kEitOtherSchSource,
    kEitOtherSchPid,
};

// The record of the current base unit and slot.
project::ExtendedCardRecord& CurrentExt();
project::CardRecord& CurrentCard();

inline uint8_t& HeaderByte(project::ExtendedCardRecord& e, std::size_t at) {
    return e.bytes()[at];
}
inline uint16_t HeaderWord(const project::ExtendedCardRecord& e, std::size_t at) {
    return project::Word(e.bytes() + at);
}
inline void SetHeaderWord(project::ExtendedCardRecord& e, std::size_t at, uint16_t value) {
    project::SetWord(e.bytes() + at, value);
}
// The plan keeps a copy of the lock identifiers of inputs A and B in their
// blocks. A read copies what the card told through the noting store.
inline void CopyInputLockIds(int unit, int slot, project::FieldStore store = project::StorePlain) {
    using project::card_field::kLockOnId;
    using project::card_field::kLockTsId;
    uint8_t* card = project::Card(unit, slot).bytes();
    uint8_t* e = project::Extended(unit, slot).bytes();
    for (const project::Channel ch : {project::Channel::A, project::Channel::B}) {
        const std::size_t block = InputBlockTsId(ch == project::Channel::A ? 0 : 1);
        store(unit, slot, e + block, card + kLockTsId.At(ch), 2);
        store(unit, slot, e + block + 2, card + kLockOnId.At(ch), 2);
    }
    project::NoteDerivedFrom(unit, slot,
                             {{card + kLockTsId.At(project::Channel::A), 2},
                              {card + kLockOnId.At(project::Channel::A), 2},
                              {card + kLockTsId.At(project::Channel::B), 2},
                              {card + kLockOnId.At(project::Channel::B), 2}},
                             [unit, slot] { CopyInputLockIds(unit, slot); });
}
inline uint16_t SiValue(const project::ExtendedCardRecord& e, int o, SiWord w) {
    return HeaderWord(e, SiConfig(o) + 2 * std::size_t(w));
}
inline void SetSi(project::ExtendedCardRecord& e, int o, SiWord w, uint16_t value) {
    SetHeaderWord(e, SiConfig(o) + 2 * std::size_t(w), value);
}
inline uint16_t Rate(const project::ExtendedCardRecord& e, int o, int word) {
    return HeaderWord(e, RepetitionRates(o) + 2 * std::size_t(word));
}
inline void SetRate(project::ExtendedCardRecord& e, int o, int word, uint16_t value) {
    SetHeaderWord(e, RepetitionRates(o) + 2 * std::size_t(word), value);
}

// The data rate of ASI output o (kbit/s, 32 bits after its flags word).
int32_t OutputRate(const project::ExtendedCardRecord& e, int o);
void SetOutputRate(project::ExtendedCardRecord& e, int o, int32_t rate);
// The rate as the output pages show it, in Mbit/s ("34,368"), at most 100.
QString OutputRateText(int32_t rate);
// The typed rate of output o, when the rate check takes it (else a message,
// false and the record unchanged).
bool StoreOutputRate(project::ExtendedCardRecord& e, int o, const QString& text);

// Output C exists unless global SDTother/EITother processing and the mode
// "2 ASI-Inputs / No ASI-Output" are both set; output D unless global
// processing is set. 1 or 0.
int IsOutputCPresent(int unit, int slot);
int IsOutputDPresent(int unit, int slot);

// The two-output router (types 0xC1, 0xC2): its routing pages show outputs A
// and B only.
bool IsTwoOutputRouter(int unit, int slot);

// Tables of output o and input i (both from 0).
inline project::ServiceFilterTable& ServiceBlock(project::ExtendedCardRecord& e, int o, int i) {
    return project::ServiceFilter(e, o + 1, i + 1);
}
inline project::PidFilterTable& PidBlock(project::ExtendedCardRecord& e, int o, int i) {
    return project::PidFilter(e, o + 1, i + 1);
}
inline project::ServiceIdRemapTable& ServiceRemapBlock(project::ExtendedCardRecord& e, int o, int i) {
    return project::ServiceIdRemap(e, o + 1, i + 1);
}
inline project::PidRemapTable& PidRemapBlock(project::ExtendedCardRecord& e, int o, int i) {
    return project::PidRemap(e, o + 1, i + 1);
}
inline project::CaPassList& CaIdSelectBlock(project::ExtendedCardRecord& e, int o, int i) {
    return project::CaPass(e, o + 1, i + 1);
}
inline project::CaOperatorList& OpIdListBlock(project::ExtendedCardRecord& e, int o, int i) {
    return project::CaOperator(e, o + 1, i + 1);
}

} // namespace routing
