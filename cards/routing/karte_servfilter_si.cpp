/*
 * Edits the SI rules of the two outputs: service filter, CAT processing, PID remapping and
 * transport stream identity. A host page owns one page per output and moves the values between
 * their controls and the extended record with LoadSiPage and StoreSiPage. Clicks that affect other
 * controls only raise a request; the host then stores and reloads that page, which sets the
 * enabled states anew. Activating the host loads both outputs and leaving it stores both. Output o
 * uses only its block (o, o), and storing empties its other blocks.
 */
#include "cards/routing/karte_servfilter_si.h"

#include "cards/filter_list_helpers.h"
#include "cards/routing/karte_router_offline_page.h"
#include "cards/routing/karte_servfilter_sheet.h"
#include "cards/routing/router_list_helpers.h"
#include "cards/routing/router_plan_record.h"
#include "platform/messagebox.h"
#include "project/card_record_fields.h"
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
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace routing;
namespace field = project::card_field;

namespace {

// Sets bits 0, 1, 4 and 5 together, while LoadSiPage tests bit 0 alone. With CAT processing added
// the stored word is 0x33 | 0x08 = 0x3B.
constexpr uint16_t kProcessingFlags = 0x33; // SI/PSI and EIT processing, both buffered
constexpr uint16_t kCatProcessing = 0x08;

// The identity entry starts with this 32-bit flag, followed by the TS-ID at +4 and the ON-ID at
// +6. It is copied with memcpy because a position in a byte array need not be aligned for a 32-bit
// access.
uint32_t ManualFlag(project::ExtendedCardRecord& e, int o) {
    uint32_t flag;
    std::memcpy(&flag, e.bytes() + OutputTsIdentity(o), 4);
    return flag;
}
void SetManualFlag(project::ExtendedCardRecord& e, int o, uint32_t flag) {
    std::memcpy(e.bytes() + OutputTsIdentity(o), &flag, 4);
}

} // namespace

// ---- one output ----

Karte_ServFilter_Config_Page::Karte_ServFilter_Config_Page(int o, QWidget* parent)
    : CardPage(254, parent), output(o) {
    build();
}

void Karte_ServFilter_Config_Page::build() {
    auto* layout = new QGridLayout(this);
    processing = Numbered(new QCheckBox(QStringLiteral("SI-/PSI-Processing"), this), 1773);
    layout->addWidget(processing, 0, 0, 1, 2);

    auto* filter = new QGroupBox(QStringLiteral("Service-Filter"), this);
    auto* fg = new QGridLayout(filter);
    drop = Numbered(new QRadioButton(QStringLiteral("Drop-Filter"), filter), 1975);
    pass = Numbered(new QRadioButton(QStringLiteral("Pass-Filter"), filter), 1976);
    auto* modes = new QButtonGroup(filter);
    modes->addButton(drop);
    modes->addButton(pass);
    fg->addWidget(drop, 0, 0);
    fg->addWidget(new QLabel(QStringLiteral("the whole input stream without the listed services"), filter), 0,
                  1);
    fg->addWidget(pass, 1, 0);
    fg->addWidget(new QLabel(QStringLiteral("only the listed services"), filter), 1, 1);
    unreferenced = Numbered(new QCheckBox(QStringLiteral("transmit unreference PIDs"), filter), 1774);
    fg->addWidget(unreferenced, 2, 0, 1, 2);
    serviceIds = Numbered(new QComboBox(filter), 1977);
    serviceIds->setMinimumWidth(serviceIds->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10);
    addService = Numbered(new QPushButton(QStringLiteral("&Add"), filter), 1978);
    deleteService = Numbered(new QPushButton(QStringLiteral("&Delete"), filter), 1979);
    auto* sidRow = new QHBoxLayout;
    sidRow->addWidget(LabelFor(QStringLiteral("Service-IDs:"), serviceIds, filter));
    sidRow->addWidget(serviceIds, 1);
    sidRow->addWidget(addService);
    sidRow->addWidget(deleteService);
    fg->addLayout(sidRow, 3, 0, 1, 2);
    layout->addWidget(filter, 1, 0, 2, 1);

    auto* ca = new QGroupBox(QStringLiteral("CA-Descriptor"), this);
    auto* cg = new QGridLayout(ca);
    cat = Numbered(new QCheckBox(QStringLiteral("CAT processing"), ca), 1980);
    caSystemId = Numbered(new QLineEdit(ca), 1981);
    // Four hex digits cover exactly the 16 bits of the record word.
    caSystemId->setMaxLength(4);
    operatorId = Numbered(new QLineEdit(ca), 1982);
    operatorId->setMaxLength(4);
    cg->addWidget(cat, 0, 0, 1, 2);
    AddLabelledRow(cg, 1, QStringLiteral("CA_system_ID:"), caSystemId, ca);
    AddLabelledRow(cg, 2, QStringLiteral("Operator_ID:"), operatorId, ca);
    layout->addWidget(ca, 1, 1);

    auto* remapping = new QGroupBox(QStringLiteral("PID-Remapping"), this);
    auto* rg = new QHBoxLayout(remapping);
    remaps = Numbered(new QComboBox(remapping), 1983);
    remaps->setMinimumWidth(remaps->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 16);
    addRemap = Numbered(new QPushButton(QStringLiteral("&Add"), remapping), 1984);
    deleteRemap = Numbered(new QPushButton(QStringLiteral("&Delete"), remapping), 1985);
    rg->addWidget(LabelFor(QStringLiteral("PIDs:"), remaps, remapping));
    rg->addWidget(remaps, 1);
    rg->addWidget(addRemap);
    rg->addWidget(deleteRemap);
    layout->addWidget(remapping, 3, 0);

    identification = Numbered(new QGroupBox(QStringLiteral("TS-Identification"), this), 2386);
    auto* ig = new QGridLayout(identification);
    tsId = Numbered(new QLineEdit(identification), 2388);
    tsId->setMaxLength(5);
    onId = Numbered(new QLineEdit(identification), 2390);
    onId->setMaxLength(5);
    manual = Numbered(new QCheckBox(QStringLiteral("manual insertion"), identification), 2391);
    ig->addWidget(manual, 0, 0, 1, 2);
    AddLabelledRow(ig, 1, QStringLiteral("TS-ID:"), tsId, identification);
    AddLabelledRow(ig, 2, QStringLiteral("ON-ID:"), onId, identification);
    layout->addWidget(identification, 2, 1, 2, 1);
    layout->setRowStretch(4, 1);

    // The clicked signal comes from the user only, not from setChecked, so loading a page neither
    // asks for confirmation nor raises a request.
    connect(drop, &QRadioButton::clicked, this, &Karte_ServFilter_Config_Page::OnDropFilter);
    connect(pass, &QRadioButton::clicked, this, &Karte_ServFilter_Config_Page::OnPassFilter);
    connect(addService, &QPushButton::clicked, this, &Karte_ServFilter_Config_Page::OnAddServiceId);
    connect(addRemap, &QPushButton::clicked, this, &Karte_ServFilter_Config_Page::OnAddPidRemap);
    connect(deleteService, &QPushButton::clicked, this,
            [this] { DeleteSelectedListEntry(serviceIds, false); });
    connect(deleteRemap, &QPushButton::clicked, this, [this] { DeleteSelectedListEntry(remaps, false); });
    // The request is taken up later by the host's serve, because the page itself has no access to
    // load and store.
    connect(processing, &QCheckBox::clicked, this, [this] { Raise(kRefresh); });
    connect(cat, &QCheckBox::clicked, this, [this] { Raise(kRefresh); });
    connect(manual, &QCheckBox::clicked, this, [this] { Raise(kManualInsertion); });
}

// Compares the radio buttons with mode, the last confirmed choice (1 pass, 0 drop). With mode 1 a
// click on Drop gives now = 0 and asks; a yes sets mode to 0, a no checks Pass again. Checking it
// in code sends no clicked signal, so the question does not come twice.
void Karte_ServFilter_Config_Page::onModeRadio(int clicked) {
    const int now = pass->isChecked() ? 1 : 0;
    // A click on the button that is already chosen changes nothing and asks nothing.
    if (now == mode) return;
    if (cards::ConfirmFilterModeChange(clicked == 0, platform::MB_ICONQUESTION)) {
        // Only the page remembers the new mode here; the record gets it from the radio buttons in
        // StoreSiPage.
        mode = now;
        return;
    }
    (mode == 1 ? pass : drop)->setChecked(true);
}

void Karte_ServFilter_Config_Page::OnDropFilter() {
    onModeRadio(0);
}

void Karte_ServFilter_Config_Page::OnPassFilter() {
    onModeRadio(1);
}

void Karte_ServFilter_Config_Page::OnAddServiceId() {
    AddFilterListEntry(this, serviceIds, 128, kListServiceId);
}

void Karte_ServFilter_Config_Page::OnAddPidRemap() {
    // The 4 matches the four pairs that LoadSiPage and StoreSiPage handle at most.
    AddFilterListEntry(this, remaps, 4, kListPidRemapAnyPid);
}

// ---- the host ----

Karte_ServFilter_Config_Sheet::Karte_ServFilter_Config_Sheet(QWidget* parent) : CardPage(253, parent) {
    auto* layout = new QVBoxLayout(this);
    outputs_ = new cards::OutputTabHost(this);
    layout->addWidget(outputs_);
    outputs_->serve = [this](cards::CardPage* page) { serve(page); };
}

// Builds one page per output, after which OnSetActive, OnKillActive and the load and store calls
// can rely on both entries of pages_.
void Karte_ServFilter_Config_Sheet::OnInitPage() {
    for (int o = 0; o < 2; ++o) {
        auto* page = new Karte_ServFilter_Config_Page(o);
        pages_[std::size_t(o)] = page;
        outputs_->AddOutput(page);
        page->SetCreated();
    }
    // On a card with ASI outputs the tabs stand for streams: 10 + o printed in hex gives A for the
    // first and B for the second.
    if (servfilter::HasAsiOutputs(CurrentCard().cardType))
        for (int o = 0; o < 2; ++o)
            outputs_->Tabs()->setTabText(o, QString::asprintf("Transport stream %X", unsigned(10 + o)));
    // Both pages are shown once; the tab switches themselves load nothing.
    outputs_->Tabs()->blockSignals(true);
    // Tab 1 comes first so that tab 0 is the one left in front.
    outputs_->Tabs()->setCurrentIndex(1);
    LoadSiPage(pages_[1], 1);
    outputs_->Tabs()->setCurrentIndex(0);
    LoadSiPage(pages_[0], 0);
    outputs_->Tabs()->blockSignals(false);
}

void Karte_ServFilter_Config_Sheet::OnSetActive() {
    LoadSiPage(pages_[0], 0);
    LoadSiPage(pages_[1], 1);
    // The remembered tab is a shared variable that other code can set too, so it is limited to the
    // two tabs here: 3 becomes 1 and -1 becomes 0.
    const int tab = std::clamp(cards::lastOutputTab, 0, 1);
    outputs_->Tabs()->blockSignals(true);
    outputs_->Tabs()->setCurrentIndex(tab);
    outputs_->Tabs()->blockSignals(false);
    outputs_->ShowRemembered();
}

// Both outputs are stored before the conflict check, which is given no controls and so has to find
// the values in the record. The result is 1 in any case, so this page never holds the user back.
int Karte_ServFilter_Config_Sheet::OnKillActive() {
    StoreSiPage(pages_[0], 0);
    StoreSiPage(pages_[1], 1);
    // Active() may be negative when no tab is current; the remembered index then becomes 0.
    if (CheckOfflineConflicts() == 1) cards::lastOutputTab = std::max(outputs_->Active(), 0);
    return 1;
}

void Karte_ServFilter_Config_Sheet::serve(cards::CardPage* current) {
    auto* page = qobject_cast<Karte_ServFilter_Config_Page*>(current);
    if (!page) return;
    // While the host is hidden its tab must not overwrite the one remembered for another page.
    if (isVisible()) cards::lastOutputTab = outputs_->Active();
    for (int request :
         {Karte_ServFilter_Config_Page::kRefresh, Karte_ServFilter_Config_Page::kManualInsertion})
        if (page->Take(request)) {
            // Storing first keeps what the user has entered, since the load fills every control
            // from the record. The load then enables or disables the dependent controls and shows
            // the numbers with four digits again.
            StoreSiPage(page, page->output);
            LoadSiPage(page, page->output);
        }
}

void Karte_ServFilter_Config_Sheet::LoadSiPage(Karte_ServFilter_Config_Page* p, int o) {
    project::ExtendedCardRecord& e = CurrentExt();
    p->identification->setVisible(servfilter::HasTsIdentification(CurrentCard().cardType));

    const uint16_t flags = SiValue(e, o, kSiFlags);
    const bool processing = flags & 1;
    p->processing->setChecked(processing);
    // Without processing the filter and CAT controls are locked. The remapping list stays usable,
    // as it does not depend on this flag.
    for (QWidget* w : {static_cast<QWidget*>(p->drop), static_cast<QWidget*>(p->pass),
                       static_cast<QWidget*>(p->unreferenced), static_cast<QWidget*>(p->serviceIds),
                       static_cast<QWidget*>(p->addService), static_cast<QWidget*>(p->deleteService),
                       static_cast<QWidget*>(p->cat)})
        w->setEnabled(processing);

    const project::ServiceFilterTable& services = ServiceBlock(e, o, o);
    p->unreferenced->setChecked(services.mode & 2);
    // The record and the page count the other way round: bit 0 set in the record means drop, which
    // is mode 0 here. A record mode of 3 therefore shows Drop with unreferenced PIDs ticked, and 2
    // shows Pass with them ticked.
    p->mode = (services.mode & 1) ? 0 : 1;
    p->pass->setChecked(p->mode == 1);
    p->drop->setChecked(p->mode == 0);

    QStringList ids;
    // The count comes from the record and is limited to the table size. Entries with flags are
    // left out of the list; StoreSiPage decides whether they stay.
    for (int k = 0; k < std::min<int>(services.count, project::kMaxFilterServices); ++k)
        if (services.services[k].flags == 0)
            ids << QString::asprintf("%.4X", unsigned(services.services[k].serviceId));
    ShowListEntries(p->serviceIds, ids, QStringLiteral("none"));

    const bool cat = flags & kCatProcessing;
    p->cat->setChecked(cat);
    // The two identifiers follow the CAT flag alone; processing plays no part in it, and
    // StoreSiPage sets the CAT flag only together with processing.
    p->caSystemId->setEnabled(cat);
    p->operatorId->setEnabled(cat);
    const project::CaOperatorList& op = OpIdListBlock(e, o, o);
    p->caSystemId->setText(QString::asprintf("%.4X", unsigned(op.pairs[0][0])));
    p->operatorId->setText(QString::asprintf("%.4X", unsigned(op.pairs[0][1])));

    const project::PidRemapTable& remaps = PidRemapBlock(e, o, o);
    QStringList pairs;
    // At most four pairs are shown, whatever count the record holds. Bit 15 is masked off for
    // display, so 0x8100 appears as 0100.
    for (int k = 0; k < std::min<int>(remaps.count, 4); ++k)
        pairs << QString::asprintf("%.4X ==> %.4X", unsigned(remaps.pairs[k][0] & 0x7FFF),
                                   unsigned(remaps.pairs[k][1] & 0x7FFF));
    ShowListEntries(p->remaps, pairs, QStringLiteral("none"));

    // Any nonzero flag counts as manual, though StoreSiPage writes only 0 or 1.
    const bool manual = ManualFlag(e, o) != 0;
    p->tsId->setText(QString::asprintf("%.4X", unsigned(HeaderWord(e, OutputTsIdentity(o) + 4))));
    p->onId->setText(QString::asprintf("%.4X", unsigned(HeaderWord(e, OutputTsIdentity(o) + 6))));
    // The identifiers can be edited only if manual insertion and processing are both on; the
    // values are shown in any case.
    p->tsId->setEnabled(manual && processing);
    p->onId->setEnabled(manual && processing);
    p->manual->setChecked(manual);
    p->manual->setEnabled(processing);
}

void Karte_ServFilter_Config_Sheet::StoreSiPage(Karte_ServFilter_Config_Page* p, int o) {
    project::ExtendedCardRecord& e = CurrentExt();
    const project::CardRecord& card = CurrentCard();
    const uint8_t type = card.cardType;
    project::ServiceFilterTable& services = ServiceBlock(e, o, o);
    project::PidFilterTable& pids = PidBlock(e, o, o);
    // The loop below overwrites the table from its start, so the services to be kept must come
    // from a copy. It is taken before the mode is changed, because the old mode is compared as
    // well.
    const auto old = std::make_unique<project::ServiceFilterTable>(services);

    const bool processing = p->processing->isChecked();
    uint16_t flags = processing ? kProcessingFlags : 0;
    // Bits 1 and 0 are replaced one after the other and the rest of the byte is kept. From 0x01,
    // with unreferenced ticked and Pass chosen, the first step gives 0x03 and the second 0x02.
    services.mode = uint8_t((services.mode & ~2u) | (p->unreferenced->isChecked() ? 2 : 0));
    const bool dropMode = p->drop->isChecked();
    services.mode = uint8_t(dropMode ? services.mode | 1 : services.mode & ~1u);
    // The PID table carries the same drop or pass bit as the service table and has to change with
    // it.
    pids.mode = uint8_t(dropMode ? pids.mode | 1 : pids.mode & ~1u);

    if (processing) {
        const QStringList ids = ListEntryTexts(p->serviceIds);
        if (ids.isEmpty()) {
            services.count = 0;
        } else {
            uint16_t ts = HeaderWord(e, InputStreamTsId(o));
            uint16_t on = HeaderWord(e, InputStreamTsId(o) + 2);
            // Both are zero after the sheet is opened until a stream has been read; the
            // identifiers set for the lock then stand in. One nonzero word is enough to use the
            // stream's own pair.
            if (ts == 0 && on == 0) {
                const project::Channel ch = o == 0 ? project::Channel::A : project::Channel::B;
                ts = card.word(field::kLockTsId, ch);
                on = card.word(field::kLockOnId, ch);
            }
            services.tsId = ts;
            services.onId = on;
            int count = 0;
            for (const QString& text : ids) {
                if (count >= project::kMaxFilterServices) break;
                project::FilterService& s = services.services[count++];
                // The old identifier is saved before memset clears the entry and serves as the
                // starting value for the scan. Clearing sets flags to 0, which marks the entry as
                // one from this page's list.
                uint16_t id = s.serviceId;
                ScanHex16(text, id);
                std::memset(&s, 0, sizeof s);
                s.serviceId = id;
            }
            // Services chosen with their components on the online page stay
            // while the filter keeps its mode.
            bool full = false;
            // The whole mode byte has to be equal, bit 1 for unreferenced PIDs included. On the
            // other card types only the services of the list remain.
            if ((type == 0xF9 || type == 0xFA) && old->mode == services.mode) {
                for (int k = 0; k < std::min<int>(old->count, project::kMaxFilterServices); ++k) {
                    const project::FilterService& kept = old->services[k];
                    // An old entry without flags was shown in the list, so if it is missing there
                    // the user has deleted it. One whose identifier is in the list has been
                    // written already and would otherwise appear twice.
                    if (kept.flags == 0 || ids.contains(QString::asprintf("%.4X", unsigned(kept.serviceId))))
                        continue;
                    // The entries of the list come first and use up the space first; what no
                    // longer fits is left out, and the message below says so.
                    if (count >= project::kMaxFilterServices) {
                        full = true;
                        break;
                    }
                    services.services[count++] = kept;
                }
            }
            services.count = uint8_t(count);
            if (full)
                platform::MessageBox(QStringLiteral("Max. 128 Service-IDs are possible!\n\n"
                                                    "Not every service of the online routing was kept."),
                                     QStringLiteral("Information"),
                                     platform::MB_OK | platform::MB_ICONINFORMATION);
        }
    } else {
        // A drop filter with no services removes nothing, so the whole input stream goes through,
        // whatever the radio buttons show.
        services.mode |= 1;
        pids.mode |= 1;
        services.count = 0;
    }

    if (processing && p->cat->isChecked()) flags |= kCatProcessing;
    SetSi(e, o, kSiFlags, flags);
    project::CaOperatorList& op = OpIdListBlock(e, o, o);
    // Count 0 switches the entry off, but the pair below is stored all the same, so its numbers
    // are there again when CAT processing is next ticked.
    op.count = (flags & kCatProcessing) ? 1 : 0;
    // The variables start with the stored values, which are the fallback for text that ScanHex16
    // does not turn into a number.
    uint16_t caSystem = op.pairs[0][0], caOperator = op.pairs[0][1];
    ScanHex16(p->caSystemId->text(), caSystem);
    ScanHex16(p->operatorId->text(), caOperator);
    op.pairs[0][0] = caSystem;
    op.pairs[0][1] = caOperator;

    project::PidRemapTable& remaps = PidRemapBlock(e, o, o);
    const QStringList pairs = ListEntryTexts(p->remaps);
    remaps.count = uint8_t(std::min<qsizetype>(pairs.size(), 4));
    for (int k = 0; k < remaps.count; ++k) {
        uint16_t from = remaps.pairs[k][0], to = remaps.pairs[k][1];
        // A text that cannot be read leaves pair k as it stands in the record.
        if (!ScanRemapText(pairs[k], from, to)) continue;
        remaps.pairs[k][0] = from;
        remaps.pairs[k][1] = to;
    }

    // For output 0 this empties blocks 1, 2 and 3. Clearing bit 0 as well matters: with count 0,
    // drop mode would let a whole stream through, while pass mode lets none of its services
    // through.
    for (int i = 0; i < 4; ++i) {
        if (i == o) continue;
        ServiceBlock(e, o, i).mode &= uint8_t(~1u);
        ServiceBlock(e, o, i).count = 0;
        PidBlock(e, o, i).mode &= uint8_t(~1u);
        PidBlock(e, o, i).count = 0;
        ServiceRemapBlock(e, o, i).count = 0;
        PidRemapBlock(e, o, i).count = 0;
        CaIdSelectBlock(e, o, i).mode &= uint8_t(~1u);
        CaIdSelectBlock(e, o, i).count = 0;
    }

    const bool manual = p->manual->isChecked();
    SetManualFlag(e, o, manual ? 1 : 0);
    if (manual) {
        // The fields are filled and scanned as hex, so the shared number format is switched to hex
        // along with them.
        project::idFormatHex = 1;
        uint16_t ts = HeaderWord(e, OutputTsIdentity(o) + 4);
        // The two identifiers are taken together: if the TS-ID cannot be read, the ON-ID is not
        // stored either and the record keeps its old pair.
        if (ScanHex16(p->tsId->text(), ts)) {
            SetHeaderWord(e, OutputTsIdentity(o) + 4, ts);
            uint16_t on = HeaderWord(e, OutputTsIdentity(o) + 6);
            ScanHex16(p->onId->text(), on);
            SetHeaderWord(e, OutputTsIdentity(o) + 6, on);
        }
    } else {
        // Without manual insertion the output takes over the identity in its input block, TS-ID
        // first and ON-ID two bytes further on. This replaces numbers entered by hand earlier, so
        // the next load shows those of the input.
        SetHeaderWord(e, OutputTsIdentity(o) + 4, HeaderWord(e, InputBlockTsId(o)));
        SetHeaderWord(e, OutputTsIdentity(o) + 6, HeaderWord(e, InputBlockTsId(o) + 2));
    }
}
