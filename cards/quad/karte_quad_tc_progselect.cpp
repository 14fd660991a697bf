/*
 * Shows and stores, per decoder output, the chosen service, two audio lines, a subtitle and on CAM
 * types a CAM slot. OnReadStreamInfo fills one stream table per input; the service combos list
 * these tables one after another, and serviceOf turns a combo index back into a table entry.
 * showStoredSelection carries the output's decoder block to the widgets, storeSelection carries
 * the widgets back when the page is left. The helpers look records up through currentUnit and
 * currentSlot on every call, so both must name the shown card while a method runs. busy_ keeps a
 * second read and the timer's CAM reset out of a running read.
 */
#include "cards/quad/karte_quad_tc_progselect.h"

#include "cards/quad/karte_quad_tc_options.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/card_xml.h"
#include "link/decoder_hardware_check.h"
#include "link/device_wait.h"
#include "link/send_telegram.h"
#include "link/xml_transfer.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/card_texts.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

using namespace project;

namespace {

const char* const kNames[4] = {"A1", "A2", "B1", "B2"};

uint8_t Type() {
    return Card(currentUnit, currentSlot).cardType;
}
ExtendedCardRecord& Ext() {
    return Extended(currentUnit, currentSlot);
}
// Hands out a reference, so an assignment through it changes the extended record at once, without
// a separate save step.
DecoderBlock& Block(int o) {
    return Decoder(Ext(), o);
}
// The array size is deduced from the argument, so the field length cannot get out of step with the
// record. A plain pointer does not compile here.
template <std::size_t N> QString Field(const char (&text)[N]) {
    return platform::FieldText(text, N);
}
template <std::size_t N> void SetField(char (&field)[N], const QString& text) {
    platform::SetFieldText(field, N, platform::ToCp1252(text));
}
// The output's caption letters: "A1" ... on four-decoder cards, "A", "B" on the others.
QString OutputName(int o) {
    return IsCamDecoderType(Type()) ? QString(QChar('A' + o)) : QLatin1String(kNames[o]);
}
// The type in parentheses of an audio line "deu (ac3)"; empty when the line is shorter than 6 characters.
QString TypeOfLine(const QString& line) {
    if (line.size() < 6) return {};
    // In "deu (ac3)" the parenthesis is at index 4, so the three characters from index 5 give
    // "ac3". A line without a parenthesis gives an empty type.
    const int open = line.indexOf(QLatin1Char('('));
    return open < 0 ? QString() : line.mid(open + 1, 3);
}

// Bitmaps of the CAM state: 267 fault, 268 good, 269 unknown.
const QColor kBitmapColours[3] = {QColor(255, 0, 0), QColor(0, 224, 0), QColor(192, 192, 192)};

} // namespace

// Builds the controls for four outputs and two CAM slots, whatever the card type. OnSetActive
// later hides what the current type does not have, so the widgets exist before a card type is
// known to the page.
Karte_Quad_TC_ProgSelect::Karte_Quad_TC_ProgSelect(QWidget* parent)
    : cards::CardPage(268, parent), tables_(std::make_unique<StreamInfoTable[]>(4)) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    struct Ids {
        int group, service, audio1, audio2, subtitle, options, error, status, manual, cam;
    };
    // One row per output, in the column order of Ids. The 0 in the last column means that outputs
    // 2 and 3 get no CAM combo, so code using c.cam must test the pointer or limit the output to 0
    // and 1.
    static const Ids kIds[4] = {{2082, 2150, 2158, 2163, 2151, 2166, 2182, 1784, 2300, 2186},
                                {2083, 2152, 2159, 2162, 2155, 2167, 2183, 1766, 2301, 2187},
                                {2008, 2153, 2160, 2164, 2156, 2168, 2184, 2006, 2302, 0},
                                {2009, 2154, 2161, 2165, 2157, 2169, 2185, 2011, 2303, 0}};
    for (int o = 0; o < 4; ++o) {
        const Ids& n = kIds[o];
        Output& c = out[o];
        c.group =
            Numbered(new QGroupBox(QStringLiteral("Output ") + QLatin1String(kNames[o]), this), n.group);
        auto* g = new QGridLayout(c.group);
        int row = 0;
        // Captures row by reference, so each call moves on to the next grid row and the button
        // line further down continues from there. The widget spans columns 1 and 2 because that
        // button line needs three columns.
        auto add = [&](const QString& label, QWidget* w) {
            QLabel* l = LabelFor(label, w, c.group);
            g->addWidget(l, row, 0);
            g->addWidget(w, row, 1, 1, 2);
            ++row;
            return l;
        };
        c.service = Numbered(new QComboBox(c.group), n.service);
        // Stays disabled until OnReadStreamInfo has run, since before that the combo has at most
        // the one line taken from the record.
        c.service->setEnabled(false);
        c.service->setMinimumContentsLength(22);
        add(QStringLiteral("Service:"), c.service);
        c.audio1 = Numbered(new QComboBox(c.group), n.audio1);
        add(QStringLiteral("1. Audio:"), c.audio1);
        c.audio2 = Numbered(new QComboBox(c.group), n.audio2);
        add(QStringLiteral("2. Audio:"), c.audio2);
        c.subtitle = Numbered(new QComboBox(c.group), n.subtitle);
        add(QStringLiteral("Subtitle:"), c.subtitle);
        if (n.cam) {
            c.cam = Numbered(new QComboBox(c.group), n.cam);
            c.camLabel = add(QStringLiteral("CAM:"), c.cam);
            c.camLabel->setObjectName(QString::number(o == 0 ? 2433 : 2434));
        }
        c.options = Numbered(new QPushButton(QStringLiteral("Options"), c.group), n.options);
        c.errorInfo = Numbered(new QPushButton(QStringLiteral("Error info"), c.group), n.error);
        c.options->setAutoDefault(false);
        c.errorInfo->setAutoDefault(false);
        c.status = Numbered(new CLabel(c.group), n.status);
        c.status->setMinimumWidth(140);
        g->addWidget(c.options, row, 0);
        g->addWidget(c.errorInfo, row, 1);
        g->addWidget(c.status, row++, 2);
        c.manual = Numbered(
            new CLabel(QStringLiteral("Manuel program selection active! (see options)"), c.group), n.manual);
        c.manual->SetBold(true);
        c.manual->hide();
        g->addWidget(c.manual, row++, 0, 1, 3);
        g->setRowStretch(row, 1);
        grid->addWidget(c.group, o / 2, o % 2);

        connect(c.options, &QPushButton::clicked, this, [this, o] { OnOptions(o); });
        connect(c.errorInfo, &QPushButton::clicked, this, [this, o] { OnErrorInfo(o); });
        // activated is emitted for a choice by the user and not for setCurrentIndex. The fill
        // methods can therefore set indices without raising the reminder or a message box;
        // currentIndexChanged would run these handlers during every refill.
        connect(c.service, qOverload<int>(&QComboBox::activated), this, [this, o] { OnServiceChanged(o); });
        connect(c.audio1, qOverload<int>(&QComboBox::activated), this, [this, o] { OnAudioChanged(o, 1); });
        connect(c.audio2, qOverload<int>(&QComboBox::activated), this, [this, o] { OnAudioChanged(o, 2); });
        connect(c.subtitle, qOverload<int>(&QComboBox::activated), this, [this, o] { OnSubtitleChanged(o); });
        if (c.cam)
            connect(c.cam, qOverload<int>(&QComboBox::activated), this, [this, o] { OnCamChanged(o); });
    }
    layout->addLayout(grid);

    auto* cams = new QHBoxLayout;
    static const int kGroups[2] = {2435, 2436};
    static const int kLabels[2][3] = {{2437, 2439, 2441}, {2438, 2440, 2442}};
    static const int kBitmaps[2][3] = {{2443, 2444, 2445}, {2136, 2137, 2138}};
    static const char* const kTexts[3] = {"Installation", "Initialization", "Decryption"};
    for (int s = 0; s < 2; ++s) {
        camGroup[s] = Numbered(new QGroupBox(QStringLiteral("CAM-State (Slot %1)").arg(QChar('A' + s)), this),
                               kGroups[s]);
        auto* g = new QGridLayout(camGroup[s]);
        for (int k = 0; k < 3; ++k) {
            auto* label = Numbered(new CLabel(QString::fromLatin1(kTexts[k]), camGroup[s]), kLabels[s][k]);
            // Kept because OnRefreshCamState replaces this caption with the module name or "No
            // CAM"; the other two captions stay fixed.
            if (k == 0) camInstallation[s] = label;
            camState[s][k] = Numbered(new CLabel(camGroup[s]), kBitmaps[s][k]);
            camState[s][k]->setFixedSize(16, 16);
            g->addWidget(camState[s][k], k, 0);
            g->addWidget(label, k, 1);
        }
        cams->addWidget(camGroup[s]);
    }
    refreshCamState = Numbered(new QPushButton(QStringLiteral("Refresh CAM-State"), this), 2446);
    refreshCamState->setAutoDefault(false);
    cams->addWidget(refreshCamState, 0, Qt::AlignBottom);
    layout->addLayout(cams);

    auto* bottom = new QHBoxLayout;
    readStreamInfo = Numbered(new QPushButton(QStringLiteral("&Read stream info"), this), 2224);
    readStreamInfo->setAutoDefault(false);
    bottom->addWidget(readStreamInfo);
    legend =
        Numbered(new QLabel(QStringLiteral("# = The service is scrambled on provider side."), this), 2305);
    bottom->addWidget(legend);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    reminder = Numbered(
        new CLabel(QStringLiteral("Please use 'Program card' for updating the card parameters!"), this),
        2304);
    reminder->SetBold(true);
    reminder->SetTextColor(QColor(255, 0, 0));
    reminder->hide();
    layout->addWidget(reminder);
    layout->addStretch(1);

    connect(readStreamInfo, &QPushButton::clicked, this, &Karte_Quad_TC_ProgSelect::OnReadStreamInfo);
    connect(refreshCamState, &QPushButton::clicked, this, &Karte_Quad_TC_ProgSelect::OnRefreshCamState);

    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    // The order of the test matters: while busy_ is set, Take is not called, so a reset requested
    // during a read stays pending until a later tick.
    connect(timer_, &QTimer::timeout, this, [this] {
        if (!busy_ && Take(kResetCamState)) ResetCamStateDisplay();
    });
    timer_->start();
}

Karte_Quad_TC_ProgSelect::~Karte_Quad_TC_ProgSelect() = default;

// The bar and the text belong to the sheet and are found by object name. findChild gives null when
// there is no such control, which is why the users of bar_ and text_ test them first.
void Karte_Quad_TC_ProgSelect::SetProgressControls(QWidget* sheet) {
    bar_ = sheet->findChild<QProgressBar*>(QStringLiteral("1104"));
    text_ = sheet->findChild<QLabel*>(QStringLiteral("1103"));
}

void Karte_Quad_TC_ProgSelect::progress(int position) {
    if (bar_) bar_->setValue(position);
}
// Moves the bar by 5 and stops at 100: from 98 it goes to 100, not 103. The number of steps in a
// read is not known beforehand, as it depends on how many polling rounds are needed.
void Karte_Quad_TC_ProgSelect::progressStep() {
    if (bar_ && bar_->value() < 100) bar_->setValue(std::min(100, bar_->value() + 5));
}

// Limits how many of the four tables take part in the service numbering. Filling the combos and
// looking an entry up must use the same count.
int Karte_Quad_TC_ProgSelect::inputCount() const {
    const uint8_t t = Type();
    return t == 0xC8 || t == 0xC9 ? 4 : 2;
}

void Karte_Quad_TC_ProgSelect::OnInitPage() {
    fourDecoders_ = true;
    streamPresent_ = false;
    for (int i = 0; i < 4; ++i)
        std::memset(&tables_[i], 0, sizeof(StreamInfoTable));
    // The order of the entries is the stored value: index 0 none, 1 slot A, 2 slot B.
    // selectCamSlot and storeSelection move the index to and from the block's two-bit field
    // without a translation table.
    for (int o = 0; o < 2; ++o)
        out[o].cam->addItems({QStringLiteral("none"), QStringLiteral("Slot A"), QStringLiteral("Slot B")});
    reminder->hide();
}

// Maps a service-combo index to its table entry by subtracting the size of each earlier table.
// With 5 services on the first input and 3 on the second, index 6 becomes entry 1 of table 1 and
// *input is set to 1. The input is zero-based and stays untouched when null is returned, so
// callers preset it to -1.
const StreamServiceEntry* Karte_Quad_TC_ProgSelect::serviceOf(int entry, int* input) const {
    if (entry < 0 || !streamPresent_) return nullptr;
    for (int i = 0; i < inputCount(); ++i) {
        // The limit of 128 has to match the one used when the combos are filled. With a different
        // limit, the indices of the later inputs would point to the wrong services.
        const int count = int(std::min<uint32_t>(tables_[i].serviceCount, 128));
        if (entry < count) {
            if (input) *input = i;
            return &tables_[i].services[entry];
        }
        entry -= count;
    }
    return nullptr;
}

// Adapts the page to the current card type, then shows the records again. This is repeated on each
// activation because the audio mode and the decoder block can be changed outside this page in the
// meantime.
void Karte_Quad_TC_ProgSelect::OnSetActive() {
    const bool cam = IsCamDecoderType(Type());
    fourDecoders_ = !cam;
    out[0].group->setTitle(cam ? QStringLiteral("Output A") : QStringLiteral("Output A1"));
    out[1].group->setTitle(cam ? QStringLiteral("Output B") : QStringLiteral("Output A2"));
    for (int o = 0; o < 2; ++o) {
        out[o].cam->setVisible(cam);
        out[o].camLabel->setVisible(cam);
    }
    for (int s = 0; s < 2; ++s)
        camGroup[s]->setVisible(cam);
    refreshCamState->setVisible(cam);
    legend->setVisible(cam && streamPresent_);
    out[2].group->setVisible(fourDecoders_);
    out[3].group->setVisible(fourDecoders_);
    showManualSelectionHints();
    for (int o = 0; o < outputCount(); ++o) {
        const uint8_t mode = Modulator(Ext(), o).audioMode;
        // The second audio line can be chosen in audio modes 5 and 6 only, and only with stream
        // information. A combo that was never filled keeps its present state.
        if (out[o].audio2->count() > 0) out[o].audio2->setEnabled((mode == 5 || mode == 6) && streamPresent_);
        showStoredSelection(o);
    }
    ShowDecoderStatus();
}

int Karte_Quad_TC_ProgSelect::OnKillActive() {
    for (int o = 0; o < outputCount(); ++o)
        storeSelection(o);
    return 1;
}

// Ends in one of three ways: the stored service is found in the tables and selected; nothing is
// found, and the first entry is taken with unknown languages; or there is no stream information,
// and the stored name becomes the only entry. unknownShown_ has to be settled before the fill
// methods run, since both read it.
void Karte_Quad_TC_ProgSelect::showStoredSelection(int o) {
    Output& c = out[o];
    unknownShown_[o] = false;
    DecoderBlock& d = Block(o);
    // The input is stored one-based in three bits: 0 means none, 2 means tables_[1].
    const int input = int((d.flags >> kDecInputShift) & 7);
    int entry = -1;
    if (streamPresent_ && input >= 1 && input <= inputCount()) {
        int before = 0;
        // Services of earlier inputs come first in the combo. With 5 services on the first input,
        // a match at k = 1 on the second gives entry 6, the reverse of what serviceOf calculates.
        for (int i = 0; i < input - 1; ++i)
            before += int(std::min<uint32_t>(tables_[i].serviceCount, 128));
        const StreamInfoTable& t = tables_[input - 1];
        for (uint32_t k = 0; k < std::min<uint32_t>(t.serviceCount, 128); ++k)
            if (t.services[k].serviceId == d.sid) {
                entry = before + int(k);
                break;
            }
    }
    if (entry >= 0) {
        c.service->setCurrentIndex(entry);
    } else if (d.sid == 0 || tables_[0].serviceCount > 0 || tables_[1].serviceCount > 0) {
        c.service->setCurrentIndex(c.service->count() > 0 ? 0 : -1);
        // Unknown languages are stored at once when stream information was
        // compared; before that (an empty block) they are shown, and stored
        // when the page stores.
        if (streamPresent_ || tables_[0].serviceCount > 0 || tables_[1].serviceCount > 0) {
            SetField(d.audio1Lang, QStringLiteral("???"));
            SetField(d.audio2Lang, QStringLiteral("???"));
            SetField(d.subtitleLang, QStringLiteral("???"));
            d.flags &= ~uint32_t(kDecSubtitleOn);
        } else {
            unknownShown_[o] = true;
        }
    } else {
        // Rebuilds the combo with the stored service alone, for example "[B] Name" for a stored
        // input of 2. The lower limit of 0 keeps the letter at A when no input is stored.
        c.service->clear();
        c.service->addItem(
            QStringLiteral("[%1] %2").arg(QChar('A' + std::max(0, input - 1))).arg(Field(d.serviceName)));
        c.service->setCurrentIndex(0);
    }
    fillAudioCombos(o, c.service->currentIndex());
    fillSubtitleCombo(o, c.service->currentIndex(), false);
    selectCamSlot(o, false);
}

// Lists the audio lines of the given service and selects the one that equals the stored line. The
// comparison uses the block and not the former combo text, so after a change of service the stored
// language is selected again if the new service has it; otherwise the first line is taken.
void Karte_Quad_TC_ProgSelect::fillAudioCombos(int o, int entry) {
    const bool cam = IsCamDecoderType(Type());
    const StreamServiceEntry* s = serviceOf(entry);
    const DecoderBlock& d = Block(o);
    // CAM types show "deu (ac3)", the others just "deu". TypeOfLine and storeSelection take such
    // lines apart again by position, so a different format must be changed in all three places.
    auto line = [cam](const QString& lang, const QString& type) {
        return cam && !type.isEmpty() ? QStringLiteral("%1 (%2)").arg(lang, type) : lang;
    };
    QComboBox* combos[2] = {out[o].audio1, out[o].audio2};
    const QString unknown = QStringLiteral("???");
    const QString stored[2] = {line(unknownShown_[o] ? unknown : Field(d.audio1Lang), Field(d.audio1Type)),
                               line(unknownShown_[o] ? unknown : Field(d.audio2Lang), Field(d.audio2Type))};
    for (int k = 0; k < 2; ++k) {
        QComboBox* combo = combos[k];
        combo->clear();
        if (s)
            for (int a = 0; a < std::min<int>(s->audioCount, 16); ++a)
                combo->addItem(line(Field(s->audio[a].language), Field(s->audio[a].type)));
        // Without stream information the stored line is the only entry. With it, a service without
        // audio leaves the combo empty at index -1, which storeSelection writes as three blanks.
        if (combo->count() == 0 && !streamPresent_) combo->addItem(stored[k]);
        const int index = combo->findText(stored[k], Qt::MatchExactly);
        combo->setCurrentIndex(index >= 0 ? index : (combo->count() ? 0 : -1));
    }
}

void Karte_Quad_TC_ProgSelect::fillSubtitleCombo(int o, int entry, bool afterChange) {
    QComboBox* combo = out[o].subtitle;
    const DecoderBlock& d = Block(o);
    combo->clear();
    combo->addItem(QStringLiteral("keine / no"));
    if (const StreamServiceEntry* s = serviceOf(entry))
        for (int k = 0; k < std::min<int>(s->subtitleCount, 16); ++k)
            combo->addItem(Field(s->subtitles[k].language));
    const QString stored = Field(d.subtitleLang);
    // The stored language is offered without a list only when the record is being shown. After a
    // change of service it would belong to the previous service, so the combo then stays at "keine
    // / no".
    if (!afterChange && !unknownShown_[o] && combo->count() == 1 && (d.flags & kDecSubtitleOn))
        combo->addItem(stored);
    const int index = combo->findText(stored, Qt::MatchExactly);
    combo->setCurrentIndex(index > 0 ? index : 0);
}

// With afterChange false it shows the stored slot, otherwise it proposes one for the newly chosen
// service. Outputs above 1 leave at once, as they have no CAM combo and 1 - o would be a negative
// index.
void Karte_Quad_TC_ProgSelect::selectCamSlot(int o, bool afterChange) {
    if (o > 1 || !IsCamDecoderType(Type())) return;
    QComboBox* combo = out[o].cam;
    if (!afterChange) {
        // The two-bit field can hold 3, for which there is no entry; the remainder turns it into
        // 0, "none".
        combo->setCurrentIndex(int((Block(o).flags >> kDecCamShift) & 3) % 3);
        return;
    }
    int input = -1;
    serviceOf(out[o].service->currentIndex(), &input);
    const int other = out[1 - o].cam->currentIndex();
    // A service of the second input prefers slot B, others prefer slot A. If the other output
    // already has the preferred slot, the free one is taken: input 1 with the other output at B
    // (index 2) gives index 1, slot A.
    if (input == 1)
        combo->setCurrentIndex(other == 2 ? 1 : 2);
    else
        combo->setCurrentIndex(other == 1 ? 2 : 1);
}

void Karte_Quad_TC_ProgSelect::showReminder() {
    reminder->show();
}
void Karte_Quad_TC_ProgSelect::HideReminder() {
    reminder->hide();
}

void Karte_Quad_TC_ProgSelect::showManualSelectionHints() {
    for (int o = 0; o < 4; ++o) {
        // The output count is tested first, so the block of an output the card does not have is
        // not read.
        const bool shown = o < outputCount() && (Block(o).flags & kDecByPids);
        out[o].manual->setVisible(shown);
    }
}

// The new service is not written to the block here; that happens in storeSelection. The AC-3
// message only informs, and the selection stays. The combo index must already be the new one,
// since the calls below derive audio, subtitles and CAM slot from it.
void Karte_Quad_TC_ProgSelect::OnServiceChanged(int o) {
    showReminder();
    checkAc3OnlyService(o);
    fillAudioCombos(o, out[o].service->currentIndex());
    fillSubtitleCombo(o, out[o].service->currentIndex(), true);
    selectCamSlot(o, true);
}

void Karte_Quad_TC_ProgSelect::OnAudioChanged(int o, int kind) {
    showReminder();
    CheckAudioSelection(o, kind);
}

void Karte_Quad_TC_ProgSelect::OnSubtitleChanged(int o) {
    showReminder();
    // Unlike service and audio, the subtitle goes to the block straight away. storeSelection
    // returns before its own storeSubtitle call when there is no stream information.
    storeSubtitle(o);
}

// Returns 1 if the message was shown. Bit 0x20 in byte 74 of the extended record marks hardware
// that decodes AC-3, in which case there is nothing to object to. One audio line of another type
// is enough to accept the service.
int Karte_Quad_TC_ProgSelect::checkAc3OnlyService(int o) {
    if (!IsCamDecoderType(Type()) || (Ext().bytes()[74] & 0x20)) return 0;
    const StreamServiceEntry* s = serviceOf(out[o].service->currentIndex());
    if (!s) return 0;
    for (int a = 0; a < std::min<int>(s->audioCount, 16); ++a)
        if (Field(s->audio[a].type) != QLatin1String("ac3")) return 0;
    platform::MessageBox(
        QStringLiteral(
            "The selected service can not be decoded because\nthis service includes only AC-3 sounds!"),
        QStringLiteral("Output %1").arg(QChar('A' + o)), platform::MB_OK | platform::MB_ICONINFORMATION);
    return 1;
}

// Output 255 checks the stored blocks of the active outputs and ignores kind; another value checks
// the combo named by kind, 1 or 2, of that output. The result is 1 only for AC-3 on hardware that
// cannot decode it. An unsuitable second audio brings up a message but still returns 0.
int Karte_Quad_TC_ProgSelect::CheckAudioSelection(int output, int kind) {
    if (!IsCamDecoderType(Type())) return 0;
    int o = output;
    bool ac3 = false, second = false;
    if (output == 255) {
        // Stops at the first finding, and o then still names that output for the message caption.
        // Inactive outputs, with bit 0 of their flags word clear, are passed over.
        for (int k = 0; k < outputCount() && !ac3 && !second; ++k) {
            if (!(Word(Ext().bytes() + ExtOutputFlagsWord(k)) & 1)) continue;
            const DecoderBlock& d = Block(k);
            const uint8_t mode = Modulator(Ext(), k).audioMode;
            o = k;
            if (Field(d.audio1Type) == QLatin1String("ac3"))
                ac3 = true;
            else if ((mode == 5 || mode == 6) && Field(d.audio2Type) != QLatin1String("mpg"))
                second = true;
        }
    } else if (kind == 1) {
        ac3 = TypeOfLine(out[o].audio1->currentText()) == QLatin1String("ac3");
    } else if (kind == 2) {
        const uint8_t mode = Modulator(Ext(), o).audioMode;
        const QString line = out[o].audio2->currentText();
        // A line without a type, such as "deu", is shorter than 6 characters and raises no
        // objection.
        second = (mode == 5 || mode == 6) && line.size() >= 6 && TypeOfLine(line) != QLatin1String("mpg");
    }
    if (ac3) {
        // The capability bit is tested after the hardware check, so that the answer rests on the
        // card and not on an older record. If the check fails, nothing is claimed and the result
        // is 0.
        if (bus::CheckDecoderHardware(currentUnit, currentSlot, false) != 0) return 0;
        Raise(kHardwareRefresh);
        if (Ext().bytes()[74] & 0x20) return 0;
        platform::MessageBox(
            QStringLiteral(
                "The Decoding of AC-3 sounds (Dolby Digital)\nis not supported by this hardware version!"),
            QStringLiteral("Output %1").arg(QChar('A' + o)), platform::MB_OK | platform::MB_ICONINFORMATION);
        return 1;
    }
    if (second)
        platform::MessageBox(QStringLiteral("Only mpg sounds (MPEG-2) are supported for the 2. Audio!"),
                             QStringLiteral("Output %1").arg(QChar('A' + o)),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
    return 0;
}

// Both outputs may use the same slot only if their services come from the same input. Without
// stream information both inputs stay -1 and count as equal, so no message appears then.
void Karte_Quad_TC_ProgSelect::OnCamChanged(int o) {
    const int mine = out[o].cam->currentIndex();
    const int other = out[1 - o].cam->currentIndex();
    if (mine <= 0 || mine != other) return;
    int a = -1, b = -1;
    serviceOf(out[o].service->currentIndex(), &a);
    serviceOf(out[1 - o].service->currentIndex(), &b);
    if (a == b) return;
    platform::MessageBox(QStringLiteral("This CAM Congfiguration is invalid!\n\nThe settings will be fixed!"),
                         QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
    // Swaps the two slots: if the other output has 2, this one gets 1, and the reverse. The value
    // is 1 or 2 here because "none" has already returned.
    out[o].cam->setCurrentIndex(3 - other);
}

// Entry 0 is "keine / no" and clears both language and flag. An empty combo stores blanks and
// leaves the flag as it was; other entries store their first three characters and set the flag.
void Karte_Quad_TC_ProgSelect::storeSubtitle(int o) {
    DecoderBlock& d = Block(o);
    const int index = out[o].subtitle->currentIndex();
    if (index == 0) {
        std::memset(d.subtitleLang, 0, sizeof d.subtitleLang);
        d.flags &= ~uint32_t(kDecSubtitleOn);
    } else if (index < 0) {
        SetField(d.subtitleLang, QStringLiteral("   "));
    } else {
        SetField(d.subtitleLang, out[o].subtitle->currentText().left(3));
        d.flags |= kDecSubtitleOn;
    }
}

void Karte_Quad_TC_ProgSelect::storeSelection(int o) {
    if (unknownShown_[o]) {
        unknownShown_[o] = false;
        DecoderBlock& d = Block(o);
        SetField(d.audio1Lang, QStringLiteral("???"));
        SetField(d.audio2Lang, QStringLiteral("???"));
        SetField(d.subtitleLang, QStringLiteral("???"));
        d.flags &= ~uint32_t(kDecSubtitleOn);
    }
    if (!streamPresent_) return;
    int input = -1;
    const StreamServiceEntry* s = serviceOf(out[o].service->currentIndex(), &input);
    if (!s) return;
    DecoderBlock& d = Block(o);
    // With selection by PIDs the stored input is left alone. Otherwise the zero-based input goes
    // into the three cleared bits one-based, so input 1 is stored as 2.
    if (!(d.flags & kDecByPids))
        d.flags = (d.flags & ~(7u << kDecInputShift)) | uint32_t(input + 1) << kDecInputShift;
    // Outputs without a CAM combo store 0, and so does a combo without a selection, whose index -1
    // would otherwise spill into the neighbouring flag bits.
    const int cam = o < 2 && IsCamDecoderType(Type()) ? std::max(0, out[o].cam->currentIndex()) : 0;
    d.flags = (d.flags & ~(3u << kDecCamShift)) | uint32_t(cam) << kDecCamShift;
    // Copies the full length of the target, so the name in the stream table must be at least as
    // long as serviceName. The last byte is then set to 0 because a name filling the field brings
    // no terminator.
    std::memcpy(d.serviceName, s->name, sizeof d.serviceName);
    d.serviceName[sizeof d.serviceName - 1] = 0;
    d.sid = s->serviceId;
    // The fields are taken as array references so that SetField and sizeof see 4 bytes; as
    // pointers they would lose their size. "deu (ac3)" is split into "deu" and "ac3", while a
    // plain "deu" clears the type.
    auto audio = [](QComboBox* combo, char(&lang)[4], char(&type)[4]) {
        if (combo->currentIndex() < 0) {
            SetField(lang, QStringLiteral("   "));
            return;
        }
        const QString line = combo->currentText();
        SetField(lang, line.left(3));
        if (line.size() >= 6)
            SetField(type, TypeOfLine(line));
        else
            std::memset(type, 0, sizeof type);
    };
    audio(out[o].audio1, d.audio1Lang, d.audio1Type);
    audio(out[o].audio2, d.audio2Lang, d.audio2Type);
    storeSubtitle(o);
}

// True means that the read goes on without this input. The extra warning appears if an output has
// the input stored: with its table empty, showStoredSelection no longer finds that service. The
// parameter is zero-based, the stored value one-based, hence the + 1.
bool Karte_Quad_TC_ProgSelect::noSignalQuestion(int input) {
    QString text = QStringLiteral("No Input signal!\n\n");
    for (int o = 0; o < 4; ++o)
        if (int((Block(o).flags >> kDecInputShift) & 7) == input + 1) {
            text += QStringLiteral("Attention, selected services of input %1 will be deleted!\n\n")
                        .arg(QChar('A' + input));
            break;
        }
    text += QStringLiteral("Continue?");
    return platform::MessageBox(text, QStringLiteral("Input %1").arg(QChar('A' + input)),
                                platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

// Runs in stages: hardware check and card status, questions about missing signals, switch to the
// fast bus speed, polling, refilling the combos. A failure sets stop, which skips the later stages
// but still reaches the common end, where the controls are enabled, the speed is set back and
// busy_ is cleared. An early return after busy_ is set would block further reads.
void Karte_Quad_TC_ProgSelect::OnReadStreamInfo() {
    if (busy_) return;
    busy_ = true;
    const int unit = currentUnit, slot = currentSlot;
    progress(10);
    for (int i = 0; i < 4; ++i)
        std::memset(&tables_[i], 0, sizeof(StreamInfoTable));
    if (text_) text_->setText(QStringLiteral("Reading of service information..."));
    const int inputs = inputCount();
    bool done[4] = {false, false, false, false};
    bool anyActive = false;
    for (int i = 0; i < inputs; ++i)
        if (Word(Ext().bytes() + ExtInputFlagsWord(i)) & 1) anyActive = true;
    bool stop = false;
    if (!anyActive) {
        platform::MessageBox(QStringLiteral("No Input active!"), QStringLiteral("Information"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
        stop = true;
    }
    if (!stop) {
        progress(30);
        // The status must be read before the loop below, which takes its signal bits from it. It
        // is requested only if the hardware check succeeded.
        stop = bus::CheckDecoderHardware(unit, slot, false) != 0 ||
               bus::ReadCardStatus(unit, slot, true) != bus::kResultOk;
    }
    for (int i = 0; i < inputs && !stop; ++i) {
        if (!(Word(Ext().bytes() + ExtInputFlagsWord(i)) & 1)) continue;
        // Bit 0x02 in an input's status byte leads to the missing-signal question. If the user
        // continues, the input counts as done and is not polled; a refusal ends the whole read.
        if (!(status::StatusBytes(unit)[status::StatusByte(slot, i)] & 0x02)) continue;
        if (!noSignalQuestion(i))
            stop = true;
        else
            done[i] = true;
    }
    bool fast = false;
    if (!stop) {
        // The telegram goes out at the old speed, and the speed is raised only if it succeeded.
        // fast records that the switch worked.
        stop = bus::SendTelegram(0xE6, unit, slot, &g_project.unitIdent[unit].cards[slot].cardType,
                                 bus::UnitAddress(unit)) != bus::kResultOk ||
               bus::SetBusSpeed(unit, slot, 115200) != 0;
        fast = !stop;
    }
    if (!stop) {
        QElapsedTimer clock;
        clock.start();
        // Asks the unfinished inputs in rounds, with about 3 seconds between them, because a table
        // may still be empty at first. An input is done once it has delivered at least one
        // service; a failed transfer ends the read for all inputs.
        while (!stop && clock.elapsed() < 15000) {
            bool all = true;
            for (int i = 0; i < inputs && !stop; ++i) {
                if (done[i]) continue;
                progressStep();
                if (!(Word(Ext().bytes() + ExtInputFlagsWord(i)) & 1)) {
                    done[i] = true;
                    continue;
                }
                // The transfer has no parameter for its target, so the table is passed through
                // this global pointer. It is reset right after the call so that a later transfer
                // does not find a stale target. The document number is one-based, hence i + 1.
                g_streamInfoTable = &tables_[i];
                std::memset(&tables_[i], 0, sizeof(StreamInfoTable));
                const int r = bus::TransferXmlDocument(unit, slot, false, bus::kXmlStreamInfo, i + 1);
                g_streamInfoTable = nullptr;
                if (r != 0) {
                    stop = true;
                    break;
                }
                if (tables_[i].serviceCount > 0) done[i] = true;
                if (!done[i]) all = false;
            }
            // Cards with two inputs give up from 12 seconds on, before another wait. Cards with
            // four wait once more, and the loop condition ends the polling from 15 seconds on.
            if (stop || all || (inputs == 2 && clock.elapsed() >= 12000)) break;
            for (int k = 0; k < 3; ++k) {
                bus::WaitInterruptible(1000);
                progressStep();
            }
        }
    }
    if (!stop) {
        progress(0);
        streamPresent_ = false;
        for (int i = 0; i < inputs; ++i)
            if (tables_[i].serviceCount > 0) streamPresent_ = true;
        if (!streamPresent_)
            platform::MessageBox(QStringLiteral("No service informationen present!"),
                                 QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONWARNING);
        // The combos are filled in the order input, then service, with the limit of 128, exactly
        // as serviceOf counts. An entry of the second input with flag 0x40 reads "[B]# Name".
        for (int o = 0; o < 4; ++o) {
            QComboBox* combo = out[o].service;
            combo->clear();
            for (int i = 0; i < inputs; ++i)
                for (uint32_t k = 0; k < std::min<uint32_t>(tables_[i].serviceCount, 128); ++k) {
                    const StreamServiceEntry& s = tables_[i].services[k];
                    combo->addItem(QStringLiteral("[%1]%2 %3")
                                       .arg(QChar('A' + i))
                                       .arg((s.flags & 0x40) ? QStringLiteral("#") : QString())
                                       .arg(Field(s.name)));
                }
        }
    }
    // Always from here.
    const bool cam = IsCamDecoderType(Type());
    if (cam) legend->setVisible(streamPresent_);
    for (int o = 0; o < outputCount(); ++o) {
        Output& c = out[o];
        c.service->setEnabled(true);
        c.audio1->setEnabled(true);
        c.subtitle->setEnabled(true);
        if (c.cam) c.cam->setEnabled(cam);
        const uint8_t mode = Modulator(Ext(), o).audioMode;
        c.audio2->setEnabled(mode == 5 || mode == 6);
        // Must follow the refilling above, since it looks for the stored service among the new
        // entries. The AC-3 check below in turn needs the index selected here.
        showStoredSelection(o);
    }
    if (cam)
        for (int o = 0; o < 2; ++o)
            checkAc3OnlyService(o);
    // Also runs after a stop before or during the switch, when fast is still false but the speed
    // may already have been changed.
    if (fast || stop) bus::SetBusSpeed(unit, slot, 19200);
    ShowDecoderStatus();
    progress(0);
    if (text_) text_->clear();
    busy_ = false;
}

// Bit n selects line n. For 0x0006, bits 1 and 2 give "- no stream" and "- service not present" on
// two lines. The last line break is cut off; this needs at least one line, which the test for 0
// ensures.
QString Karte_Quad_TC_ProgSelect::DescribeDecoderErrors(uint16_t flags) {
    if (flags == 0) return QStringLiteral("ok");
    static const char* const kLines[16] = {
        "- decoder init failed\n",   "- no stream\n",           "- service not present\n",
        "- service not running\n",   "- no audio data\n",       "- no video data\n",
        "- video scrambled\n",       "- audio scrambled\n",     "- no audio_b data\n",
        "- audio_b scrambled\n",     "- ttx scrambled\n",       "- no ttx data\n",
        "- demuxer failed\n",        "- video decoder error\n", "- audio decoder error\n",
        "- audio(b) decoder error\n"};
    QString text;
    for (int bit = 0; bit < 16; ++bit)
        if (flags & (1u << bit)) text += QLatin1String(kLines[bit]);
    text.chop(1);
    return text;
}

void Karte_Quad_TC_ProgSelect::ShowDecoderStatus() {
    const int unit = currentUnit, slot = currentSlot;
    // Goes over all four outputs so that the error button also disappears where the output does
    // not exist or its status has not been read. The status text of such an output is left
    // unchanged.
    for (int o = 0; o < 4; ++o) {
        Output& c = out[o];
        const bool read = o < outputCount() && status::IsRead(unit, slot, o);
        const uint8_t byte = status::StatusBytes(unit)[status::StatusByte(slot, o)];
        c.errorInfo->setVisible(read && (byte & 0x04));
        if (!read) continue;
        QString code, advice, state;
        // The mask 0xF4 removes bits 0, 1 and 3 before the description is looked up. Code and
        // advice are added if the upper half of the byte is not zero: 0x14 gets them, 0x04 does
        // not. Bold type depends on all bits except 0x02.
        DescribeCardStatus(uint8_t(byte & 0xF4), Type(), Ext().bytes()[74], code, advice, state);
        QString text = state;
        if (byte > 15) text += QStringLiteral(" (0x") + code + QStringLiteral(") -> ") + advice;
        c.status->SetText(text);
        c.status->SetBold(byte & 0xFD);
    }
}

// Reads the status again before fetching the decoder information, so display and message belong to
// the same moment. The error word is then taken from the status bytes. If a transfer fails, the
// method ends without a message of its own.
void Karte_Quad_TC_ProgSelect::OnErrorInfo(int o) {
    const int unit = currentUnit, slot = currentSlot;
    if (bus::ReadCardStatus(unit, slot, true) != bus::kResultOk) return;
    ShowDecoderStatus();
    if (bus::TransferXmlDocument(unit, slot, false, bus::kXmlDecoderInfo, o + 1) != 0) return;
    uint32_t word = 0;
    // Copied bytewise because the word need not be aligned within the status bytes. The lower 16
    // bits are the ones that get described.
    std::memcpy(&word, status::StatusBytes(unit) + DecoderStatusWord(slot, o), 4);
    platform::MessageBox(DescribeDecoderErrors(uint16_t(word)),
                         QStringLiteral("Error info - Output ") + OutputName(o),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

// The number must be 267, 268 or 269, as it is turned directly into a colour index: 268 gives 1,
// green. Other values would read outside the array.
void Karte_Quad_TC_ProgSelect::setCamBitmap(CLabel* label, int bitmap) {
    label->SetBackgroundColor(kBitmapColours[bitmap - 267]);
    label->setProperty("bitmap", bitmap);
    label->update();
}

// Fetches one document for both slots and shows the flags of g_camState. Bits 0x40 and 0x20 are
// good when set, bit 0x10 is a fault when set: 0x60 turns all three fields green.
void Karte_Quad_TC_ProgSelect::OnRefreshCamState() {
    const int unit = currentUnit, slot = currentSlot;
    if (bus::SendTelegram(0xE6, unit, slot, &g_project.unitIdent[unit].cards[slot].cardType,
                          bus::UnitAddress(unit)) != bus::kResultOk)
        return;
    if (bus::TransferXmlDocument(unit, slot, false, bus::kXmlCamInfo, 1) != 0) return;
    for (int s = 0; s < 2; ++s) {
        CamStateRecord& state = g_camState[s];
        const bool installed = state.flags() & 0x40;
        // Without a module the decryption fault is set as well, because a clear bit 0x10 would
        // show the third field as good. The change stays in the shared record.
        if (!installed) state.flags() |= 0x10;
        setCamBitmap(camState[s][0], installed ? 268 : 267);
        const QString name = platform::FieldText(state.moduleName(), CamStateRecord::kModuleNameSize);
        camInstallation[s]->SetText(installed ? (name.isEmpty() ? QStringLiteral("Installed") : name)
                                              : QStringLiteral("No CAM"));
        setCamBitmap(camState[s][1], (state.flags() & 0x20) ? 268 : 267);
        setCamBitmap(camState[s][2], (state.flags() & 0x10) ? 267 : 268);
    }
}

void Karte_Quad_TC_ProgSelect::ResetCamStateDisplay() {
    for (int s = 0; s < 2; ++s) {
        // 0x70 covers the three state bits. The fields are set to 269 directly and not derived
        // from the cleared bits, which would read as two faults and a good decryption.
        g_camState[s].flags() &= uint8_t(~0x70);
        for (CLabel* label : camState[s])
            setCamBitmap(label, 269);
    }
}

void Karte_Quad_TC_ProgSelect::OnOptions(int o) {
    // The hook is optional and runs before the dialog is created, so that changes it makes to the
    // block are there when the dialog reads it.
    if (beforeOptions) beforeOptions(o);
    Karte_Quad_TC_Options dialog(o, this);
    dialog.DoModal();
    // The reminder appears however the dialog was closed, as its result is not examined. The hints
    // are renewed because the dialog can change the selection by PIDs.
    showReminder();
    showManualSelectionHints();
}
