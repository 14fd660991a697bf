// The card steps of Read in the unit overview: Read unit's own list (Program's
// are in unit_program_steps.cpp).
#include "unit/q_system_dlg.h"
#include "unit/unit_read_steps.h"

#include "link/card_sequences.h"
#include "link/tlv_transfer.h"
#include "project/card_families.h"
#include "project/project_state.h"

using namespace project;

// Steps of reading one card after its whole record; 0 when one failed (the
// slot keeps what was read so far). Read unit's own list.
int Q_SystemDlg::readCardSteps(int s) {
    return ReadUnitCardSteps(currentUnit, s, this, (s + 1) * progressFactor * 10 - 1);
}

// After a card status read: the status of the parameter-stream cards, and the
// configuration mode off that the head-end run switched on.
bool Q_SystemDlg::readStreamCardStatus(int unit, int s, bool configModeOff) {
    const uint8_t t = Card(unit, s).cardType;
    if (kTlvStatusTypes.Has(t) && bus::TransferTlvMessage(unit, s, bus::kTlvRead, 2, 2, 0, 0) != 0)
        return false;
    return !configModeOff || !kConfigModeTypes.Has(t) || bus::SetCardConfigMode(unit, s, false, false);
}
