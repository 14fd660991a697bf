/*
 * Reads and writes the parts of the router plan that need more than a plain header access. Output
 * rates are kept in kbit/s at a byte offset computed from the output index. The presence tests
 * derive from two header bytes which outputs exist.
 */
#include "cards/routing/router_plan_record.h"

#include "cards/field_binding.h"
#include "project/card_texts.h"
#include "project/project_state.h"

#include <algorithm>
#include <cstring>

namespace routing {

project::ExtendedCardRecord& CurrentExt() {
    return project::Extended(project::currentUnit, project::currentSlot);
}

project::CardRecord& CurrentCard() {
    return project::Card(project::currentUnit, project::currentSlot);
}

int32_t OutputRate(const project::ExtendedCardRecord& e, int o) {
    int32_t rate;
    // Copied bytewise, so the offset needs no int32_t alignment.
    std::memcpy(&rate, e.bytes() + OutputSettings(o) + 4, 4);
    return rate;
}

void SetOutputRate(project::ExtendedCardRecord& e, int o, int32_t rate) {
    std::memcpy(e.bytes() + OutputSettings(o) + 4, &rate, 4);
}

QString OutputRateText(int32_t rate) {
    // Only the display is capped; the stored rate stays.
    return cards::FieldBinder::NumberText(std::min(rate, int32_t(100000)), 3);
}

bool StoreOutputRate(project::ExtendedCardRecord& e, int o, const QString& text) {
    int rate = OutputRate(e, o);
    if (!project::CheckAsiOutputRate(o, text, &rate)) return false;
    SetOutputRate(e, o, rate);
    return true;
}

int IsOutputCPresent(int unit, int slot) {
    const uint8_t* h = project::Extended(unit, slot).bytes();
    // Only bit 0 counts in both bytes: 1 and 1 remove output C, 1 and 0 keep it.
    return (h[kGlobalOtherProcessing] & 1) && (h[kAsiMode] & 1) ? 0 : 1;
}

int IsOutputDPresent(int unit, int slot) {
    return (project::Extended(unit, slot).bytes()[kGlobalOtherProcessing] & 1) ? 0 : 1;
}

bool IsTwoOutputRouter(int unit, int slot) {
    const uint8_t t = project::Card(unit, slot).cardType;
    return t == 0xC1 || t == 0xC2;
}

} // namespace routing
