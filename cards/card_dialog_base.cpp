/*
 * Runs the common life of a card dialog: opening, reading and programming the card, and closing. A
 * derived class builds the frame with AddCardControls and supplies ShowCardRecord and
 * StoreControls; DoModal then fills the controls and enters the event loop. Read and Program each
 * hand a list of steps to the runner, where a step that returns false ends the sequence. The timer
 * serves deferred requests only while no sequence runs, and closing_ suppresses timer work and
 * redrawing once a take-over has closed the dialog. The record and the slot's identification are
 * program-wide state, which the steps compare and overwrite in a fixed order.
 */
#include "cards/card_dialog_base.h"
#include "cards/card_dialogs.h"

#include "link/card_actions.h"
#include "link/card_chains.h"
#include "link/card_record_snapshot.h"
#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "link/unit_ident.h"
#include "platform/messagebox.h"
#include "project/card_catalogue.h"
#include "project/card_texts.h"
#include "project/exchange_journal.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/ask_project_password.h"
#include "widgets/control_label.h"
#include "widgets/window_geometry.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

using namespace project;

namespace {

uint8_t Address(int unit) {
    return Header().busAddress[unit];
}

} // namespace

QString CardDialogCaption(int slot) {
    return QStringLiteral("Parameters of the ") + QString::number(slot + 1) +
           QStringLiteral(". Plug-in card");
}

CardDialogBase::CardDialogBase(int templateId, QWidget* parent, CardFrameControls numbers)
    : QDialog(parent), numbers_(numbers) {
    setObjectName(QStringLiteral("dialog%1").arg(templateId));
    unit_ = currentUnit;
    slot_ = currentSlot;
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer106"));
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &CardDialogBase::OnTimer);
    // A runner without display controls, so that Runner() and SequenceRunning() work before
    // AddCardControls puts the real one in its place.
    runner_ = std::make_unique<cards::CardSequenceRunner>(nullptr, nullptr);
}

CardDialogBase::~CardDialogBase() = default;

// Sets the program-wide selection and the dialog's own copy together, because the steps here use
// unit_ and slot_ while DoModal reloads both from the selection.
void CardDialogBase::SetCurrentCard(int unit, int slot) {
    currentUnit = unit_ = unit;
    currentSlot = slot_ = slot;
}

// AddCardControls must have run before this: the progress bar and the Read and Program buttons are
// used without a null check. The unit and slot are taken again here, since the selection may have
// changed after construction.
int CardDialogBase::DoModal(cards::KeptCardRecords* kept) {
    unit_ = currentUnit;
    slot_ = currentSlot;
    // The previous holder is kept and put back after exec, so a card dialog opened from within
    // another one leaves the outer dialog's registration intact.
    cards::KeptCardRecords* const outer = cards::SetOpenDialogRecords(kept);
    progress_->setRange(0, 100);
    // Runs before anything is shown, because ShowCardRecord further down needs the lists filled.
    // The size is settled by FitScreen before KeepFrameOnScreen places the frame.
    OnInitDialog();
    setWindowTitle(Caption());
    FitScreen();
    KeepFrameOnScreen(this);
    const bool planned = PlanningOnly();
    read_->setEnabled(!planned);
    program_->setEnabled(!planned);
    timer_->start();
    ShowCardType();
    // The identification outlives the dialog: a card identified before shows
    // its version at once.
    ShowVersion();
    ShowCardRecord();
    const int result = exec();
    cards::SetOpenDialogRecords(outer);
    return result;
}

void CardDialogBase::AddCardTypeLine(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    cardType_ = Numbered(new QLabel(this), numbers_.cardType);
    row->addWidget(LabelFor(QStringLiteral("Card type:"), cardType_, this));
    row->addWidget(cardType_, 1);
    layout->addLayout(row);
}

void CardDialogBase::AddCardControls(QVBoxLayout* layout, const QList<QPushButton*>& extraButtons) {
    auto* versionRow = new QHBoxLayout;
    version_ = Numbered(new QLabel(this), numbers_.version);
    versionRow->addWidget(LabelFor(QStringLiteral("Version:"), version_, this));
    versionRow->addWidget(version_, 1);
    layout->addLayout(versionRow);

    // With number 0 the three status fields stay null, and ShowCardStatus returns at once.
    if (numbers_.statusCode) {
        auto* status = new QGroupBox(QStringLiteral("Card status"), this);
        auto* grid = new QGridLayout(status);
        statusCode_ = Numbered(new QLineEdit(status), numbers_.statusCode);
        statusState_ = Numbered(new QLineEdit(status), numbers_.statusState);
        statusAdvice_ = Numbered(new QLineEdit(status), numbers_.statusAdvice);
        for (QLineEdit* e : {statusCode_, statusState_, statusAdvice_})
            e->setReadOnly(true);
        statusCode_->setMaximumWidth(60);
        AddLabelledRow(grid, 0, QStringLiteral("Error code"), statusCode_, status);
        grid->addWidget(statusState_, 0, 2);
        statusState_->setAccessibleName(QStringLiteral("Card state"));
        grid->addWidget(statusAdvice_, 1, 0, 1, 3);
        statusAdvice_->setAccessibleName(QStringLiteral("Advice"));
        layout->addWidget(status);
    }

    progressText_ = Numbered(new QLabel(this), numbers_.progressText);
    progress_ = Numbered(new QProgressBar(this), numbers_.progressBar);
    progress_->setAccessibleName(QStringLiteral("Progress"));
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    layout->addWidget(progressText_);
    layout->addWidget(progress_);
    // Replaces the runner from the constructor, so a reference taken earlier through Runner() is
    // no longer valid, and this must not happen during a sequence.
    runner_ = std::make_unique<cards::CardSequenceRunner>(progressText_, progress_);

    auto* buttons = new QHBoxLayout;
    read_ = Numbered(new QPushButton(QStringLiteral("&Read card"), this), numbers_.read);
    program_ = Numbered(new QPushButton(QStringLiteral("&Program card"), this), numbers_.program);
    close_ = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    QList<QPushButton*> all{read_, program_};
    all += extraButtons;
    all += close_;
    for (QPushButton* b : all) {
        b->setAccessibleName(AccessibleText(b->text()));
        // Without auto-default a focused button does not become the default one, so Enter in a
        // field goes to Close and never starts an exchange with the card.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    close_->setDefault(true);
    layout->addLayout(buttons);
    connect(read_, &QPushButton::clicked, this, &CardDialogBase::OnReadCard);
    connect(program_, &QPushButton::clicked, this, &CardDialogBase::OnProgramCard);
    connect(close_, &QPushButton::clicked, this, &CardDialogBase::accept);
}

void CardDialogBase::accept() {
    // A refused value keeps the dialog open with the timer still running. Otherwise the record is
    // complete before TransmitToReplacedCard, and the stopped timer raises no new request
    // meanwhile. QDialog::accept then reaches the done override below.
    if (StoreControls() == 1) {
        stopTimer();
        if (TransmitsToReplacedCard()) cards::TransmitToReplacedCard();
        QDialog::accept();
    }
}

void CardDialogBase::SetTimerInterval(int milliseconds) {
    timer_->setInterval(milliseconds);
}

void CardDialogBase::stopTimer() {
    timer_->stop();
}

// Accepting and rejecting both end here, also the take-over that skips this class's accept, so the
// timer is stopped on every one of these ways out.
void CardDialogBase::done(int result) {
    stopTimer();
    // The mode is one program-wide state; only a card that is in it is sent
    // the switch.
    if (result == QDialog::Accepted || ConfigModeOffOnCancel())
        bus::SetCardConfigMode(unit_, slot_, false, false);
    QDialog::done(result);
}

void CardDialogBase::SetProgress(int position) {
    runner_->SetPosition(position);
}

void CardDialogBase::SetProgressText(const QString& text) {
    if (progressText_) progressText_->setText(text);
}

void CardDialogBase::ShowVersion() {
    if (!version_) return;
    // Hardware version 0 counts as not yet identified and leaves the field blank.
    const bool known = g_project.unitIdent[unit_].cards[slot_].hardwareVersion != 0;
    version_->setText(known ? FormatFirmwareVersion(unit_, slot_) : QString());
}

void CardDialogBase::ShowCardType() {
    if (!cardType_) return;
    const CardRecord& card = Card(unit_, slot_);
    cardType_->setText(CardTypeName(card.cardType, card.cardSubtype));
}

void CardDialogBase::ShowCardStatus() {
    // Read with the whole record, or by a status read (0xE8, the card-status item).
    if (!statusCode_ || (!unit_status::ReadState(unit_, slot_) && !status::IsRead(unit_, slot_, 0))) return;
    QString code, advice, state;
    const CardRecord& card = Card(unit_, slot_);
    DescribeCardStatus(unit_status::StatusByte(unit_, slot_, 0), card.cardType, 0, code, advice, state);
    statusCode_->setText(code);
    statusState_->setText(state);
    statusAdvice_->setText(advice);
}

bool CardDialogBase::IdentifyUnit() {
    return bus::IdentifyBaseUnit() != 0;
}

// Overwrites the slot's identification, which TakeOverOtherType and the type check of Program card
// compare with the record; it therefore has to come before them. The version shown changes only
// when the exchange succeeds.
bool CardDialogBase::IdentifyCard() {
    if (!cards::CardBusStep(bus::SendTelegram(
            0xE6, unit_, slot_, &g_project.unitIdent[unit_].cards[slot_].cardType, Address(unit_))))
        return false;
    ShowVersion();
    return true;
}

// Returns false for any difference in type, whether the user accepts or declines, so the running
// sequence stops in both cases.
bool CardDialogBase::TakeOverOtherType() {
    if (g_project.unitIdent[unit_].cards[slot_].cardType == Card(unit_, slot_).cardType) return true;
    if (AcceptIdentifiedCardType()) {
        // The dispatcher opens the dialog of the taken-over type; the controls
        // are not stored.
        closing_ = true;
        // The qualified call passes by this class's accept, so StoreControls does not write the
        // old type's controls into the record.
        QDialog::accept();
    }
    return false;
}

bool CardDialogBase::RefuseOtherType(uint8_t installedType) {
    if (installedType == Card(unit_, slot_).cardType) return true;
    platform::MessageBox(QStringLiteral("The selected card type and the installed card type are not equal!"),
                         QString::number(slot_ + 1) + QStringLiteral(". Plug-in card"),
                         platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

bool CardDialogBase::RefuseOtherInstalledType(uint8_t (&installed)[150]) {
    // Cleared first so that no bytes of an earlier answer remain. The parameter is a reference to
    // the array, so sizeof gives the full 150 bytes and not a pointer's size.
    std::memset(installed, 0, sizeof installed);
    return cards::CardBusStep(bus::SendTelegram(0xA0, unit_, slot_, installed, Address(unit_))) &&
           RefuseOtherType(installed[0]);
}

bool CardDialogBase::ReadWholeCard() {
    if (!cards::CardBusStep(bus::SendTelegram(0x00, unit_, slot_, nullptr, Address(unit_)))) return false;
    // Marked only after a successful read, and with the subtype now in the record, not the one
    // from before the exchange.
    unit_status::SetSlotRead(unit_, slot_, true, Card(unit_, slot_).cardSubtype);
    return true;
}

// The planned type and the snapshot are taken before the read, since the read overwrites the
// record.
bool CardDialogBase::ReadWholeCardOfferingTakeOver(const std::function<void()>& told) {
    CardRecord& card = Card(unit_, slot_);
    const uint8_t planned = card.cardType;
    const bus::CardRecordSnapshot plan(unit_, slot_);
    if (!ReadWholeCard()) return false;
    if (told) told();
    if (card.cardType == planned) return true;
    // TakeOverOtherType expects the installed type in the identification and the planned one in
    // the record. With 0x82 planned and 0x83 installed, the read left 0x83 in the record; it moves
    // to the identification and 0x82 returns.
    g_project.unitIdent[unit_].cards[slot_].cardType = card.cardType;
    card.cardType = planned;
    TakeOverOtherType();
    // The record still having the planned type means that the offer was declined; only then does
    // the snapshot replace what was read.
    if (card.cardType == planned) plan.Restore();
    return false;
}

bool CardDialogBase::ProgramWholeCard() {
    return cards::CardBusStep(bus::SendTelegram(0x03, unit_, slot_, nullptr, Address(unit_)));
}

bool CardDialogBase::RemoteSupply() {
    return bus::TransferRemoteSupply(0x51, unit_, false) != 0;
}

bool CardDialogBase::ReadFamily() {
    return bus::ReadCardChain(unit_, slot_, runner_.get(), 95) != 0;
}

bool CardDialogBase::ProgramFamily() {
    return bus::WriteCardChain(unit_, slot_, runner_.get(), 80) != 0;
}

void CardDialogBase::ShowCardRestart(int before, int after, int at, bool fullBeforeWait) {
    bus::WaitInterruptible(before);
    SetProgress(at);
    SetProgressText(QStringLiteral("The card is restarted!"));
    if (fullBeforeWait) SetProgress(100);
    bus::WaitInterruptible(after);
    if (!fullBeforeWait) SetProgress(100);
}

// With the defaults the text appears after 3 seconds at 90, the bar goes straight to 100 and 4
// more seconds pass. The status read that follows decides whether the whole Program sequence
// counts as completed.
bool CardDialogBase::WaitAfterProgram() {
    ShowCardRestart(3000, 4000);
    return bus::ReadCardStatus(unit_, slot_, true) == bus::kResultOk;
}

// The type is compared before ReadWholeCard, so a card of another type does not overwrite the
// planned record. The steps capture this, so a list must not outlive its dialog.
cards::CardSteps CardDialogBase::ReadSteps() {
    return {
        {10, QStringLiteral("Reading the card parameters..."), [this] { return BeforeRead(); }},
        {20, {}, [this] { return IdentifyUnit(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return TakeOverOtherType(); }},
        {30, {}, [this] { return ReadWholeCard(); }},
        {-1, {}, [this] { return ReadFamily(); }},
        {100,
         {},
         [this] {
             AfterRead();
             return true;
         }},
    };
}

// Password and StoreControls come before the first exchange, so a refusal there leaves the card
// untouched. The type check precedes ProgramFamily, the first write of card parameters. Its
// argument is read inside the step, hence after IdentifyCard has renewed the identification.
cards::CardSteps CardDialogBase::ProgramSteps() {
    return {
        {-1, {}, [this] { return !AsksWritePassword() || AskProjectPassword(this); }},
        {5, QStringLiteral("Programming the card parameters..."), [this] { return StoreControls() == 1; }},
        {10, {}, [this] { return IdentifyUnit(); }},
        {-1, {}, [this] { return RemoteSupply(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return RefuseOtherType(g_project.unitIdent[unit_].cards[slot_].cardType); }},
        {-1, {}, [this] { return ProgramFamily(); }},
        {85, QStringLiteral("The parameters are stored!"), [this] { return ProgramBeforeRecord(); }},
        {-1, {}, [this] { return ProgramWholeCard(); }},
        {-1, {}, [this] { return WaitAfterProgram(); }},
    };
}

void CardDialogBase::OnTimer() {
    if (runner_->Running() || closing_) return;
    if (cardRereadPending) {
        // Cleared before the read, so one request causes one read even if that read stops. The
        // family's requests wait for a later tick.
        cardRereadPending = 0;
        OnReadCard();
        return;
    }
    ServeRequests();
}

void CardDialogBase::OnReadCard() {
    if (runner_->Running()) return;
    bool completed = false;
    const cards::CardSteps steps = ReadSteps();
    runner_->SetStepSize(1);
    // The link notes what each read stored from the card's answers, also
    // before a stop.
    completed = runner_->Run(steps, [this] {
        SetProgressText(QString());
        SetProgress(0);
    });
    // After an accepted take-over the dialog is closing and its controls belong to the old type,
    // so they are not redrawn.
    if (!closing_) EndSequence(false, completed);
}

void CardDialogBase::OnProgramCard() {
    if (runner_->Running()) return;
    // The link notes what each write the card took carried and what each
    // read stored, also in a run that stops; the controls a step stores and
    // no write carries go back on Cancel.
    const cards::CardSteps steps = ProgramSteps();
    runner_->SetStepSize(1);
    const bool completed = runner_->Run(steps, [this] {
        SetProgressText(QString());
        SetProgress(0);
    });
    if (!closing_) EndSequence(true, completed);
}

// A Program card that stopped keeps what the user typed on the controls.
void CardDialogBase::EndSequence(bool program, bool completed) {
    // A read that stopped still redraws, since it may already have changed part of the record.
    if (!program || completed) ShowCardRecord();
}
