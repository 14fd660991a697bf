#pragma once
// The whole-service filters of the project's other filter cards, gathered
// into one table before a filter card is programmed.
#include "project/router_record.h"

#include <memory>

namespace project {

// Rebuilds g_collectedServiceFilters from every filter card but the one at
// unit/slot: 1 when built, 0 when more than the table holds (the table keeps
// what fitted; with `warn` the warning is shown).
int CollectServiceFilters(int unit, int slot, bool warn = true);

struct GatheredServiceFilters;

// While one stands, CollectServiceFilters takes every card's filters from one
// walk over the cards made when it was set up: a save builds each filter
// card's tables, some more than once, and would otherwise walk every other
// card's tables for each. The cards' filters must not change meanwhile.
class ServiceFiltersGatheredOnce {
public:
    ServiceFiltersGatheredOnce();
    ~ServiceFiltersGatheredOnce();
    ServiceFiltersGatheredOnce(const ServiceFiltersGatheredOnce&) = delete;
    ServiceFiltersGatheredOnce& operator=(const ServiceFiltersGatheredOnce&) = delete;

private:
    std::unique_ptr<GatheredServiceFilters> gathering_;
};

} // namespace project
