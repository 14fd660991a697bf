#include "unit/spare_card_steps.h"

#include "link/card_chains_dvb_pal.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/output_streams.h"
#include "project/project_state.h"

#include <algorithm>
#include <cstddef>

using namespace project;
namespace field = project::card_field;

namespace spare_card {
namespace {

// The switch's own card groups.
constexpr TypeSet kClassicDigitalTypes{0x62,         0x70,         0x73, 0x75, 0x76,
                                       {0x78, 0x7B}, {0x90, 0x94}, 0xD0, 0xF2, {0xF4, 0xF7}};
// The classic digital cards but 0x75 and the filter cards: their program
// filter travels with 0x10 / 0x11 (channel B 0x21 / 0x22, none on 0x62).
constexpr TypeSet kProgramFilterTypes{0x62, 0x70, 0x73, {0x78, 0x7B}, {0x90, 0x94}, 0xD0, 0xF2, 0xF5, 0xF6};
constexpr TypeSet kProgramFilterBTypes{0x70, 0x73, {0x78, 0x7B}, {0x90, 0x94}, 0xD0, 0xF2, 0xF5, 0xF6};
// The cards with a transport-stream output of their own: read from the
// classic digital cards but 0x75, programmed on those and 0x72.
constexpr TypeSet kStreamOutputReadTypes{0x62,         0x70, 0x73, 0x76,        {0x78, 0x7B},
                                         {0x90, 0x94}, 0xD0, 0xF2, {0xF4, 0xF7}};
constexpr TypeSet kStreamOutputTypes = kStreamOutputReadTypes | TypeSet{0x72};
constexpr TypeSet kConverterTypes = kPalConverterTypes | kFmConverterTypes;
// The PAL converters with a TV norm of channel B.
constexpr TypeSet kNormBTypes{0x5B, 0x5C, {0xD1, 0xD8}, {0xE0, 0xE7}};
constexpr TypeSet kFmOutputConverterTypes{0xDA, 0xDB};

bool Sub(const SpareSlot& s, int code, int argument = 0) {
    return bus::SendCardSubCommand(code, s.unit, s.slot, argument) != 0;
}

bool Identify(const SpareSlot& s) {
    return bus::IdentifyCard(s.unit, s.slot) == bus::kResultOk;
}

bool OptionBlock2(const SpareSlot& s) {
    return Card(s.unit, s.slot).bytes()[field::kSettingsBlock1] & 0x40;
}

// A sub-command and the pause the card needs after it.
bool SubThenWait(const SpareSlot& s, int code, int argument, int ms) {
    if (!Sub(s, code, argument)) return false;
    bus::WaitInterruptible(ms);
    return true;
}

// The network's transport streams in the switch's own short form (no
// original_network_id, no descriptor-loop length, no 10-kHz digit), then the
// NIT settings with the number sent.
bool SendOutputStreams(const SpareSlot& s) {
    CollectOutputTransportStreams();
    const uint8_t nit = Header().nitOptions;
    int sent = 0, position = 53;
    const int count = std::clamp(g_project.outputStreamCount, 0, kOutputStreamEntries);
    for (int i = 0; (nit & 0x01) && i < count; ++i) {
        const OutputStreamEntry& e = g_project.outputStreams[i];
        if (!e.name[0]) continue;
        uint8_t d[16] = {};
        d[0] = uint8_t(i);
        bus::PutFrameWord(d + 1, uint16_t(e.tsid));
        d[3] = 0x44; // cable_delivery_system_descriptor
        d[4] = 11;
        // Frequency as eight BCD digits: 0, the entry's four digits, 0, 0, 0.
        d[5] = uint8_t(e.freqHigh >> 4);
        d[6] = uint8_t(e.freqLow >> 4 | e.freqHigh << 4);
        d[7] = uint8_t(e.freqLow << 4);
        d[8] = 0x00;
        d[9] = 0xFF;
        d[10] = 0xF2; // FEC_outer 2
        d[11] = e.modulation;
        // Symbol rate as seven BCD digits 0, 0, the entry's four digits, 0; FEC_inner 0xF.
        d[12] = 0x00;
        d[13] = e.srHigh;
        d[14] = e.srLow;
        d[15] = 0x0F;
        if (bus::ExchangeCardSubFrame(s.unit, s.slot, 0x37, d, sizeof d) != bus::kResultOk) return false;
        ++sent;
        s.progress(++position);
    }
    // The NIT settings as the project holds them (the word at header byte
    // 192, as sub-command 0x35 carries it everywhere).
    uint8_t d[4] = {nit, uint8_t(sent)};
    bus::PutFrameWord(d + 2, uint16_t(Header().networkId));
    return bus::ExchangeCardSubFrame(s.unit, s.slot, 0x35, d, sizeof d) == bus::kResultOk;
}

// One row: the types that take the step, the progress shown before it (-1
// none) and the step (none: the progress alone). A step returns false when
// it failed.
struct Step {
    TypeSet types;
    int progress;
    bool (*run)(const SpareSlot&);
};

// The failed card, after its whole record.
const Step kReadSteps[] = {
    {TypeSet{0x51}, -1, [](const SpareSlot& s) { return Identify(s) && Sub(s, 0xB0) && Sub(s, 0xB1); }},
    // The routine sends these to the types that keep the blocks.
    {kEveryCardType, -1, [](const SpareSlot& s) { return Sub(s, 0xA0); }},
    {TypeSet{0x76}, -1, &Identify},
    {kEveryCardType, -1, [](const SpareSlot& s) { return Sub(s, 0x44); }},

    // The classic digital cards: channel A, then B.
    {kClassicDigitalTypes, 15, nullptr},
    {TypeSet{0x75}, -1, [](const SpareSlot& s) { return Sub(s, 0x12, 0x00); }},
    {kKxpTypes, -1,
     [](const SpareSlot& s) {
         const int u = s.unit, c = s.slot;
         return bus::SetCardConfigMode(u, c, true, false) && bus::ReadServiceFilterList(u, c, 0) &&
                bus::ReadPidFilterList(u, c, 0) && bus::ReadCaSystemIdList(u, c, 0) &&
                bus::ReadBarkerSiFlags(u, c) && bus::ReadLockIds(u, c);
     }},
    {kProgramFilterTypes, -1, [](const SpareSlot& s) { return Sub(s, 0x10); }},
    {kClassicDigitalTypes, 20, nullptr},
    {TypeSet{0x75}, -1, [](const SpareSlot& s) { return Sub(s, 0x12, 0x80); }},
    {kKxpTypes, -1,
     [](const SpareSlot& s) {
         return bus::ReadPidFilterList(s.unit, s.slot, 1) && bus::ReadPidRemapList(s.unit, s.slot, 1) &&
                bus::SetCardConfigMode(s.unit, s.slot, false, false);
     }},
    {kProgramFilterBTypes, -1, [](const SpareSlot& s) { return Sub(s, 0x21); }},
    {kStreamOutputReadTypes, 25, [](const SpareSlot& s) { return Sub(s, 0x36); }},
    {kStreamOutputReadTypes, 30, &Identify},
    {kStreamOutputReadTypes, 35,
     [](const SpareSlot& s) { return bus::ReadNetworkName(s.unit, s.slot) != 0; }},

    // The FM program cards.
    {kFmProgramCardTypes, -1,
     [](const SpareSlot& s) {
         const int u = s.unit, c = s.slot;
         return bus::ReadProgramSlots(u, c) == 0 && bus::ReadProgramSlotExtras(u, c) == 0 &&
                bus::ReadAuxBlock(u, c) == 0 && bus::ReadProgramSlotSettings(u, c) == 0 &&
                bus::ReadOptionByte(u, c) == 0 && bus::ReadCardInfoBlock(u, c) == 0;
     }},

    // The converters: TV norm, option blocks, sound standard, stream
    // selections of both channels.
    {kPalConverterTypes, -1,
     [](const SpareSlot& s) { return bus::dvb_pal::ReadTvNorm(s.unit, s.slot, 0) != 0; }},
    {kConverterTypes, -1, [](const SpareSlot& s) { return Sub(s, bus::kSubReadSettingsBlock); }},
    {kConverterTypes, -1, [](const SpareSlot& s) { return !OptionBlock2(s) || Sub(s, 0x24); }},
    {kSettingsBlockTypes, -1, [](const SpareSlot& s) { return Sub(s, 0xAA); }},
    {kConverterTypes, -1, [](const SpareSlot& s) { return Sub(s, bus::kSubReadTunerBlock, 0); }},
    {kNormBTypes, -1, [](const SpareSlot& s) { return bus::dvb_pal::ReadTvNorm(s.unit, s.slot, 1) != 0; }},
    {kConverterTypes, -1, [](const SpareSlot& s) { return Sub(s, bus::kSubReadTunerBlock, 1); }},
    {kFmOutputConverterTypes, -1, [](const SpareSlot& s) { return Sub(s, 0xB0); }},

    // Every card: the information block; the parameter-stream and XML cards
    // their parameters, which decide what the spare gets.
    {kEveryCardType, -1, [](const SpareSlot& s) { return bus::ReadCardInfoBlock(s.unit, s.slot) == 0; }},
    {kTlvCardTypes, -1,
     [](const SpareSlot& s) { return bus::ReadTlvCardParameters(nullptr, 0, s.unit, s.slot) == 0; }},
    {kXmlCardTypes, -1,
     [](const SpareSlot& s) { return bus::ReadXmlCardConfiguration(nullptr, 0, s.unit, s.slot) == 0; }},
};

// The spare card, before its whole record.
const Step kProgramSteps[] = {
    // The FM programs taken over.
    {kFmProgramCardTypes, -1,
     [](const SpareSlot& s) {
         const int u = s.unit, c = s.slot;
         return Identify(s) && bus::WriteProgramSlotExtras(u, c) == 0 && bus::WriteAuxBlock(u, c) == 0 &&
                bus::WriteProgramSlotSettings(u, c) == 0 && bus::WriteOptionByte(u, c) == 0 &&
                bus::WriteProgramSlots(u, c) == 0;
     }},

    {TypeSet{0x51}, -1, [](const SpareSlot& s) { return Identify(s) && Sub(s, 0xB2) && Sub(s, 0xB3); }},
    {kEveryCardType, -1, [](const SpareSlot& s) { return Sub(s, 0xA1); }},
    {TypeSet{0x76}, -1, &Identify},
    {kEveryCardType, -1, [](const SpareSlot& s) { return Sub(s, 0x43); }},

    // The classic digital cards: channel A, then B.
    {kClassicDigitalTypes, 47, nullptr},
    {TypeSet{0x75}, -1, [](const SpareSlot& s) { return Sub(s, 0x13, 0x00); }},
    {kKxpTypes, -1,
     [](const SpareSlot& s) {
         const int u = s.unit, c = s.slot;
         return bus::SetCardConfigMode(u, c, true, false) &&
                bus::CheckPidFilterConfiguration(u, c, nullptr) && bus::WritePidFilterList(u, c, 0) &&
                bus::WriteServiceFilterList(u, c, 0) && bus::WriteCollectedServiceFilters(u, c) &&
                bus::WriteCaSystemIdList(u, c, 0) && bus::WriteBarkerSiSettings(u, c) &&
                bus::WriteLockIds(u, c, 0, 1);
     }},
    {kProgramFilterTypes, -1, [](const SpareSlot& s) { return Sub(s, 0x11); }},
    {kClassicDigitalTypes, 50, nullptr},
    {TypeSet{0x75}, -1, [](const SpareSlot& s) { return Sub(s, 0x13, 0x80); }},
    {kKxpTypes, -1,
     [](const SpareSlot& s) {
         return bus::WritePidFilterList(s.unit, s.slot, 1) && bus::WritePidRemapList(s.unit, s.slot, 1);
     }},
    {kProgramFilterBTypes, -1, [](const SpareSlot& s) { return Sub(s, 0x22); }},
    {kStreamOutputTypes, 53,
     [](const SpareSlot& s) { return bus::WriteNetworkName(s.unit, s.slot) && SendOutputStreams(s); }},

    // The converters.
    {kConverterTypes, 50, nullptr},
    {kPalConverterTypes, -1,
     [](const SpareSlot& s) { return bus::dvb_pal::WriteTvNorm(s.unit, s.slot, 0) != 0; }},
    {kConverterTypes, 55, [](const SpareSlot& s) { return SubThenWait(s, 0x23, 0, 500); }},
    {kConverterTypes, -1,
     [](const SpareSlot& s) {
         if (!OptionBlock2(s)) return true;
         s.progress(60);
         return SubThenWait(s, 0x25, 0, 300);
     }},
    {kSettingsBlockTypes, -1, [](const SpareSlot& s) { return SubThenWait(s, 0xAB, 0, 300); }},
    {kConverterTypes, 70,
     [](const SpareSlot& s) { return SubThenWait(s, bus::kSubWriteTunerBlock, 0, 200); }},
    {kNormBTypes, 75, [](const SpareSlot& s) { return bus::dvb_pal::WriteTvNorm(s.unit, s.slot, 1) != 0; }},
    {kConverterTypes, -1,
     [](const SpareSlot& s) { return SubThenWait(s, bus::kSubWriteTunerBlock, 1, 200); }},
    {kFmOutputConverterTypes, 80, [](const SpareSlot& s) { return Sub(s, 0xB2) && Sub(s, 0xB3); }},

    // Every card: the information block; with a NIT of the cards' own the
    // spare's channels carry it; the parameter-stream and XML cards their
    // parameters.
    {kEveryCardType, 82, [](const SpareSlot& s) { return bus::WriteCardInfoBlock(s.unit, s.slot) == 0; }},
    {kEveryCardType, 85,
     [](const SpareSlot& s) {
         if (Header().nitOptions & 0x08) {
             CardRecord& card = Card(s.unit, s.slot);
             card.byte(field::kChannelFlags) |= 0x40;
             card.byte(field::kChannelFlags, Channel::B) |= 0x40;
         }
         return true;
     }},
    {kTlvCardTypes, -1,
     [](const SpareSlot& s) { return bus::WriteTlvCardParameters(nullptr, 0, s.unit, s.slot, true) == 0; }},
    {kXmlCardTypes, -1,
     [](const SpareSlot& s) {
         return bus::WriteXmlCardConfiguration(nullptr, 0, s.unit, s.slot, true) == 0;
     }},
};

template <size_t N> int Run(const Step (&steps)[N], const SpareSlot& s) {
    const uint8_t type = Card(s.unit, s.slot).cardType;
    for (const Step& step : steps) {
        if (!step.types.Has(type)) continue;
        if (step.progress >= 0) s.progress(step.progress);
        if (step.run && !step.run(s)) return 0;
    }
    return 1;
}

} // namespace

int ReadFailedCard(const SpareSlot& failed) {
    return Run(kReadSteps, failed);
}

int ProgramSpareCard(const SpareSlot& spare) {
    return Run(kProgramSteps, spare);
}

} // namespace spare_card
