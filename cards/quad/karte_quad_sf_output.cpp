/*
 * Shows and stores frequency, modulation, symbol rate, spectrum and on/off state of a card's two
 * or four outputs. A table of field bindings, rebuilt from the card type for every show and store,
 * links the controls to bytes of the card record and the extended record; what the table cannot
 * express goes through showOutput and storeHook. User edits to a pair's first output run through
 * OnGridChanged, which recalculates the partner's frequency and channel. OnInitPage has to fill
 * the lists before OnSetActive selects entries in them. Edits stay in the controls until
 * OnKillActive stores them.
 */
#include "cards/quad/karte_quad_sf_output.h"

#include "cards/card_helpers.h"
#include "cards/field_binding.h"
#include "cards/quad/quad_sf_fields.h"
#include "platform/codepage.h"
#include "project/bcd_conversions.h"
#include "project/card_settings.h"
#include "project/card_texts.h"
#include "project/channel_table.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "unit/measure/pegel_tilt_dlg.h"
#include "unit/measure/pegelanpassung_dlg.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"
#include "widgets/output_symbol_rate_combo.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace project;
using namespace quad_sf;

namespace {

// The constructor numbers the widgets from this table, and the binding rows and storeHook refer to
// controls by the same numbers.
struct Ids {
    int group, channel, frequency, modulation, symbolRate, normal, inverted, active, status, level;
};
constexpr Ids kIds[4] = {
    {2082, 1216, 1218, 1222, 1221, 1219, 1220, 1217, 1784, 1884},
    {2083, 1229, 1224, 1228, 1227, 1225, 1226, 1223, 1766, 1634},
    {2008, 1230, 1236, 1234, 1238, 1231, 1233, 2012, 2006, 1635},
    {2009, 1232, 1237, 1235, 1239, 1240, 1241, 2013, 2011, 1637},
};
constexpr const char* kTitle[4] = {"Output A1", "Output A2", "Output B1", "Output B2"};

// Types with a filter list for the first pair. For other types OutputRows stores the constant 0x40
// in the flag byte, which reads as "no filter".
bool WithRfFilter(uint8_t t) {
    return t == 0x95 || t == 0x99 || t == 0x9B || t == 0x9C || t == 0xC0;
}
// A narrower set than the one above: 0x99, 0x9B and 0x9C have the first pair's filter but not this
// one.
bool WithRfFilterB(uint8_t t) {
    return t == 0xC0 || t == 0x95;
}
// With this option set the grid lists are not stored; OutputRows writes 3 into the grid bits
// instead.
bool WideRaster() {
    return cardSetupOptions & kSetupDifferentOutputParameters;
}

// Accepts "474,0" and "474.0" alike. Text that is not a number gives 0 without an error.
double NumberOf(QString text) {
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text.toDouble();
}

// Output word k (0-3) of the extended header.
constexpr std::size_t OutputWord(int k) {
    return 200 + 8 * std::size_t(k);
}

// An unknown label selects the last entry, which the page treats as "free". With an empty list the
// index becomes -1, no selection.
void SelectLabel(QComboBox* combo, const QString& label) {
    const int index = combo->findText(label, Qt::MatchExactly);
    combo->setCurrentIndex(index >= 0 ? index : combo->count() - 1);
}

// The centre frequency text of the channel-table row with this label.
QString CentreTextOf(const QString& label) {
    // Both limits are needed: the row count alone could run past the table. The first row that
    // matches by either label wins.
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[std::size_t(i)];
        if (platform::FieldText(row.label2, 6) == label || platform::FieldText(row.label, 6) == label)
            return platform::FieldText(row.centreText, 6);
    }
    // The caller puts this empty text into the frequency field, where NumberOf then reads it as 0.
    return QString();
}

// The rows of the flags that one store rebuilds: the first clears `clear`
// and sets `set`.
void AddFlags(cards::FieldTable& rows, std::initializer_list<cards::FieldBinding> flags, uint32_t clear,
              uint32_t set = 0) {
    // The index is kept rather than a reference, because the insert may move the rows. The list
    // must not be empty, or rows[first] would lie past the end. The clearing belongs to the first
    // row: in a later one it would wipe bits its predecessors had just stored.
    const std::size_t first = rows.size();
    rows.insert(rows.end(), flags);
    rows[first].clear = clear;
    rows[first].set = set;
}

// In the order the page stores them, per output: the modulation byte (with
// the pair's grid bits), the frequency (hooks: the range check of A1/A2, the
// word of B1/B2), the channel name and the rate (a hook that may refuse),
// then the output word and, on A1/A2, the flag byte. The RF-filter lists,
// shared by a pair, show the first output's bit: the page shows them.
cards::FieldTable OutputRows(uint8_t t, bool wide) {
    using cards::Codec;
    using cards::ControlKind;
    using cards::ExtendedBit;
    cards::FieldTable rows;
    for (int k = 0; k < (TwoOutputs(t) ? 2 : 4); ++k) {
        const Ids& n = kIds[k];
        const bool a = k < 2;
        const auto record = a ? cards::Record::Card : cards::Record::Extended;
        // On B1 and B2 the modulation byte lies 4 after the output's frequency word: 305372 + 4
        // and 305378 + 4.
        const int modulationAt = a ? (k ? 845 : 43) : (k == 2 ? 305376 : 305382);
        cards::FieldBinding modulation{n.modulation, ControlKind::Combo, nullptr, modulationAt,
                                       -1,           Codec::BitField,    4,       4};
        modulation.beyond = 5;
        // The modulation takes the upper four bits and the grid the lowest two of one byte, so the
        // byte is cleared as a whole. Modulation value 4 with grid value 1 gives 0x41. With the
        // wide option the first output of a pair gets 3 in the grid bits; otherwise the grid row
        // that follows fills them, and therefore must come after this one.
        AddFlags(rows, {modulation.In(record)}, 0xFF, wide && k % 2 == 0 ? 3 : 0);
        if (k % 2 == 0 && !wide)
            rows.push_back(cards::FieldBinding{k ? 1243 : 1242, ControlKind::Combo, nullptr, modulationAt, -1,
                                               Codec::BitField, 0, 2}
                               .In(record));
        // The hook stands before the row that writes the frequency, so a refused frequency never
        // reaches the record. B1 and B2 need no second row, since their hook writes the word
        // itself.
        rows.push_back(cards::HookRow(n.frequency, k));
        if (a) rows.push_back({n.frequency, ControlKind::Edit, nullptr, k ? 848 : 36, -1, Codec::Frequency});
        // Has to follow the frequency rows: the hook looks up the channel name first, with the new
        // frequency already in the record.
        rows.push_back(cards::HookRow(n.symbolRate, k));
        const bool rf = a ? WithRfFilter(t) : WithRfFilterB(t);
        const std::size_t word = OutputWord(k);
        // Bits of the output word: 0 active, 1 inverted spectrum, 2 RF filter. An active, inverted
        // output with filter gives 0x07. Clearing 0x7F leaves bit 7 as it was.
        const auto inverted = ExtendedBit(n.inverted, n.normal, word, 1, 2),
                   active = ExtendedBit(n.active, 0, word, 0, 2);
        // Both outputs of a pair get a row for the same filter list, so one choice is stored in
        // two output words.
        if (rf)
            AddFlags(rows, {ExtendedBit(a ? 1630 : 2015, 0, word, 2, 2), inverted, active}, 0x7F);
        else
            AddFlags(rows, {inverted, active}, 0x7F);
        if (!a) continue;
        const int flags = k ? 835 : 29;
        // A1 and A2 hold these settings a second time in the card record, with filter and active
        // inverted: 0x40 set means no filter, 0x10 set means output off, while 0x20 set means
        // inverted spectrum. An active output with normal spectrum and filter has 0 in the upper
        // half; switching it off gives 0x10. The lower four bits belong to other data and are kept
        // by the 0xF0 mask.
        cards::FieldBinding filter{1630, ControlKind::Combo, nullptr, flags, -1, Codec::Bit, 6};
        cards::FieldBinding spectrum{n.inverted, ControlKind::Radio, nullptr, flags, -1, Codec::Bit, 5};
        cards::FieldBinding off{n.active, ControlKind::Check, nullptr, flags, -1, Codec::Bit, 4};
        filter.invert = off.invert = true;
        spectrum.partner = n.normal;
        if (rf)
            AddFlags(rows, {filter, spectrum, off}, 0xF0);
        else
            AddFlags(rows, {spectrum, off}, 0xF0, 0x40);
    }
    return rows;
}

} // namespace

// Builds four groups whatever the card type is; OnSetActive hides the last two on types with two
// outputs.
Karte_Quad_SF_Output::Karte_Quad_SF_Output(QWidget* parent) : CardPage(260, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int k = 0; k < 4; ++k) {
        const Ids& n = kIds[k];
        Output& o = out_[k];
        o.group = Numbered(new QGroupBox(QString::fromLatin1(kTitle[k]), this), n.group);
        auto* g = new QGridLayout(o.group);
        g->setVerticalSpacing(2);
        o.channel = Numbered(new QComboBox(o.group), n.channel);
        o.frequency = Numbered(new QLineEdit(o.group), n.frequency);
        o.frequency->setMaxLength(5);
        o.modulation = Numbered(new QComboBox(o.group), n.modulation);
        o.symbolRate = Numbered(new QComboBox(o.group), n.symbolRate);
        o.symbolRate->setEditable(true);
        o.normal = Numbered(new QRadioButton(QStringLiteral("&norm"), o.group), n.normal);
        o.inverted = Numbered(new QRadioButton(QStringLiteral("&inv"), o.group), n.inverted);
        auto* spectrum = new QButtonGroup(o.group);
        spectrum->addButton(o.normal, 0);
        spectrum->addButton(o.inverted, 1);
        o.active = Numbered(new QCheckBox(QStringLiteral("Output active"), o.group), n.active);
        o.status = Numbered(new CLabel(o.group), n.status);
        o.status->setAccessibleName(QStringLiteral("Status ") + QString::fromLatin1(kTitle[k]));
        o.level = Numbered(new QPushButton(QStringLiteral("Level"), o.group), n.level);
        int r = 0;
        AddLabelledRow(g, r, QStringLiteral("Channel:"), o.channel, o.group);
        g->addWidget(LabelFor(QStringLiteral("Frequency:"), o.frequency, o.group), r, 2);
        g->addWidget(o.frequency, r, 3);
        g->addWidget(new QLabel(QStringLiteral("MHz"), o.group), r++, 4);
        AddLabelledRow(g, r, QStringLiteral("Modulation:"), o.modulation, o.group);
        g->addWidget(LabelFor(QStringLiteral("Symbol rate:"), o.symbolRate, o.group), r, 2);
        g->addWidget(o.symbolRate, r, 3);
        g->addWidget(new QLabel(QStringLiteral("MS/s"), o.group), r++, 4);
        auto* spectrumLabel = new QLabel(QStringLiteral("Spectrum:"), o.group);
        g->addWidget(spectrumLabel, r, 0);
        g->addWidget(o.normal, r, 1);
        g->addWidget(o.inverted, r++, 2);
        g->addWidget(o.active, r, 0, 1, 2);
        g->addWidget(o.level, r++, 3, 1, 2);
        g->addWidget(o.status, r++, 0, 1, 5);
        // Grid and filter are settings of a pair, so they are created once, inside the group of
        // its first output (k is 0 or 2).
        if (k % 2 == 0) {
            const int pair = k / 2;
            grid_[pair] = Numbered(new QComboBox(o.group), pair ? 1243 : 1242);
            gridLabel_[pair] = Numbered(
                LabelFor(pair ? QStringLiteral("Channel grid B1/B2:") : QStringLiteral("Channel grid A1/A2:"),
                         grid_[pair], o.group),
                pair ? 2102 : 2100);
            rf_[pair] = Numbered(new QComboBox(o.group), pair ? 2015 : 1630);
            rfLabel_[pair] =
                Numbered(LabelFor(pair ? QStringLiteral("RF-Filter B:") : QStringLiteral("RF-Filter A:"),
                                  rf_[pair], o.group),
                         pair ? 2094 : 1629);
            g->addWidget(gridLabel_[pair], r, 0);
            g->addWidget(grid_[pair], r++, 1);
            g->addWidget(rfLabel_[pair], r, 0);
            g->addWidget(rf_[pair], r++, 1);
            // The signals activated and textEdited come from user actions and not from
            // setCurrentIndex or setText. Values the page writes itself therefore start no
            // recalculation, and the handlers below must call the next step explicitly.
            connect(o.channel, &QComboBox::activated, this, [this, pair] { OnOutputChannelChosen(pair); });
            connect(grid_[pair], &QComboBox::activated, this, [this, pair] { OnGridChanged(pair); });
            connect(o.frequency, &QLineEdit::textEdited, this, [this, pair] { OnFrequencyTyped(pair); });
        }
        grid->addWidget(o.group, k / 2, k % 2, Qt::AlignTop);
        connect(o.level, &QPushButton::clicked, this, &Karte_Quad_SF_Output::openLevel);
    }
    layout->addLayout(grid);
    errorInfo_ = AddErrorInfoRow(this, layout, true);
}

// The lists are cleared before filling, so a repeated call does not double the entries.
void Karte_Quad_SF_Output::OnInitPage() {
    const uint8_t t = Type();
    for (int k = 0; k < 4; ++k) {
        Output& o = out_[k];
        o.channel->clear();
        FillOutputChannelList(0, 100, k % 2, o.channel, 1, 0);
        FillModulationCombo(o.modulation);
        o.symbolRate->clear();
        FillSymbolRateCombo(o.symbolRate, WideRaster() ? 1 : 0);
    }
    for (int pair = 0; pair < 2; ++pair) {
        grid_[pair]->clear();
        FillChannelGridCombo(grid_[pair]);
        rf_[pair]->clear();
        FillNoYesCombo(rf_[pair]);
        const bool hidden = t == 0x96 || t == 0x97 || t == 0x98 || t == 0x9A || t == 0xC3;
        rf_[pair]->setVisible(!hidden);
        rfLabel_[pair]->setVisible(!hidden);
    }
}

// What the rows leave: the channel, a modulation never set, B's frequency word.
void Karte_Quad_SF_Output::showOutput(int k) {
    Output& o = out_[k];
    const std::size_t base = k == 2 ? 305372 : 305378;
    // Zero here counts as an output never set up: entry 3 of the modulation list then replaces
    // what the row has shown. On B1 and B2 it is the word 2 after the frequency, at 305374 or
    // 305380.
    const bool rated = k == 0 ? R()[45] : k == 1 ? R()[847] : EWord(base + 2);
    if (!rated) o.modulation->setCurrentIndex(3);
    if (k >= 2) o.frequency->setText(FormatBcdWordFrequency(E() + base, 0));
    const QString label = OutputLabel(k);
    SelectLabel(o.channel, label);
    // A frequency can be typed when the channel is "free". On 0x97 the third and fourth output
    // stay locked even then, because they follow the chain from A1.
    o.frequency->setEnabled(label == QLatin1String("free") && !(Type() == 0x97 && k >= 2));
    SelectSymbolRateCombo(o.symbolRate, k);
}

void Karte_Quad_SF_Output::OnSetActive() {
    const uint8_t t = Type();
    fourOutputs_ = !TwoOutputs(t);
    // On 0x97 the four outputs form one chain A1 to A4 with fixed spacing, so the first grid list
    // has no use and the third output's channel cannot be chosen.
    const bool chained = t == 0x97;
    gridLabel_[0]->setVisible(!chained);
    grid_[0]->setVisible(!chained);
    out_[2].channel->setEnabled(!chained);
    out_[2].group->setTitle(chained ? QStringLiteral("Output A3") : QStringLiteral("Output B1"));
    out_[3].group->setTitle(chained ? QStringLiteral("Output A4") : QStringLiteral("Output B2"));
    out_[0].group->setTitle(fourOutputs_ ? QStringLiteral("Output A1") : QStringLiteral("Output A"));
    out_[1].group->setTitle(fourOutputs_ ? QStringLiteral("Output A2") : QStringLiteral("Output B"));
    gridLabel_[0]->setText(fourOutputs_ ? QStringLiteral("Channel grid A/B:")
                                        : QStringLiteral("Channel grid:"));
    rfLabel_[0]->setText(fourOutputs_ ? QStringLiteral("RF-Filter A:") : QStringLiteral("RF-Filter:"));
    out_[2].group->setVisible(fourOutputs_);
    out_[3].group->setVisible(fourOutputs_);
    out_[0].channel->setEnabled(fourOutputs_);
    // The second output of a pair gets its channel from SetPartnerOutput, so its list is locked on
    // all types.
    out_[1].channel->setEnabled(false);
    out_[3].channel->setEnabled(false);
    // Must run before the lines below, which correct some of the controls the rows have just set.
    rows().Show({Rec(), ExtRec()});
    // The first output of the pair decides what the shared filter list shows. The two sources have
    // opposite sense: 0x40 set in the card record means entry 0 (no), 0x04 set in the output word
    // means entry 1 (yes).
    if (WithRfFilter(t)) rf_[0]->setCurrentIndex((R()[29] & 0x40) ? 0 : 1);
    if (WithRfFilterB(t)) rf_[1]->setCurrentIndex((EWord(OutputWord(2)) & 0x04) ? 1 : 0);
    showOutput(0);
    grid_[0]->setCurrentIndex(ChannelGridEntry(0));
    showOutput(1);
    if (fourOutputs_) {
        showOutput(2);
        grid_[1]->setCurrentIndex(ChannelGridEntry(2));
        showOutput(3);
    }
}

// Returns 0 for a refused frequency, else 1. The range is tested on type 0x98, for an active
// output and after the sheet has set initialised; in other cases any text passes.
int Karte_Quad_SF_Output::CheckOutputFrequency(const QString& text, bool active, int output) {
    if (!initialised || !active || Type() != 0x98) return 1;
    const double f = NumberOf(text.left(6));
    return FrequencyInRange(f, true, output) ? 1 : 0;
}

// A refused frequency or rate keeps the user on the page: nothing after it
// is stored.
bool Karte_Quad_SF_Output::storeHook(const cards::FieldBinding& row) {
    // HookRow put the output number into fieldA. The control number then tells the symbol-rate
    // hook from the frequency hook.
    const int k = row.fieldA;
    Output& o = out_[k];
    if (row.control == kIds[k].symbolRate) {
        GetChannelName(currentUnit, currentSlot, k, 1);
        return StoreOutputSymbolRate(this, o.symbolRate, k) != 0;
    }
    if (k < 2) return CheckOutputFrequency(o.frequency->text(), o.active->isChecked(), k) != 0;
    uint16_t word = 0;
    FrequencyTextToBcdWord(o.frequency->text(), &word, 0);
    SetEWord(k == 2 ? 305372 : 305378, word);
    return true;
}

// The rows for the card type as it is now.
cards::FieldBinder& Karte_Quad_SF_Output::rows() {
    // Rebuilt on every call, so a card type or raster option changed since the last one takes
    // effect. The emplace destroys the previous binder: a reference returned earlier must not be
    // used after another call.
    table_ = OutputRows(Type(), WideRaster());
    rows_.emplace(table_, 0);
    rows_->Adopt(this);
    return *rows_;
}

int Karte_Quad_SF_Output::OnKillActive() {
    // The result 0 tells the sheet that a hook refused a value. Rows before the refusal are
    // already stored by then.
    return rows().Store({Rec(), ExtRec()}, [this](const cards::FieldBinding& row) { return storeHook(row); });
}

// Writes source plus spacing into the partner's frequency and selects the matching channel. On
// 0x97 the spacing is 8 MHz and the grid argument is ignored.
void Karte_Quad_SF_Output::SetPartnerOutput(const QString& source, QComboBox* grid, QComboBox* partnerChannel,
                                            QLineEdit* partnerText) {
    const double f = NumberOf(source);
    double s;
    if (Type() == 0x97) {
        s = 8.0;
    } else {
        s = ChannelGridSpacing(grid);
    }
    // One decimal and a comma, since the text is compared with the table's centre frequencies
    // character by character. From "474,0" and 8.0 comes "482,0".
    QString text = QString::asprintf("%.1f", f + s);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    partnerText->setText(text);
    // The entry of the row with that centre frequency, by its label; "free"
    // when no row has it.
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[std::size_t(i)];
        if (platform::FieldText(row.centreText, 6) != text) continue;
        // A row whose label is missing from the partner's list is passed over and the search goes
        // on.
        const int index = partnerChannel->findText(platform::FieldText(row.label2, 6), Qt::MatchExactly);
        if (index >= 0) {
            partnerChannel->setCurrentIndex(index);
            return;
        }
    }
    partnerChannel->setCurrentIndex(partnerChannel->count() - 1);
}

void Karte_Quad_SF_Output::OnOutputChannelChosen(int pair) {
    Output& first = out_[2 * pair];
    // The last entry is "free": the frequency text stays and becomes editable. Other entries set
    // the frequency from the channel table and lock it.
    if (first.channel->currentIndex() == first.channel->count() - 1) {
        first.frequency->setEnabled(true);
    } else {
        first.frequency->setText(CentreTextOf(first.channel->currentText()));
        first.frequency->setEnabled(false);
    }
    OnGridChanged(pair);
}

void Karte_Quad_SF_Output::OnGridChanged(int pair) {
    const int k = 2 * pair;
    SetPartnerOutput(out_[k].frequency->text(), grid_[pair], out_[k + 1].channel, out_[k + 1].frequency);
    // On 0x97 the change runs down the chain, and the order matters because each call reads the
    // text the one before wrote: 474,0 at A1 gives 482,0, 490,0 and 498,0.
    if (Type() == 0x97 && pair == 0) {
        SetPartnerOutput(out_[1].frequency->text(), grid_[0], out_[2].channel, out_[2].frequency);
        SetPartnerOutput(out_[2].frequency->text(), grid_[1], out_[3].channel, out_[3].frequency);
    }
}

void Karte_Quad_SF_Output::OnFrequencyTyped(int pair) {
    OnGridChanged(pair);
}

// No output number is passed on, so the four Level buttons open the same dialog; the card type
// decides which one.
void Karte_Quad_SF_Output::openLevel() {
    if (OnlineType(Type())) {
        Pegelanpassung dialog(nullptr);
        dialog.DoModal();
    } else {
        Pegel_Tilt dialog(nullptr);
        dialog.DoModal();
    }
}
