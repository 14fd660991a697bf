/*
 * Runs the dialog of a two-channel card: it puts the tabs together, stores their controls in the
 * card's record and supplies the step lists for reading and programming. After a read, EndSequence
 * redraws the tabs from the record; programming goes the other way and calls StorePages before the
 * record is written to the device. The tabs use currentUnit and currentSlot while the sheet uses
 * unit_ and slot_, so both pairs must name the same card. Either options_ or tree_ is created,
 * depending on the card type, and later code tests the pointers instead of the type.
 */
#include "cards/digital/karte_d_twin4_sheet.h"

#include "cards/card_helpers.h"
#include "cards/digital/karte_d_twin4_page.h"
#include "cards/digital/karte_d_twin4_tree.h"
#include "link/card_chains_twin4.h"
#include "link/card_sequences.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "widgets/ask_project_password.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/control_label.h"
#include "widgets/output_symbol_rate_combo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace project;

namespace {

constexpr CardFrameControls kFrame{1207, 1210, 1103, 1104, 1209, 1208, 0, 0, 0};

// Has to accept the same types as the function of this name in the channel page, because it
// decides which meaning bytes 42 and 844 are stored in.
bool SearchModeTypes(uint8_t t) {
    return t == 0xF4 || t == 0xF7;
}

// Search mode of 0xF4 and 0xF7 into the code-rate byte: 0x80 auto, 0x00
// DVB-S, 0xFF DVB-S2; no selection leaves it.
void StoreSearchMode(const QComboBox* combo, uint8_t& byte) {
    // Indexed by the combo position, so the order must follow the search mode entries added in
    // FillCombos.
    static const uint8_t kModes[3] = {0x80, 0x00, 0xFF};
    const int i = combo->currentIndex();
    if (i >= 0 && i < 3) byte = kModes[i];
}

} // namespace

// The card type is read once here and fixes the set of tabs for the life of the dialog.
Karte_D_Twin4_Sheet::Karte_D_Twin4_Sheet(QWidget* parent) : CardSheet(189, parent, kFrame) {
    const uint8_t t = Card(currentUnit, currentSlot).cardType;
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    PlaceSheet(layout);
    auto* quality = Numbered(new QPushButton(QStringLiteral("Check signal quality"), this), 1380);
    connect(quality, &QPushButton::clicked, this, &Karte_D_Twin4_Sheet::OnSignalQuality);
    AddCardControls(layout, {quality});

    pageA_ = new Karte_D_Twin4_Page(0);
    pageB_ = new Karte_D_Twin4_Page(1);
    // The order of the AddPage calls gives the tab numbers 0, 1 and 2 that OnSignalQuality and
    // ServeRequests compare with.
    AddPage(pageA_, QStringLiteral("Channel A"));
    AddPage(pageB_, QStringLiteral("Channel B"));
    if (t == 0x75) {
        options_ = new Karte_D_Twin4_Page_Opt;
        // Lets the tab hold back its measurement requests while a read or program sequence is
        // using the card.
        options_->busy = [this] { return SequenceRunning(); };
        AddPage(options_, QStringLiteral("Options"));
    } else {
        tree_ = new Karte_D_Twin4_Page_Tree;
        tree_->busy = [this] { return SequenceRunning(); };
        AddPage(tree_, QStringLiteral("KXP-Function"));
    }
}

// The combos are filled before the pages are created, since showing a record selects entries by
// index and these must exist by then.
void Karte_D_Twin4_Sheet::OnInitDialog() {
    pageA_->FillCombos();
    pageB_->FillCombos();
    cards::lastOutputTab = 0;
    CreatePages(0);
}

void Karte_D_Twin4_Sheet::ShowChannelA() {
    pageA_->ShowChannel();
}

void Karte_D_Twin4_Sheet::ShowChannelB() {
    pageB_->ShowChannel();
}

void Karte_D_Twin4_Sheet::ShowStatusA() {
    pageA_->ShowStatus();
}

void Karte_D_Twin4_Sheet::ShowStatusB() {
    pageB_->ShowStatus();
}

void Karte_D_Twin4_Sheet::showLists() {
    if (options_) options_->ShowLists();
    if (tree_) tree_->ShowLists();
}

void Karte_D_Twin4_Sheet::ShowCardRecord() {
    ShowStatusA();
    ShowStatusB();
    ShowChannelA();
    ShowChannelB();
    showLists();
}

// The reverse of ShowChannel for both channels. It returns 0 only when the output symbol rate is
// refused; the fields of channel A above that point are then already in the record, and channel B
// is untouched.
int Karte_D_Twin4_Sheet::StorePages() {
    CardRecord& card = Card(unit_, slot_);
    uint8_t* r = card.bytes();
    const uint8_t t = card.cardType;
    Karte_D_Twin4_Page& a = *pageA_;
    platform::SetFieldText(card.programNameA, a.programName->text().left(20));
    StoreFrequencyText(a.satFrequency->text(), 0);
    // Keeps only 0x08 and lets the lines below set the other bits again. Without the clearing a
    // bit could never go off: 0x28 becomes 0x08 and gets 0x20 back only if inverted is still
    // chosen.
    r[29] &= 0x08;
    if (a.inverted->isChecked()) r[29] |= 0x20;
    StoreInputCombo(a.input, 0);
    // On types other than 0xF7 the filter row is hidden, so its combo must not decide the bit.
    if (t == 0xF7 && a.rfFilter->currentIndex() == 0) r[29] |= 0x40;
    if (!a.active->isChecked()) r[29] |= 0x10;
    StoreInputSymbolRate(a.satRate->text(), 0, 0);
    if (SearchModeTypes(t))
        StoreSearchMode(a.searchMode, r[42]);
    else
        StoreCodeRateFromCombo(a.viterbi, 0);
    TextToBcd(a.outputFrequency->text(), r + 37, 0);
    GetChannelName(unit_, slot_, 0, 1);
    if (!StoreOutputSymbolRate(this, a.outputRate, 0)) return 0;
    // A combo without a selection has index -1, which is raised to 0 before the shift; index 3
    // gives 0x30.
    r[43] = uint8_t(std::max(0, a.modulation->currentIndex()) << 4);

    // Channel B has no RF output: its spectrum and "activ" are never chosen,
    // so it is stored inverted and switched off. Its output frequency,
    // modulation and output rate stay as they are.
    Karte_D_Twin4_Page& b = *pageB_;
    platform::SetFieldText(card.programNameB, b.programName->text().left(20));
    StoreFrequencyText(b.satFrequency->text(), 1);
    r[835] &= 0x08;
    if (!b.normal->isChecked()) r[835] |= 0x20;
    StoreInputCombo(b.input, 1);
    if (!b.active->isChecked()) r[835] |= 0x10;
    QString rate = b.satRate->text();
    NormaliseSymbolRateText(rate);
    StoreInputSymbolRate(rate, 1, 0);
    if (SearchModeTypes(t))
        StoreSearchMode(b.searchMode, r[844]);
    else
        StoreCodeRateFromCombo(b.viterbi, 1);
    GetChannelName(unit_, slot_, 1, 1);

    if (options_) options_->StoreAndCheckLists();
    if (tree_) tree_->StoreLists();
    return 1;
}

// The dialog opens only if the card could be put into configuration mode. Tabs other than "Channel
// B", the third one included, measure channel A.
void Karte_D_Twin4_Sheet::OnSignalQuality() {
    if (!bus::SetCardConfigMode(unit_, slot_, true, false)) return;
    cards::OpenSignalQualityDialog(this, ActivePage() == 1 ? 1 : 0);
}

// Each step returns true on success. The names are taken over only after the whole card has been
// read, because they are worked out from the new record.
cards::CardSteps Karte_D_Twin4_Sheet::ReadSteps() {
    return {
        {10, QStringLiteral("Reading the card parameters..."), [] { return true; }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {20, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return TakeOverOtherType(); }},
        {-1, {}, [this] { return ReadWholeCard(); }},
        {30,
         {},
         [this] {
             GetChannelName(unit_, slot_, 0, 1, project::StoreRecordBytes);
             TakeProgramNameFromSatDatabase(0, 1, project::StoreRecordBytes);
             TakeProgramNameFromSatDatabase(1, 1, project::StoreRecordBytes);
             return true;
         }},
        {Card(unit_, slot_).cardType == 0x75 ? 40 : 55,
         {},
         [this] {
             Runner().SetStepSize(Card(unit_, slot_).cardType == 0x75 ? 20 : 5);
             return bus::ReadTwin4Chain(unit_, slot_, &Runner(), 90) != 0;
         }},
        {-1, {}, [this] { return bus::ReadCardInfoBlock(unit_, slot_) == 0; }},
        {100, {}, [this] { return bus::ReadCardStatus(unit_, slot_, true) == bus::kResultOk; }},
    };
}

// The password comes first, so a refusal leaves the record as it was. StorePages follows before
// any contact with the device, so that what is written is what the tabs show.
cards::CardSteps Karte_D_Twin4_Sheet::ProgramSteps() {
    return {
        {-1, {}, [this] { return AskProjectPassword(this) != 0; }},
        {5, QStringLiteral("Programming the card parameters..."),
         [this] {
             if (!StorePages()) return false;
             repaint();
             return true;
         }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {10, {}, [this] { return RemoteSupply(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return RefuseOtherType(g_project.unitIdent[unit_].cards[slot_].cardType); }},
        {-1, QStringLiteral("Programming the card parameters..."),
         [this] {
             // The info block is read only if the record holds no device parameters yet; otherwise
             // the short circuit skips the exchange.
             return Card(unit_, slot_).deviceParamsStored != 0 || bus::ReadCardInfoBlock(unit_, slot_) == 0;
         }},
        {25,
         {},
         [this] {
             Runner().SetStepSize(5);
             return bus::WriteTwin4Chain(unit_, slot_, &Runner(), 55,
                                         [this](const QString& text) { SetProgressText(text); }) != 0;
         }},
        {85, QStringLiteral("The parameters are stored!"),
         [this] { return bus::WriteCardInfoBlock(unit_, slot_) == 0; }},
        {-1, {}, [this] { return ProgramWholeCard(); }},
        {-1, {}, [this] { return WaitAfterProgram(); }},
    };
}

// Clears the tree's change mark, since the lists have been sent by now; otherwise accept() would
// ask to transmit them again.
bool Karte_D_Twin4_Sheet::WaitAfterProgram() {
    if (tree_) tree_->changed = 0;
    return CardDialogBase::WaitAfterProgram();
}

// After programming, the channel controls already show what was stored, so only the status and the
// options lists are refreshed.
void Karte_D_Twin4_Sheet::EndSequence(bool program, bool) {
    if (!program) {
        ShowCardRecord();
        return;
    }
    ShowStatusA();
    ShowStatusB();
    if (options_) options_->ShowLists();
}

// Picks up flags the tabs have set and acts on them, so the tabs need not know the sheet.
void Karte_D_Twin4_Sheet::ServeRequests() {
    const int active = ActivePage();
    if (active == 0 || active == 1) leftChannelPages = 1;
    if (active == 0 && pageA_->rfFilterChanged) {
        pageA_->rfFilterChanged = false;
        uint8_t& flags = Card(unit_, slot_).bytes()[29];
        // Writes the filter bit at once, without waiting for StorePages. Channel B displays the
        // same bit and is redrawn for that reason.
        if (Card(unit_, slot_).cardType == 0xF7)
            flags = pageA_->rfFilter->currentIndex() == 0 ? uint8_t(flags | 0x40) : uint8_t(flags & ~0x40);
        ShowChannelB();
    }
    if (!tree_) return;
    if (tree_->acknowledged) {
        leftChannelPages = 0;
        tree_->acknowledged = 0;
        tree_->activated = 0;
    } else {
        // The tree tab is flagged only if a channel tab was active since its last acknowledgement.
        // Going from A to the tree gives 1; once acknowledged, it stays 0 until A or B has been
        // opened again.
        tree_->activated = active == 2 && leftChannelPages ? 1 : 0;
    }
}

// A refused StorePages keeps the dialog open. With changed lists, "Yes" starts programming and
// returns without closing, while "No" goes on to close.
void Karte_D_Twin4_Sheet::accept() {
    if (StorePages() != 1) return;
    if (tree_ && tree_->changed) {
        if (platform::MessageBox(
                QStringLiteral("Transmit the Service-/ PID-Filter parameters  into the plug-in card?"),
                QStringLiteral("Service-/ PID-Filter changed!"),
                platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
            OnProgramCard();
            return;
        }
    }
    // Configuration mode must be ended before closing; if that fails, the dialog stays open.
    if (!bus::SetCardConfigMode(unit_, slot_, false, false)) return;
    QDialog::accept();
}
