#pragma once
// The spectrum buttons of the digital output groups, the end of the output
// group of the twin pages (the spectrum row and the level button), and the
// frame the twin and twin-4 pages share.
#include "cards/card_helpers.h"

#include <cstdint>
#include <type_traits>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QString;
class QWidget;

namespace cards {
class FieldBinder;
}

namespace digital {

// "&norm" and "&inv" in `group`, numbered `normalId` and `invertedId`, named
// "Spectrum norm" and "Spectrum inv", one button group of `page`.
void MakeSpectrumButtons(QGroupBox* group, QWidget* page, int normalId, int invertedId, QRadioButton*& normal,
                         QRadioButton*& inverted);

// From `row` on, in `group`: "Spectrum:" with "&norm" (1219) and "&inv"
// (1220), one button group of `page`; then the level button (1631) saying
// `levelText`, named `levelName` for assistive technology when given; the
// row after them stretches. Returns the level button.
QPushButton* AddSpectrumAndLevelRows(QGridLayout* grid, int& row, QGroupBox* group, QWidget* page,
                                     QRadioButton*& normal, QRadioButton*& inverted, const QString& levelText,
                                     const QString& levelName);

// What BuildTwinPageFrame made.
struct TwinPageFrame {
    QLabel* programName = nullptr; // 1210
    QGroupBox* output = nullptr;
    QRadioButton* normal = nullptr;
    QRadioButton* inverted = nullptr;
    QPushButton* level = nullptr;
    cards::StatusEdits status;
};
// On `page`, side by side: an "Input" group with "Program packet:" (1210,
// spanning `nameColumns`) above the rows of `inputs`, and the output group
// `outputTitle` (numbered `outputNumber` unless 0) with the rows of
// `outputs`, the spectrum row and the level button (AddSpectrumAndLevelRows);
// below them the status group (code 1223, `state`, `advice`, error button
// 1636). The error button shows the card's error flags, the level button
// opens the level dialog.
TwinPageFrame BuildTwinPageFrame(QWidget* page, cards::FieldBinder& inputs, cards::FieldBinder& outputs,
                                 int nameColumns, const QString& outputTitle, int outputNumber, int state,
                                 int advice, const QString& levelText, const QString& levelName);

// The satellite rows of channel `channel` (0 A, 1 B): frequency, input and
// symbol rate. A card that searches by mode shows the mode of its code-rate
// byte (0x00 the second entry, 0xFF the third, any other the first) with the
// code rate off; the others show the code rate with the search mode fixed.
void ShowSatelliteRows(int channel, bool searchByMode, uint8_t codeRateByte, QLineEdit* frequency,
                       QComboBox* input, QLineEdit* rate, QComboBox* viterbi, QComboBox* searchMode);

// Hands what BuildTwinPageFrame made, and the controls both twin pages bind
// from their tables (satellite input, search mode, output channel and
// frequency, grid, RF filter, output switch, rate, modulation), to the
// page's members of those names.
template <class Page, class Binder>
void TakeTwinPageControls(Page& page, const TwinPageFrame& f, const Binder& inputs, const Binder& outputs) {
    page.programName = f.programName;
    page.normal = f.normal;
    page.inverted = f.inverted;
    page.level = f.level;
    page.statusCode = f.status.code;
    page.statusState = f.status.state;
    page.statusAdvice = f.status.advice;
    page.errorInfo = f.status.errorInfo;
    const auto take = [](auto*& member, QWidget* control) {
        member = static_cast<std::remove_reference_t<decltype(member)>>(control);
    };
    take(page.satFrequency, inputs.Control(1211));
    take(page.input, inputs.Control(1226));
    take(page.satRate, inputs.Control(1214));
    take(page.viterbi, inputs.Control(1215));
    take(page.searchMode, inputs.Control(1228));
    take(page.outputChannel, outputs.Control(1216));
    take(page.active, outputs.Control(1217));
    take(page.outputFrequency, outputs.Control(1218));
    take(page.grid, outputs.Control(1227));
    take(page.rfFilter, outputs.Control(1630));
    take(page.outputRate, outputs.Control(1221));
    take(page.modulation, outputs.Control(1222));
}

} // namespace digital
