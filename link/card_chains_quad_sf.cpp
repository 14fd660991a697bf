/*
 * Hands the parameter exchange to the shared item sequences and turns their result, where 0 is
 * success, into 1 for done. After programming, PollQuadSfInputs refreshes the card status and
 * QuadSfInputsSettled judges it, so the latter alone tells only what the last status read left
 * behind.
 */
#include "link/card_chains_quad_sf.h"

#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "link/tlv_transfer.h"
#include "project/card_families.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "project/unit_status.h"

namespace bus {

namespace {
constexpr int kStatusMessage = 2;
constexpr int kCardControlMessage = 6;
constexpr int kResetItem = 5;
} // namespace

bool IsQuadSfFamily(uint8_t type) {
    return project::kQuadSfSheetTypes.Has(type);
}

bool IsQuadSfOnlineType(uint8_t type) {
    return type == 0xC0 || type == 0xC3;
}

int ReadQuadSfChain(int unit, int slot, SequenceProgress* progress, int limit) {
    return ReadTlvCardParameters(progress, limit, unit, slot) == 0 ? 1 : 0;
}

int WriteQuadSfChain(int unit, int slot, SequenceProgress* progress, int limit) {
    return WriteTlvCardParameters(progress, limit, unit, slot, true) == 0 ? 1 : 0;
}

bool QuadSfInputsSettled(int unit, int slot) {
    const uint8_t* e = project::Extended(unit, slot).bytes();
    for (int i = 1; i <= 4; ++i) {
        const bool active = (e[project::ext::InputSettings(i)] & 0x01) != 0;
        // Inputs count from 1 in the extended record but from 0 in the status bytes. An inactive
        // input never holds up the polling.
        const bool noSignal = (project::unit_status::StatusByte(unit, slot, i - 1) & 0x02) != 0;
        if (active && noSignal) return false;
    }
    return true;
}

int PollQuadSfInputs(int unit, int slot, int pauseMs) {
    for (int poll = 0; poll < 8; ++poll) {
        // The wait precedes each read, so 1500 ms gives at most 12 seconds of waiting over eight
        // polls.
        WaitInterruptible(pauseMs);
        if (TransferTlvMessage(unit, slot, kTlvRead, kStatusMessage, 2, 0, 0) != 0) return 0;
        if (QuadSfInputsSettled(unit, slot)) break;
    }
    return 1;
}

int ResetQuadSfCard(int unit, int slot) {
    return TransferTlvMessage(unit, slot, kTlvWrite, kCardControlMessage, kResetItem, 0, 0);
}

} // namespace bus
