// The Details buttons of the unit overview: which card dialog runs for a
// row, the checks before it opens, its reopening after a take-over and the
// refresh of the rows once it has closed.
#include "unit/q_system_dlg.h"

#include "cards/card_dialogs.h"
#include "link/send_telegram.h"
#include "link/unit_ident.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"

#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <cstring>

using namespace project;

namespace {

const QString kUnknownType = QStringLiteral("Unknown card type!");

// Types whose dialog opens without an output channel.
constexpr TypeSet kNoChannelNeeded = TypeSet{0x56, 0x58, 0xC1, 0xC2} | kWithoutOutputChannelTypes;

bool Ask(const QString& text, const QString& title) {
    return platform::MessageBox(text, title, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
           platform::IDYES;
}

// Reads the card's type (and record) for a slot planned as unknown; false
// when the user gave up or the transaction failed.
bool ReadUnknownCard(int unit, int slot) {
    if (!Ask(QStringLiteral("Should be read out the card type?"), kUnknownType)) return false;
    if (!bus::IdentifyBaseUnit()) return false;
    for (;;) {
        const int result = bus::SendTelegram(0x00, unit, slot, nullptr, Header().busAddress[unit]);
        if (result == bus::kResultOk) return true;
        if (result != bus::kResultNoCard) return false;
        if (!Ask(QStringLiteral("No plug-in card was recognized!\n\nRetry?"), kUnknownType)) return false;
    }
}

const UnitProgramEntry* FindProgram(int unit, const char* name) {
    const UnitProgramList& list = unitProgramLists[unit];
    for (int i = 0; i < list.count; ++i) {
        const UnitProgramEntry* e = list.entries[i];
        if (e && std::strncmp(reinterpret_cast<const char*>(e->bytes + 2), name, 21) == 0) return e;
    }
    return nullptr;
}

} // namespace

void Q_SystemDlg::UpdateDetailsButton(int row) {
    QPushButton* details = rows_[size_t(row)].details;
    const uint8_t type = Card(currentUnit, row).cardType;
    const CardDialogClass* dialog = FindCardDialogClass(type);
    // An unknown type is read from the card first; the type read decides.
    const bool missing = type != 0 && dialog && !dialog->create;
    details->setEnabled(!missing && !RowReplaced(row));
    details->setToolTip(missing ? QStringLiteral("The card type has no dialog yet") : QString());
}

void Q_SystemDlg::OnDetails(int row) {
    const Busy busy(*this);
    // No output frequency derived yet: the row's output channel is applied
    // again as if it had just been chosen.
    if (Card(currentUnit, row).outputFrequencyA[1] == 0) onOutputChannelAChanged(row);
    OpenCardDialog(row + 1);
}

void Q_SystemDlg::storeRowOutputChannels() {
    for (int r = 0; r < identifiedSlotCount; ++r) {
        const QComboBox* combo = rows_[size_t(r)].rfA;
        if (combo->currentIndex() < 0) continue;
        const QString text = combo->currentText();
        const int slash = text.indexOf(QLatin1Char('/'));
        if (slash < 1) continue;
        platform::SetFieldText(Card(currentUnit, r).outputChannel, text.left(std::min(slash - 1, 4)));
    }
}

void Q_SystemDlg::OpenCardDialog(int row) {
    const int unit = currentUnit;
    const int slot = row - 1;
    CardRecord& card = Card(unit, slot);
    Q_EMIT projectChanged();
    StoreRowTexts();

    if (card.cardType == 1) {
        platform::MessageBox(QStringLiteral("No parameters available!"), QStringLiteral("Information!"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    if (card.cardType == 0) {
        if (!ReadUnknownCard(unit, slot)) return;
    } else if (!kNoChannelNeeded.Has(card.cardType) && card.outputChannel[0] == 0) {
        platform::MessageBox(QStringLiteral("Please assign an output channel first!"),
                             QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }

    cardRereadPending = 0;
    // Cancel in the dialog (or in the one a take-over or a rebuild reopens)
    // returns the card to this.
    cards::KeptCardRecords kept(unit, slot);
    int result = QDialog::Rejected;
    for (;;) {
        const CardDialogClass* dialogClass = FindCardDialogClass(card.cardType);
        if (!dialogClass || !dialogClass->create) break;
        result = RunCardDialog(*dialogClass, unit, slot, &kept);
        // The reopened dialog clears the flag that brought it back.
        if (!cardRereadPending && !(dialogClass->reopenOnRebuild && sheetRebuildPending)) break;
    }

    // Cancel returns the card to what it was when the dialog opened; the rows
    // are then refreshed as after Close.
    if (result == QDialog::Rejected) kept.Restore();
    TakeStreamNamesFromDatabase(currentSlot);
    RefreshAllRowStatus();
    SelectCardTypes();
    for (int r = 0; r < identifiedSlotCount; ++r)
        FillChannelCombos(r);
    RefreshRows();
    ApplyAllRowCardTypes();
    Q_EMIT projectChanged();
    frequencyCheckPending = 1;
}

void Q_SystemDlg::TakeStreamNamesFromDatabase(int slot) {
    CardRecord& card = Card(currentUnit, slot);
    const uint8_t t = card.cardType;
    if (t < 0x60 || kRoutingTypes.Has(t) || unitProgramLists[currentUnit].count == 0) return;
    constexpr int kStreamNames = 44; // nine 21-byte names in an entry
    if (const UnitProgramEntry* e = FindProgram(currentUnit, card.programNameA)) {
        if ((e->bytes[1] == 1 || e->bytes[1] == 2) && !kFmProgramCardTypes.Has(t))
            std::memcpy(card.text(card_field::kServiceNames), e->bytes + kStreamNames, 9 * 21);
    }
    if (t >= 0x70 && !TypeSet{{0x80, 0x84}, 0xA2, 0xC4, {0xD1, 0xE7}}.Has(t)) {
        if (const UnitProgramEntry* e = FindProgram(currentUnit, card.programNameB))
            std::memcpy(card.text(card_field::kServiceNames, Channel::B), e->bytes + kStreamNames, 9 * 21);
    }
}
