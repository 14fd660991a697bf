/*
 * Lays out the page for outputs A to D, two RF outputs above two ASI outputs, and moves their
 * settings between the controls and the card's records. One table of field rows drives both
 * directions: hook rows have their controls filled in OnSetActive and their values taken back by
 * the callback in OnKillActive, while the other rows are left to the table. The controls must
 * exist before the table adopts the page, and OnInitPage must have filled the lists before
 * OnSetActive can select an entry in them.
 */
#include "cards/card_helpers.h"
#include "cards/routing/rf_output_rows.h"
#include "cards/routing/router_list_helpers.h"
#include "cards/routing/router_plan_pages.h"
#include "cards/routing/router_plan_record.h"
#include "platform/codepage.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/card_texts.h"
#include "project/channel_table.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"
#include "widgets/output_symbol_rate_combo.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

using namespace routing;

namespace {

// Control numbers of one ASI output. The sheet finds the status labels by the same numbers, 1786
// and 1768, so these have to change in both places together.
struct AsiNumbers {
    int rate, unit, continuous, packet, l188, l204, active, status;
};
constexpr AsiNumbers kAsi[2] = {
    {1752, 1924, 1753, 1754, 1755, 1756, 1230, 1786},
    {1757, 1933, 1758, 1759, 1760, 1761, 1232, 1768},
};

// In the order the page stores them. An RF output: its frequency (a hook:
// the channel name follows it), the modulation, the symbol rate (a hook that
// may refuse) and the flags after it. An ASI output (tag 2 + k): its rate (a
// hook), then its flags word rebuilt, bit 0 always set.
const cards::FieldTable kOutputFieldRows = [] {
    // A hook row carries its output number, 0 or 1 for RF and 2 or 3 for ASI, and OnKillActive
    // gets it back as fieldA. The row order is the store order, so a refused symbol rate of output
    // A also leaves the rows of B, C and D unstored.
    cards::FieldTable t;
    for (int k = 0; k < 2; ++k) {
        t.push_back(cards::HookRow(kRfOutputNumbers[k].frequency, k));
        t.push_back(RfModulationRow(k));
        t.push_back(cards::HookRow(kRfOutputNumbers[k].rate, k));
        AddRfFlagRows(t, k);
        t.push_back(RfSpectrumRow(k));
    }
    for (int k = 0; k < 2; ++k) {
        const AsiNumbers& n = kAsi[k];
        const std::size_t at = OutputSettings(2 + k);
        t.push_back(cards::HookRow(n.rate, 2 + k));
        // Both rows write the same word, and this one clears it first, so it has to stay ahead of
        // the 204-byte row. Packet with 204 bytes gives 1 + 2 + 4 = 7, continuous with 188 bytes
        // leaves 1.
        t.push_back(cards::ExtendedBit(n.packet, n.continuous, at, 1, 2, 0xFFFF, 0x0001));
        t.push_back(cards::ExtendedBit(n.l204, n.l188, at, 2, 2));
    }
    return t;
}();

} // namespace

Karte_Router_Output::Karte_Router_Output(QWidget* parent)
    : CardPage(232, parent), rows_(kOutputFieldRows, 0) {
    build();
    rows_.Adopt(this);
}

void Karte_Router_Output::build() {
    auto* layout = new QGridLayout(this);
    for (int k = 0; k < 2; ++k) {
        Rf& r = rf[std::size_t(k)];
        // Printed as hexadecimal digits, 10 and 11 give A and B; the ASI groups below get C and D
        // from 12 and 13.
        auto* group = new QGroupBox(QString::asprintf("Output %X (RF)", unsigned(10 + k)), this);
        auto* grid = new QGridLayout(group);
        MakeRfOutputControls(r, group, k);
        int row = 0;
        AddRfOutputRows(r, grid, row, group, QStringLiteral("Channel:"), QStringLiteral("Frequency:"),
                        QStringLiteral("RF-Filter:"));
        grid->addWidget(LabelFor(QStringLiteral("Symbol rate:"), r.symbolRate, group), row, 0);
        grid->addWidget(r.symbolRate, row, 1);
        grid->addWidget(new QLabel(QStringLiteral("MS/s"), group), row++, 2);
        AddSpectrumRow(r, grid, row, group);
        QPushButton* level = AddLevelAndStatus(grid, row, group, k, false, status_[std::size_t(k)]);
        layout->addWidget(group, 0, k);
        // The activated signal comes only from the user's choice, so filling the combo in
        // OnSetActive does not overwrite a stored frequency.
        connect(r.channel, &QComboBox::activated, this, [this, k] { onChannel(k); });
        connect(level, &QPushButton::clicked, this, [] { cards::OpenLevelDialog(); });
    }
    for (int k = 0; k < 2; ++k) {
        const AsiNumbers& n = kAsi[k];
        Asi& a = asi[std::size_t(k)];
        a.group = Numbered(new QGroupBox(QString::asprintf("Output %X (ASI)", unsigned(12 + k)), this),
                           k == 0 ? 1922 : 1928);
        auto* grid = new QGridLayout(a.group);
        a.rate = Numbered(new QLineEdit(a.group), n.rate);
        a.rate->setMaxLength(7);
        a.unit = Numbered(new QLabel(QStringLiteral("Mbit/s"), a.group), n.unit);
        a.continuous = Numbered(new QRadioButton(QStringLiteral("Continuous"), a.group), n.continuous);
        a.packet = Numbered(new QRadioButton(QStringLiteral("Packet"), a.group), n.packet);
        a.length188 = Numbered(new QRadioButton(QStringLiteral("188 Bytes"), a.group), n.l188);
        a.length204 = Numbered(new QRadioButton(QStringLiteral("204 Bytes"), a.group), n.l204);
        // Radio buttons with a common parent exclude one another, so without two button groups the
        // choice of a packet length would clear the choice of format.
        auto* format = new QButtonGroup(a.group);
        format->addButton(a.continuous);
        format->addButton(a.packet);
        auto* length = new QButtonGroup(a.group);
        length->addButton(a.length188);
        length->addButton(a.length204);
        auto* active = Numbered(new QCheckBox(QStringLiteral("active"), a.group), n.active);
        active->hide();
        grid->addWidget(LabelFor(QStringLiteral("Data rate:"), a.rate, a.group), 0, 0);
        grid->addWidget(a.rate, 0, 1);
        grid->addWidget(a.unit, 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("TS-Format:"), a.group), 1, 0);
        grid->addWidget(a.continuous, 1, 1);
        grid->addWidget(a.packet, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Packet Length:"), a.group), 2, 0);
        grid->addWidget(a.length188, 2, 1);
        grid->addWidget(a.length204, 2, 2);
        status_[std::size_t(2 + k)] = Numbered(new CLabel(a.group), n.status);
        status_[std::size_t(2 + k)]->setAccessibleName(QString::asprintf("Status of output %c", 'C' + k));
        grid->addWidget(status_[std::size_t(2 + k)], 3, 0, 1, 3);
        grid->setRowStretch(4, 1);
        layout->addWidget(a.group, 1, k);
    }
    errorInfo_ = AddErrorInfoButton(this, layout, 2, 1, true);
    layout->setRowStretch(3, 1);
}

void Karte_Router_Output::OnInitPage() {
    for (int k = 0; k < 2; ++k) {
        Rf& r = rf[std::size_t(k)];
        r.channel->clear();
        FillOutputChannelList(0, 100, k, r.channel, 1, 0);
        r.rfFilter->clear();
        FillNoYesCombo(r.rfFilter);
        FillModulationCombo(r.modulation);
        r.symbolRate->clear();
        FillSymbolRateCombo(r.symbolRate, 0);
    }
}

void Karte_Router_Output::OnSetActive() {
    project::CardRecord& card = CurrentCard();
    project::ExtendedCardRecord& e = CurrentExt();
    for (int k = 0; k < 2; ++k) {
        // Show below gets no callback for the hook rows, so their controls are filled by hand: the
        // RF ones here, the ASI rates in the second loop.
        ShowRfOutputChannel(rf[std::size_t(k)], card, k);
        SelectSymbolRateCombo(rf[std::size_t(k)].symbolRate, k);
    }
    // The controls are filled also while hidden, so that a store gives back what is stored.
    rows_.Show({card, e});
    const bool present[2] = {IsOutputCPresent(project::currentUnit, project::currentSlot) != 0,
                             IsOutputDPresent(project::currentUnit, project::currentSlot) != 0};
    for (int k = 0; k < 2; ++k) {
        Asi& a = asi[std::size_t(k)];
        const int o = 2 + k;
        a.group->setVisible(present[k]);
        // OnKillActive tests the same byte before it reads the rate, so the text "auto" is never
        // taken for a number.
        if (e.bytes()[kBypassInput + std::size_t(k)] != 0) {
            a.rate->setText(QStringLiteral("auto"));
            a.rate->setEnabled(false);
            a.unit->hide();
        } else {
            // A stored rate above the limit shows the limit, which the page
            // stores when it is left.
            a.rate->setEnabled(true);
            a.unit->show();
            a.rate->setText(OutputRateText(OutputRate(e, o)));
        }
    }
}

// The channel chosen by hand: its centre frequency, or a typed one for "free ".
void Karte_Router_Output::onChannel(int output) {
    Rf& r = rf[std::size_t(output)];
    routing::ShowChosenChannel(r.channel, r.frequency);
}

// A refused rate keeps the user on the page: nothing after it is stored and
// Program card does not go on with the old rate. A bypassed ASI output's
// rate is "auto" and not stored.
int Karte_Router_Output::OnKillActive() {
    project::CardRecord& card = CurrentCard();
    project::ExtendedCardRecord& e = CurrentExt();
    return rows_.Store({card, e}, [&](const cards::FieldBinding& row) -> bool {
        const int o = row.fieldA;
        // ASI rates are handled first, because rf has entries only for o = 0 and 1. For output D,
        // o is 3 and both the bypass byte and the edit sit at index 1; a bypass ends the test
        // before StoreOutputRate sees the text.
        if (o >= 2)
            return e.bytes()[kBypassInput + std::size_t(o - 2)] != 0 ||
                   StoreOutputRate(e, o, asi[std::size_t(o - 2)].rate->text());
        // Both RF hooks carry the same output number, so the control number tells them apart.
        // Whatever is not the symbol rate falls through to the frequency, so a further RF hook
        // needs its own branch before that.
        if (row.control == kRfOutputNumbers[o].rate)
            return project::StoreOutputSymbolRate(this, rf[std::size_t(o)].symbolRate, o) != 0;
        StoreRfOutputFrequency(rf[std::size_t(o)], card, o);
        return true;
    });
}
