/*
 * Runs the two pages a twin card has for a channel: one for its input and output, one for PID
 * filter, remapping, stream IDs and the CA descriptor. Both work on the record of the current unit
 * and slot; the channel picks a position from pairs of offsets, and sets of type codes decide
 * which controls appear and which bytes are written. FillCombos has to run before ShowChannel,
 * because list positions double as record values. The Show methods copy record to controls, the
 * Store methods copy back. Options A must be stored before options B, as both use one CA flag
 * byte.
 */
#include "cards/digital/karte_d_twin_page.h"

#include "cards/card_helpers.h"
#include "cards/current_card.h"
#include "cards/digital/twin_output_rows.h"
#include "platform/codepage.h"
#include "project/bcd_conversions.h"
#include "project/card_settings.h"
#include "project/card_texts.h"
#include "project/card_type_set.h"
#include "project/channel_table.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/card_dialog_combos.h"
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
#include <algorithm>

using namespace project;
using cards::Codec;
using cards::ControlKind;
using cards::FieldBinder;

namespace {

constexpr TypeSet kS2Search{0x62, 0xF2, 0xF5, 0xF6};
constexpr TypeSet kDvbT{0x90, 0x91, 0xD0};
constexpr TypeSet kDvbC{0x92, 0x93, 0x94};
// A braced pair inside a set is a range of codes, a bare code stands for itself. {0x90, 0x94} here
// therefore covers 0x92, while kRfFilterCodes names 0x90 and 0x94 singly and leaves out the codes
// between them.
constexpr TypeSet kGridCodes{0x71, 0x72, {0x78, 0x7C}, {0x90, 0x94}, 0xD0, 0xF2, 0xF5, 0xF6};
constexpr TypeSet kRfFilterCodes{0x79, 0x7A, 0x90, 0x94, 0xF2};
constexpr TypeSet kAdaptiveCodes{0x71, 0x78, 0x79, 0x7B, 0x7C, {0x90, 0x94}, 0xD0, 0xF2, 0xF5, 0xF6};
constexpr TypeSet kWithoutLevel{0x70, 0x72, 0x73, 0x74};
// This set and the next two do not overlap: a descriptor for each channel, one descriptor for both
// channels, or no descriptor group on the page. A code moved between them changes what is shown as
// well as what StoreOptions writes.
constexpr TypeSet kCaPerChannel{0x79, 0x7A, 0x7B, 0x90, 0x91, 0x93, 0x94, 0xF2, 0xF6};
constexpr TypeSet kCaShared{0x73, 0x74, 0x7C};
constexpr TypeSet kCaHidden{0x62, 0x70, 0x72, 0x78, 0xF5, 0xD0, 0x92};
// StoreOptions looks at this set only inside its kWithRemapping branch, so a type added here must
// be in kWithRemapping too, or its IDs can be edited but are not stored.
constexpr TypeSet kStreamIdCodes{0x7A, {0x90, 0x94}, 0xD0};
constexpr TypeSet kWithRemapping{0x62, 0x70, {0x78, 0x7B}, {0x90, 0x94}, 0xD0, 0xF2, 0xF5, 0xF6};
// Smaller than kCaHidden on purpose of the store path: 0x62 hides the group but still writes the
// values ShowOptions loaded, and 0x72 never gets as far as this test because it is not in
// kWithRemapping.
constexpr TypeSet kWithoutCaStore{0x70, 0x78, 0xF5, 0xD0, 0x92};

// Record positions of channel A and channel B.
constexpr int kName[2] = {0, 806};
// The distance from channel A to channel B is not constant: 806 here, 812 for the output
// frequency, 802 for the input rate, 810 for the remapping and 796 for the CA IDs. Take B's
// position from these pairs and do not calculate it from A's.
constexpr int kInputFrequency[2] = {27, 833};
constexpr int kFlags[2] = {29, 835};
constexpr int kOutputFrequency[2] = {36, 848};
constexpr int kInputRate[2] = {40, 842};
constexpr int kTerrestrial[2] = {41, 843};
// One byte with a different meaning for each kind of input: the modulation index for cable types,
// the search mode for satellite types with S2, and the code rate for the other satellite types.
constexpr int kCodeRate[2] = {42, 844};
constexpr int kOutputParameters[2] = {43, 845};
constexpr int kProgramFilter[2] = {236, 1042};
constexpr int kStreamIds[2] = {244, 1050};
constexpr int kRemapCount[2] = {750, 1560};
constexpr int kRemapPairs[2] = {752, 1562};
// A single byte for both channels: 0x80 is channel A's CAT processing, 0x20 is channel B's.
constexpr int kCaFlags = 261;
constexpr int kCaSystemId[2] = {262, 1058};
constexpr int kOperatorId[2] = {264, 1060};

using cards::current::Bytes;
using cards::current::Type;

// Words lie in the record low byte first: the bytes 0x34, 0x12 read as 0x1234. Neither this nor
// SetWord checks `at`, and both act on the card that is current at the time of the call.
uint16_t Word(int at) {
    return uint16_t(Bytes()[at] | Bytes()[at + 1] << 8);
}
void SetWord(int at, uint16_t v) {
    Bytes()[at] = uint8_t(v);
    Bytes()[at + 1] = uint8_t(v >> 8);
}
bool Satellite(uint8_t t) {
    // Satellite is what remains after the terrestrial, cable and ASI types, so a new type code
    // counts as satellite until it is entered in one of the other sets.
    return !kDvbT.Has(t) && !kDvbC.Has(t) && t != 0x7A;
}

void AddTexts(QComboBox* combo, std::initializer_list<const char*> texts) {
    for (const char* t : texts)
        combo->addItem(QString::fromLatin1(t));
}

// Output symbol-rate lists: the normal one and the wide one.
void FillRateList(QComboBox* combo, bool wide) {
    if (wide)
        AddTexts(combo, {"4,375", "5,000", "6,500", "6,875", "6,950", "7,000", "7,146"});
    else
        AddTexts(combo, {"1,725", "3,450", "5,175", "6,900"});
}

bool WideRaster(uint8_t t) {
    return t == 0x72 || (cardSetupOptions & kSetupDifferentOutputParameters);
}

// An unset rate shows the list's default, its last entry: 6,900 on the
// plain list, 7,146 on the wide one (which has no 6,900), the rate a wide
// raster card's row is planned with.
void SelectRate(QComboBox* combo, int channel) {
    const uint8_t* rate = Bytes() + (channel ? 846 : 44);
    // A zero in the second byte alone marks the rate as unset; the first byte is not looked at.
    if (rate[1] == 0) {
        combo->setCurrentIndex(combo->count() - 1);
        return;
    }
    const QString text = FieldBinder::BcdText(rate, 4, 1);
    const int index = combo->findText(text);
    combo->setCurrentIndex(index);
    // A recorded rate the list lacks, such as 6,900 on the wide list, gives index -1. Its text is
    // then put into the edit line, so the user sees the real value and not a neighbouring entry.
    if (index < 0) combo->setEditText(text);
}

// "%hd" / "%hx" of the base the field shows; false leaves `v`.
bool ParseId(const QLineEdit* field, uint16_t& v) {
    if (cards::IdFieldHex(field)) return FieldBinder::ParseHex16(field->text(), v);
    bool ok = false;
    const QString t = field->text().trimmed();
    int n = 0;
    // Only the leading number counts, with an optional sign: "12ab" gives 12. An empty field or a
    // lone sign leaves nothing to convert, and toInt reports the failure.
    while (n < t.size() && (t[n].isDigit() || (n == 0 && (t[n] == u'-' || t[n] == u'+'))))
        ++n;
    const int value = t.left(n).toInt(&ok);
    if (!ok) return false;
    // Keeps the low 16 bits: "-1" becomes 65535, and "70000", which fits the five characters of
    // the field, becomes 4464.
    v = uint16_t(value);
    return true;
}

// clang-format off
const cards::FieldTable kInputTable = {
    {1688, ControlKind::Edit, "Program packet:", kName[0], kName[1], Codec::Text, 0, 21, 4, 0, false, 20},
    {1211, ControlKind::Edit, "SAT-Frequency:", -1, -1, Codec::Bcd, 0, 1, 4, 0, false, 4, "MHz"},
    {1863, ControlKind::Combo, "Input Channel:", -1, -1, Codec::ListIndex},
    {1864, ControlKind::Edit, nullptr, -1, -1, Codec::Bcd, 0, 1, 4, 3, false, 5, "MHz"},
    {1226, ControlKind::Combo, "Input:", -1, -1, Codec::ListIndex},
    {1865, ControlKind::Combo, "Bandwidth:", kTerrestrial[0], kTerrestrial[1], Codec::BitField, 4, 2},
    {1988, ControlKind::Edit, "Symbol rate:", kInputRate[0], kInputRate[1], Codec::Bcd, 0, 1, 4, 0, false, 4, "kS/s"},
    {1214, ControlKind::Edit, "Symbol rate:", -1, -1, Codec::Bcd, 0, 1, 4, 2, false, 5, "MS/s"},
    {1866, ControlKind::Combo, "FFT-Mode:", kTerrestrial[0], kTerrestrial[1], Codec::BitField, 6, 2},
    {1989, ControlKind::Combo, "Modulation:", -1, -1, Codec::ListIndex},
    {1215, ControlKind::Combo, "Viterbi rate:", -1, -1, Codec::ListIndex},
    {1867, ControlKind::Combo, "Guardinterval:", kTerrestrial[0], kTerrestrial[1], Codec::BitField, 0, 3},
    {1228, ControlKind::Combo, "Search mode:", -1, -1, Codec::ListIndex},
};
// A record position of -1 means the row has no place of its own in the table; ShowChannel and
// StoreChannel handle such fields by hand. For "active" and "RF-Filter" the record bit is
// inverted: a set bit 4 means not active, a set bit 6 means no filter.
const cards::FieldTable kOutputTable = {
    {1216, ControlKind::Static, "Output channel:", 21, 827, Codec::Text, 0, 5},
    {1217, ControlKind::Check, "active", kFlags[0], kFlags[1], Codec::Bit, 4, 1, 4, 0, true},
    {1218, ControlKind::Edit, "Ouput frequency:", kOutputFrequency[0], kOutputFrequency[1], Codec::Bcd, 0, 1, 4, 3, false, 5, "MHz"},
    {1227, ControlKind::Combo, "Channel grid:", -1, -1, Codec::ListIndex, 0, 1, 4, 0, false, 0, "MHz"},
    {1630, ControlKind::Combo, "RF-Filter:", kFlags[0], kFlags[1], Codec::Bit, 6, 1, 4, 0, true},
    {1221, ControlKind::EditCombo, "Symbol rate:", -1, -1, Codec::ListIndex, 0, 1, 4, 0, false, 0, "MS/s"},
    {1632, ControlKind::Combo, "Symbol rate adaptive:", kOutputParameters[0], kOutputParameters[1], Codec::Bit, 3},
    {1222, ControlKind::Combo, "Modulation:", kOutputParameters[0], kOutputParameters[1], Codec::BitField, 4, 4},
};
// Four consecutive words, 236 to 243 for channel A and 1042 to 1049 for B. The stream IDs start
// directly behind them, so a fifth PID has no room here.
const cards::FieldTable kFilterTable = {
    {1229, ControlKind::Edit, "1. PID:", kProgramFilter[0], kProgramFilter[1], Codec::Hex16, 0, 1, 4, 0, false, 4, "hex"},
    {1230, ControlKind::Edit, "2. PID:", kProgramFilter[0] + 2, kProgramFilter[1] + 2, Codec::Hex16, 0, 1, 4, 0, false, 4, "hex"},
    {1231, ControlKind::Edit, "3. PID:", kProgramFilter[0] + 4, kProgramFilter[1] + 4, Codec::Hex16, 0, 1, 4, 0, false, 4, "hex"},
    {1232, ControlKind::Edit, "4. PID:", kProgramFilter[0] + 6, kProgramFilter[1] + 6, Codec::Hex16, 0, 1, 4, 0, false, 4, "hex"},
};
// Old and new PIDs alternate in the record, four bytes to a pair. Channel A's second pair has its
// old PID at 756 and its new one at 758. The control numbers alternate in the same way: old is
// 1233 + 2 * i, new is 1234 + 2 * i, and several loops below count on that.
const cards::FieldTable kRemapOldTable = {
    {1233, ControlKind::Edit, "1. PID:", kRemapPairs[0], kRemapPairs[1], Codec::Hex16, 0, 1, 4, 0, false, 4},
    {1235, ControlKind::Edit, "2. PID:", kRemapPairs[0] + 4, kRemapPairs[1] + 4, Codec::Hex16, 0, 1, 4, 0, false, 4},
    {1237, ControlKind::Edit, "3. PID:", kRemapPairs[0] + 8, kRemapPairs[1] + 8, Codec::Hex16, 0, 1, 4, 0, false, 4},
    {1239, ControlKind::Edit, "4. PID:", kRemapPairs[0] + 12, kRemapPairs[1] + 12, Codec::Hex16, 0, 1, 4, 0, false, 4},
};
const cards::FieldTable kRemapNewTable = {
    {1234, ControlKind::Edit, "hex    ==>    PID: ", kRemapPairs[0] + 2, kRemapPairs[1] + 2, Codec::Hex16, 0, 1, 4, 0, false, 4},
    {1236, ControlKind::Edit, "hex    ==>    PID: ", kRemapPairs[0] + 6, kRemapPairs[1] + 6, Codec::Hex16, 0, 1, 4, 0, false, 4},
    {1238, ControlKind::Edit, "hex    ==>    PID: ", kRemapPairs[0] + 10, kRemapPairs[1] + 10, Codec::Hex16, 0, 1, 4, 0, false, 4},
    {1240, ControlKind::Edit, "hex    ==>    PID: ", kRemapPairs[0] + 14, kRemapPairs[1] + 14, Codec::Hex16, 0, 1, 4, 0, false, 4},
};
// clang-format on

template <typename W> W* Find(const QWidget* page, int number) {
    // Controls carry their number as object name, and the search includes nested children. The
    // result is null when the page has no such control or it is of another class, so callers test
    // it.
    return page->findChild<W*>(QString::number(number));
}

} // namespace

Karte_D_Twin_Page::Karte_D_Twin_Page(int channel, QWidget* parent)
    : cards::CardPage(162, parent), channel_(channel), inputFields_(kInputTable, channel),
      outputFields_(kOutputTable, channel) {
    build();
}

QWidget* Karte_D_Twin_Page::Control(int number) const {
    if (QWidget* w = inputFields_.Control(number)) return w;
    if (QWidget* w = outputFields_.Control(number)) return w;
    return findChild<QWidget*>(QString::number(number));
}

void Karte_D_Twin_Page::build() {
    const digital::TwinPageFrame f =
        digital::BuildTwinPageFrame(this, inputFields_, outputFields_, 1, QStringLiteral("Output"), 0, 1224,
                                    1225, QStringLiteral("Level"), QStringLiteral("Level"));
    digital::TakeTwinPageControls(*this, f, inputFields_, outputFields_);
    // The controls exist only after BuildTwinPageFrame has built the tables. These casts are
    // unchecked and rely on the ControlKind of the row in kInputTable: turning a Combo row into an
    // Edit row needs a change here as well.
    typedName = static_cast<QLineEdit*>(inputFields_.Control(1688));
    inputChannel = static_cast<QComboBox*>(inputFields_.Control(1863));
    inputFrequency = static_cast<QLineEdit*>(inputFields_.Control(1864));
    inputFrequency->setAccessibleName(QStringLiteral("Input frequency"));
    bandwidth = static_cast<QComboBox*>(inputFields_.Control(1865));
    cableRate = static_cast<QLineEdit*>(inputFields_.Control(1988));
    fftMode = static_cast<QComboBox*>(inputFields_.Control(1866));
    cableModulation = static_cast<QComboBox*>(inputFields_.Control(1989));
    guard = static_cast<QComboBox*>(inputFields_.Control(1867));
    adaptive = static_cast<QComboBox*>(outputFields_.Control(1632));

    // Extended service controls only.
    for (QWidget* w : {static_cast<QWidget*>(satFrequency), static_cast<QWidget*>(input),
                       static_cast<QWidget*>(satRate), static_cast<QWidget*>(viterbi),
                       static_cast<QWidget*>(outputFrequency), static_cast<QWidget*>(inputFrequency)})
        w->setEnabled(false);

    // editingFinished comes when the field is left or Enter is pressed, not for single keys, and
    // `activated` comes only from a choice by the user. Filling the controls from the record in
    // ShowChannel therefore does not raise these requests.
    connect(outputFrequency, &QLineEdit::editingFinished, this, [this] { Raise(kOutputChanged); });
    connect(rfFilter, &QComboBox::activated, this, [this] { Raise(kOutputChanged); });
    connect(grid, &QComboBox::activated, this, [this] {
        if (kGridCodes.Has(Type())) Raise(kOutputChanged);
    });
    connect(inputChannel, &QComboBox::activated, this, [this] { Raise(kInputChannelChanged); });
}

void Karte_D_Twin_Page::OnInitPage() {
    errorInfo->hide();
    // The results are ignored: requests left over from before the page was set up are to be
    // dropped, not carried out.
    Take(kOutputChanged);
    Take(kInputChannelChanged);
}

// AddTexts appends without clearing, so a second call would double those lists. The order of the
// texts is part of the record format, since StoreChannel writes indexes: "auto" in the FFT list is
// index 2 and ends up as 0x80 in the terrestrial byte.
void Karte_D_Twin_Page::FillCombos() {
    const uint8_t t = Type();
    FillOutputChannelCombo(inputChannel, Bytes()[kFlags[channel_]]);
    if (t == 0x7A)
        input->addItem(QStringLiteral("ASI"));
    else
        FillCardInputCombo(input);
    FillBandwidthCombo(bandwidth, 0);
    AddTexts(fftMode, {"2k", "8k", "auto"});
    FillModulationCombo(cableModulation);
    AddTexts(viterbi, {"auto", "1/2", "2/3", "3/4", "5/6", "7/8"});
    FillGuardIntervalCombo(guard);
    AddTexts(searchMode, {"auto", "DVB-S", "DVB-S2"});
    FillChannelGridCombo(grid);
    AddTexts(rfFilter, {"No", "Yes"});
    FillRateList(outputRate, WideRaster(t));
    AddTexts(adaptive, {"No", "Yes"});
    FillModulationCombo(modulation);
    layoutForInput();
}

void Karte_D_Twin_Page::layoutForInput() {
    const uint8_t t = Type();
    const bool sat = Satellite(t), cable = kDvbC.Has(t), terrestrial = kDvbT.Has(t);
    auto show = [this](std::initializer_list<int> numbers, bool visible) {
        for (int n : numbers)
            inputFields_.SetRowVisible(n, visible);
    };
    programName->setVisible(sat);
    show({1211, 1226, 1214, 1215, 1228}, sat);
    show({1688}, !sat);
    show({1863, 1864}, cable || terrestrial);
    show({1988, 1989}, cable);
    show({1865, 1866, 1867}, terrestrial);
    // Has to follow the satellite line above, which has just hidden the input row for this type.
    // The row comes back as plain information: its list holds the single entry "ASI", so there is
    // nothing to choose.
    if (t == 0x7A) {
        show({1226}, true);
        input->setEnabled(false);
    }
    if (!sat) {
        // The satellite program name's label goes with it.
        for (QLabel* l : programName->parentWidget()->findChildren<QLabel*>())
            if (l->buddy() == programName) l->setVisible(false);
    }
}

void Karte_D_Twin_Page::ShowChannel() {
    const uint8_t t = Type();
    const uint8_t* r = Bytes();
    const int c = channel_;
    if (serviceControls)
        for (QWidget* w : {static_cast<QWidget*>(satFrequency), static_cast<QWidget*>(input),
                           static_cast<QWidget*>(satRate), static_cast<QWidget*>(viterbi),
                           static_cast<QWidget*>(outputFrequency)})
            w->setEnabled(t != 0x7A || w != input);
    inputFields_.Show(Card(currentUnit, currentSlot));
    outputFields_.Show(Card(currentUnit, currentSlot));
    // These are the five bytes shown as "Output channel". When they say "free", the frequency can
    // be edited even without the service controls.
    if (platform::FieldText(reinterpret_cast<const char*>(r + (c ? 827 : 21)), 5) == QLatin1String("free"))
        outputFrequency->setEnabled(true);
    (r[kFlags[c]] & 0x20 ? inverted : normal)->setChecked(true);

    if (kDvbT.Has(t) || kDvbC.Has(t)) {
        // Starts from the last entry, which stands for a frequency typed by hand, with the field
        // open. Only a matching row of the channel table replaces that choice and locks the field.
        inputChannel->setCurrentIndex(inputChannel->count() - 1);
        inputFrequency->setEnabled(true);
        const bool second = false;
        // Bounded by the number of rows and by the array size. The loop does not stop at a hit, so
        // if several rows have the same centre, the last one whose label is in the list wins.
        for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
            const ChannelTableRow& row = channelTable[size_t(i)];
            // The table has the high byte first, the record the low byte first: a row with
            // centreBcd {0x47, 0x40} matches the record bytes 0x40, 0x47, a frequency shown as
            // 474,0.
            if (row.centreBcd[0] != r[kInputFrequency[c] + 1] || row.centreBcd[1] != r[kInputFrequency[c]])
                continue;
            const char* label = second ? row.label2 : row.label;
            const int index = inputChannel->findText(platform::FieldText(label, sizeof row.label));
            if (index >= 0) {
                inputChannel->setCurrentIndex(index);
                inputFrequency->setEnabled(false);
            }
        }
        inputFrequency->setText(FieldBinder::BcdText(r + kInputFrequency[c], 4, 3));
        if (kDvbC.Has(t)) {
            const int m = r[kCodeRate[c]] & 0x07;
            // The three bits can hold 0 to 7, but only 0 to 5 are modulations. For 6 and 7 nothing
            // is selected, and StoreChannel then leaves the byte as it is.
            cableModulation->setCurrentIndex(m < 6 ? m : -1);
        }
    } else if (Satellite(t)) {
        programName->setText(platform::FieldText(reinterpret_cast<const char*>(r + kName[c]), 21));
        // Type 0x62 has the S2 search on channel A only. StoreChannel repeats this condition and
        // the two must agree, because it decides how the code rate byte is read and written.
        const bool s2 = c == 0 ? kS2Search.Has(t) : TypeSet{0xF2, 0xF5, 0xF6}.Has(t);
        digital::ShowSatelliteRows(c, s2, r[kCodeRate[c]], satFrequency, input, satRate, viterbi, searchMode);
    } else {
        input->setCurrentIndex(0);
    }

    if (kGridCodes.Has(t)) {
        grid->setEnabled(true);
        grid->setCurrentIndex(ChannelGridEntry(0));
    } else {
        grid->setEnabled(false);
        // Types without a selectable grid show a fixed 8,00. The entry is looked up by its text,
        // so it does not depend on the position in the list.
        grid->setCurrentIndex(grid->findText(QStringLiteral("8,00")));
    }
    outputFields_.SetRowVisible(1227, t != 0x62);
    SelectRate(outputRate, c);
    outputRate->setEnabled(true);
    outputFields_.SetRowVisible(1632, (cardSetupOptions & kSetupAdaptiveSymbolRate) && kAdaptiveCodes.Has(t));
    outputFields_.SetRowVisible(1630, kRfFilterCodes.Has(t));
    level->setVisible(!kWithoutLevel.Has(t));
    ShowStatus();
}

// Returns 1 when all is stored and 0 when StoreOutputSymbolRate does not accept the rate. A 0
// undoes nothing: names, frequencies and flags written up to that point stay in the record.
int Karte_D_Twin_Page::StoreChannel() {
    const uint8_t t = Type();
    CardRecord& card = Card(currentUnit, currentSlot);
    uint8_t* r = card.bytes();
    const int c = channel_;
    // Read before the field tables write, because the flag byte is composed anew further down and
    // one of its bits has to survive from the old value.
    const uint8_t before = r[kFlags[c]];
    inputFields_.Store(card);
    outputFields_.Store(card);
    if (Satellite(t)) {
        // The "Program packet" row of the input table is bound to the same 21 bytes. This write
        // must stay behind inputFields_.Store, so that a satellite type ends up with the name from
        // its own field.
        platform::SetFieldText(reinterpret_cast<char*>(r + kName[c]), 21, programName->text());
        StoreFrequencyText(satFrequency->text(), c);
        QString rate = satRate->text();
        NormaliseSymbolRateText(rate);
        StoreInputSymbolRate(rate, c, 0);
        const bool s2 = c == 0 ? kS2Search.Has(t) : TypeSet{0xF2, 0xF5, 0xF6}.Has(t);
        if (s2) {
            // Indexed by the entries of the search mode list: auto gives 0x80, DVB-S 0x00, DVB-S2
            // 0xFF. Without a selection the recorded byte stays.
            static const uint8_t kModes[3] = {0x80, 0x00, 0xFF};
            const int i = searchMode->currentIndex();
            if (i >= 0) r[kCodeRate[c]] = kModes[i];
        } else {
            StoreCodeRateFromCombo(viterbi, c);
        }
    } else {
        if (t != 0x7A) {
            StoreOutputFrequency(inputFrequency->text(), c);
            if (kDvbC.Has(t)) {
                if (cableModulation->currentIndex() >= 0)
                    r[kCodeRate[c]] = uint8_t(cableModulation->currentIndex());
            } else {
                // Packs three list positions into one byte: guard interval from bit 0, bandwidth
                // from bit 4, FFT mode from bit 6. Indexes 3, 1 and 2 give 0x03 | 0x10 | 0x80 =
                // 0x93. A list without a selection reports -1, which max turns into 0 so that it
                // cannot set all bits.
                r[kTerrestrial[c]] =
                    uint8_t(std::max(0, bandwidth->currentIndex()) << 4 |
                            std::max(0, fftMode->currentIndex()) << 6 | std::max(0, guard->currentIndex()));
            }
        }
    }
    // Channel flags: LNC power kept, the rest from the controls.
    r[kFlags[c]] = uint8_t(before & 0x08);
    // Example for type 0x90 with 0x08 set before: spectrum inverted, RF filter "No" and not active
    // give 0x08 | 0x20 | 0x40 | 0x10 = 0x78. The filter and active bits are set for the off state.
    if (inverted->isChecked()) r[kFlags[c]] |= 0x20;
    if (Satellite(t)) StoreInputCombo(input, c);
    if (kRfFilterCodes.Has(t) && rfFilter->currentIndex() == 0) r[kFlags[c]] |= 0x40;
    if (!active->isChecked()) r[kFlags[c]] |= 0x10;
    TextToBcd(outputFrequency->text(), r + kOutputFrequency[c] + 1, 0);
    GetChannelName(currentUnit, currentSlot, c, 1);
    if (!StoreOutputSymbolRate(this, outputRate, c)) return 0;
    // Composes the whole byte again and replaces what the output table stored in it: modulation
    // from bit 4, adaptive rate in bit 3, channel grid in the lowest two bits. Modulation index 2,
    // adaptive "Yes" and grid index 1 on channel A give 0x20 | 0x08 | 0x01 = 0x29.
    uint8_t parameters = uint8_t(std::max(0, modulation->currentIndex()) << 4);
    // Only channel A's byte carries the grid; B's low bits stay 0. The clamp turns a missing
    // selection into 0 and keeps larger indexes from running into the adaptive bit. With different
    // output parameters enabled the value is 3 whatever the list shows.
    if (c == 0 && kGridCodes.Has(t) && t != 0x72)
        parameters |= (cardSetupOptions & kSetupDifferentOutputParameters)
                          ? 3
                          : uint8_t(std::clamp(grid->currentIndex(), 0, 3));
    if (kAdaptiveCodes.Has(t) && (cardSetupOptions & kSetupAdaptiveSymbolRate))
        parameters |= uint8_t(std::max(0, adaptive->currentIndex()) << 3);
    r[kOutputParameters[c]] = parameters;
    return 1;
}

// Changes controls only; the record follows with StoreChannel. The last entry opens the frequency
// for typing, the others lock it and take frequency and bandwidth from the first table row with
// that label.
void Karte_D_Twin_Page::ApplyInputChannel() {
    if (inputChannel->currentIndex() == inputChannel->count() - 1) {
        inputFrequency->setEnabled(true);
        return;
    }
    inputFrequency->setEnabled(false);
    const QString chosen = inputChannel->currentText();
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        if (platform::FieldText(row.label, sizeof row.label) != chosen) continue;
        inputFrequency->setText(platform::FieldText(row.centreText, sizeof row.centreText));
        // The first BCD byte holds the hundreds and tens of MHz, and BCD bytes compare in numeric
        // order. The limit is therefore 300 MHz: 0x47 selects 8 MHz, 0x17 selects 7 MHz.
        bandwidth->setCurrentIndex(bandwidth->findText(row.centreBcd[0] >= 0x30 ? QStringLiteral("8 MHz")
                                                                                : QStringLiteral("7 MHz")));
        return;
    }
}

void Karte_D_Twin_Page::ShowStatus() {
    cards::ShowChannelStatus(currentUnit, currentSlot, channel_, statusCode, statusState, statusAdvice,
                             errorInfo);
}

Karte_D_Twin_Page_opt::Karte_D_Twin_Page_opt(int channel, QWidget* parent)
    : cards::CardPage(164, parent), channel_(channel), filter_(kFilterTable, channel),
      remapOld_(kRemapOldTable, channel), remapNew_(kRemapNewTable, channel) {
    build();
}

QWidget* Karte_D_Twin_Page_opt::Control(int number) const {
    for (const FieldBinder* b : {&filter_, &remapOld_, &remapNew_})
        if (QWidget* w = b->Control(number)) return w;
    return findChild<QWidget*>(QString::number(number));
}

void Karte_D_Twin_Page_opt::build() {
    auto* layout = new QGridLayout(this);
    auto* filterGroup = new QGroupBox(QStringLiteral("Program filter"), this);
    auto* f = new QGridLayout(filterGroup);
    const int next = filter_.Build(filterGroup, f, 0);
    f->addWidget(new QLabel(QStringLiteral("0 = PID-Filter deactivated"), filterGroup), next, 0, 1, 3);
    layout->addWidget(filterGroup, 0, 0);

    auto* remapGroup = new QGroupBox(QStringLiteral("PID-Remapping"), this);
    auto* rm = new QGridLayout(remapGroup);
    auto* oldColumn = new QGridLayout;
    auto* newColumn = new QGridLayout;
    // Old and new PIDs go into separate grids placed side by side, since they are two field tables
    // that both start at row 0.
    remapOld_.Build(remapGroup, oldColumn, 0);
    remapNew_.Build(remapGroup, newColumn, 0);
    for (int i = 0; i < 4; ++i) {
        const int old = 1233 + 2 * i;
        // The visible labels do not tell the new PID fields apart, as all four have the same text.
        // The accessible names add the number and say which side is meant.
        remapOld_.Control(old)->setAccessibleName(QStringLiteral("%1. PID old").arg(i + 1));
        remapNew_.Control(old + 1)->setAccessibleName(QStringLiteral("%1. PID new").arg(i + 1));
    }
    rm->addLayout(oldColumn, 0, 0);
    rm->addLayout(newColumn, 0, 1);
    rm->addWidget(new QLabel(QStringLiteral("0 ==> 0 = PID-Remapping deactivated"), remapGroup), 1, 0, 1, 2);
    layout->addWidget(remapGroup, 0, 1);

    auto* tsGroup = new QGroupBox(QStringLiteral("Transport stream information"), this);
    auto* ts = new QGridLayout(tsGroup);
    tsId = Numbered(new QLineEdit(tsGroup), 1300);
    onId = Numbered(new QLineEdit(tsGroup), 1301);
    formatTs = Numbered(new QPushButton(QStringLiteral("dez."), tsGroup), 1869);
    formatOn = Numbered(new QPushButton(QStringLiteral("dez."), tsGroup), 1870);
    // Five characters are enough for 65535. The fields start disabled, and ShowOptions opens them
    // for the types in kStreamIdCodes.
    for (QLineEdit* e : {tsId, onId}) {
        e->setMaxLength(5);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 7 + 12);
        e->setEnabled(false);
    }
    AddLabelledRow(ts, 0, QStringLiteral("Transport Stream ID:"), tsId, tsGroup);
    ts->addWidget(formatTs, 0, 2);
    AddLabelledRow(ts, 1, QStringLiteral("Original Network ID:"), onId, tsGroup);
    ts->addWidget(formatOn, 1, 2);
    layout->addWidget(tsGroup, 1, 0);

    caGroup =
        Numbered(new QGroupBox(QStringLiteral("Parameter of the processed CA_descriptor()"), this), 1382);
    auto* ca = new QGridLayout(caGroup);
    catProcessing = Numbered(new QCheckBox(QStringLiteral("CAT processing"), caGroup), 1383);
    catProcessing->setAccessibleName(QStringLiteral("CAT processing"));
    caSystemId = Numbered(new QLineEdit(caGroup), 1384);
    operatorId = Numbered(new QLineEdit(caGroup), 1386);
    for (QLineEdit* e : {caSystemId, operatorId}) {
        e->setMaxLength(4);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6 + 12);
    }
    auto* systemLabel = Numbered(LabelFor(QStringLiteral("CA_system_ID:"), caSystemId, caGroup), 1385);
    auto* operatorLabel = Numbered(LabelFor(QStringLiteral("Operator_ID:"), operatorId, caGroup), 1387);
    ca->addWidget(catProcessing, 0, 0, 1, 3);
    ca->addWidget(systemLabel, 1, 0);
    ca->addWidget(caSystemId, 1, 1);
    ca->addWidget(Numbered(new QLabel(QStringLiteral("hex"), caGroup), 1388), 1, 2);
    ca->addWidget(operatorLabel, 2, 0);
    ca->addWidget(operatorId, 2, 1);
    ca->addWidget(Numbered(new QLabel(QStringLiteral("hex"), caGroup), 1389), 2, 2);
    layout->addWidget(caGroup, 1, 1);
    layout->setRowStretch(2, 1);

    for (QPushButton* b : {formatTs, formatOn}) {
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter in one of
        // the fields could then switch the number format.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this] { Raise(kIdFormatToggled); });
    }
    // `clicked` comes from the user only. With `toggled`, the setChecked calls in ShowOptions and
    // in the handler itself would run the handler again and flip `cat` back.
    connect(catProcessing, &QCheckBox::clicked, this, &Karte_D_Twin_Page_opt::OnCatProcessing);
    // textEdited ignores setText, so loading the fields in ShowOptions does not count as a change.
    // The request matters only for types where both option pages show the same descriptor.
    for (QLineEdit* e : {caSystemId, operatorId})
        connect(e, &QLineEdit::textEdited, this, [this] {
            if (kCaShared.Has(Type())) Raise(kCaChanged);
        });
}

void Karte_D_Twin_Page_opt::OnInitPage() {
    Take(kCaChanged);
    Take(kIdFormatToggled);
}

void Karte_D_Twin_Page_opt::OnCatProcessing() {
    // `cat` is the state that gets stored, and the check box is made to follow it. Code that sets
    // one of them must set the other too, or the next click goes the wrong way.
    cat = !cat;
    catProcessing->setChecked(cat);
    caSystemId->setEnabled(cat);
    operatorId->setEnabled(cat);
    if (kCaShared.Has(Type())) Raise(kCaChanged);
}

void Karte_D_Twin_Page_opt::ShowStreamIds() {
    const int c = channel_;
    cards::ShowIdField(tsId, Word(kStreamIds[c]));
    cards::ShowIdField(onId, Word(kStreamIds[c] + 2));
    for (QPushButton* b : {formatTs, formatOn})
        b->setText(idFormatHex ? QStringLiteral("hex") : QStringLiteral("dec"));
}

void Karte_D_Twin_Page_opt::StoreStreamIds() {
    const int c = channel_;
    uint16_t ts = Word(kStreamIds[c]), on = Word(kStreamIds[c] + 2);
    // A field that cannot be read, such as an empty one in decimal form, keeps the recorded ID.
    // ParseId goes by the base the field currently shows, so the text and its base have to change
    // together.
    if (ParseId(tsId, ts)) SetWord(kStreamIds[c], ts);
    if (ParseId(onId, on)) SetWord(kStreamIds[c] + 2, on);
}

void Karte_D_Twin_Page_opt::ShowOptions() {
    const uint8_t t = Type();
    const int c = channel_;
    const CardRecord& card = Card(currentUnit, currentSlot);
    // Comes first because it locks controls by type and channel. The code below enables the CA
    // fields again only where this channel has its own values to edit.
    ShowCaDescriptorControls(this, c);
    filter_.Show(card);
    remapOld_.Show(card);
    remapNew_.Show(card);
    // The number of remapping pairs the type supports. For 0x70 the loop clears 1235 to 1240 and
    // leaves the first pair. This affects the display only: StoreOptions does not write the
    // cleared fields for these types.
    const int pairs = t == 0x70 ? 1 : TypeSet{0x72, 0x73, 0x74, 0x7C}.Has(t) ? 0 : 4;
    for (int i = pairs; i < 4; ++i) {
        static_cast<QLineEdit*>(remapOld_.Control(1233 + 2 * i))->clear();
        static_cast<QLineEdit*>(remapNew_.Control(1234 + 2 * i))->clear();
    }
    if (kStreamIdCodes.Has(t)) {
        tsId->setEnabled(true);
        onId->setEnabled(true);
    }
    ShowStreamIds();
    const uint8_t flags = card.bytes()[kCaFlags];
    if (c == 0 || kCaPerChannel.Has(t)) {
        caSystemId->setText(FieldBinder::Hex16Text(Word(kCaSystemId[c])));
        operatorId->setText(FieldBinder::Hex16Text(Word(kOperatorId[c])));
        cat = flags & (c == 0 ? 0x80 : 0x20);
        catProcessing->setChecked(cat);
        caSystemId->setEnabled(cat);
        operatorId->setEnabled(cat);
    } else {
        // Channel B without a descriptor of its own mirrors channel A's values. The enabled state
        // is deliberately not touched, so the lock set by ShowCaDescriptorControls for shared
        // types remains.
        caSystemId->setText(FieldBinder::Hex16Text(Word(kCaSystemId[0])));
        operatorId->setText(FieldBinder::Hex16Text(Word(kOperatorId[0])));
        cat = flags & 0x80;
        catProcessing->setChecked(cat);
    }
}

void Karte_D_Twin_Page_opt::StoreOptions() {
    const uint8_t t = Type();
    const int c = channel_;
    CardRecord& card = Card(currentUnit, currentSlot);
    uint8_t* r = card.bytes();
    filter_.Store(card);
    if (kWithRemapping.Has(t)) {
        // Preloaded with the recorded word, which stays in place if the text cannot be parsed. The
        // first pair is handled apart from the tables because 0x70 stores just this one.
        uint16_t v = Word(kRemapPairs[c]);
        if (FieldBinder::ParseHex16(static_cast<QLineEdit*>(remapOld_.Control(1233))->text(), v))
            SetWord(kRemapPairs[c], v);
        v = Word(kRemapPairs[c] + 2);
        if (FieldBinder::ParseHex16(static_cast<QLineEdit*>(remapNew_.Control(1234))->text(), v))
            SetWord(kRemapPairs[c] + 2, v);
        if (t == 0x70) {
            SetWord(kRemapCount[c], 1);
        } else {
            // The count is 4 even if fewer pairs are filled in; an unused pair is marked by 0 ==>
            // 0 and not by a lower count.
            SetWord(kRemapCount[c], 4);
            remapOld_.Store(card);
            remapNew_.Store(card);
        }
        if (kStreamIdCodes.Has(t)) StoreStreamIds();
        uint16_t system = Word(kCaSystemId[c]), op = Word(kOperatorId[c]);
        if (!kWithoutCaStore.Has(t)) {
            if (c == 0) {
                // Writes the whole byte and so clears channel B's 0x20, while B below only ever
                // sets its bit. That works when A is stored first: with both on, the byte becomes
                // 0x80 and then 0xA0. In the other order B's setting would be lost.
                r[kCaFlags] = uint8_t(cat ? 0x80 : 0);
            } else if (kCaPerChannel.Has(t)) {
                if (cat) r[kCaFlags] |= 0x20;
            }
            if (c == 0 || kCaPerChannel.Has(t)) {
                if (FieldBinder::ParseHex16(caSystemId->text(), system)) SetWord(kCaSystemId[c], system);
                if (FieldBinder::ParseHex16(operatorId->text(), op)) SetWord(kOperatorId[c], op);
            }
        } else if (c == 0) {
            r[kCaFlags] = 0;
        }
    }
    // One descriptor for both channels: options A's.
    if (kCaShared.Has(t) && c == 0) {
        // The shared types are not in kWithRemapping, so the branch above has not stored anything
        // for them. Options B is left out here because its fields only mirror these.
        r[kCaFlags] = uint8_t(cat ? 0x80 : 0);
        uint16_t system = Word(kCaSystemId[0]), op = Word(kOperatorId[0]);
        if (FieldBinder::ParseHex16(caSystemId->text(), system)) SetWord(kCaSystemId[0], system);
        if (FieldBinder::ParseHex16(operatorId->text(), op)) SetWord(kOperatorId[0], op);
    }
}

void ShowCaDescriptorControls(QWidget* page, int channel) {
    const uint8_t t = Type();
    const bool flag = Bytes()[kCaFlags] & (channel == 0 ? 0x80 : 0x20);
    // The remapping fields are locked before the test for the hidden group, since 0x70 and 0x72
    // leave the function there and still need the lock.
    if (TypeSet{0x72, 0x73, 0x74, 0x7C}.Has(t))
        for (int n : {1233, 1234})
            if (QWidget* w = Find<QWidget>(page, n)) w->setEnabled(false);
    if (TypeSet{0x70, 0x72, 0x73, 0x74, 0x7C}.Has(t))
        for (int n = 1235; n <= 1240; ++n)
            if (QWidget* w = Find<QWidget>(page, n)) w->setEnabled(false);
    QWidget* group = Find<QWidget>(page, 1382);
    const bool opId = cardSetupOptions & kSetupOpIdProcessing;
    // A processing flag already in the record keeps the group visible even when the setup option
    // is off, so that it can still be switched off: type 0x79 with its flag set shows the group.
    // For the types in kCaHidden the flag makes no difference.
    const bool hidden = kCaHidden.Has(t) || (!kCaShared.Has(t) && !opId && !flag);
    if (group) group->setVisible(!hidden);
    if (hidden) return;
    if (t == 0x74 || t == 0x7C) {
        // These two types use the descriptor fields for the internet service. Only the captions
        // change; the values stay at the same record positions. The program filter has no use here
        // and is locked.
        for (int n = 1229; n <= 1232; ++n)
            if (QWidget* w = Find<QWidget>(page, n)) w->setEnabled(false);
        if (auto* g = qobject_cast<QGroupBox*>(group))
            g->setTitle(QStringLiteral("Parameter of the internet service"));
        if (auto* b = Find<QCheckBox>(page, 1383)) b->setText(QStringLiteral("Internet ID editing"));
        if (auto* l = Find<QLabel>(page, 1385)) l->setText(QStringLiteral("Net provider ID:"));
        if (auto* l = Find<QLabel>(page, 1387)) l->setText(QStringLiteral("Net ID:"));
    }
    // Both channels share channel A's descriptor, so it can be edited on options A only.
    if (channel == 1 && kCaShared.Has(t))
        for (int n : {1383, 1384, 1386})
            if (QWidget* w = Find<QWidget>(page, n)) w->setEnabled(false);
}
