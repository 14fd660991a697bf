#pragma once
// The whole-service filters of the project's other filter cards, gathered
// into one table before a filter card is programmed.
#include "project/router_record.h"

namespace project {

// Rebuilds g_collectedServiceFilters from every filter card but the one at
// unit/slot: 1 when built, 0 when more than the table holds (the warning is
// shown and the table keeps what fitted).
int CollectServiceFilters(int unit, int slot);

} // namespace project
