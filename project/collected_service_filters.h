#pragma once
// The whole-service filters of the project's other filter cards, gathered
// into one table before a filter card is programmed.
#include "project/router_record.h"

namespace project {

// Rebuilds g_collectedServiceFilters from every filter card but the one at
// unit/slot: 1 when built, 0 when more than the table holds (the table keeps
// what fitted; with `warn` the warning is shown).
int CollectServiceFilters(int unit, int slot, bool warn = true);

} // namespace project
