/*
 * Collects the outputs of the project's cards into a list sorted by frequency and paints it as
 * text, either by channel or by frequency. The rows are built afresh from the card records at each
 * paint, so a repaint is enough to show a change in the project; the scroll handlers rebuild them
 * too, but only for their count. Each view keeps its own top row, and both share one scroll bar. A
 * timer running while the window is open saves its placement in the project header and, on
 * request, looks for FM carriers that lie too close together.
 */
#include "unit/q_kanal_prog_tab_dlg.h"

#include "platform/codepage.h"
#include "platform/keys.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_families.h"
#include "project/card_outputs.h"
#include "project/card_record_fields.h"
#include "project/channel_table.h"
#include "project/decoder_record.h"
#include "project/output_segments.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "widgets/window_geometry.h"

#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

using namespace project;
namespace field = project::card_field;

namespace {

constexpr int kTimerInterval = 3000;
// Just under 0.30 so that rounding in a subtraction cannot reject an exact 0.30 step. FM texts
// have two decimals, so the next smaller gap is 0.29, which is still caught.
constexpr double kFmMinimumSpacing = 0.299; // MHz
const QRect kDefaultRect(10, 100, 240, 550);
const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);
const QColor kGreen(20, 130, 20);
const QColor kBlue(0, 0, 255);

// Channel view.
// The FM and ASI output cards put out no TV channel; the satellite-to-FM card
// 0x66 is one of them (its output frequency is in the FM form).
constexpr TypeSet kNoChannelRows{0x00, 0x01, 0x51, 0x52, 0x54, 0x66, {0x80, 0x84}, 0xA2, 0xC4, {0xD9, 0xDF}};
constexpr TypeSet kTransportStreamTypes{0x60,         0x61, 0x62, 0x67,        0x6E, 0x6F,
                                        {0x70, 0x76}, 0x78, 0x79, 0x7B,        0x7C, {0x95, 0x99},
                                        {0xC0, 0xC3}, 0xF2, 0xF4, {0xF5, 0xFC}};

// Frequency view.
constexpr TypeSet kNoFrequencyRows{0x00, 0x01, 0x81, 0xC4, 0xD9, 0xDE, 0xDF};
constexpr TypeSet kFmForm{0x51, 0x52, 0x54, 0x66, 0xDA, 0xDB};
constexpr TypeSet kAnalogForm{{0x00, 0x60}, {0x68, 0x6C}, {0xC6, 0xCE}, {0xD1, 0xD8}, {0xE0, 0xE7}};

// Card record positions (channel B mirrors A at +806).

QByteArray Field(const void* text, std::size_t size) {
    // Copies the used part of a fixed-size text field, whose length FieldLength determines within
    // the given size. The result is independent of the record.
    const char* p = static_cast<const char*>(text);
    return QByteArray(p, qsizetype(platform::FieldLength(p, size)));
}

// Clears the array and copies at most N - 1 bytes, so the text always ends in a zero and longer
// text is cut. AddFrequencyRow relies on that end when it turns frequencyText back into a
// QByteArray.
template <std::size_t N> void Put(char (&dest)[N], const QByteArray& text) {
    std::memset(dest, 0, N);
    std::memcpy(dest, text.constData(), std::min<std::size_t>(std::size_t(text.size()), N - 1));
}
template <std::size_t N> void PutName(char (&dest)[N], const QByteArray& name) {
    Put(dest, name.isEmpty() ? QByteArray("reserved") : name);
}

// Low byte first: 0x40, 0x47 gives 0x4740, which as BCD is 474.0 MHz.
uint16_t Word(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
// Here a set bit means on. Outputs A and B work the other way round, with kChannelOutputOff set
// for off.
bool ExtOutputOn(const uint8_t* ext, int output) {
    return (Word(ext + ExtOutputFlagsOffset(output)) & 1) != 0;
}
uint16_t ExtOutputFrequencyWord(const uint8_t* ext, int output) {
    return Word(ext + kExtOutputTableOffset + kExtTableEntrySize * std::size_t(output));
}
QByteArray ExtOutputLabel(const uint8_t* ext, int output) {
    return Field(ext + ExtOutputLabelOffset(output), 5);
}
// The name of input (and so output) 3 or 4 of the four-input cards.
QByteArray ExtEntryName(const uint8_t* ext, int output) {
    return Field(ext + ExtInputEntryNameOffset(output), kExtInputEntryNameSize);
}
QByteArray ServiceName(ExtendedCardRecord& ext, int decoder) {
    return Field(Decoder(ext, decoder).serviceName, sizeof DecoderBlock::serviceName);
}

// The program a decoder card puts out on an output: the decoder of that
// output names the input it takes.
QByteArray DecoderOutputName(int unit, int slot, int output) {
    const CardRecord& card = Card(unit, slot);
    ExtendedCardRecord& ext = Extended(unit, slot);
    // Three bits name the input, counted from 1. The four-input types 0xC8 and 0xC9 use 1 to 4 and
    // show "?" for anything else; for other cards 1 is input A and every other value input B.
    const int source = int(Decoder(ext, output).flags >> kDecInputShift) & 0x07;
    const QByteArray a = Field(card.programNameA, sizeof card.programNameA);
    const QByteArray b = Field(card.programNameB, sizeof card.programNameB);
    if (card.cardType != 0xC8 && card.cardType != 0xC9) return source == 1 ? a : b;
    switch (source) {
    case 1:
        return a;
    case 2:
        return b;
    case 3:
    case 4:
        // ExtEntryName counts from 0, so input 3 is entry 2 and input 4 is entry 3.
        return ExtEntryName(ext.bytes(), source - 1);
    default:
        return "?";
    }
}

// The label of the first channel-table row on this vision frequency.
QByteArray LabelOfFrequency(uint8_t high, uint8_t low) {
    // Compares the BCD bytes exactly. Where two rows share a frequency the earlier one gives the
    // label, and without a match the label stays empty.
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        if (row.visionBcd[0] == high && row.visionBcd[1] == low) return Field(row.label, sizeof row.label);
    }
    return {};
}

// "474,0" in 100 kHz; FM in 10 kHz, where up to 800 stands for 100.00-108.00 MHz.
QByteArray FrequencyText(uint8_t high, uint8_t low, bool fm) {
    char d[5];
    // 0x47, 0x40 becomes the digits 4740 and so "474,0". In FM form 0x98, 0x50 gives "98.50",
    // while 0x05, 0x50 is 550, gets 10000 added and gives "105.50".
    BcdToDigits(high, low, d);
    if (!fm) return QByteArray(d, 3) + ',' + d[3];
    const int v = BcdBytesToInt(high, low);
    if (v > 800) return QByteArray(d, 2) + '.' + QByteArray(d + 2, 2);
    return QByteArray::number((v + 10000) / 100) + '.' +
           QByteArray::number((v + 10000) % 100).rightJustified(2, '0');
}

double TextFrequency(QByteArray text) {
    text.replace(',', '.');
    return text.toDouble(); // locale-independent
}

// A font like the window's own, ten pixels high; smaller where the fonts at
// hand are wider than the columns allow ("Content:" must end before x 45).
QFont TextFont(QFont font) {
    for (int size = 10;; --size) {
        font.setPixelSize(size);
        // Size 8 ends the loop even if the word is still too wide, so at most the sizes 10, 9 and
        // 8 are tried.
        if (size == 8 || QFontMetrics(font).horizontalAdvance(QStringLiteral("Content:")) < 40) return font;
    }
}

// Draws what the dialog's PaintLines returns and holds no rows of its own. The dialog is its
// parent and therefore outlives it.
class ChannelOverviewCanvas : public QWidget {
public:
    explicit ChannelOverviewCanvas(Q_KanalProgTabDlg* dialog) : QWidget(dialog), dialog_(dialog) {
        setObjectName(QStringLiteral("channelOverviewView"));
        // Tells Qt not to clear the background, which makes the fillRect in paintEvent necessary;
        // without it old text would show through.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.setFont(TextFont(dialog_->font()));
        const int ascent = painter.fontMetrics().ascent();
        painter.setPen(Qt::black);
        painter.drawLine(0, 16, 250, 16);
        for (const Q_KanalProgTabDlg::PaintedLine& line : dialog_->PaintLines()) {
            painter.setPen(line.colour);
            // The y of a line is the top of its text, but drawText expects the baseline, hence the
            // added ascent.
            painter.drawText(line.x, line.y + ascent, line.text);
        }
    }

private:
    Q_KanalProgTabDlg* dialog_;
};

} // namespace

Q_KanalProgTabDlg::Q_KanalProgTabDlg(QWidget* parentFrame) : QDialog(parentFrame), parentFrame_(parentFrame) {
    setObjectName(QStringLiteral("dialog141"));
    // The line pitch follows the window font; this is the usual dialog font.
    QFont dialogFont = font();
    // Eleven pixels give LinePitch (11 - 1) * 1.3 = 13 when the font is available in that size.
    dialogFont.setPixelSize(11);
    setFont(dialogFont);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    canvas_ = new ChannelOverviewCanvas(this);
    layout->addWidget(canvas_, 1);
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setObjectName(QStringLiteral("scrollBar"));
    scrollBar_->setAccessibleName(QStringLiteral("First row shown"));
    // The range stays 0-119 whatever the view holds.
    scrollBar_->setRange(0, 119);
    scrollBar_->setPageStep(10);
    layout->addWidget(scrollBar_);
    // actionTriggered arrives before the bar takes over its new value, so the handler can still
    // correct the position. The setValue calls elsewhere do not raise it and cannot loop back.
    connect(scrollBar_, &QScrollBar::actionTriggered, this, &Q_KanalProgTabDlg::onScrollAction);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer109"));
    timer_->setInterval(kTimerInterval);
    connect(timer_, &QTimer::timeout, this, &Q_KanalProgTabDlg::OnTimer);
    UpdateCaption();
}

// Opens the window once; a further call while it is open only brings it to the front and keeps the
// view and scroll position.
void Q_KanalProgTabDlg::CreateModeless() {
    if (!created_) {
        created_ = true;
        OnInitDialog();
        show();
    }
    raise();
}

// Hides the window without deleting it. Stopping the timer ends the saving of the placement, and
// clearing created_ lets the next CreateModeless load it again from the project header.
void Q_KanalProgTabDlg::DestroyWindow() {
    timer_->stop();
    hide();
    created_ = false;
}

void Q_KanalProgTabDlg::OnInitDialog() {
    setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    const ProjectHeader& h = Header();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screens = int(QGuiApplication::screens().size());
    const int screenWidth = screen ? screen->geometry().width() : 1920;
    QRect wanted = kDefaultRect;
    // Bit 0x80 says that a rectangle was saved. A left edge beyond all screens side by side is
    // refused, so a window last placed on a removed monitor comes back at the default: with one
    // screen of 1920, x = 2500 fails.
    if ((h.channelOverviewPlacement & 0x80) && h.channelOverviewRect[0] <= screens * screenWidth)
        wanted = QRect(h.channelOverviewRect[0], h.channelOverviewRect[1], h.channelOverviewRect[2],
                       h.channelOverviewRect[3]);
    RestoreGeometry(this, wanted);
    // The placement byte also holds the view in bit 0x40 and the top row in the low six bits: 0xC5
    // means saved, frequency view, row 5. OnTimer writes the same layout.
    frequencyView = (h.channelOverviewPlacement & 0x40) ? 1 : 0;
    UpdateCaption();
    // Only the top row of the view in use is saved, so both views start from it.
    channelTop = frequencyTop = h.channelOverviewPlacement & 0x3F;
    scrollBar_->setValue(channelTop);
    spacingCarry = 0;
    timer_->start();
}

void Q_KanalProgTabDlg::Invalidate() {
    // Asks for a paint only while the window is open; a later opening builds its rows anyway.
    if (created_) canvas_->update();
}

void Q_KanalProgTabDlg::UpdateCaption() {
    setWindowTitle(frequencyView ? QStringLiteral("Frequency Overview") : QStringLiteral("Channel Overview"));
}

int Q_KanalProgTabDlg::LinePitch() const {
    // 1.3 times the character height less one, as the window font measures it.
    const int height = QFontInfo(font()).pixelSize();
    return int((height - 1) * 1.3);
}

// ---------------------------------------------------------------- rows

void Q_KanalProgTabDlg::addChannelRow(const ChannelOverviewRow& row) {
    // A full list drops further rows silently. This is the check that protects the array, because
    // one card may add several rows after the test in BuildChannelRows.
    if (channelRowCount < kMaxChannelRows) channelRows[size_t(channelRowCount++)] = row;
}

// Walks the slots of the units in use and adds a row for each active output, unsorted. The card
// type decides which outputs exist, where the name comes from and which extra lines follow.
void Q_KanalProgTabDlg::BuildChannelRows() {
    channelRowCount = 0;
    const int units = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    for (int u = 0; u < units; ++u) {
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            if (channelRowCount >= kMaxChannelRows - 1) return;
            const CardRecord& card = Card(u, s);
            const uint8_t t = card.cardType;
            if (kNoChannelRows.Has(t)) continue;
            const bool decoder = IsDecoderCardType(t);
            // Every row remembers its unit and slot, because PaintLines goes back to the card for
            // the content names.
            auto start = [&](uint8_t flags) {
                ChannelOverviewRow row{};
                row.unit = uint8_t(u);
                row.slot = uint8_t(s);
                row.flags = flags;
                return row;
            };

            if (!(card.byte(field::kChannelFlags) & kChannelOutputOff)) {
                // In this view every type above 0x5F counts as digital; the frequency view decides
                // by kAnalogForm instead.
                ChannelOverviewRow row = start(t > 0x5F ? kDigital : 0);
                Put(row.label, Field(card.outputChannel, sizeof card.outputChannel));
                // The record holds four BCD digits in tenths of a MHz, low byte first: 0x40, 0x47
                // is read as 4740 and becomes 474.0.
                row.frequency = BcdBytesToInt(card.byte(field::kOutputFrequency, Channel::A, 1),
                                              card.byte(field::kOutputFrequency)) /
                                10.0;
                // These two types show a fixed name in place of the stored one.
                if (t == 0x6E)
                    PutName(row.name, "AV QAM (TP AV)");
                else if (t == 0x6F)
                    PutName(row.name, "AV COFDM (TP AV)");
                else if (decoder)
                    PutName(row.name, DecoderOutputName(u, s, 0));
                else
                    PutName(row.name, Field(card.programNameA, sizeof card.programNameA));
                // The order of these tests matters: a type gets either one program stream line or
                // the content lines, never both, and a match further up wins.
                if (kProgramStreamNameTypes.Has(t)) {
                    row.flags |= kStreamLine;
                    Put(row.streamName, Field(card.text(field::kCurrentService), 21));
                } else if (decoder) {
                    row.flags |= kStreamLine;
                    Put(row.streamName, ServiceName(Extended(u, s), 0));
                } else if (kTransportStreamTypes.Has(t)) {
                    row.flags |= kContentLines;
                }
                addChannelRow(row);
            }

            if (kChannelBOutputTypes.Has(t) &&
                !(card.byte(field::kChannelFlags, Channel::B) & kChannelOutputOff)) {
                ChannelOverviewRow row = start(uint8_t((t > 0x5F ? kDigital : 0) | kChannelB));
                Put(row.label, Field(card.outputChannelB, sizeof card.outputChannelB));
                row.frequency = BcdBytesToInt(card.byte(field::kOutputFrequency, Channel::B, 1),
                                              card.byte(field::kOutputFrequency, Channel::B)) /
                                10.0;
                PutName(row.name, decoder ? DecoderOutputName(u, s, 1)
                                          : Field(card.programNameB, sizeof card.programNameB));
                if (kProgramStreamNameTypes.Has(t)) {
                    row.flags |= kStreamLine;
                    Put(row.streamName, Field(card.text(field::kCurrentService, Channel::B), 21));
                } else if (decoder) {
                    row.flags |= kStreamLine;
                    // On output B, types below 0x70 get no content lines, although some of them
                    // have these on output A.
                    Put(row.streamName, ServiceName(Extended(u, s), 1));
                } else if (t >= 0x70 && kTransportStreamTypes.Has(t)) {
                    row.flags |= kContentLines;
                }
                addChannelRow(row);
            }

            if (kFourOutputDecoderTypes.Has(t) || kFourInputTypes.Has(t)) {
                ExtendedCardRecord& ext = Extended(u, s);
                // Outputs 3 and 4 have the indexes 2 and 3 and live in the extended record.
                // Decoder cards take the frequency from their modulator block, the others from the
                // output table; the label comes from the same place for both.
                for (int output = 2; output <= 3; ++output) {
                    if (!ExtOutputOn(ext.bytes(), output)) continue;
                    const uint8_t which = output == 2 ? kOutput3 : kOutput4;
                    ChannelOverviewRow row;
                    if (decoder) {
                        row = start(uint8_t(kDigital | kStreamLine | which));
                        row.frequency = BcdWordToInt(Modulator(ext, output).outFrequency) / 10.0;
                        PutName(row.name, DecoderOutputName(u, s, output));
                        Put(row.streamName, ServiceName(ext, output));
                    } else {
                        row = start(uint8_t(kDigital | kContentLines | which));
                        row.frequency = BcdWordToInt(ExtOutputFrequencyWord(ext.bytes(), output)) / 10.0;
                        PutName(row.name, ExtEntryName(ext.bytes(), output));
                    }
                    Put(row.label, ExtOutputLabel(ext.bytes(), output));
                    addChannelRow(row);
                }
            }

            if (t == 0x58) {
                // Channels C and D of the four-channel card.
                for (const Channel ch : {Channel::A, Channel::B}) {
                    if (card.byte(field::kExtraChannelFlags, ch) & kChannelOutputOff) continue;
                    ChannelOverviewRow row = start(0);
                    PutName(row.name, Field(card.text(field::kServiceNames, ch), 21));
                    const uint8_t high = card.byte(field::kExtraChannelFrequency, ch, 1);
                    const uint8_t low = card.byte(field::kExtraChannelFrequency, ch, 0);
                    // The label is looked up by frequency in the channel table, so a frequency
                    // that is not listed there leaves the label column empty.
                    Put(row.label, LabelOfFrequency(high, low));
                    row.frequency = BcdBytesToInt(high, low) / 10.0;
                    addChannelRow(row);
                }
            }
        }
    }
}

// Adds one row for an output that the caller has found to be on. With extraChannel set, output 0
// and 1 mean channels C and D; otherwise they are A and B, and 2 and 3 are read from the extended
// record. Nothing is added when the list is full.
void Q_KanalProgTabDlg::AddFrequencyRow(int unit, int slot, int output, int extraChannel) {
    if (frequencyRowCount >= kMaxFrequencyRows) return;
    const CardRecord& card = Card(unit, slot);
    const uint8_t t = card.cardType;
    const bool decoder = IsDecoderCardType(t);
    QByteArray name;
    uint8_t high = 0, low = 0;
    if (extraChannel) {
        const Channel ch = output == 0 ? Channel::A : Channel::B;
        name = Field(card.text(field::kServiceNames, ch), 21);
        high = card.byte(field::kExtraChannelFrequency, ch, 1);
        low = card.byte(field::kExtraChannelFrequency, ch, 0);
    } else if (output == 0) {
        // Decoders and transmodulators are listed by the service they put out, other cards by
        // their program name.
        name = decoder                       ? ServiceName(Extended(unit, slot), 0)
               : kTransmodulatorTypes.Has(t) ? Field(card.text(field::kCurrentService), 21)
                                             : Field(card.programNameA, sizeof card.programNameA);
        high = card.byte(field::kOutputFrequency, Channel::A, 1);
        low = card.byte(field::kOutputFrequency);
    } else if (output == 1) {
        name = decoder                        ? ServiceName(Extended(unit, slot), 1)
               : kTransmodulatorBTypes.Has(t) ? Field(card.text(field::kCurrentService, Channel::B), 21)
                                              : Field(card.programNameB, sizeof card.programNameB);
        high = card.byte(field::kOutputFrequency, Channel::B, 1);
        low = card.byte(field::kOutputFrequency, Channel::B);
    } else {
        ExtendedCardRecord& ext = Extended(unit, slot);
        const uint16_t word =
            decoder ? Modulator(ext, output).outFrequency : ExtOutputFrequencyWord(ext.bytes(), output);
        name = decoder ? ServiceName(ext, output) : ExtEntryName(ext.bytes(), output);
        // Split into two BCD bytes so that all outputs go through the same FrequencyText call.
        high = uint8_t(word >> 8);
        low = uint8_t(word);
    }
    FrequencyOverviewRow& row = frequencyRows[size_t(frequencyRowCount++)];
    row = FrequencyOverviewRow{};
    PutName(row.name, name);
    // FM is tested first, so a type found in both sets is treated as FM. It decides both the text
    // form and whether the spacing rule applies to the row.
    const bool fm = kFmForm.Has(t);
    row.flags = fm ? kFm : kAnalogForm.Has(t) ? 0 : kDigital;
    Put(row.frequencyText, FrequencyText(high, low, fm));
    // The sort value is taken from the finished text, in which FM values up to 800 have already
    // become 100 to 108 MHz. Sorting the stored digits would put 105.50 before 98.50.
    row.frequency = TextFrequency(QByteArray(row.frequencyText));
    row.unit = uint8_t(unit);
    row.slot = uint8_t(slot);
}

// These cards carry several programs, each with its own frequency and off bit, so each active
// program becomes a row.
void Q_KanalProgTabDlg::addFmProgramRows(int unit, int slot) {
    const CardRecord& card = Card(unit, slot);
    for (int k = 0; k < FmProgramCount(card.cardType); ++k) {
        const uint8_t* program = card.area(field::kFmProgram, Channel::A, k);
        if (program[0] & kFmProgramOff) continue;
        // Tested for every program, since a single card can fill the list.
        if (frequencyRowCount >= kMaxFrequencyRows) return;
        FrequencyOverviewRow& row = frequencyRows[size_t(frequencyRowCount++)];
        row = FrequencyOverviewRow{};
        PutName(row.name, Field(card.text(field::kServiceNames, Channel::A, k), 21));
        // The frequency lies low byte first in bytes 2 and 3, while FrequencyText wants the high
        // byte first.
        Put(row.frequencyText, FrequencyText(program[3], program[2], true));
        row.frequency = TextFrequency(QByteArray(row.frequencyText));
        row.flags = kFm;
        row.unit = uint8_t(unit);
        row.slot = uint8_t(slot);
    }
}

void Q_KanalProgTabDlg::BuildFrequencyRows() {
    frequencyRowCount = 0;
    // Every unit, whatever the unit count.
    for (int u = 0; u < kMaxUnits; ++u) {
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            if (frequencyRowCount >= kMaxFrequencyRows) return;
            const CardRecord& card = Card(u, s);
            const uint8_t t = card.cardType;
            if (kFmProgramCardTypes.Has(t)) {
                // Such a card is finished here; the continue keeps it from also getting rows for
                // outputs A and B.
                addFmProgramRows(u, s);
                continue;
            }
            if (kNoFrequencyRows.Has(t)) continue;
            if (!(card.byte(field::kChannelFlags) & kChannelOutputOff)) AddFrequencyRow(u, s, 0, 0);
            if (!kWithoutChannelBTypes.Has(t) &&
                !(card.byte(field::kChannelFlags, Channel::B) & kChannelOutputOff))
                AddFrequencyRow(u, s, 1, 0);
            if (t == 0x58) {
                if (!(card.byte(field::kExtraChannelFlags) & kChannelOutputOff)) AddFrequencyRow(u, s, 0, 1);
                if (!(card.byte(field::kExtraChannelFlags, Channel::B) & kChannelOutputOff))
                    AddFrequencyRow(u, s, 1, 1);
            }
            if (kFourOutputDecoderTypes.Has(t) || kFourInputTypes.Has(t)) {
                const uint8_t* ext = Extended(u, s).bytes();
                for (int output = 2; output <= 3; ++output)
                    if (ExtOutputOn(ext, output)) AddFrequencyRow(u, s, output, 0);
            }
        }
    }
}

void Q_KanalProgTabDlg::SortChannelRows() {
    // Stable, so rows on the same frequency keep their unit and slot order and do not change
    // places between paints.
    std::stable_sort(
        channelRows.begin(), channelRows.begin() + channelRowCount,
        [](const ChannelOverviewRow& a, const ChannelOverviewRow& b) { return a.frequency < b.frequency; });
}

void Q_KanalProgTabDlg::SortFrequencyRows() {
    std::stable_sort(frequencyRows.begin(), frequencyRows.begin() + frequencyRowCount,
                     [](const FrequencyOverviewRow& a, const FrequencyOverviewRow& b) {
                         return a.frequency < b.frequency;
                     });
}

// The next row lies too close above this one.
bool Q_KanalProgTabDlg::tooClose(int row) const {
    return row + 1 < frequencyRowCount &&
           frequencyRows[size_t(row + 1)].frequency - frequencyRows[size_t(row)].frequency <
               kFmMinimumSpacing;
}

// ---------------------------------------------------------------- painting

QList<Q_KanalProgTabDlg::PaintedLine> Q_KanalProgTabDlg::PaintLines() {
    QList<PaintedLine> lines;
    lines.append({0, 1,
                  frequencyView ? QStringLiteral(">> Double click for channel overview <<")
                                : QStringLiteral(">> Double click for frequency overview <<"),
                  Qt::black});
    const int pitch = LinePitch();
    int k = 1;
    // Reads k at each call, so raising k moves to the next line. At a pitch of 13 the first row
    // starts at y = 18, just under the rule at 16.
    auto y = [&] { return k * pitch + 5; };
    // A conflict carried from an earlier paint belongs to rows no longer shown.
    spacingCarry = 0;

    if (frequencyView) {
        BuildFrequencyRows();
        SortFrequencyRows();
        const bool segments = OutputSegmentsEnabled();
        for (int i = std::max(0, frequencyTop); i < frequencyRowCount; ++i, ++k) {
            const FrequencyOverviewRow& row = frequencyRows[size_t(i)];
            QColor colour = (row.flags & kDigital) ? kNavy : QColor(Qt::black);
            if (row.flags & kFm) {
                // Both partners of a conflict turn red, the upper one through spacingCarry. With
                // 98.50, 98.70 and 99.50 the first is red and sets the carry, the second has room
                // above it but is red because of the carry and clears it, and the third is green.
                if (tooClose(i)) {
                    const FrequencyOverviewRow& next = frequencyRows[size_t(i + 1)];
                    // With output segments in use, two close carriers conflict only if their cards
                    // share a segment.
                    if (segments && !SharesSegment(row.unit, row.slot, next.unit, next.slot)) {
                        colour = kGreen;
                        spacingCarry = 0;
                    } else {
                        colour = kRed;
                        spacingCarry = 1;
                    }
                } else {
                    colour = spacingCarry ? kRed : kGreen;
                    spacingCarry = 0;
                }
            }
            lines.append({5, y(), platform::FieldText(row.frequencyText) + QStringLiteral(" MHz"), colour});
            lines.append({70, y(), platform::FieldText(row.name), colour});
        }
        return lines;
    }

    BuildChannelRows();
    SortChannelRows();
    for (int i = std::max(0, channelTop); i < channelRowCount; ++i) {
        const ChannelOverviewRow& row = channelRows[size_t(i)];
        const QColor colour = (row.flags & kDigital) ? kNavy : QColor(Qt::black);
        const QString label = platform::FieldText(row.label);
        // The label text "free" is shown as dashes.
        lines.append({5, y(), label == QLatin1String("free") ? QStringLiteral("---") : label, colour});
        lines.append({45, y(), platform::FieldText(row.name), colour});
        // The comma is put in afterwards, so 474.0 reads "(474,0 MHz)" whatever the system's
        // locale.
        lines.append({150, y(), QString::asprintf("(%03.1f MHz)", row.frequency).replace('.', ','), colour});
        ++k;
        if (row.flags & kStreamLine) {
            const QString stream = platform::FieldText(row.streamName);
            lines.append({5, y(), QStringLiteral("Program stream:"), kBlue});
            lines.append({90, y(), stream.isEmpty() ? QStringLiteral("unknown") : stream, kBlue});
            ++k;
        }
        if (row.flags & kContentLines) {
            // Content names are nine fields of 21 bytes. For outputs 3 and 4 they follow directly
            // after the five-byte label in the extended record; for A and B they are in the card
            // record.
            const uint8_t* names;
            if (row.flags & (kOutput3 | kOutput4))
                names = Extended(row.unit, row.slot).bytes() +
                        ExtOutputLabelOffset((row.flags & kOutput3) ? 2 : 3) + 5;
            else
                names = Card(row.unit, row.slot)
                            .area(field::kServiceNames, (row.flags & kChannelB) ? Channel::B : Channel::A);
            bool first = true;
            for (int n = 0; n < 9; ++n) {
                const QString name = platform::FieldText(reinterpret_cast<const char*>(names + 21 * n), 21);
                // Empty names take no line. "Content:" stands beside the first name found, so a
                // card without names shows neither heading nor gap.
                if (name.isEmpty()) continue;
                if (first) lines.append({5, y(), QStringLiteral("Content:"), kBlue});
                first = false;
                lines.append({45, y(), name, kBlue});
                ++k;
            }
        }
    }
    return lines;
}

// ---------------------------------------------------------------- timer

void Q_KanalProgTabDlg::OnTimer() {
    // Device waits run no window timers: a spacing box must not stop an exchange.
    if (platform::InputHeldBack()) return;
    // The placement is saved on every tick, not on closing, so the header is normally no more than
    // one interval behind the window.
    ProjectHeader& h = Header();
    // Frequency view with row 5 on top gives 0x80 | 0x40 | 5 = 0xC5, which OnInitDialog takes
    // apart again.
    h.channelOverviewPlacement =
        uint8_t(0x80 | (frequencyView ? 0x40 | (frequencyTop & 0x3F) : (channelTop & 0x3F)));
    // The same rectangle the window is given back when it opens.
    const QRect placed = geometry();
    // The fields are unsigned, so a window pushed past the left or top edge is saved at 0; -8
    // would otherwise turn into 65528.
    h.channelOverviewRect[0] = uint16_t(std::max(0, placed.x()));
    h.channelOverviewRect[1] = uint16_t(std::max(0, placed.y()));
    h.channelOverviewRect[2] = uint16_t(placed.width());
    h.channelOverviewRect[3] = uint16_t(placed.height());

    if (!frequencyCheckPending) return;
    // Cleared before the work, so that a tick arriving while a message box is open does not start
    // the same check again.
    frequencyCheckPending = 0;
    Invalidate();
    // Invalidate only schedules a paint, so the rows have to be brought up to date here before
    // they are compared.
    BuildFrequencyRows();
    SortFrequencyRows();
    if (frequencyRowCount < 2) return;
    const bool segments = OutputSegmentsEnabled();
    bool hit = false;
    // Looks through the rows PaintLines would show, by the same rule that makes one red, and stops
    // at the first conflict.
    for (int i = std::max(0, frequencyTop); i < frequencyRowCount && !hit; ++i) {
        const FrequencyOverviewRow& row = frequencyRows[size_t(i)];
        if (!(row.flags & kFm) || !tooClose(i)) continue;
        const FrequencyOverviewRow& next = frequencyRows[size_t(i + 1)];
        hit = !segments || SharesSegment(row.unit, row.slot, next.unit, next.slot);
    }
    if (!hit) return;
    // Switches to the view that shows the conflict. The repaint is immediate, so the red rows are
    // on screen before the message box waits for an answer.
    frequencyView = 1;
    UpdateCaption();
    scrollBar_->setValue(frequencyTop);
    canvas_->repaint();
    // Answering No to the question below silences later boxes; the change to the frequency view
    // still happens.
    if (!fmSpacingWarnings) return;
    platform::MessageBox(QStringLiteral("The FM channel spacing is invalid!"), QString(),
                         platform::MB_OK | platform::MB_ICONWARNING);
    if (platform::MessageBox(QStringLiteral("Indicate further FM channel spacing errors?"), QString(),
                             platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDNO)
        fmSpacingWarnings = 0;
}

// ---------------------------------------------------------------- mouse

void Q_KanalProgTabDlg::ToggleView() {
    frequencyView = frequencyView ? 0 : 1;
    UpdateCaption();
    // Each view returns to its own top row, so the bar has to be moved along with the change.
    scrollBar_->setValue(currentTop());
    canvas_->update();
}

// Returns a reference so that the handlers change the top row of the active view in place; it must
// not be kept across a change of view.
int& Q_KanalProgTabDlg::currentTop() {
    return frequencyView ? frequencyTop : channelTop;
}

int Q_KanalProgTabDlg::currentRowCount() const {
    return frequencyView ? frequencyRowCount : channelRowCount;
}

void Q_KanalProgTabDlg::onScrollAction(int action) {
    // The count may be out of date if the project changed since the last paint. Sorting is left
    // out because only the number of rows is used.
    if (frequencyView)
        BuildFrequencyRows();
    else
        BuildChannelRows();
    int& top = currentTop();
    // The last row may scroll up to the top of the window; an empty list gives 0, which keeps the
    // clamp range valid.
    const int last = std::max(0, currentRowCount() - 1);
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        top = std::clamp(top + 1, 0, last);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        top = std::clamp(top - 1, 0, last);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        top = std::clamp(top + 10, 0, last);
        break;
    case QAbstractSlider::SliderPageStepSub:
        top = std::clamp(top - 10, 0, last);
        break;
    case QAbstractSlider::SliderMove:
        // While dragging, the bar's own position is taken as it is.
        top = scrollBar_->sliderPosition();
        break;
    default:
        return;
    }
    // Replaces the position the bar chose for itself. With five rows, a page down from 0 would put
    // the bar at 10, while the top row stops at 4.
    scrollBar_->setSliderPosition(std::min(top, scrollBar_->maximum()));
    canvas_->update();
}

// The canvas does not handle double clicks or the wheel, so Qt passes both on to this dialog as
// its parent.
void Q_KanalProgTabDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    ToggleView();
}

void Q_KanalProgTabDlg::wheelEvent(QWheelEvent* event) {
    // One wheel notch is 120 units. The division drops smaller movements, so an event of 60
    // scrolls nothing.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) return;
    if (frequencyView)
        BuildFrequencyRows();
    else
        BuildChannelRows();
    int& top = currentTop();
    // Turning the wheel away from the user gives positive notches and moves towards the first row,
    // hence the minus.
    top = std::clamp(top - notches, 0, std::max(0, currentRowCount() - 1));
    scrollBar_->setValue(std::min(top, scrollBar_->maximum()));
    canvas_->update();
    event->accept();
}

// ---------------------------------------------------------------- closing

void Q_KanalProgTabDlg::reject() {
    // Only reports the wish to close. The base class is not called, so the window stays visible
    // until DestroyWindow hides it and stops the timer.
    if (parentFrame_) Q_EMIT closed();
}

void Q_KanalProgTabDlg::closeEvent(QCloseEvent* event) {
    // Refusing the event keeps Qt from hiding the window by itself, which would leave created_ set
    // and the timer running.
    event->ignore();
    reject();
}
