/*
 * Holds the pages of one service-filter card together and runs its Read, Program and Reset
 * sequences. Reading fills the card's records and then refreshes the pages; programming first
 * makes the pages store their controls through ValidatePages and then writes the records to the
 * card. The card type decides which input page exists and whether there is an online page, so
 * cableInput_ and online_ are tested before use. Status labels are filled from the unit's status
 * bytes, apart from the parameters.
 */
#include "cards/quad/karte_quad_sf_sheet.h"

#include "cards/card_dialogs.h"
#include "cards/card_helpers.h"

#include "cards/quad/karte_quad_sf_config.h"
#include "cards/quad/karte_quad_sf_input.h"
#include "cards/quad/karte_quad_sf_m_input.h"
#include "cards/quad/karte_quad_sf_online.h"
#include "cards/quad/karte_quad_sf_output.h"
#include "cards/quad/quad_sf_fields.h"
#include "cards/routing/router_plan_record.h"
#include "link/card_actions.h"
#include "link/card_chains_quad_sf.h"
#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "platform/messagebox.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstring>

using namespace project;
using namespace quad_sf;

namespace {

constexpr CardFrameControls kFrame{1207, 1210, 1103, 1104, 1209, 1208, 0, 0, 0};

// The group holds four input bytes followed by four output bytes, hence the offset 4 in
// OutputStatus.
uint8_t InputFlags(int unit, int slot, int i) {
    return status::StatusBytes(unit)[status::FurtherGroups(slot) + i];
}
uint8_t OutputStatus(int unit, int slot, int i) {
    return status::StatusBytes(unit)[status::FurtherGroups(slot) + 4 + i];
}

} // namespace

Karte_Quad_SF_Sheet::Karte_Quad_SF_Sheet(QWidget* parent) : CardSheet(230, parent, kFrame) {
    const uint8_t t = Card(currentUnit, currentSlot).cardType;
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    PlaceSheet(layout);
    ScrollWhenTooLarge();
    reset_ = Numbered(new QPushButton(QStringLiteral("Reset &card"), this), 1310);
    logbook_ = Numbered(new QPushButton(QStringLiteral("Logbook"), this), 1311);
    connect(reset_, &QPushButton::clicked, this, &Karte_Quad_SF_Sheet::OnResetCard);
    connect(logbook_, &QPushButton::clicked, this, &Karte_Quad_SF_Sheet::OnLogbook);
    AddCardControls(layout, {reset_, logbook_});

    // One of the two input pages is created, and later code takes satInput_ whenever cableInput_
    // is null.
    if (CableInputs(t)) {
        cableInput_ = new Karte_Quad_SF_M_Input;
        AddPage(cableInput_, QStringLiteral("Input Parameter"));
    } else {
        satInput_ = new Karte_Quad_SF_Input;
        AddPage(satInput_, QStringLiteral("Input parameter"));
    }
    output_ = new Karte_Quad_SF_Output;
    AddPage(output_, QStringLiteral("Output parameter"));
    config_ = new Karte_Quad_SF_Config_Sheet;
    AddPage(config_, QStringLiteral("SI-/PSI-Configuration"));
    if (OnlineType(t)) {
        online_ = new Karte_Quad_SF_Online;
        // Lets the online page's timers see that the sheet is using the bus. A card reset is not a
        // sequence, so it needs its own flag here.
        online_->sheetBusy = [this] { return SequenceRunning() || resetting_; };
        AddPage(online_, QStringLiteral("Online-Routing"));
    }
}

// Gives -1 for a page that is not in the sheet.
int Karte_Quad_SF_Sheet::pageIndex(cards::CardPage* page) const {
    for (int i = 0; i < PageCount(); ++i)
        if (Page(i) == page) return i;
    return -1;
}

void Karte_Quad_SF_Sheet::OnInitDialog() {
    const uint8_t t = Card(unit_, slot_).cardType;
    cards::lastOutputTab = 0;
    logbook_->setVisible(traceEnabled && t >= 0x95 && t <= 0x9C && cards::CanOpenLogBook());
    // What the inputs received is read anew for every opening.
    uint8_t* e = Extended(unit_, slot_).bytes();
    for (int i = 0; i < 4; ++i)
        std::memset(e + ReceivedIds(i), 0, 4);
    // The received identifiers are cleared before this, so the pages do not start with values from
    // an earlier opening.
    CreatePages(0);
    RefreshHeader();
    ShowVersion();
    ShowInputStatus();
    ShowOutputStatus();
    // Comes last: while the pages are being created the output page must not refuse a frequency.
    output_->initialised = true;
}

void Karte_Quad_SF_Sheet::RefreshHeader() {
    ShowCardType();
    if (cableInput_) {
        cableInput_->OnSetActive();
    } else {
        // The lists have to be filled before OnSetActive selects entries in them.
        satInput_->FillProgramPacketLists();
        satInput_->OnSetActive();
    }
}

void Karte_Quad_SF_Sheet::RefreshActivePage() {
    const int active = ActivePage();
    if (active >= 0 && Page(active)) Page(active)->OnSetActive();
    ShowInputStatus();
    ShowOutputStatus();
}

void Karte_Quad_SF_Sheet::ShowCardRecord() {
    RefreshActivePage();
}

// Stores the pages into the records and returns 0 at the first refusal, with the refusing page in
// front. Input and output pages are stored even when another page is active.
int Karte_Quad_SF_Sheet::ValidatePages() {
    const int active = ActivePage();
    cards::CardPage* input = cableInput_ ? static_cast<cards::CardPage*>(cableInput_) : satInput_;
    for (cards::CardPage* page : {input, static_cast<cards::CardPage*>(output_)}) {
        if (page->OnKillActive() == 0) {
            const int index = pageIndex(page);
            if (index != active) SetActivePage(index);
            return 0;
        }
    }
    // The configuration page stores its controls when it is the active one; otherwise its defaults
    // and channel-id copies are still written, so the records are complete for programming.
    if (active == pageIndex(config_)) {
        config_->OnKillActive();
    } else {
        config_->StoreShownDefaults();
        config_->StoreChannelIdCopies();
    }
    if (online_ && active == pageIndex(online_) && online_->OnKillActive() == 0) return 0;
    const uint8_t t = Card(unit_, slot_).cardType;
    if (CableInputs(t)) {
        CardRecord& card = Card(unit_, slot_);
        // Bit 0x10 of byte 835 is the inverted active bit that the output page stores for its
        // second output: clear means active, and then the stream gets its default name. This must
        // follow the output page's store above, or it would test the old setting.
        if (!(card.channelFlagsA & 0x10)) MakeDefaultStreamName(card.programNameA, unit_, slot_, 0);
        if (!(card.bytes()[835] & 0x10)) MakeDefaultStreamName(card.programNameB, unit_, slot_, 1);
    }
    return 1;
}

// Labels of inputs whose status has not been read keep their text; the error button is hidden
// until input 0 has been read.
void Karte_Quad_SF_Sheet::ShowInputStatus() {
    const uint8_t t = Card(unit_, slot_).cardType;
    CLabel* labels[4] = {};
    QPushButton* errorInfo;
    int inputs;
    if (cableInput_) {
        labels[0] = cableInput_->StatusLabel(0);
        labels[1] = cableInput_->StatusLabel(1);
        errorInfo = cableInput_->ErrorInfo();
        inputs = 2;
    } else {
        for (int i = 0; i < 4; ++i)
            labels[i] = satInput_->StatusLabel(i);
        errorInfo = satInput_->ErrorInfo();
        inputs = 4;
    }
    for (int i = 0; i < inputs; ++i) {
        if (!status::IsRead(unit_, slot_, i)) continue;
        const uint8_t flags = InputFlags(unit_, slot_, i);
        // Builds the code for ShowStatusText from two sources. Status byte 0x02 with flags 0x03
        // gives 0x02 | 0x20 | 0x08 = 0x2A.
        uint8_t code = uint8_t(unit_status::StatusByte(unit_, slot_, i) & 0x22);
        if (flags & 0x01) code |= 0x20;
        if (flags & 0x02) code |= 0x08;
        ShowStatusText(code, labels[i]);
    }
    bool errors = false;
    // Cable cards take the error from bit 0 of their two input flags, the others from two separate
    // error bytes.
    if (status::IsRead(unit_, slot_, 0)) {
        if (CableInputs(t)) {
            errors = (InputFlags(unit_, slot_, 0) & 0x01) || (InputFlags(unit_, slot_, 1) & 0x01);
        } else {
            const uint8_t* b = status::StatusBytes(unit_) + status::InputErrors(slot_);
            errors = b[0] || b[1];
        }
    }
    errorInfo->setVisible(errors);
}

void Karte_Quad_SF_Sheet::ShowOutputStatus() {
    for (int i = 0; i < 4; ++i) {
        if (!status::IsRead(unit_, slot_, i)) continue;
        const uint8_t s = OutputStatus(unit_, slot_, i);
        // Moves two bits to the places ShowStatusText expects: 0x10 becomes 0x01 and 0x01 becomes
        // 0x80, so 0x11 gives 0x81.
        const uint8_t code = uint8_t(((s & 0x10) ? 0x01 : 0) | ((s & 0x01) ? 0x80 : 0));
        ShowStatusText(code, output_->StatusLabel(i));
    }
    const uint8_t* b = status::StatusBytes(unit_) + status::ModuleErrors(slot_);
    output_->ErrorInfo()->setVisible(status::IsRead(unit_, slot_, 0) && (b[0] || b[1]));
}

// Returns true whatever the lookups find, so a missing name does not stop the reading.
bool Karte_Quad_SF_Sheet::readNames() {
    for (int i = 0; i < 4; ++i) {
        GetChannelName(unit_, slot_, i, 1, project::StoreRecordBytes);
        TakeProgramNameFromSatDatabase(i, 1, project::StoreRecordBytes);
    }
    // The lock identifiers of channels A and B, as the read leaves them
    // after the satellite database, go into their input blocks; the ASI
    // card's inputs keep identities of their own there.
    if (Card(unit_, slot_).cardType != 0x9C)
        routing::CopyInputLockIds(unit_, slot_, project::StoreRecordBytes);
    return true;
}

// The card is identified, and another type taken over, before its parameters are read. Names come
// last because they are worked out from what was read.
cards::CardSteps Karte_Quad_SF_Sheet::ReadSteps() {
    return {
        {10, QStringLiteral("Reading the card parameters..."), [] { return true; }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {20, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return TakeOverOtherType(); }},
        {25, {}, [this] { return bus::ReadCardStatus(unit_, slot_, true) == bus::kResultOk; }},
        {30,
         {},
         [this] {
             // The chain reports its own progress, up to the 70 at which the next step begins.
             Runner().SetStepSize(2);
             return bus::ReadQuadSfChain(unit_, slot_, &Runner(), 70) != 0;
         }},
        {70, {}, [this] { return ReadWholeCard(); }},
        {90, {}, [this] { return readNames(); }},
        {100, {}, [] { return true; }},
    };
}

cards::CardSteps Karte_Quad_SF_Sheet::ProgramSteps() {
    // The pages are validated first, so a refused value ends the sequence before anything is sent.
    // The type check uses the identification made just before it and must stay ahead of the write
    // chain, or parameters could go to a card of another type.
    return {
        {5, QStringLiteral("Programming the card parameters..."), [this] { return ValidatePages() == 1; }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {10, {}, [this] { return RemoteSupply(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {20, {}, [this] { return RefuseOtherType(g_project.unitIdent[unit_].cards[slot_].cardType); }},
        {-1, QStringLiteral("Programming the card parameters..."),
         [this] {
             Runner().SetStepSize(2);
             return bus::WriteQuadSfChain(unit_, slot_, &Runner(), 84) != 0;
         }},
        {85, QStringLiteral("The parameters are stored!"), [this] { return ProgramWholeCard(); }},
        {-1,
         {},
         [this] {
             // The card restarts after storing; the wait gives it time before its status is read.
             bus::WaitInterruptible(4000);
             return true;
         }},
        {90, QStringLiteral("The card is restarted!"), [] { return true; }},
        {100, {}, [this] { return bus::ReadCardStatus(unit_, slot_, true) == bus::kResultOk; }},
        {-1,
         {},
         [this] {
             if (!bus::PollQuadSfInputs(unit_, slot_)) return false;
             // Reached when the inputs could be polled; a failed poll ends the sequence without
             // setting the settle time.
             if (online_) online_->settleMs = 15000;
             return true;
         }},
    };
}

void Karte_Quad_SF_Sheet::EndSequence(bool program, bool completed) {
    // After a reading the pages are refilled even if it did not complete. This must happen before
    // the switch to the online page: the page being left stores its controls, and old contents
    // would overwrite the values just read.
    if (!program) {
        ShowInputStatus();
        ShowOutputStatus();
        RefreshHeader();
        output_->OnSetActive();
        config_->OnSetActive();
        // The cards with online routing show it after a reading; the page
        // left stores what it was just given.
        if (online_) SetActivePage(pageIndex(online_));
    }
    ShowInputStatus();
    ShowOutputStatus();
    // A Program card that stopped at a refusal keeps what the user typed.
    if (!program || completed) RefreshActivePage();
}

// Carries out a refresh that an input page has asked for through refreshPending, if that page is
// active.
void Karte_Quad_SF_Sheet::ServeRequests() {
    cards::CardPage* page = Page(ActivePage());
    bool* pending = nullptr;
    if (page && page == satInput_) pending = &satInput_->refreshPending;
    if (page && page == cableInput_) pending = &cableInput_->refreshPending;
    if (pending && *pending) {
        // Stores the controls first, since OnSetActive refills them from the records and would
        // lose what the user typed. The flag is cleared before that refill, so a request raised
        // during it is kept for the next round.
        page->OnKillActive();
        ShowInputStatus();
        *pending = false;
        page->OnSetActive();
    }
}

// Ignored while a sequence runs. Types without online routing go through RestartCards instead.
void Karte_Quad_SF_Sheet::OnResetCard() {
    if (SequenceRunning()) return;
    const uint8_t t = Card(unit_, slot_).cardType;
    if (!OnlineType(t)) {
        RestartCards();
        return;
    }
    // Keeps the online page's timers off the bus from here on. Every way out below has to clear
    // it, or they would stay silent.
    resetting_ = true;
    const int result = bus::ResetQuadSfCard(unit_, slot_);
    if (result != 0) {
        resetting_ = false;
        return;
    }
    // What was read before the restart no longer counts as current.
    if (online_) online_->streamInfoRead = false;
    SetProgressText(QStringLiteral("The card is restarted.."));
    // Ten waits of 1500 add up to 15000, the same value the online page then gets as settle time.
    for (int p = 10; p <= 100; p += 10) {
        SetProgress(p);
        bus::WaitInterruptible(1500);
    }
    SetProgress(0);
    // Cleared before the message box, so the timers are not held up until the user closes it.
    resetting_ = false;
    if (online_) online_->settleMs = 15000;
    SetProgressText(QString());
    platform::MessageBox(QStringLiteral("The card was restarted!"), QStringLiteral("Information"),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

void Karte_Quad_SF_Sheet::OnLogbook() {
    cards::OpenLogBook(this);
}
