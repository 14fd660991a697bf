#pragma once
// The card-dialog framework. Every card dialog, plain or a property sheet,
// derives from CardDialogBase; the sheets from CardSheet (card_sheet.h).
//
// How a family is added:
//  1. Its dialog class derives from CardDialogBase (one window of controls) or
//     CardSheet (pages). The frame's control numbers (version, progress,
//     buttons, card type, status group) come as a CardFrameControls; a family
//     with other numbers passes its own.
//  2. Its controls are field tables (field_binding.h): one FieldTable per page
//     with control number, kind, label, channel A and B record positions and
//     codec. The table builds the controls, shows the record and stores it;
//     what a table cannot say is a hook in the page's OnSetActive /
//     OnKillActive (or ShowCardRecord / StoreControls) beside the table.
//  3. Read card and Program card are step lists (card_sequence.h). The
//     defaults below are the common sequences: base-unit identification,
//     card identification 0xE6 (answer 144 gives the "not addressable" box),
//     take-over of another installed type on Read, refusal of it on Program,
//     the family's chain from link/card_chains.h, the whole-record commands,
//     the restart waits and the status read. A family overrides the hooks it
//     needs (ReadFamily, ProgramFamily, AfterRead...), or replaces the whole
//     list (ReadSteps / ProgramSteps) when its order differs.
//  4. Page requests raised by control notifications are served by timer 106
//     in the family's order (CardSheet::ServeRequests); per-output inner tabs
//     use OutputTabHost with its 200 ms timer.
//  5. The dispatch table (card_dialogs.cpp) gets the family's row.
#include "cards/card_sequence.h"

#include <QDialog>
#include <QList>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace cards {
class KeptCardRecords;
}

// Control numbers of the frame of a card dialog; 0 where the frame has none.
struct CardFrameControls {
    int cardType = 1119;
    int version = 1249;
    int progressText = 1103;
    int progressBar = 1104;
    int read = 1125;
    int program = 1126;
    int statusCode = 1205; // status group; 0 when the pages show status per channel
    int statusState = 1204;
    int statusAdvice = 1206;
};

QString CardDialogCaption(int slot);

class CardDialogBase : public QDialog {
    Q_OBJECT
public:
    explicit CardDialogBase(int templateId, QWidget* parent = nullptr, CardFrameControls numbers = {});
    ~CardDialogBase() override;

    // The dispatcher's hand-over for the classes that take the card after
    // construction; it also makes that card the current one.
    void SetCurrentCard(int unit, int slot);
    // Initialises the controls from the record and runs the dialog. The
    // record bytes that each exchange with the card meanwhile notes (the
    // device link's and the dialog's own) renew what `kept` (the
    // dispatcher's, RunCardDialog) returns to on Cancel.
    int DoModal(cards::KeptCardRecords* kept = nullptr);

    void OnReadCard();
    void OnProgramCard();
    // Timer 106 (100 ms): the reopen request first, then the family's
    // deferred requests (ServeRequests). Waits while a sequence runs.
    void OnTimer();

    QPushButton* ReadButton() const { return read_; }
    QPushButton* ProgramButton() const { return program_; }
    cards::CardSequenceRunner& Runner() { return *runner_; }

protected:
    // Record -> controls (ending with the status display) and controls ->
    // record (1, or 0 when a value was refused and reported).
    virtual void ShowCardRecord() = 0;
    virtual int StoreControls() = 0;
    // Opening: fill the lists and set what the card type enables. The caption,
    // the buttons of planning-only types and the timer are done here.
    virtual void OnInitDialog() {}
    // A dialog larger than a 1024 x 768 screen (less its title bar) may make
    // its tall or wide part scroll; the default leaves it.
    virtual void FitScreen() {}
    // Types that are only planned: Read and Program stay disabled.
    virtual bool PlanningOnly() const { return false; }
    // Families whose Program card the project's write password guards.
    virtual bool AsksWritePassword() const { return false; }
    // Families whose Cancel and Escape leave the card in configuration mode.
    virtual bool ConfigModeOffOnCancel() const { return true; }
    // The window caption set when the dialog opens.
    virtual QString Caption() const { return CardDialogCaption(slot_); }

    // The step lists of Read card and Program card. The defaults are the
    // common sequences described at the head of this file.
    virtual cards::CardSteps ReadSteps();
    virtual cards::CardSteps ProgramSteps();
    // The common end of both: empty progress text, bar 0, then EndSequence.
    // `completed`: every step went through.
    virtual void EndSequence(bool program, bool completed);

    // Hooks of the default lists (true goes on).
    virtual bool BeforeRead() { return true; }          // before the unit's identification
    virtual bool ReadFamily();                          // after the whole-record read: the family's chain
    virtual void AfterRead() {}                         // after a complete read, before the redraw
    virtual bool ProgramFamily();                       // after the type check: the family's chain
    virtual bool ProgramBeforeRecord() { return true; } // after "The parameters are stored!"
    virtual bool WaitAfterProgram();                    // restart texts and waits, status read
    // Served by timer 106 after the reopen request, in the family's order.
    virtual void ServeRequests() {}
    // True for the families whose Close offers a spare's record to the card
    // it stands in for (TransmitToReplacedCard, card_dialogs.h).
    virtual bool TransmitsToReplacedCard() const { return false; }

    // Steps and checks the step lists are made of.
    bool IdentifyUnit();
    // 0xE6 into the slot's identification; 144 gives the box.
    bool IdentifyCard();
    // After IdentifyCard on Read: another installed type is offered for
    // take-over; Yes closes the dialog (the dispatcher reopens it), No stops.
    bool TakeOverOtherType();
    // On Program: another installed type is refused (string 61230).
    bool RefuseOtherType(uint8_t installedType);
    // On Program: the installed card's identification (0xA0) into
    // `installed`, then another installed type refused.
    bool RefuseOtherInstalledType(uint8_t (&installed)[150]);
    bool ReadWholeCard(); // 0x00 into the record, marks the slot read
    // Read card: the whole card read; another installed type is offered for
    // take-over (the dialog closes on Yes). Declined, the card got nothing:
    // the plan comes back whole and the read notes nothing. `told` runs on
    // the answer before the types are compared. True when the card is of the
    // planned type.
    bool ReadWholeCardOfferingTakeOver(const std::function<void()>& told = {});
    bool ProgramWholeCard(); // 0x03 from the record
    bool RemoteSupply();     // 0x51 of the unit

    void accept() override; // Close stores the controls
    // Close, Cancel and Escape: configuration mode of the card off.
    void done(int result) override;

    // Status group, version, progress line and the Read / Program / Close
    // buttons, appended to the dialog's layout. `extraButtons` come before
    // Close.
    void AddCardControls(QVBoxLayout* layout, const QList<QPushButton*>& extraButtons = {});
    // The card-type line (numbers_.cardType) above the sheet or controls.
    void AddCardTypeLine(QVBoxLayout* layout);
    // The status group (when the frame has one) from channel A's status.
    void ShowCardStatus();
    void ShowVersion();
    void ShowCardType();
    void SetProgress(int position);
    void SetProgressText(const QString& text);
    // The restart after programming: waits `before` ms, shows "The card is
    // restarted!" at progress `at`, waits `after` ms; the progress is full
    // before that wait, or (`fullBeforeWait` false) after it.
    void ShowCardRestart(int before, int after, int at = 90, bool fullBeforeWait = true);
    bool SequenceRunning() const { return runner_->Running(); }
    // Timer 106's period for the families whose sheet ticks slower than 100 ms.
    void SetTimerInterval(int milliseconds);
    const CardFrameControls& Numbers() const { return numbers_; }

    int unit_ = 0;
    int slot_ = 0;

private:
    void stopTimer();

    CardFrameControls numbers_;
    QLabel* cardType_ = nullptr;
    QLabel* version_ = nullptr;
    QLineEdit* statusCode_ = nullptr;
    QLineEdit* statusState_ = nullptr;
    QLineEdit* statusAdvice_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* read_ = nullptr;
    QPushButton* program_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer* timer_ = nullptr;
    std::unique_ptr<cards::CardSequenceRunner> runner_;
    bool closing_ = false;
};

// "Parameters of the 3. Plug-in card" for slot index 2.
QString CardDialogCaption(int slot);
