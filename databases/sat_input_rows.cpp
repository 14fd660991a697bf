/*
 * Moves satellite inputs between unit records and rows of three combos, for dialogs that own the
 * widgets. Rows have to be filled before they are loaded, since loading selects among existing
 * items. A loaded entry is also updated in place: an unknown band letter is normalised, and
 * ApplyBandChange later compares against that letter to notice a switch between low and high.
 * StoreInputRow checks the LNC text before it writes, so a rejected row leaves its entry
 * unchanged.
 */
#include "databases/sat_input_rows.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/project_state.h"
#include "project/sat_database.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <cstring>

using namespace project;

namespace {

// Serves as list text and as stored name: an unfed input is saved as "open", while an empty name
// is also loaded as "open".
const QString kOpen = QStringLiteral("open");
// The order must match the items added in FillLnbCombos and the numbers in BandIndex, since the
// combo index is used directly.
constexpr char kLetters[] = {'h', 'H', 'v', 'V'};
constexpr int kNameRole = Qt::UserRole; // the stored name of a missing database's line

int BandIndex(char letter) {
    switch (letter) {
    case 'H':
        return 1;
    case 'v':
        return 2;
    case 'V':
        return 3;
    default:
        return 0;
    }
}

char BandLetter(int index) {
    // An index of -1, meaning nothing is selected, gives 'h', the same fallback as BandIndex uses.
    return index >= 0 && index < 4 ? kLetters[index] : 'h';
}

// The first item that begins with `text`, ignoring case, as the list's own
// search does.
int FindPrefix(const QComboBox* combo, const QString& text) {
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) return i;
    }
    return -1;
}

// "open" is sorted among the names and need not come first: a name starting with "A" lands above
// it. Find it by text, not by index 0.
void InsertSorted(QComboBox* combo, const QString& text, const QVariant& data = {}) {
    int at = 0;
    while (at < combo->count() && combo->itemText(at).compare(text, Qt::CaseInsensitive) <= 0)
        ++at;
    combo->insertItem(at, text, data);
}

} // namespace

void SatInputRow::setVisible(bool visible) const {
    for (QWidget* w :
         {static_cast<QWidget*>(label), static_cast<QWidget*>(satellite), static_cast<QWidget*>(band),
          static_cast<QWidget*>(lnc), static_cast<QWidget*>(unit)}) {
        // Tolerates rows built without some widgets, unlike setEnabled, which needs all three
        // combos.
        if (w) w->setVisible(visible);
    }
}

void SatInputRow::setEnabled(bool enabled) const {
    for (QWidget* w :
         {static_cast<QWidget*>(satellite), static_cast<QWidget*>(band), static_cast<QWidget*>(lnc)})
        w->setEnabled(enabled);
}

void KeepRoomForBands(QComboBox* band) {
    band->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    band->setMinimumContentsLength(int(QStringLiteral("horizontal / High").size()));
}

void FillLnbCombos(QComboBox* band, QComboBox* lnc) {
    // Appends without clearing, so a second call on the same combo would double its items.
    band->addItems({QStringLiteral("horizontal / Low"), QStringLiteral("horizontal / High"),
                    QStringLiteral("vertical / Low"), QStringLiteral("vertical / High")});
    band->setCurrentIndex(0);
    if (!lnc) return;
    lnc->addItems({QStringLiteral("9750"), QStringLiteral("10000"), QStringLiteral("10600")});
    lnc->setCurrentIndex(0);
}

bool FillSatelliteCombos(const QVector<SatInputRow>& rows) {
    QStringList names;
    for (const QString& name : ListSatDatabases(importedSatDatabaseActive != 0)) {
        // Names shorter than two characters are left out.
        if (name.size() >= 2) names << name;
    }
    for (const SatInputRow& row : rows) {
        row.satellite->clear();
        row.satellite->addItem(kOpen);
        for (const QString& name : std::as_const(names))
            InsertSorted(row.satellite, name);
        FillLnbCombos(row.band, row.lnc);
    }
    // Checked after the rows are filled, so they can still be used with "open" and the bands even
    // when no database exists. The warning appears once, not per row.
    if (!names.isEmpty()) return true;
    platform::MessageBox(QStringLiteral("No satellite databases found!"), QStringLiteral("File Error!"),
                         platform::MB_ICONWARNING);
    return false;
}

void LoadInputRow(const SatInputRow& row, SatInputEntry& entry, bool w16) {
    const QString name = platform::FieldText(entry.satelliteName);
    int index = -1;
    if (name.isEmpty()) {
        index = row.satellite->findText(kOpen);
    } else {
        for (int i = 0; i < row.satellite->count() && index < 0; ++i) {
            // Items for missing databases carry the plain name as data; comparing their visible
            // text would fail because of the " (missing)" suffix.
            const QString item = row.satellite->itemData(i, kNameRole).isValid()
                                     ? row.satellite->itemData(i, kNameRole).toString()
                                     : row.satellite->itemText(i);
            if (item.compare(name, Qt::CaseInsensitive) == 0) index = i;
        }
        if (index < 0) {
            // The database is missing here: the input keeps its satellite.
            row.satellite->addItem(name + QStringLiteral(" (missing)"), name);
            index = row.satellite->count() - 1;
        }
    }
    row.satellite->setCurrentIndex(index);

    row.band->setCurrentIndex(BandIndex(entry.polarisation));
    // Writes the fallback back into the record, so that the entry agrees with the band shown.
    if (entry.polarisation != 'H' && entry.polarisation != 'V' && entry.polarisation != 'v')
        entry.polarisation = 'h';
    if (!row.lnc) return; // rows without an LNC combo (the splitter's inputs)

    const QString lnc = platform::FieldText(entry.lnbFrequency);
    if (lnc.isEmpty()) {
        row.lnc->setCurrentIndex(0);
        return;
    }
    // Matches by beginning, so a stored "106" selects "10600", whereas "9800" matches no item and
    // goes on to the next branch.
    const int item = FindPrefix(row.lnc, lnc);
    if (item >= 0) {
        row.lnc->setCurrentIndex(item);
    } else if (!w16 || lnc.front().isDigit()) {
        row.lnc->setEditText(lnc);
    } else {
        row.lnc->setCurrentIndex(0);
    }
}

QString RowSatellite(const SatInputRow& row) {
    // Without the stored name, a missing satellite would be saved with its " (missing)" suffix.
    const QVariant stored = row.satellite->currentData(kNameRole);
    return stored.isValid() ? stored.toString() : row.satellite->currentText();
}

bool StoreInputRow(const SatInputRow& row, SatInputEntry& entry) {
    const QString satellite = RowSatellite(row);
    const QString lnc = row.lnc->currentText();
    // An "open" row skips the frequency check, and its LNC text is stored as it stands.
    if (satellite != kOpen) {
        bool ok = false;
        const int mhz = lnc.trimmed().toInt(&ok);
        // Both limits are allowed: 1000 and 13000 pass, 999 and 13001 do not.
        if (!ok || mhz < 1000 || mhz > 13000) {
            row.lnc->setFocus();
            return false;
        }
    }
    std::memset(entry.satelliteName, 0, sizeof entry.satelliteName);
    platform::SetFieldText(entry.satelliteName, satellite);
    entry.polarisation = BandLetter(row.band->currentIndex());
    platform::SetFieldText(entry.lnbFrequency, lnc);
    return true;
}

void ApplyBandChange(const SatInputRow& row, SatInputEntry& entry) {
    const char letter = BandLetter(row.band->currentIndex());
    const bool high = letter == 'H' || letter == 'V';
    const bool storedHigh = entry.polarisation == 'H' || entry.polarisation == 'V';
    // From 'h' to 'v' both sides are low, so the LNC text is kept and the new letter waits for
    // StoreInputRow. From 'h' to 'H' the entry changes at once and 10600 is selected.
    if (high == storedHigh) return;
    entry.polarisation = letter;
    const int item = FindPrefix(row.lnc, high ? QStringLiteral("10600") : QStringLiteral("9750"));
    if (item >= 0) row.lnc->setCurrentIndex(item);
}
