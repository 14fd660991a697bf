// The card steps of Read in the unit overview: the family's chain where the
// card has one, the classic steps of the other cards (Program's are in
// unit_program_steps.cpp).
#include "unit/q_system_dlg.h"

#include "link/card_actions.h"
#include "link/card_chains.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/decoder_hardware_check.h"
#include "link/send_telegram.h"
#include "link/tlv_transfer.h"
#include "project/card_families.h"
#include "project/card_hardware_check.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"

#include <cstring>

using namespace project;
namespace field = project::card_field;

namespace {

bool Identify(int unit, int slot) {
    return bus::SendTelegram(0xE6, unit, slot, &g_project.unitIdent[unit].cards[slot].cardType,
                             bus::UnitAddress(unit)) == bus::kResultOk;
}

// Read unit keeps the modulation of both FM outputs of the multi-output FM
// cards with the first two programs as well.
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

} // namespace

// Steps of reading one card after its status and identification; 0 when one
// failed (the slot keeps what was read so far). A family with a chain reads
// what its dialog reads, the FM program cards in the unit's own order; the
// other cards keep the steps here.
int Q_SystemDlg::readCardSteps(int s) {
    const int unit = currentUnit;
    CardRecord& card = Card(unit, s);
    const uint8_t t = card.cardType;
    const bool statusTypes = (t >= 0x50 && t <= 0x58) || t == 0x5B || t == 0x5C || t == 0x62 || t >= 0x70;
    if (statusTypes) {
        if (bus::ReadCardStatus(unit, s, false) != bus::kResultOk) return 0;
        stepSlotProgress(s);
        if (!Identify(unit, s)) return 0;
        if (t == 0x58) {
            if (g_project.unitIdent[unit].cards[s].hardwareVersion >= 0x40)
                card.byte(field::kHardwareFlags) |= 1;
            else
                card.byte(field::kHardwareFlags) &= uint8_t(~1);
        }
    }
    const int limit = (s + 1) * progressFactor * 10 - 1;
    if (kFmProgramCardTypes.Has(t)) {
        // The unit read takes the FM program cards in an order of its own:
        // the information block (RF levels) first, then, identified afresh,
        // the program slots, their RDS data, the output blocks 3-8, the slot
        // settings and the clock-time option byte.
        stepSlotProgress(s);
        if (bus::ReadCardInfoBlock(unit, s) != 0 || !Identify(unit, s) ||
            bus::ReadProgramSlots(unit, s, this, limit) != 0 ||
            bus::ReadProgramSlotExtras(unit, s, this, limit) != 0 || bus::ReadAuxBlock(unit, s) != 0)
            return 0;
        CopyFmOutputsToPrograms(card);
        return bus::ReadProgramSlotSettings(unit, s, this, limit) == 0 && bus::ReadOptionByte(unit, s) == 0
                   ? 1
                   : 0;
    }
    if (bus::HasCardChain(t)) {
        // The chains run on an identified card, as in the card dialogs.
        if (!statusTypes && !Identify(unit, s)) return 0;
        stepSlotProgress(s);
        if (!bus::ReadCardChain(unit, s, this, limit) || bus::ReadCardInfoBlock(unit, s) != 0) return 0;
        return !kConfigModeTypes.Has(t) || bus::SetCardConfigMode(unit, s, false, false) ? 1 : 0;
    }

    if (!bus::SendCardSubCommand(0x44, unit, s)) return 0;
    if (bus::ReadCardInfoBlock(unit, s) != 0) return 0;
    if (kXmlCardTypes.Has(t) && (bus::ReadXmlCardConfiguration(this, limit, unit, s) != 0 ||
                                 bus::CheckDecoderHardware(unit, s, false) != 0))
        return 0;
    return 1;
}

// After a card status read: the status of the parameter-stream cards, and the
// configuration mode off that the head-end run switched on.
bool Q_SystemDlg::readStreamCardStatus(int unit, int s, bool configModeOff) {
    const uint8_t t = Card(unit, s).cardType;
    if (kTlvStatusTypes.Has(t) && bus::TransferTlvMessage(unit, s, bus::kTlvRead, 2, 2, 0, 0) != 0)
        return false;
    return !configModeOff || !kConfigModeTypes.Has(t) || bus::SetCardConfigMode(unit, s, false, false);
}
