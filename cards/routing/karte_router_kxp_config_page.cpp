/*
 * Edits how one RF output gets its SI and PSI tables: source input, PID, priority and repeat rate
 * per table, the buffering and processing boxes, and the transport stream identity. ShowConfig
 * fills the controls from the extended card record and corrects the record on the way; StoreConfig
 * checks the controls and writes them back. The source lists change with the processing state, so
 * one index can mean different inputs, and siWasOn and eitWasOn carry the old state from a store
 * to the next show. User actions mostly raise requests instead of touching the record. NIT
 * settings are edited on output A and copied to the other outputs.
 */
#include "cards/routing/karte_router_kxp_config_page.h"

#include "cards/field_binding.h"
#include "cards/routing/router_list_helpers.h"
#include "cards/routing/router_plan_record.h"
#include "platform/messagebox.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

using namespace routing;
using project::Header;

namespace {

// Selects the list layout of a source combo. FillSourceCombo and StoreSourceCombo must treat a
// kind alike, since the code is worked out from the index. Bat differs from Plain by leaving the
// enabled state alone: build() disables the BAT combo, and Plain would enable it again.
enum class Kind { Plain, Bat, WithAuto, Nit, Tdt, SdtOther, EitOther, Priority };

// One table row by its control numbers, where 0 means that the row has no such control; PMT, for
// example, has just a rate. The specs must stand in the order of the Row constants, because one
// index picks the spec, the controls and the kRateWord entry.
struct RowSpec {
    const char* name;
    int source, pid, rate, priority;
    bool sourceReadOnly, pidReadOnly, rateReadOnly;
};
// clang-format off
constexpr RowSpec kRowSpecs[Karte_Router_KXP_Config_Page::kRows] = {
    {"TDT/TOT",         1795, 1889, 0,    0,    false, true,  false},
    {"PAT",             1775, 1881, 1776, 0,    false, true,  false},
    {"PMT",             0,    0,    1778, 0,    false, false, false},
    {"CAT",             1789, 1882, 1777, 0,    false, false, false},
    {"SDTactual",       1791, 1884, 1780, 0,    false, true,  false},
    {"SDTother",        1792, 1885, 1785, 0,    false, true,  false},
    {"BAT",             1804, 1909, 1781, 0,    true,  true,  false},
    {"NIT",             1790, 1883, 1779, 0,    false, false, false},
    {"EITactual (pf)",  1793, 1886, 1786, 0,    false, false, false},
    {"EITactual (sch)", 1800, 1903, 1799, 0,    true,  true,  false},
    {"EITother (pf)",   1794, 1887, 1787, 1796, false, true,  false},
    {"EITother (sch)",  1801, 1904, 1802, 1803, true,  true,  true},
};
// clang-format on

// Repetition-rate words of each row (0: none) and their defaults and maxima.
constexpr int kRateWord[Karte_Router_KXP_Config_Page::kRows] = {0, 1, 2, 3, 6, 7, 5, 4, 8, 10, 9, 11};
// Defaults and maxima are indexed by rate word, not by row, so a row goes through kRateWord first:
// SDTactual is row 4, its word is 6, its default 1000 and its maximum 2000. Word 0 holds the rate
// mode and has no rate.
constexpr uint16_t kRateDefault[12] = {0, 200, 200, 200, 5000, 5000, 1000, 5000, 1000, 5000, 5000, 5000};
constexpr uint16_t kRateMaximum[12] = {0,    500,   500,  500,   10000, 10000,
                                       2000, 10000, 2000, 10000, 10000, 10000};

// True when the project has its own static or dynamic NIT. That overrides the card: the NIT source
// is fixed, its PID is held at 16 and both NIT boxes show as ticked.
bool NetworkTable() {
    return Header().nitOptions & 0x01;
}

void AddInputs(QComboBox* c) {
    for (int i = 0; i < 4; ++i)
        c->addItem(QString::asprintf("Input %X", unsigned(10 + i)));
}

// The entries of a source combo and its selection for a stored value.
void FillSourceCombo(QComboBox* c, unsigned value, bool processing, Kind kind) {
    c->clear();
    const uint8_t global = CurrentExt().bytes()[kGlobalOtherProcessing];
    // Codes count inputs from 1, while a list without auto has Input A at index 0, so code 3
    // selects index 2, Input C. Code 0 also shows Input A, and the next store then writes 1.
    auto minusOne = [](unsigned v) { return v == 0 ? 0 : int(v) - 1; };
    switch (kind) {
    case Kind::Plain:
        if (processing) {
            c->addItem(QStringLiteral("auto"));
            c->setEnabled(false);
            c->setCurrentIndex(0);
        } else {
            AddInputs(c);
            c->setEnabled(true);
            c->setCurrentIndex(minusOne(value));
        }
        break;
    case Kind::Bat:
        if (processing) {
            c->addItem(QStringLiteral("auto"));
            c->setCurrentIndex(0);
        } else {
            AddInputs(c);
            c->setCurrentIndex(minusOne(value));
        }
        break;
    case Kind::WithAuto:
        if (processing) {
            c->addItem(QStringLiteral("auto"));
            AddInputs(c);
            // With auto at index 0, the code is the index itself: 3 selects Input C here, where
            // the list without auto needs index 2.
            c->setCurrentIndex(int(value));
        } else {
            AddInputs(c);
            c->setCurrentIndex(minusOne(value));
        }
        break;
    case Kind::Nit:
        if (NetworkTable()) {
            c->addItems({QStringLiteral("statisch"), QStringLiteral("dynamisch")});
            // Bit 3 of the project's NIT options picks static (0) or dynamic (1); the value stored
            // on the card is not consulted.
            c->setCurrentIndex((Header().nitOptions >> 3) & 1);
            c->setEnabled(false);
        } else {
            AddInputs(c);
            // Codes 8 and 16, stored while a project NIT was set, match no input afterwards. They
            // leave the combo empty at index -1, which StoreSourceCombo turns into 0.
            c->setCurrentIndex(value >= 1 && value <= 4 ? int(value) - 1 : -1);
            c->setEnabled(true);
        }
        break;
    case Kind::Tdt:
        AddInputs(c);
        c->setCurrentIndex(minusOne(value));
        break;
    case Kind::SdtOther:
    case Kind::EitOther:
        if (processing) {
            if (kind == Kind::SdtOther) c->setEnabled(true);
            c->addItem(QStringLiteral("auto"));
            AddInputs(c);
            if (global) {
                c->addItem(QStringLiteral("global"));
                c->setEnabled(false);
            }
            // Codes 0 to 4 are their own index. The global code 8 goes to index 5, which exists
            // while global processing is on; without that entry nothing is selected, and the store
            // falls back to 0, auto.
            c->setCurrentIndex(value < 5 ? int(value) : 5);
        } else {
            c->setEnabled(false);
            AddInputs(c);
            c->setCurrentIndex(value >= 1 && value <= 4 ? int(value) - 1 : 0);
        }
        break;
    case Kind::Priority: {
        AddInputs(c);
        // Bits 4 to 6 hold the priority input counted from 1, above the source in the low nibble.
        // A word of 0x32 gives p = 2, Input C; an unset priority gives -1 and shows Input A.
        const int p = int((value >> 4) & 7) - 1;
        c->setCurrentIndex(p > 0 ? p : 0);
        break;
    }
    }
}

// A source combo back into its code; `unchanged` for the kinds that keep it.
unsigned StoreSourceCombo(const QComboBox* c, bool processing, Kind kind, unsigned unchanged) {
    // The processing argument must be the state the list was filled with: index 2 is Input B in a
    // list with auto, but Input C in one without.
    const int index = c->currentIndex();
    switch (kind) {
    case Kind::Plain:
    case Kind::Bat:
        return processing ? 0 : unsigned(index + 1);
    case Kind::WithAuto:
        return processing ? unsigned(std::max(index, 0)) : unsigned(index + 1);
    case Kind::Nit:
        if (NetworkTable()) return index == 1 ? 16 : 8;
        return unsigned(index + 1);
    case Kind::Tdt:
        return unsigned(index + 1);
    case Kind::SdtOther:
    case Kind::EitOther:
        if (!processing) return unchanged;
        return index > 4 ? 8 : unsigned(std::max(index, 0));
    case Kind::Priority:
        // Replaces bits 4 to 6 and keeps the source nibble: index 1 on 0x32 gives 0x22.
        return (unchanged & ~0x70u) | (unsigned(index + 1) << 4);
    }
    return unchanged;
}

// The input a source of output o takes by default: the first input routed
// whole (a drop filter), else the input with the output's letter.
uint16_t DefaultSource(int o) {
    project::ExtendedCardRecord& e = CurrentExt();
    for (int i = 0; i < 4; ++i)
        if (ServiceBlock(e, o, i).mode & 1) return uint16_t(i + 1);
    // Codes start at 1, so output 1 without a wholly routed input gets 2. The result is thus a
    // real input, never auto, and fits the lists used with processing off.
    return uint16_t(o + 1);
}

} // namespace

// Returns 1 and writes the number to *value when it lies within 25 and the maximum, both included.
// Empty text, text without a leading number or a value out of range brings the message, returns 0
// and leaves *value untouched. Output 0 is printed as A.
int CheckRepeatRate(int output, const char* tableName, const QString& text, int maximum, int* value) {
    int v = 0;
    const QByteArray t = text.toLatin1();
    if (std::sscanf(t.constData(), "%d", &v) == 1 && v >= 25 && v <= maximum) {
        *value = v;
        return 1;
    }
    platform::MessageBox(
        QString::asprintf(
            "Die Wiederholrate der %s von HF-Ausgang %X ist ungültig!\n\nGültiger Bereich : 25...%d ms",
            tableName, unsigned(output + 10), maximum),
        QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONWARNING);
    return 0;
}

Karte_Router_KXP_Config_Page::Karte_Router_KXP_Config_Page(int output, QWidget* parent)
    : CardPage(247, parent), output_(output) {
    build();
}

// Creates the table rows from kRowSpecs and ties user actions to requests. The signals used,
// activated, clicked and textEdited, do not fire for values set by the program, so ShowConfig can
// fill the controls without raising requests.
void Karte_Router_KXP_Config_Page::build() {
    auto* layout = new QHBoxLayout(this);
    auto* tables = new QGroupBox(QStringLiteral("Configuration of the SI-/PSI-Tables"), this);
    auto* grid = new QGridLayout(tables);
    auto* sourceHead = new QLabel(QStringLiteral("Source"), tables);
    auto* pidHead = new QLabel(QStringLiteral("PID"), tables);
    ratesLabel = Numbered(new QLabel(QStringLiteral("Repeat rates [ms]"), tables), 1905);
    grid->addWidget(sourceHead, 0, 1);
    grid->addWidget(pidHead, 0, 3);
    grid->addWidget(ratesLabel, 0, 4);
    for (int r = 0; r < kRows; ++r) {
        const RowSpec& s = kRowSpecs[r];
        RowControls& row = rows[std::size_t(r)];
        row.label = new QLabel(QString::fromLatin1(s.name), tables);
        grid->addWidget(row.label, r + 1, 0);
        if (s.source) {
            row.source = Numbered(new QComboBox(tables), s.source);
            row.source->setAccessibleName(QStringLiteral("%1 source").arg(QLatin1String(s.name)));
            // These rows take their source from another row in StoreConfig (BAT from SDTactual,
            // the schedule rows from their pf rows), so the combos only display and must stay
            // disabled.
            if (s.sourceReadOnly) row.source->setEnabled(false);
            grid->addWidget(row.source, r + 1, 1);
            connect(row.source, &QComboBox::activated, this, [this] { Raise(kRefresh); });
        }
        if (s.priority) {
            row.priorityLabel = new QLabel(QStringLiteral("Priority:"), tables);
            row.priority = Numbered(new QComboBox(tables), s.priority);
            row.priority->setAccessibleName(QStringLiteral("%1 priority").arg(QLatin1String(s.name)));
            if (s.sourceReadOnly) row.priority->setEnabled(false);
            auto* box = new QHBoxLayout;
            box->addWidget(row.priorityLabel);
            box->addWidget(row.priority);
            grid->addLayout(box, r + 1, 2);
            if (!s.sourceReadOnly)
                connect(row.priority, &QComboBox::activated, this, [this] { Raise(kRefresh); });
        }
        if (s.pid) {
            row.pid = Numbered(new QLineEdit(tables), s.pid);
            row.pid->setMaxLength(5);
            row.pid->setAccessibleName(QStringLiteral("%1 PID").arg(QLatin1String(s.name)));
            row.pid->setReadOnly(s.pidReadOnly);
            grid->addWidget(row.pid, r + 1, 3);
        }
        if (s.rate) {
            row.rate = Numbered(new QLineEdit(tables), s.rate);
            row.rate->setMaxLength(5);
            row.rate->setAccessibleName(QStringLiteral("%1 repeat rate").arg(QLatin1String(s.name)));
            row.rate->setReadOnly(s.rateReadOnly);
            grid->addWidget(row.rate, r + 1, 4);
        }
    }
    catEnabled = Numbered(new QCheckBox(tables), 1773);
    catEnabled->setAccessibleName(QStringLiteral("CAT configuration enabled"));
    grid->addWidget(catEnabled, kCat + 1, 5);
    catButton = Numbered(new QPushButton(QStringLiteral("CAT-Configuration"), tables), 1890);
    grid->addWidget(catButton, kCat + 1, 6);
    pidBase = Numbered(new QPushButton(tables), 1888);
    pidBase->setAccessibleName(QStringLiteral("Number base of the PIDs"));
    grid->addWidget(pidBase, 0, 2, Qt::AlignRight);
    mode = Numbered(new QComboBox(tables), 1788);
    mode->addItems({QStringLiteral("auto"), QStringLiteral("manuell")});
    standardRates = Numbered(new QPushButton(QStringLiteral("Set standard repeat rates"), tables), 1771);
    auto* modeRow = new QHBoxLayout;
    modeLabel_ = LabelFor(QStringLiteral("Mode:"), mode, tables);
    modeRow->addWidget(modeLabel_);
    modeRow->addWidget(mode);
    modeRow->addWidget(standardRates);
    modeRow->addStretch(1);
    grid->addLayout(modeRow, kRows + 1, 0, 1, 7);
    grid->setRowStretch(kRows + 2, 1);
    layout->addWidget(tables, 1);

    auto* side = new QVBoxLayout;
    siBuffering = Numbered(new QCheckBox(QStringLiteral("Buffering of the SI-/PSI-Tables"), this), 1774);
    siProcessing = Numbered(new QCheckBox(QStringLiteral("SI-/PSI-Processing"), this), 1783);
    nitBuffering = Numbered(new QCheckBox(QStringLiteral("Buffering of the NIT"), this), 1798);
    nitProcessing = Numbered(new QCheckBox(QStringLiteral("NIT-Processing"), this), 1797);
    eitBuffering = Numbered(new QCheckBox(QStringLiteral("Buffering of the EIT"), this), 1782);
    eitProcessing = Numbered(new QCheckBox(QStringLiteral("EIT-Processing"), this), 1784);
    for (QCheckBox* b : {siBuffering, siProcessing, nitBuffering, nitProcessing, eitBuffering, eitProcessing})
        side->addWidget(b);
    auto* ids = new QGroupBox(QStringLiteral("TS-Identification"), this);
    auto* idGrid = new QGridLayout(ids);
    tsId = Numbered(new QLineEdit(ids), 1879);
    onId = Numbered(new QLineEdit(ids), 1880);
    tsId->setMaxLength(5);
    onId->setMaxLength(5);
    manual = Numbered(new QCheckBox(QStringLiteral("manual insertion"), ids), 1877);
    tsBase = Numbered(new QPushButton(ids), 1878);
    tsBase->setAccessibleName(QStringLiteral("Number base of the TS identification"));
    idGrid->addWidget(manual, 0, 0, 1, 3);
    AddLabelledRow(idGrid, 1, QStringLiteral("TS-ID:"), tsId, ids);
    AddLabelledRow(idGrid, 2, QStringLiteral("ON-ID:"), onId, ids);
    idGrid->addWidget(tsBase, 1, 2, 2, 1);
    side->addWidget(ids);
    load = Numbered(new QPushButton(QStringLiteral("Load GVL-File"), this), 1949);
    save = Numbered(new QPushButton(QStringLiteral("Save GVL-File"), this), 1948);
    side->addWidget(load);
    side->addWidget(save);
    side->addStretch(1);
    layout->addLayout(side);

    connect(tsBase, &QPushButton::clicked, this, [this] { Raise(kToggleBase); });
    connect(pidBase, &QPushButton::clicked, this, [this] { Raise(kToggleBase); });
    for (QCheckBox* b : {manual, siBuffering, eitBuffering, catEnabled})
        connect(b, &QCheckBox::clicked, this, [this] { Raise(kRefresh); });
    connect(mode, &QComboBox::activated, this, [this] { Raise(kRefresh); });
    // A processing box changes the layout of the source lists, which still have the old layout at
    // the moment of the click. The separate request goes with StoreConfig's afterProcessingClick,
    // which reads the lists by the old state.
    for (QCheckBox* b : {siProcessing, eitProcessing})
        connect(b, &QCheckBox::clicked, this, [this] { Raise(kStoreRefresh); });
    connect(nitBuffering, &QCheckBox::clicked, this, [this] {
        Raise(kStoreRefresh);
        checkNitSwitchOff(true);
    });
    connect(nitProcessing, &QCheckBox::clicked, this, [this] {
        Raise(kRefresh);
        checkNitSwitchOff(false);
    });
    connect(rows[kNit].pid, &QLineEdit::textEdited, this, [this] { Raise(kNitChanged); });
    connect(catButton, &QPushButton::clicked, this, [this] { Raise(kOpenCat); });
    connect(load, &QPushButton::clicked, this, [this] { Raise(kLoadFile); });
    connect(save, &QPushButton::clicked, this, [this] { Raise(kSaveFile); });
    connect(standardRates, &QPushButton::clicked, this, [this] { SetStandardRates(); });
    // Other fields depend on these two: the EITactual PID is repeated in the remaining EIT rows,
    // and its schedule rate is copied to EITother (sch). Refreshing when the focus leaves, not at
    // each key, keeps half-typed numbers from being processed.
    rows[kEitActual].pid->installEventFilter(this);
    rows[kEitActualSch].rate->installEventFilter(this);
}

// Only watches: the event is passed on in each case, so the line edits keep their normal focus
// handling.
bool Karte_Router_KXP_Config_Page::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut &&
        (watched == rows[kEitActual].pid || watched == rows[kEitActualSch].rate))
        Raise(kRefresh);
    return CardPage::eventFilter(watched, event);
}

// With a project NIT the boxes may not be switched off. The user gets the message, no NIT change
// is raised, and the next ShowConfig ticks the box again because it combines the flag with
// NetworkTable().
void Karte_Router_KXP_Config_Page::checkNitSwitchOff(bool buffering) {
    if (NetworkTable()) {
        platform::MessageBox(
            QStringLiteral("%1' kann nicht deaktiviert werden!\n\nEs wurde eine statische/dynamische "
                           "NIT im Dialog 'Netzwerk (NIT)' konfiguriert!\n")
                .arg(buffering ? QStringLiteral("Die 'Zwischenspeicherung der NIT")
                               : QStringLiteral("Das 'NIT-Processing'")),
            QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    Raise(kNitChanged);
}

// Fills just the text fields, with the values of kRateDefault; change both together. StoreConfig
// takes the texts over in manual mode, while in auto mode the next ShowConfig replaces them from
// the record. TDT/TOT is left out because it has no rate field to write to.
void Karte_Router_KXP_Config_Page::SetStandardRates() {
    const std::pair<Row, const char*> standard[] = {
        {kPat, "200"},           {kPmt, "200"},          {kCat, "200"},       {kEitActual, "1000"},
        {kEitActualSch, "5000"}, {kSdtActual, "1000"},   {kNit, "5000"},      {kBat, "5000"},
        {kEitOther, "5000"},     {kEitOtherSch, "5000"}, {kSdtOther, "5000"},
    };
    for (const auto& [row, text] : standard)
        rows[row].rate->setText(QString::fromLatin1(text));
}

// Which rows, rates, boxes and buttons the boxes and the mode leave visible.
void Karte_Router_KXP_Config_Page::applyVisibility() {
    const bool si = siBuffering->isChecked();
    const bool nit = nitBuffering->isChecked();
    const bool eit = eitBuffering->isChecked();
    const bool manualRates = mode->currentIndex() == 1;
    for (int r = 0; r < kRows; ++r) {
        RowControls& row = rows[std::size_t(r)];
        bool shown = true;
        if (r == kPat || r == kPmt || r == kCat || r == kSdtActual || r == kSdtOther || r == kBat) shown = si;
        if (r == kNit) shown = nit;
        // Relies on the four EIT rows being the last ones. TDT/TOT matches none of the tests and
        // so stays visible whatever the boxes say.
        if (r >= kEitActual) shown = eit;
        row.label->setVisible(shown);
        if (row.source) row.source->setVisible(shown);
        if (row.pid) row.pid->setVisible(shown);
        // Rates are fixed in auto mode, so the fields appear in manual mode only; their contents
        // stay in place while hidden.
        if (row.rate) row.rate->setVisible(shown && manualRates);
        if (row.priority) {
            const bool priority = shown && eitProcessing->isChecked();
            row.priority->setVisible(priority);
            row.priorityLabel->setVisible(priority);
        }
    }
    const bool any = si || nit || eit;
    ratesLabel->setVisible(any);
    mode->setVisible(any);
    modeLabel_->setVisible(any);
    standardRates->setVisible(any);
    siProcessing->setVisible(si);
    nitProcessing->setVisible(nit);
    eitProcessing->setVisible(eit);
    // The processing box keeps its tick while hidden, so buffering has to be tested as well, or
    // the CAT controls would remain on a page without SI rows.
    const bool cat = si && siProcessing->isChecked();
    catEnabled->setVisible(cat);
    catButton->setVisible(cat);
    catButton->setEnabled(catEnabled->isChecked());
}

// Fills the page from the record of output_, and also writes to the record: fixed PIDs, followed
// sources and impossible rates are put right here. The steps build on each other, since later rows
// copy values that earlier steps have just settled.
void Karte_Router_KXP_Config_Page::ShowConfig() {
    project::ExtendedCardRecord& e = CurrentExt();
    const int o = output_;
    const uint8_t global = e.bytes()[kGlobalOtherProcessing];

    // 1.-2. Buttons, boxes and rows.
    load->setVisible(o < 2);
    save->setVisible(o < 2);
    const uint16_t flags = SiValue(e, o, kSiFlags);
    siBuffering->setChecked(flags & 0x10);
    siProcessing->setChecked(flags & 0x01);
    // A project NIT ticks both NIT boxes even when the card's bits 0x40 and 0x04 are clear; the
    // next store on output A then writes the bits.
    nitBuffering->setChecked((flags & 0x40) || NetworkTable());
    nitProcessing->setChecked((flags & 0x04) || NetworkTable());
    eitBuffering->setChecked(flags & 0x20);
    eitProcessing->setChecked(flags & 0x02);
    catEnabled->setChecked(flags & 0x08);
    // The NIT settings belong to the whole card, so they can be changed on output A alone;
    // StoreConfig spreads them from there.
    nitBuffering->setEnabled(o == 0);
    nitProcessing->setEnabled(o == 0);
    applyVisibility();
    catButton->setEnabled(flags & 0x08);
    const bool siOn = flags & 0x01;
    const bool eitOn = flags & 0x02;

    // 3. Number bases and the TS identification.
    pidBase->setText(project::idFormatHex ? QStringLiteral("[hex]") : QStringLiteral("[dez]"));
    tsBase->setText(project::idFormatHex ? QStringLiteral("hex.\n\nhex.") : QStringLiteral("dez.\n\ndez."));
    // The identity block starts with a four-byte flag, followed by the TS-ID at offset 4 and the
    // ON-ID at offset 6. The flag is copied out because the record is addressed as bytes, with no
    // promise of alignment.
    uint32_t manualFlag;
    std::memcpy(&manualFlag, e.bytes() + OutputTsIdentity(o), 4);
    cards::ShowIdField(tsId, HeaderWord(e, OutputTsIdentity(o) + 4));
    cards::ShowIdField(onId, HeaderWord(e, OutputTsIdentity(o) + 6));
    tsId->setEnabled(manualFlag != 0);
    onId->setEnabled(manualFlag != 0);
    manual->setChecked(manualFlag != 0);

    // 4. Sources that follow a processing box switched off.
    const uint16_t d = DefaultSource(o);
    // Set by StoreConfig when the click found SI processing on. These sources were 0, auto, until
    // then, which the lists without auto cannot show, so they get a real input. The mark is
    // cleared so that later shows keep the user's choice.
    if (siWasOn) {
        SetSi(e, o, kPatSource, d);
        SetSi(e, o, kSdtActualSource, d);
        SetSi(e, o, kBatSource, d);
        // The CAT may have had a chosen input even with processing on. That choice survives; just
        // an auto source is replaced.
        if (!siOn && (SiValue(e, o, kCatSource) & 7) == 0) SetSi(e, o, kCatSource, d);
        siWasOn = false;
    }

    // 5. PAT, CAT, NIT.
    FillSourceCombo(rows[kPat].source, SiValue(e, o, kPatSource), siOn, Kind::Plain);
    SetSi(e, o, kPatPid, 0);
    cards::ShowIdField(rows[kPat].pid, 0);
    const unsigned cat = SiValue(e, o, kCatSource) & 7;
    FillSourceCombo(rows[kCat].source, cat, siOn, Kind::WithAuto);
    if (SiValue(e, o, kCatPid) == 0) SetSi(e, o, kCatPid, 1);
    // With an automatic source the CAT stays on its standard PID 1; a chosen input lets the user
    // enter another PID.
    if (cat == 0 && siOn) {
        rows[kCat].pid->setEnabled(false);
        SetSi(e, o, kCatPid, 1);
    } else {
        rows[kCat].pid->setEnabled(true);
    }
    cards::ShowIdField(rows[kCat].pid, SiValue(e, o, kCatPid));
    FillSourceCombo(rows[kNit].source, SiValue(e, o, kNitSource), flags & 0x04, Kind::Nit);
    if (SiValue(e, o, kNitPid) == 0) SetSi(e, o, kNitPid, 16);
    if (NetworkTable()) {
        rows[kNit].pid->setEnabled(false);
        SetSi(e, o, kNitPid, 16);
    } else {
        rows[kNit].pid->setEnabled(true);
    }
    cards::ShowIdField(rows[kNit].pid, SiValue(e, o, kNitPid));
    // Comes after the fill on purpose: FillSourceCombo enables the NIT combo when there is no
    // project NIT, which would open it on outputs B to D.
    if (o > 0) {
        rows[kNit].source->setEnabled(false);
        rows[kNit].pid->setEnabled(false);
    }

    // 6. SDTactual, SDTother, BAT.
    FillSourceCombo(rows[kSdtActual].source, SiValue(e, o, kSdtActualSource), siOn, Kind::Plain);
    SetSi(e, o, kSdtActualPid, 0x11);
    cards::ShowIdField(rows[kSdtActual].pid, 0x11);
    // With processing off SDTother follows SDTactual, and with global processing it gets code 8,
    // the global entry. Otherwise the stored choice stays. This must precede the fill below, which
    // reads the word back.
    if (!siOn)
        SetSi(e, o, kSdtOtherSource, SiValue(e, o, kSdtActualSource));
    else if (global)
        SetSi(e, o, kSdtOtherSource, 8);
    FillSourceCombo(rows[kSdtOther].source, SiValue(e, o, kSdtOtherSource), siOn, Kind::SdtOther);
    SetSi(e, o, kSdtOtherPid, 0x11);
    cards::ShowIdField(rows[kSdtOther].pid, 0x11);
    FillSourceCombo(rows[kBat].source, SiValue(e, o, kBatSource), siOn, Kind::Bat);
    SetSi(e, o, kBatPid, 0x11);
    cards::ShowIdField(rows[kBat].pid, 0x11);

    // 7. Sources that follow the EIT processing box switched off.
    if (eitWasOn) {
        SetSi(e, o, kEitActualSource, d);
        SetSi(e, o, kEitActualSchSource, d);
        SetSi(e, o, kEitOtherSource, d);
        eitWasOn = false;
    }

    // 8. EITactual.
    const uint16_t eitSource = SiValue(e, o, kEitActualSource);
    FillSourceCombo(rows[kEitActual].source, eitSource, eitOn, Kind::WithAuto);
    if (SiValue(e, o, kEitActualPid) == 0) SetSi(e, o, kEitActualPid, 0x12);
    if (eitSource == 0 && eitOn) {
        rows[kEitActual].pid->setEnabled(false);
        SetSi(e, o, kEitActualPid, 0x12);
    } else {
        rows[kEitActual].pid->setEnabled(true);
    }
    cards::ShowIdField(rows[kEitActual].pid, SiValue(e, o, kEitActualPid));
    // The schedule row has no choice of its own: source and PID are copied from the pf row, so
    // both parts of EITactual come from one input.
    SetSi(e, o, kEitActualSchSource, eitSource);
    SetSi(e, o, kEitActualSchPid, SiValue(e, o, kEitActualPid));
    FillSourceCombo(rows[kEitActualSch].source, eitSource, eitOn, Kind::WithAuto);
    cards::ShowIdField(rows[kEitActualSch].pid, SiValue(e, o, kEitActualSchPid));

    // 9. EITother follows EITactual or the global processing.
    auto setOtherLow = [&](uint16_t low) {
        // Changes the low nibble only, since bits 4 to 6 of the same word hold the priority: 0x32
        // with low 8 becomes 0x38.
        for (SiWord w : {kEitOtherSource, kEitOtherSchSource})
            SetSi(e, o, w, uint16_t((SiValue(e, o, w) & ~0x0Fu) | (low & 0x0F)));
    };
    bool otherEnabled = true;
    if (!eitOn) {
        setOtherLow(eitSource & 0x0F);
    } else {
        if (global) setOtherLow(8);
        // A chosen EITactual input also fixes EITother to that input and locks its combo. With
        // EITactual on auto the user's EITother choice remains, unless global processing has
        // already set it to 8.
        if (eitSource != 0 && !global) {
            setOtherLow(eitSource & 0x0F);
            otherEnabled = false;
        }
    }

    // 10. EITother combos, PIDs and priorities.
    rows[kEitOther].source->setEnabled(otherEnabled);
    FillSourceCombo(rows[kEitOther].source, SiValue(e, o, kEitOtherSource) & 0x0F, eitOn, Kind::EitOther);
    if (eitOn && !global) rows[kEitOther].source->setEnabled(otherEnabled);
    FillSourceCombo(rows[kEitOtherSch].source, SiValue(e, o, kEitOtherSchSource) & 0x0F, eitOn,
                    Kind::EitOther);
    rows[kEitOtherSch].source->setEnabled(false);
    // One PID serves the four EIT rows. 0x12 steps in should the word be 0, so the other rows do
    // not end up on PID 0.
    const uint16_t eitPid = SiValue(e, o, kEitActualPid) ? SiValue(e, o, kEitActualPid) : 0x12;
    SetSi(e, o, kEitOtherPid, eitPid);
    SetSi(e, o, kEitOtherSchPid, eitPid);
    cards::ShowIdField(rows[kEitOther].pid, eitPid);
    cards::ShowIdField(rows[kEitOtherSch].pid, eitPid);
    // A priority input matters while EITother is automatic, source nibble 0; a fixed or global
    // source makes the fields pointless.
    if (eitOn && siOn && (SiValue(e, o, kEitOtherSource) & 0x0F))
        for (Row r : {kEitOther, kEitOtherSch}) {
            rows[r].priority->hide();
            rows[r].priorityLabel->hide();
        }
    // The whole word is passed, not the low nibble as for the sources, because the priority sits
    // in bits 4 to 6.
    FillSourceCombo(rows[kEitOther].priority, SiValue(e, o, kEitOtherSource), true, Kind::Priority);
    FillSourceCombo(rows[kEitOtherSch].priority, SiValue(e, o, kEitOtherSchSource), true, Kind::Priority);

    // 11. TDT/TOT.
    FillSourceCombo(rows[kTdt].source, SiValue(e, o, kTdtSource), true, Kind::Tdt);
    cards::ShowIdField(rows[kTdt].pid, 0x14);

    // 12. Rates, corrected where they cannot be right.
    mode->setCurrentIndex(Rate(e, o, 0) & 1);
    // Starts at 1 because word 0 is the mode. A PAT rate of 0 or of 800, above the limit of 500,
    // becomes 200 in the record before it is shown.
    for (int w = 1; w < 12; ++w) {
        const uint16_t v = Rate(e, o, w);
        if (v == 0 || v > kRateMaximum[w]) SetRate(e, o, w, kRateDefault[w]);
    }
    for (int r = 0; r < kRows; ++r)
        if (rows[std::size_t(r)].rate)
            rows[std::size_t(r)].rate->setText(QString::number(Rate(e, o, kRateWord[r])));
    // The first call ran before the mode combo was set, so the rate fields may have the wrong
    // visibility. This call also shows the priority fields again, which is why the hiding is
    // repeated after it.
    applyVisibility();
    if (eitOn && siOn && (SiValue(e, o, kEitOtherSource) & 0x0F))
        for (Row r : {kEitOther, kEitOtherSch}) {
            rows[r].priority->hide();
            rows[r].priorityLabel->hide();
        }
}

// Writes the page into the record of output_ and returns 1, or 0 at the first refused PID,
// identity or rate. Sources and flags are stored before the checks, so a refusal leaves them
// changed. It needs lists filled by ShowConfig, since it decodes their indexes.
int Karte_Router_KXP_Config_Page::StoreConfig(bool afterProcessingClick) {
    project::ExtendedCardRecord& e = CurrentExt();
    const int o = output_;
    const bool cPresent = IsOutputCPresent(project::currentUnit, project::currentSlot);
    const bool dPresent = IsOutputDPresent(project::currentUnit, project::currentSlot);
    auto others = [&](auto&& apply) {
        apply(1);
        if (cPresent) apply(2);
        if (dPresent) apply(3);
    };

    // 1. After a click on a processing box the sources are read the way they
    // were filled: with the processing state the record still holds.
    siWasOn = false;
    eitWasOn = false;
    // Read before step 6 overwrites the word: it supplies the processing state from before the
    // click and, on outputs B to D, the NIT bits to keep.
    const uint16_t oldFlags = SiValue(e, o, kSiFlags);
    bool siOn = siProcessing->isChecked();
    bool eitOn = eitProcessing->isChecked();
    // Suppose the CAT shows Input B with processing on, index 2. Read as processing off, it would
    // become code 3, Input C. The flags in step 6 still come from the boxes, so the click itself
    // is stored, and ShowConfig then replaces the automatic sources.
    if (afterProcessingClick) {
        siWasOn = oldFlags & 0x01;
        eitWasOn = oldFlags & 0x02;
        siOn = siWasOn;
        eitOn = eitWasOn;
    }

    // 2. PAT, CAT and the CA tables of the CAT's input.
    SetSi(e, o, kPatSource, uint16_t(StoreSourceCombo(rows[kPat].source, siOn, Kind::Plain, 0)));
    const unsigned cat = StoreSourceCombo(rows[kCat].source, siOn, Kind::WithAuto, 0) & 7;
    // Bit 3 marks a chosen input: Input B is stored as 2 | 8 = 10, auto as 0. Readers mask with 7
    // to get the code back.
    SetSi(e, o, kCatSource, uint16_t(cat | (cat ? 8 : 0)));
    // The CAT now comes from one input, so the CA selections of that input are copied over those
    // of the other three on this output. What these held before is lost.
    if (cat >= 1 && cat <= 4) {
        const int s = int(cat) - 1;
        for (int i = 0; i < 4; ++i) {
            if (i == s) continue;
            CaIdSelectBlock(e, o, i) = CaIdSelectBlock(e, o, s);
            OpIdListBlock(e, o, i) = OpIdListBlock(e, o, s);
        }
    }

    // 3. The NIT source, one for the card.
    if (o == 0) {
        // The processing argument has no effect for Nit; the project's NIT setting decides how the
        // index is read.
        const uint16_t nit = uint16_t(StoreSourceCombo(rows[kNit].source, true, Kind::Nit, 0));
        SetSi(e, 0, kNitSource, nit);
        others([&](int k) { SetSi(e, k, kNitSource, nit); });
    }

    // 4. SDTactual, SDTother, BAT.
    const uint16_t sdt = uint16_t(siOn ? 0 : rows[kSdtActual].source->currentIndex() + 1);
    SetSi(e, o, kSdtActualSource, sdt);
    SetSi(e, o, kSdtOtherSource,
          siOn ? uint16_t(StoreSourceCombo(rows[kSdtOther].source, true, Kind::SdtOther, 0)) : sdt);
    // BAT takes the SDTactual source and its own combo is not read, matching the disabled combo on
    // the page.
    SetSi(e, o, kBatSource, sdt);

    // 5. EIT and TDT/TOT.
    const int eitIndex = rows[kEitActual].source->currentIndex();
    // With processing on, index 0 is auto and the index is the code; with it off, index 0 is Input
    // A and the code is one higher. Index 2 gives 2 in the first case and 3 in the second.
    const uint16_t eit = uint16_t(eitOn ? std::max(eitIndex, 0) : eitIndex + 1);
    SetSi(e, o, kEitActualSource, eit);
    SetSi(e, o, kEitActualSchSource, eit);
    uint16_t other = SiValue(e, o, kEitOtherSource);
    // With EIT processing off the old source nibble stays for now; the next ShowConfig sets it to
    // the EITactual source.
    if (eitOn)
        other = uint16_t((other & ~0x0Fu) |
                         StoreSourceCombo(rows[kEitOther].source, true, Kind::EitOther, other & 0x0F));
    // Adds the priority to the word just built: source 0 with priority Input B, index 1, gives
    // 0x20.
    other = uint16_t(StoreSourceCombo(rows[kEitOther].priority, eitOn, Kind::Priority, other));
    SetSi(e, o, kEitOtherSource, other);
    // The schedule combos are disabled, so the schedule word receives the same source and priority
    // as the pf row.
    SetSi(e, o, kEitOtherSchSource, other);
    SetSi(e, o, kTdtSource, uint16_t(rows[kTdt].source->currentIndex() + 1));

    // 6. Flags; the NIT bits belong to output A and are copied.
    uint16_t flags = o == 0 ? 0 : uint16_t(oldFlags & 0x44);
    flags = uint16_t(flags & ~0x3Bu);
    if (siBuffering->isChecked()) flags |= 0x10;
    if (siProcessing->isChecked()) flags |= 0x01;
    if (eitBuffering->isChecked()) flags |= 0x20;
    if (eitProcessing->isChecked()) flags |= 0x02;
    if (catEnabled->isChecked()) flags |= 0x08;
    // Output A builds the NIT bits 0x44 afresh and replaces just these in the other outputs'
    // flags, leaving their own SI and EIT settings alone.
    if (o == 0) {
        if (nitBuffering->isChecked()) flags |= 0x40;
        if (nitProcessing->isChecked()) flags |= 0x04;
        const uint16_t nitBits = flags & 0x44;
        others([&](int k) { SetSi(e, k, kSiFlags, uint16_t((SiValue(e, k, kSiFlags) & ~0x44u) | nitBits)); });
    }
    SetSi(e, o, kSiFlags, flags);

    // 7. PIDs.
    uint16_t pid = SiValue(e, o, kCatPid);
    if (!ParseIdText(rows[kCat].pid, pid)) return 0;
    SetSi(e, o, kCatPid, pid);
    if (o == 0) {
        pid = SiValue(e, 0, kNitPid);
        if (!ParseIdText(rows[kNit].pid, pid)) return 0;
        SetSi(e, 0, kNitPid, pid);
        // The card has one NIT PID, so the value accepted on output A goes to output B and to C
        // and D where they are present.
        others([&](int k) { SetSi(e, k, kNitPid, pid); });
        pid = SiValue(e, 0, kEitActualPid);
        if (!ParseIdText(rows[kEitActual].pid, pid)) return 0;
        SetSi(e, 0, kEitActualPid, pid);
        SetSi(e, 0, kEitActualSchPid, pid);
        pid = SiValue(e, 0, kEitOtherPid);
        if (!ParseIdText(rows[kEitOther].pid, pid)) return 0;
        SetSi(e, 0, kEitOtherPid, pid);
    }

    // 8. TS identification set by hand.
    const uint32_t manualFlag = manual->isChecked() ? 1 : 0;
    std::memcpy(e.bytes() + OutputTsIdentity(o), &manualFlag, 4);
    // The identity fields are disabled without the manual flag, so their text is not read and the
    // stored IDs stay for a later return to manual.
    if (manualFlag) {
        uint16_t id = HeaderWord(e, OutputTsIdentity(o) + 4);
        if (!ParseIdText(tsId, id)) return 0;
        SetHeaderWord(e, OutputTsIdentity(o) + 4, id);
        id = HeaderWord(e, OutputTsIdentity(o) + 6);
        if (!ParseIdText(onId, id)) return 0;
        SetHeaderWord(e, OutputTsIdentity(o) + 6, id);
    }

    // 9. Repetition rates.
    SetRate(e, o, 0, uint16_t(std::max(mode->currentIndex(), 0)));
    if (mode->currentIndex() == 1) {
        // Checks one rate field and stores it under the row's rate word. The limits passed in must
        // agree with kRateMaximum, or ShowConfig would reset a rate that was accepted here.
        auto take = [&](Row r, int maximum) {
            int v = 0;
            if (!CheckRepeatRate(o, kRowSpecs[r].name, rows[r].rate->text(), maximum, &v)) return false;
            SetRate(e, o, kRateWord[r], uint16_t(v));
            return true;
        };
        // Rates of a switched-off group are hidden, so they are neither checked nor stored;
        // otherwise the user could be stopped by a field that is not on the page.
        if (siBuffering->isChecked())
            for (auto [r, max] : {std::pair{kPat, 500},
                                  {kPmt, 500},
                                  {kCat, 500},
                                  {kBat, 10000},
                                  {kSdtActual, 2000},
                                  {kSdtOther, 10000}})
                if (!take(r, max)) return 0;
        if (nitBuffering->isChecked() && !take(kNit, 10000)) return 0;
        if (eitBuffering->isChecked()) {
            if (!take(kEitActual, 2000) || !take(kEitActualSch, 10000)) return 0;
            // EITother (sch) has a read-only rate field and takes the EITactual (sch) rate, so
            // this copy has to follow the successful check of that rate.
            SetRate(e, o, kRateWord[kEitOtherSch], Rate(e, o, kRateWord[kEitActualSch]));
            if (!take(kEitOther, 10000)) return 0;
        }
    }
    return 1;
}
