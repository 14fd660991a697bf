/*
 * Turns identifiers typed by the user into entries of sorted drop-down lists and reads them back
 * as numbers. AddFilterListEntry drives an addition: it checks the limit, asks through
 * AskHexValue, formats the value as fixed-width text and hands it to AddSortedListEntry. The list
 * text is the only storage here, so ListEntryTexts and ScanRemapText must understand what the
 * adding side wrote. A placeholder item stands for an empty list, and each function that counts,
 * adds or returns entries tests for it first.
 */
#include "cards/routing/router_list_helpers.h"

#include "cards/card_helpers.h"
#include "cards/field_binding.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/channel_table.h"
#include "project/project_state.h"
#include "widgets/control_label.h"
#include "widgets/texteingabe_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <cstdio>

namespace routing {

namespace {

// Excludes both ends of the 13-bit PID range: 0x0000 carries the PAT and 0x1FFF marks null
// packets. It shows the message itself, so a caller only has to stop on false.
bool ValidPid(uint16_t pid) {
    if (pid != 0 && pid < 0x1FFF) return true;
    platform::MessageBox(
        QString::asprintf("The entered PID (0x%.4X) is invalid!\n\nValid PID-Values: 0x0001 to 0x1FFE",
                          unsigned(pid)),
        QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

const char* LimitName(int kind) {
    switch (kind) {
    case kListServiceId:
        return "IDs";
    case kListPid:
    case kListPid2:
        return "PIDs";
    case kListPidRemap:
    case kListPidRemapAnyPid:
    case kListServiceIdRemap:
        return "ID-Remappings";
    default:
        return "PID";
    }
}

} // namespace

bool ScanHex16(const QString& text, uint16_t& value) {
    const QByteArray t = text.toLatin1();
    unsigned short v = 0;
    if (std::sscanf(t.constData(), "%hx", &v) != 1) return false;
    value = v;
    return true;
}

// A list without a single item gives false, so callers then work with its real count of 0. The
// test is case-sensitive: "00FE" is an entry, "none" and "all" are placeholders.
bool IsFilterListEmpty(const QComboBox* list) {
    if (list->count() == 0) return false;
    const QString first = list->itemText(0);
    return first.contains(QLatin1Char('e')) || first.contains(QLatin1Char('l'));
}

namespace {

// Into its place in ascending order, as a sorted list keeps its entries.
void InsertSorted(QComboBox* list, const QString& text) {
    // Text order equals numeric order only because entries are padded to four digits and digits
    // sort before upper-case letters: "00FF" comes before "0100". An unpadded "FF" would land
    // behind it.
    int at = 0;
    while (at < list->count() && QString::compare(list->itemText(at), text) < 0)
        ++at;
    list->insertItem(at, text);
}

} // namespace

void AddSortedListEntry(QComboBox* list, const QString& text) {
    if (IsFilterListEmpty(list)) list->clear();
    bool present = false;
    // The comparison is by prefix over the whole new text. "0100 ==> 0200" therefore does not
    // block "0100 ==> 0300", while a repeated "0100" is dropped silently.
    for (int k = 0; k < list->count() && !present; ++k)
        present = list->itemText(k).startsWith(text);
    if (!present) InsertSorted(list, text);
    list->setCurrentIndex(0);
}

void ShowListEntries(QComboBox* list, const QStringList& entries, const QString& placeholder) {
    list->clear();
    if (entries.isEmpty()) {
        list->addItem(placeholder);
    } else {
        // Unlike AddSortedListEntry, this path keeps duplicates. The entries may come in any
        // order, since each one is inserted at its place.
        for (const QString& e : entries)
            InsertSorted(list, e);
    }
    list->setCurrentIndex(0);
}

void AddFilterListEntry(QWidget* page, QComboBox* list, int maximum, int kind) {
    const bool onlyPlaceholder = IsFilterListEmpty(list);
    // The placeholder is an item of the list but must not use up a place: with a maximum of 1, a
    // list showing "none" still takes its first entry.
    const int entries = onlyPlaceholder ? 0 : list->count();
    if (entries >= maximum) {
        platform::MessageBox(QString::asprintf("Max. %d ", maximum) + QLatin1String(LimitName(kind)) +
                                 QStringLiteral(" possible!"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        // The two-output router's one secondary PID is shown without dropping its list down.
        if (kind != kListSecondaryPid) list->showPopup();
        return;
    }
    QString prompt;
    switch (kind) {
    case kListServiceId:
        prompt = QStringLiteral("New Service-ID (hex):");
        break;
    case kListPidRemap:
    case kListPidRemapAnyPid:
        prompt = QStringLiteral("PID-Remapping für PID (hex):");
        break;
    case kListServiceIdRemap:
        prompt = QStringLiteral("SID-Remapping für Service-ID (hex):");
        break;
    default:
        prompt = QStringLiteral("New PID (hex):");
        break;
    }
    uint16_t first = 0;
    if (!AskHexValue(page, prompt, first)) return;
    // The padded upper-case form is what sorting and the placeholder test rely on: input 1fe
    // becomes "01FE".
    QString text = QString::asprintf("%.4X", unsigned(first));
    // Service IDs may take any 16-bit value, so only PID kinds are tested, apart from the
    // remapping that accepts any PID. Input that does not parse arrives as 0 and is refused here
    // for the tested kinds.
    if (kind != kListServiceId && kind != kListServiceIdRemap && kind != kListPidRemapAnyPid &&
        !ValidPid(first))
        return;
    if (kind == kListPidRemap || kind == kListPidRemapAnyPid || kind == kListServiceIdRemap) {
        const QString second = kind != kListServiceIdRemap
                                   ? QString::asprintf("New PID value for PID (0x%.4X):", unsigned(first))
                                   : QString::asprintf("New Service-ID for ID (0x%.4X):", unsigned(first));
        uint16_t to = 0;
        if (!AskHexValue(page, second, to)) return;
        if (kind == kListPidRemap && !ValidPid(to)) return;
        // ScanRemapText reads this exact layout back, so the arrow must stay the same in both
        // places.
        text = QString::asprintf("%.4X ==> %.4X", unsigned(first), unsigned(to));
    }
    AddSortedListEntry(list, text);
}

void DeleteSelectedListEntry(QComboBox* list, bool placeholderAll) {
    const int selected = list->currentIndex();
    // A placeholder anywhere in the list blocks the removal. The index test covers a list with no
    // selection, where currentIndex is -1.
    if (list->findText(QStringLiteral("none")) < 0 && list->findText(QStringLiteral("all")) < 0 &&
        selected >= 0)
        list->removeItem(selected);
    if (list->count() == 0) list->addItem(placeholderAll ? QStringLiteral("all") : QStringLiteral("none"));
    list->setCurrentIndex(0);
}

int ParseIdText(const QLineEdit* field, uint16_t& destination) {
    const QByteArray t = field->text().toLatin1();
    if (cards::IdFieldHex(field)) {
        unsigned short v = 0;
        // A hexadecimal text is never refused: one without digits keeps the stored value.
        if (std::sscanf(t.constData(), "%hx", &v) == 1) destination = v;
        return 1;
    }
    // Without this test the decimal scan would stop at the letter and quietly store a part: "12A"
    // would become 12.
    if (t.contains('a') || t.contains('b') || t.contains('c') || t.contains('d') || t.contains('e') ||
        t.contains('f') || t.contains('A') || t.contains('B') || t.contains('C') || t.contains('D') ||
        t.contains('E') || t.contains('F')) {
        platform::MessageBox(QStringLiteral("Characters are not allowed by the decimal input!"), QString(),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return 0;
    }
    short v = 0;
    // Text without a leading number leaves the destination as it was and still counts as accepted.
    if (std::sscanf(t.constData(), "%hd", &v) == 1) destination = uint16_t(v);
    return 1;
}

bool AskHexValue(QWidget* page, const QString& prompt, uint16_t& value) {
    TexteingabeDlg dialog(10, page);
    dialog.title = QStringLiteral("Data Input");
    dialog.promptText = prompt;
    if (dialog.exec() != QDialog::Accepted) return false;
    // Cleared only after the dialog was accepted, so Cancel leaves the caller's value alone.
    value = 0;
    ScanHex16(dialog.enteredText, value);
    return true;
}

QStringList ListEntryTexts(const QComboBox* list) {
    QStringList texts;
    if (IsFilterListEmpty(list)) return texts;
    for (int k = 0; k < list->count(); ++k)
        texts << list->itemText(k);
    return texts;
}

bool ScanRemapText(const QString& text, uint16_t& from, uint16_t& to) {
    const QByteArray t = text.toLatin1();
    // Both numbers go into temporaries first, so a text with only the first one readable changes
    // neither output.
    unsigned short a = 0, b = 0;
    if (std::sscanf(t.constData(), "%hx ==> %hx", &a, &b) != 2) return false;
    from = a;
    to = b;
    return true;
}

QPushButton* AddErrorInfoButton(QWidget* page, QGridLayout* layout, int row, int column, bool outputs) {
    auto* button = Numbered(new QPushButton(QStringLiteral("Error info"), page), 1886);
    button->hide();
    layout->addWidget(button, row, column, Qt::AlignRight);
    // The page is the connection's context, which ends the connection with the page. Unit and slot
    // are read at the click, not when the button is built.
    QObject::connect(button, &QPushButton::clicked, page, [page, outputs] {
        cards::ShowCardErrorInfo(page, project::currentUnit, project::currentSlot, outputs);
    });
    return button;
}

void ShowChosenChannel(QComboBox* channel, QLineEdit* frequency) {
    // An empty list also takes this branch, as both sides are then -1.
    if (channel->currentIndex() == channel->count() - 1) {
        frequency->setEnabled(true);
        return;
    }
    const QString label = channel->currentText();
    // At most 101 rows are searched, and the first matching label wins. Without a match the
    // frequency text stays, but the field is still locked.
    for (int i = 0; i <= 100 && i < project::channelRowCount; ++i) {
        const project::ChannelTableRow& row = project::channelTable[std::size_t(i)];
        if (platform::FieldText(row.label2, sizeof row.label2) == label) {
            frequency->setText(platform::FieldText(row.centreText, sizeof row.centreText));
            break;
        }
    }
    frequency->setEnabled(false);
}

} // namespace routing
