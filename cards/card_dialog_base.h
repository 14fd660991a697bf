#pragma once
// What every classic card dialog shares: the card it works on (currentUnit /
// currentSlot), the caption, the card-status group, the version text, the
// progress line, Read card and Program card with the whole-record commands,
// the take-over of an installed card type of another kind and the deferred
// re-read that the reopened dialog runs from its timer.
//
// A card dialog derives from it, builds its own controls, calls
// AddCardControls() for the shared ones and implements the two transfers
// between the record and its controls.
#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

class CardDialogBase : public QDialog {
    Q_OBJECT
public:
    explicit CardDialogBase(int templateId, QWidget* parent = nullptr);

    // The dispatcher's hand-over for the classes that take the card after
    // construction; it also makes that card the current one.
    void SetCurrentCard(int unit, int slot);
    // Initialises the controls from the record and runs the dialog.
    int DoModal();

    void OnReadCard();
    void OnProgramCard();
    // Timer 106: runs the re-read a take-over asked for.
    void OnTimer();

    QPushButton* ReadButton() const { return read_; }
    QPushButton* ProgramButton() const { return program_; }

protected:
    // Record -> controls (ending with ShowCardStatus) and controls -> record
    // (1, or 0 when a value was refused and reported).
    virtual void ShowCardRecord() = 0;
    virtual int StoreControls() = 0;
    // Opening: fill the lists and set what the card type enables. The caption,
    // the buttons of planning-only types and the timer are done here.
    virtual void OnInitDialog() {}
    // After the same card type was read back: the identification into the
    // slot's cardIdent (`image` is the card's record from its type byte on).
    virtual int ReadIdentification(const uint8_t* image);
    // Before the parameters are written: 0 refuses (the reason was shown).
    virtual int CheckBeforeProgram(const uint8_t* installed);
    // After a successful Read card: labels and names looked up again.
    virtual void AfterReadCard() {}
    // Types that are only planned: Read and Program stay disabled.
    virtual bool PlanningOnly() const { return false; }
    // Families whose Program card the project's write password guards.
    virtual bool AsksWritePassword() const { return false; }

    void accept() override; // Close stores the controls

    // Status group, version, progress line and the Read / Program / Close
    // buttons, appended to the dialog's layout.
    void AddCardControls(QVBoxLayout* layout);
    void ShowCardStatus();
    void ShowVersion();
    void SetProgress(int position);
    void SetProgressText(const QString& text);

    int unit_ = 0;
    int slot_ = 0;

private:
    // 0 when the read failed or the card was taken over (the dialog closes).
    int readCard();
    bool showNotAddressable(int result);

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
    bool busy_ = false; // a device sequence runs; the timer waits
    bool closing_ = false;
};

// "Parameters of the 3. Plug-in card" for slot index 2.
QString CardDialogCaption(int slot);
