/*
 * Edits the decoder options of one output directly in its block of the extended record, without a
 * working copy. The constructor creates the controls, DoModal fills the remaining lists, calls
 * ShowOptions and runs the dialog. A control that others depend on triggers RefreshOptions, which
 * stores all controls unchecked and shows them again from the record; closing stores them with
 * checks. The list of active inputs made in DoModal translates list positions into input numbers
 * for both directions. The time source is shared by all outputs and kept in the first block.
 */
#include "cards/quad/karte_quad_tc_options.h"

#include "link/card_xml.h"
#include "link/xml_transfer.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/card_texts.h"
#include "project/decoder_record.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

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

namespace {

uint8_t Type() {
    return Card(currentUnit, currentSlot).cardType;
}
ExtendedCardRecord& Ext() {
    return Extended(currentUnit, currentSlot);
}
// The size comes from the array's type, so a text that fills its field without a terminating zero
// is still read within its bounds.
template <std::size_t N> QString Field(const char (&text)[N]) {
    return platform::FieldText(text, N);
}
// The record holds texts in code page 1252, so the text is converted before it is cut to the
// field.
template <std::size_t N> void SetField(char (&field)[N], const QString& text) {
    platform::SetFieldText(field, N, platform::ToCp1252(text));
}
// Hands back the fallback for a text without a number. This relies on ScanC16 leaving the value
// untouched when it finds none, as its result is not tested here.
unsigned short Scan(const QLineEdit* edit, int base, unsigned short fallback) {
    const QByteArray text = edit->text().toLatin1();
    unsigned short value = fallback;
    platform::ScanC16(std::string_view(text.constData(), size_t(text.size())), base, value);
    return value;
}

// The position in this list is the colour number stored in the record, and kSampleColours in
// ShowOptions follows the same order. A change here has to be made there too, and the limit of 9
// in the range checks goes with it.
const char* const kColours[9] = {"black", "grey", "white", "red",     "yellow",
                                 "green", "cyan", "blue",  "mangenta"};
const char* const kTransparencies[5] = {"transparent", "25%", "50%", "75%", "solid"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Values of the upper four bits of the quality byte, in the order of the chroma shift list: index
// 3 (off) is 0, index 5 (2px right) is 0xA0.
const int kChromaShift[7] = {0x50, 0x30, 0x10, 0, 0x90, 0xA0, 0xB0};

template <typename W> W* Make(QWidget* parent, int id) {
    return Numbered(new W(parent), id);
}

} // namespace

Karte_Quad_TC_Options::Karte_Quad_TC_Options(int output, QWidget* parent) : QDialog(parent), output_(output) {
    setObjectName(QStringLiteral("dialog270"));
    // Has to be known before build, which chooses visible controls and list entries by it.
    cam_ = IsCamDecoderType(Type());
    build();
}

// Creates the controls for every card type and hides those a type doesn't have, so the other
// methods can use the pointers without testing them. Lists that get no entries here are filled in
// DoModal.
void Karte_Quad_TC_Options::build() {
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    layout->addLayout(left);
    layout->addLayout(right);

    // Video and VPS.
    auto* video = new QGroupBox(QStringLiteral("Video"), this);
    auto* vg = new QGridLayout(video);
    vps = Numbered(new QCheckBox(QStringLiteral("VPS"), video), 2196);
    cniFixed = Numbered(new QCheckBox(QStringLiteral("CNI-Code fiexed:"), video), 2197);
    cni = Make<QLineEdit>(video, 2198);
    // Four hexadecimal digits are the most a 16-bit value needs.
    cni->setMaxLength(4);
    teletext = Numbered(new QCheckBox(QStringLiteral("Teletext"), video), 2199);
    vg->addWidget(vps, 0, 0);
    vg->addWidget(cniFixed, 1, 0);
    vg->addWidget(cni, 1, 1);
    vg->addWidget(teletext, 2, 0);
    wss = Make<QComboBox>(video, 2200);
    AddLabelledRow(vg, 3, QStringLiteral("WSS-Signal:"), wss, video);
    conversion = Make<QComboBox>(video, 2201);
    QLabel* l1 = LabelFor(QStringLiteral("Video 16:9->4:3 Conversion:"), conversion, video);
    l1->setObjectName(QStringLiteral("2470"));
    vg->addWidget(l1, 4, 0);
    vg->addWidget(conversion, 4, 1);
    videoFilter = Make<QComboBox>(video, 2212);
    QLabel* l2 = LabelFor(QStringLiteral("Video filter:"), videoFilter, video);
    l2->setObjectName(QStringLiteral("2471"));
    vg->addWidget(l2, 5, 0);
    vg->addWidget(videoFilter, 5, 1);
    chromaShift = Make<QComboBox>(video, 2216);
    QLabel* l3 = LabelFor(QStringLiteral("Chroma Shift:"), chromaShift, video);
    l3->setObjectName(QStringLiteral("2472"));
    vg->addWidget(l3, 6, 0);
    vg->addWidget(chromaShift, 6, 1);
    // Hidden rather than left out: ShowOptions and StoreOptions use the conversion list for all
    // card types.
    for (QWidget* w :
         {static_cast<QWidget*>(l1), static_cast<QWidget*>(conversion), static_cast<QWidget*>(l2),
          static_cast<QWidget*>(videoFilter), static_cast<QWidget*>(l3), static_cast<QWidget*>(chromaShift)})
        w->setVisible(cam_);
    left->addWidget(video);

    // Test lines.
    auto* lines = new QGroupBox(QStringLiteral("Test lines"), this);
    auto* lg = new QGridLayout(lines);
    static const char* const kLineTexts[6] = {"CCIR 17 in line",  "CCIR 18 in line", "CCIR 330 in line",
                                              "CCIR 331 in line", "Ramp in line",    "SIN X/X in line"};
    static const int kLineChecks[6] = {2202, 2203, 2223, 2204, 2205, 2206};
    static const int kLineEdits[6] = {2207, 2208, 2224, 2209, 2210, 2211};
    for (int k = 0; k < 6; ++k) {
        lineOn[k] = Numbered(new QCheckBox(QString::fromLatin1(kLineTexts[k]), lines), kLineChecks[k]);
        lineNumber[k] = Make<QLineEdit>(lines, kLineEdits[k]);
        lineNumber[k]->setMaxLength(3);
        lineNumber[k]->setAccessibleName(QString::fromLatin1(kLineTexts[k]));
        lg->addWidget(lineOn[k], k, 0);
        lg->addWidget(lineNumber[k], k, 1);
        // Ticking a line only switches its number field on or off; the record is not touched until
        // the next store.
        connect(lineOn[k], &QCheckBox::clicked, this, &Karte_Quad_TC_Options::enableByChecks);
    }
    connect(cniFixed, &QCheckBox::clicked, this, &Karte_Quad_TC_Options::enableByChecks);
    left->addWidget(lines);

    // Manual program selection.
    auto* pids = new QGroupBox(QStringLiteral("Manual program selection"), this);
    auto* pg = new QGridLayout(pids);
    manual = Make<QComboBox>(pids, 2227);
    AddLabelledRow(pg, 0, QStringLiteral("Program selection:"), manual, pids);
    static const char* const kPidTexts[5] = {
        "Video PID:", "1. Audio PID:", "2. Audio PID:", "PCR PID:", "Teletext PID:"};
    // The fields take the numbers 2217 to 2221. Their order (video, two audio, PCR, teletext) is
    // repeated in the arrays of ShowOptions and StoreOptions and has to stay the same in all
    // three.
    for (int k = 0; k < 5; ++k) {
        pid[k] = Make<QLineEdit>(pids, 2217 + k);
        pid[k]->setMaxLength(4);
        pg->addWidget(LabelFor(QString::fromLatin1(kPidTexts[k]), pid[k], pids), k + 1, 0);
        pg->addWidget(pid[k], k + 1, 1);
    }
    videoType = Make<QComboBox>(pids, 1652);
    audio1Type = Make<QComboBox>(pids, 1657);
    audio2Type = Make<QComboBox>(pids, 1658);
    videoType->setAccessibleName(QStringLiteral("Video PID type"));
    audio1Type->setAccessibleName(QStringLiteral("1. Audio PID type"));
    audio2Type->setAccessibleName(QStringLiteral("2. Audio PID type"));
    // Rows 1 to 3 put the type lists beside the video and the two audio PIDs.
    pg->addWidget(videoType, 1, 2);
    pg->addWidget(audio1Type, 2, 2);
    pg->addWidget(audio2Type, 3, 2);
    left->addWidget(pids);
    left->addStretch(1);

    // The on-screen ticker.
    auto* ticker = new QGroupBox(QStringLiteral("OSD text"), this);
    auto* tg = new QGridLayout(ticker);
    textActive = Numbered(new QCheckBox(QStringLiteral("Text active"), ticker), 1564);
    timeControlled = Numbered(new QCheckBox(QStringLiteral("time controlled"), ticker), 1566);
    tg->addWidget(textActive, 0, 0);
    tg->addWidget(timeControlled, 0, 1);
    timeSource = Make<QComboBox>(ticker, 1664);
    AddLabelledRow(tg, 1, QStringLiteral("Time source:"), timeSource, ticker);
    readTime = Numbered(new QPushButton(QStringLiteral("Read time information"), ticker), 2299);
    readTime->setAutoDefault(false);
    tg->addWidget(readTime, 1, 2, 1, 2);
    // The numbers are in the order day, month, year, hour, minute; the time lists take theirs from
    // position 3 onwards.
    static const int kStart[5] = {1651, 1654, 1653, 1655, 1656};
    static const int kEnd[5] = {1659, 1661, 1660, 1662, 1663};
    for (int half = 0; half < 2; ++half) {
        const int* ids = half ? kEnd : kStart;
        QComboBox** date = half ? endDate : startDate;
        QComboBox** time = half ? endTime : startTime;
        auto* row = new QHBoxLayout;
        for (int k = 0; k < 3; ++k) {
            date[k] = Make<QComboBox>(ticker, ids[k]);
            row->addWidget(date[k]);
        }
        for (int k = 0; k < 2; ++k) {
            time[k] = Make<QComboBox>(ticker, ids[3 + k]);
            row->addWidget(time[k]);
            if (k == 0) row->addWidget(new QLabel(QStringLiteral(":"), ticker));
        }
        // Days and months are stored as list index plus 1, so these lists have to start at 1 and
        // have no gaps.
        for (int d = 1; d <= 31; ++d)
            date[0]->addItem(QStringLiteral("%1.").arg(d));
        for (const char* m : kMonths)
            date[1]->addItem(QString::fromLatin1(m));
        // A year is found by its text, not by its position, so the range can be changed without
        // touching the conversion.
        for (int y = 2013; y <= 2029; ++y)
            date[2]->addItem(QString::number(y));
        for (int h = 0; h < 24; ++h)
            time[0]->addItem(QString::asprintf("%02d", h));
        for (int m = 0; m < 60; ++m)
            time[1]->addItem(QString::asprintf("%02d", m));
        date[0]->setAccessibleName(half ? QStringLiteral("End day") : QStringLiteral("Start day"));
        tg->addWidget(new QLabel(half ? QStringLiteral("End:") : QStringLiteral("Start:"), ticker), 2 + half,
                      0);
        tg->addLayout(row, 2 + half, 1, 1, 3);
    }
    period = Make<QLineEdit>(ticker, 2225);
    duration = Make<QLineEdit>(ticker, 2226);
    period->setMaxLength(3);
    duration->setMaxLength(3);
    period->setAccessibleName(QStringLiteral("Show ticker every"));
    duration->setAccessibleName(QStringLiteral("minutes for"));
    auto* every = new QHBoxLayout;
    every->addWidget(new QLabel(QStringLiteral("Show ticker every"), ticker));
    every->addWidget(period);
    every->addWidget(new QLabel(QStringLiteral("minutes for"), ticker));
    every->addWidget(duration);
    every->addWidget(new QLabel(QStringLiteral("minutes. (0 = no interval)"), ticker));
    tg->addLayout(every, 4, 0, 1, 4);
    tickerText = Make<QLineEdit>(ticker, 2190);
    // The same limit as in StoreOptions, which cuts the text to 127 characters.
    tickerText->setMaxLength(127);
    AddLabelledRow(tg, 5, QStringLiteral("Text:"), tickerText, ticker, 3);
    right->addWidget(ticker);

    auto* error = new QGroupBox(QStringLiteral("Error ticker"), this);
    auto* eg = new QGridLayout(error);
    errorActive = Numbered(new QCheckBox(QStringLiteral("Text active"), error), 1565);
    errorActive->setAccessibleName(QStringLiteral("Error text active"));
    eg->addWidget(errorActive, 0, 0);
    errorDelay = Make<QComboBox>(error, 2195);
    // Twelve steps of five seconds; StoreOptions works out the time as index * 5 + 5, so index 0
    // is 5 and index 11 is 60.
    for (int s = 5; s <= 60; s += 5)
        errorDelay->addItem(QStringLiteral("%1 seconds").arg(s));
    eg->addWidget(LabelFor(QStringLiteral("Show delayed by"), errorDelay, error), 0, 1);
    eg->addWidget(errorDelay, 0, 2);
    errorText = Make<QLineEdit>(error, 2194);
    errorText->setMaxLength(127);
    errorText->setAccessibleName(QStringLiteral("Error text"));
    eg->addWidget(new QLabel(QStringLiteral("Text:"), error), 1, 0);
    eg->addWidget(errorText, 1, 1, 1, 2);
    right->addWidget(error);

    auto* look = new QGroupBox(QStringLiteral("Look"), this);
    auto* kg = new QGridLayout(look);
    leftToRight = Numbered(new QRadioButton(QStringLiteral("L --> R"), look), 2191);
    rightToLeft = Numbered(new QRadioButton(QStringLiteral("R --> L"), look), 2192);
    auto* direction = new QButtonGroup(this);
    direction->addButton(leftToRight, 0);
    direction->addButton(rightToLeft, 1);
    kg->addWidget(leftToRight, 0, 0);
    kg->addWidget(rightToLeft, 0, 1);
    position = Make<QComboBox>(look, 1643);
    position->addItems({QStringLiteral("top"), QStringLiteral("centre top"), QStringLiteral("centre"),
                        QStringLiteral("centre bottom"), QStringLiteral("bottom")});
    AddLabelledRow(kg, 1, QStringLiteral("Position:"), position, look);
    speed = Make<QComboBox>(look, 2193);
    // The extra first entry moves the others up by one, which is why ShowOptions and StoreOptions
    // translate the speed separately for the CAM types.
    if (cam_) speed->addItem(QStringLiteral("none"));
    speed->addItems({QStringLiteral("slow"), QStringLiteral("normal"), QStringLiteral("fast")});
    kg->addWidget(LabelFor(QStringLiteral("Speed:"), speed, look), 1, 2);
    kg->addWidget(speed, 1, 3);
    static const char* const kLookTexts[3] = {"Text:", "Background:", "Border:"};
    static const int kColourIds[3] = {1644, 1648, 1646};
    static const int kAlphaIds[3] = {1645, 1649, 1647};
    // Index 0 is the text, 1 the background and 2 the border, here and wherever these arrays are
    // used.
    for (int k = 0; k < 3; ++k) {
        colour[k] = Make<QComboBox>(look, kColourIds[k]);
        transparency[k] = Make<QComboBox>(look, kAlphaIds[k]);
        for (const char* c : kColours)
            colour[k]->addItem(QString::fromLatin1(c));
        for (const char* t : kTransparencies)
            transparency[k]->addItem(QString::fromLatin1(t));
        kg->addWidget(LabelFor(QString::fromLatin1(kLookTexts[k]), colour[k], look), 2 + k, 0);
        kg->addWidget(colour[k], 2 + k, 1);
        kg->addWidget(transparency[k], 2 + k, 2);
        transparency[k]->setAccessibleName(QString::fromLatin1(kLookTexts[k]) +
                                           QStringLiteral(" transparency"));
    }
    border = Make<QComboBox>(look, 1650);
    border->addItem(QStringLiteral("none"));
    // The list index is the stored line width, with 0 for no border.
    for (int w = 1; w <= (cam_ ? 3 : 10); ++w)
        border->addItem(QStringLiteral("Line width %1").arg(w));
    border->setAccessibleName(QStringLiteral("Border width"));
    kg->addWidget(border, 4, 3);
    sample = Numbered(new QLabel(QStringLiteral("  Sample text "), look), 2222);
    // Without this the label would not paint the background colour that ShowOptions puts into its
    // palette.
    sample->setAutoFillBackground(true);
    kg->addWidget(sample, 5, 0, 1, 4);
    right->addWidget(look);

    auto* close = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    close->setDefault(true);
    right->addWidget(close, 0, Qt::AlignRight);
    right->addStretch(1);
    // Goes to this class's accept, which stores with checks and can keep the dialog open.
    connect(close, &QPushButton::clicked, this, &Karte_Quad_TC_Options::accept);

    // These controls enable others or change the sample, so they store and show everything again.
    // The signals clicked and activated come from the user alone, so ShowOptions can set the same
    // controls without starting another refresh.
    for (QCheckBox* box : {textActive, errorActive, timeControlled})
        connect(box, &QCheckBox::clicked, this, &Karte_Quad_TC_Options::RefreshOptions);
    for (QComboBox* combo : {colour[0], colour[1], manual})
        connect(combo, qOverload<int>(&QComboBox::activated), this, &Karte_Quad_TC_Options::RefreshOptions);
    connect(timeSource, qOverload<int>(&QComboBox::activated), this,
            &Karte_Quad_TC_Options::OnTimeSourceChanged);
    connect(readTime, &QPushButton::clicked, this, &Karte_Quad_TC_Options::OnReadTimeInfo);
}

// Completes the lists and runs the dialog. It appends its entries, so it is to be called once for
// each object; a second call would double them.
int Karte_Quad_TC_Options::DoModal() {
    static const char* const kCaptions[4] = {"%1 A1", "%1 A2", "%1 B1", "%1 B2"};
    // On the CAM types the first two outputs are called A and B; otherwise the four captions
    // apply, so the output has to be in the range 0 to 3.
    const QString format = cam_ && output_ < 2 ? QStringLiteral("%1 ") + QChar('A' + output_)
                                               : QString::fromLatin1(kCaptions[output_]);
    setWindowTitle(format.arg(QStringLiteral("Options - Output")));
    wss->addItems(
        {QStringLiteral("Auto Mode"), QStringLiteral("Decoder Format"), QStringLiteral("4:3 Format"),
         cam_ ? QStringLiteral("fixed converted") : QStringLiteral("16:9 Format"), QStringLiteral("off")});
    conversion->addItems(
        {QStringLiteral("letterbox 16:9"), QStringLiteral("letterbox 14:9"), QStringLiteral("anamorph")});
    videoFilter->addItems(
        {QStringLiteral("off"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    chromaShift->addItems({QStringLiteral("3px left"), QStringLiteral("2px left"), QStringLiteral("1px left"),
                           QStringLiteral("off"), QStringLiteral("1px right"), QStringLiteral("2px right"),
                           QStringLiteral("3px right")});
    if (cam_) {
        conversion->setCurrentIndex(0);
        videoFilter->setCurrentIndex(0);
        // Index 3 is "off", the middle of the seven shifts.
        chromaShift->setCurrentIndex(3);
    }
    videoType->addItems({QStringLiteral("mpeg2"), QStringLiteral("h264")});
    audio1Type->addItems({QStringLiteral("mpg"), QStringLiteral("aac"), QStringLiteral("ac3")});
    audio2Type->addItems({QStringLiteral("mpg"), QStringLiteral("aac"), QStringLiteral("ac3")});
    const uint8_t t = Type();
    const int inputs = t == 0xC8 || t == 0xC9 ? 4 : 2;
    // Holds the numbers, counted from 1, of the inputs whose frontend bit is set. With A and C
    // active it is {1, 3}: the program list then reads off, Input A, Input C, so its index 2 means
    // entry 1, input 3. The time source list has no "off" and uses the index directly.
    activeInputs_.clear();
    for (int i = 0; i < inputs; ++i)
        if (Word(Ext().bytes() + ExtInputFlagsWord(i)) & 1) activeInputs_.push_back(i + 1);
    manual->addItem(QStringLiteral("off"));
    for (int n : activeInputs_) {
        timeSource->addItem(QStringLiteral("Input %1").arg(QChar('A' + n - 1)));
        manual->addItem(QStringLiteral("Input %1").arg(QChar('A' + n - 1)));
    }
    for (QComboBox** group : {startDate, endDate})
        for (int k = 0; k < 3; ++k)
            group[k]->setCurrentIndex(0);
    // Needs the filled lists and the active inputs, so it comes last before the dialog runs.
    ShowOptions();
    return exec();
}

// Greys out the CNI code and the line numbers whose boxes are not ticked. Called on a click and
// from ShowOptions, and changes no stored value.
void Karte_Quad_TC_Options::enableByChecks() {
    cni->setEnabled(cniFixed->isChecked());
    for (int k = 0; k < 6; ++k)
        lineNumber[k]->setEnabled(lineOn[k]->isChecked());
}

// Sets all controls from the record, so anything typed but not stored is overwritten. It also
// writes to the record in two places: it clears a timer flag without an active text, and it enters
// default colours for a block that has none.
void Karte_Quad_TC_Options::ShowOptions() {
    DecoderBlock& d = Decoder(Ext(), output_);
    const DecoderBlock& first = Decoder(Ext(), 0);
    const uint32_t f = d.flags;
    vps->setChecked(f & kDecVpsOn);
    cniFixed->setChecked(f & kDecCniManual);
    teletext->setChecked(f & kDecTeletextOn);
    // At least three hexadecimal digits: 5 is shown as 005.
    cni->setText(QString::asprintf("%.3x", unsigned(d.cni)));
    // The byte holds the WSS mode in its lower and the conversion in its upper four bits: 0x12 is
    // WSS entry 2 and conversion entry 1. A value beyond the end of a list shows as its last
    // entry.
    wss->setCurrentIndex(std::min(d.wssConv & 0x0F, wss->count() - 1));
    conversion->setCurrentIndex(std::min(d.wssConv >> 4, conversion->count() - 1));
    for (int k = 0; k < 6; ++k) {
        lineOn[k]->setChecked(f & (kDecTestLine0 << k));
        lineNumber[k]->setText(QString::number(d.testLineValue[k]));
    }
    enableByChecks();
    if (cam_) {
        // Bits 2 and 3 are the video filter, the upper four bits the chroma shift: 0xA8 gives
        // filter 2 and 0xA0, which is index 5, "2px right".
        videoFilter->setCurrentIndex((d.quality >> 2) & 3);
        // Starts at "off", so a value that is not in the table shows as "off" too.
        int shift = 3;
        for (int k = 0; k < 7; ++k)
            if (k != 3 && (d.quality & 0xF0) == kChromaShift[k]) shift = k;
        chromaShift->setCurrentIndex(shift);
    }
    const bool byPids = f & kDecByPids;
    if (byPids) {
        const int input = int((f >> kDecInputShift) & 7);
        // If the stored input is no longer active the list shows "off", and the next store then
        // clears kDecByPids.
        int index = 0;
        for (std::size_t k = 0; k < activeInputs_.size(); ++k)
            if (activeInputs_[k] == input) index = int(k) + 1;
        manual->setCurrentIndex(index);
    } else {
        manual->setCurrentIndex(0);
    }
    for (QLineEdit* e : pid)
        e->setEnabled(byPids);
    // These types have no choice of stream types: both lists stay disabled at their first entry,
    // and StoreOptions writes that entry.
    const bool fixedTypes = Type() >= 0xC6 && Type() <= 0xC9;
    videoType->setEnabled(byPids && !fixedTypes);
    audio1Type->setEnabled(byPids && !fixedTypes);
    if (fixedTypes) {
        videoType->setCurrentIndex(0);
        audio1Type->setCurrentIndex(0);
    } else {
        // A text that is not in the list gives -1 and is shown as the first entry.
        videoType->setCurrentIndex(std::max(0, videoType->findText(Field(d.videoType))));
        audio1Type->setCurrentIndex(std::max(0, audio1Type->findText(Field(d.audio1PidType))));
    }
    // The second audio type is fixed; StoreOptions writes the first entry whatever else happens.
    audio2Type->setCurrentIndex(0);
    audio2Type->setEnabled(false);
    const uint16_t pids[5] = {d.videoPid, d.audio1Pid, d.audio2Pid, d.pcrPid, d.teletextPid};
    for (int k = 0; k < 5; ++k)
        pid[k]->setText(FormatHex4(pids[k]));

    const bool text = f & kDecOsdOn;
    // Time control has no meaning without the text, so the flag goes with it.
    if (!text) d.flags &= ~uint32_t(kDecOsdTimer);
    textActive->setChecked(text);
    tickerText->setEnabled(text);
    timeControlled->setEnabled(text);
    // Read from the record again, because the line above may have cleared the bit that the copy f
    // still has.
    const bool timed = d.flags & kDecOsdTimer;
    timeControlled->setChecked(timed);
    for (QWidget* w : {static_cast<QWidget*>(timeSource), static_cast<QWidget*>(readTime),
                       static_cast<QWidget*>(period), static_cast<QWidget*>(duration)})
        w->setEnabled(timed);
    // The date groups have three lists, the time groups two; a third step on a time group would
    // run past its end.
    for (QComboBox** group : {startDate, endDate, startTime, endTime})
        for (int k = 0; k < (group == startTime || group == endTime ? 2 : 3); ++k)
            group[k]->setEnabled(timed);
    period->setText(QString::number(d.period));
    duration->setText(QString::number(d.duration));
    int source = 0;
    for (std::size_t k = 0; k < activeInputs_.size(); ++k)
        if (activeInputs_[k] == first.timeSyncSource) source = int(k);
    // With no active input the list is empty and nothing can be selected.
    timeSource->setCurrentIndex(timeSource->count() ? source : -1);
    // Values outside the ranges, such as a date of all zeros, show as the first entry of each
    // list: 1 January 2013, 00:00.
    auto showDate = [](QComboBox** date, QComboBox** time, const XmlDate& dd, const XmlTime& tt) {
        date[0]->setCurrentIndex(dd.day >= 1 && dd.day <= 31 ? dd.day - 1 : 0);
        date[1]->setCurrentIndex(dd.month >= 1 && dd.month <= 12 ? dd.month - 1 : 0);
        date[2]->setCurrentIndex(std::max(0, date[2]->findText(QString::number(dd.year))));
        time[0]->setCurrentIndex(tt.hour < 24 ? tt.hour : 0);
        time[1]->setCurrentIndex(tt.minute < 60 ? tt.minute : 0);
    };
    showDate(startDate, startTime, d.dateOn, d.timeOn);
    showDate(endDate, endTime, d.dateOff, d.timeOff);
    tickerText->setText(Field(d.osdText));
    const bool error = f & kDecErrorTextOn;
    errorActive->setChecked(error);
    errorDelay->setEnabled(error);
    errorText->setEnabled(error);
    // Rounds up to the next step: 7 seconds gives (7 - 1) / 5 = 1, which is 10 seconds. Times
    // above 60 show as 60, and 0, no time set, as 10 seconds.
    errorDelay->setCurrentIndex(d.errorTime ? std::clamp((d.errorTime - 1) / 5, 0, 11) : 1);
    errorText->setText(Field(d.errorText));

    // Both tickers share one look, so it can be set as soon as either is active.
    const bool lookOn = text || error;
    for (QWidget* w :
         {static_cast<QWidget*>(leftToRight), static_cast<QWidget*>(rightToLeft),
          static_cast<QWidget*>(position), static_cast<QWidget*>(speed), static_cast<QWidget*>(border)})
        w->setEnabled(lookOn);
    for (int k = 0; k < 3; ++k) {
        colour[k]->setEnabled(lookOn);
        transparency[k]->setEnabled(lookOn);
    }
    sample->setVisible(lookOn);
    (d.osdDirection ? rightToLeft : leftToRight)->setChecked(true);
    position->setCurrentIndex(d.osdYPos < 5 ? d.osdYPos : 0);
    // Text colour, background colour and speed all at 0 are taken as a look that was never set;
    // the defaults below apply instead. One value other than 0 is enough for the stored look to be
    // shown.
    if (d.txtColour || d.bkgColour || d.osdSpeed) {
        int s;
        // The CAM types store 0, 2, 5 and 9 for none, slow, normal and fast, the others 3, 6 and 9
        // for slow, normal and fast. A value outside the set shows as normal. StoreOptions holds
        // the reverse of both and has to match.
        if (cam_)
            s = d.osdSpeed == 0 ? 0 : d.osdSpeed == 2 ? 1 : d.osdSpeed == 9 ? 3 : 2;
        else
            s = d.osdSpeed == 3 ? 0 : d.osdSpeed == 9 ? 2 : 1;
        speed->setCurrentIndex(s);
        const uint8_t colours[3] = {d.txtColour, d.bkgColour, d.borderColour};
        const uint8_t alphas[3] = {d.txtAlpha, d.bkgAlpha, d.borderAlpha};
        for (int k = 0; k < 3; ++k) {
            colour[k]->setCurrentIndex(colours[k] < 9 ? colours[k] : 0);
            transparency[k]->setCurrentIndex(alphas[k] < 5 ? alphas[k] : 0);
        }
        // The list has 4 entries on the CAM types and 11 on the others, so a larger stored width
        // shows as the widest one offered.
        border->setCurrentIndex(std::min<int>(d.borderThickness, border->count() - 1));
    } else {
        speed->setCurrentIndex(1);
        // Default look: solid white text on a grey background at 75%, with a black border colour
        // and no border line.
        colour[0]->setCurrentIndex(2);
        colour[2]->setCurrentIndex(0);
        colour[1]->setCurrentIndex(1);
        transparency[0]->setCurrentIndex(4);
        transparency[2]->setCurrentIndex(4);
        transparency[1]->setCurrentIndex(3);
        border->setCurrentIndex(0);
        // The sample below takes its colours from the record, not from the lists, so the defaults
        // have to be entered there as well.
        d.txtColour = 2;
        d.bkgColour = 1;
    }
    QFont font = sample->font();
    font.setBold(true);
    sample->setFont(font);
    static const QColor kSampleColours[9] = {
        QColor(QRgb(0x000000)), QColor(QRgb(0x666666)), QColor(QRgb(0xCCCCCC)),
        QColor(QRgb(0xCC0000)), QColor(QRgb(0xCCCC00)), QColor(QRgb(0x00CC00)),
        QColor(QRgb(0x00CCCC)), QColor(QRgb(0x0000CC)), QColor(QRgb(0xCC00CC))};
    // The sample shows the text and background colours only; border, transparency and speed have
    // no effect on it, so those lists need no refresh.
    QPalette palette = sample->palette();
    palette.setColor(QPalette::Window, kSampleColours[d.bkgColour < 9 ? d.bkgColour : 0]);
    palette.setColor(QPalette::WindowText, kSampleColours[d.txtColour < 9 ? d.txtColour : 0]);
    sample->setPalette(palette);
}

// Accepts a text only if its decimal value is in the table: 18 passes, 19 does not. Anything else,
// including a text without a number, brings up the message and returns false.
bool Karte_Quad_TC_Options::checkTestLine(const QString& text) {
    static const int kAllowed[7] = {17, 18, 22, 329, 330, 331, 335};
    const QByteArray digits = text.toLatin1();
    unsigned short value = 0;
    const bool number =
        platform::ScanC16(std::string_view(digits.constData(), size_t(digits.size())), 10, value);
    if (number)
        for (int a : kAllowed)
            if (int(short(value)) == a) return true;
    platform::MessageBox(
        QStringLiteral("The test lines could only be inserted in the\nfollowing lines: 17, 18, 22, "
                       "329, 330, 331, 335!\n\nPlease check your inputs!"),
        QStringLiteral("Information (Test lines)"), platform::MB_OK | platform::MB_ICONINFORMATION);
    return false;
}

// Writes all controls to the record. With check set, bad input is reported and false returned;
// without it no message appears, a field without a number keeps its old value, and the result is
// true.
bool Karte_Quad_TC_Options::StoreOptions(bool check) {
    DecoderBlock& d = Decoder(Ext(), output_);
    // A number field without any number is refused before anything is
    // stored; a refresh keeps the field's old value.
    if (check) {
        const struct {
            const QLineEdit* edit;
            int base;
            const char* name;
        } numbers[] = {{cni, 16, "CNI-Code"},         {pid[0], 16, "Video PID"},
                       {pid[1], 16, "1. Audio PID"},  {pid[2], 16, "2. Audio PID"},
                       {pid[3], 16, "PCR PID"},       {pid[4], 16, "Teletext PID"},
                       {period, 10, "ticker period"}, {duration, 10, "ticker duration"}};
        // Goes through all eight fields, including those that are disabled at the moment, and
        // stops at the first that fails.
        for (const auto& n : numbers) {
            const QByteArray text = n.edit->text().toLatin1();
            unsigned short value = 0;
            if (platform::ScanC16(std::string_view(text.constData(), size_t(text.size())), n.base, value))
                continue;
            platform::MessageBox(
                QStringLiteral("The %1 \"%2\" is no %3 number!\n\nPlease check your inputs!")
                    .arg(QLatin1String(n.name), n.edit->text(),
                         n.base == 16 ? QStringLiteral("hexadecimal") : QStringLiteral("decimal")),
                QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
            return false;
        }
    }
    // The input, CAM slot and subtitle bits belong to the program selection.
    uint32_t f = d.flags & ((7u << kDecInputShift) | (3u << kDecCamShift) | kDecSubtitleOn);
    if (vps->isChecked()) f |= kDecVpsOn;
    if (cniFixed->isChecked()) f |= kDecCniManual;
    if (teletext->isChecked()) f |= kDecTeletextOn;
    for (int k = 0; k < 6; ++k)
        if (lineOn[k]->isChecked()) f |= kDecTestLine0 << k;
    // Keeps the four flags that are set from their own controls further down and takes the rest
    // from f. Any flag named in neither group is cleared here, so a new flag has to be added to
    // one of them.
    d.flags = (d.flags & (kDecByPids | kDecOsdOn | kDecErrorTextOn | kDecOsdTimer)) | f;
    d.cni = Scan(cni, 16, d.cni);
    // The reverse of ShowOptions: WSS entry 2 and conversion entry 1 give 0x12. A list without a
    // selection counts as 0.
    d.wssConv = uint8_t(std::max(0, wss->currentIndex()) | std::max(0, conversion->currentIndex()) << 4);
    for (int k = 0; k < 6; ++k) {
        // A line that is switched off keeps its stored number and is not checked.
        if (!lineOn[k]->isChecked()) continue;
        if (check && !checkTestLine(lineNumber[k]->text())) return false;
        d.testLineValue[k] = Scan(lineNumber[k], 10, d.testLineValue[k]);
    }
    if (cam_) {
        const int shift = chromaShift->currentIndex();
        // Builds the whole byte anew: filter 2 and shift index 5 give 0x08 | 0xA0 = 0xA8.
        d.quality = uint8_t(std::max(0, videoFilter->currentIndex()) << 2 |
                            (shift >= 0 && shift < 7 ? kChromaShift[shift] : 0));
    }
    const int chosen = manual->currentIndex();
    // Index 0 is "off". The input bits then keep their last value and only the flag is cleared.
    if (chosen <= 0 || chosen > int(activeInputs_.size())) {
        d.flags &= ~uint32_t(kDecByPids);
    } else {
        d.flags |= kDecByPids;
        // The old input number has to be masked out first, or its bits would mix with the new one:
        // 1 and 2 would become 3.
        d.flags = (d.flags & ~(7u << kDecInputShift)) | uint32_t(activeInputs_[size_t(chosen - 1)])
                                                            << kDecInputShift;
    }
    SetField(d.videoType, videoType->currentText().left(5));
    SetField(d.audio1PidType, audio1Type->currentText());
    SetField(d.audio2PidType, audio2Type->itemText(0));
    uint16_t* pids[5] = {&d.videoPid, &d.audio1Pid, &d.audio2Pid, &d.pcrPid, &d.teletextPid};
    for (int k = 0; k < 5; ++k)
        *pids[k] = Scan(pid[k], 16, *pids[k]);
    d.flags = textActive->isChecked() ? d.flags | kDecOsdOn : d.flags & ~uint32_t(kDecOsdOn);
    d.flags = timeControlled->isChecked() ? d.flags | kDecOsdTimer : d.flags & ~uint32_t(kDecOsdTimer);
    d.period = Scan(period, 10, d.period);
    d.duration = Scan(duration, 10, d.duration);
    const int source = timeSource->currentIndex();
    // Goes to the first block whichever output is being edited, and so applies to all of them.
    // With nothing selected, input 1 is entered.
    Decoder(Ext(), 0).timeSyncSource =
        uint8_t(source >= 0 && source < int(activeInputs_.size()) ? activeInputs_[size_t(source)] : 1);
    // The reverse of showDate: index 0 of the day and month lists is stored as 1, while hours and
    // minutes are the index itself.
    auto storeDate = [](QComboBox** date, QComboBox** time, XmlDate& dd, XmlTime& tt) {
        dd.day = uint8_t(std::max(0, date[0]->currentIndex()) + 1);
        dd.month = uint8_t(std::max(0, date[1]->currentIndex()) + 1);
        dd.year = uint16_t(date[2]->currentText().toInt());
        tt.hour = uint8_t(std::max(0, time[0]->currentIndex()));
        tt.minute = uint8_t(std::max(0, time[1]->currentIndex()));
    };
    storeDate(startDate, startTime, d.dateOn, d.timeOn);
    storeDate(endDate, endTime, d.dateOff, d.timeOff);
    SetField(d.osdText, tickerText->text().left(127));
    d.flags = errorActive->isChecked() ? d.flags | kDecErrorTextOn : d.flags & ~uint32_t(kDecErrorTextOn);
    d.errorTime = uint16_t(std::max(0, errorDelay->currentIndex()) * 5 + 5);
    SetField(d.errorText, errorText->text().left(127));
    d.osdDirection = rightToLeft->isChecked() ? 1 : 0;
    d.osdYPos = uint8_t(std::max(0, position->currentIndex()));
    const int s = std::max(0, speed->currentIndex());
    if (cam_) {
        // In the order of the CAM list: none, slow, normal, fast.
        static const uint8_t kSpeeds[4] = {0, 2, 5, 9};
        d.osdSpeed = kSpeeds[std::min(s, 3)];
    } else {
        // Slow, normal and fast become 3, 6 and 9.
        d.osdSpeed = uint8_t((s + 1) * 3);
    }
    d.txtColour = uint8_t(std::max(0, colour[0]->currentIndex()));
    d.bkgColour = uint8_t(std::max(0, colour[1]->currentIndex()));
    d.borderColour = uint8_t(std::max(0, colour[2]->currentIndex()));
    d.txtAlpha = uint8_t(std::max(0, transparency[0]->currentIndex()));
    d.bkgAlpha = uint8_t(std::max(0, transparency[1]->currentIndex()));
    d.borderAlpha = uint8_t(std::max(0, transparency[2]->currentIndex()));
    d.borderThickness = uint8_t(std::max(0, border->currentIndex()));
    return true;
}

// Storing has to come first, because ShowOptions overwrites all controls and would lose what was
// typed. The store is unchecked, so that a half-finished number elsewhere brings up no message
// when a box is clicked.
void Karte_Quad_TC_Options::RefreshOptions() {
    StoreOptions(false);
    ShowOptions();
}

void Karte_Quad_TC_Options::accept() {
    // When a check fails the dialog stays open, so the user can correct the field that was
    // reported.
    if (StoreOptions(true)) QDialog::accept();
}

// Tells the user that the change affects all decoders and enters it at once in the first block.
// Choosing the source that is already set does nothing.
void Karte_Quad_TC_Options::OnTimeSourceChanged() {
    const int index = timeSource->currentIndex();
    if (index < 0 || index >= int(activeInputs_.size())) return;
    // The list has no "off" entry, so its index goes straight into the active inputs, unlike that
    // of the program list.
    const int input = activeInputs_[size_t(index)];
    DecoderBlock& first = Decoder(Ext(), 0);
    if (input == first.timeSyncSource) return;
    platform::MessageBox(QStringLiteral("The time source will be changed to program %1 for all 4 decoders!")
                             .arg(QChar('A' + input - 1)),
                         QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONINFORMATION);
    first.timeSyncSource = uint8_t(input);
}

// Fetches the information of this output's decoder, counted from 1, and shows the two times from
// the reply. If the transfer fails, no message is shown here.
void Karte_Quad_TC_Options::OnReadTimeInfo() {
    const int unit = currentUnit, slot = currentSlot;
    if (bus::TransferXmlDocument(unit, slot, false, bus::kXmlDecoderInfo, output_ + 1) != 0) return;
    // The reply is read from the unit's status buffer, so this has to follow the transfer
    // directly, before other traffic can fill the buffer again.
    const char* s = reinterpret_cast<const char*>(g_project.unitStatus[unit].bytes);
    auto text = [s](std::size_t at, std::size_t size) { return platform::FieldText(s + at, size); };
    QString message;
    // A question mark in place of the date means that the card has no time yet.
    if (s[kDecoderActivationDate] == '?')
        message = QStringLiteral("No time info present!");
    else
        message =
            QStringLiteral("Time base of the plug-in card: %1 - %2\n\nLast time synchronisation: %3 - %4")
                .arg(text(kDecoderActivationDate, 12), text(kDecoderActivationTime, 6),
                     text(kDecoderSyncDate, 12), text(kDecoderSyncTime, 6));
    platform::MessageBox(message, QStringLiteral("Information"),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
}
