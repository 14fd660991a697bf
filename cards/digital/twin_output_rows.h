#pragma once
// The spectrum buttons of the digital output groups, and the end of the
// output group of the twin pages: the spectrum row and the level button.
class QGridLayout;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QString;
class QWidget;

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

} // namespace digital
