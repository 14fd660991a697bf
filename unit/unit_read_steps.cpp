#include "unit/unit_read_steps.h"

#include "link/card_chains.h"
#include "link/card_chains_dvb_pal.h"
#include "link/card_chains_dvbt_pal.h"
#include "link/card_chains_qpsk_pal.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/decoder_hardware_check.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"

#include <cstring>

using namespace project;
namespace field = project::card_field;

// The unit read's own names: a namespace of their own, apart from the other
// files of the unity build.
namespace unit_read {
namespace {

// The card being read, with the progress bar of the run.
struct ReadSlot {
    int unit;
    int slot;
    bus::SequenceProgress* progress;
    int limit;
    CardRecord& card;

    void Step() const { bus::StepProgressUpTo(progress, limit); }
    bool Sub(int code, int argument = 0) const {
        return bus::SendCardSubCommand(code, unit, slot, argument) != 0;
    }
};

// One row: the step and the types that take it. A step returns false when
// it failed.
struct ReadStep {
    TypeSet types;
    bool (*run)(const ReadSlot&);
};

// Cards whose status and identification come first.
constexpr TypeSet kStatusTypes{{0x50, 0x58}, 0x5B, 0x5C, 0x62, {0x70, 0xFF}};
// The transmodulators but the FM-output ones (and 0x66) report channel A's
// norm, program and service flags.
constexpr TypeSet kChannelReportTypes{{0x68, 0x6C}, {0xD1, 0xD8}, {0xE0, 0xE7}};
// The classic QAM cards with the program filter of sub-commands 0x10 / 0x21
// (channel B: the twins).
constexpr TypeSet kProgramFilterBTypes{0x70, 0x72, 0x73, {0x78, 0x7B}, {0x90, 0x94}, 0xD0, 0xF2, 0xF5, 0xF6};
constexpr TypeSet kProgramFilterTypes = kQamFamilyTypes;
constexpr TypeSet kRemapListTypes{0x79, 0x7B};

bool Identify(const ReadSlot& s) {
    return bus::IdentifyCard(s.unit, s.slot) == bus::kResultOk;
}

// Norm (0x20 / 0xA0), program on air (0x05 / 0x85) and its service flags
// (0x06 / 0x86) of a channel; channel B's flags go to channel B's byte, so
// that they do not overwrite channel A's. The DVB-T-to-PAL and
// satellite-to-PAL cards' dialogs keep the norm in a place of their own,
// which gets it as well: the record read leaves the satellite-to-PAL card's
// place empty, and its dialog would send that as PAL.
bool ChannelReport(const ReadSlot& s, int channel) {
    namespace dvb = bus::dvb_pal;
    const Channel ch = channel ? Channel::B : Channel::A;
    const bool norm = bus::IsDvbtPalFamily(s.card.cardType) ? bus::ReadDvbtPalTvNorm(s.unit, s.slot)
                                                            : dvb::ReadTvNorm(s.unit, s.slot, channel);
    if (norm && s.card.cardType == 0x68) s.card.bytes()[bus::kQpskPalTvNorm] = s.card.byte(field::kTvNorm);
    return norm &&
           dvb::ReadProgramName(s.unit, s.slot, channel, s.card.text(field::kCurrentService, ch), 0, false) &&
           dvb::ReadServiceFlags(s.unit, s.slot, channel, s.card.byte(field::kServiceFlags, ch));
}

// The multi-output FM cards keep the modulation of both FM outputs with the
// first two programs as well.
void CopyFmOutputsToPrograms(CardRecord& card) {
    const uint8_t from[8] = {card.byte(field::kAudioMode),
                             card.byte(field::kAudioDeviation),
                             card.byte(field::kOutputFrequency, Channel::A, 0),
                             card.byte(field::kOutputFrequency, Channel::A, 1),
                             card.byte(field::kAudioMode, Channel::B),
                             card.byte(field::kAudioDeviation, Channel::B),
                             card.byte(field::kOutputFrequency, Channel::B, 0),
                             card.byte(field::kOutputFrequency, Channel::B, 1)};
    std::memcpy(card.area(field::kFmProgram), from, sizeof from);
}

// The identities of the streams the card receives (0x42): taken for each
// channel whose answer is marked valid; the PID-list cards keep channel B's.
bool ReceivedStreamIds(const ReadSlot& s) {
    bus::NetworkIds ids;
    if (bus::QueryNetworkIds(s.unit, s.slot, ids) != bus::kResultOk) return false;
    const int channels = kKxpTypes.Has(s.card.cardType) ? 1 : 2;
    for (int c = 0; c < channels; ++c) {
        if (!(ids.status[c] & 0x01)) continue;
        const Channel ch = c ? Channel::B : Channel::A;
        field::SetWord(s.card, field::kLockTsId.At(ch), ids.tsId[c]);
        field::SetWord(s.card, field::kLockOnId.At(ch), ids.onId[c]);
    }
    return true;
}

// The read, in order. A row whose types do not hold the card is passed over.
const ReadStep kReadSteps[] = {
    // Status and identification.
    {kStatusTypes,
     [](const ReadSlot& s) { return bus::ReadCardStatus(s.unit, s.slot, false) == bus::kResultOk; }},
    {kStatusTypes,
     [](const ReadSlot& s) {
         s.Step();
         if (!Identify(s)) return false;
         if (s.card.cardType == 0x58) {
             uint8_t& flags = s.card.byte(field::kHardwareFlags);
             flags =
                 bus::CardHardwareVersion(s.unit, s.slot) >= 0x40 ? uint8_t(flags | 1) : uint8_t(flags & ~1);
         }
         return true;
     }},
    {kTwinOptionBlockTypes, [](const ReadSlot& s) { return s.Sub(0xA0); }},
    // The CA descriptor: the routine sends it to the types that keep one.
    {kEveryCardType, [](const ReadSlot& s) { return s.Sub(0x44); }},

    // What the transmodulators receive and put out, channel A, then B.
    {kChannelReportTypes, [](const ReadSlot& s) { return ChannelReport(s, 0); }},
    {kTransmodulatorTypes, [](const ReadSlot& s) { return s.Sub(bus::kSubReadTunerBlock, 0); }},
    {kOptionBlockTypes,
     [](const ReadSlot& s) {
         if (!s.Sub(bus::kSubReadSettingsBlock) || !s.Sub(0x24)) return false;
         s.card.byte(field::kOptionBlocksRead) = 1;
         return true;
     }},
    {kPalConverterBTypes, [](const ReadSlot& s) { return ChannelReport(s, 1); }},
    {kTransmodulatorBTypes, [](const ReadSlot& s) { return s.Sub(bus::kSubReadTunerBlock, 1); }},
    {kSettingsBlockTypes,
     [](const ReadSlot& s) {
         if (bus::SendCardSubCommand(0xAA, s.unit, s.slot) != 1) return false;
         s.card.byte(field::kSoundStandardRead) = 1;
         return true;
     }},

    {kEveryCardType, [](const ReadSlot& s) { return bus::ReadCardInfoBlock(s.unit, s.slot) == 0; }},

    // The multi-output FM cards, identified afresh: program slots, their RDS
    // data, the output blocks, the slot settings and the clock-time option.
    {kFmProgramCardTypes,
     [](const ReadSlot& s) {
         if (!Identify(s) || bus::ReadProgramSlots(s.unit, s.slot, s.progress, s.limit) != 0 ||
             bus::ReadProgramSlotExtras(s.unit, s.slot, s.progress, s.limit) != 0 ||
             bus::ReadAuxBlock(s.unit, s.slot) != 0)
             return false;
         CopyFmOutputsToPrograms(s.card);
         return bus::ReadProgramSlotSettings(s.unit, s.slot, s.progress, s.limit) == 0 &&
                bus::ReadOptionByte(s.unit, s.slot) == 0;
     }},
    {kRdsNameTypes, [](const ReadSlot& s) { return Identify(s) && s.Sub(0xB0) && s.Sub(0xB1); }},

    // The classic QAM cards: the stream identities come from the card's
    // answer alone.
    {kClassicQamTypes,
     [](const ReadSlot& s) {
         std::memset(s.card.area(field::kLockIds), 0, 4);
         if (!kKxpTypes.Has(s.card.cardType)) std::memset(s.card.area(field::kLockIds, Channel::B), 0, 4);
         s.Step();
         return true;
     }},
    {kKxpTypes,
     [](const ReadSlot& s) {
         return bus::SetCardConfigMode(s.unit, s.slot, true, false) &&
                bus::ReadServiceFilterList(s.unit, s.slot, 0) && bus::ReadPidFilterList(s.unit, s.slot, 0) &&
                bus::ReadCaSystemIdList(s.unit, s.slot, 0) && bus::ReadBarkerSiFlags(s.unit, s.slot);
     }},
    {TypeSet{0x75}, [](const ReadSlot& s) { return s.Sub(0x12, 0x00); }},
    {kProgramFilterTypes, [](const ReadSlot& s) { return s.Sub(0x10); }},
    {kRemapListTypes, [](const ReadSlot& s) { return bus::ReadPidRemapList(s.unit, s.slot, 0) != 0; }},
    {kClassicQamTypes,
     [](const ReadSlot& s) {
         s.Step();
         return true;
     }},
    {kKxpTypes,
     [](const ReadSlot& s) {
         return bus::ReadPidFilterList(s.unit, s.slot, 1) && bus::ReadPidRemapList(s.unit, s.slot, 1);
     }},
    {TypeSet{0x75}, [](const ReadSlot& s) { return s.Sub(0x12, 0x80); }},
    {kProgramFilterBTypes, [](const ReadSlot& s) { return s.Sub(0x21); }},
    {kRemapListTypes, [](const ReadSlot& s) { return bus::ReadPidRemapList(s.unit, s.slot, 1) != 0; }},
    {kClassicQamTypes,
     [](const ReadSlot& s) {
         s.Step();
         return s.Sub(0x36) && bus::ReadNetworkName(s.unit, s.slot) && ReceivedStreamIds(s);
     }},

    // The parameter-stream and XML cards.
    {TypeSet{0xF8},
     [](const ReadSlot& s) { return bus::SetCardConfigMode(s.unit, s.slot, true, false) != 0; }},
    {kTlvCardTypes,
     [](const ReadSlot& s) { return bus::ReadTlvCardParameters(s.progress, s.limit, s.unit, s.slot) == 0; }},
    {kXmlCardTypes,
     [](const ReadSlot& s) {
         return bus::ReadXmlCardConfiguration(s.progress, s.limit, s.unit, s.slot) == 0 &&
                bus::CheckDecoderHardware(s.unit, s.slot, false) == 0;
     }},
    {kConfigModeTypes,
     [](const ReadSlot& s) { return bus::SetCardConfigMode(s.unit, s.slot, false, false) != 0; }},
};

} // namespace
} // namespace unit_read

int ReadUnitCardSteps(int unit, int slot, bus::SequenceProgress* progress, int limit) {
    using namespace unit_read;
    const ReadSlot s{unit, slot, progress, limit, Card(unit, slot)};
    const uint8_t type = s.card.cardType;
    for (const ReadStep& step : kReadSteps)
        if (step.types.Has(type) && !step.run(s)) return 0;
    return 1;
}
