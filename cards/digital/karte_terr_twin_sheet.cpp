/*
 * Drives the dialog of one converter card, with one page per channel sharing the card record.
 * Reading and programming are lists of steps, each returning whether it succeeded. Page edits
 * reach the record through StoreControls, and ShowCardRecord brings the record back to the pages.
 * Changes of input channel or mode wait as requests on the page until ServeRequests takes them.
 */
#include "cards/digital/karte_terr_twin_sheet.h"

#include "cards/digital/karte_terr_twin_page.h"
#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
#include "project/project_state.h"

#include <QVBoxLayout>

using namespace project;

namespace {

constexpr CardFrameControls kFrame{1848, 1849, 1103, 1104, 1851, 1850, 0, 0, 0};

} // namespace

// The card type is looked at once, here, and fixes the number of pages for the life of the sheet.
// pageB_ stays null unless twoChannels_ is set, so code that reaches for the second page has to
// test one of them.
Karte_Terr_Twin_Sheet::Karte_Terr_Twin_Sheet(QWidget* parent) : CardSheet(242, parent, kFrame) {
    const uint8_t t = Card(currentUnit, currentSlot).cardType;
    twoChannels_ = t == 0xA0 || t == 0xA1;
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    PlaceSheet(layout);
    AddCardControls(layout);
    pageA_ = new Karte_Terr_Twin_Page(0);
    AddPage(pageA_, twoChannels_ ? QStringLiteral("Channel A") : QStringLiteral("Parameters"));
    if (twoChannels_) {
        pageB_ = new Karte_Terr_Twin_Page(1);
        AddPage(pageB_, QStringLiteral("Channel B"));
    }
}

void Karte_Terr_Twin_Sheet::OnInitDialog() {
    CreatePages(0);
    showStatus();
}

void Karte_Terr_Twin_Sheet::showStatus() {
    pageA_->ShowStatus();
    if (pageB_) pageB_->ShowStatus();
}

void Karte_Terr_Twin_Sheet::ShowCardRecord() {
    ShowCardType();
    ShowVersion();
    showStatus();
    pageA_->ShowChannel();
    if (pageB_) pageB_->ShowChannel();
}

cards::CardSteps Karte_Terr_Twin_Sheet::ReadSteps() {
    return {
        {10, QStringLiteral("Reading the card parameters..."), [this] { return IdentifyUnit(); }},
        {20, {}, [this] { return IdentifyCard() && TakeOverOtherType(); }},
        {-1, {}, [this] { return ReadWholeCard(); }},
        {30,
         {},
         [this] {
             // Both names are requested whatever the number of channels, and their outcome is not
             // looked at: this step succeeds in any case.
             GetChannelName(unit_, slot_, 0, 1, project::StoreRecordBytes);
             GetChannelName(unit_, slot_, 1, 1, project::StoreRecordBytes);
             return true;
         }},
        {100, {}, [this] { return bus::ReadCardStatus(unit_, slot_, false) == bus::kResultOk; }},
    };
}

cards::CardSteps Karte_Terr_Twin_Sheet::ProgramSteps() {
    return {
        {5, QStringLiteral("Programming the card parameters..."),
         [this] {
             // The edits must be in the record before the later steps program the card from it.
             StoreControls();
             repaint();
             return true;
         }},
        {10, {}, [this] { return IdentifyUnit() && RemoteSupply(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return RefuseOtherType(g_project.unitIdent[unit_].cards[slot_].cardType); }},
        {75, QStringLiteral("The parameters are stored!"), [this] { return ProgramWholeCard(); }},
        {-1,
         {},
         [this] {
             ShowCardRestart(2000, 2000, 90, false);
             // The result is kept so that the status fields are refreshed even when the read
             // fails; only then is the step's outcome returned.
             const bool read = bus::ReadCardStatus(unit_, slot_, false) == bus::kResultOk;
             showStatus();
             return read;
         }},
    };
}

// One pending request per tick, channel A first.
void Karte_Terr_Twin_Sheet::ServeRequests() {
    // The bound keeps page(1), a null pointer on a one-channel card, from being used.
    for (int channel = 0; channel < (twoChannels_ ? 2 : 1); ++channel) {
        if (page(channel)->Take(Karte_Terr_Twin_Page::kInputChannelChanged)) {
            ApplyInputChannel(channel);
            return;
        }
        if (page(channel)->Take(Karte_Terr_Twin_Page::kModeChanged)) {
            ApplyMode(channel);
            return;
        }
    }
}

void Karte_Terr_Twin_Sheet::ApplyInputChannel(int channel) {
    page(channel)->ApplyInputChannel();
}

void Karte_Terr_Twin_Sheet::ApplyMode(int channel) {
    // The page's ApplyMode works from the mode in the record, so the newly chosen mode has to be
    // stored first.
    StoreControls();
    page(channel)->ApplyMode();
}
