/*
 * Programs one card by walking an ordered table whose rows pair a run mask and a set of card types
 * with an action. The dialog method at the end packs unit, slot and progress callbacks into a
 * SlotRun; ProgramCard then runs the rows that match both the run and the card's type, stopping at
 * the first that returns 0. Row order is the order of transmission, so moving a row changes what
 * the card gets first. The actions share the project's card record, where flags remember which
 * blocks have already been read from the card.
 */
#include "unit/unit_program_steps.h"

#include "link/card_actions.h"
#include "link/card_chains_dvb_pal.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/decoder_hardware_check.h"
#include "link/send_telegram.h"
#include "project/card_families.h"
#include "project/card_hardware_check.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "unit/q_system_dlg.h"

namespace unit_program {

using project::Card;
using project::TypeSet;
namespace field = project::card_field;

namespace {

// Run values are bits, so 1 | 2 = 3 matches either run when ProgramCard masks it.
constexpr uint8_t kBothRuns = kProgramUnit | kProgramSystem;

// The card identification ahead of the channel steps: Program unit asks
// every transmodulator and FM output card, Program System only the filter
// QAM card and the PAL converters (the others further down).
constexpr TypeSet kUnitIdentified{0x66, {0x68, 0x6C}, 0x76, {0x80, 0x84}, 0xA2, {0xD1, 0xE7}};
constexpr TypeSet kSystemIdentifiedFirst = TypeSet{0x76} | project::kPalConverterBTypes;
// These types are identified only after the channel and network rows of Program System; 0x76 is
// absent because it belongs to the earlier set.
constexpr TypeSet kSystemIdentifiedLater{0x66, {0x68, 0x6C}, {0x80, 0x84}, 0xA2, {0xD1, 0xE7}};
// Channel B's TV norm and stream block: Program unit sends them to the
// baseband decoders as well.
constexpr TypeSet kUnitChannelB = TypeSet{0x5B, 0x5C} | project::kPalConverterBTypes;
// Program System leaves the network steps out for 0x75.
constexpr TypeSet kSystemNetworkTypes = project::kQamFamilyTypes | project::kKxpTypes;

// The link routines signal success in different ways: kResultOk, 0, or a nonzero value. Each
// action converts its result to the table's 1 or 0, so check a routine's convention before adding
// it to a chain.
bool Ok(int result) {
    return result == bus::kResultOk;
}

int Identify(const SlotRun& r) {
    return Ok(bus::IdentifyCard(r.unit, r.slot));
}

uint8_t TypeOf(const SlotRun& r) {
    return Card(r.unit, r.slot).cardType;
}

bool HasRemapLists(uint8_t t) {
    return t == 0x79 || t == 0x7B;
}

// A nonzero deviceParamsStored skips the read and counts as success. This row comes first because
// WriteInfoBlock, near the end of the table, sends the block back.
int ReadInfoBlockOnce(const SlotRun& r) {
    return Card(r.unit, r.slot).deviceParamsStored != 0 || bus::ReadCardInfoBlock(r.unit, r.slot) == 0;
}

int WriteRds(const SlotRun& r) {
    if (!Identify(r) || !bus::SendCardSubCommand(0xB2, r.unit, r.slot) ||
        !bus::SendCardSubCommand(0xB3, r.unit, r.slot))
        return 0;
    // The pause is reached only once both sub-commands have succeeded; a failed one returns before
    // it.
    bus::WaitInterruptible(500);
    return 1;
}

int WriteFmPrograms(const SlotRun& r) {
    // The transfers may move the bar to one short of the slot's end: with position 30 they stop at
    // 29, and SetSlotPosition sets the 30.
    const int limit = r.position - 1;
    return Identify(r) && bus::WriteProgramSlotExtras(r.unit, r.slot, r.bar, limit) == 0 &&
           bus::WriteAuxBlock(r.unit, r.slot) == 0 &&
           bus::WriteProgramSlots(r.unit, r.slot, r.bar, limit) == 0 &&
           bus::WriteProgramSlotSettings(r.unit, r.slot, r.bar, limit) == 0 &&
           bus::WriteOptionByte(r.unit, r.slot) == 0;
}

int WriteAnalogOptions(const SlotRun& r) {
    return bus::SendCardSubCommand(0xA1, r.unit, r.slot);
}

// The sound-standard block, read from the card before its first write.
int WriteSoundStandard(const SlotRun& r) {
    project::CardRecord& card = Card(r.unit, r.slot);
    // A unit read sets this flag too, so after one the block is written without another read. The
    // flag is set only after a successful read, which means a failed one is tried again on the
    // next run.
    if (!card.byte(field::kSoundStandardRead)) {
        if (bus::SendCardSubCommand(0xAA, r.unit, r.slot) != 1) return 0;
        card.byte(field::kSoundStandardRead) = 1;
    }
    return bus::SendCardSubCommand(0xAB, r.unit, r.slot) == 1;
}

// The stream block of a channel, when the record holds one.
int WriteStreamBlock(const SlotRun& r, int channel) {
    const uint8_t* at = Card(r.unit, r.slot).bytes() + bus::dvb_pal::kStreamInfo[channel];
    // If either of the first two bytes is zero, nothing is sent and the step still succeeds, so an
    // empty block does not end the run.
    return !at[0] || !at[1] || bus::SendCardSubCommand(bus::kSubWriteTunerBlock, r.unit, r.slot, channel);
}

int WriteChannelA(const SlotRun& r) {
    return bus::dvb_pal::WriteTvNorm(r.unit, r.slot, 0) && WriteStreamBlock(r, 0);
}

int WriteChannelB(const SlotRun& r) {
    // The stream check comes first: a nonzero result ends the step before anything is sent for
    // channel B.
    return CheckChannelAStreamUse(r.unit, r.slot) == 0 && bus::dvb_pal::WriteTvNorm(r.unit, r.slot, 1) &&
           WriteStreamBlock(r, 1);
}

// The two option blocks: read from the card the first time, written after.
int WriteOptionBlocks(const SlotRun& r) {
    project::CardRecord& card = Card(r.unit, r.slot);
    // The first pass only fills the record from the card and sends nothing back. The flag is set
    // after both reads, so if the second fails, both are repeated next time.
    if (card.byte(field::kOptionBlocksRead)) {
        return bus::SendCardSubCommand(0x23, r.unit, r.slot) && bus::SendCardSubCommand(0x25, r.unit, r.slot);
    }
    if (!bus::SendCardSubCommand(bus::kSubReadSettingsBlock, r.unit, r.slot) ||
        !bus::SendCardSubCommand(0x24, r.unit, r.slot))
        return 0;
    card.byte(field::kOptionBlocksRead) = 1;
    return 1;
}

int WriteCaDescriptor(const SlotRun& r) {
    return bus::SendCardSubCommand(0x43, r.unit, r.slot);
}

int ConfigModeOn(const SlotRun& r) {
    return bus::SetCardConfigMode(r.unit, r.slot, true, false);
}

int ConfigModeOff(const SlotRun& r) {
    return bus::SetCardConfigMode(r.unit, r.slot, false, false);
}

// Three routes by type: the KXP cards get their filter lists after a configuration check, 0x75
// gets a single 0x13, and the rest get 0x11. For example, 0x79 follows 0x11 with remap list 0,
// while 0x70 stops after 0x11.
int WriteQamChannelA(const SlotRun& r) {
    const int u = r.unit, s = r.slot;
    const uint8_t t = TypeOf(r);
    if (project::kKxpTypes.Has(t))
        return bus::CheckPidFilterConfiguration(u, s, nullptr) && bus::WritePidFilterList(u, s, 0) &&
               bus::WriteServiceFilterList(u, s, 0) && bus::WriteCollectedServiceFilters(u, s) &&
               bus::WriteCaSystemIdList(u, s, 0) && bus::WriteBarkerSiSettings(u, s);
    if (t == 0x75) return bus::SendCardSubCommand(0x13, u, s, 0x00);
    return bus::SendCardSubCommand(0x11, u, s) && (!HasRemapLists(t) || bus::WritePidRemapList(u, s, 0));
}

int WriteQamChannelB(const SlotRun& r) {
    const int u = r.unit, s = r.slot;
    const uint8_t t = TypeOf(r);
    if (project::kKxpTypes.Has(t)) return bus::WritePidFilterList(u, s, 1) && bus::WritePidRemapList(u, s, 1);
    // The argument selects the channel: 0x80 here, 0x00 in WriteQamChannelA.
    if (t == 0x75) return bus::SendCardSubCommand(0x13, u, s, 0x80);
    // Nothing is sent for channel B of this type, but 1 is returned so that the run goes on.
    if (t == 0x62) return 1;
    return bus::SendCardSubCommand(0x22, u, s) && (!HasRemapLists(t) || bus::WritePidRemapList(u, s, 1));
}

int WriteQamChannels(const SlotRun& r) {
    if (!WriteQamChannelA(r)) return 0;
    r.step();
    if (!WriteQamChannelB(r)) return 0;
    r.step();
    return 1;
}

// The network name and, with a static cable NIT, the network's transport
// streams; 0x35 carries how many were sent.
int WriteQamNetwork(const SlotRun& r) {
    if (!Identify(r)) return 0;
    r.step();
    if (!bus::WriteNetworkName(r.unit, r.slot)) return 0;
    r.step();
    const uint8_t nit = project::Header().nitOptions;
    int streams = 0;
    // Bit 0x01 must be set and 0x08 clear: 0x01 sends the list, 0x09 does not. Without the list,
    // 0x35 still goes out, with a count of 0.
    if ((nit & 0x01) && !(nit & 0x08)) {
        streams = bus::SendTransportStreamList(r.unit, r.slot);
        // 0xFF marks a failed transfer and is not a count, so it must not reach 0x35.
        if (streams == 0xFF) return 0;
    }
    r.step();
    if (!bus::SendCardSubCommand(0x35, r.unit, r.slot, streams)) return 0;
    r.step();
    return 1;
}

int WriteLockIds(const SlotRun& r) {
    return bus::WriteLockIds(r.unit, r.slot, 0, 1);
}

int SetSlotPosition(const SlotRun& r) {
    r.setPosition(r.position);
    return 1;
}

int WriteParameterStreams(const SlotRun& r) {
    // The hardware check runs before the transfer, so a card that fails it receives no parameters.
    return Identify(r) && project::CheckFilterCardHardware(r.unit, r.slot) == 0 &&
           bus::WriteTlvCardParameters(r.bar, r.position, r.unit, r.slot, true) == 0;
}

int WriteDecoderConfiguration(const SlotRun& r) {
    return Identify(r) && bus::CheckDecoderHardware(r.unit, r.slot, true) == 0 &&
           bus::WriteXmlCardConfiguration(r.bar, r.position, r.unit, r.slot, true) == 0;
}

int WriteInfoBlock(const SlotRun& r) {
    return bus::WriteCardInfoBlock(r.unit, r.slot) == 0;
}

int ProgramRecord(const SlotRun& r) {
    return Ok(bus::SendTelegram(0x03, r.unit, r.slot, nullptr, bus::UnitAddress(r.unit)));
}

struct ProgramStep {
    uint8_t runs;
    TypeSet types;
    int (*action)(const SlotRun&); // 1 go on, 0 the run ends
};

// In the order the card gets them.
const ProgramStep kProgramSteps[] = {
    {kBothRuns, project::kEveryCardType, &ReadInfoBlockOnce},
    {kBothRuns, project::kRdsNameTypes, &WriteRds},
    {kBothRuns, project::kFmProgramCardTypes, &WriteFmPrograms},
    {kBothRuns, project::kTwinOptionBlockTypes, &WriteAnalogOptions},
    {kProgramUnit, kUnitIdentified, &Identify},
    {kProgramSystem, kSystemIdentifiedFirst, &Identify},
    // Program unit writes the sound standard before the channels, Program
    // System after them.
    {kProgramUnit, project::kSettingsBlockTypes, &WriteSoundStandard},
    {kBothRuns, project::kPalConverterTypes, &WriteChannelA},
    {kProgramUnit, kUnitChannelB, &WriteChannelB},
    {kProgramSystem, project::kPalConverterBTypes, &WriteChannelB},
    {kProgramSystem, project::kSettingsBlockTypes, &WriteSoundStandard},
    {kBothRuns, project::kOptionBlockTypes, &WriteOptionBlocks},
    {kBothRuns, project::kEveryCardType, &WriteCaDescriptor},
    // Program System's configuration mode is that of its network pass, and
    // its status read switches it off.
    {kProgramUnit, project::kConfigModeTypes, &ConfigModeOn},
    {kBothRuns, project::kClassicQamTypes, &WriteQamChannels},
    {kProgramUnit, project::kClassicQamTypes, &WriteQamNetwork},
    {kProgramSystem, kSystemNetworkTypes, &WriteQamNetwork},
    {kProgramSystem, kSystemIdentifiedLater, &Identify},
    {kBothRuns, project::kKxpTypes, &WriteLockIds},
    {kProgramSystem, project::kEveryCardType, &SetSlotPosition},
    {kBothRuns, project::kTlvCardTypes, &WriteParameterStreams},
    {kBothRuns, project::kXmlCardTypes, &WriteDecoderConfiguration},
    {kBothRuns, project::kEveryCardType, &WriteInfoBlock},
    {kProgramUnit, project::kEveryCardType, &SetSlotPosition},
    {kBothRuns, project::kEveryCardType, &ProgramRecord},
    {kProgramUnit, project::kConfigModeTypes, &ConfigModeOff},
};

} // namespace

int ProgramCard(const SlotRun& run) {
    // The type is taken once, before the first step, and selects the rows for the whole run.
    const uint8_t t = TypeOf(run);
    // The mask is tested first, then the type, and the action is called only if both match. Steps
    // already sent are not undone when a later one fails.
    for (const ProgramStep& step : kProgramSteps)
        if ((step.runs & run.run) && step.types.Has(t) && !step.action(run)) return 0;
    return 1;
}

} // namespace unit_program

int Q_SystemDlg::programOneSlot(int s, bool unitRun) {
    // The values follow SlotRun's member order. The last is the bar position at the end of this
    // slot: slot 2 with a progressFactor of 1 gives (2 + 1) * 1 * 10 = 30.
    const unit_program::SlotRun run{unitRun ? unit_program::kProgramUnit : unit_program::kProgramSystem,
                                    project::currentUnit,
                                    s,
                                    this,
                                    [this, s] { stepSlotProgress(s); },
                                    [this](int position) { setProgress(position); },
                                    (s + 1) * progressFactor * 10};
    return unit_program::ProgramCard(run);
}
