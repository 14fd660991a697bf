/*
 * Holds the pages of a card in one dialog, reads the card into the project records, programs it
 * from them and shows its status. Reading and programming are lists of steps run in order, and
 * EndSequence brings the sheet up to date afterwards. Before programming, ValidatePages makes the
 * created pages store their controls and checks the filters of outputs A and B, so the write steps
 * work on what the pages last held. Which input page is used depends on input A and is fixed when
 * the sheet is built; a change calls for a rebuild.
 */
#include "cards/routing/karte_router_sheet.h"

#include "cards/card_dialogs.h"
#include "cards/card_helpers.h"
#include "cards/quad/karte_quad_sf_m_input.h"
#include "cards/routing/karte_router_online.h"
#include "cards/routing/router_plan_pages.h"
#include "cards/routing/router_plan_record.h"
#include "link/card_chains_router.h"
#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "link/tlv_transfer.h"
#include "platform/messagebox.h"
#include "project/card_texts.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/ask_project_password.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace project;

namespace {

constexpr CardFrameControls kFrame{1207, 1210, 1103, 1104, 1209, 1208, 0, 0, 0};
constexpr int kQueryMessage = 2;
constexpr int kControlMessage = 6;

uint8_t Status(int unit, int k) {
    return status::StatusBytes(unit)[k];
}

} // namespace

// Bits 1 and 5 come from s; bit 0 of e is moved to bit 5 and bit 1 of e to bit 3. With s = 0x02
// and e = 0x03 the code is 0x02 | 0x20 | 0x08 = 0x2A. Bit 5 is set if either source has it.
uint8_t InputDisplayCode(uint8_t s, uint8_t e) {
    return uint8_t((s & 0x22) | ((e & 1) << 5) | ((e & 2) << 2));
}

// Bit 4 of s becomes bit 0 and bit 0 becomes bit 7, so 0x11 gives 0x81; the other bits are
// dropped.
uint8_t OutputDisplayCode(uint8_t s) {
    return uint8_t(((s >> 4) & 1) | ((s & 1) << 7));
}

// Writes a display code as text: above 15 the code stands in brackets before the state, up to 15
// the state stands alone, and a code other than 0 is bold. A null label is accepted because the
// lookups return null when a page lacks that number.
void ShowStatusLine(uint8_t code, uint8_t advice, CLabel* label) {
    if (!label) return;
    QString codeText, adviceText, state;
    DescribeCardStatus(code, Card(currentUnit, currentSlot).cardType, advice, codeText, adviceText, state);
    label->SetText(code > 15 ? QStringLiteral(" (0x") + codeText + QStringLiteral(") -> ") + state : state);
    label->SetBold(code != 0);
}

Karte_Router_Sheet::Karte_Router_Sheet(QWidget* parent) : CardSheet(230, parent, kFrame) {
    hardware_ = new Karte_Router_Hardware_Page;
    AddPage(hardware_, Karte_Router_Hardware_Page::Title());
    // Input A on the multi-standard tuner: the four-input family's page for
    // cable and terrestrial inputs takes the router's own input page's place.
    multiInputPage_ = UsesMultiInputPage(unit_, slot_);
    if (multiInputPage_) multiInput_ = new Karte_Quad_SF_M_Input;
    build(multiInput_ ? static_cast<QWidget*>(multiInput_) : new Karte_Router_Page, new Karte_Router_Output);
}

// Adds no pages: whoever uses this constructor has to call build with its own input and output
// pages. The flag is set before that, as build picks the online page by it. No hardware page is
// made here, hence the tests of hardware_ further down.
Karte_Router_Sheet::Karte_Router_Sheet(TwoOutputs, QWidget* parent) : CardSheet(230, parent, kFrame) {
    twoOutputs_ = true;
}

void Karte_Router_Sheet::build(QWidget* inputPage, QWidget* outputPage) {
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    PlaceSheet(layout);
    // Six tabs: the sheet is as wide as their full texts, never scrolled.
    Tabs()->setUsesScrollButtons(false);
    Tabs()->setElideMode(Qt::ElideNone);
    ScrollWhenTooLarge();
    reset_ = Numbered(new QPushButton(QStringLiteral("Reset &card"), this), 1310);
    logbook_ = Numbered(new QPushButton(QStringLiteral("Logbook"), this), 1311);
    auto* refresh = Numbered(new QPushButton(QStringLiteral("&Refresh status"), this), 1211);
    refresh->hide();
    AddCardControls(layout, {logbook_, reset_});
    connect(reset_, &QPushButton::clicked, this, &Karte_Router_Sheet::OnResetCard);
    connect(logbook_, &QPushButton::clicked, this, &Karte_Router_Sheet::OnLogbook);

    input_ = static_cast<cards::CardPage*>(inputPage);
    output_ = static_cast<cards::CardPage*>(outputPage);
    AddPage(input_, multiInput_ ? QStringLiteral("Input Parameter") : QStringLiteral("Input parameter"));
    AddPage(output_, QStringLiteral("Output parameter"));
    config_ = new Karte_Router_KXP_Config_Sheet;
    AddPage(config_, Karte_Router_KXP_Config_Sheet::Title());
    online_ = twoOutputs_ ? new Karte_Quad_R_Online_Sheet : new Karte_Router_Online;
    AddPage(online_, Karte_Router_Online::Title());
    offline_ = new Karte_Router_Offline_Sheet;
    AddPage(offline_, Karte_Router_Offline_Sheet::Title());
}

// Looks only at input A's type byte, and there at the low four bits, so 0x05 and 0x15 both match.
// It reads the project records, so its answer can change when a card is read.
bool Karte_Router_Sheet::UsesMultiInputPage(int unit, int slot) {
    return Card(unit, slot).cardType == 0xF8 &&
           (Extended(unit, slot).bytes()[routing::kInputType] & 0x0F) == 5;
}

void Karte_Router_Sheet::OnInitDialog() {
    cards::lastOutputTab = 0;
    if (sheetRebuildPending && cards::reopenPageIndex >= PageCount())
        cards::reopenPageIndex = PageCount() - 1;
    CreatePages(InputIndex());
    ShowVersion();
    ShowInputStatus();
    ShowOutputStatus();
}

CLabel* Karte_Router_Sheet::InputStatusLabel(int input) const {
    // The labels are found by the number they carry as object name; a page without it yields null.
    // The input must be 0 to 3, as the index is not checked.
    static const int kLabels[4] = {1765, 1714, 1715, 1716};
    return input_->findChild<CLabel*>(QString::number(kLabels[input]));
}

CLabel* Karte_Router_Sheet::OutputStatusLabel(int output) const {
    static const int kLabels[4] = {1784, 1766, 1786, 1768};
    return output_->findChild<CLabel*>(QString::number(kLabels[output]));
}

void Karte_Router_Sheet::ShowInputStatus() {
    const uint8_t* s = status::StatusBytes(unit_);
    for (int i = 0; i < 4; ++i) {
        if (!status::IsRead(unit_, slot_, i)) continue;
        const uint8_t extra = s[status::FurtherGroups(slot_) + i];
        const uint8_t code = InputDisplayCode(s[status::StatusByte(slot_, i)], extra);
        if (twoOutputs_)
            ShowStatusText(code, InputStatusLabel(i));
        else
            ShowStatusLine(code, extra, InputStatusLabel(i));
    }
    // The output page is searched for the same number, so the search has to start at the page and
    // not at the sheet.
    if (auto* info = input_->findChild<QPushButton*>(QStringLiteral("1886"))) {
        const uint8_t* errors = s + status::InputErrors(slot_);
        info->setVisible(status::IsRead(unit_, slot_, 0) && (errors[0] || errors[1]));
    }
}

void Karte_Router_Sheet::ShowOutputStatus() {
    const uint8_t* s = status::StatusBytes(unit_);
    const int outputs = twoOutputs_ ? 2 : 4;
    for (int k = 0; k < outputs; ++k) {
        if (!status::IsRead(unit_, slot_, k)) continue;
        const uint8_t code = OutputDisplayCode(s[status::FurtherGroups(slot_) + 4 + k]);
        if (twoOutputs_)
            ShowStatusText(code, OutputStatusLabel(k));
        else
            ShowStatusLine(code, 0, OutputStatusLabel(k));
    }
    if (auto* info = output_->findChild<QPushButton*>(QStringLiteral("1886"))) {
        const uint8_t* errors = s + (twoOutputs_ ? status::ModuleErrors(slot_) : status::InputErrors(slot_));
        info->setVisible(status::IsRead(unit_, slot_, 0) && (errors[0] || errors[1]));
    }
}

// OnSetActive fills the controls from the records again, so edits not stored yet are lost on the
// page shown. The hardware and configuration pages are not reloaded here.
void Karte_Router_Sheet::RefreshActivePage() {
    const int active = ActivePage();
    if (active == InputIndex() || active == OutputIndex() || active == OnlineIndex() ||
        active == OfflineIndex())
        Page(active)->OnSetActive();
    ShowInputStatus();
    ShowOutputStatus();
}

QString Karte_Router_Sheet::DropFilterCaption() const {
    return QStringLiteral("Error by the SID/PID-Filterconfiguration!");
}

// Returns 1 if everything may be programmed and 0 on the first refusal, with a refusing page
// brought to the front. Pages before it have stored their values by then.
int Karte_Router_Sheet::ValidatePages() {
    const int keptTab = cards::lastOutputTab;
    const int active = ActivePage();
    for (int i = 0; i < PageCount(); ++i) {
        cards::CardPage* page = Page(i);
        if (!page->Created()) continue;
        if ((i == OnlineIndex() || i == OfflineIndex()) && i != active) continue;
        if (page->OnKillActive() == 0) {
            cards::lastOutputTab = keptTab;
            if (i != active) {
                // Signals are blocked so that nothing connected to the tab change runs;
                // SetActivePage then makes the sheet follow the tab.
                Tabs()->blockSignals(true);
                Tabs()->setCurrentIndex(i);
                Tabs()->blockSignals(false);
                SetActivePage(i);
            }
            return 0;
        }
    }
    cards::lastOutputTab = keptTab;
    ExtendedCardRecord& e = Extended(unit_, slot_);
    const CardRecord& card = Card(unit_, slot_);
    for (int o = 0; o < 2; ++o) {
        const uint8_t flags = card.bytes()[o == 0 ? 29 : 835];
        if (ExemptSwitchedOff() && (flags & 0x10)) continue;
        // An output passes at once if this value is not zero; otherwise one of the four inputs
        // with mode bit 0 set is enough. The pages have stored by now, so the check sees their
        // latest values.
        if (Long(e.bytes() + routing::OutputTsIdentity(o)) != 0) continue;
        bool drop = false;
        for (int i = 0; i < 4; ++i)
            if (routing::ServiceBlock(e, o, i).mode & 0x01) drop = true;
        if (drop) continue;
        platform::MessageBox(QString::asprintf("At least one Drop-Filter must be shown to every exit!\n\n"
                                               "Please check the SID/PID-Parameter for Output %X!",
                                               unsigned(o + 10)),
                             DropFilterCaption(), platform::MB_OK | platform::MB_ICONWARNING);
        return 0;
    }
    return 1;
}

bool Karte_Router_Sheet::readChannelNames() {
    const int channels = twoOutputs_ ? 4 : 2;
    for (int c = 0; c < channels; ++c)
        GetChannelName(unit_, slot_, c, 1, project::StoreRecordBytes);
    SetProgress(twoOutputs_ ? 90 : 85);
    for (int c = 0; c < channels; ++c)
        TakeProgramNameFromSatDatabase(c, 1, project::StoreRecordBytes);
    return true;
}

cards::CardSteps Karte_Router_Sheet::ReadSteps() {
    // The steps run from top to bottom, and one that returns false ends the sequence. A percentage
    // of -1 does not skip a step, it only leaves the bar where it is. The configuration mode is
    // switched on before the status and the chain are read.
    return {
        {10, QStringLiteral("Reading the card parameters..."), [] { return true; }},
        {20, {}, [this] { return IdentifyUnit(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return TakeOverOtherType(); }},
        {25, {}, [] { return true; }},
        {twoOutputs_ ? 30 : -1,
         {},
         [this] { return bus::SetCardConfigMode(unit_, slot_, true, false) != 0; }},
        {twoOutputs_ ? 40 : 30,
         {},
         [this] { return bus::ReadCardStatus(unit_, slot_, false) == bus::kResultOk; }},
        {twoOutputs_ ? 50 : 35,
         {},
         [this] { return bus::ReadRouterChain(unit_, slot_, &Runner(), twoOutputs_ ? 70 : 60) != 0; }},
        {-1, {}, [this] { return ReadWholeCard(); }},
        {twoOutputs_ ? 80 : 70, {}, [this] { return readChannelNames(); }},
        {100, {}, [] { return true; }},
    };
}

bool Karte_Router_Sheet::QueryStatusAfterProgram(Karte_Router_Online* online) {
    if (bus::ReadCardStatus(unit_, slot_, false) != bus::kResultOk) return false;
    // Asks up to six times with 4 seconds between, at most 20 seconds of waiting, and stops early
    // once none of the four inputs has bit 0x02 set. Inputs that still have it at the end are no
    // failure; only a failed status read or transfer returns false.
    for (int query = 0; query < 6; ++query) {
        if (bus::TransferTlvMessage(unit_, slot_, bus::kTlvRead, kQueryMessage, 2, 0, 0) != 0) return false;
        bool noSignal = false;
        for (int i = 0; i < 4; ++i)
            if (Status(unit_, status::StatusByte(slot_, i)) & 0x02) noSignal = true;
        if (!noSignal) break;
        if (query < 5) bus::WaitInterruptible(4000);
    }
    if (online) online->extraWait = 15000;
    return true;
}

cards::CardSteps Karte_Router_Sheet::ProgramSteps() {
    // The order matters: the password comes before the pages are stored, the page check before the
    // unit is contacted, the type comparison before the write chain, and the restart wait before
    // the status is asked.
    return {
        {-1, {}, [this] { return !AsksWritePassword() || AskProjectPassword(this); }},
        {5, QStringLiteral("Programming the card parameters..."),
         [this] {
             const bool valid = ValidatePages() == 1;
             repaint();
             return valid;
         }},
        {10, {}, [this] { return IdentifyUnit(); }},
        {20, {}, [this] { return RemoteSupply(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return RefuseOtherType(g_project.unitIdent[unit_].cards[slot_].cardType); }},
        {30, QStringLiteral("Programming the card parameters..."), [] { return true; }},
        {twoOutputs_ ? 40 : 50,
         {},
         [this] { return bus::WriteRouterChain(unit_, slot_, &Runner(), twoOutputs_ ? 80 : 85) != 0; }},
        {85, QStringLiteral("The parameters are stored!"), [this] { return ProgramWholeCard(); }},
        {-1,
         {},
         [this] {
             ShowCardRestart(4000, 6000);
             return true;
         }},
        {-1, {}, [this] { return QueryStatusAfterProgram(online_); }},
    };
}

void Karte_Router_Sheet::EndSequence(bool program, bool completed) {
    ShowInputStatus();
    ShowOutputStatus();
    if (program) {
        RefreshActivePage();
        return;
    }
    if (!completed) return;
    // The kind of input page follows input A's tuner: another kind needs
    // another page set, which only a rebuild gives.
    if (!twoOutputs_ && UsesMultiInputPage(unit_, slot_) != multiInputPage_) {
        RequestRebuild(ActivePage());
        return;
    }
    ShowCardType();
    output_->OnSetActive();
    if (hardware_) hardware_->OnSetActive();
    config_->OnSetActive();
    RefreshActivePage();
}

void Karte_Router_Sheet::ServeRequests() {
    if (hardware_ && hardware_->Take(Karte_Router_Hardware_Page::kRebuild)) {
        RequestRebuild(0);
        return;
    }
    // Only the page that was added is asked, whatever input A holds now.
    bool* multiPending = multiInput_ ? &multiInput_->refreshPending : nullptr;
    // The multi-standard page keeps its request in its own flag. Storing first saves what was
    // typed, because OnSetActive reloads the controls; the flag is cleared before that.
    if (multiPending ? *multiPending : input_->Take(0)) {
        input_->OnKillActive();
        ShowInputStatus();
        if (multiPending) *multiPending = false;
        input_->OnSetActive();
    }
}

void Karte_Router_Sheet::done(int result) {
    // A rebuild closes without switching the configuration mode off, and a
    // mode that is off is not sent again.
    if (sheetRebuildPending || !bus::CardConfigModeOn()) {
        QDialog::done(result);
        return;
    }
    CardSheet::done(result);
}

void Karte_Router_Sheet::OnResetCard() {
    // The reset uses the same runner as reading and programming, so it does nothing while a
    // sequence is running.
    if (SequenceRunning()) return;
    online_->StopMeasurementForReset();
    const cards::CardSteps steps = {
        {-1,
         {},
         [this] {
             return bus::TransferTlvMessage(unit_, slot_, bus::kTlvWrite, kControlMessage, 5, 0, 0) == 0;
         }},
        {-1, QStringLiteral("The card is restarted.."),
         [this] {
             online_->pollArmed = false;
             // Ten waits of 1.7 seconds give the card 17 seconds to restart while the bar goes
             // from 10 to 100.
             for (int step = 1; step <= 10; ++step) {
                 SetProgress(10 * step);
                 bus::WaitInterruptible(1700);
             }
             SetProgress(0);
             online_->extraWait = 15000;
             SetProgressText(QString());
             platform::MessageBox(QStringLiteral("The card was restarted!"), QStringLiteral("Information"),
                                  platform::MB_OK);
             return true;
         }},
    };
    Runner().Run(steps, [this] {
        SetProgressText(QString());
        SetProgress(0);
    });
}

void Karte_Router_Sheet::OnLogbook() {
    cards::OpenLogBook(this);
}
