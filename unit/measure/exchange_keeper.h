#pragma once
// The level dialogs, opened from a card dialog, read from the card and write
// to it at once: what such an exchange carried stays in the record when that
// card dialog is cancelled (project/exchange_journal.h).
#include "project/record_bytes.h"

#include <vector>

namespace measure {

// The card information block (+395 ... +405: its valid mark, the levels,
// tilts and offsets of the types that have them), and with `fourOutputs`
// the RF levels of outputs 3 and 4 in the extended record: what a level
// read stores, and what the information block written carries.
std::vector<project::RecordBytes> LevelBytes(bool fourOutputs);

} // namespace measure
