/*
 * Builds one page of service-filter, CAT, remapping and identification controls per output and
 * moves their contents to and from the card's extended record. LoadConfigPage fills the widgets
 * from the record and StoreConfigPage rebuilds the record from the widgets. Clicks that change
 * which fields are usable only raise a flag on the page; the sheet's serve then stores and reloads
 * that page. CheckOfflineConflicts reads the record and not the widgets, so the pages must be
 * stored before it runs. Outputs count from 0 here, while table accessors such as ServiceFilter
 * are called with numbers from 1.
 */
#include "cards/quad/karte_quad_sf_config.h"

#include "cards/filter_list_helpers.h"
#include "cards/quad/quad_sf_fields.h"
#include "platform/messagebox.h"
#include "project/project_state.h"
#include "widgets/control_label.h"
#include "widgets/texteingabe_dlg.h"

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
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <vector>

using namespace project;
using namespace quad_sf;

namespace {

bool TwinType(uint8_t t) {
    return t >= 0x95 && t <= 0x9C;
}

// The most PID remappings a page adds and stores: the ASI type keeps four.
int RemapLimit(uint8_t t) {
    // The whole chain of || is the condition of ?:. The range stops one short of TwinType's, so
    // 0x9B gives 8 while 0x9C falls through to 4.
    return t == 0x7A || (t >= 0x95 && t <= 0x9B) || t == 0xC0 || t == 0xC3 ? 8 : 4;
}

// Returns a reference into the record itself, so = and |= on the result change the stored word at
// once.
uint16_t& SiWord(int o) {
    return *reinterpret_cast<uint16_t*>(E() + ext::SiConfiguration(o + 1));
}

// Output o without IDs set by hand carries the IDs of channel o's block.
void TakeChannelIds(int o) {
    // An output's block starts with the four-byte flag for IDs set by hand, followed by the TS-ID
    // at +4 and the ON-ID at +6; the channel block keeps the same pair at +24 and +26. The flag is
    // not touched here, so callers test or write it themselves.
    SetEWord(OutputIds(o) + 4, EWord(ChannelBlock(o) + 24));
    SetEWord(OutputIds(o) + 6, EWord(ChannelBlock(o) + 26));
}

// Returns true only when a number was entered, and writes value on that path alone. Cancel returns
// false silently, a text without a number after a message.
bool AskValue(QWidget* parent, const QString& prompt, uint16_t& value, bool pid) {
    TexteingabeDlg dialog(32767, parent); // no limit of its own
    dialog.title = QStringLiteral("Data Input");
    dialog.promptText = prompt;
    if (dialog.exec() != QDialog::Accepted) return false;
    uint16_t v = 0;
    if (!cards::ScanHex16(dialog.enteredText, v)) {
        platform::MessageBox(QStringLiteral("No valid number: ") + dialog.enteredText, QString(),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    // A PID has 13 bits, so higher bits are cut off without a message: 2FFF becomes 0FFF.
    value = pid ? uint16_t(v & 0x1FFF) : v;
    return true;
}

// A hexadecimal text into `field`; a text without a number is refused with a
// message and the field keeps its value.
void ReadHex(const QString& text, uint16_t& field) {
    uint16_t v = field;
    if (cards::ScanHex16(text, v)) {
        field = v;
        return;
    }
    platform::MessageBox(QStringLiteral("No valid number: ") + text, QString(),
                         platform::MB_OK | platform::MB_ICONWARNING);
}

// "%hx ==> %hx" of a remap entry text.
bool ParsePair(const QString& text, uint16_t& from, uint16_t& to) {
    // Undoes the text form built by AddListEntry and LoadConfigPage: "0100 ==> 0200" is cut into
    // "0100 " and " 0200", arrow + 3 stepping over the arrow.
    const int arrow = int(text.indexOf(QStringLiteral("==>")));
    if (arrow < 0) return false;
    return cards::ScanHex16(text.left(arrow), from) && cards::ScanHex16(text.mid(arrow + 3), to);
}

// An empty list still receives one item, "none", so its count() is 1. AddListEntry and
// StoreConfigPage therefore ask cards::IsFilterListEmpty before they use the items.
void SetList(QComboBox* combo, const QStringList& entries) {
    combo->clear();
    if (entries.isEmpty())
        combo->addItem(QStringLiteral("none"));
    else
        combo->addItems(entries);
    combo->setCurrentIndex(0);
}

} // namespace

Karte_Quad_SF_Config_Page::Karte_Quad_SF_Config_Page(int o, QWidget* parent)
    : CardPage(255, parent), output(o) {
    auto* layout = new QVBoxLayout(this);
    processing = Numbered(new QCheckBox(QStringLiteral("SI/PSI-Processing"), this), 1773);
    layout->addWidget(processing);

    sidGroup = Numbered(new QGroupBox(QStringLiteral("SID-Filter"), this), 1831);
    auto* sg = new QGridLayout(sidGroup);
    drop = Numbered(new QRadioButton(QStringLiteral("Drop-Filter"), sidGroup), 1975);
    pass = Numbered(new QRadioButton(QStringLiteral("Pass-Filter"), sidGroup), 1976);
    auto* kinds = new QButtonGroup(sidGroup);
    kinds->addButton(drop, 0);
    kinds->addButton(pass, 1);
    unreferenced = Numbered(new QCheckBox(QStringLiteral("transmit unreference PIDs"), sidGroup), 1774);
    serviceIds = Numbered(new QComboBox(sidGroup), 1977);
    addService = Numbered(new QPushButton(QStringLiteral("&Add"), sidGroup), 1978);
    deleteService = Numbered(new QPushButton(QStringLiteral("&Delete"), sidGroup), 1979);
    addService->setAccessibleName(QStringLiteral("Add Service-ID"));
    deleteService->setAccessibleName(QStringLiteral("Delete Service-ID"));
    sg->addWidget(drop, 0, 0);
    sg->addWidget(pass, 0, 1);
    sg->addWidget(unreferenced, 1, 0, 1, 2);
    AddLabelledRow(sg, 2, QStringLiteral("Service-ID:"), serviceIds, sidGroup);
    sg->addWidget(addService, 2, 2);
    sg->addWidget(deleteService, 2, 3);
    layout->addWidget(sidGroup);

    auto* catGroup = new QGroupBox(QStringLiteral("CAT"), this);
    auto* cg = new QGridLayout(catGroup);
    catProcessing = Numbered(new QCheckBox(QStringLiteral("CAT processing"), catGroup), 1980);
    caSystemId = Numbered(new QLineEdit(catGroup), 1981);
    operatorId = Numbered(new QLineEdit(catGroup), 1982);
    caSystemId->setMaxLength(4);
    operatorId->setMaxLength(4);
    cg->addWidget(catProcessing, 0, 0, 1, 4);
    AddLabelledRow(cg, 1, QStringLiteral("CA_system_ID (hex):"), caSystemId, catGroup);
    cg->addWidget(LabelFor(QStringLiteral("Operator_ID (hex):"), operatorId, catGroup), 1, 2);
    cg->addWidget(operatorId, 1, 3);
    layout->addWidget(catGroup);

    auto* remapGroup = new QGroupBox(QStringLiteral("PID-Remapping"), this);
    auto* rg = new QGridLayout(remapGroup);
    pidRemaps = Numbered(new QComboBox(remapGroup), 1983);
    addRemap = Numbered(new QPushButton(QStringLiteral("&Add"), remapGroup), 1984);
    deleteRemap = Numbered(new QPushButton(QStringLiteral("&Delete"), remapGroup), 1985);
    addRemap->setAccessibleName(QStringLiteral("Add PID-Remapping"));
    deleteRemap->setAccessibleName(QStringLiteral("Delete PID-Remapping"));
    remapNote = Numbered(new QLabel(QStringLiteral("PID-Filter = PID-Remap to 1FFF"), remapGroup), 2231);
    AddLabelledRow(rg, 0, QStringLiteral("PID-Remapping:"), pidRemaps, remapGroup);
    rg->addWidget(addRemap, 0, 2);
    rg->addWidget(deleteRemap, 0, 3);
    rg->addWidget(remapNote, 1, 0, 1, 4);
    layout->addWidget(remapGroup);

    idGroup = Numbered(new QGroupBox(QStringLiteral("TS-Identification"), this), 2386);
    auto* ig = new QGridLayout(idGroup);
    manual = Numbered(new QCheckBox(QStringLiteral("manual insertion"), idGroup), 2391);
    tsId = Numbered(new QLineEdit(idGroup), 2388);
    onId = Numbered(new QLineEdit(idGroup), 2390);
    tsId->setMaxLength(5);
    onId->setMaxLength(5);
    ig->addWidget(manual, 0, 0, 1, 4);
    AddLabelledRow(ig, 1, QStringLiteral("TS-ID (hex):"), tsId, idGroup);
    ig->addWidget(LabelFor(QStringLiteral("ON-ID (hex):"), onId, idGroup), 1, 2);
    ig->addWidget(onId, 1, 3);
    layout->addWidget(idGroup);
    layout->addStretch(1);

    // clicked is emitted for user actions and not for setChecked, so LoadConfigPage can set the
    // buttons and boxes without starting these handlers.
    connect(drop, &QRadioButton::clicked, this, [this] { OnFilterKindClicked(0); });
    connect(pass, &QRadioButton::clicked, this, [this] { OnFilterKindClicked(1); });
    connect(addService, &QPushButton::clicked, this, [this] { AddListEntry(serviceIds, 128, ServiceIds); });
    connect(deleteService, &QPushButton::clicked, this,
            [this] { cards::DeleteSelectedListEntry(serviceIds, false); });
    connect(addRemap, &QPushButton::clicked, this, [this] {
        const uint8_t t = Type();
        // The ASI type stores four remappings: it takes no more.
        const int limit = t == 0x9C ? 4 : (TwinType(t) || OnlineType(t)) ? 8 : 4;
        AddListEntry(pidRemaps, limit, PidRemapping);
    });
    connect(deleteRemap, &QPushButton::clicked, this,
            [this] { cards::DeleteSelectedListEntry(pidRemaps, false); });
    // The flag makes serve write the page and load it again, and it is the load that enables or
    // greys the fields depending on this box.
    connect(processing, &QCheckBox::clicked, this, [this] { reloadRequest = true; });
    connect(catProcessing, &QCheckBox::clicked, this, [this] { reloadRequest = true; });
    connect(manual, &QCheckBox::clicked, this, [this] { manualChanged = true; });
}

void Karte_Quad_SF_Config_Page::OnFilterKindClicked(int kind) {
    if (kind == previousKind) return;
    if (!cards::ConfirmFilterModeChange(kind == 0, 0)) {
        // Qt does not let the checked button of an exclusive group be unchecked directly; checking
        // the other one does it. After a refused change from drop to pass, the first call switches
        // back and the second changes nothing; the other way round the second call does the work.
        drop->setChecked(previousKind == 0);
        pass->setChecked(previousKind == 1);
        return;
    }
    previousKind = kind;
}

// Checks the limit, asks for one value, or for a pair in the remapping kinds, and appends the text
// to the combo box. The record changes only when StoreConfigPage parses the texts. Cancel or a bad
// number at either prompt leaves the list as it was.
void Karte_Quad_SF_Config_Page::AddListEntry(QComboBox* combo, int maximum, ListKind kind) {
    if (combo->count() >= maximum) {
        const char* what = kind == ServiceIds ? "IDs" : (kind == Pids ? "PIDs" : "ID-Remappings");
        platform::MessageBox(QString::asprintf("Max. %d ", maximum) + QString::fromLatin1(what) +
                                 QStringLiteral(" possible!"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        combo->showPopup();
        return;
    }
    const bool pid = kind == Pids || kind == PidRemapping;
    QString prompt;
    switch (kind) {
    case ServiceIds:
        prompt = QStringLiteral("New Service-ID (hex):");
        break;
    case Pids:
        prompt = QStringLiteral("New PID (hex):");
        break;
    case PidRemapping:
        prompt = QStringLiteral("PID-Remapping für PID (hex):");
        break;
    case SidRemapping:
        prompt = QStringLiteral("SID-Remapping für Service-ID (hex):");
        break;
    }
    uint16_t first = 0;
    if (!AskValue(this, prompt, first, pid)) return;
    QString entry = QString::asprintf("%.4X", unsigned(first));
    if (kind == PidRemapping || kind == SidRemapping) {
        const QString second = kind == PidRemapping
                                   ? QString::asprintf("New PID value for PID (0x%.4X):", unsigned(first))
                                   : QString::asprintf("New Service-ID for ID (0x%.4X):", unsigned(first));
        uint16_t to = 0;
        if (!AskValue(this, second, to, pid)) return;
        entry += QString::asprintf(" ==> %.4X", unsigned(to));
    }
    // The placeholder has to go before the first real entry is added, or it would remain beside
    // it. Doing this after the prompts keeps "none" in place when the user cancels.
    if (cards::IsFilterListEmpty(combo)) combo->clear();
    // A text that is already listed is skipped without a message. For remappings the text is the
    // whole pair, so 0100 ==> 0200 and 0100 ==> 0300 count as different entries.
    bool present = false;
    for (int k = 0; k < combo->count(); ++k)
        present = present || combo->itemText(k).startsWith(entry);
    if (!present) combo->addItem(entry);
    combo->setCurrentIndex(0);
}

Karte_Quad_SF_Config_Sheet::Karte_Quad_SF_Config_Sheet(QWidget* parent) : CardPage(256, parent) {
    auto* layout = new QVBoxLayout(this);
    host_ = new cards::OutputTabHost(this);
    layout->addWidget(host_);
    host_->serve = [this](cards::CardPage* page) { serve(page); };
}

// Set by OnInitPage. For a two-output type pages_[2] and pages_[3] stay null, so loops over the
// pages must end here and not at the array size.
int Karte_Quad_SF_Config_Sheet::Outputs() const {
    return fourOutputs_ ? 4 : 2;
}

void Karte_Quad_SF_Config_Sheet::OnInitPage() {
    const uint8_t t = Type();
    fourOutputs_ = !TwoOutputs(t);
    const char* names[4] = {"A1", "A2", "B1", "B2"};
    if (t == 0x97) {
        names[2] = "A3";
        names[3] = "A4";
    }
    for (int o = 0; o < Outputs(); ++o) {
        pages_[o] = new Karte_Quad_SF_Config_Page(o);
        host_->AddOutput(pages_[o]);
        host_->Tabs()->setTabText(o, fourOutputs_ ? QStringLiteral("Output %1").arg(QLatin1String(names[o]))
                                                  : QStringLiteral("Output %1").arg(QChar(u'A' + o)));
        pages_[o]->SetCreated();
    }
    for (int o = Outputs() - 1; o >= 0; --o)
        LoadConfigPage(pages_[o], o);
}

void Karte_Quad_SF_Config_Sheet::OnSetActive() {
    for (int o = 0; o < Outputs(); ++o)
        LoadConfigPage(pages_[o], o);
    host_->ShowRemembered();
}

void Karte_Quad_SF_Config_Sheet::StoreAll() {
    for (int o = 0; o < Outputs(); ++o)
        StoreConfigPage(pages_[o], o);
}

void Karte_Quad_SF_Config_Sheet::StoreShownDefaults() {
    // Adds the bits 0x11 and leaves the rest of the word alone: 0x08 becomes 0x19.
    // StoreConfigPage, in contrast, builds the word anew.
    if (!TwinType(Type())) return;
    for (int o = 0; o < Outputs(); ++o)
        SiWord(o) |= 0x11;
}

void Karte_Quad_SF_Config_Sheet::StoreChannelIdCopies() {
    for (int o = 0; o < Outputs(); ++o) {
        uint32_t manual;
        std::memcpy(&manual, E() + OutputIds(o), 4);
        if (manual == 0) TakeChannelIds(o);
    }
}

int Karte_Quad_SF_Config_Sheet::OnKillActive() {
    // Storing comes first because the conflict check reads the record. Cancel in the check only
    // ends its messages; 1 is returned either way.
    StoreAll();
    CheckOfflineConflicts();
    return 1;
}

// Does the work the click handlers asked for. Storing before loading keeps the user's other edits,
// since the load overwrites the widgets from the record. Ticking CAT processing, for example,
// stores bit 0x08, and the load then enables the two ID fields.
void Karte_Quad_SF_Config_Sheet::serve(cards::CardPage* page) {
    auto* p = qobject_cast<Karte_Quad_SF_Config_Page*>(page);
    if (!p || !(p->reloadRequest || p->manualChanged)) return;
    // Cleared before storing, because StoreConfigPage can open message boxes and a call arriving
    // meanwhile would start the same work again.
    p->reloadRequest = false;
    p->manualChanged = false;
    StoreConfigPage(p, p->output);
    LoadConfigPage(p, p->output);
}

void Karte_Quad_SF_Config_Sheet::LoadConfigPage(Karte_Quad_SF_Config_Page* p, int o) {
    const uint8_t t = Type();
    ExtendedCardRecord& e = ExtRec();
    const bool twin = TwinType(t);
    // The twin types always process SI/PSI: shown so here, stored with the page.
    const uint16_t si = twin ? uint16_t(SiWord(o) | 0x11) : SiWord(o);
    p->sidGroup->setVisible(!twin);
    p->idGroup->setVisible(!twin);
    p->processing->setVisible(!twin);
    p->remapNote->setVisible(twin);

    const bool on = si & 0x01;
    const ServiceFilterTable& filter = ServiceFilter(e, o + 1, o + 1);
    for (QWidget* w : std::initializer_list<QWidget*>{p->drop, p->pass, p->serviceIds, p->addService,
                                                      p->deleteService, p->catProcessing, p->unreferenced})
        w->setEnabled(on);
    p->processing->setChecked(on);
    p->unreferenced->setChecked(filter.mode & 0x02);
    // Bit 0x01 of the mode means drop, and a clear bit means pass; bit 0x02 transmits unreferenced
    // PIDs. Mode 0x03 thus selects Drop-Filter with the box ticked.
    const int kind = (filter.mode & 0x01) ? 0 : 1;
    p->drop->setChecked(kind == 0);
    p->pass->setChecked(kind == 1);
    // Has to follow the loaded state, or the next click would be compared with the choice of an
    // earlier load.
    p->previousKind = kind;

    QStringList ids;
    // std::min keeps a stored count above the table size from reading past its end. Entries with
    // non-zero flags are not listed, and as the table is rebuilt from the list, storing the page
    // drops them.
    for (int k = 0; k < std::min<int>(filter.count, kMaxFilterServices); ++k)
        if (filter.services[k].flags == 0)
            ids << QString::asprintf("%.4X", unsigned(filter.services[k].serviceId));
    SetList(p->serviceIds, ids);

    const bool cat = si & 0x08;
    p->catProcessing->setChecked(cat);
    p->caSystemId->setEnabled(cat);
    p->operatorId->setEnabled(cat);
    const CaOperatorList& op = CaOperator(e, o + 1, o + 1);
    p->caSystemId->setText(QString::asprintf("%.4X", unsigned(op.pairs[0][0])));
    p->operatorId->setText(QString::asprintf("%.4X", unsigned(op.pairs[0][1])));

    QStringList remaps;
    const PidRemapTable& remap = PidRemap(e, o + 1, o + 1);
    // The top bit of both values is masked for display: 8100 shows as 0100. Storing the page
    // writes the shown number, so the bit is then gone.
    for (int k = 0; k < std::min<int>(remap.count, kMaxPidRemaps); ++k)
        remaps << QString::asprintf("%.4X ==> %.4X", unsigned(remap.pairs[k][0] & 0x7FFF),
                                    unsigned(remap.pairs[k][1] & 0x7FFF));
    SetList(p->pidRemaps, remaps);

    uint32_t manual;
    std::memcpy(&manual, E() + OutputIds(o), 4);
    p->tsId->setText(QString::asprintf("%.4X", unsigned(EWord(OutputIds(o) + 4))));
    p->onId->setText(QString::asprintf("%.4X", unsigned(EWord(OutputIds(o) + 6))));
    p->tsId->setEnabled(manual && on);
    p->onId->setEnabled(manual && on);
    p->manual->setChecked(manual != 0);
    p->manual->setEnabled(on);
}

void Karte_Quad_SF_Config_Sheet::StoreConfigPage(Karte_Quad_SF_Config_Page* p, int o) {
    const uint8_t t = Type();
    ExtendedCardRecord& e = ExtRec();
    ServiceFilterTable& filter = ServiceFilter(e, o + 1, o + 1);
    PidFilterTable& pids = PidFilter(e, o + 1, o + 1);
    // Starting from 0 drops stale bits. The word ends as 0x11 for twin types or 0x33 for others,
    // plus 0x08 with CAT processing (0x19 or 0x3B), and stays 0 when processing is off.
    SiWord(o) = 0;
    const auto emptyDropFilter = [&] {
        filter.mode |= 0x01;
        pids.mode |= 0x01;
        filter.count = 0;
    };
    if (TwinType(t)) {
        SiWord(o) = 0x11;
        filter.mode |= 0x02;
        emptyDropFilter();
    } else {
        const bool on = p->processing->isChecked();
        if (on) SiWord(o) = 0x33;
        filter.mode = uint8_t((filter.mode & ~0x02) | (p->unreferenced->isChecked() ? 0x02 : 0));
        if (p->pass->isChecked()) {
            filter.mode &= uint8_t(~0x01);
            pids.mode &= uint8_t(~0x01);
        } else {
            filter.mode |= 0x01;
            pids.mode |= 0x01;
        }
        // Processing switched off overrides the chosen kind and the list. As serve reloads after
        // the click, the page then shows Drop-Filter and "none".
        if (!on) {
            emptyDropFilter();
        } else if (cards::IsFilterListEmpty(p->serviceIds)) {
            filter.count = 0;
        } else {
            uint16_t ts = EWord(ReceivedIds(o));
            uint16_t on2 = EWord(ReceivedIds(o) + 2);
            // Without received IDs, both being 0, outputs 0 and 1 take them from offset 244 or
            // 1050; outputs 2 and 3 get at = 0, which marks that no offset applies, and use their
            // channel block. One non-zero ID is enough to keep the received pair.
            if (ts == 0 && on2 == 0) {
                const std::size_t at = o == 0 ? 244 : o == 1 ? 1050 : 0;
                if (at) {
                    ts = RWord(at);
                    on2 = RWord(at + 2);
                } else {
                    ts = EWord(ChannelBlock(o) + 24);
                    on2 = EWord(ChannelBlock(o) + 26);
                }
            }
            filter.tsId = ts;
            filter.onId = on2;
            const int count = std::min(p->serviceIds->count(), kMaxFilterServices);
            filter.count = uint8_t(count);
            for (int k = 0; k < count; ++k) {
                uint16_t sid = 0;
                cards::ScanHex16(p->serviceIds->itemText(k), sid);
                filter.services[k].serviceId = sid;
                // LoadConfigPage lists only entries whose flags are 0, so a leftover value would
                // make this service vanish from the list.
                filter.services[k].flags = 0;
            }
        }
    }
    // A ticked CAT box is ignored when processing is off, while the twin types pass this test
    // through their fixed 0x11.
    if (SiWord(o) & 0x01) {
        if (p->catProcessing->isChecked()) SiWord(o) |= 0x08;
    }
    CaOperatorList& op = CaOperator(e, o + 1, o + 1);
    op.count = (SiWord(o) & 0x08) ? 1 : 0;
    // Seeded with the stored IDs so that a refused text writes the old number back. They are
    // stored even with a count of 0, so the numbers survive switching CAT processing off.
    uint16_t caId = op.pairs[0][0];
    uint16_t operatorId = op.pairs[0][1];
    ReadHex(p->caSystemId->text(), caId);
    ReadHex(p->operatorId->text(), operatorId);
    op.pairs[0][0] = caId;
    op.pairs[0][1] = operatorId;

    PidRemapTable& remap = PidRemap(e, o + 1, o + 1);
    if (cards::IsFilterListEmpty(p->pidRemaps)) {
        remap.count = 0;
    } else {
        const int count = std::min(p->pidRemaps->count(), RemapLimit(t));
        remap.count = uint8_t(count);
        for (int k = 0; k < count; ++k) {
            uint16_t from = 0, to = 0;
            ParsePair(p->pidRemaps->itemText(k), from, to);
            remap.pairs[k][0] = from;
            remap.pairs[k][1] = to;
        }
    }
    // A pass filter without entries lets nothing through, so after this the output carries just
    // its own input: for o = 1, inputs 0, 2 and 3 are emptied. The loop covers four inputs even
    // where there are two outputs.
    for (int i = 0; i < 4; ++i) {
        if (i == o) continue;
        ServiceFilter(e, o + 1, i + 1).mode &= uint8_t(~0x01);
        ServiceFilter(e, o + 1, i + 1).count = 0;
        PidFilter(e, o + 1, i + 1).mode &= uint8_t(~0x01);
        PidFilter(e, o + 1, i + 1).count = 0;
        CaPass(e, o + 1, i + 1).mode &= uint8_t(~0x01);
        CaPass(e, o + 1, i + 1).count = 0;
        ServiceIdRemap(e, o + 1, i + 1).count = 0;
        PidRemap(e, o + 1, i + 1).count = 0;
    }
    // Read for the twin types too, where the group is hidden; the box then returns the state that
    // LoadConfigPage put there.
    const uint32_t manual = p->manual->isChecked() ? 1 : 0;
    std::memcpy(E() + OutputIds(o), &manual, 4);
    if (manual) {
        idFormatHex = 1;
        uint16_t ts = EWord(OutputIds(o) + 4);
        // This page shows its identification in hexadecimal whatever the base.
        if (cards::ParseIdText(p->tsId->text(), ts, true)) SetEWord(OutputIds(o) + 4, ts);
        // The ON-ID is taken over only beside a non-zero TS-ID. With TS-ID 0000 the entered ON-ID
        // is ignored and the stored one stays.
        if (ts != 0) {
            uint16_t on = EWord(OutputIds(o) + 6);
            if (cards::ParseIdText(p->onId->text(), on, true)) SetEWord(OutputIds(o) + 6, on);
        }
    } else {
        TakeChannelIds(o);
    }
}

// Gathers, for each output, the IDs that leave it from the four inputs and looks for duplicates,
// services first and then PIDs. Cancelling a message ends the check at once, leaving later outputs
// unchecked. The record is only read.
int Karte_Quad_SF_Config_Sheet::CheckOfflineConflicts() {
    ExtendedCardRecord& e = ExtRec();
    for (int o = 0; o < Outputs(); ++o) {
        std::vector<uint16_t> sids;
        for (int i = 0; i < 4; ++i) {
            const ServiceFilterTable& f = ServiceFilter(e, o + 1, i + 1);
            // A drop filter lists what is removed and does not tell which services get through, so
            // such an input adds none of its own here.
            if (f.mode & 0x01) continue;
            const ServiceIdRemapTable& r = ServiceIdRemap(e, o + 1, i + 1);
            for (int k = 0; k < std::min<int>(f.count, kMaxFilterServices); ++k) {
                // A remapped service leaves under its new ID, so the old one is not counted; the
                // loop after this one adds the new one. With 0100 remapped to 0200 and another
                // input passing 0200, the list holds 0200 twice.
                bool remapped = false;
                for (int m = 0; m < std::min<int>(r.count, kMaxServiceIdRemaps); ++m)
                    remapped = remapped || r.pairs[m][0] == f.services[k].serviceId;
                if (!remapped) sids.push_back(f.services[k].serviceId);
            }
        }
        for (int i = 0; i < 4; ++i) {
            const ServiceIdRemapTable& r = ServiceIdRemap(e, o + 1, i + 1);
            for (int m = 0; m < std::min<int>(r.count, kMaxServiceIdRemaps); ++m)
                sids.push_back(r.pairs[m][1]);
        }
        for (std::size_t a = 0; a < sids.size(); ++a) {
            bool twice = false;
            for (std::size_t b = a + 1; b < sids.size(); ++b)
                twice = twice || sids[a] == sids[b];
            if (!twice) continue;
            // %X prints 10 + o as a letter: output 0 is A, output 3 is D.
            const int answer = platform::MessageBox(
                QString::asprintf("The Servic-ID (0x%.4X) is passed serveral times in output %X!",
                                  unsigned(sids[a]), unsigned(10 + o)),
                QStringLiteral("PID-Conflict (Offline-Routing)"),
                platform::MB_OKCANCEL | platform::MB_ICONWARNING);
            if (answer != platform::IDOK) return 0;
            break;
        }

        std::vector<uint16_t> pids;
        for (int i = 0; i < 4; ++i) {
            const PidFilterTable& f = PidFilter(e, o + 1, i + 1);
            if (f.mode & 0x01) continue;
            const PidRemapTable& r = PidRemap(e, o + 1, i + 1);
            for (int k = 0; k < std::min<int>(f.count, kMaxFilterPids); ++k) {
                bool remapped = false;
                for (int m = 0; m < std::min<int>(r.count, kMaxPidRemaps); ++m)
                    remapped = remapped || r.pairs[m][0] == f.pids[k];
                if (!remapped) pids.push_back(f.pids[k]);
            }
        }
        for (int i = 0; i < 4; ++i) {
            const PidRemapTable& r = PidRemap(e, o + 1, i + 1);
            for (int m = 0; m < std::min<int>(r.count, kMaxPidRemaps); ++m)
                pids.push_back(r.pairs[m][1]);
        }
        for (std::size_t a = 0; a < pids.size(); ++a)
            for (std::size_t b = a + 1; b < pids.size(); ++b) {
                // 1FFF is the null PID, and remapping to it is how a PID is filtered out, so
                // several of them are no conflict. Other PIDs get a message per pair: one that
                // occurs three times is reported three times unless the user cancels.
                if (pids[a] != pids[b] || pids[a] == 0x1FFF) continue;
                const int answer = platform::MessageBox(
                    QString::asprintf("The PID (0x%.4X) is passed serveral times in output %X!",
                                      unsigned(pids[a]), unsigned(10 + o)),
                    QStringLiteral("PID-Conflict (Offline-Routing)"),
                    platform::MB_OKCANCEL | platform::MB_ICONWARNING);
                if (answer != platform::IDOK) return 0;
            }
    }
    return 1;
}
