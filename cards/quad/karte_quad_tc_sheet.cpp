/*
 * Runs the dialog for one four-input decoder card by joining a hardware, an input, an output and a
 * program selection page over one shared card record. Reading and programming are lists of steps
 * that return true to go on; the telegram and configuration results are turned into that form
 * inside each step. A read fills the record from the card and EndSequence then refills the pages,
 * while programming first stores the pages into the record and then writes it out. The status
 * displays are refreshed separately through refreshStatus, so that a status update need not touch
 * what is typed on the pages.
 */
#include "cards/quad/karte_quad_tc_sheet.h"

#include "cards/quad/karte_quad_sf_m_input.h"
#include "cards/quad/karte_quad_tc_hardware.h"
#include "cards/quad/karte_quad_tc_input.h"
#include "cards/quad/karte_quad_tc_output.h"
#include "cards/quad/karte_quad_tc_progselect.h"
#include "link/card_actions.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/decoder_hardware_check.h"
#include "link/device_wait.h"
#include "link/send_telegram.h"
#include "project/card_record_fields.h"
#include "project/decoder_record.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/control_label.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace project;

namespace {

constexpr CardFrameControls kFrame{1207, 1210, 1103, 1104, 1209, 1208, 0, 0, 0};

} // namespace

// The card type is read once here and fixes which input page exists. Exactly one of input_ and
// cableInput_ is set afterwards and the other stays null, which is why later code tests both
// before use.
Karte_Quad_TC_Sheet::Karte_Quad_TC_Sheet(QWidget* parent) : CardSheet(230, parent, kFrame) {
    const uint8_t t = Card(currentUnit, currentSlot).cardType;
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    PlaceSheet(layout);
    ScrollWhenTooLarge();
    auto* reset = Numbered(new QPushButton(QStringLiteral("Reset &card"), this), 1310);
    auto* refresh = Numbered(new QPushButton(QStringLiteral("&Refresh status"), this), 1211);
    connect(reset, &QPushButton::clicked, this, &Karte_Quad_TC_Sheet::OnResetCard);
    connect(refresh, &QPushButton::clicked, this, &Karte_Quad_TC_Sheet::OnRefreshStatus);
    AddCardControls(layout, {reset, refresh});

    hardware_ = new Karte_Quad_TC_Hardware;
    AddPage(hardware_, QStringLiteral("Hardware information"));
    // The cable/terrestrial types (0xCC, 0xCD) share their input page with
    // the four-input service-filter cards of those tuners.
    if (IsTerrestrialDecoderType(t)) {
        cableInput_ = new Karte_Quad_SF_M_Input;
        cableInput_->frequencyCheck = true;
        AddPage(cableInput_, QStringLiteral("Input Parameter"));
    } else {
        // Both page classes are held through the DecoderInputPage pointer, so status display and
        // requests need no further distinction by type.
        if (t == 0xC8 || t == 0xC9)
            input_ = new Karte_Quad_TC_Input_4;
        else
            input_ = new Karte_Quad_TC_Input;
        AddPage(input_, QStringLiteral("Input parameter"));
    }
    output_ = new Karte_Quad_TC_Output;
    output_->frequencyCheck = IsTerrestrialDecoderType(t);
    AddPage(output_, QStringLiteral("Output parameter"));
    progSelect_ = new Karte_Quad_TC_ProgSelect;
    AddPage(progSelect_, QStringLiteral("Program selection"));
}

void Karte_Quad_TC_Sheet::OnInitDialog() {
    cards::lastOutputTab = 0;
    // The sound-carrier defaults of blocks without carriers are the output
    // page's: shown there, stored when it stores.
    ExtendedCardRecord& ext = Extended(unit_, slot_);
    // Decoder n owns the four bytes from 8 + 8 * n: decoder 1 has bytes 16 to 19 cleared, while 12
    // to 15 keep their content. This has to come before CreatePages, so that the pages start from
    // the cleared values.
    for (int n = 0; n < kDecodersPerCard; ++n)
        std::memset(ext.bytes() + 8 + 8 * n, 0, 4);
    progSelect_->SetProgressControls(this);
    // The options dialog shows the decoder block in the record, so the output page gets the chance
    // to apply its defaults for that output first.
    progSelect_->beforeOptions = [this](int o) { output_->ApplyDecoderDefaults(o); };
    CreatePages(1);
    // Alt+C and Alt+E belong to the sheet's accelerators, which do nothing
    // here: they reach no button, whatever its caption's mnemonic.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // findChildren does not return the sheet itself, so it needs its own filter. The loop reaches
    // only widgets that exist by now and must therefore stay behind CreatePages.
    installEventFilter(this);
}

bool Karte_Quad_TC_Sheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt sends ShortcutOverride before it looks for a matching shortcut; accepting it makes
        // the key an ordinary key press, so the mnemonic of "Reset &card" does not fire. Alt is
        // tested as a bit, so Alt+Shift+C is caught as well.
        if ((key->modifiers() & Qt::AltModifier) && (key->key() == Qt::Key_C || key->key() == Qt::Key_E)) {
            event->accept();
            return true;
        }
    }
    return CardSheet::eventFilter(watched, event);
}

void Karte_Quad_TC_Sheet::refreshStatus() {
    if (input_) input_->ShowInputStatus();
    if (cableInput_) cableInput_->ShowTunerStatus();
    output_->ShowOutputStatus();
    progSelect_->ShowDecoderStatus();
}

void Karte_Quad_TC_Sheet::ShowCardRecord() {
    ShowCardType();
    ShowVersion();
    hardware_->OnSetActive();
    CardSheet::ShowCardRecord();
    refreshStatus();
}

// Command 0x00; an absent card (144) ends the read without a box of its own.
bool Karte_Quad_TC_Sheet::readWholeRecord() {
    if (bus::SendTelegram(0x00, unit_, slot_, nullptr, bus::UnitAddress(unit_)) != bus::kResultOk)
        return false;
    // The slot is marked as read only after a successful answer; on failure the mark stays as it
    // was.
    unit_status::SetSlotRead(unit_, slot_, true, Card(unit_, slot_).cardSubtype);
    return true;
}

cards::CardSteps Karte_Quad_TC_Sheet::ReadSteps() {
    return {
        {10, QStringLiteral("Reading the card parameters..."), [] { return true; }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {20, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return TakeOverOtherType(); }},
        {-1,
         {},
         [this] {
             Runner().SetStepSize(5);
             // From here the blocks hold what the card answers, not defaults.
             output_->ForgetDefaults();
             return bus::ReadXmlCardConfiguration(&Runner(), 80, unit_, slot_) == 0;
         }},
        {-1, {}, [this] { return bus::CheckDecoderHardware(unit_, slot_, false) == 0; }},
        {-1, {}, [this] { return readWholeRecord(); }},
        {80, {}, [this] { return bus::ReadCardStatus(unit_, slot_, true) == bus::kResultOk; }},
        {-1,
         {},
         [this] {
             // The labels and program names follow the tuning the card told:
             // they are part of the read.
             for (int o = 0; o < 4; ++o) {
                 // All four outputs are covered whatever the card type, and this runs after the
                 // configuration and the status have been read, since the names depend on the
                 // tuning.
                 GetChannelName(unit_, slot_, o, 0, project::StoreRecordBytes);
                 TakeProgramNameFromSatDatabase(o, 1, project::StoreRecordBytes);
             }
             return true;
         }},
        {100, {}, [] { return true; }},
    };
}

// After the restart: at most five status reads a second apart, while an
// active output still reports that it is starting (bit 2).
bool Karte_Quad_TC_Sheet::pollOutputs() {
    for (int round = 0; round < 5; ++round) {
        // The wait precedes the read, so even a card that is ready at once takes one second here.
        // Outputs still starting after the fifth round do not fail the step; only a failed status
        // read does.
        bus::WaitInterruptible(1000);
        if (bus::ReadCardStatus(unit_, slot_, true) != bus::kResultOk) return false;
        const uint8_t* b = Card(unit_, slot_).bytes();
        const uint8_t* x = Extended(unit_, slot_).bytes();
        // The two pairs of outputs use opposite senses. For outputs 0 and 1 a set bit 0x10 means
        // off, so a byte of 0x10 gives inactive; for outputs 2 and 3 a set bit 0 means on.
        const bool active[4] = {!(b[29] & 0x10), !(b[835] & 0x10), bool(Word(x + ExtOutputFlagsWord(2)) & 1),
                                bool(Word(x + ExtOutputFlagsWord(3)) & 1)};
        bool starting = false;
        for (int o = 0; o < 4; ++o)
            if (active[o] && (status::StatusBytes(unit_)[status::StatusByte(slot_, o)] & 0x04))
                starting = true;
        if (!starting) break;
    }
    return true;
}

cards::CardSteps Karte_Quad_TC_Sheet::ProgramSteps() {
    // Taken when the list is built, before any step runs, and copied into the steps that need it.
    const bool cam = IsCamDecoderType(Card(unit_, slot_).cardType);
    return {
        {5, QStringLiteral("Programming the card parameters..."),
         [this] {
             // Storing comes first because the following steps work on the record. A page that
             // refuses its value ends the sequence before anything is written to the card.
             if (!StorePages()) return false;
             repaint();
             return true;
         }},
        {-1, {}, [this] { return progSelect_->CheckAudioSelection(255, 0) != 1; }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {10, {}, [this] { return RemoteSupply(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return RefuseOtherType(g_project.unitIdent[unit_].cards[slot_].cardType); }},
        {-1, QStringLiteral("Programming the card parameters..."),
         [this] { return bus::CheckDecoderHardware(unit_, slot_, true) == 0; }},
        {-1,
         {},
         [this] {
             hardware_->OnSetActive();
             Runner().SetStepSize(5);
             return bus::WriteXmlCardConfiguration(&Runner(), 80, unit_, slot_, true) == 0;
         }},
        {85, QStringLiteral("The parameters are stored!"), [this] { return ProgramWholeCard(); }},
        {-1,
         {},
         [this] {
             progSelect_->Raise(Karte_Quad_TC_ProgSelect::kResetCamState);
             bus::WaitInterruptible(2000);
             return true;
         }},
        {90, QStringLiteral("The card is restarted!"),
         [this, cam] {
             // Reached only once the parameters have been written and stored, so a sequence that
             // stops earlier leaves the reminder showing.
             progSelect_->HideReminder();
             return true;
         }},
        {100,
         {},
         [this, cam] {
             // With the polling that follows, a CAM type can take about 10 seconds (5 plus 5
             // rounds of 1), the others about 8, plus the time of the reads.
             bus::WaitInterruptible(cam ? 5000 : 3000);
             return pollOutputs();
         }},
    };
}

// After a read the completed flag is not consulted: a read that broke off may already have changed
// part of the record, so the pages are refilled either way. The hardware page is missing from that
// list because ShowCardRecord activates it.
void Karte_Quad_TC_Sheet::EndSequence(bool program, bool completed) {
    if (!program) {
        // Every page that Close stores shows what was read, not only the
        // page in front: a stale page would store its old values over it.
        if (input_) input_->OnSetActive();
        if (cableInput_) cableInput_->OnSetActive();
        output_->OnSetActive();
        progSelect_->OnSetActive();
        ShowCardRecord();
        return;
    }
    refreshStatus();
    if (completed) {
        // The base version is enough, since refreshStatus has just run and this sheet's override
        // would run it again.
        CardSheet::ShowCardRecord();
        return;
    }
    // A Program card that stopped (a page refused a value, or the card did
    // not answer) leaves what was typed on the pages for correcting; only the
    // program selection shows its state afresh.
    if (Tabs()->currentWidget() == progSelect_) progSelect_->OnSetActive();
}

void Karte_Quad_TC_Sheet::OnResetCard() {
    // A running sequence is using the card and the record, so the button is ignored until it has
    // ended.
    if (SequenceRunning()) return;
    RestartCards();
    progSelect_->Raise(Karte_Quad_TC_ProgSelect::kResetCamState);
}

void Karte_Quad_TC_Sheet::OnRefreshStatus() {
    if (SequenceRunning()) return;
    Runner().Run({{30, QStringLiteral("Refreshing status..."),
                   [] {
                       bus::WaitInterruptible(500);
                       return true;
                   }},
                  {50, {}, [this] { return bus::ReadCardStatus(unit_, slot_, true) == bus::kResultOk; }},
                  {100,
                   {},
                   [this] {
                       // Calls the base version on purpose: the override would also redo the type,
                       // the version and the hardware page, and show the status twice.
                       CardSheet::ShowCardRecord();
                       refreshStatus();
                       bus::WaitInterruptible(500);
                       return true;
                   }}},
                 [this] {
                     SetProgress(0);
                     SetProgressText(QString());
                 });
}

void Karte_Quad_TC_Sheet::ServeRequests() {
    if (IsCamDecoderType(Card(unit_, slot_).cardType) &&
        progSelect_->Take(Karte_Quad_TC_ProgSelect::kHardwareRefresh))
        hardware_->OnSetActive();
    if (input_ && input_->Take(DecoderInputPage::kRefreshStatus)) input_->ShowInputStatus();
    if (cableInput_ && cableInput_->refreshPending) {
        // Cleared before the display is updated, so a request raised during the update is kept for
        // the next call.
        cableInput_->refreshPending = false;
        cableInput_->ShowTunerStatus();
    }
}
