/*
 * Fills the combo boxes of the card dialogs with entries chosen by the type of the card at
 * currentUnit and currentSlot, and moves values between the boxes and that card's record. The card
 * is looked up anew on each call, so unit and slot have to stay the same from filling through
 * selecting to storing. Several selectors and stores work by entry index alone, which ties the
 * order of the added texts to the stored bytes: moving an entry changes what a stored value shows.
 */
#include "widgets/card_dialog_combos.h"

#include "project/card_families.h"
#include "project/card_settings.h"
#include "project/card_texts.h"
#include "project/channel_table.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "widgets/clabel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <cmath>

using namespace project;

namespace {

uint8_t CurrentType() {
    return Card(currentUnit, currentSlot).cardType;
}
// The distance between the channel A and channel B offsets used below differs by field (42 and
// 844, 29 and 835, 38 and 850), so no single step leads from one channel to the other.
uint8_t* CurrentBytes() {
    return Card(currentUnit, currentSlot).bytes();
}
bool XyUnit() {
    return HasXyInputs(Unit(currentUnit).unitType);
}
// A field that is filled to its last byte has no closing zero; qstrnlen then stops after `size`
// bytes instead of reading on into the next field.
QString FieldText(const char* field, int size) {
    return QString::fromLatin1(field, int(qstrnlen(field, size)));
}
void AddAll(QComboBox* combo, std::initializer_list<const char*> texts) {
    for (const char* t : texts)
        combo->addItem(QString::fromLatin1(t));
}

constexpr TypeSet kThreeBandwidthTypes{0x6F, 0xFB, 0xFC};

} // namespace

void FillCardInputCombo(QComboBox* combo) {
    if (XyUnit()) {
        AddAll(combo, {"X", "Y", "Extern 1", "Extern 2"});
    } else if (kJoinedNameTypes.Has(CurrentType())) {
        AddAll(combo, {"In1", "In2", "In3", "In4"});
    } else {
        // StoreInputCombo writes the entry index, so input 1 is stored as 0 and input 16 as 15.
        for (int i = 1; i <= 16; ++i)
            combo->addItem(QString::number(i));
    }
}

void FillOutputChannelCombo(QComboBox* combo, uint8_t optionBits) {
    const uint8_t t = CurrentType();
    // The option bit counts only for the second group: 0x6D takes label2 while bit 0x20 is clear
    // and label when it is set, whereas 0x69 takes label2 either way.
    const bool second = TypeSet{0x69, 0x6A, {0xD4, 0xD7}, 0xE0, 0xE1}.Has(t) ||
                        (TypeSet{0x6D, 0xA0, 0xA1, 0xE7}.Has(t) && !(optionBits & 0x20));
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        const QString label = FieldText(second ? row.label2 : row.label, sizeof row.label);
        // Skipped rows get no placeholder, so behind a "----" row the entry index is smaller than
        // the table row number.
        if (label != QLatin1String("----")) combo->addItem(label);
    }
    combo->addItem(QStringLiteral("free"));
}

void FillOutputLevelCombo(QComboBox* combo, int extendedRange) {
    combo->addItems(OutputLevelTexts(CurrentType(), extendedRange));
}

void FillBandwidthCombo(QComboBox* combo, int with5MHz) {
    combo->clear();
    const uint8_t t = CurrentType();
    if (kThreeBandwidthTypes.Has(t)) {
        AddAll(combo, {"6", "7", "8"});
        return;
    }
    if (with5MHz) combo->addItem(QStringLiteral("5 MHz"));
    // The entry numbers shift with the type: 7 MHz is entry 0 on a 0x6D card without the 5 MHz
    // entry, but entry 2 on a type that has both 5 and 6 MHz.
    if (t != 0x6D && t != 0xA0 && t != 0xA1) combo->addItem(QStringLiteral("6 MHz"));
    AddAll(combo, {"7 MHz", "8 MHz"});
}

int SelectCodeRateCombo(QComboBox* combo, int channelB, int reset) {
    if (reset) combo->setCurrentIndex(0);
    const int index = CodeRateIndex(CurrentBytes()[channelB ? 844 : 42]);
    if (index <= 0) return 0;
    // An index beyond the list leaves the combo with no selection, so reading it back tells
    // whether the entry exists. As 0 means "none", entry 0 is not reported as a match.
    combo->setCurrentIndex(index);
    return combo->currentIndex() == index ? index : 0;
}

void StoreCodeRateFromCombo(QComboBox* combo, int channelB) {
    CurrentBytes()[channelB ? 844 : 42] = CodeRateFromIndex(combo->currentIndex());
}

void FillSearchModeCombo(QComboBox* combo) {
    AddAll(combo, {"auto", "DVB-S", "DVB-S2"});
}

void FillCodeRateCombo(QComboBox* combo, int withAuto) {
    if (withAuto) combo->addItem(QStringLiteral("auto"));
    AddAll(combo, {"1/2", "2/3", "3/4", "5/6", "7/8"});
}

void FillGuardIntervalCombo(QComboBox* combo) {
    AddAll(combo, {"1/4", "1/8", "1/16", "1/32"});
    if (!kThreeBandwidthTypes.Has(CurrentType())) combo->addItem(QStringLiteral("auto"));
}

void FillModulationCombo(QComboBox* combo) {
    combo->clear();
    if (kThreeBandwidthTypes.Has(CurrentType()))
        AddAll(combo, {"QPSK", "16 QAM", "64 QAM"});
    else
        AddAll(combo, {"QPSK", "16 QAM", "32 QAM", "64 QAM", "128 QAM", "256 QAM"});
}

namespace {
// The list holds the wide raster after the plain one.
bool WideChannelGrid() {
    // Filling, selecting and reading the spacing all ask this, so the setup option must not change
    // between them for one list.
    return (cardSetupOptions & kSetupDifferentOutputParameters) || CurrentType() == 0x72;
}
constexpr int kPlainGridEntries = 4;
} // namespace

void FillChannelGridCombo(QComboBox* combo) {
    AddAll(combo, {"2,00", "4,00", "6,00", "8,00"});
    if (WideChannelGrid())
        AddAll(combo, {"7,00", "8,00", "8,25", "8,50", "8,75", "9,00", "9,25", "9,50", "9,75", "10,00"});
}

// Index 0 of the wide raster becomes entry 4, "7,00". Going by position is needed because "8,00"
// stands in the list twice, as entry 3 and entry 5, and a text search would find the plain one
// first.
int ChannelGridEntry(int pair) {
    if (!WideChannelGrid()) return project::ChannelGridSpacingIndex(pair, false);
    return kPlainGridEntries + project::ChannelGridSpacingIndex(pair, true);
}

double ChannelGridSpacing(const QComboBox* combo) {
    if (combo->currentIndex() < 0) return WideChannelGrid() ? 8.2 : 0.0;
    QString text = combo->currentText();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // In tenths, so that 8,25 gives 8,2 and not 8,3.
    return std::floor(text.toDouble() * 10.0 + 1e-6) / 10.0;
}

void FillOutputChannelList(int first, int last, int channelB, QComboBox* combo, int centre,
                           int withFrequency) {
    const uint8_t t = CurrentType();
    bool useCentre = centre != 0;
    // On these three types a clear bit 0x20 forces the centre column even if the caller passed 0;
    // a set bit leaves the choice to the caller.
    if ((t == 0x6D || t == 0xA0 || t == 0xA1) && !(CurrentBytes()[channelB ? 835 : 29] & 0x20))
        useCentre = true;
    // Entries count from the first listed row: with `first` 5 and no row skipped, entry 0 is row
    // 5. A negative `first` starts at row 0, and a `last` beyond the table is cut off.
    for (int i = std::max(first, 0); i <= last && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        const QString label = FieldText(useCentre ? row.label2 : row.label, sizeof row.label);
        if (label == QLatin1String("----")) continue;
        QString text = label;
        if (withFrequency)
            text += QStringLiteral(" / ") +
                    FieldText(useCentre ? row.centreText : row.visionText, sizeof row.visionText) +
                    QStringLiteral(" MHz");
        combo->addItem(text);
    }
    // Both closing texts end in a blank, unlike the "free" of FillOutputChannelCombo, so an exact
    // text search has to include it.
    combo->addItem(kFmOutputTypes.Has(t) ? QStringLiteral("FM ") : QStringLiteral("free "));
}

void SelectInputCombo(QComboBox* combo, int channelB) {
    const uint8_t* b = CurrentBytes();
    // On X/Y units the input shares its byte with other bits, so only the low two count: 0x21
    // selects entry 1, "Y".
    combo->setCurrentIndex(XyUnit() ? (b[channelB ? 835 : 29] & 0x03) : b[channelB ? 850 : 38]);
}

void StoreInputCombo(QComboBox* combo, int channel) {
    uint8_t* b = CurrentBytes();
    const int index = combo->currentIndex();
    if (XyUnit()) {
        uint8_t& flags = b[channel ? 835 : 29];
        // The upper six bits are kept: 0x25 with entry 2 chosen becomes 0x26.
        flags = uint8_t((flags & ~0x03) | std::clamp(index, 0, 3));
    } else if (index >= 0) { // nothing chosen: a stored input beyond the list stays
        b[channel ? 850 : 38] = uint8_t(index);
    }
}

void FillTvNormCombo(QComboBox* combo) {
    combo->clear();
    const uint8_t t = CurrentType();
    if (t == 0x5B || t == 0x5C) {
        AddAll(combo, {"negative", "positive"});
        return;
    }
    AddAll(combo, {"PAL", "SECAM"});
    // Added last, so that PAL and SECAM are entries 0 and 1 whether or not the type has the third
    // norm.
    if (TypeSet{0xD3, 0xD8, {0xE0, 0xE3}, 0xE7}.Has(t)) combo->addItem(QStringLiteral("SECAM_L"));
}

void FillAudioModeCombo(QComboBox* combo) {
    const uint8_t t = CurrentType();
    combo->addItem(QStringLiteral("Mono"));
    // Without Stereo on 0xA2 the entries that follow move up by one, so an index into this list
    // means something only together with the card type.
    if (t != 0xA2) combo->addItem(QStringLiteral("Stereo"));
    if (kFmProgramCardTypes.Has(t)) {
        combo->addItem(QStringLiteral("Auto"));
    } else {
        if (t == 0xDA || t == 0xDB)
            AddAll(combo, {"Mono L", "Mono R"});
        else
            AddAll(combo, {"Dual L (R)", "Dual R (L)"});
        if (t != 0x5B && t != 0x5C) combo->addItem(QStringLiteral("Auto-Mode"));
    }
    if (TypeSet{{0xC6, 0xCE}, 0xD3, 0xD8, {0xE0, 0xE5}, 0xE7}.Has(t))
        AddAll(combo, {"dual 2PIDs", "auto 2PIDs"});
}

void UpdateIdFormatButtons(QWidget* page) {
    const QString text = idFormatHex ? QStringLiteral("hex.\n\nhex.") : QStringLiteral("dec.\n\ndec.");
    // A page may hold just some of the four: findChild gives nullptr for a missing button and the
    // loop goes on.
    for (int id = 1690; id <= 1693; ++id)
        if (auto* button = page->findChild<QAbstractButton*>(QString::number(id))) button->setText(text);
}

void ShowStatusText(uint8_t code, CLabel* label) {
    label->SetText(StatusLabelText(code));
    label->SetBold(code != 0);
}

void FillSymbolRateCombo(QComboBox* combo, int alternative) {
    if (alternative == 0)
        AddAll(combo, {"1,725", "3,450", "5,175", "6,900"});
    else
        AddAll(combo, {"4,375", "5,000", "6,500", "6,875", "6,950", "7,000", "7,146"});
}

void SelectSymbolRateCombo(QComboBox* combo, int output) {
    uint8_t low = 0;
    uint8_t high = 0;
    if (output == 0 || output == 1) {
        const uint8_t* b = CurrentBytes() + (output == 0 ? 44 : 846);
        low = b[0];
        high = b[1];
    } else if (output == 2 || output == 3) {
        // Outputs 2 and 3 are kept as one 16-bit word, which is split into the same low and high
        // byte that channels A and B store one after the other, low byte first.
        const uint16_t word = ExtOutput(Extended(currentUnit, currentSlot), output + 1).symbolRate;
        low = uint8_t(word);
        high = uint8_t(word >> 8);
    }
    // The high byte alone decides whether a rate was stored. An `output` outside 0 to 3 ends here
    // too, as both bytes are still 0.
    if (high == 0) {
        combo->setCurrentIndex(combo->findText(QStringLiteral("6,900")));
        return;
    }
    char digits[5];
    BcdToDigits(high, low, digits);
    // The digits 6875 become "6,875", the exact spelling of the list entries that findText
    // compares with.
    const QString text =
        QString::fromLatin1(digits, 1) + QLatin1Char(',') + QString::fromLatin1(digits + 1, 3);
    const int index = combo->findText(text);
    // This has to come before setEditText: changing the selection to -1 empties the edit field and
    // would wipe out the rate just shown.
    combo->setCurrentIndex(index);
    if (index < 0 && combo->isEditable()) combo->setEditText(text);
}

void FillNoYesCombo(QComboBox* combo) {
    AddAll(combo, {"No", "Yes"});
}
