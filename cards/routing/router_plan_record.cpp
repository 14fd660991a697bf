#include "cards/routing/router_plan_record.h"

#include "project/project_state.h"

namespace routing {

project::ExtendedCardRecord& CurrentExt() {
    return project::Extended(project::currentUnit, project::currentSlot);
}

project::CardRecord& CurrentCard() {
    return project::Card(project::currentUnit, project::currentSlot);
}

int IsOutputCPresent(int unit, int slot) {
    const uint8_t* h = project::Extended(unit, slot).bytes();
    return (h[kGlobalOtherProcessing] & 1) && (h[kAsiMode] & 1) ? 0 : 1;
}

int IsOutputDPresent(int unit, int slot) {
    return (project::Extended(unit, slot).bytes()[kGlobalOtherProcessing] & 1) ? 0 : 1;
}

} // namespace routing
