/*
 * Shows the two inputs of a card in two equal groups of controls, in_[0] and in_[1], and writes
 * them back to the card record. OnSetActive and showInput fill the controls from the record,
 * OnKillActive and storeInput store them; a change of tuner mode or frontend runs both in turn, so
 * the layout follows the stored values. The upper nibble of the tuner kind decides what shows: 0
 * is DVB-C, 1 DVB-T, 2 DVB-T2, while type 0x9C has ASI inputs and no tuner controls. OnInitPage
 * has to fill the channel and guard lists before showInput selects in them.
 */
#include "cards/quad/karte_quad_sf_m_input.h"

#include "cards/card_helpers.h"
#include "cards/filter_list_helpers.h"
#include "cards/quad/quad_sf_fields.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/channel_table.h"
#include "project/decoder_record.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "unit/measure/bitfehler_multi_dlg.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace project;
using namespace quad_sf;

namespace {

// Control numbers of one input. The ON-ID field has no member here because the constructor gives
// it tsId + 1, so 1301 and 1303 are taken as well.
struct Ids {
    int name, tsId, tuner, channel, frequency, symbolRate, neighbour, bandwidth, fft, fftLabel, guard,
        rateLabel, status, frontend, remote, quality, idFormat;
};
// Filled by position: a member added to Ids needs its number at the same place in both rows, or
// the numbers after it shift to other controls.
constexpr Ids kIds[2] = {
    {2408, 1300, 2392, 2393, 2417, 2396, 2401, 2414, 2395, 2399, 2397, 2400, 1765, 1761, 2423, 1759, 1690},
    {2416, 1302, 2405, 2406, 2407, 2403, 2409, 2415, 2411, 2410, 2413, 2402, 1714, 1764, 2424, 1762, 1691},
};
// Card record fields of input A and B.
constexpr int kName[2] = {0, 806};
// Offset of the high BCD byte; the low byte lies one before it. Name and frequency of input B lie
// 806 bytes after those of A, but the fields below only 802, so B cannot be reached with one
// common offset.
constexpr int kFrequencyHigh[2] = {28, 834};
// The rate is stored as a word, so it covers the bandwidth byte that follows it: clearing the rate
// of a cable input clears its bandwidth too.
constexpr int kRate[2] = {40, 842};
constexpr int kBandwidth[2] = {41, 843};
constexpr int kSearch[2] = {42, 844};

// Upper nibble: tuner mode. Lower nibble: receiver kind. Values above 15 are therefore
// terrestrial, for example 0x15 for DVB-T and 0x25 for DVB-T2, while 0x05 is cable.
uint8_t Kind(int x) {
    return E()[72 + x];
}

QString FieldName(int x) {
    return platform::FieldText(reinterpret_cast<const char*>(R() + kName[x]), 21);
}

// The channel-table row whose centre frequency is the input's frequency, or -1.
int RowOfFrequency(int x) {
    // The table keeps the high byte first, the record keeps it last, so the two bytes are compared
    // crosswise. Rows labelled "----" are skipped even when the frequency fits, because they name
    // no channel to select.
    const uint8_t high = R()[kFrequencyHigh[x]];
    const uint8_t low = R()[kFrequencyHigh[x] - 1];
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[std::size_t(i)];
        if (row.centreBcd[0] == high && row.centreBcd[1] == low &&
            platform::FieldText(row.label2, sizeof row.label2) != QLatin1String("----"))
            return i;
    }
    return -1;
}

// An unknown text falls back to the last entry, which in the channel list is the one for a
// frequency typed by hand. In an empty list the index becomes -1, nothing chosen.
void SelectText(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    combo->setCurrentIndex(index >= 0 ? index : combo->count() - 1);
}

} // namespace

Karte_Quad_SF_M_Input::Karte_Quad_SF_M_Input(QWidget* parent) : CardPage(284, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    for (int x = 0; x < 2; ++x) {
        const Ids& n = kIds[x];
        Input& in = in_[x];
        in.group = new QGroupBox(x ? QStringLiteral("Input B") : QStringLiteral("Input A"), this);
        auto* g = new QGridLayout(in.group);
        in.name = Numbered(new QLineEdit(in.group), n.name);
        in.name->setMaxLength(20);
        in.tsId = Numbered(new QLineEdit(in.group), n.tsId);
        in.onId = Numbered(new QLineEdit(in.group), n.tsId + 1);
        in.idFormat = Numbered(new QPushButton(QStringLiteral("hex."), in.group), n.idFormat);
        in.idFormat->setAccessibleName(x ? QStringLiteral("ID format B") : QStringLiteral("ID format A"));
        in.tuner = Numbered(new QComboBox(in.group), n.tuner);
        in.channel = Numbered(new QComboBox(in.group), n.channel);
        in.frequency = Numbered(new QLineEdit(in.group), n.frequency);
        in.frequency->setMaxLength(5);
        // Room for five digits and the comma.
        for (QLineEdit* e : {in.tsId, in.onId, in.frequency})
            e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000,")) + 12);
        in.symbolRate = Numbered(new QLineEdit(in.group), n.symbolRate);
        in.neighbour = Numbered(new QLineEdit(in.group), n.neighbour);
        in.neighbour->setAccessibleName(QStringLiteral("Symbol rate B"));
        in.bandwidth = Numbered(new QComboBox(in.group), n.bandwidth);
        in.fft = Numbered(new QComboBox(in.group), n.fft);
        in.guard = Numbered(new QComboBox(in.group), n.guard);
        in.remote = Numbered(new QCheckBox(QStringLiteral("Remote supply (5V)"), in.group), n.remote);
        in.frontend = Numbered(new QCheckBox(QStringLiteral("Frontend active"), in.group), n.frontend);
        in.quality = Numbered(new QPushButton(QStringLiteral("Check signal quality"), in.group), n.quality);
        status_[x] = Numbered(new CLabel(in.group), n.status);
        status_[x]->setAccessibleName(x ? QStringLiteral("Status B") : QStringLiteral("Status A"));

        int r = 0;
        AddLabelledRow(g, r++, QStringLiteral("Program packet:"), in.name, in.group, 3);
        AddLabelledRow(g, r, QStringLiteral("TS-ID:"), in.tsId, in.group);
        g->addWidget(LabelFor(QStringLiteral("ON-ID:"), in.onId, in.group), r, 2);
        g->addWidget(in.onId, r, 3);
        g->addWidget(in.idFormat, r++, 4);
        QLabel* tunerLabel = LabelFor(QStringLiteral("Tuner mode:"), in.tuner, in.group);
        g->addWidget(tunerLabel, r, 0);
        g->addWidget(in.tuner, r++, 1);
        QLabel* channelLabel = LabelFor(QStringLiteral("Channel:"), in.channel, in.group);
        g->addWidget(channelLabel, r, 0);
        g->addWidget(in.channel, r, 1);
        QLabel* frequencyLabel = LabelFor(QStringLiteral("Frequency:"), in.frequency, in.group);
        g->addWidget(frequencyLabel, r, 2);
        g->addWidget(in.frequency, r++, 3);
        in.rateLabel =
            Numbered(LabelFor(QStringLiteral("Symbol rate:"), in.symbolRate, in.group), n.rateLabel);
        g->addWidget(in.rateLabel, r, 0);
        g->addWidget(in.symbolRate, r, 1);
        // Symbol rate and bandwidth share the cell in column 1 of this row. That works because
        // showInput makes only one of them visible, by the tuner kind.
        g->addWidget(in.neighbour, r, 2);
        g->addWidget(in.bandwidth, r++, 1);
        in.fftLabel = Numbered(LabelFor(QStringLiteral("Modulation:"), in.fft, in.group), n.fftLabel);
        g->addWidget(in.fftLabel, r, 0);
        g->addWidget(in.fft, r++, 1);
        in.guardLabel = LabelFor(QStringLiteral("Guard interval:"), in.guard, in.group);
        g->addWidget(in.guardLabel, r, 0);
        g->addWidget(in.guard, r++, 1);
        g->addWidget(in.remote, r++, 0, 1, 3);
        g->addWidget(in.frontend, r, 0, 1, 2);
        g->addWidget(in.quality, r++, 2, 1, 3);
        g->addWidget(status_[x], r++, 0, 1, 5);
        // The tuner combo itself is not in this list: on ASI inputs it stays visible with "ASI" as
        // its one entry.
        in.tunerControls = {channelLabel,  in.channel,   frequencyLabel, in.frequency, in.rateLabel,
                            in.symbolRate, in.neighbour, in.bandwidth,   in.fftLabel,  in.fft,
                            in.guardLabel, in.guard,     in.remote};
        row->addWidget(in.group);

        // The signals activated and clicked come only from the user, not from setCurrentIndex or
        // setChecked. The handlers can therefore refill the controls without calling themselves
        // again.
        connect(in.tuner, &QComboBox::activated, this, &Karte_Quad_SF_M_Input::OnTunerModeChanged);
        connect(in.channel, &QComboBox::activated, this, [this, x] { OnChannelChosen(x); });
        connect(in.frontend, &QCheckBox::clicked, this, [this, x] { OnFrontendSwitched(x); });
        connect(in.idFormat, &QPushButton::clicked, this, &Karte_Quad_SF_M_Input::OnToggleIdFormat);
        connect(in.quality, &QPushButton::clicked, this, [this, x] {
            Bitfehler_Multi_Dlg dialog(this);
            dialog.input = x;
            dialog.DoModal();
            refreshPending = true;
        });
    }
    layout->addLayout(row);
    errorInfo_ = AddErrorInfoRow(this, layout, false);
}

void Karte_Quad_SF_M_Input::OnInitPage() {
    refreshPending = false;
    for (int x = 0; x < 2; ++x) {
        Input& in = in_[x];
        in.channel->clear();
        FillOutputChannelCombo(in.channel, 0);
        in.guard->clear();
        FillGuardIntervalCombo(in.guard);
        FillBandwidthCombo(in.bandwidth, 0);
        // Nothing chosen until a terrestrial input shows its bandwidth: an
        // input switched from cable stores 8 MHz.
        in.bandwidth->setCurrentIndex(-1);
    }
}

// Draws one input from the record in three steps: which controls show, what they contain, and
// which can be edited. The tuner list must already be filled by OnSetActive, or setCurrentIndex
// has no entry to select.
void Karte_Quad_SF_M_Input::showInput(int x) {
    Input& in = in_[x];
    const uint8_t t = Type();
    const uint8_t k = Kind(x);
    const bool asi = t == 0x9C;
    const bool terrestrial = k > 15;
    // All tuner controls are switched together first; the branches below then hide those that do
    // not fit the kind. In the other order this loop would show them again.
    for (QWidget* w : in.tunerControls)
        w->setVisible(!asi);
    if (!asi) {
        in.rateLabel->setText(terrestrial ? QStringLiteral("Bandwidth:") : QStringLiteral("Symbol rate:"));
        in.symbolRate->setVisible(!terrestrial);
        in.neighbour->setVisible(!terrestrial);
        in.bandwidth->setVisible(terrestrial);
        in.fft->clear();
        if (terrestrial) {
            in.fftLabel->setText(QStringLiteral("FFT-Mode:"));
            in.fft->addItems({QStringLiteral("2k"), QStringLiteral("8k"), QStringLiteral("auto")});
        } else {
            in.fftLabel->setText(QStringLiteral("Modulation:"));
            FillModulationCombo(in.fft);
        }
        in.guardLabel->setVisible(terrestrial);
        in.guard->setVisible(terrestrial);
        in.remote->setVisible(terrestrial);
    }
    in.name->setText(FieldName(x));
    // An upper nibble above 2 is shown as DVB-T2, so the index stays inside the three entries.
    in.tuner->setCurrentIndex(asi ? 0 : std::min(k >> 4, 2));
    const int row = RowOfFrequency(x);
    if (row >= 0)
        SelectText(in.channel, platform::FieldText(channelTable[std::size_t(row)].label2, 6));
    else
        in.channel->setCurrentIndex(in.channel->count() - 1);
    // The BCD bytes give four digits in steps of 0,1 MHz: high 0x47 and low 0x40 become "474,0".
    char digits[5];
    BcdToDigits(R()[kFrequencyHigh[x]], R()[kFrequencyHigh[x] - 1], digits);
    in.frequency->setText(QString::fromLatin1(digits, 3) + QLatin1Char(',') + QLatin1Char(digits[3]));
    const uint16_t mode = EWord(ModeWord(x));
    if (!asi && terrestrial) {
        // Kinds 32 to 47 are DVB-T2, whose bandwidth list differs. The list is refilled before the
        // selection, which goes by text because the same width can stand at another index.
        FillBandwidthCombo(in.bandwidth, k >= 32 && k < 48);
        // Three bits from bit 3 up hold the width. A byte of 0x18 gives code 3, 7 MHz; a cleared
        // byte gives code 0 and falls to 8 MHz. storeInput writes the same codes, with 2 for 8
        // MHz.
        const int code = (R()[kBandwidth[x]] >> 3) & 0x07;
        SelectText(in.bandwidth, code == 3   ? QStringLiteral("7 MHz")
                                 : code == 4 ? QStringLiteral("6 MHz")
                                 : code == 5 ? QStringLiteral("5 MHz")
                                             : QStringLiteral("8 MHz"));
        const bool t2 = (k & 0xF0) == 0x20;
        in.fftLabel->setVisible(!t2);
        in.fft->setVisible(!t2);
        in.guardLabel->setVisible(!t2);
        in.guard->setVisible(!t2);
        // FFT mode and guard interval are not read from the record. They show fixed entries, here
        // "auto", and stay disabled below.
        in.fft->setCurrentIndex(2);
        in.guard->setCurrentIndex(4);
        in.remote->setChecked(mode & 0x04);
    } else if (!asi) {
        in.symbolRate->setText(QStringLiteral("auto"));
        in.neighbour->setText(QStringLiteral("auto"));
        in.fftLabel->setVisible(true);
        in.fft->setVisible(true);
    }
    const bool on = mode & 0x01;
    in.frontend->setChecked(on);
    // The frontend box is left out of all these lists: it has to stay usable so that an inactive
    // input can be switched on again.
    for (QWidget* w :
         std::initializer_list<QWidget*>{in.name, in.channel, in.bandwidth, in.remote, in.quality})
        w->setEnabled(on);
    // The decoder cards learn their identities from the stream: shown only.
    const bool decoder = IsTerrestrialDecoderType(t);
    for (QWidget* w : std::initializer_list<QWidget*>{in.tsId, in.onId, in.idFormat})
        w->setEnabled(on && !decoder);
    // Only the last channel entry, the free one, lets the user type a frequency; with a named
    // channel the table supplies it.
    in.frequency->setEnabled(on && in.channel->currentIndex() == in.channel->count() - 1);
    in.tuner->setEnabled(on && !asi);
    for (QWidget* w : std::initializer_list<QWidget*>{in.symbolRate, in.neighbour, in.fft, in.guard})
        w->setEnabled(false);
}

// Tuner lists depend on the card type and are rebuilt on each activation. This has to come before
// showInput, which selects in them.
void Karte_Quad_SF_M_Input::OnSetActive() {
    const uint8_t t = Type();
    for (Input& in : in_) {
        in.tuner->clear();
        if (t == 0x9C)
            in.tuner->addItem(QStringLiteral("ASI"));
        else
            in.tuner->addItems({QStringLiteral("DVB-C"), QStringLiteral("DVB-T"), QStringLiteral("DVB-T2")});
    }
    showIds();
    UpdateIdFormatButtons(this);
    showInput(0);
    showInput(1);
}

void Karte_Quad_SF_M_Input::showIds() {
    for (int x = 0; x < 2; ++x)
        ShowChannelIds(x, in_[x].tsId, in_[x].onId);
}

// The decoder types tune only 47,0-870,0 MHz; an inactive input is not checked.
bool Karte_Quad_SF_M_Input::checkFrequency(int x) const {
    const Input& in = in_[x];
    // Passes at once unless the sheet asked for the check, the type is a decoder and the frontend
    // is on.
    if (!frequencyCheck || !IsTerrestrialDecoderType(Type()) || !in.frontend->isChecked()) return true;
    QString text = in.frequency->text();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const double f = platform::AtofC(text.toStdString());
    return FrequencyInRange(f, false, x);
}

// Stores one input and returns false if its frequency is refused. Name, tuner kind and frontend
// bit are written by then, while frequency, bandwidth and search fields keep their old values.
bool Karte_Quad_SF_M_Input::storeInput(int x) {
    Input& in = in_[x];
    platform::SetFieldText(reinterpret_cast<char*>(R() + kName[x]), 21, in.name->text().left(20));
    const int tuner = std::max(in.tuner->currentIndex(), 0);
    // The tuners of these cards are cable/terrestrial receivers, low nibble 5
    // as the card reports it; a record never read would otherwise keep 0 there,
    // and the card is told no mode with another nibble.
    const uint8_t t = Type();
    const int kind = t == 0x9A || t == 0x9B ? 0x05 : E()[72 + x] & 0x0F;
    // Mode and receiver nibble are joined: DVB-T2, index 2, on a 0x9A card gives 0x25.
    E()[72 + x] = uint8_t(kind | (tuner << 4));
    // Bits 4 to 7 of the mode word are kept, the rest is rebuilt from the boxes. A word of 0x35
    // with the frontend off becomes 0x30.
    uint16_t mode = uint16_t((EWord(ModeWord(x)) & 0xF0) | (in.frontend->isChecked() ? 1 : 0));
    SetEWord(ModeWord(x), mode);
    if (!checkFrequency(x)) return false;
    StoreOutputFrequency(in.frequency->text(), x);
    // Kind reads the byte stored a few lines above, so the branch follows the mode just chosen and
    // not the earlier one.
    if (Kind(x) > 15) {
        const QString text = in.bandwidth->currentText();
        // Without a selection, as after a switch from cable, the text is empty and counts as 8
        // MHz.
        const QChar first = text.isEmpty() ? QChar(u'8') : text[0];
        const int code = first == u'5' ? 5 : first == u'6' ? 4 : first == u'7' ? 3 : 2;
        R()[kBandwidth[x]] = uint8_t(code << 3);
        if (in.remote->isChecked()) mode |= 0x04;
    } else {
        SetRWord(kRate[x], 0);
        R()[kSearch[x]] = 0;
    }
    SetEWord(ModeWord(x), mode);
    return true;
}

int Karte_Quad_SF_M_Input::OnKillActive() {
    for (int x = 0; x < 2; ++x)
        StoreChannelIds(x, in_[x].tsId, in_[x].onId, true);
    // If input A is refused, input B is not stored by this call. The identities of both were
    // already stored in the loop above.
    return storeInput(0) && storeInput(1) ? 1 : 0;
}

// Storing comes first because OnSetActive redraws from the record; without it the new mode would
// be replaced by the stored one.
void Karte_Quad_SF_M_Input::OnTunerModeChanged() {
    OnKillActive();
    OnSetActive();
}

// Takes frequency and bandwidth from the channel table into the controls only. The record changes
// when the page is stored.
void Karte_Quad_SF_M_Input::OnChannelChosen(int x) {
    Input& in = in_[x];
    if (in.channel->currentIndex() == in.channel->count() - 1) {
        in.frequency->setEnabled(true);
        return;
    }
    in.frequency->setEnabled(false);
    const QString label = in.channel->currentText();
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[std::size_t(i)];
        if (platform::FieldText(row.label2, 6) != label) continue;
        in.frequency->setText(platform::FieldText(row.centreText, 6));
        // The mode comes from the record, which OnTunerModeChanged has already brought up to date.
        // Cable inputs have no bandwidth to set.
        const int mode = Kind(x) >> 4;
        // The bandwidth by its text: lists with "5 MHz" first would shift an index.
        if (mode == 1 || mode == 2)
            SelectText(in.bandwidth,
                       row.centreBcd[0] >= 0x30 ? QStringLiteral("8 MHz") : QStringLiteral("7 MHz"));
        break;
    }
}

// Switching off needs the user's consent on cards that keep filters. If it is refused the box is
// ticked again and nothing is stored.
void Karte_Quad_SF_M_Input::OnFrontendSwitched(int x) {
    // The decoder cards keep no filters of their inputs.
    if (!in_[x].frontend->isChecked() && !IsTerrestrialDecoderType(Type()) && !ConfirmFrontendOff(x, 2)) {
        in_[x].frontend->setChecked(true);
        return;
    }
    OnKillActive();
    OnSetActive();
}

void Karte_Quad_SF_M_Input::OnToggleIdFormat() {
    // The fields are stored before the format flips, since their text is still written in the old
    // one. showIds then writes the same identities in the new format.
    for (int x = 0; x < 2; ++x)
        StoreChannelIds(x, in_[x].tsId, in_[x].onId, false);
    idFormatHex = idFormatHex ? 0 : 1;
    showIds();
    UpdateIdFormatButtons(this);
}

void Karte_Quad_SF_M_Input::ShowTunerStatus() {
    // The prefix is needed: without it the name would find this member function, which takes no
    // arguments.
    cards::ShowTunerStatus(status_[0], status_[1]);
}
