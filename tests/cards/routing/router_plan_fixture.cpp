/*
 * Gives the router tests a known project and a five-page sheet that works on it. SetUp resets the
 * global project state and selects unit 0 and slot kSlot before any page exists. A test then
 * writes plan bytes straight into the card's records through the helpers, and Sheet builds the
 * window on first use. Since the project state is global, the order matters: state first, then
 * record bytes, then the sheet.
 */
#include "tests/cards/routing/router_plan_fixture.h"

#include "platform/messagebox.h"
#include "project/channel_table.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/gui_app.h"

#include <QVBoxLayout>
#include <cstring>

namespace router_test {

// The order of the AddPage calls sets the page numbers the tests use: 0 is hardware, 3 is config
// and 4 is offline.
PlanSheet::PlanSheet() : cards::CardSheet(230) {
    auto* layout = new QVBoxLayout(this);
    PlaceSheet(layout);
    AddPage(hardware = new Karte_Router_Hardware_Page, Karte_Router_Hardware_Page::Title());
    AddPage(input = new Karte_Router_Page, Karte_Router_Page::Title());
    AddPage(output = new Karte_Router_Output, Karte_Router_Output::Title());
    AddPage(config = new Karte_Router_KXP_Config_Sheet, Karte_Router_KXP_Config_Sheet::Title());
    AddPage(offline = new Karte_Router_Offline_Sheet, Karte_Router_Offline_Sheet::Title());
}

void RouterPlanTest::SetUp() {
    testing_support::GuiApp();
    project::ResetProject();
    project::programDirectory = dir_.path();
    project::channelTable = project::BuiltInChannelTable();
    project::channelRowCount = project::kBuiltInChannelRows;
    project::idFormatHex = 0;
    project::currentUnit = 0;
    project::currentSlot = kSlot;
    project::Unit(0).unitType = project::kUnitTypeQ8;
    CardRec().cardType = 0xF8;
    cards::lastOutputTab = 0;
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& request) {
        ADD_FAILURE() << "unexpected message box: " << request.text.toStdString();
        return int(platform::IDCANCEL);
    });
}

void RouterPlanTest::TearDown() {
    // The sheet goes first, so a box raised while it is destroyed still meets the failing handler.
    sheet_.reset();
    platform::SetMessageBoxHandler({});
    project::idFormatHex = 0;
}

void RouterPlanTest::SetHardware(uint8_t inputType, uint8_t global, uint8_t asiMode, uint8_t bypassC,
                                 uint8_t bypassD) {
    uint8_t* h = ExtBytes();
    h[72] = inputType;
    h[73] = inputType;
    h[74] = global;
    h[75] = asiMode;
    h[76] = bypassC;
    h[77] = bypassD;
}

// Bit i goes to byte 78 + 2 * i. A mask of 0x5 sets bytes 78 and 82 to 1 and clears 80 and 84.
void RouterPlanTest::EnableInputs(unsigned mask) {
    for (int i = 0; i < 4; ++i)
        ExtBytes()[78 + 2 * i] = (mask >> i) & 1;
}

PlanSheet& RouterPlanTest::Sheet(int page) {
    if (!sheet_) {
        sheet_ = std::make_unique<PlanSheet>();
        sheet_->Open();
    }
    sheet_->SetActivePage(page);
    return *sheet_;
}

project::ExtendedCardRecord& RouterPlanTest::Ext() {
    return project::Extended(0, kSlot);
}
project::CardRecord& RouterPlanTest::CardRec() {
    return project::Card(0, kSlot);
}
uint8_t* RouterPlanTest::ExtBytes() {
    return Ext().bytes();
}
uint8_t* RouterPlanTest::CardBytes() {
    return CardRec().bytes();
}

std::vector<uint8_t> Snapshot(const project::ExtendedCardRecord& e) {
    return std::vector<uint8_t>(e.bytes(), e.bytes() + sizeof e);
}

} // namespace router_test
