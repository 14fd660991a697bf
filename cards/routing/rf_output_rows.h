#pragma once
// The RF output groups that the router's and the service-filter cards'
// output pages share: channel, frequency, RF filter, modulation, symbol rate,
// spectrum, the level button and the status line of outputs A and B.
#include "cards/field_binding.h"

#include <cstdint>
#include <functional>

class CLabel;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QString;

namespace project {
struct CardRecord;
}

namespace routing {

struct RfOutputNumbers {
    int channel, frequency, rfFilter, active, modulation, rate, normal, inverted, level, status;
};
inline constexpr RfOutputNumbers kRfOutputNumbers[2] = {
    {1216, 1218, 1630, 1217, 1222, 1221, 1219, 1220, 1884, 1784},
    {1229, 1224, 1632, 1223, 1228, 1227, 1225, 1226, 1634, 1766},
};

struct RfOutputControls {
    QComboBox* channel = nullptr;
    QLineEdit* frequency = nullptr; // shown, edited only for the "free" channel
    QComboBox* rfFilter = nullptr;
    QCheckBox* active = nullptr;
    QComboBox* modulation = nullptr;
    QComboBox* symbolRate = nullptr; // editable
    QRadioButton* normal = nullptr;
    QRadioButton* inverted = nullptr;
};

// Makes the controls of output `output` (0 or 1) in `group`; `more` makes
// the page's own controls that follow the symbol rate in the focus chain.
void MakeRfOutputControls(RfOutputControls& r, QGroupBox* group, int output,
                          const std::function<void()>& more = {});

// From `row` on: the channel with "active" beside it, the frequency in MHz,
// the RF filter and the modulation, their labels worded by the page. Returns
// the RF filter's label.
QLabel* AddRfOutputRows(const RfOutputControls& r, QGridLayout* grid, int& row, QGroupBox* group,
                        const QString& channelText, const QString& frequencyText, const QString& filterText);

// The "Spectrum:" row at `row`; returns its label.
QLabel* AddSpectrumRow(const RfOutputControls& r, QGridLayout* grid, int& row, QGroupBox* group);

// From `row` on: the "Level" button and the status line of output `output`,
// beside it or (`statusBelow`) on the row under it; the row after them
// stretches. Returns the button and sets `status`.
QPushButton* AddLevelAndStatus(QGridLayout* grid, int& row, QGroupBox* group, int output, bool statusBelow,
                               CLabel*& status);

// Shows output `output`'s channel from the card record (the last entry, the
// free channel, for a label not in the list) and the frequency, which is
// editable only on the free channel.
void ShowRfOutputChannel(const RfOutputControls& r, const project::CardRecord& card, int output);

// Stores output `output`'s frequency and the channel name it gives.
void StoreRfOutputFrequency(const RfOutputControls& r, project::CardRecord& card, int output);

// Table rows of output `output` in the card record: the modulation index in
// the high half of its byte (the low half cleared); the channel flags' RF
// filter (bit 6 set for "No") and "active" (bit 4 set while off), the first
// of them clearing bits 4-7; the spectrum (bit 5 set for "&inv").
cards::FieldBinding RfModulationRow(int output);
void AddRfFlagRows(cards::FieldTable& table, int output);
cards::FieldBinding RfSpectrumRow(int output);

} // namespace routing
