// The card steps of Read and Program in the unit overview: Read takes the
// unit read's own list; Program the family's chain where the card has one,
// the classic steps of the other cards.
#include "unit/q_system_dlg.h"
#include "unit/unit_read_steps.h"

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

} // namespace

// Steps of reading one card after its whole record; 0 when one failed (the
// slot keeps what was read so far). Read unit's own list.
int Q_SystemDlg::readCardSteps(int s) {
    return ReadUnitCardSteps(currentUnit, s, this, (s + 1) * progressFactor * 10 - 1);
}

// The steps of programming one card before its record is sent, the same in
// Program unit and Program System; 0 ends the run. A family with a chain
// sends what its dialog's Program card sends, after the checks of the run.
int Q_SystemDlg::programCardSteps(int s) {
    const int unit = currentUnit;
    CardRecord& card = Card(unit, s);
    const uint8_t t = card.cardType;
    const int limit = (s + 1) * progressFactor * 10;
    if (card.deviceParamsStored == 0 && bus::ReadCardInfoBlock(unit, s) != 0) return 0;
    if (bus::HasCardChain(t)) {
        if (!Identify(unit, s)) return 0;
        constexpr TypeSet kStreamUseChecked{0x5B, 0x5C, {0xD1, 0xD8}, {0xE0, 0xE7}};
        if (kStreamUseChecked.Has(t) && CheckChannelAStreamUse(unit, s) != 0) return 0;
        if (kTlvCardTypes.Has(t) && CheckFilterCardHardware(unit, s) != 0) return 0;
        stepSlotProgress(s);
        if (!bus::WriteCardChain(unit, s, this, limit - 1)) return 0;
        return bus::WriteCardInfoBlock(unit, s) == 0 ? 1 : 0;
    }

    if (!bus::SendCardSubCommand(0x43, unit, s)) return 0;
    if (kXmlCardTypes.Has(t) && (!Identify(unit, s) || bus::CheckDecoderHardware(unit, s, true) != 0 ||
                                 bus::WriteXmlCardConfiguration(this, limit, unit, s, true) != 0))
        return 0;
    return bus::WriteCardInfoBlock(unit, s) == 0 ? 1 : 0;
}

int Q_SystemDlg::programOneSlot(int s, bool configModeOff) {
    const int unit = currentUnit;
    if (!programCardSteps(s)) return 0;
    setProgress((s + 1) * progressFactor * 10);
    if (bus::SendTelegram(0x03, unit, s, nullptr, bus::UnitAddress(unit)) != bus::kResultOk) return 0;
    if (configModeOff && kConfigModeTypes.Has(Card(unit, s).cardType) &&
        !bus::SetCardConfigMode(unit, s, false, false))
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
