#pragma once
// The router's planning pages in a bare sheet of the tests' own, on slot 3 of
// unit 1 of a fresh project. Unexpected message boxes fail the test.
#include "cards/card_sheet.h"
#include "cards/routing/router_plan_pages.h"
#include "cards/routing/router_plan_record.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace router_test {

inline constexpr int kSlot = 2;

// The pages in the order of the router sheet, without its card sequence.
class PlanSheet : public cards::CardSheet {
public:
    PlanSheet();
    Karte_Router_Hardware_Page* hardware = nullptr;
    Karte_Router_Page* input = nullptr;
    Karte_Router_Output* output = nullptr;
    Karte_Router_KXP_Config_Sheet* config = nullptr;
    Karte_Router_Offline_Sheet* offline = nullptr;

    // Creates every page (as opening does) and shows the sheet.
    void Open() {
        CreatePages(0);
        show();
    }

protected:
    void OnInitDialog() override { CreatePages(0); }
};

class RouterPlanTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A plan of the card's header: hardware bytes and the inputs in use.
    void SetHardware(uint8_t inputType, uint8_t global, uint8_t asiMode, uint8_t bypassC = 0,
                     uint8_t bypassD = 0);
    void EnableInputs(unsigned mask);
    // The sheet with every page created, showing `page`.
    PlanSheet& Sheet(int page = 0);

    project::ExtendedCardRecord& Ext();
    project::CardRecord& CardRec();
    uint8_t* ExtBytes();
    uint8_t* CardBytes();

    QTemporaryDir dir_;
    std::unique_ptr<PlanSheet> sheet_;
};

// A copy of the whole extended record, for "nothing changed" checks.
std::vector<uint8_t> Snapshot(const project::ExtendedCardRecord& e);

} // namespace router_test
