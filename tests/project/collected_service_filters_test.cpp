// The whole-service filters of the other filter cards gathered into one list.
#include "project/collected_service_filters.h"

#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "tests/support/message_boxes.h"

#include <gtest/gtest.h>
#include <optional>
#include <tuple>
#include <vector>

using namespace project;
namespace field = project::card_field;

namespace {

using Triple = std::tuple<int, int, int>;

std::vector<Triple> Collected() {
    std::vector<Triple> list;
    for (uint32_t k = 0; k < g_collectedServiceFilters.count; ++k) {
        const CollectedServiceFilter& f = g_collectedServiceFilters.entries[k];
        list.emplace_back(f.tsId, f.onId, f.serviceId);
    }
    return list;
}

// A filter table of `count` services from `firstId`; the services listed in
// `withComponents` filter single streams.
void Filter(int unit, int slot, int output, int input, uint8_t mode, int count, int firstId,
            std::vector<int> withComponents = {}) {
    ServiceFilterTable& t = ServiceFilter(Extended(unit, slot), output, input);
    t.mode = mode;
    t.tsId = uint16_t(0x100 * unit + 0x10 * slot + output);
    t.onId = uint16_t(input);
    t.count = uint8_t(count);
    for (int k = 0; k < count; ++k) {
        t.services[k].serviceId = uint16_t(firstId + k);
        t.services[k].flags = 0;
    }
    for (int k : withComponents)
        t.services[k].flags = 2;
}

void ClassicList(int unit, int slot, uint8_t type, std::vector<uint16_t> ids, bool barkerOnly = false) {
    CardRecord& c = Card(unit, slot);
    c.cardType = type;
    field::SetWord(c, field::kLockTsIdA, 0x0A0A);
    field::SetWord(c, field::kLockOnIdA, 0x0B0B);
    field::SetWord(c, field::kServiceFilterA.count, uint16_t(ids.size()));
    for (size_t k = 0; k < ids.size(); ++k)
        field::SetWord(c, field::kServiceFilterA.values + 2 * int(k), ids[k]);
    if (barkerOnly) c.bytes()[field::kBarkerSiFlags] = 0x01;
}

class CollectedServiceFiltersTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProject(); }
    void TearDown() override { ResetProject(); }
};

TEST_F(CollectedServiceFiltersTest, WholeServicesOfTheOtherFilterCards) {
    testing_support::ScriptedMessageBoxes noBoxes;
    // The card being programmed never lists its own filters.
    Card(0, 0).cardType = 0xF8;
    Filter(0, 0, 1, 1, 1, 2, 100);
    // Outputs 1 and 2 of a service-filter card; output 3 is not its own.
    Card(0, 1).cardType = 0xF9;
    Filter(0, 1, 2, 3, 1, 3, 200, {1});
    Filter(0, 1, 1, 2, 0, 2, 250); // input not routed
    Filter(0, 1, 3, 1, 1, 1, 260);
    // The four-output cards give outputs 3 and 4 too.
    Card(1, 7).cardType = 0xC0;
    Filter(1, 7, 4, 1, 1, 1, 300);
    // Types outside the filter families give nothing.
    Card(0, 4).cardType = 0xC4;
    Filter(0, 4, 1, 1, 1, 1, 400);
    // Classic filter cards, unless their filter serves only the barker.
    ClassicList(0, 2, 0x76, {0x0501, 0x0502});
    ClassicList(0, 3, 0xF7, {0x0600}, true);

    // The same, card by card, from one gathering for the whole save.
    for (const bool once : {false, true}) {
        SCOPED_TRACE(once ? "gathered once" : "walked for each card");
        std::optional<ServiceFiltersGatheredOnce> gathering;
        if (once) gathering.emplace();
        EXPECT_EQ(CollectServiceFilters(0, 0), 1);
        const std::vector<Triple> expected = {{0x0012, 3, 200},
                                              {0x0012, 3, 202},
                                              {0x0A0A, 0x0B0B, 0x0501},
                                              {0x0A0A, 0x0B0B, 0x0502},
                                              {0x0174, 1, 300}};
        EXPECT_EQ(Collected(), expected);

        // Programming the other card lists the first card's filters instead.
        EXPECT_EQ(CollectServiceFilters(0, 1), 1);
        EXPECT_EQ(Collected().front(), Triple(0x0001, 1, 100));
        EXPECT_EQ(Collected().size(), 5u);
    }
}

TEST_F(CollectedServiceFiltersTest, TheTableHolds512) {
    Card(0, 1).cardType = 0xC0;
    for (int o = 1; o <= 4; ++o)
        Filter(0, 1, o, 1, 1, 128, 1000 * o);
    for (const bool once : {false, true}) {
        SCOPED_TRACE(once ? "gathered once" : "walked for each card");
        std::optional<ServiceFiltersGatheredOnce> gathering;
        if (once) gathering.emplace();
        testing_support::ScriptedMessageBoxes noBoxes;
        EXPECT_EQ(CollectServiceFilters(0, 0), 1);
        EXPECT_EQ(g_collectedServiceFilters.count, 512u);
    }
    ClassicList(0, 2, 0xF4, {7});
    for (const bool once : {false, true}) {
        SCOPED_TRACE(once ? "gathered once" : "walked for each card");
        std::optional<ServiceFiltersGatheredOnce> gathering;
        if (once) gathering.emplace();
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(
            QStringLiteral("Max. 128 Service-Filters are possible!\n\nPlease delete Service-Filters!"),
            platform::IDOK, QStringLiteral("Warning!"));
        EXPECT_EQ(CollectServiceFilters(0, 0), 0);
        boxes.Verify();
        EXPECT_EQ(g_collectedServiceFilters.count, 512u);
        EXPECT_EQ(Collected().back(), Triple(0x0014, 1, 4127));
        // The card whose filters overflowed the others' gets theirs.
        EXPECT_EQ(CollectServiceFilters(0, 2, false), 1);
        EXPECT_EQ(Collected().back(), Triple(0x0014, 1, 4127));
    }
}

} // namespace
