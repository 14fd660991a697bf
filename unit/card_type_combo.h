#pragma once
// The card-type combos of the unit overview: which catalogue types a unit
// offers, and finding a stored type again.
#include <cstdint>

class QComboBox;

// Empties the combo and adds the catalogue names the unit may hold.
void FillCardTypeCombo(int unit, QComboBox* combo);
// Every type used by a card of the project is offered from now on.
void MarkProjectCardTypes();
// Catalogue row of the selected name; 0 when it is none.
int GetSelectedCardTypeIndex(QComboBox* combo);
// Fills the combo for the current unit and selects the type (the first entry
// when it has none there).
void SelectCardTypeInCombo(QComboBox* combo, uint8_t type, uint8_t subtype);
