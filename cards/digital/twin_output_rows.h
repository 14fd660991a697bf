#pragma once
// The spectrum buttons of the digital output groups, the end of the output
// group of the twin pages (the spectrum row and the level button), and the
// frame the twin and twin-4 pages share.
#include "cards/card_helpers.h"

class QGridLayout;
class QGroupBox;
class QLabel;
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

} // namespace digital
