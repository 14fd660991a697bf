#pragma once
// The level dialogs, opened from a card dialog, read from the card and write
// to it at once. What such an exchange carried stays in
// the record when that card dialog is cancelled, so that the record and the
// card never part: the card dialogs install the keeper that renews what
// their Cancel puts back. Opened elsewhere, nothing is kept.
#include "project/record_bytes.h"

#include <vector>

namespace measure {

using ExchangeKeeper = void (*)(const std::vector<project::RecordBytes>& runs);
void SetExchangeKeeper(ExchangeKeeper keeper);

// Once a read or a write went through and the record holds what was read or
// sent.
void KeepExchanged(const std::vector<project::RecordBytes>& runs);

// The card information block (+395 ... +405: its valid mark, the levels,
// tilts and offsets of the types that have them), and with `fourOutputs`
// the RF levels of outputs 3 and 4 in the extended record.
std::vector<project::RecordBytes> LevelBytes(bool fourOutputs);

} // namespace measure
