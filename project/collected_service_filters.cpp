#include "project/collected_service_filters.h"

#include "platform/messagebox.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/record_words.h"
#include "project/router_record.h"

#include <algorithm>
#include <cstring>

namespace project {
namespace {

constexpr TypeSet kTlvFilterCards{0xF8, 0xF9, 0xFA, {0xC0, 0xC3}};

bool Add(uint16_t tsId, uint16_t onId, uint16_t serviceId) {
    CollectedServiceFilters& list = g_collectedServiceFilters;
    if (list.count >= uint32_t(kMaxCollectedServiceFilters)) return false;
    list.entries[list.count++] = {tsId, onId, serviceId};
    return true;
}

bool AddClassic(const CardRecord& card) {
    namespace field = card_field;
    const uint8_t* b = card.bytes();
    if (b[field::kBarkerSiFlags] & 0x01) return true;
    const auto& area = field::kServiceFilterA;
    const int count = std::min<int>(Word(b + area.count), area.capacity);
    for (int k = 0; k < count; ++k)
        if (!Add(Word(b + field::kLockTsIdA), Word(b + field::kLockOnIdA), Word(b + area.values + 2 * k)))
            return false;
    return true;
}

bool AddTlv(uint8_t type, ExtendedCardRecord& e) {
    const int outputs = type == 0xC0 || type == 0xC3 ? 4 : 2;
    for (int o = 1; o <= outputs; ++o)
        for (int i = 1; i <= 4; ++i) {
            const ServiceFilterTable& t = ServiceFilter(e, o, i);
            if (!(t.mode & 0x01)) continue;
            const int count = std::min<int>(t.count, kMaxFilterServices);
            // Only whole services: an entry that lists components filters streams.
            for (int k = 0; k < count; ++k)
                if (t.services[k].flags == 0 && !Add(t.tsId, t.onId, t.services[k].serviceId)) return false;
        }
    return true;
}

} // namespace

int CollectServiceFilters(int unit, int slot, bool warn) {
    g_collectedServiceFilters.count = 0;
    for (int u = 0; u < kMaxUnits; ++u)
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            if (u == unit && s == slot) continue;
            const uint8_t t = Card(u, s).cardType;
            const bool done = kKxpTypes.Has(t)         ? AddClassic(Card(u, s))
                              : kTlvFilterCards.Has(t) ? AddTlv(t, Extended(u, s))
                                                       : true;
            if (done) continue;
            // The text names 128; the table holds 512.
            if (warn)
                platform::MessageBox(
                    QStringLiteral(
                        "Max. 128 Service-Filters are possible!\n\nPlease delete Service-Filters!"),
                    QStringLiteral("Warning!"), platform::MB_OK | platform::MB_ICONWARNING);
            return 0;
        }
    return 1;
}

} // namespace project
