#pragma once
// The base-unit overview: one long-lived window that shows the current base
// unit with a row per card slot (card type, programs and output channels of
// channels A and B, status lights, Details) and reads and programs the unit,
// its card types and the whole head-end.
#include "link/sequence_progress.h"
#include "project/project_record.h"

#include <QDialog>
#include <QSize>
#include <array>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace bus {
class UserRun;
}

// Rows of the unit type last identified or shown (1, 2, 5 or 8; 0 after an
// incompatible device), and the progress scale that goes with it.
extern int identifiedSlotCount;
extern int progressFactor;

class Q_SystemDlg : public QDialog, public bus::SequenceProgress {
    Q_OBJECT
public:
    explicit Q_SystemDlg(QWidget* frame = nullptr);
    ~Q_SystemDlg() override;

    // Shows the window without a parent (created on first use).
    void CreateModeless();
    void SelectUnit(int unit);
    void ClearRows();
    void ShowUnit();

    // Device operations. `m_busy` is set while one runs.
    int IdentifyUnit(int unit);
    void ReadUnit();
    void ProgramUnit();
    void OnReadCardTypes();
    void OnReadSystem();
    void OnProgramSystem();
    void OnInputSettings();
    // The segment assignment of the unit's cards; the channel overview checks
    // the FM spacing again afterwards.
    void OnOutputSegments();
    void OnHardwareConfiguration();
    // 1 when every card was programmed; `unit` 255 programs every unit.
    int ProgramSystem(int unit);

    // Row operations.
    void ApplyCardTypeSelection(int row);
    void ApplyAllRowCardTypes();
    void FillAllProgramCombos();
    void FillProgramCombos(int row);
    void FillChannelCombos(int row);
    int FillRowChannelCombo(int row);
    int AssignOutputChannel(int row, int channel, bool forced);
    void ApplyOutputChannelA(int row);
    void ApplyOutputChannelB(int row);
    void SelectProgram(int row, int channel);
    void PromptOutputChannel(int row);
    void ChangeDeviceType(int index);
    void SelectCardTypes();
    void RefreshRows();
    void RefreshAllRowStatus();
    void ShowRowStatus(int row);
    void StoreRowTexts();
    void UpdateCaption();
    void ShowUnitVersion(int unit);

    // Details of a row (0-7): derives a missing output frequency, then opens
    // the card's dialog for row 1-8 and refreshes the rows when it closed.
    void OnDetails(int row);
    void OpenCardDialog(int row);
    void TakeStreamNamesFromDatabase(int slot);
    // Enabled for the card types that have a dialog, unless the controller
    // has replaced the row's card.
    void UpdateDetailsButton(int row);
    // The controller has replaced the card of this row by a spare.
    bool RowReplaced(int row) const;

    // SequenceProgress: the card transfers step the window's bar.
    void StepProgressUpTo(int limit) override;

    int m_busy = 0;
    // Holds `m_busy` for one command of the window, its questions and dialogs
    // included: the frame must not close (and take the window away) while
    // the command waits in one of them.
    class Busy {
    public:
        explicit Busy(Q_SystemDlg& window) : flag_(window.m_busy), before_(window.m_busy) { flag_ = 1; }
        ~Busy() { flag_ = before_; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        int& flag_;
        int before_;
    };
    int m_compact = 0;
    int m_missingNames = 0;
    int suggestionPending = 0;
    // One place per channel-table row, one below row 0 and room for the
    // marks a card sets above its own row.
    std::array<int, 126> channelUse{};

    struct Row {
        QComboBox* cardType = nullptr;
        QComboBox* programA = nullptr;
        QComboBox* rfA = nullptr;
        QComboBox* programB = nullptr;
        QComboBox* rfB = nullptr;
        QPushButton* details = nullptr;
        QLineEdit* spare = nullptr;
        QLabel* label = nullptr;
        std::array<QLabel*, 4> lights{};
    };
    const Row& RowControls(int row) const { return rows_[size_t(row)]; }
    QProgressBar* ProgressBar() const { return progress_; }
    QLabel* StatusText() const { return status_; }

    // Runs the one-second tick at once (tests advance the clock this way).
    void OnTimer();

Q_SIGNALS:
    // The frame's messages: the project changed; a redisplay is over (the
    // modified flag goes back to what it was); the window closed.
    void projectChanged();
    void projectUnchanged(int modifiedBefore);
    void windowClosed();

protected:
    void accept() override; // Close
    void reject() override; // Escape
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void setLayoutForType(uint8_t unitType, bool fromCombo);
    void showRows(int count, bool fromCombo);
    void setCompactHeight(bool compact, int before);
    int layoutMinimumHeight();
    void setProgress(int position);
    void setStatus(const QString& text);
    // The end of a run: the bar back to 0, the status text cleared, or the
    // line that says the user cancelled it.
    void endRun(const bus::UserRun& run);
    void stepSlotProgress(int slot);
    void fillCardTypeCombos();
    void buildChannelUse(bool assignment, int unit, int slot);
    void selectStoredProgram(QComboBox* combo, const char* name);
    void showRowOutputChannels(int row);
    void onCardTypeChanged(int row);
    void onOutputChannelAChanged(int row);
    void onOutputChannelBChanged(int row);
    void selectDeviceType();
    std::array<QWidget*, 7> unitControls() const;
    void showReplacements();
    int readOneSlot(int slot);
    // The programming steps of one card (unit/unit_program_steps.cpp) in
    // Program unit (`unitRun`) or Program System: 1 programmed, 0 failed
    // (the run ends).
    int programOneSlot(int slot, bool unitRun);
    int readCardSteps(int slot);
    using ProgramMarks = std::array<std::array<bool, 8>, 20>;
    int prepareNetworkInformation(int units, int skipUnit, ProgramMarks& marks);
    // After a status read of a four-input card: waits while an enabled input
    // still reports no signal (at most ten waits per status step).
    void waitForInputs(int unit, int slot);
    bool readStreamCardStatus(int unit, int slot, bool configModeOff);
    void readUnitStatus();
    void storeRowOutputChannels();
    void TakeProgramEntry(int row, int channel, const project::UnitProgramEntry& entry);

    QWidget* frame_;
    std::array<Row, 8> rows_;
    QComboBox* deviceType_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* legend_ = nullptr;
    QGroupBox* cardsGroup_ = nullptr;
    QGroupBox* unitGroup_ = nullptr;
    QPushButton* inputSettings_ = nullptr;
    QPushButton* read_ = nullptr;
    QPushButton* program_ = nullptr;
    QPushButton* hardware_ = nullptr;
    QPushButton* segments_ = nullptr;
    QPushButton* readTypes_ = nullptr;
    QPushButton* programSystem_ = nullptr;
    QPushButton* readSystem_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer* timer_ = nullptr;
    QSize fullSize_; // the window with all eight rows, as it opens
    int progressStep_ = 1;
    int progressValue_ = 0; // the bar's position, shown a moment later
    bool progressShowPending_ = false;
    int inputWaits_ = 0;
    bool updating_ = false;   // selection changes made by the window itself
    bool userChoice_ = false; // the card type was chosen, not re-applied
    // Card type each row's program combos were filled for (-1 none).
    std::array<int, 8> filledFor_{-1, -1, -1, -1, -1, -1, -1, -1};
    // Program combos (A, B) of each row that its card type emptied: the
    // card has no name there.
    std::array<std::array<bool, 2>, 8> emptied_{};
};
