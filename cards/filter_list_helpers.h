#pragma once
// List and number helpers of the filter pages that the router, service-filter
// and four-input service-filter cards share: the placeholder lists "none" and
// "all", and the reading of TS-ID / ON-ID / SID / PID texts.
#include <QString>
#include <cstdint>

class QComboBox;
class QLineEdit;

namespace cards {

// "%hx" and "%hd" as the C scanner reads them: leading blanks, the longest
// valid prefix, 16-bit wrap ("12G4" -> 0x12). False when the text holds no
// number at all; `value` is then left as it was.
bool ScanHex16(const QString& text, uint16_t& value);
bool ScanDec16(const QString& text, uint16_t& value);

// Reads an id text, hexadecimal with `hex`, into `value`. Hexadecimal
// letters in decimal give "Characters are not allowed by the decimal input!";
// a text without a number gives "No valid number: <text>". After a message
// the result is false and `value` keeps its old content.
bool ParseIdText(const QString& text, uint16_t& value, bool hex);
// The same of an identifier field, in the base its text was written in
// (ShowIdField).
bool ParseIdText(const QLineEdit* field, uint16_t& value);

// True while the list shows only its placeholder ("none" or "all").
bool IsFilterListEmpty(QComboBox* combo);
// Deletes the selected entry unless the list shows its placeholder; an
// emptied list gets "all" (allFlag) or "none"; the first entry is selected.
void DeleteSelectedListEntry(QComboBox* combo, bool allFlag);

// "Attention, the Pass-Filter will be chanded into a Drop-Filter!" (`toDrop`)
// or the Drop-Filter into a Pass-Filter, "Continue?" (Yes/No, caption
// "SID/PID-Filterconfiguration!", `icon`): true on Yes.
bool ConfirmFilterModeChange(bool toDrop, unsigned icon);

// Input `input` (from 0) of the current card switched off: when one of the
// first `outputs` outputs still holds service-filter, PID-filter, SID-remap or
// PID-remap entries of it, asks "All PID-Filter for Input %X will be
// deleted!" (OK/Cancel, caption "Information", `icon`); OK clears them in
// those outputs (filters off, counts 0). False when the user cancelled.
bool ConfirmDeleteInputFilters(int input, int outputs, unsigned icon);
// Its two halves.
bool InputHasFilters(int input, int outputs);
void ClearInputFilters(int input, int outputs);

} // namespace cards
