/*
 * Runs the dialog of a twin decoder card: it shows the card record on two channel pages, plus a
 * routing page for ASI-output types, and writes the controls back. Reading and programming are
 * step lists; a read ends in EndSequence, which shows the record again, while programming calls
 * StoreControls before the card is written. Requests raised by the pages are taken one at a time
 * in ServeRequests. Many record bytes change meaning with the card type, so ShowChannel and
 * storeChannel must stay exact counterparts.
 */
#include "cards/digital/karte_dvb_pal_twin_sheet.h"

#include "cards/analog/rds_infomationen_dlg.h"
#include "cards/card_exchange.h"
#include "cards/card_helpers.h"
#include "cards/digital/karte_dvb_pal_twin_page.h"
#include "cards/digital/karte_dvbt_pal_optionen.h"
#include "link/card_actions.h"
#include "link/card_chains_dvb_pal.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/send_telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_catalogue.h"
#include "project/card_record_fields.h"
#include "project/card_type_set.h"
#include "project/channel_table.h"
#include "project/exchange_journal.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "unit/measure/ton_norm_config_dlg.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

using namespace project;
namespace pal = bus::dvb_pal;
namespace field = project::card_field;

namespace {

constexpr CardFrameControls kFrame{1207, 1210, 1103, 1104, 1209, 1208, 0, 0, 0};

// Record positions of channel A and channel B.
constexpr int kName[2] = {0, 806};
// Five bytes of text. The text "free" marks an output whose frequency the user may set on some
// types.
constexpr int kOutputChannel[2] = {21, 827};
// Two BCD bytes with the low digits first; the channel table keeps its centre frequency the other
// way round.
constexpr int kInputFrequency[2] = {27, 833};
// Bit 0x10 means output switched off and 0x40 means no RF filter. On channel A, 0x80 is redundancy
// and 0x20 time-shared operation of channel B; on channel B, 0x20 means that it uses the transport
// stream of channel A.
constexpr int kFlags[2] = {29, 835};
// The plain percentage, 80 to 150, on baseband cards.
constexpr int kVideoLevel[2] = {30, 836};
// The low three bits are the index in the audio mode list. Position 34 doubles as the routing byte
// of the ASI page.
constexpr int kAudioMode[2] = {34, 840};
// Counts from the end of the level list: 0 is its last entry. On baseband cards the list is the
// audio level.
constexpr int kDeviation[2] = {35, 841};
constexpr int kOutputFrequency[2] = {36, 848};
// The cable symbol rate takes two BCD bytes, low digits first, so its second byte lies on the
// terrestrial position below. A card type uses one meaning or the other.
constexpr int kInputRate[2] = {40, 842};
// Mode in bits 7 and 6, bandwidth in bits 5 and 4, guard interval in bits 2 to 0.
constexpr int kTerrestrial[2] = {41, 843};
// For type 0x81 this byte holds the search mode instead.
constexpr int kCodeRate[2] = {42, 844};
constexpr int kModulation[2] = {43, 845};

// Types whose search advice is never given, and those without channel names.
constexpr TypeSet kWithoutSearchAdvice{0x5B, 0x5C, 0x81, 0xD8, 0xD9, 0xDE, 0xDF};
constexpr TypeSet kWithoutChannelNames{0x81, 0xD9, 0xDA, 0xDB, 0xDE, 0xDF};
// On these types channel B's output frequency is not derived from channel A and can be edited
// while its output channel is "free".
constexpr TypeSet kOwnFrequencyB{0xE4, 0xE5};

QString Text(const uint8_t* r, int at, int size) {
    return platform::FieldText(reinterpret_cast<const char*>(r + at), std::size_t(size));
}

// Accepts a decimal comma as well as a point, so "154,0" gives 154.0. Text without a leading
// number gives 0, and anything after the number is ignored.
double FrequencyOf(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return std::strtod(t.toLatin1().constData(), nullptr);
}

// The size of label is used for both columns, so label2 must not be shorter.
QString RowLabel(const ChannelTableRow& row, bool second) {
    return platform::FieldText(second ? row.label2 : row.label, sizeof row.label);
}

// "+ 154,0" style PAL output text of a frequency in MHz.
QString FrequencyText(double mhz) {
    QString text = QString::asprintf("%.1f", mhz);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

// The channel spacing (MHz) that follows a frequency (MHz).
double SpacingAfter(double mhz) {
    // The limit and both spacings are in tenths of a MHz. 154.0 MHz is compared as 1540, and a
    // spacing of 70 comes back as 7.0.
    return (mhz * 10 < channelSpacingLimit ? channelSpacing1 : channelSpacing2) / 10.0;
}

// An index outside the list clears the selection instead of leaving the previous entry, which
// would belong to another value. storeChannel skips several bytes when nothing is selected, so an
// unknown value is then not replaced.
void Select(QComboBox* combo, int index) {
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// Adds `text` when the list lacks it and selects it.
void AddAndSelect(QComboBox* combo, const QString& text) {
    // Looking first keeps the list from growing each time the same record is shown.
    int index = combo->findText(text, Qt::MatchExactly);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

} // namespace

// The first matching test wins, so the order is the priority: 0x06 reports the missing input
// signal, not the scrambled service. Bit 0x08 counts for channel A only. A value such as 0x08 on
// channel B matches nothing and leaves advice and state as the caller passed them; the code is set
// in any case.
void DescribeTwinPalStatus(uint8_t s, int channel, QString& code, QString& advice, QString& state) {
    code = QString::asprintf("%.2X", unsigned(s));
    auto set = [&](const char* st, const char* ad) {
        state = QString::fromLatin1(st);
        advice = QString::fromLatin1(ad);
    };
    if (s >= 16)
        set("Hardware error!", "There is a device error!");
    else if (s == 0)
        set("OK", "");
    else if ((s & 0x08) && channel == 0)
        set("The CI-Extension is incompatible!", "Please change the CI-Extension!");
    else if (s & 0x02)
        set("No Input-Signal!", "Please check the parameters and the Inputs!");
    else if (s & 0x04)
        set("Scrambled Signal or service not present!", "The selected service could not be decoded!");
    else if (s & 0x01)
        set("Channel filter not installed!",
            "Please disable the channel filter or install a channel filter!");
}

// Creates just the frame around the pages. The pages themselves wait for OnInitDialog, where the
// card type is read to decide which ones are needed. ShowChannel finds the quality button again by
// its number 1380, so the two must agree.
Karte_DVB_PAL_Twin_Sheet::Karte_DVB_PAL_Twin_Sheet(QWidget* parent) : CardSheet(212, parent, kFrame) {
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    ciText_ = Numbered(new QLabel(this), 1721);
    layout->addWidget(ciText_);
    PlaceSheet(layout);
    ScrollWhenTooLarge();
    auto* quality = Numbered(new QPushButton(QStringLiteral("Check &signal quality"), this), 1380);
    auto* reset = Numbered(new QPushButton(QStringLiteral("R&eset Card"), this), 1310);
    connect(quality, &QPushButton::clicked, this, &Karte_DVB_PAL_Twin_Sheet::OnCheckSignalQuality);
    connect(reset, &QPushButton::clicked, this, &Karte_DVB_PAL_Twin_Sheet::OnResetCard);
    AddCardControls(layout, {quality, reset});
}

// Slots count from 0 internally and from 1 in the title. The modulo keeps the partner's unit
// number inside the bus address array.
QString Karte_DVB_PAL_Twin_Sheet::Caption() const {
    const auto& mark = unit_status::Replacement(unit_, slot_);
    if (webReplacementsActive && mark.replacingPartner)
        return QString::asprintf("%d. Plug in card -> Aktive replace card for #%d in Addr.%d!", slot_ + 1,
                                 mark.partnerSlot + 1, Header().busAddress[mark.partnerUnit % kMaxUnits]);
    return CardDialogCaption(slot_);
}

// Resets what belongs to one opening of the dialog, then creates and fills the pages. The lists
// have to be filled before a record is shown, since showing selects by index.
void Karte_DVB_PAL_Twin_Sheet::OnInitDialog() {
    const uint8_t t = Card(unit_, slot_).cardType;
    // Allows the channel search hint once per opened dialog; AfterProgram uses it up after the
    // first programming.
    searchAdvicePending_ = !kWithoutSearchAdvice.Has(t);
    ciExtensionInstalled_ = false;
    programCount_ = 0;
    cards::lastOutputTab = 0;
    pageA_ = new Karte_DVB_PAL_Twin_Page(0);
    pageB_ = new Karte_DVB_PAL_Twin_Page(1);
    AddPage(pageA_, QStringLiteral("Channel A"));
    AddPage(pageB_, QStringLiteral("Channel B"));
    // The routing page exists for ASI-output types alone, which is why other methods test asi_
    // before using it.
    if (pal::AsiOutput(t)) {
        asi_ = new Karte_DVB_PAL_Twin_ASI;
        AddPage(asi_, QStringLiteral("ASI-Output configuration"));
    }
    for (Karte_DVB_PAL_Twin_Page* page : {pageA_, pageB_}) {
        page->FillCombos();
        connect(page->levelFrequency, &QPushButton::clicked, this, [] { cards::OpenLevelDialog(); });
        connect(page->soundStandard, &QPushButton::clicked, this, [this] {
            TonNormConfig dialog(this);
            dialog.DoModal();
        });
        connect(page->options, &QPushButton::clicked, this, [this, page] {
            Karte_DVBT_PAL_Optionen dialog(page->channelIndex(), this);
            dialog.exec();
        });
    }
    CreatePages(0);
    ShowVersion();
}

// The routing is shown after both channels, because ShowChannel(0) may put a default into byte 34,
// which the routing page reads.
void Karte_DVB_PAL_Twin_Sheet::ShowCardRecord() {
    ShowChannel(0);
    ShowChannel(1);
    if (asi_) ShowAsiRouting();
    ShowStatus(0);
    ShowStatus(1);
    RefreshActivePage();
}

void Karte_DVB_PAL_Twin_Sheet::ShowCiText() {
    ciText_->setText(ciExtensionInstalled_ ? QStringLiteral("CI-Extension installed!") : QString());
}

void Karte_DVB_PAL_Twin_Sheet::ShowStatus(int c) {
    if (!status::IsRead(unit_, slot_, c)) return;
    Karte_DVB_PAL_Twin_Page* page = Page(c);
    // The old texts go in as starting values, because some status codes leave advice and state
    // untouched.
    QString code, advice = page->statusAdvice->text(), state = page->statusState->text();
    DescribeTwinPalStatus(unit_status::StatusByte(unit_, slot_, c), c, code, advice, state);
    page->statusCode->setText(code);
    page->statusState->setText(state);
    page->statusAdvice->setText(advice);
}

void Karte_DVB_PAL_Twin_Sheet::RefreshActivePage() {
    const int active = ActivePage();
    // The routing page has index 2 and no status fields.
    if (active == 0 || active == 1) ShowStatus(active);
}

void Karte_DVB_PAL_Twin_Sheet::ShowAsiRouting() {
    asi_->ShowRouting();
}

// Shows the output of channel c and decides whether its frequency may be edited. The shown value
// can differ from the stored bytes, but the record is not changed here.
void Karte_DVB_PAL_Twin_Sheet::showOutputFrequency(int c) {
    const uint8_t t = Card(unit_, slot_).cardType;
    uint8_t* r = Card(unit_, slot_).bytes();
    Karte_DVB_PAL_Twin_Page* page = Page(c);
    // With redundancy (0x80) or time-sharing (0x20) set in channel A's flags, page B shows the
    // output of channel A.
    const bool redundancy = c == 1 && (r[kFlags[0]] & 0xA0);
    const int own = redundancy ? 0 : c; // the channel whose output is shown
    const uint8_t* f = r + kOutputFrequency[own];
    if (pal::FmOutput(t)) {
        // Four digits in steps of 10 kHz cannot hold 100 MHz, so values below 801 stand for 100
        // MHz and more: 50 becomes 10050 and is shown as 100,50, while 8750 is shown as 87,50.
        const int v = BcdBytesToInt(f[1], f[0]);
        QString text = v < 801 ? QString::number(10000 + v) : cards::FieldBinder::BcdText(f, 4, 0);
        text.insert(v < 801 ? 3 : 2, QLatin1Char(','));
        page->outputFrequency->setText(text);
    } else {
        QString text = cards::FieldBinder::BcdText(f, 4, 3);
        // When both channels hold the same two frequency bytes, channel B is shown one channel
        // spacing above A. With 154,0 stored twice and a spacing of 7 MHz, page B shows 161,0.
        if (c == 1 && !redundancy && !pal::AsiOutput(t) && !kOwnFrequencyB.Has(t) &&
            std::memcmp(r + kOutputFrequency[0], r + kOutputFrequency[1], 2) == 0) {
            const double a = FrequencyOf(cards::FieldBinder::BcdText(r + kOutputFrequency[0], 4, 3));
            text = FrequencyText(a + SpacingAfter(a));
        }
        page->outputFrequency->setText(text);
    }
    page->outputChannel->setText(Text(r, kOutputChannel[own], 5));
    // Tests channel c itself, not the channel whose output is shown.
    const bool free = Text(r, kOutputChannel[c], 5) == QLatin1String("free");
    if (c == 0)
        page->outputFrequency->setEnabled(pal::FmOutput(t) || free);
    else
        page->outputFrequency->setEnabled(pal::FmOutput(t) || (kOwnFrequencyB.Has(t) && free));
}

// Moves one channel from the record to its page and adapts the rows to the card type. It is not a
// pure display: it fills defaults, repairs the video level, may replace the subtitle text and may
// switch channel B off in the record. The binders show their fields first, and the special cases
// then overwrite them.
void Karte_DVB_PAL_Twin_Sheet::ShowChannel(int c) {
    const uint8_t t = Card(unit_, slot_).cardType;
    CardRecord& card = Card(unit_, slot_);
    uint8_t* r = card.bytes();
    Karte_DVB_PAL_Twin_Page* page = Page(c);
    cards::FieldBinder& in = page->InputFields();
    cards::FieldBinder& out = page->OutputFields();
    const bool sat = pal::Satellite(t), cable = pal::Cable(t), terr = pal::Terrestrial(t);
    const bool base = pal::Baseband(t), asiIn = t == 0xD8;

    ShowCardType();
    if (QWidget* quality = findChild<QWidget*>(QStringLiteral("1380"))) quality->setVisible(!base);

    // An empty channel gets the card's defaults.
    if (r[kName[c]] == 0) {
        // A channel counts as empty when the first byte of its name is 0. The defaults also
        // require the related byte to be 0, so a nameless channel with real settings keeps them.
        if (base && r[kDeviation[c]] == 0) {
            r[kAudioMode[c]] = 1;
            r[kDeviation[c]] = 20;
        }
        // 0x38 has its low three bits clear, so the audio mode list shows its first entry.
        if ((t == 0x81 || t == 0xD9) && r[kTerrestrial[c]] == 0) r[kAudioMode[c]] = 0x38;
        if (terr && r[kTerrestrial[c]] == 0) {
            // 0x60 splits into mode 1 (8k), bandwidth entry 2 and guard interval entry 0.
            r[kTerrestrial[c]] = 0x60;
            r[kDeviation[c]] = 20;
            r[kAudioMode[c]] = c == 0 && t == 0xDF ? 0x38 : 1;
        }
        // The rate bytes 0x00 and 0x69, low digits first, read as 6900 kS/s.
        if (cable && r[kInputRate[c]] == 0 && r[kInputRate[c] + 1] == 0) {
            r[kInputRate[c]] = 0x00;
            r[kInputRate[c] + 1] = 0x69;
            r[kModulation[c]] = 3;
            r[kDeviation[c]] = 20;
            r[kAudioMode[c]] = c == 0 && t == 0xDE ? 0x38 : 1;
        }
    }
    // Has to follow the defaults, or the bound fields would still show the empty values.
    in.Show(card);
    out.Show(card);

    // Name row.
    in.SetRowVisible(1556, sat);
    // Rows 1556 and 1507 show the same name from the record, one as plain text and one for
    // editing; satellite types get the text.
    in.SetRowVisible(1507, !sat);
    if (base) in.SetLabel(1507, QStringLiteral("Program name:"));

    // Input row.
    in.SetRowVisible(1042, cable || terr);
    in.SetRowVisible(1036, cable || terr);
    // One field serves three purposes: the satellite frequency, or a fixed AV or ASI text.
    in.SetRowVisible(1560, sat || base || asiIn);
    page->satUnit->setVisible(sat);
    if (sat) {
        in.SetLabel(1560, QStringLiteral("SAT-Frequency:"));
        page->satFrequency->setText(GetChannelFrequencyText(c));
    } else if (base || asiIn) {
        in.SetLabel(1560, QStringLiteral("Input:"));
        page->satFrequency->setText(base ? QStringLiteral("AV") : QStringLiteral("ASI"));
        page->satFrequency->setEnabled(false);
    } else {
        const bool second = InputChannelSecondColumn(t, r[kFlags[c]]);
        // The last entry stands for a frequency without a matching channel. It stays selected,
        // with the frequency open for editing, unless the search below finds a label.
        page->inputChannel->setCurrentIndex(page->inputChannel->count() - 1);
        page->inputFrequency->setEnabled(true);
        for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
            const ChannelTableRow& row = channelTable[size_t(i)];
            // The table has the high digits first and the record the low digits, hence the crossed
            // indexes.
            if (row.centreBcd[0] != r[kInputFrequency[c] + 1] || row.centreBcd[1] != r[kInputFrequency[c]])
                continue;
            const int index = page->inputChannel->findText(RowLabel(row, second));
            if (index >= 0) {
                page->inputChannel->setCurrentIndex(index);
                page->inputFrequency->setEnabled(false);
            }
            // The first row with this frequency ends the search, even when its label is missing
            // from the list; the last entry then remains selected.
            break;
        }
        page->inputFrequency->setText(cards::FieldBinder::BcdText(r + kInputFrequency[c], 4, 3));
    }

    // Second row.
    in.SetRowVisible(1562, sat || base);
    in.SetRowVisible(1563, cable);
    in.SetRowVisible(1506, terr);
    if (sat) {
        in.SetLabel(1562, QStringLiteral("Input:"));
        SelectInputCombo(page->input, c);
    } else if (base) {
        in.SetLabel(1562, QStringLiteral("Video level:"));
        uint8_t& level = r[kVideoLevel[c]];
        // The reference makes this a repair of the record itself: a level of 0 becomes 100, which
        // is entry 20.
        if (level < 80 || level > 150) level = 100;
        Select(page->input, level - 80);
    } else if (terr) {
        Select(page->bandwidth, (r[kTerrestrial[c]] >> 4) & 0x03);
    }

    // Third row.
    in.SetRowVisible(1567, sat);
    in.SetRowVisible(1508, cable || base);
    in.SetRowVisible(1505, terr);
    if (sat) {
        page->satRate->setText(FormatInputSymbolRate(c, 1));
    } else if (cable) {
        in.SetLabel(1508, QStringLiteral("Modulation:"));
        // The values 6 and 7 have no list entry and show an empty selection.
        const int m = r[kModulation[c]] & 0x07;
        Select(page->modulation, m < 6 ? m : -1);
    } else if (terr) {
        Select(page->mode, (r[kTerrestrial[c]] >> 6) & 0x03);
    } else if (base) {
        in.SetLabel(1508, QStringLiteral("Audio level:"));
    }

    // Fourth row.
    in.SetRowVisible(1569, sat);
    in.SetRowVisible(1504, terr);
    if (sat) {
        // Type 0x81 keeps its search mode in the code rate byte, so there is no code rate to show
        // and the list stays on auto.
        if (t == 0x81) {
            page->viterbi->setCurrentIndex(0);
            page->viterbi->setEnabled(false);
        } else {
            SelectCodeRateCombo(page->viterbi, c, 1);
        }
    } else if (terr) {
        Select(page->guard, r[kTerrestrial[c]] & 0x07);
    }

    // Search mode.
    in.SetRowVisible(1814, sat);
    if (t == 0x81) {
        const uint8_t m = r[kCodeRate[c]];
        // The reverse of kModes in storeChannel; 0x80 and any other value show auto.
        page->searchMode->setCurrentIndex(m == 0x00 ? 1 : m == 0xFF ? 2 : 0);
        page->searchMode->setEnabled(true);
    } else if (sat) {
        // The other satellite types are fixed to DVB-S.
        page->searchMode->setCurrentIndex(1);
        page->searchMode->setEnabled(false);
    }

    ShowCiText();
    page->useChannelA->setVisible(c == 1 && !base);
    // The flag means switched off, so the box shows its opposite.
    page->active->setChecked(!(r[kFlags[c]] & 0x10));
    showOutputFrequency(c);

    // RF filter.
    out.SetRowVisible(1625, pal::RfFilter(t));
    Select(page->rfFilter, (r[kFlags[c]] & 0x40) ? 0 : 1);
    // Channel B's filter is copied from page A by FollowChannelA, so it can only be changed there.
    page->rfFilter->setEnabled(c == 0);

    // Level.
    QComboBox* levelList = base ? page->modulation : page->level;
    out.SetRowVisible(1312, !base);
    const int highest = levelList->count() - 1;
    const int deviation = r[kDeviation[c]];
    // The byte counts from the end of the list. With 31 entries, 20 selects entry 30 - 20 = 10,
    // and storing turns entry 10 back into 20. A value beyond the list selects entry 3.
    Select(levelList, deviation > highest ? 3 : highest - deviation);

    Select(page->audioMode, r[kAudioMode[c]] & 0x07);

    // TV norm.
    out.SetRowVisible(1323, !pal::FmOutput(t));
    page->rds->setVisible(pal::FmOutput(t));
    if (!pal::FmOutput(t)) {
        FillTvNormCombo(page->tvNorm);
        out.SetLabel(1323, base ? QStringLiteral("Video-Modulation:") : QStringLiteral("TV-Norm:"));
        // Baseband cards use bit 1 alone, so 0x02 is entry 1; the other types use the low two bits
        // as the index.
        Select(page->tvNorm, base ? (r[pal::kTvNorm[c]] >> 1) & 1 : r[pal::kTvNorm[c]] & 0x03);
    }

    // ASI outputs.
    const bool asiOut = pal::AsiOutput(t);
    if (asiOut) {
        // Replaces the channel text that showOutputFrequency set above, so it has to come later.
        page->outputChannel->setText(QStringLiteral("ASI"));
        for (int n : {1286, 1625, 1316, 1312, 1323})
            out.SetRowVisible(n, false);
        for (QWidget* w : std::initializer_list<QWidget*>{page->rds, page->levelFrequency, page->options})
            w->setVisible(false);
    }

    // Audio rows.
    cards::FieldBinder& sel = page->SelectionFields();
    const bool two = pal::TwoAudio(t);
    page->soundStandard->setVisible(two || base);
    sel.SetLabel(1319, two ? QStringLiteral("1. Audio:") : QStringLiteral("Audio:"));
    sel.SetRowVisible(1320, two);
    out.SetRowVisible(1317, c == 1 && !pal::FmOutput(t) && !base);
    if (pal::FmOutput(t) || asiOut) {
        // FM and ASI-output types offer no choice of audio or subtitle, so these rows and the
        // service boxes disappear.
        for (int n : {1319, 1320, 1315})
            sel.SetRowVisible(n, false);
        for (QWidget* w : std::initializer_list<QWidget*>{page->tv, page->radio, page->scrambled})
            w->setVisible(false);
    }
    if (asiOut) page->search->setText(QStringLiteral("Transportstream Info"));

    if (base) {
        page->inputGroup->setTitle(QStringLiteral("Input and base band parameters"));
        page->selectionGroup->setVisible(false);
        page->options->setVisible(false);
    } else if (r[pal::kCurrentService[c]] != 0) {
        // Bit 0x01 means radio, and TV when clear; bit 0x02 means scrambled.
        const uint8_t flags = r[pal::kServiceFlags[c]];
        page->tv->setChecked(!(flags & 0x01));
        page->radio->setChecked(flags & 0x01);
        page->scrambled->setChecked(flags & 0x02);
        AddAndSelect(page->program, Text(r, pal::kCurrentService[c], pal::kTextSize));
        const QString subtitle = Text(r, pal::kSubtitleText[c], pal::kTextSize);
        if (!subtitle.isEmpty() && page->subtitle->findText(subtitle) < 0) {
            QString shown = subtitle;
            // Up to three characters are shown as they are. A longer text that the list lacks is
            // replaced by "keine / no", in the record as well as on the page.
            if (shown.size() > 3) {
                shown = QStringLiteral("keine / no");
                platform::SetFieldText(reinterpret_cast<char*>(r + pal::kSubtitleText[c]), pal::kTextSize,
                                       shown);
            }
            page->subtitle->clear();
            page->subtitle->addItem(shown);
            page->subtitle->setCurrentIndex(0);
        }
        const struct {
            int at;
            QComboBox* combo;
        } audios[2] = {{pal::kAudioText[c], page->audio}, {pal::kAudio2Text[c], page->audio2}};
        for (const auto& a : audios) {
            const QString text = Text(r, a.at, pal::kTextSize);
            // Nothing to do for an empty text or one the list already has; the current selection
            // then stays.
            if (text.isEmpty() || a.combo->findText(text) >= 0) continue;
            // Accepts texts of up to three characters and longer ones beginning with P. Anything
            // else leaves the list alone.
            if (!text.startsWith(QLatin1Char('P')) && text.size() > 3) continue;
            a.combo->clear();
            a.combo->addItem(text);
            a.combo->setCurrentIndex(0);
        }
    }
    // Without a program list from a search, the stored service is the one to select. If its text
    // is not in the list, findText gives -1 and the selection is cleared.
    if (programCount_ == 0 && !base)
        page->program->setCurrentIndex(
            page->program->findText(Text(r, pal::kCurrentService[c], pal::kTextSize), Qt::MatchExactly));

    if (c == 0) return;
    // Channel B: the transport stream of channel A, and the operation mode.
    page->useChannelA->setChecked(r[kFlags[1]] & 0x20);
    // Comes after the row setup because it overrides enabled states set further up.
    page->EnableInputControls(!page->useChannelA->isChecked());
    if (!pal::FmOutput(t)) {
        const uint8_t a = r[kFlags[0]];
        // The operation mode of channel B is kept in the flags of channel A. If both bits were
        // set, redundancy would win.
        page->operation->setCurrentIndex((a & 0x80) ? 1 : (a & 0x20) ? 2 : 0);
        const bool normal = !(a & 0xA0);
        // While channel B repeats or shares channel A's output, its own output is marked as
        // switched off. The box is set again below because the flag may have changed since it was
        // first shown.
        if (!normal) r[kFlags[1]] |= 0x10;
        page->active->setChecked(!(r[kFlags[1]] & 0x10));
        for (QWidget* w : std::initializer_list<QWidget*>{page->active, page->audioMode, page->level})
            w->setEnabled(normal);
        page->tvNorm->setEnabled(normal);
    }
}

// Returns 1 when everything is stored and 0 when a check stops it; the program sequence goes on
// only with 1.
int Karte_DVB_PAL_Twin_Sheet::StoreControls() {
    // A PAL output beyond the record's four digits (channel B may follow
    // channel A) is refused before anything is stored.
    const uint8_t t = Card(unit_, slot_).cardType;
    for (int c = 0; c < 2 && !pal::FmOutput(t) && !pal::AsiOutput(t); ++c) {
        if (cards::FitsFrequencyDigits(FrequencyOf(Page(c)->outputFrequency->text()))) continue;
        cards::RefuseOutputFrequency(c ? QStringLiteral("B") : QStringLiteral("A"));
        // Brings up the page with the refused frequency so that the user sees which channel is
        // meant.
        SetActivePage(c);
        return 0;
    }
    // Activates each page once and then returns to the one shown before. A refused page change
    // ends the method before the first byte is stored.
    const int noted = ActivePage();
    for (int i = 0; i < PageCount(); ++i)
        if (!SetActivePage(i)) return 0;
    if (!SetActivePage(noted)) return 0;
    storeChannel(0);
    storeChannel(1);
    // Must stay behind storeChannel(0), which writes the audio mode to the same byte 34 and would
    // otherwise destroy the routing.
    if (asi_) asi_->StoreRouting();
    return 1;
}

// The counterpart of ShowChannel. The binder stores its own fields first; the type-specific values
// then go to their positions by hand.
void Karte_DVB_PAL_Twin_Sheet::storeChannel(int c) {
    const uint8_t t = Card(unit_, slot_).cardType;
    CardRecord& card = Card(unit_, slot_);
    uint8_t* r = card.bytes();
    Karte_DVB_PAL_Twin_Page* page = Page(c);
    const bool sat = pal::Satellite(t), base = pal::Baseband(t);
    page->InputFields().Store(card);

    if (sat) {
        StoreFrequencyText(page->satFrequency->text(), c);
        QString rate = page->satRate->text();
        NormaliseSymbolRateText(rate);
        StoreInputSymbolRate(rate, c, 1);
        if (t == 0x81) {
            // Indexed by the search mode list: auto, DVB-S, DVB-S2.
            static const uint8_t kModes[3] = {0x80, 0x00, 0xFF};
            const int i = page->searchMode->currentIndex();
            if (i >= 0) r[kCodeRate[c]] = kModes[i];
        } else {
            StoreCodeRateFromCombo(page->viterbi, c);
        }
    } else {
        // It is the input frequency that is passed here. Baseband cards and type 0xD8 show only a
        // fixed text in its place, so they are left out.
        if (!base && t != 0xD8) StoreOutputFrequency(page->inputFrequency->text(), c);
        // Entry 20 is stored as 100. Without a selection the lowest level, 80, is stored.
        if (base) r[kVideoLevel[c]] = uint8_t(std::max(0, page->input->currentIndex()) + 80);
        if (pal::Cable(t)) {
            if (page->modulation->currentIndex() >= 0)
                r[kModulation[c]] = uint8_t(page->modulation->currentIndex());
        } else if (pal::Terrestrial(t)) {
            // Mode entry 1, bandwidth entry 2 and guard entry 0 give 64 + 32 + 0 = 0x60. A list
            // without a selection counts as entry 0, so unlike the modulation above this byte is
            // always rewritten.
            r[kTerrestrial[c]] = uint8_t(std::max(0, page->bandwidth->currentIndex()) * 16 +
                                         std::max(0, page->mode->currentIndex()) * 64 +
                                         std::max(0, page->guard->currentIndex()));
        }
    }

    // Channel flags from the controls.
    uint8_t flags = 0;
    // Channel A's flags take the operation mode from page B, where the list is shown.
    if (c == 0) {
        if (pageB_->operation->currentIndex() == 1) flags |= 0x80;
        if (pageB_->operation->currentIndex() == 2) flags |= 0x20;
    } else if (page->useChannelA->isChecked()) {
        flags |= 0x20;
    }
    if (!page->active->isChecked()) flags |= 0x10;
    // The byte is rebuilt from 0, so a bit not derived from a control does not survive. The RF
    // filter bit is added further down, once the output type has been checked.
    r[kFlags[c]] = flags;
    if (sat) StoreInputCombo(page->input, c);

    if (pal::FmOutput(t)) {
        TextToBcd(page->outputFrequency->text(), r + kOutputFrequency[c] + 1, 1);
    } else if (!pal::AsiOutput(t)) {
        if (pal::RfFilter(t) && page->rfFilter->currentIndex() == 0) r[kFlags[c]] |= 0x40;
        TextToBcd(page->outputFrequency->text(), r + kOutputFrequency[c] + 1, 0);
        GetChannelName(unit_, slot_, c, 0);
        const int norm = page->tvNorm->currentIndex();
        // Baseband cards change the low two bits only: 0x41 with entry 1 becomes 0x42. The other
        // types replace the whole byte with the list index.
        if (base)
            r[pal::kTvNorm[c]] = uint8_t((r[pal::kTvNorm[c]] & ~0x03) | (norm == 1 ? 0x02 : 0));
        else if (norm >= 0)
            r[pal::kTvNorm[c]] = uint8_t(norm);
    }

    QComboBox* levelList = base ? page->modulation : page->level;
    // Without a selection the old level byte stays. Otherwise the entry is counted from the end of
    // the list, as in ShowChannel.
    if (levelList->currentIndex() >= 0)
        r[kDeviation[c]] = uint8_t(levelList->count() - 1 - levelList->currentIndex());
    if (page->audioMode->currentIndex() >= 0) r[kAudioMode[c]] = uint8_t(page->audioMode->currentIndex());

    storeSelection(c);
}

// Writes the selected program, subtitle and audio texts into the record. The bits in played name
// the parts to pass through StoreAnswerText; the others go directly into the field.
void Karte_DVB_PAL_Twin_Sheet::storeSelection(int c, unsigned played) {
    const uint8_t t = Card(unit_, slot_).cardType;
    uint8_t* r = Card(unit_, slot_).bytes();
    Karte_DVB_PAL_Twin_Page* page = Page(c);
    auto store = [&](int at, QComboBox* combo, unsigned part) {
        char* field = reinterpret_cast<char*>(r + at);
        const QString text = combo->currentText().left(20);
        if (played & part)
            cards::StoreAnswerText(unit_, slot_, field, pal::kTextSize, text);
        else
            platform::SetFieldText(field, pal::kTextSize, text);
    };
    // A baseband card shows no program selection (its combos stay empty):
    // the service and stream texts the card reported stay as they are.
    if (pal::Baseband(t)) return;
    store(pal::kCurrentService[c], page->program, kPlaysProgram);
    // The subtitle and audio rows are hidden on FM types, so their record texts are left alone
    // instead of being overwritten from unseen lists.
    if (!pal::FmOutput(t)) {
        store(pal::kSubtitleText[c], page->subtitle, kPlaysSubtitle);
        store(pal::kAudioText[c], page->audio, kPlaysAudio);
        store(pal::kAudio2Text[c], page->audio2, kPlaysAudio);
    }
}

// True only when the replacements were off at the start of the sequence and are on now. The dialog
// is then closed before the message appears, and the calling steps negate the result to stop.
bool Karte_DVB_PAL_Twin_Sheet::ReplacementsSwitchedOn(bool before) {
    if (before || !webReplacementsActive) return false;
    QDialog::accept();
    platform::MessageBox(QStringLiteral("The detail dialog has to be closed because first\nthe active "
                                        "replacements has to be set in the system view!"),
                         QString(), platform::MB_OK | platform::MB_ICONINFORMATION);
    return true;
}

// Reads the card status and, if asked to wait, repeats while bit 0x04 is set, up to ten reads with
// nine pauses between them. A bit that is still set after the tenth read is no failure; false
// means that a read went wrong.
bool Karte_DVB_PAL_Twin_Sheet::WaitForServiceStatus(bool wait, int c) {
    for (int read = 1;; ++read) {
        if (bus::ReadCardStatus(unit_, slot_, false) != bus::kResultOk) return false;
        if (!wait || !(unit_status::StatusByte(unit_, slot_, c) & 0x04) || read >= 10) return true;
        bus::WaitInterruptible(300);
    }
}

// The part of the read sequence specific to this card family. A failed bus call ends it with
// false, leaving what was read so far in place.
bool Karte_DVB_PAL_Twin_Sheet::ReadFamilySteps() {
    const uint8_t t = Card(unit_, slot_).cardType;
    if (!kWithoutChannelNames.Has(t)) {
        GetChannelName(unit_, slot_, 0, 0, project::StoreRecordBytes);
        GetChannelName(unit_, slot_, 1, 0, project::StoreRecordBytes);
    }
    if (pal::Satellite(t)) {
        TakeProgramNameFromSatDatabase(0, 1, project::StoreRecordBytes);
        TakeProgramNameFromSatDatabase(1, 1, project::StoreRecordBytes);
    }
    SetProgress(60);
    if (!pal::ReadChannel(unit_, slot_, 0)) return false;
    SetProgress(70);
    if (!pal::FmOutput(t)) {
        // Only the result 2 stops reading, whereas ProgramFamilySteps stops on anything but 0.
        if (CheckChannelAStreamUse(unit_, slot_) == 2) return false;
        bus::WaitInterruptible(300);
        // Cleared before the query so that a failed one does not leave an old "installed" behind.
        // The answer 0 is a failure, 1 means installed, and other values mean not installed.
        ciExtensionInstalled_ = false;
        const int ci = QueryCiExpansion(unit_, slot_);
        if (ci == 0) return false;
        ciExtensionInstalled_ = ci == 1;
    }
    if (!pal::ReadBlocks(unit_, slot_)) return false;
    SetProgress(80);
    if (!pal::ReadChannel(unit_, slot_, 1)) return false;
    if (bus::ReadCardInfoBlock(unit_, slot_) != 0) return false;
    SetProgress(100);
    return WaitForServiceStatus(false, 0);
}

// The replacement state is noted in the first step and compared after IdentifyUnit, so the
// sequence stops if the replacements came on in between. The family part comes last because it
// needs the card type settled.
cards::CardSteps Karte_DVB_PAL_Twin_Sheet::ReadSteps() {
    return {
        {10, QStringLiteral("Reading the card parameters..."),
         [this] {
             replacementsBefore_ = webReplacementsActive;
             return true;
         }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {20, {}, [this] { return !ReplacementsSwitchedOn(replacementsBefore_); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return TakeOverOtherType(); }},
        {-1, {}, [this] { return ReadWholeCard(); }},
        {50, {}, [this] { return ReadFamilySteps(); }},
    };
}

// The calls report success differently: ReadCardInfoBlock and CheckChannelAStreamUse with 0,
// WriteDvbPalChain with anything but 0. The tests must not be made uniform without regard to that.
bool Karte_DVB_PAL_Twin_Sheet::ProgramFamilySteps() {
    const uint8_t t = Card(unit_, slot_).cardType;
    if (!Card(unit_, slot_).deviceParamsStored && bus::ReadCardInfoBlock(unit_, slot_) != 0) return false;
    if (CheckChannelAStreamUse(unit_, slot_) != 0) return false;
    SetProgress(55);
    // This is only a notice; programming continues with the older board version.
    if (pal::FmOutput(t) && g_project.unitIdent[unit_].cards[slot_].cardVersion < 0x11)
        platform::MessageBox(QStringLiteral("For the correct setting of the  Audio-Hub\n\nplease update the "
                                            "board to version xx.11 or higher!"),
                             QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONWARNING);
    return bus::WriteDvbPalChain(unit_, slot_) != 0;
}

// Shows the new status and gives the channel search hint at most once. It relies on the status
// having been read by the step before.
void Karte_DVB_PAL_Twin_Sheet::AfterProgram() {
    ShowStatus(0);
    ShowStatus(1);
    // Any page other than the first counts as channel B, including the routing page.
    const int c = ActivePage() == 0 ? 0 : 1;
    if (searchAdvicePending_) {
        const bool off = Card(unit_, slot_).bytes()[kFlags[c]] & 0x10;
        // No hint is needed when the service is present (bit 0x04 clear) or the output is switched
        // off.
        if (!(unit_status::StatusByte(unit_, slot_, c) & 0x04) || off) searchAdvicePending_ = false;
    }
    if (searchAdvicePending_) {
        platform::MessageBox(QStringLiteral("Please start the channel search to select a program stream!"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        searchAdvicePending_ = false;
    }
}

// The controls are stored before the bus address and type checks of the card, and the card is
// written only after those have passed.
cards::CardSteps Karte_DVB_PAL_Twin_Sheet::ProgramSteps() {
    return {
        {20, QStringLiteral("Programming the card parameters..."),
         [this] {
             replacementsBefore_ = webReplacementsActive;
             return true;
         }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {-1, {}, [this] { return !ReplacementsSwitchedOn(replacementsBefore_); }},
        {30, {}, [this] { return RemoteSupply(); }},
        {-1, {}, [this] { return StoreControls() == 1; }},
        {45,
         {},
         [this] {
             // The first byte of the answer is the type found in the slot. Checking it here keeps
             // the settings from being written to a different card.
             uint8_t image[64] = {};
             if (!cards::CardBusStep(
                     bus::SendTelegram(0xA0, unit_, slot_, image, Header().busAddress[unit_])))
                 return false;
             return RefuseOtherType(image[0]);
         }},
        {50, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return ProgramFamilySteps(); }},
        {60, QStringLiteral("The parameters are stored!"), [this] { return ProgramWholeCard(); }},
        {-1,
         {},
         [this] {
             ShowCardRestart(2000, 3000, 85, false);
             // Baseband cards have no service to wait for, so one status read per channel is
             // enough. The other types wait for both channels and then also read the tuner blocks;
             // the first failure skips the rest.
             if (pal::Baseband(Card(unit_, slot_).cardType))
                 return WaitForServiceStatus(false, 0) && WaitForServiceStatus(false, 1);
             return WaitForServiceStatus(true, 0) && WaitForServiceStatus(true, 1) &&
                    bus::SendCardSubCommand(bus::kSubReadTunerBlock, unit_, slot_, 0) &&
                    bus::SendCardSubCommand(bus::kSubReadTunerBlock, unit_, slot_, 1);
         }},
        {-1,
         {},
         [this] {
             AfterProgram();
             return true;
         }},
    };
}

// After programming, AfterProgram has already updated the status, so nothing is left to do. After
// reading, the whole record is shown again whether or not the sequence succeeded, as the second
// argument is ignored.
void Karte_DVB_PAL_Twin_Sheet::EndSequence(bool program, bool) {
    if (program) return;
    ShowStatus(0);
    ShowStatus(1);
    ShowChannel(0);
    ShowChannel(1);
    if (asi_) ShowAsiRouting();
    RefreshActivePage();
}

void Karte_DVB_PAL_Twin_Sheet::OnCheckSignalQuality() {
    // The routing page counts as channel A here, unlike in AfterProgram.
    cards::OpenSignalQualityDialog(this, ActivePage() == 1 ? 1 : 0);
    ShowStatus(0);
    ShowStatus(1);
}

void Karte_DVB_PAL_Twin_Sheet::OnResetCard() {
    RestartCards();
}

// Runs one bus action as a sequence of its single step and clears the progress display at the end.
void Karte_DVB_PAL_Twin_Sheet::RunOnline(const std::function<bool()>& action) {
    Runner().SetStepSize(1);
    Runner().Run({{-1, {}, action}}, [this] {
        SetProgressText(QString());
        SetProgress(0);
    });
}

// Serves at most one request per call, in the order of the tests; later ones stay raised until a
// following call. The return value tells whether something was served. The operation mode is not
// among them, as ServeRequests handles it.
bool Karte_DVB_PAL_Twin_Sheet::ServePage(int c) {
    using P = Karte_DVB_PAL_Twin_Page;
    P* page = Page(c);
    if (page->Take(P::kInputChannel)) {
        ApplyInputChannel(c);
    } else if (page->Take(P::kChannelSearch)) {
        RunOnline([this, c] { return RunChannelSearch(c); });
    } else if (page->Take(P::kProgram)) {
        RunOnline([this, c] { return SelectProgram(c); });
    } else if (page->Take(P::kAudio)) {
        RunOnline([this, c] { return SelectAudio(c); });
    } else if (page->Take(P::kSubtitle)) {
        RunOnline([this, c] { return SelectSubtitle(c); });
    } else if (page->Take(P::kRds)) {
        EditRdsData(c);
    } else if (page->Take(P::kAudioMode)) {
        ApplyAudioMode(c);
    } else {
        return false;
    }
    return true;
}

void Karte_DVB_PAL_Twin_Sheet::EditRdsData(int c) {
    RDS_InfomationenDlg dialog(this);
    dialog.programmingFlag = 1;
    dialog.channel = c;
    dialog.DoModal();
}

// Page A goes before page B, and the operation mode waits until neither page has another request.
// Channel B follows channel A only on a pass without such requests and while page A is in front.
void Karte_DVB_PAL_Twin_Sheet::ServeRequests() {
    if (ServePage(0) || ServePage(1)) return;
    if (pageB_->Take(Karte_DVB_PAL_Twin_Page::kOperationMode)) ApplyOperationMode();
    if (ActivePage() == 0) FollowChannelA();
}

// Writes the chosen mode into the flags of channel A and shows page B again, which locks or frees
// its output controls to match.
void Karte_DVB_PAL_Twin_Sheet::ApplyOperationMode() {
    uint8_t* r = Card(unit_, slot_).bytes();
    switch (pageB_->operation->currentIndex()) {
    case 0:
        // Clears both mode bits but leaves channel B's 0x10 alone, so after a return to normal
        // operation its output stays off until the user activates it.
        r[kFlags[0]] &= uint8_t(~0xA0);
        break;
    case 1:
        // The two mode bits exclude each other: flags 0x20 become 0x80 here, and the third entry
        // does the reverse.
        r[kFlags[0]] = uint8_t((r[kFlags[0]] & ~0x20) | 0x80);
        r[kFlags[1]] |= 0x10;
        break;
    case 2:
        r[kFlags[0]] = uint8_t((r[kFlags[0]] & ~0x80) | 0x20);
        r[kFlags[1]] |= 0x10;
        break;
    default:
        break;
    }
    ShowChannel(1);
}

// Keeps page B in step with what is being typed on page A, changing controls but not the record.
void Karte_DVB_PAL_Twin_Sheet::FollowChannelA() {
    const uint8_t t = Card(unit_, slot_).cardType;
    pageB_->rfFilter->setCurrentIndex(pageA_->rfFilter->currentIndex());
    // The filter is copied for every type, the frequency only while channel A's output is "free"
    // and the type has no separate frequency for B.
    if (platform::FieldText(Card(unit_, slot_).outputChannel) != QLatin1String("free") ||
        kOwnFrequencyB.Has(t))
        return;
    const double a = FrequencyOf(pageA_->outputFrequency->text());
    // With 154,0 typed on page A and a spacing of 7 MHz, page B shows 161,0.
    pageB_->outputFrequency->setText(FrequencyText(a + SpacingAfter(a)));
}
