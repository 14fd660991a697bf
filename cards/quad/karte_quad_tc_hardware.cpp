/*
 * Fills a display-only page from two sources: the tuner lists follow from the card type alone,
 * while the two option boxes go through a field table bound to one byte of the extended record.
 * OnSetActive loads the controls for the current unit and slot, and OnKillActive writes the byte
 * back from the boxes, so the page has to be shown for a slot before it is left for that slot.
 */
#include "cards/quad/karte_quad_tc_hardware.h"

#include "project/decoder_record.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace project;

namespace {

using cards::Codec;
using cards::ControlKind;

constexpr int kOptionsByte = 74;

// The card options byte of the extended record: bit 7 CI interface, bit 5 AC-3 decoder.
cards::FieldTable OptionsTable() {
    cards::FieldTable table = {
        {1773, ControlKind::Check, "CI-Interface", kOptionsByte, -1, Codec::Bit, 7},
        {2453, ControlKind::Check, "AC3-Decoder", kOptionsByte, -1, Codec::Bit, 5},
    };
    // The rows name no record of their own, so both are pointed at the extended record here, from
    // whose start the byte offset counts.
    for (cards::FieldBinding& row : table)
        row.record = cards::Record::Extended;
    return table;
}
const cards::FieldTable kOptions = OptionsTable();

// Built anew on each call, so that showing and storing follow a change of the current unit or
// slot.
cards::Records Records() {
    return cards::Records(Card(currentUnit, currentSlot), Extended(currentUnit, currentSlot));
}

} // namespace

Karte_Quad_TC_Hardware::Karte_Quad_TC_Hardware(QWidget* parent)
    : cards::CardPage(286, parent), options_(kOptions, 0) {
    auto* layout = new QVBoxLayout(this);
    auto* tuners = new QGroupBox(QStringLiteral("Tuner type"), this);
    auto* grid = new QGridLayout(tuners);
    static const int kCombos[4] = {2106, 2107, 2109, 2110};
    // A 0 leaves the label without a number of its own.
    static const int kLabels[4] = {0, 0, 2454, 2455};
    for (int i = 0; i < 4; ++i) {
        tuner[i] = Numbered(new QComboBox(tuners), kCombos[i]);
        tuner[i]->addItems({QStringLiteral("DVB-S2"), QStringLiteral("DVB-CT2")});
        tuner[i]->setEnabled(false);
        tunerLabel[i] = LabelFor(QStringLiteral("Input %1:").arg(QChar('A' + i)), tuner[i], tuners);
        if (kLabels[i]) tunerLabel[i]->setObjectName(QString::number(kLabels[i]));
        grid->addWidget(tunerLabel[i], i, 0);
        grid->addWidget(tuner[i], i, 1);
    }
    grid->setColumnStretch(2, 1);
    layout->addWidget(tuners);
    auto* options = Numbered(new QGroupBox(QStringLiteral("Card options"), this), 2108);
    options_.Build(options, new QGridLayout(options));
    // The casts hold only because both table rows are of kind Check, and the controls exist only
    // after Build.
    ci = static_cast<QCheckBox*>(options_.Control(1773));
    ac3 = static_cast<QCheckBox*>(options_.Control(2453));
    ci->setEnabled(false);
    ac3->setEnabled(false);
    layout->addWidget(options);
    layout->addStretch(1);
}

void Karte_Quad_TC_Hardware::OnSetActive() {
    const uint8_t t = Card(currentUnit, currentSlot).cardType;
    const bool four = t == 0xC8 || t == 0xC9;
    for (int i = 2; i < 4; ++i) {
        tuner[i]->setVisible(four);
        tunerLabel[i]->setVisible(four);
    }
    // The index follows the order of the list entries: 0 is DVB-S2, 1 is DVB-CT2.
    const int kind = IsTerrestrialDecoderType(t) ? 1 : 0;
    for (QComboBox* combo : tuner)
        combo->setCurrentIndex(kind);
    options_.Show(Records());
    // Only the CAM decoder types have the options.
    if (!IsCamDecoderType(t)) {
        // Leaving the page stores the boxes, so clearing them here also leaves the options byte at
        // 0 for such a card.
        ci->setChecked(false);
        ac3->setChecked(false);
    }
}

int Karte_Quad_TC_Hardware::OnKillActive() {
    // The byte holds nothing but the two options.
    Extended(currentUnit, currentSlot).bytes()[kOptionsByte] = 0;
    // Sets the bits of the ticked boxes in the cleared byte: both ticked give 0xA0 (0x80 for bit
    // 7, 0x20 for bit 5).
    options_.Store(Records());
    return 1;
}
