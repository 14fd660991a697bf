/*
 * Lets the user edit the option bytes of one channel of the current card directly in its record.
 * The constructor builds the controls, onInitDialog supplies defaults and adapts captions and
 * lists to the card type, and ShowOptions loads the bytes. StoreOptions packs the controls back
 * and tells whether the test lines are acceptable; closing, copying and the manual-selection box
 * all go through it. The record address is worked out from currentUnit and currentSlot at every
 * call, so that selection must stay put while the dialog is open, whereas type_ and channel_ are
 * fixed at construction.
 */
#include "cards/digital/karte_dvbt_pal_optionen.h"

#include "cards/field_binding.h"
#include "platform/messagebox.h"
#include "project/card_record_fields.h"
#include "project/card_type_set.h"
#include "project/lcn_files.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <vector>

using namespace project;

namespace {

namespace field = project::card_field;

constexpr int kBlockSize = 12;
// Lies in the first byte of block 1. No control stands for it, so StoreOptions has to carry it
// over when it rebuilds that byte.
constexpr uint8_t kBlock2Present = 0x40;
// These types get only the first three test pictures and an empty bottom mask list.
constexpr TypeSet kOwnTypes{{0x69, 0x6C}};
// On these types the VPS bit is offered as RDS, and ShowOptions leaves the picture and test line
// controls of block 1 unloaded.
constexpr TypeSet kRdsTypes{0xDA, 0xDB};
// Decides the window title alone: whether it names the channel.
constexpr TypeSet kTwinTypes{{0xD1, 0xD8}, 0xDA, 0xDB, {0xE0, 0xE7}};
// Decides whether the second audio PID row is visible and the first one is captioned "1. Audio
// PID:".
constexpr TypeSet kSecondAudioTypes{0xD3, 0xD8, {0xE0, 0xE7}};
constexpr int kAllowedLines[] = {17, 18, 22, 329, 330, 331, 335};

const std::array<uint8_t, kBlockSize> kDefaultBlock1A{0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x12, 0xCA};
// Lacks kBlock2Present because that bit is looked up in channel A's block for both channels.
const std::array<uint8_t, kBlockSize> kDefaultBlock1B{0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x12, 0xCA};
const std::array<uint8_t, kBlockSize> kDefaultBlock2{0, 0, 0, 0xCB, 0, 0, 0, 0, 0, 0, 0, 0};

const QString kLinesTitle = QStringLiteral("Information (Test lines)");

uint8_t* Record() {
    return Card(currentUnit, currentSlot).bytes();
}

// Lines from 329 on keep bit 7 and their value modulo 128.
uint8_t EncodeLine(int line) {
    return line < 329 ? uint8_t(line) : uint8_t(0x80 + line % 128);
}

// Reverses EncodeLine: 0xCB has bit 7 set and 75 below it, so it yields 256 + 75 = 331, while 0x11
// is simply 17. Zero means that no line is stored, and the caller's fallback is shown instead.
int DecodeLine(uint8_t b, int fallback) {
    if (b == 0) return fallback;
    return (b & 0x80) ? 256 + (b & 0x7F) : b;
}

// "%hd": a text without a number counts as 0, which no test line accepts.
int LineValue(const QLineEdit* edit) {
    uint16_t v = 0;
    if (!ParseLcnId(edit->text(), false, v)) return 0;
    return int16_t(v);
}

// The parser's result is not looked at; v starts at 0, so that is the value whenever the parser
// leaves it alone.
uint16_t HexValue(const QLineEdit* edit) {
    uint16_t v = 0;
    cards::FieldBinder::ParseHex16(edit->text(), v);
    return v;
}

// High byte first, cut to the 13 bits of a PID: 0x0123 becomes 01 23, and a typed FFFF is stored
// as 1F FF.
void StorePid(uint8_t* at, uint16_t pid) {
    at[0] = uint8_t((pid / 256) & 0x1F);
    at[1] = uint8_t(pid & 0xFF);
}

// Reads the byte order StorePid writes and pads to four upper-case digits, so 00 64 shows as 0064.
// No mask is applied here.
QString PidText(const uint8_t* at) {
    return QString::asprintf("%.4X", at[0] * 256 + at[1]);
}

// StoreOptions asks this for ticked lines only; the number beside an unticked box may be anything.
bool Allowed(int line) {
    for (int a : kAllowedLines)
        if (a == line) return true;
    return false;
}

// Returns false so that StoreOptions can show the message and leave in one statement; the false
// becomes its result 0.
bool RefuseLine() {
    platform::MessageBox(
        QStringLiteral("The test lines could only be inserted in the\nfollowing lines: 17, 18, "
                       "22, 329, 330, 331, 335!\n\nPlease check your inputs!"),
        kLinesTitle, platform::MB_OK | platform::MB_ICONINFORMATION);
    return false;
}

// Slots a base unit of this type holds.
int SlotsOf(uint8_t unitType) {
    // OnCopyOptions uses the result as its slot bound. Types without a case count as 8 slots, so a
    // smaller unit type needs a case of its own.
    switch (unitType) {
    case 3:
        return 1;
    case 4:
        return 2;
    case 0:
        return 5;
    default:
        return 8;
    }
}

} // namespace

// The order matters: onInitDialog finds widgets by number and fills combos that buildControls must
// have created.
Karte_DVBT_PAL_Optionen::Karte_DVBT_PAL_Optionen(int channel, QWidget* parent)
    : QDialog(parent), channel_(channel), type_(Card(currentUnit, currentSlot).cardType) {
    setObjectName(QStringLiteral("dialog202"));
    setWindowTitle(QStringLiteral("Options"));
    buildControls();
    onInitDialog();
}

// Byte 0 holds flags, bytes 1 to 8 the video, audio, PCR and teletext PIDs, and bytes 9 to 11 the
// lines for CCIR 17, CCIR 18 and SIN X/X. Channel B's block starts 12 bytes after channel A's.
uint8_t* Karte_DVBT_PAL_Optionen::block1() const {
    return Record() + field::kSettingsBlock1 + kBlockSize * channel_;
}

// Byte 0 holds flags and the test picture, 1 the ramp line, 3 the CCIR 331 line, 4 and 5 the CNI
// code, 6 the WSS choice, 7 mask and Pan & Scan, 10 and 11 the second audio PID. StoreOptions
// leaves bytes 2, 8 and 9 as they are.
uint8_t* Karte_DVBT_PAL_Optionen::block2() const {
    return Record() + field::kSettingsBlock2 + kBlockSize * channel_;
}

// The numbers given to the widgets are not decoration: onInitDialog looks up several of them as
// object names, so a number changed here must be changed there too.
void Karte_DVBT_PAL_Optionen::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    layout->addLayout(columns);

    auto check = [this](const char* text, int number, QWidget* parent) {
        auto* c = Numbered(new QCheckBox(QString::fromUtf8(text), parent), number);
        c->setAccessibleName(AccessibleText(c->text()));
        return c;
    };
    auto edit = [](int number, int length, QWidget* parent) {
        auto* e = Numbered(new QLineEdit(parent), number);
        e->setMaxLength(length);
        e->setMaximumWidth(70);
        return e;
    };

    auto* data = Numbered(new QGroupBox(QStringLiteral("Data services"), this), 1797);
    auto* dataGrid = new QGridLayout(data);
    vps_ = check("VPS", 1556, data);
    cniFixed_ = check("CNI-Code fixed:", 1568, data);
    cni_ = edit(1598, 4, data);
    cni_->setAccessibleName(QStringLiteral("CNI-Code"));
    teletext_ = check("Teletext", 1557, data);
    wss_ = Numbered(new QComboBox(data), 1641);
    dataGrid->addWidget(vps_, 0, 0);
    dataGrid->addWidget(cniFixed_, 1, 0);
    dataGrid->addWidget(cni_, 1, 1);
    auto* cniHex = Numbered(new QLabel(QStringLiteral("hex"), data), 1800);
    dataGrid->addWidget(cniHex, 1, 2);
    dataGrid->addWidget(teletext_, 2, 0);
    dataGrid->addWidget(Numbered(LabelFor(QStringLiteral("WSS-Signal:"), wss_, data), 1801), 3, 0);
    dataGrid->addWidget(wss_, 3, 1, 1, 2);
    left->addWidget(data);

    auto* osd = new QGroupBox(QStringLiteral("Display"), this);
    auto* osdGrid = new QGridLayout(osd);
    noOsd_ = check("No OSD-Messages", 1562, osd);
    noOsdRadio_ = check("No OSD-Info by radio stream", 1563, osd);
    bottomMask_ = Numbered(new QComboBox(osd), 1642);
    // In a caption "&&" is shown as a single "&"; the accessible name is plain text and is
    // therefore set separately.
    panScan_ = check("Output-Format: Pan && Scan", 1569, osd);
    panScan_->setAccessibleName(QStringLiteral("Output-Format: Pan & Scan"));
    osdGrid->addWidget(noOsd_, 0, 0, 1, 2);
    osdGrid->addWidget(noOsdRadio_, 1, 0, 1, 2);
    osdGrid->addWidget(Numbered(LabelFor(QStringLiteral("Bottom mask:"), bottomMask_, osd), 2109), 2, 0);
    osdGrid->addWidget(bottomMask_, 2, 1);
    osdGrid->addWidget(panScan_, 3, 0, 1, 2);
    left->addWidget(osd);

    auto* picture = Numbered(new QGroupBox(QStringLiteral("Test picture"), this), 1799);
    auto* pictureRow = new QHBoxLayout(picture);
    testPicture_ = Numbered(new QComboBox(picture), 1640);
    testPicture_->setAccessibleName(QStringLiteral("Test picture"));
    pictureRow->addWidget(testPicture_);
    left->addWidget(picture);
    left->addStretch(1);

    auto* lines = Numbered(new QGroupBox(QStringLiteral("Test lines"), this), 1798);
    auto* lineGrid = new QGridLayout(lines);
    // Each row holds the addresses of two members, so the loop below can create the box and its
    // line field and store them in the class.
    const struct {
        QCheckBox** box;
        QLineEdit** line;
        const char* text;
        int boxNumber, lineNumber;
    } rows[] = {{&ccir17_, &ccir17Line_, "CCIR 17 in line", 1559, 1592},
                {&ccir18_, &ccir18Line_, "CCIR 18 in line", 1560, 1593},
                {&ccir331_, &ccir331Line_, "CCIR 331 in line", 1566, 1596},
                {&ramp_, &rampLine_, "Ramp in line", 1567, 1597},
                {&sinXx_, &sinXxLine_, "SIN X/X in line", 1561, 1594}};
    int r = 0;
    for (const auto& row : rows) {
        *row.box = check(row.text, row.boxNumber, lines);
        *row.line = edit(row.lineNumber, 3, lines);
        (*row.line)->setAccessibleName(AccessibleText((*row.box)->text()));
        lineGrid->addWidget(*row.box, r, 0);
        lineGrid->addWidget(*row.line, r, 1);
        connect(*row.box, &QCheckBox::clicked, this, &Karte_DVBT_PAL_Optionen::onLineCheck);
        ++r;
    }
    right->addWidget(lines);

    auto* manual = new QGroupBox(QStringLiteral("Manual program selection"), this);
    auto* pidGrid = new QGridLayout(manual);
    manual_ = check("active", 1558, manual);
    manual_->setAccessibleName(QStringLiteral("Manual program selection active"));
    pidGrid->addWidget(manual_, 0, 0, 1, 3);
    // The same scheme as the test line table. A labelNumber or hexNumber of 0 leaves that label
    // unnumbered, which suits labels that onInitDialog does not look up.
    const struct {
        QLineEdit** edit;
        const char* label;
        int number, labelNumber, hexNumber;
    } pids[] = {{&videoPid_, "Video PID:", 1591, 1802, 1803},
                {&audioPid_, "Audio PID:", 1590, 1952, 0},
                {&audio2Pid_, "2. Audio PID:", 1595, 1953, 1954},
                {&pcrPid_, "PCR PID:", 1589, 0, 0},
                {&teletextPid_, "Teletext PID:", 1588, 1804, 1805}};
    r = 1;
    for (const auto& p : pids) {
        *p.edit = edit(p.number, 4, manual);
        QLabel* label = LabelFor(QString::fromLatin1(p.label), *p.edit, manual);
        if (p.labelNumber) Numbered(label, p.labelNumber);
        auto* hex = new QLabel(QStringLiteral("hex"), manual);
        if (p.hexNumber) Numbered(hex, p.hexNumber);
        pidGrid->addWidget(label, r, 0);
        pidGrid->addWidget(*p.edit, r, 1);
        pidGrid->addWidget(hex, r, 2);
        ++r;
    }
    right->addWidget(manual);
    right->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    close->setAccessibleName(QStringLiteral("Close"));
    close->setDefault(true);
    // Alt+C is the copy's accelerator, which comes before the caption's
    // mnemonic: Close keeps its underline and is reached by click or Enter.
    close->setShortcut(QKeySequence());
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &Karte_DVBT_PAL_Optionen::accept);
    // The boxes are connected by clicked, which setChecked does not emit, so ShowOptions can set
    // them without starting another store.
    connect(manual_, &QCheckBox::clicked, this, &Karte_DVBT_PAL_Optionen::onManualSelection);
    connect(cniFixed_, &QCheckBox::clicked, this, &Karte_DVBT_PAL_Optionen::onLineCheck);

    auto* copy = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_C), this);
    copy->setObjectName(QStringLiteral("32884"));
    connect(copy, &QShortcut::activated, this, &Karte_DVBT_PAL_Optionen::OnCopyOptions);

    // Disabled until ShowOptions enables what the card has.
    for (QWidget* w : findChildren<QWidget*>())
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QGroupBox*>(w) && w != close) w->setEnabled(false);
}

void Karte_DVBT_PAL_Optionen::onInitDialog() {
    CardRecord& card = Card(currentUnit, currentSlot);
    // Writes the defaults once, for both channels, and then sets the mark, so opening the dialog
    // for channel B or a second time does not overwrite what was stored since. The record changes
    // here even if the dialog is then dismissed.
    if (card.byte(field::kOptionBlocksRead) == 0) {
        uint8_t* r = card.bytes();
        std::copy(kDefaultBlock1A.begin(), kDefaultBlock1A.end(), r + field::kSettingsBlock1);
        std::copy(kDefaultBlock1B.begin(), kDefaultBlock1B.end(), r + field::kSettingsBlock1 + kBlockSize);
        std::copy(kDefaultBlock2.begin(), kDefaultBlock2.end(), r + field::kSettingsBlock2);
        std::copy(kDefaultBlock2.begin(), kDefaultBlock2.end(), r + field::kSettingsBlock2 + kBlockSize);
        card.byte(field::kOptionBlocksRead) = 1;
    }

    const bool rds = kRdsTypes.Has(type_);
    // What stays visible is RDS, the radio OSD box, the manual box and the audio and PCR PIDs. The
    // hidden controls still exist, and StoreOptions goes on reading them.
    if (rds) {
        findChild<QGroupBox*>(QStringLiteral("1797"))->setTitle(QStringLiteral("Data services"));
        vps_->setText(QStringLiteral("RDS"));
        vps_->setAccessibleName(QStringLiteral("RDS"));
        for (const char* name : {"1568", "1598", "1800", "1557", "1562", "1801", "1641", "2109", "1642",
                                 "1569", "1798", "1799", "1591", "1802", "1803", "1588", "1804", "1805"})
            findChild<QWidget*>(QString::fromLatin1(name))->hide();
    }
    const bool secondAudio = kSecondAudioTypes.Has(type_);
    if (secondAudio) findChild<QLabel*>(QStringLiteral("1952"))->setText(QStringLiteral("1. Audio PID:"));
    // The field is only hidden, not removed, so ShowOptions and StoreOptions can use audio2Pid_
    // without asking for the type.
    for (const char* name : {"1953", "1954", "1595"})
        findChild<QWidget*>(QString::fromLatin1(name))->setVisible(secondAudio);
    if (kTwinTypes.Has(type_))
        setWindowTitle(channel_ ? QStringLiteral("Options (Channel B)")
                                : QStringLiteral("Options (Channel A)"));

    // For kRdsTypes ShowOptions does not touch the lines for CCIR 17, CCIR 18 and SIN X/X, so
    // these texts are what StoreOptions writes into bytes 9 to 11. On other types they are
    // replaced at once.
    ccir17Line_->setText(QStringLiteral("17"));
    ccir18Line_->setText(QStringLiteral("18"));
    for (QLineEdit* e : {ccir331Line_, rampLine_, sinXxLine_})
        e->setText(QStringLiteral("331"));
    wss_->addItems({QStringLiteral("Auto Mode"), QStringLiteral("Decoder Format"),
                    QStringLiteral("4:3 Format"), QStringLiteral("16:9 Format"), QStringLiteral("off")});
    testPicture_->addItems(
        {QStringLiteral("No"), QStringLiteral("Black picture"), QStringLiteral("Colour bar 75%")});
    // The list positions are the stored values: entry 3 of the test pictures goes into the record
    // as 3. New entries belong at the end, or existing records change their meaning.
    if (!kOwnTypes.Has(type_)) {
        testPicture_->addItems({QStringLiteral("Colour bar 100%"), QStringLiteral("White picture (229)"),
                                QStringLiteral("White picture (235)"),
                                QStringLiteral("White picture (255)")});
        bottomMask_->addItem(QStringLiteral("off"));
        for (int n = 1; n <= 31; ++n)
            bottomMask_->addItem(QString::asprintf("High %d", n));
        bottomMask_->setCurrentIndex(0);
    }
    testPicture_->setCurrentIndex(0);
    ShowOptions();
}

// Sets both values and enabling from the record, so text typed since the last StoreOptions is
// lost. That is why onManualSelection stores first.
void Karte_DVBT_PAL_Optionen::ShowOptions() {
    const uint8_t* b1 = block1();
    const uint8_t* b2 = block2();
    vps_->setEnabled(true);
    vps_->setChecked(b1[0] & 0x01);
    const bool manual = b1[0] & 0x04;
    manual_->setChecked(manual);
    if (!kRdsTypes.Has(type_)) {
        for (QWidget* w : std::initializer_list<QWidget*>{teletext_, noOsd_, ccir17_, ccir18_, sinXx_})
            w->setEnabled(true);
        // The stored bit means teletext off, hence the negation here and the reversed choice in
        // StoreOptions.
        teletext_->setChecked(!(b1[0] & 0x02));
        noOsd_->setChecked(b1[0] & 0x80);
        ccir17_->setChecked(b1[0] & 0x08);
        ccir18_->setChecked(b1[0] & 0x10);
        sinXx_->setChecked(b1[0] & 0x20);
        ccir17Line_->setEnabled(ccir17_->isChecked());
        ccir18Line_->setEnabled(ccir18_->isChecked());
        sinXxLine_->setEnabled(sinXx_->isChecked());
        videoPid_->setEnabled(manual);
        teletextPid_->setEnabled(manual);
        videoPid_->setText(PidText(b1 + 1));
        audioPid_->setText(PidText(b1 + 3));
        pcrPid_->setText(PidText(b1 + 5));
        teletextPid_->setText(PidText(b1 + 7));
        ccir17Line_->setText(QString::number(DecodeLine(b1[9], 17)));
        ccir18Line_->setText(QString::number(DecodeLine(b1[10], 18)));
        sinXxLine_->setText(QString::number(DecodeLine(b1[11], 330)));
    } else {
        // There is no video or teletext on these types; the zero texts make the next StoreOptions
        // write PID 0 for both.
        videoPid_->setText(QStringLiteral("0000"));
        teletextPid_->setText(QStringLiteral("0000"));
        audioPid_->setText(PidText(b1 + 3));
        pcrPid_->setText(PidText(b1 + 5));
    }
    manual_->setEnabled(true);
    for (QLineEdit* e : {audioPid_, audio2Pid_, pcrPid_})
        e->setEnabled(manual);

    // Block 2 exists when channel A's first block says so, for both channels.
    if (Record()[field::kSettingsBlock1] & kBlock2Present) {
        for (QWidget* w : std::initializer_list<QWidget*>{cniFixed_, ramp_, noOsdRadio_, ccir331_,
                                                          testPicture_, wss_, bottomMask_, panScan_})
            w->setEnabled(true);
        cniFixed_->setChecked(b2[0] & 0x80);
        cni_->setEnabled(cniFixed_->isChecked());
        ramp_->setChecked(b2[0] & 0x01);
        rampLine_->setEnabled(ramp_->isChecked());
        noOsdRadio_->setChecked(b2[0] & 0x08);
        ccir331_->setChecked(b2[0] & 0x04);
        ccir331Line_->setEnabled(ccir331_->isChecked());
        // Bits 4 to 6 hold the list index: 0xA8 is CNI fixed (0x80), picture 2 (0x20) and no OSD
        // for radio (0x08), and (0xA8 >> 4) & 7 = 2. An index beyond the list leaves nothing
        // selected, which StoreOptions writes back as 0.
        testPicture_->setCurrentIndex((b2[0] >> 4) & 0x07);
        rampLine_->setText(QString::number(DecodeLine(b2[1], 332)));
        ccir331Line_->setText(QString::number(DecodeLine(b2[3], 331)));
        // High byte first and at least three digits: 0D C1 shows as dc1.
        cni_->setText(QString::asprintf("%.3x", b2[4] * 256 + b2[5]));
        wss_->setCurrentIndex(b2[6]);
        // The mask height sits above bit 2 and Pan & Scan in bit 0: 25 gives 25 / 8 = 3, "High 3",
        // with the box ticked.
        bottomMask_->setCurrentIndex(b2[7] / 8);
        panScan_->setChecked(b2[7] & 0x01);
        audio2Pid_->setText(PidText(b2 + 10));
    }
}

// Writes while it checks. The flag byte of a block is stored before its test lines are looked at,
// its numbers only afterwards, so a refused line leaves the new flags beside the old numbers. The
// check for duplicates comes last, when everything is already stored.
int Karte_DVBT_PAL_Optionen::StoreOptions() {
    uint8_t* b1 = block1();
    uint8_t* b2 = block2();
    b1[0] = uint8_t((b1[0] & kBlock2Present) | (vps_->isChecked() ? 0x01 : 0) |
                    (manual_->isChecked() ? 0x04 : 0) | (ccir17_->isChecked() ? 0x08 : 0) |
                    (ccir18_->isChecked() ? 0x10 : 0) | (sinXx_->isChecked() ? 0x20 : 0) |
                    (noOsd_->isChecked() ? 0x80 : 0) | (teletext_->isChecked() ? 0 : 0x02));
    // Gathers the line numbers of the ticked boxes from both blocks, for the comparison at the
    // end.
    std::vector<int> ticked;
    for (auto [box, line] :
         {std::pair{ccir17_, ccir17Line_}, std::pair{ccir18_, ccir18Line_}, std::pair{sinXx_, sinXxLine_}}) {
        if (!box->isChecked()) continue;
        const int value = LineValue(line);
        if (!Allowed(value)) return RefuseLine();
        ticked.push_back(value);
    }
    StorePid(b1 + 1, HexValue(videoPid_));
    StorePid(b1 + 3, HexValue(audioPid_));
    StorePid(b1 + 5, HexValue(pcrPid_));
    StorePid(b1 + 7, HexValue(teletextPid_));
    // Lines of unticked boxes are stored as well, so their numbers reappear next time. A text
    // without a number is stored as 0 and comes back as the fallback, 17 for this field.
    b1[9] = EncodeLine(LineValue(ccir17Line_));
    b1[10] = EncodeLine(LineValue(ccir18Line_));
    b1[11] = EncodeLine(LineValue(sinXxLine_));

    if (Record()[field::kSettingsBlock1] & kBlock2Present) {
        // currentIndex is -1 when nothing is selected; max turns that into entry 0 so that no
        // negative number gets into the flag bits.
        b2[0] = uint8_t(std::max(0, testPicture_->currentIndex()) * 16 + (noOsdRadio_->isChecked() ? 8 : 0) +
                        (ccir331_->isChecked() ? 4 : 0) + (ramp_->isChecked() ? 1 : 0) +
                        (cniFixed_->isChecked() ? 128 : 0));
        for (auto [box, line] : {std::pair{ccir331_, ccir331Line_}, std::pair{ramp_, rampLine_}}) {
            if (!box->isChecked()) continue;
            const int value = LineValue(line);
            if (!Allowed(value)) return RefuseLine();
            ticked.push_back(value);
        }
        b2[1] = EncodeLine(LineValue(rampLine_));
        b2[3] = EncodeLine(LineValue(ccir331Line_));
        const uint16_t cni = HexValue(cni_);
        b2[4] = uint8_t(cni >> 8);
        b2[5] = uint8_t(cni);
        b2[6] = uint8_t(std::max(0, wss_->currentIndex()));
        // The list is empty for kOwnTypes, so the index is -1 there and the mask becomes 0. The
        // highest entry, 31, gives 31 * 8 + 1 = 249 with Pan & Scan and still fits the byte.
        const int mask = std::max(0, bottomMask_->currentIndex());
        b2[7] = uint8_t(mask * 8 + (panScan_->isChecked() ? 1 : 0));
        // A notice only: the store goes on and the result is unaffected. It appears at each store
        // with a mask chosen, including the one made by onManualSelection.
        if (mask > 0)
            platform::MessageBox(
                QString::fromUtf8("Achtung, bei einer aktivierten Laufbandüberblendung\nwerden "
                                  "keine Untertitel dargestellt!"),
                QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        StorePid(b2 + 10, HexValue(audio2Pid_));
    }

    for (size_t i = 0; i < ticked.size(); ++i)
        for (size_t k = i + 1; k < ticked.size(); ++k)
            if (ticked[i] == ticked[k]) {
                platform::MessageBox(QStringLiteral("Attention, only one test line for each data line is "
                                                    "valid!\n\nPlease check your inputs!"),
                                     kLinesTitle, platform::MB_OK | platform::MB_ICONWARNING);
                return 0;
            }
    return 1;
}

// Serves all six boxes that have a field, and sets every field anew, so it need not know which box
// was clicked. A disabled field keeps its text.
void Karte_DVBT_PAL_Optionen::onLineCheck() {
    ccir17Line_->setEnabled(ccir17_->isChecked());
    ccir18Line_->setEnabled(ccir18_->isChecked());
    ccir331Line_->setEnabled(ccir331_->isChecked());
    rampLine_->setEnabled(ramp_->isChecked());
    sinXxLine_->setEnabled(sinXx_->isChecked());
    cni_->setEnabled(cniFixed_->isChecked());
}

// Stores first so that ShowOptions finds the new state of the box in the record and enables the
// PID fields by it. The result is ignored: after a refused line the flag is already stored, but
// PIDs typed just before return to their recorded values.
void Karte_DVBT_PAL_Optionen::onManualSelection() {
    StoreOptions();
    ShowOptions();
}

// Keeps the dialog open after a refusal so the line can be corrected. Esc leads to
// QDialog::reject, which closes without storing, yet whatever earlier calls wrote stays in the
// record.
void Karte_DVBT_PAL_Optionen::accept() {
    if (StoreOptions() == 1) QDialog::accept();
}

void Karte_DVBT_PAL_Optionen::OnCopyOptions() {
    if (platform::MessageBox(
            QStringLiteral("Copy the options of this plug-in card in all\nplug-in cards of the "
                           "same type"),
            QStringLiteral("Copy options"),
            platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // The copy is taken from the record, so the controls must be in it first; a refused or doubled
    // line ends the copying before another card is touched.
    if (StoreOptions() != 1) return;
    const CardRecord& source = Card(currentUnit, currentSlot);
    // Keeps the loop within kMaxUnits whatever count the header holds.
    const int units = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    int copied = 0;
    for (int u = 0; u < units; ++u) {
        for (int s = 0; s < SlotsOf(Unit(u).unitType); ++s) {
            // The source card matches its own type and would otherwise be counted as a copy.
            if (u == currentUnit && s == currentSlot) continue;
            CardRecord& target = Card(u, s);
            if (target.cardType != source.cardType) continue;
            std::copy_n(source.bytes() + field::kSettingsBlock1, field::kSettingsBlocks.size * 2,
                        target.bytes() + field::kSettingsBlock1);
            // The copy is what the card is to get: neither the defaults nor the
            // card's own blocks may replace it before its first programming.
            target.byte(field::kOptionBlocksRead) = 1;
            ++copied;
        }
    }
    const QString text = copied ? QString::asprintf("Options in %d plug-in card[s] copied!", copied)
                                : QStringLiteral("No plug-in cards of the same type found!");
    platform::MessageBox(text, QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
}
