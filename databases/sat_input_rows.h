#pragma once
// The rows of the two input-settings dialogs: per satellite input a satellite,
// a polarisation/band and an LNC frequency combo, loaded from and stored into
// the unit's input entries.
#include "project/project_record.h"

#include <QString>
#include <QVector>

class QComboBox;
class QLabel;
class QWidget;

struct SatInputRow {
    QLabel* label = nullptr;
    QComboBox* satellite = nullptr;
    QComboBox* band = nullptr;
    QComboBox* lnc = nullptr;
    QLabel* unit = nullptr; // "MHz"

    void setVisible(bool visible) const;
    void setEnabled(bool enabled) const;
};

// Sizes a polarisation / band combo, made empty and filled when its dialog
// shows, for its longest entry.
void KeepRoomForBands(QComboBox* band);
// Adds "horizontal / Low", "horizontal / High", "vertical / Low", "vertical /
// High" to the band combo and "9750", "10000", "10600" to the LNC combo (when
// given), selecting the first of each.
void FillLnbCombos(QComboBox* band, QComboBox* lnc);

// "open" and the satellites of the database folder the project uses, in every
// row's satellite combo. False (after "No satellite databases found!") when
// there is none.
bool FillSatelliteCombos(const QVector<SatInputRow>& rows);

// Entry -> row. A satellite whose database is missing stays in the list,
// marked, so that storing keeps its name. `w16` shows a typed LNC text only
// when it begins with a digit.
void LoadInputRow(const SatInputRow& row, project::SatInputEntry& entry, bool w16);

// Row -> entry. False when a fed input's LNC text is not 1000 to 13000 (the
// caller shows its message).
bool StoreInputRow(const SatInputRow& row, project::SatInputEntry& entry);

// A change between low and high band writes the new letter at once and
// proposes the band's LNC frequency.
void ApplyBandChange(const SatInputRow& row, project::SatInputEntry& entry);

// The satellite name a row stands for ("open" when not fed).
QString RowSatellite(const SatInputRow& row);
