/*
 * Two pages of a router card, one for its four tuners and one for its two RF outputs, and the
 * sheet that joins them. On both pages OnInitPage fills the lists, OnSetActive loads the controls
 * from the records and OnKillActive writes them back. Handlers that change the wiring or a
 * frontend switch reuse the store and load pair to bring controls and records into step. Tuners A
 * and B keep identities, packet names and stream names in the card record, C and D in the extended
 * record.
 */
#include "cards/routing/karte_quad_r_sheet.h"

#include "cards/card_helpers.h"
#include "cards/field_binding.h"
#include "cards/filter_list_helpers.h"
#include "cards/quad/satellite_input_lists.h"
#include "cards/routing/rf_output_rows.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_settings.h"
#include "project/card_texts.h"
#include "project/channel_table.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"
#include "widgets/output_symbol_rate_combo.h"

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
using cards::Codec;
using cards::ControlKind;

namespace {

uint8_t* E() {
    return Extended(currentUnit, currentSlot).bytes();
}
uint8_t* C() {
    return Card(currentUnit, currentSlot).bytes();
}
// The tuner's mode word: bit 0 frontend active, bit 1 lock, bits 2-3 search mode, bits 8-9 input.
// For example, 0x0205 is an active, unlocked tuner with search mode 1 and input index 2.
// OnKillActive packs the same layout that OnSetActive unpacks.
uint16_t InputWord(int i) {
    return Word(E() + 78 + 2 * i);
}
// The SAT input code of tuner i, in its input block.
uint8_t* SatCode(int i) {
    return E() + 86 + 28 * i + 22;
}
// The lock TS-ID of tuner i (ON-ID at + 2).
uint8_t* LockIds(int i) {
    return quad_inputs::ExpectedIdsField(i);
}

// Reads the text in the base the field is using and falls back to the old value when it isn't a
// number in that base: in a decimal field, "12AB" or an empty text leaves the identity alone.
uint16_t ParseId(const QLineEdit* field, uint16_t old) {
    bool ok = false;
    const uint v = field->text().trimmed().toUInt(&ok, cards::IdFieldHex(field) ? 16 : 10);
    return ok ? uint16_t(v) : old;
}

template <typename W>
W* Make(QWidget* parent, int id, const QString& label, QGridLayout* grid, int row, int col) {
    W* w = Numbered(new W(parent), id);
    grid->addWidget(LabelFor(label, w, parent), row, col);
    grid->addWidget(w, row, col + 1);
    return w;
}

// The centre frequency of the channel-table row with this label.
QString ChannelCentreFrequencyText(const QString& label) {
    // A row matches by either of its labels, the first match wins, and an unknown label gives an
    // empty text.
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        if (platform::FieldText(row.label, sizeof row.label).trimmed() == label.trimmed() ||
            platform::FieldText(row.label2, sizeof row.label2).trimmed() == label.trimmed())
            return platform::FieldText(row.centreText, sizeof row.centreText);
    }
    return {};
}

} // namespace

// Builds the four tuner groups and wires their handlers; the lists stay empty until OnInitPage.
// The handlers use clicked and activated, which Qt sends for user actions and not for setChecked
// or setCurrentIndex, so OnSetActive can load the controls without setting off a store.
Karte_Quad_R_Input::Karte_Quad_R_Input(QWidget* parent) : CardPage(259, parent) {
    auto* grid = new QGridLayout(this);
    static const int kCardInput[4] = {1218, 1219, 1220, 1221};
    static const int kPacket[4] = {1236, 1237, 1238, 1239};
    static const int kFrequency[4] = {1211, 1212, 1222, 1225};
    static const int kInput[4] = {1226, 1227, 1230, 1233};
    static const int kSearch[4] = {1228, 1229, 1231, 1234};
    static const int kSymbol[4] = {1214, 1216, 1223, 1232};
    static const int kViterbi[4] = {1215, 1217, 1224, 1235};
    static const int kTs[4] = {1300, 1302, 1304, 1306};
    static const int kActive[4] = {1761, 1764, 1768, 1771};
    static const int kLock[4] = {1760, 1763, 1767, 1770};
    static const int kSignal[4] = {1759, 1762, 1766, 1769};
    static const int kStatus[4] = {1765, 1714, 1715, 1716};
    static const int kGroup[4] = {2096, 2097, 2099, 2098};
    // Which of the unit's SAT inputs feeds each tuner.
    auto* selection = new QGroupBox(QStringLiteral("Selection of the card inputs"), this);
    auto* selectionRow = new QHBoxLayout(selection);
    grid->addWidget(selection, 0, 0, 1, 2);
    for (int i = 0; i < 4; ++i) {
        const QString letter = QString::asprintf("%X", unsigned(i + 10));
        auto* group = Numbered(new QGroupBox(QStringLiteral("Input ") + letter, this), kGroup[i]);
        auto* g = new QGridLayout(group);
        Tuner& t = tuners[size_t(i)];
        t.cardInput = Numbered(new QComboBox(selection), kCardInput[i]);
        t.cardInput->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        t.cardInput->setMinimumContentsLength(12);
        selectionRow->addWidget(LabelFor(QStringLiteral("In%1:").arg(i + 1), t.cardInput, selection));
        selectionRow->addWidget(t.cardInput, 1);
        t.packet = Make<QComboBox>(group, kPacket[i], QStringLiteral("Program packet:"), g, 1, 0);
        t.frequency = Make<QLineEdit>(group, kFrequency[i], QStringLiteral("SAT-Freq.:"), g, 2, 0);
        t.input = Make<QComboBox>(group, kInput[i], QStringLiteral("Input:"), g, 3, 0);
        t.searchMode = Make<QComboBox>(group, kSearch[i], QStringLiteral("Search mode:"), g, 4, 0);
        t.symbolRate = Make<QLineEdit>(group, kSymbol[i], QStringLiteral("Symbol rate:"), g, 5, 0);
        t.viterbi = Make<QComboBox>(group, kViterbi[i], QStringLiteral("Viterbi:"), g, 6, 0);
        t.tsId = Make<QLineEdit>(group, kTs[i], QStringLiteral("TS-ID:"), g, 0, 2);
        t.onId = Make<QLineEdit>(group, kTs[i] + 1, QStringLiteral("ON-ID:"), g, 1, 2);
        t.idFormat = Numbered(new QPushButton(QStringLiteral("dec."), group), 1690 + i);
        t.idFormat->setAutoDefault(false);
        g->addWidget(t.idFormat, 0, 4, 2, 1);
        t.active = Numbered(new QCheckBox(QStringLiteral("Frontend active"), group), kActive[i]);
        t.lock = Numbered(new QCheckBox(QStringLiteral("Lock on TS-/ ON-ID"), group), kLock[i]);
        t.signal = Numbered(new QPushButton(QStringLiteral("Check signal quality"), group), kSignal[i]);
        t.signal->setAutoDefault(false);
        auto* status = Numbered(new CLabel(group), kStatus[i]);
        g->addWidget(t.active, 3, 2, 1, 2);
        g->addWidget(t.lock, 4, 2, 1, 2);
        g->addWidget(t.signal, 5, 2, 1, 2);
        g->addWidget(LabelFor(QStringLiteral("Status:"), status, group), 6, 2);
        g->addWidget(status, 6, 3);
        grid->addWidget(group, 1 + i / 2, i % 2);

        connect(t.active, &QCheckBox::clicked, this, [this, i] { onFrontendActive(i); });
        connect(t.packet, qOverload<int>(&QComboBox::activated), this, [this, i] { ApplyProgramPacket(i); });
        // The order matters: the packet lists are built from the wiring in the extended record, so
        // the new choice is stored first. Refilling clears the packet combos, and OnSetActive then
        // selects the stored names again, framed if the new wiring no longer reaches them.
        connect(t.cardInput, qOverload<int>(&QComboBox::activated), this, [this] {
            OnKillActive();
            fillPackets();
            OnSetActive();
        });
        // The texts are still in the old base, so they are stored before the flag flips and
        // written anew after it. Parsed after the flip, a decimal 1000 would be read as
        // hexadecimal, which is 4096.
        connect(t.idFormat, &QPushButton::clicked, this, [this] {
            storeIds();
            idFormatHex = !idFormatHex;
            showIds();
            UpdateIdFormatButtons(this);
        });
        connect(t.signal, &QPushButton::clicked, this, [this, i] {
            bool refresh = false;
            cards::OpenSignalQualityDialog(this, i, &refresh);
            if (refresh) Raise(kRefresh);
        });
    }
    auto* errorInfo = Numbered(new QPushButton(QStringLiteral("Error info"), this), 1886);
    errorInfo->setAutoDefault(false);
    errorInfo->hide();
    grid->addWidget(errorInfo, 3, 1, Qt::AlignRight);
    connect(errorInfo, &QPushButton::clicked, this,
            [this] { cards::ShowCardErrorInfo(this, currentUnit, currentSlot, false); });
}

void Karte_Quad_R_Input::fillCardInputs() {
    QComboBox* combos[4];
    std::vector<int> codes[4];
    for (int k = 0; k < 4; ++k)
        combos[k] = tuners[size_t(k)].cardInput;
    quad_inputs::FillSatInputCombos(combos, codes, 4, true);
    for (int k = 0; k < 4; ++k)
        tuners[size_t(k)].codes = std::move(codes[k]);
}

// The digital packets of the unit's program list that the chosen SAT inputs receive.
void Karte_Quad_R_Input::fillPackets() {
    QComboBox* combos[4];
    for (int k = 0; k < 4; ++k)
        combos[k] = tuners[size_t(k)].packet;
    quad_inputs::FillProgramPacketCombos(combos, 4, E());
}

void Karte_Quad_R_Input::ApplyProgramPacket(int i) {
    Tuner& t = tuners[size_t(i)];
    int sources[4];
    for (int k = 0; k < 4; ++k)
        sources[k] = quad_inputs::ChosenSatInput(tuners[size_t(k)].cardInput, tuners[size_t(k)].codes);
    // Just the stream names reach the record in this call; the values put into the controls wait
    // there for OnKillActive.
    quad_inputs::ApplyProgramPacket(
        i, {t.packet, t.input, t.tsId, t.onId, t.frequency, t.searchMode, t.symbolRate}, sources, E());
}

void Karte_Quad_R_Input::OnInitPage() {
    fillCardInputs();
    fillPackets();
    for (Tuner& t : tuners) {
        FillCardInputCombo(t.input);
        FillCodeRateCombo(t.viterbi, 1);
        FillSearchModeCombo(t.searchMode);
    }
}

void Karte_Quad_R_Input::showIds() {
    for (int i = 0; i < 4; ++i) {
        cards::ShowIdField(tuners[size_t(i)].tsId, Word(LockIds(i)));
        cards::ShowIdField(tuners[size_t(i)].onId, Word(LockIds(i) + 2));
    }
}

void Karte_Quad_R_Input::storeIds() {
    for (int i = 0; i < 4; ++i) {
        SetWord(LockIds(i), ParseId(tuners[size_t(i)].tsId, Word(LockIds(i))));
        SetWord(LockIds(i) + 2, ParseId(tuners[size_t(i)].onId, Word(LockIds(i) + 2)));
    }
}

// The card input combo and the active box aren't in the list, so a tuner that is off can still be
// wired and switched on again.
void Karte_Quad_R_Input::enableTuner(int i) {
    Tuner& t = tuners[size_t(i)];
    const bool on = t.active->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{t.packet, t.tsId, t.onId, t.idFormat, t.frequency, t.input,
                                         t.searchMode, t.symbolRate, t.viterbi, t.lock, t.signal})
        w->setEnabled(on);
}

void Karte_Quad_R_Input::OnSetActive() {
    showIds();
    UpdateIdFormatButtons(this);
    for (int i = 0; i < 4; ++i) {
        Tuner& t = tuners[size_t(i)];
        // The low five bits hold the satellite input number, 0 for open. It is looked up in the
        // tuner's code list because inputs left out of the combo make number and index differ:
        // with codes {0, 1, 3}, number 3 is index 2. A number without an entry shows "open".
        const int code = Word(SatCode(i)) & 0x1F;
        int index = 0;
        for (size_t k = 0; k < t.codes.size(); ++k)
            if (t.codes[k] == code) index = int(k);
        t.cardInput->setCurrentIndex(index);
        quad_inputs::SelectProgramPacket(t.packet, platform::FieldText(quad_inputs::PacketNameField(i), 21));
        t.frequency->setText(GetChannelFrequencyText(i));
        const uint16_t w = InputWord(i);
        // Two bits can name an index past the end of the list, so it is capped: value 3 with two
        // entries selects index 1, and an empty list gives -1.
        t.input->setCurrentIndex(std::min((w >> 8) & 0x03, t.input->count() - 1));
        t.searchMode->setCurrentIndex((w >> 2) & 0x03);
        t.symbolRate->setText(FormatInputSymbolRate(i, 0));
        t.viterbi->setCurrentIndex(0);
        t.active->setChecked(w & 0x01);
        t.lock->setChecked(w & 0x02);
        enableTuner(i);
    }
}

// Writes all four tuners to the records and always returns 1, so this page never refuses to be
// left. The satellite codes go first, because the two index bytes after them are derived from the
// stored codes.
int Karte_Quad_R_Input::OnKillActive() {
    for (int i = 0; i < 4; ++i)
        SetWord(SatCode(i),
                uint16_t(quad_inputs::ChosenSatInput(tuners[size_t(i)].cardInput, tuners[size_t(i)].codes)));
    // An input left "open" gives the input index 255.
    C()[38] = uint8_t(Word(SatCode(0)) - 1);
    C()[850] = uint8_t(Word(SatCode(1)) - 1);
    storeIds();
    for (int i = 0; i < 4; ++i) {
        Tuner& t = tuners[size_t(i)];
        quad_inputs::StoreProgramPacket(t.packet, quad_inputs::PacketNameField(i));
        StoreFrequencyText(t.frequency->text(), i);
        // The word is built entirely from the controls, with nothing kept from the old one. Input
        // index 2, search mode 1, active and not locked give 0x0200 | 4 | 1 = 0x0205; a combo with
        // no selection counts as 0.
        const uint16_t word = uint16_t((std::max(t.input->currentIndex(), 0) << 8) |
                                       (std::max(t.searchMode->currentIndex(), 0) << 2) |
                                       (t.active->isChecked() ? 1 : 0) | (t.lock->isChecked() ? 2 : 0));
        SetWord(E() + 78 + 2 * i, word);
        QString rate = t.symbolRate->text();
        NormaliseSymbolRateText(rate);
        StoreInputSymbolRate(rate, i, 0);
        // Each tuner's Viterbi choice into its own code-rate byte: A and B in
        // the card record, C and D in their input entries.
        if (i < 2) {
            StoreCodeRateFromCombo(t.viterbi, i);
        } else {
            // StoreCodeRateFromCombo with 0 puts its result in tuner A's byte 42, so that byte is
            // borrowed: save it, convert, copy the result to the tuner's own entry, restore it.
            // Without the restore, storing C or D would change A's rate, which an earlier turn of
            // the loop has already written.
            const uint8_t saved = C()[42];
            StoreCodeRateFromCombo(t.viterbi, 0);
            ExtInput(Extended(currentUnit, currentSlot), i + 1).codeRate = C()[42];
            C()[42] = saved;
        }
    }
    return 1;
}

void Karte_Quad_R_Input::onFrontendActive(int i) {
    // clicked arrives after the box has changed, so an unchecked box means the user is switching
    // the frontend off. If the question is cancelled, the tick is put back and nothing is stored;
    // setChecked doesn't send clicked, so this handler isn't entered again.
    if (!tuners[size_t(i)].active->isChecked() &&
        !cards::ConfirmDeleteInputFilters(i, 4, platform::MB_ICONINFORMATION)) {
        tuners[size_t(i)].active->setChecked(true);
        return;
    }
    OnKillActive();
    OnSetActive();
}

// Builds one group per output. The bound fields come from two tables rather than one because the
// RF filter row is added by hand between them: the first table starts at grid row 0, the filter
// sits in row 2 and the second table starts at row 3. Channel and symbol rate have offset -1 in
// their tables, and OnSetActive selects their entries itself.
Karte_Quad_R_Output::Karte_Quad_R_Output(QWidget* parent) : CardPage(260, parent) {
    auto* layout = new QHBoxLayout(this);
    static const int kChannel[2] = {1216, 1229}, kFrequency[2] = {1218, 1224}, kFilter[2] = {1630, 1632},
                     kActive[2] = {1217, 1223}, kModulation[2] = {1222, 1228}, kSymbol[2] = {1221, 1227},
                     kNormal[2] = {1219, 1225}, kStatus[2] = {1784, 1766}, kGroup[2] = {2082, 2083},
                     kFilterLabel[2] = {1629, 2095};
    for (int k = 0; k < 2; ++k) {
        const QString letter = k == 0 ? QStringLiteral("A") : QStringLiteral("B");
        auto* group = Numbered(new QGroupBox(QStringLiteral("Output ") + letter, this), kGroup[k]);
        auto* g = new QGridLayout(group);
        Output& out = outputs[size_t(k)];
        // The output frequency (BCD, high byte at 37 / 849) and the modulation
        // (high nibble of 43 / 845) are plain fields of the card record.
        cards::FieldBinding modulation{
            kModulation[k], ControlKind::Combo, "Modulation:", k == 0 ? 43 : 845, -1, Codec::BitField, 4, 4};
        tables_[k][0] = {
            {kChannel[k], ControlKind::Combo, "Channel:", -1, -1, Codec::ListIndex},
            {kFrequency[k], ControlKind::Edit, "Frequency:", k == 0 ? 36 : 848, -1, Codec::Frequency}};
        tables_[k][1] = {modulation,
                         {kSymbol[k], ControlKind::EditCombo, "Symbol rate:", -1, -1, Codec::ListIndex}};
        binders_[k][0].emplace(tables_[k][0], 0).Build(group, g, 0);
        binders_[k][1].emplace(tables_[k][1], 0).Build(group, g, 3);
        out.channel = static_cast<QComboBox*>(binders_[k][0]->Control(kChannel[k]));
        out.frequency = static_cast<QLineEdit*>(binders_[k][0]->Control(kFrequency[k]));
        out.modulation = static_cast<QComboBox*>(binders_[k][1]->Control(kModulation[k]));
        out.symbolRate = static_cast<QComboBox*>(binders_[k][1]->Control(kSymbol[k]));
        out.rfFilter = Numbered(new QComboBox(group), kFilter[k]);
        auto* filterLabel = Numbered(
            LabelFor(QStringLiteral("RF-Filter %1:").arg(letter), out.rfFilter, group), kFilterLabel[k]);
        g->addWidget(filterLabel, 2, 0);
        g->addWidget(out.rfFilter, 2, 1);
        out.normal = Numbered(new QRadioButton(QStringLiteral("&norm"), group), kNormal[k]);
        out.inverted = Numbered(new QRadioButton(QStringLiteral("&inv"), group), kNormal[k] + 1);
        auto* spectrum = new QHBoxLayout;
        spectrum->addWidget(out.normal);
        spectrum->addWidget(out.inverted);
        g->addWidget(new QLabel(QStringLiteral("Spectrum:"), group), 5, 0);
        g->addLayout(spectrum, 5, 1);
        out.active = Numbered(new QCheckBox(QStringLiteral("active"), group), kActive[k]);
        g->addWidget(out.active, 6, 1);
        out.level =
            Numbered(new QPushButton(QStringLiteral("Level"), group), routing::kRfOutputNumbers[k].level);
        out.level->setAutoDefault(false);
        g->addWidget(out.level, 7, 0);
        connect(out.level, &QPushButton::clicked, this, [] { cards::OpenLevelDialog(); });
        auto* status = Numbered(new CLabel(group), kStatus[k]);
        AddLabelledRow(g, 8, QStringLiteral("Status:"), status, group);
        g->setRowStretch(9, 1);
        layout->addWidget(group);
        connect(out.channel, qOverload<int>(&QComboBox::activated), this, [this, k] { onChannel(k); });
        // Type 0xC2 offers no RF filter choice; store sets the filter flag for it without looking
        // at the combo.
        if (Card(currentUnit, currentSlot).cardType == 0xC2) {
            out.rfFilter->hide();
            filterLabel->hide();
        }
    }
    // Hidden and outside the layout, this combo just carries output A's channel grid from
    // OnSetActive to store.
    channelGrid = Numbered(new QComboBox(this), 1242);
    channelGrid->hide();
    auto* errorInfo = Numbered(new QPushButton(QStringLiteral("Error info"), this), 1886);
    errorInfo->hide();
    connect(errorInfo, &QPushButton::clicked, this,
            [this] { cards::ShowCardErrorInfo(this, currentUnit, currentSlot, true); });
}

void Karte_Quad_R_Output::OnInitPage() {
    const int alternative = (cardSetupOptions & kSetupDifferentOutputParameters) ? 1 : 0;
    for (int k = 0; k < 2; ++k) {
        Output& out = outputs[size_t(k)];
        FillOutputChannelList(0, 100, k, out.channel, 1, 0);
        FillModulationCombo(out.modulation);
        FillSymbolRateCombo(out.symbolRate, alternative);
        FillNoYesCombo(out.rfFilter);
    }
    FillChannelGridCombo(channelGrid);
    outputs[1].channel->setEnabled(true);
}

// The last list entry means a freely entered frequency and opens the edit. Another entry takes the
// centre frequency from the channel table and locks the edit; a label the table lacks empties it.
void Karte_Quad_R_Output::onChannel(int k) {
    Output& out = outputs[size_t(k)];
    if (out.channel->currentIndex() == out.channel->count() - 1) {
        out.frequency->setEnabled(true);
        return;
    }
    const QString label = out.channel->currentText();
    out.frequency->setText(ChannelCentreFrequencyText(label));
    out.frequency->setEnabled(false);
}

void Karte_Quad_R_Output::OnSetActive() {
    const bool c1 = Card(currentUnit, currentSlot).cardType == 0xC1;
    for (int k = 0; k < 2; ++k) {
        Output& out = outputs[size_t(k)];
        const char* label = reinterpret_cast<const char*>(C() + (k == 0 ? 21 : 827));
        const QString text = platform::FieldText(label, 5).trimmed();
        int index = -1;
        for (int i = 0; i < out.channel->count(); ++i)
            if (out.channel->itemText(i).trimmed() == text) index = i;
        out.channel->setCurrentIndex(index >= 0 ? index : out.channel->count() - 1);
        binders_[k][0]->Show(Card(currentUnit, currentSlot));
        binders_[k][1]->Show(Card(currentUnit, currentSlot));
        if (k == 0) channelGrid->setCurrentIndex(ChannelGridEntry(0));
        out.frequency->setEnabled(text.startsWith(QLatin1String("free")));
        SelectSymbolRateCombo(out.symbolRate, k);
        // In this byte 0x40 stands for filter entry 0, 0x20 for an inverted spectrum and 0x10 for
        // an output that is off, which is why the last is read negated. On a 0xC1 card, 0x60 shows
        // entry 0, inverted and active.
        const uint8_t flags = C()[k == 0 ? 29 : 835];
        if (c1) out.rfFilter->setCurrentIndex((flags & 0x40) ? 0 : 1);
        out.inverted->setChecked(flags & 0x20);
        out.normal->setChecked(!(flags & 0x20));
        out.active->setChecked(!(flags & 0x10));
    }
}

// Writes output k to the records; 0 means the symbol rate was refused. By then the modulation and
// frequency are already stored, while the flag byte and the settings word are still untouched.
int Karte_Quad_R_Output::store(int k) {
    Output& out = outputs[size_t(k)];
    const uint8_t t = Card(currentUnit, currentSlot).cardType;
    // The modulation byte holds the modulation and, on output A, the channel grid.
    uint8_t& modulation = C()[k == 0 ? 43 : 845];
    // Cleared first because the grid is ORed into the low bits, where an old value would otherwise
    // survive. Modulation 2 with grid 1 gives 0x21 on output A; on output B the low nibble stays
    // 0.
    modulation = 0;
    binders_[k][1]->Store(Card(currentUnit, currentSlot));
    if (k == 0)
        modulation |= (cardSetupOptions & kSetupDifferentOutputParameters)
                          ? 3
                          : uint8_t(std::max(channelGrid->currentIndex(), 0));
    binders_[k][0]->Store(Card(currentUnit, currentSlot));
    GetChannelName(currentUnit, currentSlot, k, 1);
    if (!StoreOutputSymbolRate(this, out.symbolRate, k)) return 0;
    uint8_t& flags = C()[k == 0 ? 29 : 835];
    // Bits 4-7 are rebuilt and bits 0-3 kept. A 0xC1 card with filter entry 0, an inverted
    // spectrum and the output off gets 0x70 on top of the kept bits.
    flags &= 0x0F;
    if ((t == 0xC1 && out.rfFilter->currentIndex() == 0) || t == 0xC2) flags |= 0x40;
    if (out.inverted->isChecked()) flags |= 0x20;
    if (!out.active->isChecked()) flags |= 0x10;
    uint8_t* settings = E() + 200 + 8 * k;
    // The low seven bits are rebuilt and the higher ones kept. Here bit 0 means active, the
    // reverse of 0x10 in the flag byte: filter entry 1, inverted and active on a 0xC1 card give 4
    // | 2 | 1 = 7, while the flag byte gets 0x20.
    uint16_t word = uint16_t(Word(settings) & ~0x7F);
    if (t == 0xC1) word |= uint16_t(std::max(out.rfFilter->currentIndex(), 0) << 2);
    word |= uint16_t((out.inverted->isChecked() ? 2 : 0) | (out.active->isChecked() ? 1 : 0));
    SetWord(settings, word);
    return 1;
}

// A refused symbol rate keeps the user on the page (and stops Program card).
int Karte_Quad_R_Output::OnKillActive() {
    // Because && stops at the first 0, output B isn't stored when output A is refused.
    return store(0) && store(1) ? 1 : 0;
}

// The TwoOutputs tag picks the base constructor, and both pages have to exist before build takes
// them.
Karte_Quad_R_Sheet::Karte_Quad_R_Sheet(QWidget* parent) : Karte_Router_Sheet(TwoOutputs{}, parent) {
    quadInput_ = new Karte_Quad_R_Input;
    quadOutput_ = new Karte_Quad_R_Output;
    build(quadInput_, quadOutput_);
}

QString Karte_Quad_R_Sheet::DropFilterCaption() const {
    return QStringLiteral("Error by the SID/PID-Filter configuration!");
}
