#pragma once
// The card dialogs' form of the output symbol-rate store: the text comes from
// the rate combo box, its chosen entry or what was typed into it.
class QComboBox;
class QWidget;

namespace project {

// 1 stored, 0 refused (the refusal has been shown).
int StoreOutputSymbolRate(QWidget* owner, QComboBox* combo, int selector);

} // namespace project
