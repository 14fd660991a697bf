#pragma once
// The rows of the input groups that the router's and the service-filter
// cards' input pages share: label, control and unit rows, and the block under
// the tuner rows with the stream identity, the frontend switch, the signal
// check and the status line.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>

class CLabel;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace routing {

// The control numbers of one input group.
struct InputNumbers {
    int name, edit, frequency, input, search, rate, viterbi, tsId, onId, format, active, lock, signal, status;
};
// Inputs A-D; inputs C and D have no tuner rows.
inline constexpr InputNumbers kInputNumbers[4] = {
    {1210, 1310, 1211, 1226, 1228, 1214, 1215, 1300, 1301, 1690, 1761, 1760, 1759, 1765},
    {1213, 1311, 1212, 1227, 1229, 1216, 1217, 1302, 1303, 1691, 1764, 1763, 1762, 1714},
    {0, 1308, 0, 0, 0, 0, 0, 1304, 1305, 1692, 1768, 1767, 1766, 1715},
    {0, 1309, 0, 0, 0, 0, 0, 1306, 1307, 1693, 1771, 1770, 1769, 1716},
};

// The tuner rows.
struct InputTunerControls {
    QLineEdit* frequency = nullptr;  // "SAT-Frequency:"
    QComboBox* input = nullptr;      // "Input:"
    QComboBox* searchMode = nullptr; // "Search mode:"
    QLineEdit* symbolRate = nullptr; // "Symbol rate:"
    QComboBox* viterbi = nullptr;    // "Viterbi rate:"
};

// The controls of the block under the tuner rows.
struct InputIdControls {
    QLineEdit* tsId = nullptr;
    QLineEdit* onId = nullptr;
    QPushButton* idFormat = nullptr; // 1690-1693
    QCheckBox* active = nullptr;     // "Frontend active"
    QCheckBox* lock = nullptr;       // "Lock on TS-/ ON-ID"
    QPushButton* signal = nullptr;   // "Check signal quality"
};

// Row `row` of `grid`: the label `text` for `control`, the control and, when
// given, the label `unit` after it; a line edit is at least nine digits wide
// unless `widen` is false. Moves `row` on; returns the label and the unit
// label (null without a unit).
std::pair<QLabel*, QLabel*> AddInputRow(QGridLayout* grid, int& row, QGroupBox* group, QWidget* control,
                                        const QString& text, const char* unit = nullptr, bool widen = true);

// Makes the tuner rows' controls and hands each to `addRow` with its label,
// the label's number and its unit (or null). `numberLabels`: the labels of
// input A's rows have numbers (2066-2071), else 0. `symbolRateLength`: the
// most characters of the symbol rate.
void AddInputTunerRows(InputTunerControls& c, QGroupBox* group, const InputNumbers& n, bool numberLabels,
                       int symbolRateLength,
                       const std::function<void(QWidget* control, const char* label, int labelNumber,
                                                const char* unit)>& addRow);

// From `row` on: "TS-ID:" and "ON-ID:" with the number base button beside
// them, "Frontend active", "Lock on TS-/ ON-ID", "Check signal quality" and
// the status line of input `input` (0-3), the row after them stretching.
// `widenIds` as `widen` of AddInputRow for the two identity fields. Returns
// the status line.
CLabel* AddInputIdRows(InputIdControls& c, QGridLayout* grid, int& row, QGroupBox* group,
                       const InputNumbers& n, int input, bool widenIds);

// Fills the lists of the tuner rows.
void FillInputTunerLists(const InputTunerControls& c);

// Shows tuner input `input`'s rows (0 A, 1 B) from the card record; the search
// mode is bits 2-3 of `settings`, the input's setting word. The Viterbi rate
// shows its first entry, locked.
void ShowInputTunerRows(const InputTunerControls& c, int input, uint16_t settings);

// Stores tuner input `input`'s rows into the card record; returns the search
// mode's bits of the input's setting word.
uint16_t StoreInputTunerRows(const InputTunerControls& c, int input);

// The controls of an input follow its "Frontend active" box: `rows` (null
// entries skipped) and the block's controls but the box itself.
void EnableInputControls(const InputIdControls& c, std::initializer_list<QWidget*> rows, bool on);

} // namespace routing
