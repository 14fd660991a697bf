/*
 * Shows and edits the record of the card at currentUnit and currentSlot, reads it from the card
 * and programs it. buildControls makes the controls, OnInitDialog fills the lists, ShowCardRecord
 * copies the record into the controls and StoreControls copies them back. The two change handlers
 * write to the record at once, because ComputeTransparentSymbolRate works from the record and not
 * from the controls. ReadSteps and ProgramSteps return ordered lists of steps that answer true or
 * false; later steps use what earlier ones left in the record or in installed_.
 */
#include "cards/digital/karte_d_dlg.h"

#include "cards/field_binding.h"
#include "cards/output_channel_rows.h"

#include "link/send_telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_catalogue.h"
#include "project/card_texts.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "widgets/ask_project_password.h"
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
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace project;

namespace {

// Bits of channelFlagsA. StoreControls keeps only kLncPower and sets the other three anew from the
// controls, so a further flag without a control would have to join that mask or be lost on
// storing.
constexpr uint8_t kLncPower = 0x08;
constexpr uint8_t kOutputOff = 0x10;
constexpr uint8_t kInverted = 0x20;
constexpr uint8_t kTransparent = 0x40;

// Looks the record up on each call, so it follows currentUnit and currentSlot. Writing through the
// reference changes the stored record directly.
CardRecord& CurrentCard() {
    return Card(currentUnit, currentSlot);
}

// Old type-0x60 cards answer no identification; their version travels in the
// input-index byte of the record.
bool OldCard(const uint8_t* image) {
    // `image` must start at the card type, which puts the input-index byte at offset 12. A 0x60
    // card with 0xA5 there counts as old, one with 0xB0 does not, and a 0x61 card never does.
    return image[0] == 0x60 && image[12] < 0xB0;
}

} // namespace

// The bit rate stays the same on both sides: input symbol rate times 2 bits times code rate,
// divided by the bits of one output symbol. For example 27,50 MS/s at 3/4 with modulation index 3
// gives 27.5 * 2 * 0.75 / 6 = 6.875, shown as "6,875". Values typed into the dialog but not yet
// stored do not count.
void ComputeTransparentSymbolRate(QComboBox* combo) {
    const CardRecord& card = CurrentCard();
    const double rate = BcdBytesToInt(card.inputSymbolRateA[1], card.inputSymbolRateA[0]) / 100.0;
    double codeRate = 0;
    // The two hex digits are numerator and denominator, 0x34 for 3/4. Any other value leaves the
    // factor at 0, and the rate is then shown as "0".
    switch (card.codeRateA) {
    case 0x12:
        codeRate = 0.5;
        break;
    case 0x23:
        codeRate = 2.0 / 3.0;
        break;
    case 0x34:
        codeRate = 0.75;
        break;
    case 0x56:
        codeRate = 5.0 / 6.0;
        break;
    case 0x78:
        codeRate = 0.875;
        break;
    default:
        break;
    }
    // Indexed by the upper four bits of area43, which hold the position in the modulation list, so
    // the two orders must agree. An index of 6 or more would run past the table and counts as 2
    // bits.
    static const int kBitsPerSymbol[6] = {2, 4, 5, 6, 7, 8};
    const int index = card.area43 >> 4;
    const int bits = index < 6 ? kBitsPerSymbol[index] : 2;
    const double output = rate * 2 * codeRate / bits;
    QString text = QString::asprintf("%.4g", output);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    // More than four entries means that the result of an earlier call is still at the front.
    // Dropping it keeps repeated calls from piling up entries; the test relies on the four fixed
    // rates from OnInitDialog.
    if (combo->count() > 4) combo->removeItem(0);
    combo->insertItem(0, text);
    combo->setCurrentIndex(0);
}

Karte_D_Dlg::Karte_D_Dlg(QWidget* parent) : CardDialogBase(144, parent) {
    buildControls();
}

void Karte_D_Dlg::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    cardType_ = Numbered(new QLabel(this), 1119);
    programName_ = Numbered(new QLabel(this), 1120);
    AddLabelledRow(top, 0, QStringLiteral("Card type:"), cardType_, this);
    AddLabelledRow(top, 1, QStringLiteral("Program packet:"), programName_, this);
    layout->addLayout(top);

    auto* columns = new QHBoxLayout;
    auto* inGroup = new QGroupBox(QStringLiteral("Input"), this);
    auto* in = new QGridLayout(inGroup);
    satFrequency_ = Numbered(new QLineEdit(inGroup), 1121);
    satFrequency_->setMaxLength(4);
    input_ = Numbered(new QComboBox(inGroup), 1727);
    inputRate_ = Numbered(new QLineEdit(inGroup), 1129);
    inputRate_->setMaxLength(5);
    viterbi_ = Numbered(new QComboBox(inGroup), 1128);
    AddLabelledRow(in, 0, QStringLiteral("SAT-Frequency:"), satFrequency_, inGroup);
    in->addWidget(new QLabel(QStringLiteral("MHz"), inGroup), 0, 2);
    AddLabelledRow(in, 1, QStringLiteral("Input:"), input_, inGroup);
    AddLabelledRow(in, 2, QStringLiteral("Symbol rate:"), inputRate_, inGroup);
    in->addWidget(new QLabel(QStringLiteral("MS/s"), inGroup), 2, 2);
    AddLabelledRow(in, 3, QStringLiteral("Viterbi rate:"), viterbi_, inGroup);
    in->setRowStretch(4, 1);
    columns->addWidget(inGroup);

    auto* outGroup = new QGroupBox(QStringLiteral("Output"), this);
    auto* out = new QGridLayout(outGroup);
    outputChannel_ = Numbered(new QLabel(outGroup), 1127);
    active_ = Numbered(new QCheckBox(QStringLiteral("active"), outGroup), 1162);
    outputFrequency_ = Numbered(new QLineEdit(outGroup), 1124);
    outputFrequency_->setMaxLength(6);
    normal_ = Numbered(new QRadioButton(QStringLiteral("&norm"), outGroup), 1133);
    inverted_ = Numbered(new QRadioButton(QStringLiteral("&inv"), outGroup), 1132);
    auto* spectrum = new QButtonGroup(this);
    spectrum->addButton(normal_);
    spectrum->addButton(inverted_);
    transparent_ = Numbered(new QCheckBox(QStringLiteral("Transparent"), outGroup), 1163);
    outputRate_ = Numbered(new QComboBox(outGroup), 1131);
    // Editable because ShowCardRecord puts a rate that is not in the list in as free text, which a
    // fixed list would ignore.
    outputRate_->setEditable(true);
    modulation_ = Numbered(new QComboBox(outGroup), 1130);
    cards::AddOutputChannelRows(out, 0, outGroup, outputChannel_, active_, outputFrequency_);
    auto* spectrumRow = new QHBoxLayout;
    spectrumRow->addWidget(normal_);
    spectrumRow->addWidget(inverted_);
    auto* spectrumLabel = new QLabel(QStringLiteral("Spectrum:"), outGroup);
    out->addWidget(spectrumLabel, 2, 0);
    out->addLayout(spectrumRow, 2, 1, 1, 2);
    auto* dataLabel = new QLabel(QStringLiteral("Data transmission:"), outGroup);
    out->addWidget(dataLabel, 3, 0);
    out->addWidget(transparent_, 3, 1, 1, 2);
    AddLabelledRow(out, 4, QStringLiteral("Symbol rate:"), outputRate_, outGroup);
    out->addWidget(new QLabel(QStringLiteral("MS/s"), outGroup), 4, 2);
    AddLabelledRow(out, 5, QStringLiteral("Modulation:"), modulation_, outGroup);
    columns->addWidget(outGroup);
    layout->addLayout(columns);

    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(active_), static_cast<QAbstractButton*>(normal_),
          static_cast<QAbstractButton*>(inverted_), static_cast<QAbstractButton*>(transparent_)})
        b->setAccessibleName(AccessibleText(b->text()));
    // These must follow the loop, which has just named the buttons by their bare texts; "norm" or
    // "inv" alone does not say what is switched.
    normal_->setAccessibleName(QStringLiteral("Spectrum norm"));
    inverted_->setAccessibleName(QStringLiteral("Spectrum inv"));
    transparent_->setAccessibleName(QStringLiteral("Data transmission Transparent"));

    AddCardControls(layout);

    // Extended service controls only.
    for (QWidget* w : {static_cast<QWidget*>(satFrequency_), static_cast<QWidget*>(input_),
                       static_cast<QWidget*>(inputRate_), static_cast<QWidget*>(viterbi_),
                       static_cast<QWidget*>(outputFrequency_)})
        w->setEnabled(false);

    // Both signals come from user action only, so the setChecked and setCurrentIndex calls in
    // ShowCardRecord do not run the handlers again.
    connect(transparent_, &QCheckBox::clicked, this, &Karte_D_Dlg::OnTransparent);
    connect(modulation_, &QComboBox::activated, this, &Karte_D_Dlg::OnSelchangeModulation);
}

bool Karte_D_Dlg::PlanningOnly() const {
    return CurrentCard().cardType == 0x67;
}

void Karte_D_Dlg::OnInitDialog() {
    FillCardInputCombo(input_);
    for (const char* rate : {"auto", "1/2", "2/3", "3/4", "5/6", "7/8"})
        viterbi_->addItem(QString::fromLatin1(rate));
    // The number and order matter: a count above four marks a computed entry at the front, and
    // OnTransparent selects "6,900" by its index 3.
    for (const char* rate : {"1,725", "3,450", "5,175", "6,900"})
        outputRate_->addItem(QString::fromLatin1(rate));
    FillModulationCombo(modulation_);
    if (serviceControls) {
        for (QWidget* w : {static_cast<QWidget*>(satFrequency_), static_cast<QWidget*>(input_),
                           static_cast<QWidget*>(inputRate_), static_cast<QWidget*>(viterbi_),
                           static_cast<QWidget*>(outputFrequency_)})
            w->setEnabled(true);
    }
    // A frequency off the channel raster can be typed.
    if (std::strcmp(CurrentCard().outputChannel, "free") == 0) outputFrequency_->setEnabled(true);
}

void Karte_D_Dlg::ShowCardRecord() {
    const CardRecord& card = CurrentCard();
    const uint8_t flags = card.channelFlagsA;
    cardType_->setText(CardTypeName(card.cardType, card.cardSubtype));
    programName_->setText(platform::FieldText(card.programNameA));
    ShowVersion();
    satFrequency_->setText(GetChannelFrequencyText(0));
    SelectInputCombo(input_, 0);
    transparent_->setChecked(flags & kTransparent);
    (flags & kInverted ? inverted_ : normal_)->setChecked(true);
    // The bit means "off", so the check box shows its opposite, and a record with no flags set
    // appears as active.
    active_->setChecked(!(flags & kOutputOff));
    inputRate_->setText(cards::FieldBinder::BcdText(card.inputSymbolRateA, 4, 2));
    // Falls back to "auto" first, which stays selected when CodeRateIndex does not know the stored
    // code and answers with a negative value.
    viterbi_->setCurrentIndex(0);
    if (const int rate = CodeRateIndex(card.codeRateA); rate >= 0) viterbi_->setCurrentIndex(rate);
    outputChannel_->setText(platform::FieldText(card.outputChannel));
    outputFrequency_->setText(cards::FieldBinder::BcdText(card.outputFrequencyA, 4, 3) +
                              (serviceControls ? QStringLiteral("0") : QString()));

    // A rate missing from the list gives index -1 here and is written as text further down. In
    // transparent mode the computed entry is selected in between, so that fallback does not apply.
    const QString rate = cards::FieldBinder::BcdText(card.outputSymbolRateA, 4, 1);
    outputRate_->setCurrentIndex(outputRate_->findText(rate));
    if (flags & kTransparent) {
        ComputeTransparentSymbolRate(outputRate_);
        outputRate_->setEnabled(false);
    } else {
        outputRate_->setEnabled(true);
    }
    if (outputRate_->currentIndex() < 0) outputRate_->setEditText(rate);
    // An index beyond the list leaves the combo without a selection instead of showing a wrong
    // modulation.
    modulation_->setCurrentIndex(card.area43 >> 4 < modulation_->count() ? card.area43 >> 4 : -1);
    ShowCardStatus();
}

// Returns 0 when the output symbol rate is refused, 1 otherwise. Nothing is rolled back on
// refusal: all fields stored before that point keep their new values.
int Karte_D_Dlg::StoreControls() {
    CardRecord& card = CurrentCard();
    platform::SetFieldText(card.programNameA, programName_->text());
    StoreFrequencyText(satFrequency_->text(), 0);
    // Clears the dialog's own flags first, since the lines below only ever set bits; without this
    // a box that was unchecked would stay set in the record.
    card.channelFlagsA &= kLncPower;
    StoreInputCombo(input_, 0);
    if (transparent_->isChecked()) card.channelFlagsA |= kTransparent;
    if (inverted_->isChecked()) card.channelFlagsA |= kInverted;
    if (!active_->isChecked()) card.channelFlagsA |= kOutputOff;
    QString inputRate = inputRate_->text();
    NormaliseSymbolRateText(inputRate);
    StoreInputSymbolRate(inputRate, 0, 0);
    card.codeRateA = CodeRateFromIndex(viterbi_->currentIndex());
    TextToBcd(outputFrequency_->text(), &card.outputFrequencyA[1], 0);
    GetChannelName(currentUnit, currentSlot, 0, 1);
    if (!StoreOutputSymbolRate(this, outputRate_, 0)) return 0;
    // The list position goes into the upper four bits, so index 3 becomes 0x30. No selection is -1
    // and is stored as 0.
    card.area43 = uint8_t(std::max(0, modulation_->currentIndex()) << 4);
    return 1;
}

// Puts the flag into the record straight away, so that a redraw by OnSelchangeModulation finds the
// box in the state the user chose.
void Karte_D_Dlg::OnTransparent() {
    CardRecord& card = CurrentCard();
    if (transparent_->isChecked()) {
        card.channelFlagsA |= kTransparent;
        ComputeTransparentSymbolRate(outputRate_);
        outputRate_->setEnabled(false);
    } else {
        card.channelFlagsA &= uint8_t(~kTransparent);
        // The computed entry has to go before index 3 is selected. With it still in front, index 3
        // would be "5,175" and not "6,900".
        if (outputRate_->count() > 4) outputRate_->removeItem(0);
        outputRate_->setCurrentIndex(3);
        outputRate_->setEnabled(true);
    }
}

void Karte_D_Dlg::OnSelchangeModulation() {
    // Stored before the redraw, because the computed rate depends on area43. The redraw also sets
    // the other controls back to what the record holds.
    CurrentCard().area43 = uint8_t(std::max(0, modulation_->currentIndex()) << 4);
    // Redrawn from the record, as the card family always did.
    if (transparent_->isChecked()) ShowCardRecord();
}

// Cards that OldCard does not recognise are asked through IdentifyCard, whose result is passed on.
// For old ones the version is worked out locally and cannot fail: 0xA5 in byte 12 gives card
// version 0x25.
bool Karte_D_Dlg::readIdentification(const uint8_t* image) {
    if (!OldCard(image)) return IdentifyCard();
    UnitIdentSlot& ident = g_project.unitIdent[currentUnit].cards[currentSlot];
    ident.hardwareVersion = 0x10;
    ident.cardVersion = uint8_t(image[12] - 0x80);
    return true;
}

// Compares the controls with what the installed card can do, and only for type 0x60. A card with
// 0x95 in byte 12 accepts an inverted spectrum but still refuses transparent mode. False means
// that the user has already seen the message.
bool Karte_D_Dlg::checkBeforeProgram(const uint8_t* installed) {
    if (installed[0] != 0x60) return true;
    const QString title = QStringLiteral("Plug-in card not programmed!");
    const unsigned icon = platform::MB_OK | platform::MB_ICONWARNING;
    if (installed[12] < 0x91 && (!active_->isChecked() || inverted_->isChecked())) {
        platform::MessageBox(
            QStringLiteral("The 'switch off' of the Output channel and\nthe switching of the "
                           "spectrum are only\n supported on the card version 1.10 or "
                           "higher!\n\nContinue with the other cards?"),
            title, icon);
        return false;
    }
    if (installed[12] < 0xB0 && transparent_->isChecked()) {
        platform::MessageBox(
            QStringLiteral(
                "The transparent data mode is only supported\non the card version 3.00 or higher!"),
            title, icon);
        return false;
    }
    return true;
}

// A different type in the record after the read is offered for take-over;
// declined, the plan keeps its type.
cards::CardSteps Karte_D_Dlg::ReadSteps() {
    // The record is read before the identification, because readIdentification decides from the
    // card type and byte 12 whether the card can be asked at all.
    return {
        {30, QStringLiteral("Reading the card parameters..."), [this] { return IdentifyUnit(); }},
        {70, {}, [this] { return ReadWholeCardOfferingTakeOver(); }},
        {80,
         {},
         [this] { return readIdentification(CurrentCard().bytes() + offsetof(CardRecord, cardType)); }},
        {100,
         {},
         [this] {
             // Both names are brought up to date before ShowCardRecord, so that the redraw shows
             // them.
             GetChannelName(currentUnit, currentSlot, 0, 1, project::StoreRecordBytes);
             TakeProgramNameFromSatDatabase(0, 1, project::StoreRecordBytes);
             ShowCardRecord();
             return true;
         }},
    };
}

cards::CardSteps Karte_D_Dlg::ProgramSteps() {
    // The order carries the logic: the controls are stored before the installed card is examined,
    // and installed_ is handed to the type check before the version step reads it. The telegram
    // comes after all refusals.
    return {
        {-1, {}, [this] { return !AsksWritePassword() || AskProjectPassword(this); }},
        {20, QStringLiteral("Programming the card parameters..."), [this] { return IdentifyUnit(); }},
        {30, {}, [this] { return RemoteSupply(); }},
        {-1,
         {},
         [this] {
             // A refused output symbol rate has been reported; the stored one
             // is programmed.
             StoreControls();
             return true;
         }},
        {45, {}, [this] { return RefuseOtherInstalledType(installed_); }},
        {55,
         {},
         [this] {
             // The version is shown before the check, so the user can see it beside a message that
             // asks for a higher one.
             if (!readIdentification(installed_)) return false;
             ShowVersion();
             return checkBeforeProgram(installed_);
         }},
        {60, QStringLiteral("The parameters are stored!"),
         [this] {
             if (bus::SendTelegram(0x03, unit_, slot_, nullptr, Header().busAddress[unit_]) != bus::kResultOk)
                 return false;
             bus::WaitInterruptible(3000);
             return true;
         }},
        {85, QStringLiteral("The card is restarted!"),
         [this] {
             // A second wait, on top of the one after the telegram, gives the card time to restart
             // before the last step reads it.
             bus::WaitInterruptible(3000);
             return true;
         }},
        {100,
         {},
         [this] {
             // Reads the card back, so the dialog ends up showing the record as read after
             // programming and not just what was typed.
             if (!ReadWholeCard()) return false;
             ShowCardRecord();
             return true;
         }},
    };
}
