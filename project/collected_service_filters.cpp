/*
 * Fills the shared table g_collectedServiceFilters with the whole-service filters of the project's
 * cards, leaving out one card. AddCard picks a reader by card type, and the reader hands each
 * filter to a sink: Add puts it in the shared table, the keep lambda in a growing list. While a
 * ServiceFiltersGatheredOnce stands, CollectServiceFilters copies from its list instead of walking
 * the cards. Both ways give the same order and stop at the first filter that no longer fits.
 */
#include "project/collected_service_filters.h"

#include "platform/messagebox.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/record_words.h"
#include "project/router_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace project {

// Each card's filters as one gathering found them, in card order.
struct GatheredServiceFilters {
    std::vector<CollectedServiceFilter> entries;
    // Running totals: cards with 2, 0 and 3 filters have the ends 2, 2 and 5, so the third card's
    // run is entries 2 to 4.
    uint32_t end[kCardPositions] = {}; // a card's filters end here, and the next card's begin
};

namespace {

constexpr TypeSet kTlvFilterCards{0xF8, 0xF9, 0xFA, {0xC0, 0xC3}};

bool Add(const CollectedServiceFilter& f) {
    CollectedServiceFilters& list = g_collectedServiceFilters;
    if (list.count >= uint32_t(kMaxCollectedServiceFilters)) return false;
    list.entries[list.count++] = f;
    return true;
}

template <typename Sink> bool AddClassic(const CardRecord& card, Sink add) {
    namespace field = card_field;
    const uint8_t* b = card.bytes();
    // With this bit set the card adds nothing; that counts as success, since false means a full
    // table.
    if (b[field::kBarkerSiFlags] & 0x01) return true;
    const auto& area = field::kServiceFilterA;
    // The stored count is capped so that the loop stays inside the value area, whose entries are
    // two bytes each.
    const int count = std::min<int>(Word(b + area.count), area.capacity);
    for (int k = 0; k < count; ++k)
        if (!add({Word(b + field::kLockTsIdA), Word(b + field::kLockOnIdA), Word(b + area.values + 2 * k)}))
            return false;
    return true;
}

template <typename Sink> bool AddTlv(uint8_t type, ExtendedCardRecord& e, Sink add) {
    // Outputs and filters count from 1; 0xC0 has 4 x 4 = 16 tables to look at, 0xF8 has 2 x 4 = 8.
    const int outputs = type == 0xC0 || type == 0xC3 ? 4 : 2;
    for (int o = 1; o <= outputs; ++o)
        for (int i = 1; i <= 4; ++i) {
            const ServiceFilterTable& t = ServiceFilter(e, o, i);
            if (!(t.mode & 0x01)) continue;
            const int count = std::min<int>(t.count, kMaxFilterServices);
            // Only whole services: an entry that lists components filters streams.
            for (int k = 0; k < count; ++k)
                if (t.services[k].flags == 0 && !add({t.tsId, t.onId, t.services[k].serviceId})) return false;
        }
    return true;
}

GatheredServiceFilters* gathered = nullptr;

template <typename Sink> bool AddCard(int unit, int slot, Sink add) {
    const uint8_t t = Card(unit, slot).cardType;
    return kKxpTypes.Has(t)         ? AddClassic(Card(unit, slot), add)
           : kTlvFilterCards.Has(t) ? AddTlv(t, Extended(unit, slot), add)
                                    : true;
}

// The other cards' filters in card order, as many as the table holds: false
// when there are more.
bool AddOtherCards(int unit, int slot) {
    if (!gathered) {
        for (int u = 0; u < kMaxUnits; ++u)
            for (int s = 0; s < kSlotsPerUnit; ++s)
                if ((u != unit || s != slot) && !AddCard(u, s, Add)) return false;
        return true;
    }
    // All that was gathered but the card's own run.
    const std::vector<CollectedServiceFilter>& entries = gathered->entries;
    // A unit or slot outside the project leaves this run empty, so nothing is left out, as in the
    // direct walk.
    uint32_t ownBegin = 0;
    uint32_t ownEnd = 0;
    if (unit >= 0 && unit < kMaxUnits && slot >= 0 && slot < kSlotsPerUnit) {
        const int own = unit * kSlotsPerUnit + slot;
        ownBegin = own > 0 ? gathered->end[own - 1] : 0;
        ownEnd = gathered->end[own];
    }
    for (uint32_t k = 0; k < ownBegin; ++k)
        if (!Add(entries[k])) return false;
    for (uint32_t k = ownEnd; k < uint32_t(entries.size()); ++k)
        if (!Add(entries[k])) return false;
    return true;
}

} // namespace

ServiceFiltersGatheredOnce::ServiceFiltersGatheredOnce()
    : gathering_(std::make_unique<GatheredServiceFilters>()) {
    // An inner object keeps its own list empty and unpublished, so its destructor does not end the
    // outer one's gathering.
    if (gathered) return; // an outer one stands
    std::vector<CollectedServiceFilter>& entries = gathering_->entries;
    const auto keep = [&entries](const CollectedServiceFilter& f) {
        entries.push_back(f);
        return true;
    };
    for (int u = 0; u < kMaxUnits; ++u)
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            // The result can be ignored because keep never refuses; the table's limit applies
            // later, when Add copies the entries.
            AddCard(u, s, keep);
            gathering_->end[u * kSlotsPerUnit + s] = uint32_t(entries.size());
        }
    gathered = gathering_.get();
}

ServiceFiltersGatheredOnce::~ServiceFiltersGatheredOnce() {
    if (gathered == gathering_.get()) gathered = nullptr;
}

int CollectServiceFilters(int unit, int slot, bool warn) {
    g_collectedServiceFilters.count = 0;
    if (AddOtherCards(unit, slot)) return 1;
    // The text names 128; the table holds 512.
    if (warn)
        platform::MessageBox(
            QStringLiteral("Max. 128 Service-Filters are possible!\n\nPlease delete Service-Filters!"),
            QStringLiteral("Warning!"), platform::MB_OK | platform::MB_ICONWARNING);
    return 0;
}

} // namespace project
