/*
 * Reads identifier texts into 16-bit values and maintains the filter lists and filter records
 * behind them. Id texts pass through one scanner, which either yields a number or leaves the
 * caller's value alone; the parsing layer above it adds the message boxes. The list functions keep
 * a placeholder entry in an emptied list. The record functions work on the extended record of the
 * current unit and slot, so both globals must be set before a call.
 */
#include "cards/filter_list_helpers.h"

#include "cards/field_binding.h"
#include "platform/messagebox.h"
#include "project/project_state.h"
#include "project/router_record.h"

#include <QComboBox>
#include <QLineEdit>

namespace cards {
namespace {

// Letters count as 10 to 15 before the base check, so 'A' gives 10 in base 16 but -1 in base 10.
int DigitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= '0' && u <= '9') v = u - '0';
    if (u >= 'a' && u <= 'f') v = u - 'a' + 10;
    if (u >= 'A' && u <= 'F') v = u - 'A' + 10;
    return v < base ? v : -1;
}

bool Scan(const QString& text, int base, uint16_t& value) {
    int pos = 0;
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    // The prefix is skipped only when a hex digit follows it; "0xG" therefore reads as 0 and stops
    // at the 'x'.
    if (base == 16 && pos + 1 < text.size() && text[pos] == u'0' &&
        (text[pos + 1] == u'x' || text[pos + 1] == u'X') && pos + 2 < text.size() &&
        DigitValue(text[pos + 2], 16) >= 0)
        pos += 2;
    uint32_t v = 0;
    int digits = 0;
    for (; pos < text.size(); ++pos) {
        const int d = DigitValue(text[pos], base);
        if (d < 0) break;
        // Overflow wraps modulo 2^32, which keeps the low 16 bits right: decimal "70000" ends as
        // 4464.
        v = v * uint32_t(base) + uint32_t(d);
        ++digits;
    }
    if (digits == 0) return false;
    // A minus sign gives the two's complement, so "-1" becomes 0xFFFF.
    value = uint16_t(negative ? 0u - v : v);
    return true;
}

} // namespace

bool ScanHex16(const QString& text, uint16_t& value) {
    return Scan(text, 16, value);
}

bool ScanDec16(const QString& text, uint16_t& value) {
    return Scan(text, 10, value);
}

bool ParseIdText(const QString& text, uint16_t& value, bool hex) {
    if (!hex) {
        // The scanner alone would accept "12A" as decimal 12, so letters are rejected before it
        // runs.
        for (const QChar c : text)
            if (c.isLetter()) {
                platform::MessageBox(QStringLiteral("Characters are not allowed by the decimal input!"),
                                     QString(), platform::MB_OK | platform::MB_ICONWARNING);
                return false;
            }
    }
    uint16_t v = value;
    if (!(hex ? ScanHex16(text, v) : ScanDec16(text, v))) {
        platform::MessageBox(QStringLiteral("No valid number: ") + text, QString(),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    value = v;
    return true;
}

bool ParseIdText(const QLineEdit* field, uint16_t& value) {
    return ParseIdText(field->text(), value, IdFieldHex(field));
}

// Tells the placeholder by its lower-case letters: "none" has an 'e', "all" an 'l'. Real entries
// must contain neither in their first item; upper-case hex digits such as 'E' do not match.
bool IsFilterListEmpty(QComboBox* combo) {
    if (combo->count() == 0) return true;
    const QString first = combo->itemText(0);
    return first.contains(u'e') || first.contains(u'l');
}

void DeleteSelectedListEntry(QComboBox* combo, bool allFlag) {
    if (!IsFilterListEmpty(combo) && combo->currentIndex() >= 0) combo->removeItem(combo->currentIndex());
    // Runs after the removal, so it also catches the list whose last real entry has just gone.
    if (combo->count() == 0) combo->addItem(allFlag ? QStringLiteral("all") : QStringLiteral("none"));
    combo->setCurrentIndex(0);
}

bool ConfirmFilterModeChange(bool toDrop, unsigned icon) {
    const QString question =
        toDrop
            ? QStringLiteral("Attention, the Pass-Filter will be chanded into a Drop-Filter!\n\nContinue?")
            : QStringLiteral("Attention, the Drop-Filter will be changed into a Pass-Filter!\n\nContinue?");
    return platform::MessageBox(question, QStringLiteral("SID/PID-Filterconfiguration!"),
                                platform::MB_YESNO | icon) == platform::IDYES;
}

bool InputHasFilters(int input, int outputs) {
    project::ExtendedCardRecord& e = project::Extended(project::currentUnit, project::currentSlot);
    bool routed = false;
    // Outputs and inputs count from 1 in these lookups, while `input` counts from 0.
    for (int o = 1; o <= outputs; ++o)
        routed = routed || ServiceFilter(e, o, input + 1).count || PidFilter(e, o, input + 1).count ||
                 ServiceIdRemap(e, o, input + 1).count || PidRemap(e, o, input + 1).count;
    return routed;
}

void ClearInputFilters(int input, int outputs) {
    project::ExtendedCardRecord& e = project::Extended(project::currentUnit, project::currentSlot);
    for (int o = 1; o <= outputs; ++o) {
        // Clears only bit 0 of the mode; the other bits stay.
        ServiceFilter(e, o, input + 1).mode &= uint8_t(~0x01);
        ServiceFilter(e, o, input + 1).count = 0;
        PidFilter(e, o, input + 1).mode &= uint8_t(~0x01);
        PidFilter(e, o, input + 1).count = 0;
        ServiceIdRemap(e, o, input + 1).count = 0;
        PidRemap(e, o, input + 1).count = 0;
    }
}

bool ConfirmDeleteInputFilters(int input, int outputs, unsigned icon) {
    if (!InputHasFilters(input, outputs)) return true;
    if (platform::MessageBox(
            QString::asprintf("All PID-Filter for Input %X will be deleted!", unsigned(10 + input)),
            QStringLiteral("Information"), platform::MB_OKCANCEL | icon) != platform::IDOK)
        return false;
    ClearInputFilters(input, outputs);
    return true;
}

} // namespace cards
