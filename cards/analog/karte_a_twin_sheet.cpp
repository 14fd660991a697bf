/*
 * Moves the record of a two- or four-channel modulator card into its tabs and back, and supplies
 * the steps that read and program the card. The card type, asked again in nearly every method,
 * selects the byte layout and the controls that apply. Showing goes channel by channel, while
 * StorePages writes the whole record in a fixed order, because type 0x58 packs two more channels
 * into bytes that the other types use differently. ServeRequests, called repeatedly, lets the
 * second channel of a pair follow the output of the first. Reading completes names and labels
 * after the record has arrived, and programming first checks that the hardware fits the OIRT flag.
 */
#include "cards/analog/karte_a_twin_sheet.h"

#include "cards/analog/analog_fields.h"
#include "cards/analog/karte_a_twin_page.h"
#include "cards/card_exchange.h"
#include "cards/card_helpers.h"
#include "cards/current_card.h"
#include "link/card_chains_analog.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_texts.h"
#include "project/card_type_set.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace project;

namespace {

constexpr CardFrameControls kFrame{1253, 1252, 1103, 1104, 1251, 1250, 0, 0, 0};

constexpr TypeSet kSatellite{0x50, 0x55, 0x57}; // satellite input, timed switching
constexpr TypeSet kNamed{0x53, 0x56, 0x58};     // program names typed, no satellite input

// Channel A and channel B of the two-channel layout.
struct ChannelBytes {
    // Byte offsets into the card record; a frequency field is named by its first byte.
    int name, label, input, flags, carrier1, carrier2, audio, deviation, output, inputIndex;
};
// B is not simply A moved by 806: that holds up to the deviation byte (35 to 841), but the output
// and the input index lie 812 higher (36 to 848, 38 to 850).
constexpr ChannelBytes kAB[2] = {{0, 21, 27, 29, 30, 32, 34, 35, 36, 38},
                                 {806, 827, 833, 835, 836, 838, 840, 841, 848, 850}};
// The four channels of 0x58 (1A, 1B, 2A, 2B) in the bytes of the two-channel layout.
struct Channel58 {
    int name, label, output, onOff, audio, pair;
};
// 1A and 2A use the name, label and output places of A and B. 1B and 2B have their output and
// switches in bytes 30 to 33 and 836 to 839, which hold sound carriers on the two-channel cards.
// Code that writes carriers through kAB must therefore not run for 0x58.
constexpr Channel58 k58[4] = {{0, 21, 36, 29, 34, 397},
                              {46, 67, 32, 30, 31, 399},
                              {806, 827, 848, 835, 840, 402},
                              {852, 873, 838, 836, 837, 404}};

using cards::current::Bytes;
using cards::current::Current;
using cards::current::Type;

QString Text(int at, int size = 21) {
    return platform::FieldText(reinterpret_cast<const char*>(Bytes() + at), size_t(size));
}
// The cut at 20 characters leaves one byte spare in the usual 21-byte field; for the 5-byte labels
// the size passed on is the limit.
void SetText(int at, const QString& text, int size = 21) {
    platform::SetFieldText(reinterpret_cast<char*>(Bytes() + at), size_t(size), text.left(20));
}

// Accepts a comma or a point as decimal sign: "471,3" becomes 471.3.
double Mhz(const QString& text) {
    QByteArray t = platform::ToCp1252(text.trimmed());
    t.replace(',', '.');
    return platform::AtofC(std::string_view(t.constData(), size_t(t.size())));
}

QString MhzText(double mhz) {
    QString text = QString::asprintf("%.1f", mhz);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

// Bits 2 and 3 both read as "Joint stereo", and anything from 4 up as "Automatic". As ModeBits
// writes only 0, 1, 2 or 4, a stored 3 comes back as 2.
int ModeIndex(int bits) {
    return bits == 0 ? 0 : bits == 1 ? 1 : bits <= 3 ? 2 : 3;
}

// Inverse of ModeIndex; no selection (-1) counts as mono.
uint8_t ModeBits(int index) {
    return index == 1 ? 1 : index == 2 ? 2 : index == 3 ? 4 : 0;
}

// "hh:mm" of the switch time: hours at `at` + 1, minutes at `at`.
QString TimeText(int at) {
    // The bytes are BCD, so printing them in hex gives the decimal digits: 0x08 and 0x30 read
    // "08:30".
    const uint8_t* r = Bytes();
    return QString::asprintf("%02X:%02X", r[at + 1], r[at]);
}

void StoreTime(const QString& text, int at) {
    QByteArray t = platform::ToCp1252(text);
    t.replace(":", "");
    // A one-digit hour needs its zero, or the digits would slip by one place. "8:30" becomes
    // "830", then "0830", and is packed as 0x08 0x30: the hour goes to at + 1, the minutes to at.
    if (t.size() < 4) t.prepend('0');
    uint8_t packed[2] = {};
    DigitsToBcd(t, packed);
    Bytes()[at + 1] = packed[0];
    Bytes()[at] = packed[1];
}

} // namespace

// The card type at this moment fixes the number of tabs, so the sheet has to be built for the card
// it will show.
Karte_A_TWIN_Sheet::Karte_A_TWIN_Sheet(QWidget* parent) : AnalogTwinSheet(168, parent, kFrame) {
    const uint8_t t = Type();
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    oirt_ = Numbered(new QCheckBox(QStringLiteral("New OIRT-Hardware (Version >= 40.xx)"), this), 2469);
    oirt_->setAccessibleName(oirt_->text());
    layout->addWidget(oirt_);
    PlaceSheet(layout);
    AddCardControls(layout);
    connect(oirt_, &QCheckBox::clicked, this, &Karte_A_TWIN_Sheet::OnOirtHardware);

    const int count = t == 0x58 ? 4 : 2;
    static const char* const kTabs4[] = {"Channel 1A", "Channel 1B", "Channel 2A", "Channel 2B"};
    static const char* const kTabs2[] = {"Channel A", "Channel B"};
    // Channel pages are added before the options page, so the tab index equals the channel index.
    // SetActivePage, ActivePage and the bounds checks against channels_.size() rely on it.
    for (int c = 0; c < count; ++c) {
        auto* page = new Karte_A_Twin_Page;
        channels_.push_back(page);
        AddPage(page, QString::fromLatin1(count == 4 ? kTabs4[c] : kTabs2[c]));
    }
    if (kSatellite.Has(t)) {
        options_ = new Karte_A_Twin_Page_opt;
        AddPage(options_, QStringLiteral("Options"));
    }
}

Karte_A_Twin_Page* Karte_A_TWIN_Sheet::ChannelPage(int channel) const {
    return channel >= 0 && channel < int(channels_.size()) ? channels_[size_t(channel)] : nullptr;
}

// The lists have to be filled before a record is shown, since showChannel selects entries by
// position and by text.
void Karte_A_TWIN_Sheet::OnInitDialog() {
    for (Karte_A_Twin_Page* page : channels_)
        page->FillCombos();
    CreatePages(0);
    ShowVersion();
}

void Karte_A_TWIN_Sheet::ShowCardRecord() {
    for (int c = 0; c < int(channels_.size()); ++c)
        showChannel(c);
    showOptions();
    showAllStatus();
}

// Shows one channel and sets which rows are visible or locked for the card type. It runs again
// after a read or an OIRT change, so it sets each state anew and does not build on the last one.
void Karte_A_TWIN_Sheet::showChannel(int c) {
    Karte_A_Twin_Page* p = channels_[size_t(c)];
    const uint8_t t = Type();
    const uint8_t* r = Bytes();
    const bool four = t == 0x58;
    // Bit 0 of byte 320 marks the OIRT hardware and counts for 0x58 alone; it brings up the
    // sound-carrier pair rows.
    const bool oirt = four && (r[320] & 1);
    oirt_->setVisible(four);
    if (four) oirt_->setChecked(r[320] & 1);
    p->ShowSoundCarrierChoice(oirt);

    const bool named = kNamed.Has(t);
    // Typed names go into the edit field, the others into a label. The two widget classes share no
    // setText, so the name is set through the "text" property that both have.
    p->SetRowVisible(1270, named);
    p->SetRowVisible(1254, !named);
    const QString name = Text(four ? k58[c].name : kAB[c].name);
    (named ? static_cast<QWidget*>(p->typedName) : p->programName)->setProperty("text", name);

    // Unlocked first, because the branches below only lock; otherwise a lock left from an earlier
    // showing would remain.
    for (QWidget* w : {static_cast<QWidget*>(p->satFrequency), static_cast<QWidget*>(p->input),
                       static_cast<QWidget*>(p->carrier1), static_cast<QWidget*>(p->carrier2),
                       static_cast<QWidget*>(p->bandwidth), static_cast<QWidget*>(p->deemphasis),
                       static_cast<QWidget*>(p->deviation)})
        w->setEnabled(true);
    const QString label = Text(four ? k58[c].label : kAB[c].label, 5);
    // The frequency belongs to the chosen channel and can be typed only when that channel is
    // "free" or the service controls are on. Type 0x56 locks it in any case.
    p->outputFrequency->setEnabled(serviceControls || label == QLatin1String("free"));
    if (t == 0x56) p->outputFrequency->setEnabled(false);

    const bool channelInput = t == 0x56;
    p->SetRowVisible(1255, !channelInput);
    p->SetRowVisible(1423, channelInput);
    p->SetRowVisible(1421, channelInput);
    if (named) {
        for (QWidget* w : {static_cast<QWidget*>(p->satFrequency), static_cast<QWidget*>(p->input),
                           static_cast<QWidget*>(p->carrier1), static_cast<QWidget*>(p->carrier2),
                           static_cast<QWidget*>(p->bandwidth), static_cast<QWidget*>(p->deemphasis)})
            w->setEnabled(false);
    } else {
        // kAB has two rows. The four-channel type is in kNamed and takes the branch above, so c is
        // 0 or 1 here.
        const ChannelBytes& ch = kAB[c];
        p->satFrequency->setText(GetChannelFrequencyText(c));
        SelectInputCombo(p->input, c);
        p->carrier1->setText(analog::CarrierText(r + ch.carrier1));
        p->carrier2->setText(analog::CarrierText(r + ch.carrier2));
        p->bandwidth->setCurrentIndex(analog::BandwidthIndex(r[ch.audio]));
        p->deemphasis->setCurrentIndex(analog::DeemphasisIndex(r[ch.audio]));
    }
    if (channelInput) {
        p->channelFrequency->setText(analog::TenthsText(r + kAB[c].input));
        analog::ShowChannelChoice(p->inputChannel, p->channelFrequency, r + kAB[c].input);
    }

    // On 0x58 only 1A and 2A offer a channel list; 1B and 2B follow them and show their channel as
    // text.
    const bool leading = four && (c == 0 || c == 2);
    p->SetRowVisible(1424, leading);
    p->SetRowVisible(1266, !leading);
    p->outputLabel->setText(label);
    if (leading) {
        // A label that is not in the list gives -1 and clears the selection; followLeadingChannel
        // then leaves the following channel alone.
        p->outputChannel->setCurrentIndex(p->outputChannel->findText(label));
        if (c == 2 && p->outputChannel->currentIndex() == p->outputChannel->count() - 1)
            p->outputFrequency->setEnabled(true);
    }

    const int output = four ? k58[c].output : kAB[c].output;
    p->outputFrequency->setText(analog::TenthsText(r + output));
    if (channelInput) {
        p->active->setChecked(false);
        p->active->setEnabled(false);
        p->audioMode->setEnabled(false);
    } else {
        // The bit 0x10 means switched off, so a clear bit ticks "active".
        const uint8_t onOff = r[four ? k58[c].onOff : kAB[c].flags];
        const uint8_t audio = r[four ? k58[c].audio : kAB[c].audio];
        p->active->setEnabled(true);
        p->audioMode->setEnabled(true);
        p->active->setChecked(!(onOff & 0x10));
        // The audio byte also carries bandwidth and deemphasis, so the mode bits are masked out
        // before the lookup.
        p->audioMode->setCurrentIndex(ModeIndex(audio & (four && c != 3 ? 0x03 : 0x07)));
    }

    if (named)
        p->deviation->setEnabled(false);
    else
        p->deviation->setCurrentIndex(analog::DeviationIndex(p->deviation->count(), r[kAB[c].deviation]));

    p->SetRowVisible(1265, t == 0x57);
    if (t == 0x57) {
        // Both channels share this one bit in byte 29: set means "No", clear means "Yes". Only
        // channel A can change it; B shows the same value.
        p->rfFilter->setCurrentIndex((r[29] & 0x40) ? 0 : 1);
        p->rfFilter->setEnabled(c == 0);
    }
    p->level->setVisible(t == 0x57 || four);
    if (oirt) showSoundCarrierPair(c);
}

// An unknown first byte shows as 6,500 and an unknown second byte as 6,258. The next store then
// writes 0x65 and 0x62 in their place.
void Karte_A_TWIN_Sheet::showSoundCarrierPair(int c) {
    Karte_A_Twin_Page* p = channels_[size_t(c)];
    const uint8_t* pair = Bytes() + k58[c].pair;
    p->pairFirst->setCurrentIndex(pair[0] == 0x55 ? 0 : 1);
    p->pairSecond->setCurrentIndex(pair[1] == 0x57 ? 0 : pair[1] == 0x67 ? 2 : 1);
}

// Must match showSoundCarrierPair: 5,500 with 5,742 is stored as 0x55 0x57, and 6,500 with 6,742
// as 0x65 0x67.
void Karte_A_TWIN_Sheet::storeSoundCarrierPair(int c) {
    Karte_A_Twin_Page* p = channels_[size_t(c)];
    uint8_t* pair = Bytes() + k58[c].pair;
    pair[0] = p->pairFirst->currentIndex() == 0 ? 0x55 : 0x65;
    const int second = p->pairSecond->currentIndex();
    pair[1] = second == 0 ? 0x57 : second == 2 ? 0x67 : 0x62;
}

void Karte_A_TWIN_Sheet::showOptions() {
    if (!options_) return;
    const uint8_t* r = Bytes();
    options_->switching->setChecked(r[254] & 1);
    // Needed because setChecked does not emit clicked, so the time fields would keep their former
    // state.
    options_->EnableSwitchTimes();
    options_->time1->setText(TimeText(255));
    options_->time2->setText(TimeText(257));
    // Values from 1 to 999 are shown as a plain number, without leading zeros; zero and four-digit
    // values go through the binder's BCD text.
    const int frequency = BcdBytesToInt(r[260], r[259]);
    options_->satFrequency->setText(frequency >= 1 && frequency <= 999
                                        ? QString::number(frequency)
                                        : cards::FieldBinder::BcdText(r + 259, 4, 0));
}

void Karte_A_TWIN_Sheet::showStatus(int c) {
    Karte_A_Twin_Page* p = channels_[size_t(c)];
    if (Type() != 0x58) {
        if (c < 2) cards::ShowChannelStatus(unit_, slot_, c, p->statusCode, p->statusState, p->statusAdvice);
        return;
    }
    // Four channels share the two status bytes, a nibble each.
    if (!status::IsRead(unit_, slot_, c == 0 ? 0 : 1)) return;
    // 1A and 1B share the first status byte, 2A and 2B the second.
    const uint8_t s = unit_status::StatusByte(unit_, slot_, c < 2 ? 0 : 1);
    // The description is given the nibble in the upper half. The first channel of a pair has the
    // lower nibble, which is shifted up; the second has the upper one. With 0x3A, 1A gets 0xA0 and
    // 1B gets 0x30.
    const uint8_t nibble = c % 2 == 0 ? uint8_t(s << 4) : uint8_t(s & 0xF0);
    QString code, advice, state;
    DescribeCardStatus(nibble, Type(), 0, code, advice, state);
    p->statusCode->setText(code);
    p->statusState->setText(state);
    p->statusAdvice->setText(advice);
}

void Karte_A_TWIN_Sheet::showAllStatus() {
    for (int c = 0; c < int(channels_.size()); ++c)
        showStatus(c);
}

// Returns false after a refused sound carrier of `c` (0 A, 1 B).
bool Karte_A_TWIN_Sheet::storeChannel(int c) {
    Karte_A_Twin_Page* p = channels_[size_t(c)];
    uint8_t* r = Bytes();
    const ChannelBytes& ch = kAB[c];
    if (!analog::StoreChannelCarriers(p->carrier1, p->carrier2, r + ch.carrier1, r + ch.carrier2, c)) {
        // Brings the tab with the refused carrier to the front, so the user sees the field in
        // question.
        SetActivePage(c);
        return false;
    }
    r[ch.deviation] =
        analog::DeviationLevel(p->deviation->count(), p->deviation->currentIndex(), r[ch.deviation]);
    return true;
}

void Karte_A_TWIN_Sheet::storeOptions() {
    uint8_t* r = Bytes();
    r[254] = options_->switching->isChecked() ? 1 : 0;
    StoreTime(options_->time1->text(), 255);
    StoreTime(options_->time2->text(), 257);
    StoreFrequencyText(options_->satFrequency->text(), 10);
}

// Returns 1 when the record is complete and 0 after a refusal. The order matters for 0x58, whose
// pages 2A and 2B change bytes that the part for page b has written before.
int Karte_A_TWIN_Sheet::StorePages() {
    CardRecord& card = Current();
    uint8_t* r = card.bytes();
    const uint8_t t = card.cardType;
    const bool four = t == 0x58;
    // An output beyond the record's four digits (a following channel may be
    // 7 or 8 MHz above its lead) is refused before anything is stored.
    static const char* const kNames[] = {"1A", "1B", "2A", "2B"};
    // Type 0x56 is left out because its output frequency is not stored below either.
    for (size_t c = 0; c < channels_.size() && t != 0x56; ++c) {
        if (cards::FitsFrequencyDigits(Mhz(channels_[c]->outputFrequency->text()))) continue;
        cards::RefuseOutputFrequency(four ? QString::fromLatin1(kNames[c]) : QString(QChar(u'A' + int(c))));
        SetActivePage(int(c));
        return 0;
    }
    Karte_A_Twin_Page* a = channels_[0];
    Karte_A_Twin_Page* b = channels_[1];
    // Stored ahead of the channels, because the flag decides whether the sound-carrier pairs are
    // written.
    if (four) r[320] = oirt_->isChecked() ? 1 : 0;
    const bool pairs = four && (r[320] & 1);

    SetText(0, kNamed.Has(t) ? a->typedName->text() : a->programName->text());
    if (kSatellite.Has(t)) StoreFrequencyText(a->satFrequency->text(), 0);
    if (t == 0x56) TextToBcd(a->channelFrequency->text(), r + 28, 0);
    // Only bit 0x08 survives; the rest is rebuilt from the controls. Input index 1, not active and
    // RF filter "No" give 0x01 | 0x10 | 0x40 = 0x51.
    r[29] &= 0x08;
    if (kSatellite.Has(t)) {
        // Without a selection the index is -1, which as a byte would set all the bits of the
        // flags.
        const int input = std::max(0, a->input->currentIndex());
        r[29] |= uint8_t(input);
        // The input is kept twice, in the flag byte and in a byte of its own, and both have to
        // agree.
        r[38] = uint8_t(input);
    }
    if (t != 0x56 && !a->active->isChecked()) r[29] |= 0x10;
    if (t == 0x57 && a->rfFilter->currentIndex() == 0) r[29] |= 0x40;
    if (kSatellite.Has(t) && !storeChannel(0)) return 0;
    if (t != 0x56) {
        r[34] = uint8_t(analog::BandwidthBits(a->bandwidth->currentIndex()) |
                        analog::DeemphasisBits(a->deemphasis->currentIndex()) |
                        ModeBits(a->audioMode->currentIndex()));
        // TextToBcd is given the second byte of the field, here 37 for the output that the tables
        // place at 36. The other calls follow the same pattern: 28 for 27, 849 for 848.
        TextToBcd(a->outputFrequency->text(), r + 37, 0);
        GetChannelName(unit_, slot_, 0, 0);
        if (pairs) storeSoundCarrierPair(0);
    }

    // Page b is 1B on the four-channel card, with its name at 46; the name at 806 belongs to 2A
    // there.
    SetText(four ? 46 : 806, kNamed.Has(t) ? b->typedName->text() : b->programName->text());
    if (kSatellite.Has(t)) StoreFrequencyText(b->satFrequency->text(), 1);
    if (t == 0x56) TextToBcd(b->channelFrequency->text(), r + 834, 0);
    // Keeps two bits, 0x08 and 0x40, where channel A keeps one. On 0x58 the bit 0x10 of 2A is lost
    // here and set again further down.
    r[835] &= 0x48;
    if (kSatellite.Has(t)) {
        const int input = std::max(0, b->input->currentIndex());
        r[835] |= uint8_t(input);
        r[850] = uint8_t(input);
    }
    if (four)
        r[30] = b->active->isChecked() ? 0 : uint8_t(r[30] | 0x10);
    else if (t != 0x56 && !b->active->isChecked())
        r[835] |= 0x10;
    if (kSatellite.Has(t) && !storeChannel(1)) return 0;
    if (t != 0x56) {
        // Writes the byte whole with the mode bits empty. On 0x58 those bits belong to 2A and are
        // added further down, while the mode of 1B goes to byte 31.
        r[840] = uint8_t(analog::BandwidthBits(b->bandwidth->currentIndex()) |
                         analog::DeemphasisBits(b->deemphasis->currentIndex()));
        if (four)
            r[31] = uint8_t((r[31] & 0xFC) | ModeBits(b->audioMode->currentIndex()));
        else
            r[840] |= ModeBits(b->audioMode->currentIndex());
        TextToBcd(b->outputFrequency->text(), r + (four ? 33 : 849), 0);
        // The channel number here is not the tab index: on 0x58 the order is 1A, 2A, 1B, 2B, so 1B
        // is 2 and 2A is 1.
        GetChannelName(unit_, slot_, four ? 2 : 1, 0);
        if (pairs) storeSoundCarrierPair(1);
    }

    if (options_) storeOptions();

    if (four) {
        Karte_A_Twin_Page* a2 = channels_[2];
        Karte_A_Twin_Page* b2 = channels_[3];
        SetText(806, a2->typedName->text());
        TextToBcd(a2->outputFrequency->text(), r + 849, 0);
        GetChannelName(unit_, slot_, 1, 0);
        // Has to come after the part for page b, which clears the off bit in this byte.
        r[835] = a2->active->isChecked() ? 0 : uint8_t(r[835] | 0x10);
        // Only the two mode bits are replaced, so the bandwidth and deemphasis written from page b
        // stay.
        r[840] = uint8_t((r[840] & 0xFC) | ModeBits(a2->audioMode->currentIndex()));
        if (pairs) storeSoundCarrierPair(2);
        SetText(852, b2->typedName->text());
        TextToBcd(b2->outputFrequency->text(), r + 839, 0);
        GetChannelName(unit_, slot_, 3, 0);
        r[836] = b2->active->isChecked() ? 0 : uint8_t(r[836] | 0x10);
        r[837] = uint8_t((r[837] & 0xFC) | ModeBits(b2->audioMode->currentIndex()));
        if (pairs) storeSoundCarrierPair(3);
    }
    return 1;
}

void Karte_A_TWIN_Sheet::OnOirtHardware() {
    for (Karte_A_Twin_Page* page : channels_)
        page->ShowSoundCarrierChoice(oirt_->isChecked());
    // Stored before the pages are shown again, or showChannel would bring back the old flag and
    // drop what the user has typed. If an output frequency is refused, byte 320 stays as it was
    // and the tick returns to the stored state.
    StorePages();
    for (int c = 0; c < int(channels_.size()); ++c)
        showChannel(c);
}

// 0x58: the output channel chosen for 1A (2A) sets 1B (2B) to the next
// channel, or 7,0 MHz above on the third entry, the last row and "free".
void Karte_A_TWIN_Sheet::followLeadingChannel(int lead) {
    Karte_A_Twin_Page* p = channels_[size_t(lead)];
    Karte_A_Twin_Page* next = channels_[size_t(lead + 1)];
    QComboBox* combo = p->outputChannel;
    const int index = combo->currentIndex();
    // With no entry selected there is nothing to follow, and the record keeps its labels.
    if (index < 0) return;
    SetText(k58[lead].label, combo->currentText(), 5);
    const int last = combo->count() - 1;
    QString label, frequency;
    // The last two cases have no table row after them; index 2 is set apart although it has one. A
    // lead at 203,3 puts the follower at 210,3.
    if (index == 2 || index == last - 1 || index == last) {
        label = QStringLiteral("free");
        frequency = MhzText(Mhz(p->outputFrequency->text()) + 7.0);
    } else {
        // The follower takes the next row of the list, both its label and that row's own
        // frequency.
        label = combo->itemText(index + 1);
        frequency = analog::RowFrequencyText(label);
    }
    SetText(k58[lead + 1].label, label, 5);
    next->outputLabel->setText(label);
    next->outputFrequency->setText(frequency);
}

// Asks the card for its clock and shows it on the options page. If the request fails, the step
// ends with false and the old text stays; a status other than 0 shows "? : ?". The clock bytes are
// BCD, hence the hex format.
void Karte_A_TWIN_Sheet::updateTime() {
    Runner().Run({{-1, {}, [this] {
                       if (!bus::SendCardSubCommand(0xA2, unit_, slot_)) return false;
                       const bus::CardClockRecord& clock = bus::CardClock;
                       options_->vpsTime->setText(
                           clock.status == 0 ? QString::asprintf("%02X:%02X", clock.bytes[1], clock.bytes[2])
                                             : QStringLiteral("? : ?"));
                       return true;
                   }}});
}

void Karte_A_TWIN_Sheet::ServeRequests() {
    // A requested time update is served alone; the channel following waits for the next call.
    if (options_ && options_->Take(Karte_A_Twin_Page_opt::kUpdateTime)) {
        updateTime();
        return;
    }
    const uint8_t t = Type();
    const int page = ActivePage();
    // Two-channel cards follow only while tab A is in front, so what is typed on tab B is not
    // overwritten. Type 0x56 has no output to follow.
    if ((t != 0x58 && page != 0) || t == 0x56) return;
    // The filter is one shared bit, so B's locked list is kept equal to A's.
    if (t == 0x57) channels_[1]->rfFilter->setCurrentIndex(channels_[0]->rfFilter->currentIndex());
    if (t == 0x58 && (page == 0 || page == 2)) followLeadingChannel(page);
    // Only a lead labelled "free" is handled. The follower is put 8 MHz higher from 300 MHz up and
    // 7 MHz below that: 471,3 gives 479,3 and 203,3 gives 210,3. On 0x58 this replaces the fixed
    // 7,0 that followLeadingChannel has just set.
    const auto followFree = [this](int lead, int labelAt) {
        if (Text(labelAt, 5) != QLatin1String("free")) return;
        const double a = Mhz(channels_[size_t(lead)]->outputFrequency->text());
        Karte_A_Twin_Page* next = channels_[size_t(lead + 1)];
        next->outputFrequency->setText(MhzText(a + (a >= 300 ? 8.0 : 7.0)));
        next->outputChannel->setCurrentIndex(next->outputChannel->count() - 1);
    };
    followFree(0, 21);
    if (t == 0x58 && page == 2) followFree(2, 827);
}

// Completes the record after it has been read: channel names, program names and the label of 1B. A
// failed bus request at the start or the end makes the whole read fail.
bool Karte_A_TWIN_Sheet::readAfterRecord() {
    if (!bus::SendCardSubCommand(0xA0, unit_, slot_)) return false;
    const uint8_t t = Type();
    GetChannelName(unit_, slot_, 0, 0, project::StoreRecordBytes);
    GetChannelName(unit_, slot_, 1, 0, project::StoreRecordBytes);
    // Cards with typed names keep the names from the record; for the others they come from the
    // satellite database.
    if (!kNamed.Has(t)) {
        TakeProgramNameFromSatDatabase(0, 0, project::StoreRecordBytes);
        TakeProgramNameFromSatDatabase(1, 0, project::StoreRecordBytes);
    }
    // The label of 1B at 67 is derived from its output frequency at 32. If no table row matches,
    // the label is left as it was read.
    if (t == 0x58)
        if (const ChannelTableRow* row = analog::RowOfFrequency(Bytes() + 32))
            cards::StoreAnswerText(unit_, slot_, reinterpret_cast<char*>(Bytes() + 67), 5,
                                   analog::RowLabel(*row));
    return bus::ReadCardInfoBlock(unit_, slot_) == 0;
}

// Stops programming when the OIRT flag is set but the card reports a hardware version below 0x40.
// The version is asked last, so cards without the flag pass without that call.
bool Karte_A_TWIN_Sheet::checkOirtHardware() {
    if (Type() != 0x58 || !(Bytes()[320] & 1) || bus::CardHardwareVersion(unit_, slot_) >= 0x40) return true;
    platform::MessageBox(QStringLiteral("No new OIRT-Hardware connected!"), QStringLiteral("Information"),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
    return false;
}

cards::CardSteps Karte_A_TWIN_Sheet::ReadSteps() {
    return TwinReadSteps(
        [this] {
            // The OIRT flag follows the hardware the card tells.
            if (Type() == 0x58) {
                uint8_t& flags = Bytes()[320];
                // Only bit 0 changes: version 0x40 sets it, 0x39 clears it, and the other bits of
                // byte 320 stay.
                const uint8_t told =
                    bus::CardHardwareVersion(unit_, slot_) >= 0x40 ? uint8_t(flags | 1) : uint8_t(flags & ~1);
                project::StoreRecordBytes(unit_, slot_, &flags, &told, 1);
            }
            return true;
        },
        [this] { return readAfterRecord(); });
}

cards::CardSteps Karte_A_TWIN_Sheet::ProgramSteps() {
    return TwinProgramSteps([this] { return checkOirtHardware(); }, 75, 3000);
}

void Karte_A_TWIN_Sheet::EndSequence(bool program, bool completed) {
    // A read shows the record again only if showAfterRead_ asks for it, whether or not the read
    // was completed.
    if (!program) {
        if (showAfterRead_) ShowCardRecord();
        return;
    }
    if (completed) {
        // A programmed card leaves its last step standing.
        SetProgressText(QStringLiteral("The card is restarted!"));
        SetProgress(100);
        showStatus(0);
        return;
    }
    // After a broken-off programming run the status of the tab in front is shown. The options tab
    // has an index past the channels and is skipped.
    if (ActivePage() >= 0 && ActivePage() < int(channels_.size())) showStatus(ActivePage());
}
