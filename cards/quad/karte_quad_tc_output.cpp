/*
 * Shows and stores the modulator side of a decoder card: channel, frequency, TV norm, audio
 * settings, RF level and filter for each output, laid out as four outputs or as two. OnInitPage
 * fills the lists and notes which blocks were never set, OnSetActive copies the record into the
 * controls, and OnKillActive checks the controls and writes them back. Norm and RF level pass
 * through a field binder, while the other rows are converted by hand in both directions. In the
 * four-output layout A1/A2 and B1/B2 form channel pairs, so a choice on the first output moves the
 * second one along. The unit and slot are looked up anew on each access, so the page follows
 * whichever card is current.
 */
#include "cards/quad/karte_quad_tc_output.h"

#include "cards/quad/quad_sf_fields.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_families.h"
#include "project/card_texts.h"
#include "project/channel_table.h"
#include "project/decoder_record.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "unit/measure/ton_norm_config_dlg.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstddef>

using namespace project;
using cards::Codec;
using cards::ControlKind;

namespace {

// The level-pair message stays away once the user asked so, until the program ends.
bool levelMessageSuppressed = false;

uint8_t Type() {
    return Card(currentUnit, currentSlot).cardType;
}
uint8_t* Bytes() {
    return Card(currentUnit, currentSlot).bytes();
}
ExtendedCardRecord& Ext() {
    return Extended(currentUnit, currentSlot);
}
bool FilterType(uint8_t t) {
    return project::kRfFilterDecoderTypes.Has(t);
}

// Accepts a decimal comma or point, so "294,2" gives 294.2. Characters after the sixth are
// ignored.
double Megahertz(const QString& text) {
    QString t = text.left(6);
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return platform::AtofC(t.toStdString());
}

// The first two outputs keep flags and frequency at fixed offsets in the card record, hence two
// entries each. Outputs 2 and 3 keep their frequency in the modulator block, but all four have a
// level byte in the card record.
constexpr int kFlagsByte[2] = {29, 835};
constexpr int kFrequencyHigh[2] = {37, 849};
constexpr int kLevelByte[4] = {396, 397, 401, 402};
const char* const kNames[4] = {"A1", "A2", "B1", "B2"};

} // namespace

Karte_Quad_TC_Output::Karte_Quad_TC_Output(QWidget* parent) : cards::CardPage(267, parent) {
    auto* grid = new QGridLayout(this);
    struct Ids {
        int group, channel, frequency, norm, audio, hub, hubDual, level, active, status, sound;
    };
    // One row per output, with the control numbers in the order of the fields of Ids. The numbers
    // follow no regular step, so they can't be computed from the output index.
    static const Ids kIds[4] = {{2082, 1216, 1218, 2146, 2138, 2142, 2150, 2156, 1217, 1784, 2286},
                                {2083, 1229, 1224, 2147, 2139, 2143, 2151, 2157, 1223, 1766, 2287},
                                {2008, 1230, 1236, 2148, 2140, 2144, 2152, 2158, 2012, 2006, 2288},
                                {2009, 1232, 1237, 2149, 2141, 2145, 2154, 2159, 2013, 2011, 2289}};
    static const char* const kCaptions[4] = {"Output A1", "Output A2", "Output B1", "Output B2:"};
    for (int o = 0; o < 4; ++o) {
        const Ids& n = kIds[o];
        Output& c = out[o];
        c.group = Numbered(new QGroupBox(QString::fromLatin1(kCaptions[o]), this), n.group);
        auto* g = new QGridLayout(c.group);
        // The TV norm (modulator block) and the RF level (card record) are
        // plain fields; the other rows are shown and stored by hand.
        cards::FieldBinding norm{n.norm, ControlKind::Combo, "TV norm:", int(offsetof(ModulatorBlock, norm)),
                                 -1,     Codec::ListIndex};
        // The offset above counts from the start of ModulatorBlock, so the field must name that
        // record. Otherwise it would be applied to the wrong bytes.
        norm.record = cards::Record::Modulator;
        tables_[o] = {
            {n.channel, ControlKind::Combo, "Output channel:", -1, -1, Codec::ListIndex},
            {n.frequency, ControlKind::Edit, "Output frequency:", -1, -1, Codec::Text, 0, 1, 4, 0, false, 6,
             "MHz"},
            norm,
            {n.audio, ControlKind::Combo, "Audio mode:", -1, -1, Codec::ListIndex},
            {n.hub, ControlKind::Combo, "Audio-Hub:", -1, -1, Codec::ListIndex},
            {n.hubDual, ControlKind::Combo, "Audio-Hub (Dual):", -1, -1, Codec::ListIndex},
            {n.level, ControlKind::Combo, "RF-Level:", kLevelByte[o], -1, Codec::ListIndex},
        };
        // The table has to be filled before the binder is created from it. Build returns the grid
        // row at which the rows added by hand continue.
        cards::FieldBinder& binder = binders_[o].emplace(tables_[o], 0);
        int row = binder.Build(c.group, g);
        c.channel = static_cast<QComboBox*>(binder.Control(n.channel));
        c.frequency = static_cast<QLineEdit*>(binder.Control(n.frequency));
        c.frequency->setEnabled(false);
        c.norm = static_cast<QComboBox*>(binder.Control(n.norm));
        c.audioMode = static_cast<QComboBox*>(binder.Control(n.audio));
        c.hub = static_cast<QComboBox*>(binder.Control(n.hub));
        c.hubDual = static_cast<QComboBox*>(binder.Control(n.hubDual));
        c.rfLevel = static_cast<QComboBox*>(binder.Control(n.level));
        auto add = [&](const QString& label, QWidget* w) {
            QLabel* l = LabelFor(label, w, c.group);
            g->addWidget(l, row, 0);
            g->addWidget(w, row++, 1);
            return l;
        };
        // Three filter boxes serve four outputs, and the fourth output gets none of its own. Which
        // of them are visible is decided by card type in OnSetActive.
        if (o == 0) {
            rfFilterA = Numbered(new QComboBox(c.group), 1630);
            c.rfFilterLabel = add(QStringLiteral("RF-Filter A:"), rfFilterA);
            c.rfFilterLabel->setObjectName(QStringLiteral("1629"));
        } else if (o == 1) {
            rfFilterB = Numbered(new QComboBox(c.group), 1632);
            c.rfFilterLabel = add(QStringLiteral("RF-Filter B:"), rfFilterB);
            c.rfFilterLabel->setObjectName(QStringLiteral("2095"));
        } else if (o == 2) {
            rfFilterB12 = Numbered(new QComboBox(c.group), 2015);
            c.rfFilterLabel = add(QStringLiteral("RF-Filter B:"), rfFilterB12);
            c.rfFilterLabel->setObjectName(QStringLiteral("2094"));
        }
        c.active = Numbered(new QCheckBox(QStringLiteral("active"), c.group), n.active);
        c.soundStandard = Numbered(new QPushButton(QStringLiteral("Soun&d standard"), c.group), n.sound);
        // Without this, Enter in an edit field of a surrounding dialog could press the button and
        // open the sound dialog.
        c.soundStandard->setAutoDefault(false);
        g->addWidget(c.active, row, 0);
        g->addWidget(c.soundStandard, row++, 1);
        c.status = Numbered(new CLabel(c.group), n.status);
        c.status->setMinimumWidth(150);
        add(QStringLiteral("Status:"), c.status);
        g->setRowStretch(row, 1);
        grid->addWidget(c.group, o / 2, o % 2);

        // The signals activated and textEdited fire on user input only. The page can therefore set
        // lists and texts from code without re-entering these handlers. The last output has no
        // channel handler because its channel follows output 2.
        connect(c.rfLevel, qOverload<int>(&QComboBox::activated), this, [this, o] { OnRfLevelChanged(o); });
        connect(c.soundStandard, &QPushButton::clicked, this, [this, o] { OnSoundStandard(o); });
        if (o != 3)
            connect(c.channel, qOverload<int>(&QComboBox::activated), this,
                    [this, o] { OnChannelChanged(o); });
        if (o == 0 || o == 2)
            connect(c.frequency, &QLineEdit::textEdited, this, [this, o] { OnFrequencyEdited(o); });
    }
    // The second output of a pair is set through the first. OnSetActive unlocks output 1 again
    // when the card has just two independent outputs.
    out[1].channel->setEnabled(false);
    out[3].channel->setEnabled(false);
    out[1].rfFilter = rfFilterA;
    out[0].rfFilter = rfFilterA;
    out[2].rfFilter = rfFilterB12;
    out[3].rfFilter = rfFilterB12;
}

// Built afresh for each call, so the binder gets the current card together with the modulator
// block of this one output.
cards::Records Karte_Quad_TC_Output::records(int o) {
    return cards::Records(Card(currentUnit, currentSlot), Ext())
        .Block(cards::Record::Modulator, &Modulator(Ext(), o));
}

// Turns a list position into a channel table row. Skipped "----" rows make the two differ: if row
// 3 is skipped, entry 3 stands for row 4. Positions outside the list, including -1 for no
// selection, give -1.
int Karte_Quad_TC_Output::rowOfEntry(int entry) const {
    return entry >= 0 && entry < int(rows_.size()) ? rows_[size_t(entry)] : -1;
}

void Karte_Quad_TC_Output::OnInitPage() {
    fourOutputs_ = true;
    rfFilters_ = false;
    // The channel list: rows 0-100 without the "----" rows, then the free entry.
    rows_.clear();
    // The order in rows_ must match the order of the channel lists filled below, since
    // selectPairedChannel uses an index into rows_ directly as a list position.
    for (int i = 0; i <= 100 && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        if (platform::FieldText(row.label, sizeof row.label) != QLatin1String("----")) rows_.push_back(i);
    }
    for (Output& c : out) {
        FillOutputChannelList(0, 100, 0, c.channel, 0, 0);
        FillTvNormCombo(c.norm);
        FillAudioModeCombo(c.audioMode);
        FillOutputLevelCombo(c.hub, 1);
        FillOutputLevelCombo(c.hubDual, 1);
        // The list index counts half-decibel steps downwards: index 0 is 0.0 dB, index 4 is -2.0
        // dB and index 31 is -15.5 dB. Zero is added on its own because the signed format would
        // show it with a sign.
        c.rfLevel->addItem(QString::fromStdString(platform::FormatC("%.1f dB", 0.0)));
        for (int k = 1; k < 32; ++k)
            c.rfLevel->addItem(QString::fromStdString(platform::FormatC("%+.1f dB", -0.5 * k)));
    }
    for (QComboBox* f : {rfFilterA, rfFilterB, rfFilterB12})
        FillNoYesCombo(f);
    // Blocks never set are noted here and shown with their defaults; the
    // record keeps them as they are until the page stores.
    for (int o = 0; o < 4; ++o) {
        const ModulatorBlock& m = Modulator(Ext(), o);
        // A block counts as never set when mode and both deviations are zero. This has to be read
        // before the page first stores, because storing fills these fields. The decoder block has
        // no test of its own and shares the result.
        freshAudio_[o] = m.audioMode == 0 && m.audio1Deviation == 0 && m.audio2Deviation == 0;
        freshDecoder_[o] = freshAudio_[o];
        freshCarriers_[o] = m.audio1Carrier == 0.0;
    }
}

// Takes effect once per output, and only if its block was noted as never set. The teletext bit is
// added to the existing flags, and test line entries 3 and 4 keep their values.
void Karte_Quad_TC_Output::ApplyDecoderDefaults(int o) {
    if (!freshDecoder_[o]) return;
    freshDecoder_[o] = false;
    DecoderBlock& d = Decoder(Ext(), o);
    d.flags |= kDecTeletextOn;
    d.testLineValue[0] = 17;
    d.testLineValue[1] = 18;
    d.testLineValue[2] = 330;
    d.testLineValue[5] = 331;
}

// After this call the record is taken as it stands: OnSetActive shows its zeros instead of
// defaults, and OnKillActive adds none.
void Karte_Quad_TC_Output::ForgetDefaults() {
    for (int o = 0; o < 4; ++o)
        freshAudio_[o] = freshDecoder_[o] = freshCarriers_[o] = false;
}

void Karte_Quad_TC_Output::selectChannel(int o, const QString& label) {
    QComboBox* combo = out[o].channel;
    int index = -1;
    // The last entry is the free one and is left out of the search. It serves as the fallback when
    // no channel carries the label.
    for (int k = 0; k + 1 < combo->count(); ++k)
        if (combo->itemText(k) == label) {
            index = k;
            break;
        }
    combo->setCurrentIndex(index >= 0 ? index : combo->count() - 1);
}

void Karte_Quad_TC_Output::OnSetActive() {
    const uint8_t t = Type();
    rfFilters_ = FilterType(t);
    fourOutputs_ = !IsCamDecoderType(t);
    out[0].group->setTitle(fourOutputs_ ? QStringLiteral("Output A1") : QStringLiteral("Output A"));
    out[1].group->setTitle(fourOutputs_ ? QStringLiteral("Output A2") : QStringLiteral("Output B"));
    // Only these two types have a separate filter for the second output. It shares the caption
    // "RF-Filter B:" with the box of output 2.
    const bool filterB = t == 0xCB || t == 0xCD;
    rfFilterB->setVisible(filterB);
    out[1].rfFilterLabel->setVisible(filterB);
    rfFilterA->setVisible(rfFilters_);
    out[0].rfFilterLabel->setVisible(rfFilters_);
    rfFilterB12->setVisible(rfFilters_ && fourOutputs_);
    out[2].rfFilterLabel->setVisible(rfFilters_ && fourOutputs_);
    out[2].group->setVisible(fourOutputs_);
    out[3].group->setVisible(fourOutputs_);

    uint8_t* b = Bytes();
    for (int o = 0; o < 4; ++o) {
        Output& c = out[o];
        const QString label = quad_sf::OutputLabel(o);
        selectChannel(o, label);
        const bool free = label == QLatin1String("free");
        // The active state is stored with opposite sense in the two places: bit 0x10 of the flags
        // byte means off for outputs 0 and 1, while bit 0 of the flags word means on for outputs 2
        // and 3.
        if (o < 2) {
            c.frequency->setText(FormatBcdFrequency(b + kFrequencyHigh[o], 0));
            c.active->setChecked(!(b[kFlagsByte[o]] & 0x10));
        } else {
            const uint16_t word = Modulator(Ext(), o).outFrequency;
            // The formatter expects the low byte first, so 0x1234 is passed as 0x34, 0x12.
            const uint8_t low[2] = {uint8_t(word), uint8_t(word >> 8)};
            c.frequency->setText(FormatBcdWordFrequency(low, 0));
            c.active->setChecked(Word(Ext().bytes() + ExtOutputFlagsWord(o)) & 1);
        }
        // A frequency can be typed only where the channel is "free". Output 3 stays locked, and
        // output 1 opens only if it isn't the second half of a pair.
        if (o == 0 || o == 2) c.frequency->setEnabled(free);
        if (o == 1) {
            c.channel->setEnabled(!fourOutputs_);
            c.frequency->setEnabled(!fourOutputs_ && free);
        }
        const ModulatorBlock& m = Modulator(Ext(), o);
        c.audioMode->setCurrentIndex(freshAudio_[o] ? 1 : m.audioMode);
        // The hub lists run from the highest value down to zero, so the index is mirrored. In a
        // list of 31 entries the value 20 selects index 10, and OnKillActive turns index 10 back
        // into 20. Blocks never set show 20 here and audio mode 1, without the record being
        // touched.
        c.hub->setCurrentIndex(c.hub->count() - 1 - (freshAudio_[o] ? 20 : m.audio1Deviation));
        c.hubDual->setCurrentIndex(c.hubDual->count() - 1 - (freshAudio_[o] ? 20 : m.audio2Deviation));
        binders_[o]->Show(records(o));
    }
    // Bit 0x40 means the filter is off, so a set bit selects entry 0. The flags word of output 2
    // works the other way round: there bit 4 means on.
    if (rfFilters_) rfFilterA->setCurrentIndex((b[29] & 0x40) ? 0 : 1);
    if (filterB) rfFilterB->setCurrentIndex((b[835] & 0x40) ? 0 : 1);
    if (rfFilters_ && fourOutputs_)
        rfFilterB12->setCurrentIndex((Word(Ext().bytes() + ExtOutputFlagsWord(2)) & 4) ? 1 : 0);
    ShowOutputStatus();
}

// Inactive outputs pass with any frequency, as does every output while the project-wide check is
// switched off.
bool Karte_Quad_TC_Output::checkOutputFrequency(int o) {
    if (!frequencyCheck || !out[o].active->isChecked()) return true;
    const double f = Megahertz(out[o].frequency->text());
    return quad_sf::FrequencyInRange(f, true, o);
}

// Returns 0 when a frequency is refused and 1 once everything is stored. The loop also runs over
// outputs 2 and 3 when their groups are hidden, and only the first two are range-checked.
int Karte_Quad_TC_Output::OnKillActive() {
    const uint8_t t = Type();
    const bool filterType = FilterType(t);
    uint8_t* b = Bytes();
    for (int o = 0; o < 4; ++o) {
        Output& c = out[o];
        if (o < 2 && !checkOutputFrequency(o)) return 0;
        if (o < 2) {
            TextToBcd(c.frequency->text(), b + kFrequencyHigh[o], 0);
            GetChannelName(currentUnit, currentSlot, o, 0);
            // On types 0xC7 and 0xC9 one filter box governs both first outputs. On other types the
            // second output reads its own box.
            QComboBox* filter = o == 0 || t == 0xC7 || t == 0xC9 ? rfFilterA : rfFilterB;
            const bool filterOn = filterType && filter->currentIndex() == 1;
            // The flags byte is rebuilt from zero, so no earlier bit survives. An active output
            // with the filter on gives 0x00, an inactive one with the filter off gives 0x50.
            uint8_t flags = 0;
            if (filterType && filter->currentIndex() == 0) flags |= 0x40;
            if (!c.active->isChecked()) flags |= 0x10;
            b[kFlagsByte[o]] = flags;
            // Only the low seven bits are cleared and rewritten; the upper nine belong to other
            // settings and must be kept. A word of 0x0183 with output active and filter on becomes
            // 0x0185.
            uint16_t word = uint16_t(Word(Ext().bytes() + ExtOutputFlagsWord(o)) & ~0x7F);
            if (filterOn) word |= 4;
            if (c.active->isChecked()) word |= 1;
            SetWord(Ext().bytes() + ExtOutputFlagsWord(o), word);
        } else {
            ModulatorBlock& m = Modulator(Ext(), o);
            FrequencyTextToBcdWord(c.frequency->text(), &m.outFrequency, 0);
            GetChannelName(currentUnit, currentSlot, o, 0);
            uint16_t word = uint16_t(Word(Ext().bytes() + ExtOutputFlagsWord(o)) & ~0x7F);
            if ((t == 0xC7 || t == 0xC9) && rfFilterB12->currentIndex() == 1) word |= 4;
            if (c.active->isChecked()) word |= 1;
            SetWord(Ext().bytes() + ExtOutputFlagsWord(o), word);
        }
        ModulatorBlock& m = Modulator(Ext(), o);
        binders_[o]->Store(records(o));
        // Nothing chosen stores the first entry.
        if (c.norm->currentIndex() < 0) m.norm = 0;
        if (c.rfLevel->currentIndex() < 0) b[kLevelByte[o]] = 0;
        m.audioMode = uint8_t(std::max(0, c.audioMode->currentIndex()));
        // With no selection the stored value stays as it is. Mirroring index -1 would otherwise
        // yield a number one beyond the top of the list.
        if (c.hub->currentIndex() >= 0)
            m.audio1Deviation = uint8_t(c.hub->count() - 1 - c.hub->currentIndex());
        if (c.hubDual->currentIndex() >= 0)
            m.audio2Deviation = uint8_t(c.hubDual->count() - 1 - c.hubDual->currentIndex());
        // From here on the controls' values are in the record, so the next OnSetActive must show
        // those and not the defaults.
        freshAudio_[o] = false;
        ApplyDecoderDefaults(o);
        // The carriers have their own mark because a block may have audio settings but no carrier
        // yet. Writing a non-zero first carrier also stops the block from counting as unset when
        // OnInitPage runs again.
        if (freshCarriers_[o]) {
            freshCarriers_[o] = false;
            m.audioModulation = 0;
            m.audio1Carrier = 5.5;
            m.audio2Carrier = 5.7421875;
            m.audio1Level = -130;
            m.audio2Level = -200;
        }
    }
    return 1;
}

void Karte_Quad_TC_Output::ShowOutputStatus() {
    // Outputs whose status has not been read keep their present text. The mask drops bits 0x02 and
    // 0x08 before the status is turned into text.
    for (int o = 0; o < (fourOutputs_ ? 4 : 2); ++o)
        if (status::IsRead(currentUnit, currentSlot, o))
            ShowStatusText(
                uint8_t(status::StatusBytes(currentUnit)[status::StatusByte(currentSlot, o)] & 0xF5),
                out[o].status);
}

void Karte_Quad_TC_Output::OnChannelChanged(int o) {
    Output& c = out[o];
    // The free entry is last in the list and gives -1. It unlocks the frequency and leaves its
    // text as the starting value, whereas a table channel writes its vision frequency and locks
    // the field.
    const int row =
        c.channel->currentIndex() == c.channel->count() - 1 ? -1 : rowOfEntry(c.channel->currentIndex());
    if (row < 0) {
        c.frequency->setEnabled(true);
    } else {
        const ChannelTableRow& r = channelTable[size_t(row)];
        c.frequency->setText(platform::FieldText(r.visionText, sizeof r.visionText));
        c.frequency->setEnabled(false);
    }
    // Must come after the frequency text is set, since the partner is worked out from that text.
    if ((o == 0 && fourOutputs_) || o == 2) selectPairedChannel(o, o + 1);
}

void Karte_Quad_TC_Output::OnFrequencyEdited(int o) {
    if (fourOutputs_) selectPairedChannel(o, o + 1);
}

// The second output of a channel pair sits on the next channel above the first.
void Karte_Quad_TC_Output::selectPairedChannel(int first, int second) {
    const double f = Megahertz(out[first].frequency->text());
    double partner;
    // One frequency has a fixed step of its own: 294.2 leads to 303.2. The tolerance absorbs the
    // rounding of the parsed decimal.
    if (std::abs(f - 294.2) < 1e-6) {
        partner = f + 9.0;
    } else {
        // Limit and spacings are held in tenths of a megahertz and cut to whole megahertz here. A
        // spacing of 80 would put the partner 8 MHz higher.
        const int threshold = channelSpacingLimit / 10;
        const int step = (f < threshold ? channelSpacing1 : channelSpacing2) / 10;
        partner = f + step;
    }
    QString text = QString::fromStdString(platform::FormatC("%.1f", partner));
    // The channel table writes its frequencies with a comma, and the search below compares text,
    // so the format must match exactly, with one decimal place.
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    out[second].frequency->setText(text);
    QComboBox* combo = out[second].channel;
    for (int k = 0; k < int(rows_.size()); ++k) {
        const ChannelTableRow& r = channelTable[size_t(rows_[size_t(k)])];
        if (platform::FieldText(r.visionText, sizeof r.visionText) == text) {
            combo->setCurrentIndex(k);
            return;
        }
    }
    // No channel has this frequency. The position is capped at the last entry so that it can't
    // point past the end of the list.
    combo->setCurrentIndex(std::min(channelRowCount, combo->count() - 1));
}

// In the two-output layout the first two outputs are no pair and may differ freely. Flipping the
// lowest bit finds the partner: 0 and 1, 2 and 3.
void Karte_Quad_TC_Output::OnRfLevelChanged(int o) {
    if (o < 2 && !fourOutputs_) return;
    limitPairLevelDifference(o, o ^ 1);
}

void Karte_Quad_TC_Output::limitPairLevelDifference(int changed, int partner) {
    const int mine = out[changed].rfLevel->currentIndex();
    const int theirs = out[partner].rfLevel->currentIndex();
    // Four steps of 0.5 dB are the permitted 2 dB.
    if (std::abs(mine - theirs) <= 4) return;
    if (!levelMessageSuppressed &&
        platform::MessageBox(
            QStringLiteral("The max. RF-Level difference within\na channel pair is 2 dB!\n\nThe "
                           "RF-Level for output %1 is adjusted!\n\nSuppress further information?")
                .arg(QLatin1String(kNames[partner])),
            QStringLiteral("Information"), platform::MB_YESNO) == platform::IDYES)
        levelMessageSuppressed = true;
    // The partner moves just far enough towards the changed output. With indices 10 and 2 it goes
    // to 6, with 0 and 9 it goes to 4. The result lies between the two old positions, so it stays
    // within the list.
    out[partner].rfLevel->setCurrentIndex(theirs < mine ? mine - 4 : mine + 4);
}

void Karte_Quad_TC_Output::OnSoundStandard(int o) {
    // The page is stored first, so that the dialog starts from the values on screen; a refused
    // frequency keeps it from opening. Afterwards OnSetActive reloads the controls from the
    // record.
    if (!OnKillActive()) return;
    TonNormConfig dialog(this);
    QString name;
    if (o >= 2)
        name = QLatin1String(kNames[o]);
    else
        name = fourOutputs_ ? QLatin1String(kNames[o]) : QString(QChar('A' + o));
    dialog.caption = QStringLiteral("Settings of the sound standard for output ") + name;
    dialog.output = o;
    dialog.DoModal();
    OnSetActive();
}
