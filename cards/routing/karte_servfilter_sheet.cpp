/*
 * Runs the property sheet of the service-filter cards: it picks the pages by card type and record
 * options, moves values between pages and records, and carries out reading, programming and
 * resetting. The pages edit the shared card records; a page loads through OnSetActive and stores
 * through OnKillActive. Programming starts with ValidatePages, while a read ends in EndSequence,
 * which reloads the pages or asks for a rebuild if the input type has changed. Requests raised by
 * the pages wait for ServeRequests, and resetting_ holds these and a second reset back while a
 * reset is waiting.
 */
#include "cards/routing/karte_servfilter_sheet.h"
#include "cards/routing/karte_servfilter_cam.h"
#include "cards/routing/karte_servfilter_online.h"

#include "cards/card_helpers.h"
#include "cards/quad/karte_quad_sf_m_input.h"
#include "cards/routing/karte_router_sheet.h"
#include "cards/routing/karte_servfilter_pages.h"
#include "cards/routing/karte_servfilter_si.h"
#include "cards/routing/router_plan_record.h"
#include "link/card_chains_servfilter.h"
#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "link/tlv_transfer.h"
#include "platform/messagebox.h"
#include "project/card_families.h"
#include "project/card_hardware_check.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstring>

using namespace project;

namespace servfilter {

bool IsServFilterType(uint8_t t) {
    return kServFilterSheetTypes.Has(t);
}
bool HasAsiOutputs(uint8_t t) {
    return t == 0xC4;
}
bool IsCofdmType(uint8_t t) {
    return t == 0xFB || t == 0xFC;
}
bool HasAsiInputs(uint8_t t) {
    return t == 0xC4 || t == 0xFA || t == 0xFC;
}
bool HasFixedRfFilter(uint8_t t) {
    return t == 0xF9 || t == 0xFB;
}
bool HasTsIdentification(uint8_t t) {
    return t >= 0xF9 && t <= 0xFC;
}

// Returns a reference into the record, so callers can write the byte as well as read it. The input
// must be 0 or 1: byte 72 + 2 is already the hardware options.
uint8_t& InputType(ExtendedCardRecord& e, int input) {
    return e.bytes()[kInputTypeA + input];
}
uint8_t& HardwareOptions(ExtendedCardRecord& e) {
    return e.bytes()[kHardwareOptions];
}

// Looks up the 8 MHz rate and scales it by the bandwidth, code 0 being 8 MHz and each further code
// 1 MHz less. Modulation 0x12 gives constellation 2 and bandwidth code 1; parameters 0x01 give
// code rate 1 and guard 0. The table holds 24128, and 24128 * 7 / 8 = 21112 kbit/s.
bool CofdmMaximumRate(uint8_t modulation, uint8_t cofdmParameters, double* kbitPerSecond) {
    // Useful bit rate of a non-hierarchical 8 MHz channel in kbit/s, by
    // constellation, code rate and guard interval (1/32, 1/16, 1/8, 1/4).
    static constexpr int kRates[3][5][4] = {
        {{6032, 5855, 5529, 4976},
         {8043, 7806, 7373, 6635},
         {9048, 8782, 8294, 7465},
         {10053, 9758, 9216, 8294},
         {10556, 10246, 9676, 8709}},
        {{12064, 11709, 11059, 9953},
         {16086, 15612, 14745, 13271},
         {18096, 17564, 16588, 14929},
         {20107, 19516, 18431, 16588},
         {21112, 20491, 19353, 17418}},
        {{18096, 17564, 16588, 14929},
         {24128, 23419, 22118, 19906},
         {27144, 26346, 24882, 22394},
         {30160, 29273, 27647, 24882},
         {31668, 30737, 29029, 26126}},
    };
    const int constellation = modulation & 0x03;
    const int bandwidth = (modulation >> 4) & 0x07;
    const int codeRate = cofdmParameters & 0x07;
    const int guard = (cofdmParameters >> 4) & 0x03;
    // The guard interval needs no check, as its two bits always index one of the four columns. On
    // false the caller's variable stays untouched.
    if (constellation > 2 || codeRate > 4 || bandwidth > 3) return false;
    *kbitPerSecond = kRates[constellation][codeRate][guard] * (8.0 - bandwidth) / 8.0;
    return true;
}

// The type is tested first because the nibble is meant here only for these cards. An input byte of
// 0x15 counts as well, since the high nibble is masked off.
bool IsFourInputMode(int unit, int slot) {
    return IsServFilterType(Card(unit, slot).cardType) && (InputType(Extended(unit, slot), 0) & 0x0F) == 5;
}

bool HasCamPage(int unit, int slot) {
    return (HardwareOptions(Extended(unit, slot)) & kCiHardware) != 0;
}

} // namespace servfilter

namespace {

constexpr CardFrameControls kFrame{1207, 1210, 1103, 1104, 1209, 1208, 0, 0, 0};
constexpr int kStatusMessage = 2;
constexpr int kControlMessage = 6;
constexpr int kResetItem = 5;

} // namespace

using namespace servfilter;

Karte_ServFilter_Sheet::Karte_ServFilter_Sheet(QWidget* parent) : CardSheet(230, parent, kFrame) {
    const uint8_t t = Card(unit_, slot_).cardType;
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    PlaceSheet(layout);
    reset_ = Numbered(new QPushButton(QStringLiteral("Reset &card"), this), 1310);
    logbook_ = Numbered(new QPushButton(QStringLiteral("Logbook"), this), 1311);
    connect(reset_, &QPushButton::clicked, this, &Karte_ServFilter_Sheet::OnResetCard);
    AddCardControls(layout, {logbook_, reset_});

    // Every page is constructed with the sheet; the page set decides which
    // of them are added.
    hardware_ = new Karte_ServFilter_Hardware(this);
    input_ = new Karte_ServFilter_Input(this);
    fourInput_ = new Karte_Quad_SF_M_Input(this);
    rfOutput_ = new Karte_ServFilter_Output(this);
    asiOutput_ = new Karte_ServFilter_ASI_Output(this);
    config_ = new Karte_ServFilter_Config_Sheet(this);
    online_ = new Karte_ServFilter_Online(this);
    cam_ = new Karte_ServFilter_CAM_Sheet(this);
    // Child widgets become visible with their parent unless they are hidden explicitly, so a page
    // that is not added would otherwise lie over the sheet.
    for (QWidget* page : std::initializer_list<QWidget*>{hardware_, input_, fourInput_, rfOutput_, asiOutput_,
                                                         config_, online_, cam_})
        if (page) page->hide();

    // Must be set before the first InputPage() call, which relies on it. It stays fixed for the
    // life of the sheet: a later change of the nibble takes effect only through a rebuild.
    fourInputMode_ = IsFourInputMode(unit_, slot_);
    // The order of the AddPage calls gives the tab indices that PageIndex names, for example
    // kInput = 1 and kConfig = 3. The optional CAM page comes last, so its coming and going moves
    // no other page.
    AddPage(hardware_, Karte_ServFilter_Hardware::Title());
    AddPage(InputPage(), Karte_ServFilter_Input::Title());
    AddPage(OutputPage(),
            HasAsiOutputs(t) ? Karte_ServFilter_ASI_Output::Title() : Karte_ServFilter_Output::Title());
    AddPage(config_, Karte_ServFilter_Config_Sheet::Title());
    if (online_) {
        // A reset counts as busy too, because OnResetCard waits in its own loop and not in a step
        // sequence.
        online_->sheetBusy = [this] { return SequenceRunning() || resetting_; };
        AddPage(online_, QStringLiteral("Online-Routing"));
    }
    if (cam_) {
        cam_->sheetBusy = [this] { return SequenceRunning() || resetting_; };
        if (HasCamPage(unit_, slot_)) AddPage(cam_, QStringLiteral("CAM"));
    }
}

cards::CardPage* Karte_ServFilter_Sheet::InputPage() const {
    return fourInputMode_ ? static_cast<cards::CardPage*>(fourInput_) : input_;
}

cards::CardPage* Karte_ServFilter_Sheet::OutputPage() const {
    return HasAsiOutputs(Card(unit_, slot_).cardType) ? static_cast<cards::CardPage*>(asiOutput_) : rfOutput_;
}

// Gives -1 for a page that is not in the set, which is also how the CAM page is found to be
// present or absent.
int Karte_ServFilter_Sheet::pageIndex(cards::CardPage* page) const {
    for (int i = 0; i < PageCount(); ++i)
        if (Page(i) == page) return i;
    return -1;
}

void Karte_ServFilter_Sheet::OnInitDialog() {
    cards::lastOutputTab = 0;
    logbook_->hide();
    // What the inputs carried is read anew for every opening.
    ExtendedCardRecord& e = Extended(unit_, slot_);
    // Clears two words for each input, TS-ID and ON-ID. While both are zero, the SI page takes the
    // lock identifiers of the card record instead.
    for (int i = 0; i < 2; ++i)
        std::memset(e.bytes() + routing::InputStreamTsId(i), 0, 4);
    const bool rebuilt = sheetRebuildPending != 0;
    // After a rebuild the set may have fewer pages than before: index 5 with five pages left
    // becomes 4.
    if (rebuilt && cards::reopenPageIndex > PageCount() - 1) cards::reopenPageIndex = PageCount() - 1;
    CreatePages(kInput);
    ShowCardTypeAndInput();
    ShowOutputPage();
    ShowVersion();
    ShowInputStatuses();
    ShowOutputStatuses();
    if (rebuilt) hardware_->OnSetActive();
}

void Karte_ServFilter_Sheet::ShowCardTypeAndInput() {
    ShowCardType();
    InputPage()->OnSetActive();
}

void Karte_ServFilter_Sheet::ShowOutputPage() {
    OutputPage()->OnSetActive();
}

CLabel* Karte_ServFilter_Sheet::inputStatusLabel(int input) const {
    return fourInputMode_ ? fourInput_->StatusLabel(input) : input_->StatusLabel(input);
}

// The RF page has two outputs, so there is no label for output 2 or 3 on those cards and the
// result is null.
CLabel* Karte_ServFilter_Sheet::outputStatusLabel(int output) const {
    if (HasAsiOutputs(Card(unit_, slot_).cardType)) return asiOutput_->StatusLabel(output);
    return output < 2 ? rfOutput_->StatusLabel(output) : nullptr;
}

// An input whose status has not been read keeps the text its label already has. The error button
// appears only once the status of input A is read and at least one of the two error bytes is
// nonzero.
void Karte_ServFilter_Sheet::ShowInputStatuses() {
    const uint8_t* s = status::StatusBytes(unit_);
    for (int i = 0; i < 2; ++i) {
        if (!status::IsRead(unit_, slot_, i)) continue;
        const uint8_t extra = s[status::FurtherGroups(slot_) + i];
        ShowStatusLine(InputDisplayCode(s[status::StatusByte(slot_, i)], extra), extra, inputStatusLabel(i));
    }
    QPushButton* info = fourInputMode_ ? fourInput_->ErrorInfo() : input_->ErrorInfo();
    const uint8_t* errors = s + status::InputErrors(slot_);
    if (info) info->setVisible(status::IsRead(unit_, slot_, 0) && (errors[0] || errors[1]));
}

// The display bytes of the outputs start four bytes after those of the inputs in the further
// groups, so output 3 is found at offset 7. The ASI page shows four outputs, the RF page two.
void Karte_ServFilter_Sheet::ShowOutputStatuses() {
    const uint8_t* s = status::StatusBytes(unit_);
    const bool asi = HasAsiOutputs(Card(unit_, slot_).cardType);
    for (int k = 0; k < (asi ? 4 : 2); ++k) {
        if (!status::IsRead(unit_, slot_, k)) continue;
        ShowStatusLine(OutputDisplayCode(s[status::FurtherGroups(slot_) + 4 + k]), 0, outputStatusLabel(k));
    }
    QPushButton* info = asi ? asiOutput_->ErrorInfo() : rfOutput_->ErrorInfo();
    const uint8_t* errors = s + status::ModuleErrors(slot_);
    if (info) info->setVisible(status::IsRead(unit_, slot_, 0) && (errors[0] || errors[1]));
}

void Karte_ServFilter_Sheet::RefreshActivePage() {
    const int active = ActivePage();
    // A page that is not yet created is left alone; the status lines below are still brought up to
    // date.
    if (active >= 0 && active < PageCount() && Page(active)->Created()) Page(active)->OnSetActive();
    ShowInputStatuses();
    ShowOutputStatuses();
}

// Stores hardware, input and output first, then the page in front, and stops with 0 at the first
// refusal. Pages not yet created are skipped, as their controls hold nothing from the record.
// Values stored before a refusal stay in the record.
int Karte_ServFilter_Sheet::ValidatePages() {
    const int active = ActivePage();
    for (cards::CardPage* page : {static_cast<cards::CardPage*>(hardware_), InputPage(), OutputPage()}) {
        if (!page->Created()) continue;
        if (page->OnKillActive() == 0) {
            const int index = pageIndex(page);
            if (index != active) {
                // Brings the refusing page to the front. The tab signals are blocked so that the
                // change does not also run through the tab handler; SetActivePage is called
                // directly instead.
                Tabs()->blockSignals(true);
                Tabs()->setCurrentIndex(index);
                Tabs()->blockSignals(false);
                SetActivePage(index);
            }
            return 0;
        }
    }
    if (active == kConfig && config_->OnKillActive() == 0) return 0;
    if (online_ && active == pageIndex(online_)) online_->StoreOutputSelections();
    if (fourInputMode_) {
        CardRecord& card = Card(unit_, slot_);
        // Bit 0x10 in the input's flag byte protects its program name; without it a default name
        // replaces the stored one. Byte 835 plays this part for input B.
        if (!(card.channelFlagsA & 0x10)) MakeDefaultStreamName(card.programNameA, unit_, slot_, 0);
        if (!(card.bytes()[835] & 0x10)) MakeDefaultStreamName(card.programNameB, unit_, slot_, 1);
    }
    if (cam_ && HasCamPage(unit_, slot_)) {
        if (online_ && active == pageIndex(online_)) {
            // The CAM page is not in front here, so it is loaded from the record before it is
            // stored. This follows StoreOutputSelections, which has already put the ticks into the
            // routing tables.
            cam_->OnSetActive();
            if (cam_->StoreCamPages() == 0) return 0;
        }
        if (active == pageIndex(cam_) && cam_->StoreCamPages() == 0) return 0;
    }
    return 1;
}

void Karte_ServFilter_Sheet::AdjustCamPage() {
    if (!cam_) return;
    const bool wanted = HasCamPage(unit_, slot_);
    const int at = pageIndex(cam_);
    if (at >= 0 && !wanted) {
        TakePage(at);
    } else if (at < 0 && wanted) {
        const int active = ActivePage();
        AddPage(cam_, QStringLiteral("CAM"));
        // The new page is made active once and the former page is then restored, so the user stays
        // where he was.
        SetActivePage(pageIndex(cam_));
        SetActivePage(active);
    }
    // Reached in both directions: after a removal pageIndex gives -1 and no labels are set.
    if (pageIndex(cam_) >= 0) cam_->ShowCamLabels();
}

bool Karte_ServFilter_Sheet::readChannelNames() {
    // The names of both inputs are fetched before the satellite database is asked for either. The
    // step returns true in any case, so it cannot stop the read.
    for (int c = 0; c < 2; ++c)
        GetChannelName(unit_, slot_, c, 1, project::StoreRecordBytes);
    for (int c = 0; c < 2; ++c)
        TakeProgramNameFromSatDatabase(c, 1, project::StoreRecordBytes);
    // The plan's copy takes the lock identifiers as the read leaves them,
    // after the satellite database has given its TS-ID and ON-ID.
    routing::CopyInputLockIds(unit_, slot_, StoreRecordBytes);
    return true;
}

cards::CardSteps Karte_ServFilter_Sheet::ReadSteps() {
    return {
        {10, QStringLiteral("Reading the card parameters..."),
         [this] {
             // Has to be the first step: the later ones overwrite the extended record, and
             // EndSequence compares the new nibble with this one.
             readInputNibble_ = InputType(Extended(unit_, slot_), 0) & 0x0F;
             return true;
         }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {20, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return TakeOverOtherType(); }},
        {30, {}, [this] { return bus::ReadCardStatus(unit_, slot_, false) == bus::kResultOk; }},
        {40,
         {},
         [this] {
             Runner().SetStepSize(3);
             // This chain reports success with a nonzero value, unlike TransferTlvMessage, where 0
             // means success.
             return bus::ReadServFilterChain(unit_, slot_, &Runner(), 70) != 0;
         }},
        {-1, {}, [this] { return ReadWholeCard(); }},
        {80, {}, [this] { return readChannelNames(); }},
        {100, {}, [] { return true; }},
    };
}

// Only if both queries succeed does the online page get 15 seconds of extra wait and the CAM page
// the request to show its state as unknown.
bool Karte_ServFilter_Sheet::queryStatusAfterProgram() {
    if (bus::ReadCardStatus(unit_, slot_, false) != bus::kResultOk) return false;
    if (bus::TransferTlvMessage(unit_, slot_, bus::kTlvRead, kStatusMessage, 2, 0, 0) != 0) return false;
    if (online_) online_->extraWait = 15000;
    if (cam_ && HasCamPage(unit_, slot_)) cam_->RequestStateUnknown();
    return true;
}

// The steps go from checks to writing: page values, unit, card, card type and filter hardware must
// all be accepted before WriteServFilterChain sends parameters. A step that returns false ends the
// sequence, so their order must be kept.
cards::CardSteps Karte_ServFilter_Sheet::ProgramSteps() {
    return {
        {5, QStringLiteral("Programming the card parameters..."),
         [this] {
             const bool valid = ValidatePages() == 1;
             // Draws the sheet at once instead of waiting for the event loop, since ValidatePages
             // may have switched to another page.
             repaint();
             return valid;
         }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {10, {}, [this] { return RemoteSupply(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return RefuseOtherType(g_project.unitIdent[unit_].cards[slot_].cardType); }},
        {20, {}, [this] { return CheckFilterCardHardware(unit_, slot_) == 0; }},
        {50, QStringLiteral("Programming the card parameters..."),
         [this] {
             Runner().SetStepSize(1);
             return bus::WriteServFilterChain(unit_, slot_, &Runner(), 70) != 0;
         }},
        {85, QStringLiteral("The parameters are stored!"), [this] { return ProgramWholeCard(); }},
        {-1,
         {},
         [this] {
             ShowCardRestart(4000, 6000);
             return true;
         }},
        {-1, {}, [this] { return queryStatusAfterProgram(); }},
    };
}

void Karte_ServFilter_Sheet::EndSequence(bool program, bool completed) {
    // A read that was broken off while the sheet is hidden has nothing left to show.
    if (!program && !completed && !isVisible()) return;
    if (!program) {
        // Another kind of input page needs another page set: only a rebuild gives it.
        if ((InputType(Extended(unit_, slot_), 0) & 0x0F) != readInputNibble_) {
            // Any change of the nibble leads here, from 0 to 4 as well as from 0 to 5. The return
            // keeps the old page set from being loaded with values of the new type.
            RequestRebuild(ActivePage());
            return;
        }
        hardware_->Raise(Karte_ServFilter_Hardware::kCamPageChanged);
        ShowInputStatuses();
        ShowOutputStatuses();
        hardware_->OnSetActive();
        ShowCardTypeAndInput();
        ShowOutputPage();
        config_->OnSetActive();
        AdjustCamPage();
        if (cam_ && pageIndex(cam_) >= 0) {
            cam_->OnSetActive();
            cam_->RequestStateUnknown();
        }
    }
    ShowInputStatuses();
    ShowOutputStatuses();
    // Also reached after programming and after a broken-off read in a visible sheet, so the page
    // in front shows what the record now holds.
    RefreshActivePage();
}

// During a reset nothing is taken, so requests stay raised until it is over. A rebuild goes first
// and returns, because the other requests concern pages that it replaces.
void Karte_ServFilter_Sheet::ServeRequests() {
    if (resetting_) return;
    if (hardware_->Take(Karte_ServFilter_Hardware::kRebuild)) {
        RequestRebuild(0);
        return;
    }
    cards::CardPage* input = InputPage();
    bool refresh = false;
    if (fourInputMode_) {
        refresh = fourInput_->refreshPending;
        fourInput_->refreshPending = false;
    } else {
        refresh = input_->Take(Karte_ServFilter_Input::kRefresh);
    }
    if (refresh) {
        // Storing comes before loading; otherwise OnSetActive would replace input not yet stored
        // with the old record values. A refusal is not acted on here.
        input->OnKillActive();
        ShowInputStatuses();
        input->OnSetActive();
    }
    if (hardware_->Take(Karte_ServFilter_Hardware::kCamPageChanged)) AdjustCamPage();
}

void Karte_ServFilter_Sheet::OnResetCard() {
    if (SequenceRunning() || resetting_) return;
    if (bus::TransferTlvMessage(unit_, slot_, bus::kTlvWrite, kControlMessage, kResetItem, 0, 0) != 0) return;
    // Set before the waits, so that ServeRequests, another click and the pages' sheetBusy see the
    // reset while they last. If the telegram above fails, nothing has been changed yet.
    resetting_ = true;
    if (online_) online_->pollArmed = false;
    SetProgressText(QStringLiteral("The card is restarted.."));
    // Ten waits of 1500 ms give the card 15 seconds, with the progress going from 10 to 100.
    for (int step = 1; step <= 10; ++step) {
        SetProgress(10 * step);
        bus::WaitInterruptible(1500);
    }
    SetProgress(0);
    if (online_) online_->extraWait = 15000;
    SetProgressText(QString());
    if (cam_ && HasCamPage(unit_, slot_)) cam_->RequestStateUnknown();
    // Cleared before the message, so the busy state does not last until the user closes it.
    resetting_ = false;
    platform::MessageBox(QStringLiteral("The card was restarted!"), QStringLiteral("Information"),
                         platform::MB_OK);
}
