#pragma once
// The two rows that open the output group of the single-channel card dialogs
// and the terrestrial twin page.
class QGridLayout;
class QWidget;

namespace cards {

// In `grid` at `row`: "Output channel:" with `channel` and the active box;
// at `row` + 1: "Output frequency:" with `frequency` and "MHz". The labels
// are children of `parent`.
void AddOutputChannelRows(QGridLayout* grid, int row, QWidget* parent, QWidget* channel, QWidget* active,
                          QWidget* frequency);

} // namespace cards
