#pragma once
// The list editing of the filter pages (service IDs, PIDs, remappings, CA
// systems), the identifier fields of the SI and input pages and the channel
// choice of the output pages. The lists are sorted
// drop-down lists whose fixed-width upper-case hexadecimal texts sort by
// value; an empty list shows the placeholder "none" (or "all").
#include <QString>
#include <cstdint>

class QComboBox;
class QGridLayout;
class QPushButton;
class QLineEdit;
class QWidget;

namespace routing {

enum FilterListKind {
    kListServiceId = 1,
    kListPid = 2,
    kListPid2 = 3,
    kListPidRemap = 4,
    kListServiceIdRemap = 5,
    kListSecondaryPid = 6,
    kListPidRemapAnyPid = 7, // a PID remapping with no range test on either PID
};

// Asks for a new entry of `kind` and adds it in its sorted place, unless the
// list is full (`maximum` entries), the PID is out of range, or an entry
// beginning with the same text is there already.
void AddFilterListEntry(QWidget* page, QComboBox* list, int maximum, int kind);

// Deletes the selected entry (never a placeholder); an emptied list gets
// "all" with placeholderAll, else "none". The first entry is selected.
void DeleteSelectedListEntry(QComboBox* list, bool placeholderAll);

// True while the list shows a placeholder: its first entry holds a lower-case
// 'e' or 'l', which no upper-case hexadecimal entry does.
bool IsFilterListEmpty(const QComboBox* list);

// Adds `text` in its sorted place unless an entry beginning with it exists; a
// placeholder is removed first. The first entry is selected.
void AddSortedListEntry(QComboBox* list, const QString& text);

// Fills a list with entries, or the placeholder when there are none.
void ShowListEntries(QComboBox* list, const QStringList& entries, const QString& placeholder);

// An identifier field (shown with cards::ShowIdField), read in the base its
// text was written in: 1 and the value in `destination`; in decimal a
// hexadecimal letter is refused with a message and 0 (the destination
// unchanged).
int ParseIdText(const QLineEdit* field, uint16_t& destination);

// The channel chosen by hand in an output's `channel` list: its centre
// frequency into `frequency`, which is then locked; the last entry (the free
// channel) unlocks `frequency` for a typed one.
void ShowChosenChannel(QComboBox* channel, QLineEdit* frequency);

// The hidden "Error info" button (1886) of an input or output page at `row`,
// `column` of `layout`, right-aligned: a click shows the card's error
// information of its inputs or (`outputs`) of its outputs.
QPushButton* AddErrorInfoButton(QWidget* page, QGridLayout* layout, int row, int column, bool outputs);

// The entries of a list, none while it shows a placeholder.
QStringList ListEntryTexts(const QComboBox* list);
// "%hx ==> %hx" of a remapping entry; false (both unchanged) when it does
// not parse.
bool ScanRemapText(const QString& text, uint16_t& from, uint16_t& to);
// Asks for a value in the text-entry dialog ("Data Input", read "%hx", 0
// when it does not parse); false on Cancel.
bool AskHexValue(QWidget* page, const QString& prompt, uint16_t& value);

// "%hx" of a text: leading blanks, an optional sign and "0x", up to the first
// character that is not a digit. false when no digit was read.
bool ScanHex16(const QString& text, uint16_t& value);

} // namespace routing
