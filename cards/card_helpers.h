#pragma once
// Helpers that the card families share: the level and signal-quality
// dialogs behind their buttons, the error information of the filter cards,
// and the status display of a channel or input.
class CLabel;
class QString;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace cards {

// The current card's log book, through the opener the program installed
// (SetLogBookOpener, card_dialogs.h); without one nothing opens.
void OpenLogBook(QWidget* parent);
// Whether the program installed a log-book window (dialogs hide their Logbook button without one).
bool CanOpenLogBook();

// Whether `mhz` fits the four BCD digits of a frequency in 0.1 MHz (at
// most 999,9, as "%05.1f" writes it).
bool FitsFrequencyDigits(double mhz);
// Refuses the output frequency of the channel named `channel` ("A", "B",
// "1A" ...): the "... is invalid!" box titled "Wrong input!".
void RefuseOutputFrequency(const QString& channel);

// The level-adjustment dialog, modal, without a parent window.
void OpenLevelDialog();

// Error information of the card's inputs or outputs (after a status read):
// 0 shown, 2 the status read failed (the transaction has reported it).
int ShowCardErrorInfo(QWidget* parent, int unit, int slot, bool outputs);

// The signal-quality dialog for one channel of the current card, modal. The
// caller's refresh flag is set afterwards.
void OpenSignalQualityDialog(QWidget* parent, int channel, bool* refreshPending = nullptr);

// Status of inputs 1 and 2 of the current card (valid flag set) into the two
// labels: the state text of (status byte & 0xF2).
void ShowTunerStatus(CLabel* input1, CLabel* input2);

// One channel's status (0 A, 1 B) of the card into code, state and advice
// edits, while that channel's status was read. `errorInfo` (may be null) is
// shown when the first status byte has bit 7 or 4 and an error byte is set,
// hidden when it has neither bit.
void ShowChannelStatus(int unit, int slot, int channel, QLineEdit* code, QLineEdit* state, QLineEdit* advice,
                       QPushButton* errorInfo = nullptr);

// The numbered controls of a "Card status" group: code, state and advice, and
// the "Error info" button where the group has one.
struct StatusEdits {
    QLineEdit* code = nullptr;
    QLineEdit* state = nullptr;
    QLineEdit* advice = nullptr;
    QPushButton* errorInfo = nullptr;
};
// A "Card status" group of read-only edits (code and state on the first
// line, advice on the second) with these control numbers; with an
// `errorInfo` number also the "Error info" button after the state.
QGroupBox* BuildStatusGroup(QWidget* parent, int code, int state, int advice, StatusEdits& edits,
                            int errorInfo = 0);
// The same group without an "Error info" button, its edits into a page's
// own members.
QGroupBox* BuildStatusGroup(QWidget* parent, int code, int state, int advice, QLineEdit*& codeEdit,
                            QLineEdit*& stateEdit, QLineEdit*& adviceEdit);

// The control a field table built for `number`, as the widget it is.
template <typename W, typename Binder> W* ControlAs(const Binder& table, int number) {
    return static_cast<W*>(table.Control(number));
}

} // namespace cards
