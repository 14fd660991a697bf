/*
 * Two dialog pages edit the four channels of one FM card: the first the input names, frequencies
 * and attenuations, the second the output settings. OnInitPage fills the lists, OnSetActive loads
 * the controls from the current card record and OnKillActive writes them back, so both pages share
 * their data through that record and not directly. The tables kChannelBytes and kOutputCopies say
 * where each channel's bytes lie. ShowStatus and the buttons for measurements and RDS work beside
 * this path.
 */
#include "cards/analog/karte_quad_fmq_pages.h"

#include "cards/analog/analog_fields.h"
#include "cards/analog/rds_infomationen_dlg.h"
#include "cards/analog/rds_zeitsignal.h"
#include "cards/current_card.h"
#include "platform/codepage.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "unit/measure/bitfehler_ukw_dlg.h"
#include "unit/measure/pegel_septra_dlg.h"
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
using fmq::kChannelBytes;
using fmq::kChannels;
using fmq::kOutputCopies;

namespace fmq {

// The list runs opposite to the byte: with 24 entries, byte 27 gives entry 24 - 27 + 21 = 18.
// Bytes from 22 to count + 21 match an entry; others give an index outside the list, which a combo
// box shows as no selection.
int DeviationEntry(int count, uint8_t value) {
    return count - value + 21;
}

// Reverses DeviationEntry for the same count: entry 18 of 24 gives 24 - 18 + 21 = 27. The count
// must be that of the list the entry comes from.
uint8_t DeviationByte(int count, int entry) {
    return uint8_t(count - entry + 21);
}

} // namespace fmq

namespace {

using cards::current::Bytes;

QString NameAt(int at) {
    return platform::FieldText(reinterpret_cast<const char*>(Bytes() + at), 21);
}

// Writes into a field of 21 bytes. The length is limited by the edit field that supplies the text,
// not here.
void StoreName(int at, const QString& text) {
    platform::SetFieldText(reinterpret_cast<char*>(Bytes() + at), 21, text);
}

// Status byte k of the current card into `label` while it was read.
void ShowStatusByte(int k, uint8_t mask, CLabel* label) {
    // Until the byte has been read the label keeps its text, so an old or unset value is not shown
    // as a state.
    if (status::IsRead(currentUnit, currentSlot, k))
        ShowStatusText(uint8_t(unit_status::StatusByte(currentUnit, currentSlot, k) & mask), label);
}

// An unnamed status label beside its controls.
CLabel* StatusLabel(QWidget* parent, int id, int channel, const char* side) {
    auto* label = Numbered(new CLabel(parent), id);
    label->setAccessibleName(QStringLiteral("Status %1 %2").arg(QLatin1String(side)).arg(channel + 1));
    label->setMinimumWidth(140);
    return label;
}

// Gives the button an accessible name and keeps Enter in an edit field from pressing it in a Qt
// dialog.
QPushButton* Button(QWidget* parent, const QString& text, int id) {
    auto* b = Numbered(new QPushButton(text, parent), id);
    b->setAccessibleName(AccessibleText(text));
    b->setAutoDefault(false);
    return b;
}

} // namespace

Karte_Quad_FMQ_Input::Karte_Quad_FMQ_Input(QWidget* parent) : cards::CardPage(231, parent) {
    struct Ids {
        int name, frequency, attenuation, quality, status;
    };
    // One row of control numbers for each input, in channel order; the loop index also picks the
    // row in kChannelBytes.
    static constexpr Ids kIds[kChannels] = {{2262, 2260, 2268, 1759, 1765},
                                            {2263, 2261, 2269, 1762, 1714},
                                            {2264, 2266, 2270, 1766, 1715},
                                            {2265, 2267, 2271, 1769, 1716}};
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < kChannels; ++i) {
        const Ids& n = kIds[i];
        auto* group = new QGroupBox(QStringLiteral("Input %1").arg(i + 1), this);
        auto* g = new QGridLayout(group);
        name[i] = Numbered(new QLineEdit(group), n.name);
        name[i]->setMaxLength(fmq::kNameLength);
        name[i]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Klassikradio 12")));
        frequency[i] = Numbered(new QLineEdit(group), n.frequency);
        frequency[i]->setMaxLength(6);
        frequency[i]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("1000,000")));
        attenuation[i] = Numbered(new QComboBox(group), n.attenuation);
        quality[i] = Button(group, QStringLiteral("Check signal quality"), n.quality);
        status[i] = StatusLabel(group, n.status, i, "input");
        AddLabelledRow(g, 0, QStringLiteral("Name:"), name[i], group, 2);
        AddLabelledRow(g, 1, QStringLiteral("Input frequency:"), frequency[i], group);
        g->addWidget(new QLabel(QStringLiteral("MHz"), group), 1, 2);
        AddLabelledRow(g, 2, QStringLiteral("Input attenuation:"), attenuation[i], group, 2);
        g->addWidget(quality[i], 3, 0);
        g->addWidget(status[i], 4, 0, 1, 3);
        // Accessible names tell the four inputs apart.
        for (QWidget* w : {static_cast<QWidget*>(name[i]), static_cast<QWidget*>(frequency[i]),
                           static_cast<QWidget*>(attenuation[i]), static_cast<QWidget*>(quality[i])})
            w->setAccessibleName(w->accessibleName() + QStringLiteral(" %1").arg(i + 1));
        // Two by two: the third input, i = 2, goes to row 1, column 0.
        grid->addWidget(group, i / 2, i % 2);
        // The index is captured by value, as the loop variable is gone when the button is pressed.
        connect(quality[i], &QPushButton::clicked, this, [this, i] { OnCheckSignalQuality(i); });
    }
    grid->setRowStretch(2, 1);
}

void Karte_Quad_FMQ_Input::OnInitPage() {
    for (QComboBox* combo : attenuation) {
        combo->clear();
        // The entry number is the record byte in half decibels: byte 5 shows "2.5 dB" and the last
        // entry, 63, "31.5 dB". Changing the list would change what is stored.
        for (int half = 0; half < 64; ++half)
            combo->addItem(QString::asprintf("%.1f dB", half / 2.0));
        combo->setCurrentIndex(0);
    }
}

void Karte_Quad_FMQ_Input::OnSetActive() {
    const uint8_t* r = Bytes();
    for (int i = 0; i < kChannels; ++i) {
        const fmq::ChannelBytes& at = kChannelBytes[i];
        const QString text = NameAt(at.name);
        // A name longer than the edit allows is shown as empty, not cut. setText also resets the
        // modified mark, on which OnKillActive relies to tell typed names from loaded ones.
        name[i]->setText(text.size() <= fmq::kNameLength ? text : QString());
        frequency[i]->setText(analog::FmText(r + at.input));
        // A byte of 64 or more has no entry and leaves the list without a selection.
        attenuation[i]->setCurrentIndex(r[at.attenuation]);
    }
}

int Karte_Quad_FMQ_Input::OnKillActive() {
    uint8_t* r = Bytes();
    for (int i = 0; i < kChannels; ++i) {
        const fmq::ChannelBytes& at = kChannelBytes[i];
        // A name too long for the edit shows empty: only a name the user
        // typed replaces the card's.
        if (name[i]->isModified()) {
            StoreName(at.name, name[i]->text());
            // Some channels keep the name at a second place, which must get the same text; a
            // negative offset means there is none.
            if (at.nameCopy >= 0) StoreName(at.nameCopy, name[i]->text());
            // Without this, a later call would write the same text again, even though the user had
            // not typed anew.
            name[i]->setModified(false);
        }
        // Unlike the name, the frequency is stored on each call, whether it was edited or not.
        analog::StoreFm(frequency[i]->text(), r + at.input);
        // An attenuation the list does not hold stays as the card has it.
        if (attenuation[i]->currentIndex() >= 0) r[at.attenuation] = uint8_t(attenuation[i]->currentIndex());
    }
    return 1;
}

void Karte_Quad_FMQ_Input::OnCheckSignalQuality(int input) {
    Bitfehler_UKW_Dlg dialog(this);
    dialog.input = input;
    dialog.DoModal();
}

void Karte_Quad_FMQ_Input::ShowStatus() {
    // Bit 0 is masked out for the inputs; the output page shows the same four status bytes with
    // all bits.
    for (int i = 0; i < kChannels; ++i)
        ShowStatusByte(i, 0xFE, status[i]);
}

Karte_Quad_FMQ_Output::Karte_Quad_FMQ_Output(QWidget* parent) : cards::CardPage(271, parent) {
    struct Ids {
        int name, frequency, audio, hub, active, rds, rdsData, status;
    };
    // One row of control numbers for each output, in channel order.
    static constexpr Ids kIds[kChannels] = {{1219, 1218, 2138, 2142, 1217, 1225, 1885, 1784},
                                            {1220, 1224, 2139, 2143, 1223, 1226, 1886, 1766},
                                            {1221, 1236, 2140, 2144, 2012, 1227, 1887, 2006},
                                            {1222, 1237, 2141, 2145, 2013, 1228, 1888, 2011}};
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int i = 0; i < kChannels; ++i) {
        const Ids& n = kIds[i];
        auto* group = new QGroupBox(QStringLiteral("Output %1").arg(i + 1), this);
        auto* g = new QGridLayout(group);
        name[i] = Numbered(new QLineEdit(group), n.name);
        // Shown only: the name is edited on the input page, and both pages read it from the same
        // place in the record.
        name[i]->setEnabled(false);
        name[i]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Jazz and Lounge FM 20")));
        frequency[i] = Numbered(new QLineEdit(group), n.frequency);
        frequency[i]->setMaxLength(6);
        frequency[i]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("1000,000")));
        audioMode[i] = Numbered(new QComboBox(group), n.audio);
        deviation[i] = Numbered(new QComboBox(group), n.hub);
        active[i] = Numbered(new QCheckBox(QStringLiteral("active"), group), n.active);
        rds[i] = Numbered(new QCheckBox(QStringLiteral("RDS"), group), n.rds);
        rdsData[i] = Button(group, QStringLiteral("RDS-Data"), n.rdsData);
        status[i] = StatusLabel(group, n.status, i, "output");
        AddLabelledRow(g, 0, QStringLiteral("Name:"), name[i], group, 2);
        AddLabelledRow(g, 1, QStringLiteral("Output frequency:"), frequency[i], group);
        g->addWidget(new QLabel(QStringLiteral("MHz"), group), 1, 2);
        AddLabelledRow(g, 2, QStringLiteral("Audio-Mode:"), audioMode[i], group, 2);
        AddLabelledRow(g, 3, QStringLiteral("Audio-Hub:"), deviation[i], group, 2);
        auto* row = new QHBoxLayout;
        row->addWidget(active[i]);
        row->addWidget(rds[i]);
        row->addWidget(rdsData[i]);
        row->addStretch(1);
        g->addLayout(row, 4, 0, 1, 3);
        g->addWidget(status[i], 5, 0, 1, 3);
        for (QWidget* w : {static_cast<QWidget*>(name[i]), static_cast<QWidget*>(frequency[i]),
                           static_cast<QWidget*>(audioMode[i]), static_cast<QWidget*>(deviation[i]),
                           static_cast<QWidget*>(active[i]), static_cast<QWidget*>(rds[i]),
                           static_cast<QWidget*>(rdsData[i])})
            w->setAccessibleName((w->accessibleName().isEmpty()
                                      ? AccessibleText(w->property("text").toString())
                                      : w->accessibleName()) +
                                 QStringLiteral(" %1").arg(i + 1));
        grid->addWidget(group, i / 2, i % 2);
        connect(rdsData[i], &QPushButton::clicked, this, [this, i] { OnRdsData(i); });
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    clockTime = Button(this, QStringLiteral("RDS clock time source"), 1889);
    level = Button(this, QStringLiteral("Level"), 1631);
    buttons->addWidget(clockTime);
    buttons->addWidget(level);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    connect(clockTime, &QPushButton::clicked, this, &Karte_Quad_FMQ_Output::OnClockTimeSource);
    connect(level, &QPushButton::clicked, this, &Karte_Quad_FMQ_Output::OnLevel);
}

void Karte_Quad_FMQ_Output::OnInitPage() {
    for (int i = 0; i < kChannels; ++i) {
        audioMode[i]->clear();
        FillAudioModeCombo(audioMode[i]);
        // Start values only; OnSetActive replaces them with those of the record.
        audioMode[i]->setCurrentIndex(1);
        deviation[i]->clear();
        FillOutputLevelCombo(deviation[i], 0);
        deviation[i]->setCurrentIndex(18);
    }
}

void Karte_Quad_FMQ_Output::OnSetActive() {
    const uint8_t* r = Bytes();
    for (int i = 0; i < kChannels; ++i) {
        const fmq::ChannelBytes& at = kChannelBytes[i];
        name[i]->setText(NameAt(at.name));
        // Outputs 1 and 2 show their channel bytes, the others their block.
        const uint8_t* block = r + at.block;
        uint8_t flags = block[0];
        uint8_t hub = block[1];
        const uint8_t* pair = block + 2;
        // The first two outputs have their settings twice in the record, and the copy is what is
        // shown. OnKillActive must therefore keep the copies in step with the blocks.
        if (i < 2) {
            const fmq::OutputCopy& copy = kOutputCopies[i];
            flags = r[copy.flags];
            hub = r[copy.deviation];
            pair = r + copy.frequency;
        }
        frequency[i]->setText(analog::FmText(pair));
        // The low two bits are the audio mode, and bit 0x80 means switched off: flags of 0x81 show
        // mode entry 1 and an unchecked "active" box.
        audioMode[i]->setCurrentIndex(flags & 0x03);
        deviation[i]->setCurrentIndex(fmq::DeviationEntry(deviation[i]->count(), hub));
        active[i]->setChecked(!(flags & 0x80));
        rds[i]->setChecked(r[at.options] & 0x01);
    }
}

int Karte_Quad_FMQ_Output::OnKillActive() {
    uint8_t* r = Bytes();
    for (int i = 0; i < kChannels; ++i) {
        const fmq::ChannelBytes& at = kChannelBytes[i];
        uint8_t* block = r + at.block;
        analog::StoreFm(frequency[i]->text(), block + 2);
        // Without a selection a list keeps the card's value.
        const int mode = audioMode[i]->currentIndex() >= 0 ? audioMode[i]->currentIndex() : block[0] & 0x03;
        // Keeps bit 0x04 of the old byte and sets the mode and the off bit anew; the remaining
        // bits become 0. An old byte of 0x04 with mode 1 and "active" unchecked gives 0x85.
        block[0] = uint8_t((block[0] & 0x04) | mode | (active[i]->isChecked() ? 0 : 0x80));
        if (deviation[i]->currentIndex() >= 0)
            block[1] = fmq::DeviationByte(deviation[i]->count(), deviation[i]->currentIndex());
        r[at.options] = rds[i]->isChecked() ? 1 : 0;
    }
    // Runs after the blocks are complete and copies flags, deviation and both frequency bytes of
    // outputs 1 and 2. Without it, OnSetActive would show the old values again when the page is
    // next opened.
    for (int i = 0; i < 2; ++i) {
        const fmq::OutputCopy& copy = kOutputCopies[i];
        const uint8_t* block = r + kChannelBytes[i].block;
        r[copy.flags] = block[0];
        r[copy.deviation] = block[1];
        r[copy.frequency] = block[2];
        r[copy.frequency + 1] = block[3];
        // Bit 0x10 is cleared whatever the "active" box says; that state is held in bit 0x80 of
        // the flags.
        r[copy.channelFlags] &= uint8_t(~0x10);
    }
    return 1;
}

void Karte_Quad_FMQ_Output::OnRdsData(int output) {
    RDS_InfomationenDlg dialog(this);
    // With flag 1 the output is passed as outputIndex, counted from 0; the satellite card opens
    // the same dialog with flag 0 and a channel.
    dialog.programmingFlag = 1;
    dialog.outputIndex = output;
    dialog.DoModal();
}

void Karte_Quad_FMQ_Output::OnClockTimeSource() {
    RDS_Zeitsignal dialog(this);
    dialog.DoModal();
}

void Karte_Quad_FMQ_Output::OnLevel() {
    // The level dialog of the FM cards opens without a parent window.
    PegelSeptra dialog(nullptr);
    dialog.DoModal();
}

void Karte_Quad_FMQ_Output::ShowStatus() {
    for (int i = 0; i < kChannels; ++i)
        ShowStatusByte(i, 0xFF, status[i]);
}
