/*
 * Builds the RF controls of outputs A and B, lays them out in a grid and ties them to the card
 * record. Control numbers come from kRfOutputNumbers, so the same code serves both outputs.
 * MakeRfOutputControls has to run first, since the layout and display functions use the pointers
 * it fills in. Channel and frequency are moved by ShowRfOutputChannel and StoreRfOutputFrequency,
 * while modulation, filter, active and spectrum are described as field bindings for a table. The
 * layout functions share `row`, which each leaves at the next free grid row.
 */
#include "cards/routing/rf_output_rows.h"

#include "platform/codepage.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/card_texts.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace routing {

// The order of creation is the focus order in Qt, so moving a line here changes how the Tab key
// walks through the group.
void MakeRfOutputControls(RfOutputControls& r, QGroupBox* g, int output, const std::function<void()>& more) {
    const RfOutputNumbers& n = kRfOutputNumbers[output];
    r.channel = Numbered(new QComboBox(g), n.channel);
    r.frequency = Numbered(new QLineEdit(g), n.frequency);
    r.frequency->setMaxLength(5);
    // Stays locked until ShowRfOutputChannel finds the "free" channel in the record.
    r.frequency->setEnabled(false);
    r.rfFilter = Numbered(new QComboBox(g), n.rfFilter);
    r.active = Numbered(new QCheckBox(QStringLiteral("active"), g), n.active);
    r.modulation = Numbered(new QComboBox(g), n.modulation);
    r.symbolRate = Numbered(new QComboBox(g), n.rate);
    r.symbolRate->setEditable(true);
    if (more) more();
    r.normal = Numbered(new QRadioButton(QStringLiteral("&norm"), g), n.normal);
    r.inverted = Numbered(new QRadioButton(QStringLiteral("&inv"), g), n.inverted);
    // The group makes the two buttons exclusive of each other, apart from other radio buttons in
    // the same box; `g` owns it.
    auto* spectrum = new QButtonGroup(g);
    spectrum->addButton(r.normal);
    spectrum->addButton(r.inverted);
}

// The increment sits in the last addWidget of each grid row, so widgets added before it share that
// row. Starting at 0, the four rows are 0 to 3 and `row` ends at 4.
QLabel* AddRfOutputRows(const RfOutputControls& r, QGridLayout* grid, int& row, QGroupBox* g,
                        const QString& channelText, const QString& frequencyText, const QString& filterText) {
    grid->addWidget(LabelFor(channelText, r.channel, g), row, 0);
    grid->addWidget(r.channel, row, 1);
    grid->addWidget(r.active, row++, 2);
    grid->addWidget(LabelFor(frequencyText, r.frequency, g), row, 0);
    grid->addWidget(r.frequency, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("MHz"), g), row++, 2);
    QLabel* filterLabel = LabelFor(filterText, r.rfFilter, g);
    grid->addWidget(filterLabel, row, 0);
    grid->addWidget(r.rfFilter, row++, 1);
    grid->addWidget(LabelFor(QStringLiteral("Modulation:"), r.modulation, g), row, 0);
    grid->addWidget(r.modulation, row++, 1);
    return filterLabel;
}

QLabel* AddSpectrumRow(const RfOutputControls& r, QGridLayout* grid, int& row, QGroupBox* g) {
    auto* label = new QLabel(QStringLiteral("Spectrum:"), g);
    grid->addWidget(label, row, 0);
    grid->addWidget(r.normal, row, 1);
    grid->addWidget(r.inverted, row++, 2);
    return label;
}

// With `row` 5 and `statusBelow`, the button is in row 5, the status in row 6 across columns 0 to
// 2, and row 7 stretches. Without it both are in row 5, the status across columns 1 and 2, and row
// 6 stretches.
QPushButton* AddLevelAndStatus(QGridLayout* grid, int& row, QGroupBox* g, int output, bool statusBelow,
                               CLabel*& status) {
    const RfOutputNumbers& n = kRfOutputNumbers[output];
    auto* level = Numbered(new QPushButton(QStringLiteral("Level"), g), n.level);
    grid->addWidget(level, row, 0);
    if (statusBelow) ++row;
    status = Numbered(new CLabel(g), n.status);
    status->setAccessibleName(QString::asprintf("Status of output %c", 'A' + output));
    grid->addWidget(status, row++, statusBelow ? 0 : 1, 1, statusBelow ? 3 : 2);
    grid->setRowStretch(row, 1);
    return level;
}

namespace {

// Any output other than 0 gives channel B.
constexpr project::Channel ChannelOf(int output) {
    return output == 0 ? project::Channel::A : project::Channel::B;
}

} // namespace

// The channel list must be filled beforehand, because both the search and the fallback to the last
// entry work on its present contents.
void ShowRfOutputChannel(const RfOutputControls& r, const project::CardRecord& card, int output) {
    using namespace project::card_field;
    const project::Channel ch = ChannelOf(output);
    const QString label = platform::FieldText(card.text(kOutputChannel, ch), 5);
    const int index = label.isEmpty() ? -1 : r.channel->findText(label);
    r.channel->setCurrentIndex(index >= 0 ? index : r.channel->count() - 1);
    // Decided by the label in the record, not by the entry selected above.
    r.frequency->setEnabled(label == QLatin1String("free"));
    // The digits start one byte into the area; StoreRfOutputFrequency writes at the same offset,
    // so the two must change together.
    r.frequency->setText(project::FormatBcdFrequency(card.area(kOutputFrequency, ch) + 1, 0));
}

// `card` has to be the record of the current unit and slot, since the name is worked out for
// those. The frequency is written first because the name depends on it.
void StoreRfOutputFrequency(const RfOutputControls& r, project::CardRecord& card, int output) {
    project::TextToBcd(r.frequency->text(),
                       card.area(project::card_field::kOutputFrequency, ChannelOf(output)) + 1, 0);
    project::GetChannelName(project::currentUnit, project::currentSlot, output, 1);
}

namespace {

// Filled by position, so the order must match the leading members of FieldBinding. Width, clear
// mask, inversion and partner keep their defaults unless the caller sets them.
cards::FieldBinding Row(int control, cards::ControlKind kind, int at, cards::Codec codec, int shift) {
    return {control, kind, nullptr, at, -1, codec, shift};
}

// Bit `shift` of output `output`'s channel flags.
cards::FieldBinding FlagBit(int control, cards::ControlKind kind, int output, int shift) {
    return Row(control, kind, project::card_field::kChannelFlags.At(ChannelOf(output)), cards::Codec::Bit,
               shift);
}

} // namespace

cards::FieldBinding RfModulationRow(int output) {
    cards::FieldBinding b =
        Row(kRfOutputNumbers[output].modulation, cards::ControlKind::Combo,
            project::card_field::kModulation.At(ChannelOf(output)), cards::Codec::BitField, 4);
    // Four bits from bit 4 up, with the whole byte cleared before: index 3 stored over 0x1A gives
    // 0x30.
    b.width = 4;
    b.clear = 0xFF;
    return b;
}

void AddRfFlagRows(cards::FieldTable& t, int output) {
    const RfOutputNumbers& n = kRfOutputNumbers[output];
    cards::FieldBinding filter = FlagBit(n.rfFilter, cards::ControlKind::Combo, output, 6);
    cards::FieldBinding active = FlagBit(n.active, cards::ControlKind::Check, output, 4);
    // Both bits mean "off" when set, so a ticked "active" is stored as 0 in bit 4.
    filter.invert = active.invert = true;
    // This mask also wipes the bits of "active" and the spectrum, so the filter row must be stored
    // before either of them. From 0xFF, filter "No" leaves 0x4F, "active" off makes it 0x5F, and
    // "&inv" then gives 0x7F.
    filter.clear = 0xF0;
    t.insert(t.end(), {filter, active});
}

// Belongs after the rows of AddRfFlagRows in the table, whose first row clears bit 5. The bit
// follows the inverted button, and the partner is the button that stands for 0.
cards::FieldBinding RfSpectrumRow(int output) {
    cards::FieldBinding b = FlagBit(kRfOutputNumbers[output].inverted, cards::ControlKind::Radio, output, 5);
    b.partner = kRfOutputNumbers[output].normal;
    return b;
}

} // namespace routing
