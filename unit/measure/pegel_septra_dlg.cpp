/*
 * Edits up to eight program levels held one byte per program in the card information block. The
 * card type decides how many programs take part, and the base's read and write buttons move the
 * whole block. Writes do not pause here.
 */
#include "unit/measure/pegel_septra_dlg.h"

#include "link/classic_card_steps.h"
#include "link/unit_ident.h"
#include "project/card_record_fields.h"
#include "project/project_record.h"
#include "widgets/control_label.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace field = project::card_field;
using project::Channel;

PegelSeptra::PegelSeptra(QWidget* parent) : LevelDialog(224, parent) {
    setWindowTitle(QStringLiteral("Adjustment"));
    list_ = project::levels::ProgramLevelList();
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("RF-Level"), this);
    auto* grid = new QGridLayout(group);
    for (int k = 0; k < kPrograms; ++k) {
        programs_[k] = NewCombo(1700 + k);
        QLabel* label = LabelFor(QStringLiteral("%1. Program:").arg(k + 1), programs_[k], group);
        // The third label gets 1966 and the eighth 1971; the first two carry no number of their
        // own.
        if (k >= 2) Numbered(label, 1966 + k - 2);
        labels_[k] = label;
        grid->addWidget(label, k, 0);
        grid->addWidget(programs_[k], k, 1);
    }
    layout->addWidget(group);
    layout->addLayout(ButtonRow());
}

void PegelSeptra::OnInitDialog() {
    write_->setEnabled(true);
    // ShowRecord and StoreRecord loop up to this count, so it must be set before either runs.
    count_ = project::levels::ProgramCount(type_);
    for (int k = 0; k < kPrograms; ++k) {
        Fill(programs_[k], list_);
        programs_[k]->setVisible(k < count_);
        labels_[k]->setVisible(k < count_);
    }
    ShowRecord();
}

void PegelSeptra::ShowRecord() {
    const project::CardRecord& card = project::Card(unit_, slot_);
    // The byte is read as signed, so 0xFE looks up -2 in the list, not 254.
    for (int k = 0; k < count_; ++k)
        Show(programs_[k], list_, int8_t(card.byte(field::kCardInfo, Channel::A, k)));
}

bool PegelSeptra::StoreRecord() {
    project::CardRecord& card = project::Card(unit_, slot_);
    for (int k = 0; k < count_; ++k)
        Store(programs_[k], list_, card.byte(field::kCardInfo, Channel::A, k));
    // The lists offer only valid choices, so nothing is ever refused.
    return true;
}

bool PegelSeptra::ReadFromCard() {
    // The base unit must answer first; if it does not, the card is not asked and the controls keep
    // their values.
    return bus::IdentifyBaseUnit() && bus::ReadCardInfoBlock(unit_, slot_) == 0;
}

void PegelSeptra::AfterRead() {
    write_->setEnabled(true);
}

bool PegelSeptra::WriteToCard() {
    return bus::IdentifyBaseUnit() && bus::WriteCardInfoBlock(unit_, slot_) == 0;
}
