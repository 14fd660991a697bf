/*
 * Binds the hardware, input, RF output and ASI output pages of a service-filter card to the
 * current card's records. A page builds its controls once in its constructor; later OnSetActive
 * copies record to controls and OnKillActive copies controls to record, its result telling whether
 * the store went through. The pages meet only in those records: the tuner nibble and the option
 * bits written by the hardware page decide which rows the input page shows. Identities and outputs
 * are stored through tables of field bindings, whose row order is the order of writing. Handlers
 * that redraw a page from the record store it first, otherwise entries not yet stored would be
 * lost.
 */
#include "cards/routing/karte_servfilter_pages.h"
#include "cards/routing/router_list_helpers.h"

#include "cards/card_helpers.h"
#include "cards/quad/karte_quad_sf_m_input.h"
#include "cards/quad/quad_sf_fields.h"
#include "cards/routing/karte_servfilter_sheet.h"
#include "cards/routing/rf_output_rows.h"
#include "cards/routing/router_plan_record.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/card_texts.h"
#include "project/channel_table.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "widgets/card_dialog_combos.h"
#include "widgets/clabel.h"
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
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace routing;
using namespace servfilter;
using project::idFormatHex;
namespace field = project::card_field;

namespace {

// Any index other than 0 gives channel B, so callers must keep to 0 and 1.
constexpr project::Channel ChannelOf(int k) {
    return k == 0 ? project::Channel::A : project::Channel::B;
}

uint8_t CurrentType() {
    return CurrentCard().cardType;
}

// Combo index <-> low nibble of the input type.
int TunerIndex(uint8_t type, uint8_t nibble) {
    // The ASI entry exists only on types with ASI inputs and pushes DVB-CT2 from index 1 to 2.
    // Nibble 5 therefore gives 2 on such a type and 1 on the others. An unlisted nibble, such as 4
    // on a type without ASI, shows entry 0.
    if (HasAsiInputs(type)) return nibble == 5 ? 2 : nibble == 4 ? 1 : 0;
    return nibble == 5 ? 1 : 0;
}
// The inverse of TunerIndex for the nibbles 0, 4 and 5. Any other nibble was shown as entry 0 and
// so comes back as 0 when the page is stored.
uint8_t TunerNibble(uint8_t type, int index) {
    if (HasAsiInputs(type)) return index == 2 ? 5 : index == 1 ? 4 : 0;
    return index == 1 ? 5 : 0;
}

// The input type byte with a new low nibble: the high nibble (the DVB-C/T2
// variant) is kept only while the nibble is 5.
uint8_t WithNibble(uint8_t byte, uint8_t nibble) {
    // For example 0x25 with nibble 5 stays 0x25, but with nibble 4 it becomes 0x04. Going back to
    // 5 afterwards gives 0x05: the variant is not remembered across a change of tuner type.
    return nibble == 5 ? uint8_t((byte & 0xF0) | nibble) : nibble;
}

} // namespace

// ---- Hardware page ----

Karte_ServFilter_Hardware::Karte_ServFilter_Hardware(QWidget* parent) : CardPage(265, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* tuner = new QGroupBox(QStringLiteral("Tuner type"), this);
    auto* grid = new QGridLayout(tuner);
    tunerA = Numbered(new QComboBox(tuner), 2106);
    tunerB = Numbered(new QComboBox(tuner), 2107);
    // Input B has no choice of its own. OnSetActive shows input A's entry here too, and
    // OnKillActive writes A's nibble to both inputs.
    tunerB->setEnabled(false);
    grid->addWidget(LabelFor(QStringLiteral("Input A:"), tunerA, tuner), 0, 0);
    grid->addWidget(tunerA, 0, 1);
    grid->addWidget(LabelFor(QStringLiteral("Input B:"), tunerB, tuner), 1, 0);
    grid->addWidget(tunerB, 1, 1);
    grid->setColumnStretch(2, 1);
    layout->addWidget(tuner);
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* box = new QVBoxLayout(options);
    ci = Numbered(new QCheckBox(QStringLiteral("CI-Hardware (Version >= 40.xx)"), options), 1773);
    cascade = Numbered(new QCheckBox(QStringLiteral("CAM-Cascade (Output A)"), options), 1774);
    splitter = Numbered(new QCheckBox(QStringLiteral("TS-Splitter (Input A)"), options), 1775);
    for (QCheckBox* c : {ci, cascade, splitter})
        box->addWidget(c);
    layout->addWidget(options);
    layout->addStretch(1);
    // The signal is clicked, not toggled: setChecked in OnSetActive does not emit it, so showing
    // the record cannot run onOption again.
    connect(ci, &QCheckBox::clicked, this, [this] { onOption(0); });
    connect(cascade, &QCheckBox::clicked, this, [this] { onOption(1); });
    connect(splitter, &QCheckBox::clicked, this, [this] { onOption(2); });
    // The activated signal comes only from a choice by the user; setCurrentIndex in OnSetActive
    // does not raise a rebuild.
    connect(tunerA, &QComboBox::activated, this, [this] { onTunerType(); });
}

// The order of the entries is a contract with TunerIndex and TunerNibble, which turn positions
// into nibbles. A new or moved entry must be changed in all three.
void Karte_ServFilter_Hardware::FillTunerTypeCombo(QComboBox* combo, uint8_t type) {
    combo->clear();
    combo->addItem(QStringLiteral("DVB-S2"));
    if (HasAsiInputs(type)) combo->addItem(QStringLiteral("ASI"));
    combo->addItem(QStringLiteral("DVB-CT2"));
}

void Karte_ServFilter_Hardware::OnInitPage() {
    // Both requests are taken with their results ignored, so one raised before this point does not
    // count against the freshly filled page.
    Take(kCamPageChanged);
    Take(kRebuild);
    // A refilled combo stands on its first entry. OnSetActive must run before the page is stored,
    // or OnKillActive would write DVB-S2 whatever the record held.
    FillTunerTypeCombo(tunerA, CurrentType());
    FillTunerTypeCombo(tunerB, CurrentType());
    tunerA->setEnabled(true);
}

void Karte_ServFilter_Hardware::OnSetActive() {
    project::ExtendedCardRecord& e = CurrentExt();
    // Only input A's nibble is read. If B's differs in the record, the page still shows A's, and
    // the next store makes the two equal.
    const int index = TunerIndex(CurrentType(), InputType(e, 0) & 0x0F);
    tunerA->setCurrentIndex(index);
    tunerB->setCurrentIndex(index);
    const uint8_t options = HardwareOptions(e);
    const bool withCi = options & kCiHardware;
    ci->setChecked(withCi);
    // Cascade and splitter can be chosen only with the CI hardware. Without it both boxes are
    // shown clear, even if their bits are set in the record.
    cascade->setEnabled(withCi);
    splitter->setEnabled(withCi);
    cascade->setChecked(withCi && (options & kCamCascade));
    // If both bits are set in the record, the cascade is shown and the splitter is not, so the two
    // boxes do not appear ticked together.
    splitter->setChecked(withCi && !(options & kCamCascade) && (options & kTsSplitter));
}

int Karte_ServFilter_Hardware::OnKillActive() {
    project::ExtendedCardRecord& e = CurrentExt();
    // An empty combo reports index -1; the lower bound turns that into entry 0.
    const uint8_t nibble = TunerNibble(CurrentType(), std::max(tunerA->currentIndex(), 0));
    // The nibble is the same for both inputs, but each keeps its own high nibble: with nibble 5,
    // bytes 0x15 and 0x25 stay different.
    InputType(e, 0) = WithNibble(InputType(e, 0), nibble);
    InputType(e, 1) = WithNibble(InputType(e, 1), nibble);
    // The CAM options exist only with the CI hardware.
    const bool withCi = ci->isChecked();
    // The byte is rebuilt from the three boxes alone, so any other bit it held is dropped.
    // Unticking the CI hardware also clears the cascade and splitter bits, and ticking it again
    // does not bring them back.
    HardwareOptions(e) =
        uint8_t((withCi ? kCiHardware : 0) | (withCi && cascade->isChecked() ? kCamCascade : 0) |
                (withCi && splitter->isChecked() ? kTsSplitter : 0));
    return 1;
}

// 0 CI hardware, 1 CAM cascade, 2 TS splitter: the box just ticked wins.
void Karte_ServFilter_Hardware::onOption(int which) {
    // The boxes go into the record first, because the conflict below is settled on the stored bits
    // and OnSetActive then redraws the boxes from them.
    OnKillActive();
    Raise(kCamPageChanged);
    uint8_t& options = HardwareOptions(CurrentExt());
    // Cascade and splitter exclude each other. With the cascade set, a click on the splitter
    // (which = 2) leaves both bits set for a moment; the cascade bit is then cleared and the
    // splitter stays.
    if ((options & kCamCascade) && (options & kTsSplitter))
        options &= uint8_t(which == 1 ? ~kTsSplitter : ~kCamCascade);
    OnSetActive();
}

void Karte_ServFilter_Hardware::onTunerType() {
    // The new type is stored before the request is raised, so that whoever serves the rebuild
    // finds it in the record.
    OnKillActive();
    Raise(kRebuild);
}

// ---- Input page ----

namespace {

// The stream identities of inputs A and B, channel A and B of the card record.
const cards::FieldTable kIdRows = {
    {kInputNumbers[0].tsId, cards::ControlKind::Edit, "TS-ID:", field::kLockTsId.At(project::Channel::A), -1,
     cards::Codec::StreamId},
    {kInputNumbers[0].onId, cards::ControlKind::Edit, "ON-ID:", field::kLockOnId.At(project::Channel::A), -1,
     cards::Codec::StreamId},
    {kInputNumbers[1].tsId, cards::ControlKind::Edit, "TS-ID:", field::kLockTsId.At(project::Channel::B), -1,
     cards::Codec::StreamId},
    {kInputNumbers[1].onId, cards::ControlKind::Edit, "ON-ID:", field::kLockOnId.At(project::Channel::B), -1,
     cards::Codec::StreamId},
};

} // namespace

Karte_ServFilter_Input::Karte_ServFilter_Input(QWidget* parent) : CardPage(272, parent), ids_(kIdRows, 0) {
    // The controls must exist before the bindings adopt the page, since the rows refer to them by
    // number.
    build();
    ids_.Adopt(this);
}

void Karte_ServFilter_Input::build() {
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < 2; ++i) {
        const InputNumbers& n = kInputNumbers[i];
        Input& in = inputs[std::size_t(i)];
        in.group = new QGroupBox(QString::asprintf("Input %X", unsigned(10 + i)), this);
        auto* grid = new QGridLayout(in.group);
        int row = 0;
        // Sorts each row's label, control and optional unit into the tuner set or the ASI set.
        // OnSetActive shows one set and hides the other, so a row added past this helper would
        // stay visible for both input types.
        auto addRow = [&](QWidget* control, const char* label, bool tuner, const char* unit = nullptr) {
            const auto [l, u] = AddInputRow(grid, row, in.group, control, QString::fromLatin1(label), unit);
            std::vector<QWidget*>& rows = tuner ? in.tuner : in.asi;
            rows.insert(rows.end(), {l, control});
            if (u) rows.push_back(u);
        };
        in.packetName = Numbered(new QLabel(in.group), n.name);
        addRow(in.packetName, "Program packet:", true);
        in.asiName = Numbered(new QLineEdit(in.group), n.edit);
        // Twenty characters leave room for the terminator in the 21-byte name field that
        // OnKillActive writes.
        in.asiName->setMaxLength(20);
        addRow(in.asiName, "Name:", false);
        in.asiName->setMinimumWidth(in.asiName->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 12);
        AddInputTunerRows(in, in.group, n, false, 6,
                          [&](QWidget* control, const char* label, int, const char* unit) {
                              addRow(control, label, true, unit);
                          });
        // The identity fields take their width from the rows above.
        status_[std::size_t(i)] = AddInputIdRows(in, grid, row, in.group, n, i, false);
        layout->addWidget(in.group, 0, i);

        // The number format is one setting for the whole program, so the button of either input
        // switches the identities of both.
        connect(in.idFormat, &QPushButton::clicked, this, [this] { onToggleIdFormat(); });
        connect(in.active, &QCheckBox::clicked, this, [this, i] { onFrontendActive(i); });
        connect(in.signal, &QPushButton::clicked, this, [this, i] { onSignalQuality(i); });
    }
    errorInfo_ = AddErrorInfoButton(this, layout, 1, 1, false);
}

void Karte_ServFilter_Input::OnInitPage() {
    Take(kRefresh);
    for (const Input& in : inputs)
        FillInputTunerLists(in);
}

void Karte_ServFilter_Input::ShowStreamIds() {
    ids_.Show(CurrentCard());
}

// The router plan keeps a copy of the identities.
void Karte_ServFilter_Input::StoreStreamIds() {
    // The card record is written first; copying before that would leave the router plan with the
    // previous identities.
    ids_.Store(CurrentCard());
    CopyInputLockIds(project::currentUnit, project::currentSlot);
}

void Karte_ServFilter_Input::OnSetActive() {
    Take(kRefresh);
    project::ExtendedCardRecord& e = CurrentExt();
    project::CardRecord& card = CurrentCard();
    UpdateIdFormatButtons(this);
    ShowStreamIds();
    const bool splitter = HardwareOptions(e) & kTsSplitter;
    for (int i = 0; i < 2; ++i) {
        Input& in = inputs[std::size_t(i)];
        const project::Channel ch = ChannelOf(i);
        const uint8_t nibble = InputType(e, i) & 0x0F;
        const uint16_t enabled = HeaderWord(e, InputEnabled(i));
        // Tuner and ASI inputs share this one name field: it appears as a plain label in the tuner
        // rows and as an editable line in the ASI rows.
        const QString name = platform::FieldText(card.text(field::kProgramName, ch), 21);
        if (nibble == 0) {
            for (QWidget* w : in.asi)
                w->hide();
            in.packetName->setText(name);
            ShowInputTunerRows(in, i, enabled);
            for (QWidget* w : in.tuner)
                w->show();
        } else if (nibble == 4) {
            for (QWidget* w : in.tuner)
                w->hide();
            in.asiName->setText(name);
            for (QWidget* w : in.asi)
                w->show();
        }
        // Bit 0 of the word is the active flag and bit 1 the lock flag. While the TS splitter is
        // on, input B is shown as inactive and cannot be switched on, whatever its bit 0 says; its
        // lock flag is still shown.
        const bool active = (enabled & 1) && !(i == 1 && splitter);
        in.active->setChecked(active);
        in.active->setEnabled(!(i == 1 && splitter));
        in.lock->setChecked(enabled & 2);
        EnableInputControls(in, {in.asiName, in.frequency, in.symbolRate, in.input, in.searchMode}, active);
    }
}

int Karte_ServFilter_Input::OnKillActive() {
    project::ExtendedCardRecord& e = CurrentExt();
    project::CardRecord& card = CurrentCard();
    const uint8_t t = CurrentType();
    StoreStreamIds();
    for (int i = 0; i < 2; ++i) {
        Input& in = inputs[std::size_t(i)];
        const project::Channel ch = ChannelOf(i);
        // Input B's ASI test looks at its whole byte.
        const bool asi = HasAsiInputs(t) && (i == 0 ? (InputType(e, 0) & 0x0F) != 0 : InputType(e, 1) != 0);
        // On a type with ASI inputs, a non-zero input type skips the tuner rows and the word
        // starts from 0. The hardware page keeps a high nibble only beside nibble 5, so for the
        // bytes it writes, B's whole-byte test and A's nibble test agree.
        uint16_t enabled = asi ? 0 : StoreInputTunerRows(in, i);
        if (HasAsiInputs(t) && (InputType(e, i) & 0x0F) == 4)
            platform::SetFieldText(card.text(field::kProgramName, ch), 21,
                                   platform::ToCp1252(in.asiName->text().left(20)));
        // The two boxes supply bits 0 and 1: active alone adds 1, lock alone 2, both together 3.
        // Whatever the tuner rows returned is kept beside them.
        enabled |= uint16_t((in.active->isChecked() ? 1 : 0) | (in.lock->isChecked() ? 2 : 0));
        SetHeaderWord(e, InputEnabled(i), enabled);
    }
    return 1;
}

void Karte_ServFilter_Input::onToggleIdFormat() {
    // The typed identities must be stored before the format flips, since they were typed in the
    // old one. "10" entered as hexadecimal means 16; read after the switch it would be taken as
    // decimal 10.
    StoreStreamIds();
    idFormatHex = !idFormatHex;
    UpdateIdFormatButtons(this);
    ShowStreamIds();
}

void Karte_ServFilter_Input::onFrontendActive(int i) {
    // Switching an input off deletes its filters in every output, when confirmed.
    if (!inputs[std::size_t(i)].active->isChecked() && !quad_sf::ConfirmFrontendOff(i, 4)) {
        // The click has already cleared the box, so a declined confirmation must tick it again.
        // setChecked emits no clicked signal, so the question is not asked twice.
        inputs[std::size_t(i)].active->setChecked(true);
        return;
    }
    // Storing and showing again lets the input's other controls follow the new active state
    // without losing what was typed in them.
    OnKillActive();
    OnSetActive();
}

void Karte_ServFilter_Input::onSignalQuality(int i) {
    bool refresh = false;
    cards::OpenSignalQualityDialog(this, i, &refresh);
    Raise(kRefresh);
}

// ---- RF output page ----

namespace {

// Beside the shared RF rows: the COFDM controls, the mode line and the
// symbol rate's label and unit.
struct RfNumbers {
    int bandwidth, guard, fec, mode, rateLabel, unit;
};
constexpr RfNumbers kRf[2] = {
    {1231, 1234, 1236, 2000, 1994, 1996},
    {1233, 1235, 1237, 2001, 1995, 1997},
};

// A list entry per value of `width` bits from `shift`; a value not listed
// shows entry `fallback`.
cards::FieldBinding CofdmRow(int control, int at, int shift, int width, std::span<const int> values,
                             int fallback, uint32_t clear) {
    // The field is `width` bits wide from bit `shift` of the byte at `at`, and `values` gives the
    // stored value of each list entry. `clear` is the mask of bits to remove before writing: where
    // two rows share a byte, the first passes 0xFF and the second 0, so the second keeps what the
    // first wrote.
    cards::FieldBinding b{control, cards::ControlKind::Combo, nullptr, at,
                          -1,      cards::Codec::ListValue,   shift,   width};
    b.values = values;
    b.fallback = fallback;
    b.clear = clear;
    return b;
}

// In the order the page stores them, per output: the frequency (a hook: the
// channel name follows it) and the flags, then the COFDM bytes (the
// constellation with the bandwidth, the guard interval with the FEC), or the
// QAM modulation, the symbol rate (a hook that may refuse) and the spectrum.
cards::FieldTable OutputRows(bool cofdm) {
    // CofdmRow takes these lists as spans, so they are static: the tables built here outlive the
    // call. The position in a list is the combo index, so bandwidth value 2 is entry 0 and value 0
    // is entry 2.
    static constexpr int kConstellation[] = {0, 1, 2}, kBandwidth[] = {2, 1, 0}, kGuard[] = {3, 2, 1, 0},
                         kFec[] = {0, 1, 2, 3, 4};
    cards::FieldTable t;
    for (int k = 0; k < 2; ++k) {
        const RfOutputNumbers& n = kRfOutputNumbers[k];
        // A hook row carries the output index, which OnKillActive reads back as fieldA to find the
        // output's controls.
        t.push_back(cards::HookRow(n.frequency, k));
        AddRfFlagRows(t, k);
        if (!cofdm) {
            t.insert(t.end(), {RfModulationRow(k), cards::HookRow(n.rate, k), RfSpectrumRow(k)});
            continue;
        }
        const int modulation = field::kModulation.At(ChannelOf(k));
        // COFDM types keep guard interval and FEC in the second byte of the field that holds the
        // symbol rate on QAM types. One card must therefore be stored through one of the two
        // tables, not both.
        const int guard = field::kOutputSymbolRate.At(ChannelOf(k)) + 1;
        // Within each shared byte the row with the 0xFF mask must come first. A modulation byte of
        // 0x21 shows constellation entry 1 (value 1) and bandwidth entry 0 (value 2); a bandwidth
        // value of 5 is not listed and shows entry 2.
        t.insert(t.end(), {CofdmRow(n.modulation, modulation, 0, 2, kConstellation, 1, 0xFF),
                           CofdmRow(kRf[k].bandwidth, modulation, 4, 4, kBandwidth, 2, 0),
                           CofdmRow(kRf[k].guard, guard, 4, 4, kGuard, 0, 0xFF),
                           CofdmRow(kRf[k].fec, guard, 0, 3, kFec, 1, 0)});
    }
    return t;
}
// Both tables are built once; the type of the current card picks one each time the page is shown
// or stored.
const cards::FieldTable kQamRows = OutputRows(false);
const cards::FieldTable kCofdmRows = OutputRows(true);

} // namespace

Karte_ServFilter_Output::Karte_ServFilter_Output(QWidget* parent)
    : CardPage(232, parent), qam_(kQamRows, 0), cofdm_(kCofdmRows, 0) {
    build();
    qam_.Adopt(this);
    cofdm_.Adopt(this);
}

void Karte_ServFilter_Output::build() {
    auto* layout = new QGridLayout(this);
    for (int k = 0; k < 2; ++k) {
        const RfNumbers& n = kRf[k];
        Rf& r = rf[std::size_t(k)];
        r.group = new QGroupBox(QString::asprintf("Output %X", unsigned(10 + k)), this);
        QGroupBox* g = r.group;
        auto* grid = new QGridLayout(g);
        // The shared helper runs this callback while it makes its own controls, so the helper
        // decides when the three COFDM combos are created. Qt's default tab order follows the
        // order of creation.
        MakeRfOutputControls(r, g, k, [&] {
            r.bandwidth = Numbered(new QComboBox(g), n.bandwidth);
            r.guard = Numbered(new QComboBox(g), n.guard);
            r.fec = Numbered(new QComboBox(g), n.fec);
        });
        r.mode = Numbered(new QLabel(QStringLiteral("Transmission mode :  2k"), g), n.mode);
        int row = 0;
        r.rfFilterLabel = AddRfOutputRows(r, grid, row, g, QStringLiteral("Output channel:"),
                                          QStringLiteral("Output frequency:"), QStringLiteral("RF-Filter"));
        r.rateLabel = Numbered(new QLabel(QStringLiteral("Symbol rate:"), g), n.rateLabel);
        r.rateUnit = Numbered(new QLabel(QStringLiteral("MS/s"), g), n.unit);
        grid->addWidget(r.rateLabel, row, 0);
        auto* rates = new QHBoxLayout;
        rates->setContentsMargins(0, 0, 0, 0);
        // Symbol rate and bandwidth share one grid cell; OnSetActive shows the one that fits the
        // card type and renames the label and unit to match.
        rates->addWidget(r.symbolRate);
        rates->addWidget(r.bandwidth);
        grid->addLayout(rates, row, 1);
        grid->addWidget(r.rateUnit, row++, 2);
        r.guardLabel = LabelFor(QStringLiteral("Guard interval:"), r.guard, g);
        grid->addWidget(r.guardLabel, row, 0);
        grid->addWidget(r.guard, row++, 1);
        r.fecLabel = LabelFor(QStringLiteral("FEC:"), r.fec, g);
        grid->addWidget(r.fecLabel, row, 0);
        grid->addWidget(r.fec, row++, 1);
        r.spectrumLabel = AddSpectrumRow(r, grid, row, g);
        grid->addWidget(r.mode, row++, 0, 1, 3);
        r.level = AddLevelAndStatus(grid, row, g, k, true, status_[std::size_t(k)]);
        layout->addWidget(g, 0, k);
        connect(r.channel, &QComboBox::activated, this, [this, k] { onChannel(k); });
        connect(r.level, &QPushButton::clicked, this, [] { cards::OpenLevelDialog(); });
    }
    errorInfo_ = AddErrorInfoButton(this, layout, 1, 1, true);
}

void Karte_ServFilter_Output::OnInitPage() {
    // Only the lists of the current modulation family are filled here, so a change to a card of
    // the other family needs another initialisation before the page is shown.
    const bool cofdm = IsCofdmType(CurrentType());
    for (int k = 0; k < 2; ++k) {
        Rf& r = rf[std::size_t(k)];
        r.channel->clear();
        FillOutputChannelList(0, 100, k, r.channel, 1, 0);
        r.rfFilter->clear();
        FillNoYesCombo(r.rfFilter);
        FillModulationCombo(r.modulation);
        if (cofdm) {
            FillBandwidthCombo(r.bandwidth, 0);
            r.guard->clear();
            FillGuardIntervalCombo(r.guard);
            r.fec->clear();
            FillCodeRateCombo(r.fec, 0);
        } else {
            r.symbolRate->clear();
            FillSymbolRateCombo(r.symbolRate, 0);
        }
    }
}

void Karte_ServFilter_Output::OnSetActive() {
    project::CardRecord& card = CurrentCard();
    const uint8_t t = CurrentType();
    const bool cofdm = IsCofdmType(t);
    (cofdm ? cofdm_ : qam_).Show(card);
    for (int k = 0; k < 2; ++k) {
        Rf& r = rf[std::size_t(k)];
        // The frequency is a hook row in the binding tables, so channel and frequency are set
        // here, apart from the rows the tables show.
        ShowRfOutputChannel(r, card, k);
        if (HasFixedRfFilter(t)) {
            // On types with a fixed RF filter the hidden combo is put on its first entry, so a
            // choice left from another card does not linger in it.
            r.rfFilter->setCurrentIndex(0);
            r.rfFilter->hide();
            r.rfFilterLabel->hide();
        } else {
            r.rfFilter->show();
            r.rfFilterLabel->show();
        }
        if (cofdm) {
            r.rateLabel->setText(QStringLiteral("Bandwidth:"));
            r.rateUnit->setText(QStringLiteral("MHz"));
            r.bandwidth->show();
            r.symbolRate->hide();
            // The COFDM table has no spectrum row, so a spectrum choice made here would not be
            // stored; its controls are hidden.
            r.spectrumLabel->hide();
            r.normal->hide();
            r.inverted->hide();
            r.mode->show();
            for (QWidget* w : {static_cast<QWidget*>(r.guard), static_cast<QWidget*>(r.guardLabel),
                               static_cast<QWidget*>(r.fec), static_cast<QWidget*>(r.fecLabel)})
                w->show();
        } else {
            r.rateLabel->setText(QStringLiteral("Symbol rate:"));
            r.rateUnit->setText(QStringLiteral("MS/s"));
            r.symbolRate->show();
            // The symbol rate is a hook row too, and its combo is selected here for output k.
            SelectSymbolRateCombo(r.symbolRate, k);
            r.bandwidth->hide();
            for (QWidget* w : {static_cast<QWidget*>(r.spectrumLabel), static_cast<QWidget*>(r.normal),
                               static_cast<QWidget*>(r.inverted)})
                w->show();
            for (QWidget* w : {static_cast<QWidget*>(r.mode), static_cast<QWidget*>(r.guard),
                               static_cast<QWidget*>(r.guardLabel), static_cast<QWidget*>(r.fec),
                               static_cast<QWidget*>(r.fecLabel)})
                w->hide();
        }
    }
}

// The channel chosen by hand: its centre frequency, or a typed one for the free entry.
void Karte_ServFilter_Output::onChannel(int output) {
    Rf& r = rf[std::size_t(output)];
    routing::ShowChosenChannel(r.channel, r.frequency);
}

// A refused rate keeps the user on the page: Program card does not go on
// with the rest of the page unstored.
int Karte_ServFilter_Output::OnKillActive() {
    project::CardRecord& card = CurrentCard();
    return (IsCofdmType(CurrentType()) ? cofdm_ : qam_)
        .Store(card, [&](const cards::FieldBinding& row) -> bool {
            // This runs for the hook rows alone: the frequency in both tables, and the symbol rate
            // in the QAM table.
            const int k = row.fieldA;
            // A result of 0 means the rate was refused, and the rows after it stay unstored. A
            // refusal at output A leaves its spectrum and all of output B as they were, while A's
            // frequency, flags and modulation are already written.
            if (row.control == kRfOutputNumbers[k].rate)
                return project::StoreOutputSymbolRate(this, rf[std::size_t(k)].symbolRate, k) != 0;
            StoreRfOutputFrequency(rf[std::size_t(k)], card, k);
            return true;
        });
}

// ---- ASI output page ----

namespace {

struct StreamNumbers {
    int rate, continuous, burst, l188, l204;
};
// Indexed by stream, A first. The same index serves as the output index for the rate and format
// settings, so stream A uses the settings of output A.
constexpr StreamNumbers kStreams[2] = {{2196, 2197, 2198, 2199, 2200}, {2190, 2191, 2192, 2193, 2194}};
struct AsiOutputNumbers {
    int streamA, streamB, active, status;
};
constexpr AsiOutputNumbers kAsiOutputs[4] = {
    {1768, 1769, 2201, 2176}, {1766, 1767, 2195, 2175}, {1762, 1763, 2183, 2174}, {1764, 1765, 2184, 2173}};

// Each output's flags word, rebuilt whole, then its stream's data rate
// (outputs C and D carry none): a refused rate stores nothing after it.
const cards::FieldTable kAsiOutputRows = [] {
    cards::FieldTable t;
    for (int k = 0; k < 4; ++k) {
        const std::size_t at = OutputSettings(k);
        // This row must stay first for each output: its 0xFFFF mask empties the word and the later
        // rows add their bits. Bit 14 selects stream B, bit 0 active, bit 1 burst and bit 2 204
        // bytes, so output A with all four chosen stores 0x4007.
        t.push_back(cards::ExtendedBit(kAsiOutputs[k].streamB, kAsiOutputs[k].streamA, at, 14, 2, 0xFFFF));
        t.push_back(cards::ExtendedBit(kAsiOutputs[k].active, 0, at, 0, 2));
        // Only the first two words carry a stream's format and packet length. Outputs C and D hold
        // just the stream choice and the active flag, at most 0x4001.
        if (k < 2) {
            t.push_back(cards::ExtendedBit(kStreams[k].burst, kStreams[k].continuous, at, 1, 2));
            t.push_back(cards::ExtendedBit(kStreams[k].l204, kStreams[k].l188, at, 2, 2));
        }
        // Outputs C and D have no rate field, hence control number 0; their hook row still runs so
        // that OnKillActive can set their rate to 0.
        t.push_back(cards::HookRow(k < 2 ? kStreams[k].rate : 0, k));
    }
    return t;
}();

} // namespace

Karte_ServFilter_ASI_Output::Karte_ServFilter_ASI_Output(QWidget* parent)
    : CardPage(269, parent), rows_(kAsiOutputRows, 0) {
    build();
    rows_.Adopt(this);
}

void Karte_ServFilter_ASI_Output::build() {
    auto* layout = new QGridLayout(this);
    for (int s = 0; s < 2; ++s) {
        const StreamNumbers& n = kStreams[s];
        Stream& st = streams[std::size_t(s)];
        auto* g = new QGroupBox(QString::asprintf("Transport stream %c", 'A' + s), this);
        auto* grid = new QGridLayout(g);
        st.rate = Numbered(new QLineEdit(g), n.rate);
        st.rate->setMaxLength(8);
        st.continuous = Numbered(new QRadioButton(QStringLiteral("Continuous"), g), n.continuous);
        st.burst = Numbered(new QRadioButton(QStringLiteral("Packet (burst)"), g), n.burst);
        st.length188 = Numbered(new QRadioButton(QStringLiteral("188 Bytes"), g), n.l188);
        st.length204 = Numbered(new QRadioButton(QStringLiteral("204 Bytes"), g), n.l204);
        // Radio buttons with the same parent exclude one another by default. Separate groups keep
        // the format and the packet length as two independent choices.
        auto* format = new QButtonGroup(g);
        format->addButton(st.continuous);
        format->addButton(st.burst);
        auto* length = new QButtonGroup(g);
        length->addButton(st.length188);
        length->addButton(st.length204);
        grid->addWidget(LabelFor(QStringLiteral("Data rate:"), st.rate, g), 0, 0);
        grid->addWidget(st.rate, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Mbit/s"), g), 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("TS-Format:"), g), 1, 0);
        grid->addWidget(st.continuous, 1, 1);
        grid->addWidget(st.burst, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Packet length:"), g), 2, 0);
        grid->addWidget(st.length188, 2, 1);
        grid->addWidget(st.length204, 2, 2);
        // Each stream box spans two of the four columns, so the pair covers the width of the four
        // output boxes in the row below.
        layout->addWidget(g, 0, s * 2, 1, 2);
    }
    for (int k = 0; k < 4; ++k) {
        const AsiOutputNumbers& n = kAsiOutputs[k];
        Output& o = outputs[std::size_t(k)];
        auto* g = new QGroupBox(QString::asprintf("Output %c (ASI)", 'A' + k), this);
        auto* grid = new QGridLayout(g);
        o.streamA = Numbered(new QRadioButton(QStringLiteral("Transport stream A"), g), n.streamA);
        o.streamB = Numbered(new QRadioButton(QStringLiteral("Transport stream B"), g), n.streamB);
        auto* choice = new QButtonGroup(g);
        choice->addButton(o.streamA);
        choice->addButton(o.streamB);
        o.active = Numbered(new QCheckBox(QStringLiteral("active"), g), n.active);
        grid->addWidget(new QLabel(QStringLiteral("TS-Selection:"), g), 0, 0);
        grid->addWidget(o.streamA, 1, 0);
        grid->addWidget(o.streamB, 2, 0);
        grid->addWidget(o.active, 3, 0);
        status_[std::size_t(k)] = Numbered(new CLabel(g), n.status);
        status_[std::size_t(k)]->setAccessibleName(QString::asprintf("Status of output %c", 'A' + k));
        grid->addWidget(LabelFor(QStringLiteral("Status:"), status_[std::size_t(k)], g), 4, 0);
        grid->addWidget(status_[std::size_t(k)], 5, 0);
        grid->setRowStretch(6, 1);
        layout->addWidget(g, 1, k);
    }
    errorInfo_ = AddErrorInfoButton(this, layout, 2, 3, true);
    layout->setRowStretch(3, 1);
}

void Karte_ServFilter_ASI_Output::OnSetActive() {
    project::ExtendedCardRecord& e = CurrentExt();
    rows_.Show({CurrentCard(), e});
    for (int k = 0; k < 2; ++k) {
        // Showing the page can change the record: a stored rate of 120000 is cut to 100000 at
        // once, before the text is made, and not only when the page is left.
        if (OutputRate(e, k) > 100000) SetOutputRate(e, k, 100000);
        streams[std::size_t(k)].rate->setText(OutputRateText(OutputRate(e, k)));
    }
}

int Karte_ServFilter_ASI_Output::OnKillActive() {
    project::ExtendedCardRecord& e = CurrentExt();
    // A refused rate never reaches the record (Program unit would send it).
    return rows_.Store({CurrentCard(), e}, [&](const cards::FieldBinding& row) -> bool {
        const int k = row.fieldA;
        // A false result stops the store at this row. If stream A's rate is refused, output A's
        // flags are already written, but its rate and everything for outputs B to D keep their old
        // values.
        if (k < 2) return StoreOutputRate(e, k, streams[std::size_t(k)].rate->text());
        // Outputs C and D get a rate of 0 at each store that reaches them, which overwrites any
        // value left in the record.
        SetOutputRate(e, k, 0);
        return true;
    });
}
