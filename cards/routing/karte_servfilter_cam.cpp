/*
 * Lets the user tick services or single streams for each CAM and converts between those ticks and
 * the two CAM selection blocks of the current card. Activation copies the online stream tables
 * into four private records, marks what the blocks select and builds the trees. After that, user
 * actions in the trees only raise request flags on a tab page; OnTimer serves the flags of the
 * front tab, moves ticks from tree to record and redraws. Leaving the page or an explicit store
 * writes the blocks and the project's service list from the records. Until the first activation
 * the records are zeroed, so they count as not valid.
 */
#include "cards/routing/karte_servfilter_cam.h"

#include "cards/card_dialog_base.h"
#include "cards/routing/online_stream_records.h"
#include "link/tlv_transfer.h"
#include "platform/codepage.h"
#include "project/online_tables.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "project/stream_texts.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"
#include "widgets/tree_ctrl_color.h"

#include <QButtonGroup>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

using namespace project;
using routing::OnlinePidEntry;
using routing::OnlineServiceEntry;
using StreamInfo = routing::OnlineStreamInfo;

namespace {

constexpr int kQueryMessage = 2;
constexpr int kInfoEntrySize = 44;
// Whole entries only; a remainder shorter than 44 bytes stays unused. An entry has the position
// word at offset 0, tsId, onId and sid at 4, 6 and 8, and the name from 10 on, as
// storeCamSelection writes it.
constexpr int kInfoEntries = int(kCamInfoSize) / kInfoEntrySize;
constexpr int kCamTreeServices = 128;
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 176, 80);
const QColor kLampColours[3] = {QColor(255, 0, 0), QColor(0, 224, 0), QColor(192, 192, 192)};

// The timer's tab memory and re-entry flag, private to this page.
int lastTabSeen = 0;
bool reentry = false;

// Looks the record up on each call, so it follows currentUnit and currentSlot. A reference kept
// across a change of card would still point to the old one.
ExtendedCardRecord& Ext() {
    return Extended(currentUnit, currentSlot);
}
uint8_t HardwareOptions() {
    return Ext().bytes()[ext::kConfiguration + 2];
}
bool Splitter() {
    return HardwareOptions() & 0x10;
}
bool Cascade() {
    return HardwareOptions() & 0x40;
}
// PMT, PCR and ECM entries stay out of the trees, the PID count and the stored selection. A
// service that has nothing else can therefore not be stored for a CAM.
bool Listed(uint16_t type) {
    return type != routing::kTypePmt && type != routing::kTypePcr && type != routing::kTypeEcm;
}
bool Checked(QTreeWidgetItem* item) {
    return item && item->checkState(0) == Qt::Checked;
}
// The name need not be terminated: reading stops at a zero byte or after 36 bytes, whichever comes
// first.
QString Name(const char* name) {
    return platform::FromCp1252(name, qsizetype(strnlen(name, 36)));
}
QString ServiceText(const OnlineServiceEntry& s) {
    if (s.sidRemapped) return QString::asprintf("0x%.4X ==> 0x%.4X - ", s.sid, s.newSid) + Name(s.name);
    return QString::asprintf("0x%.4X - ", s.sid) + Name(s.name);
}
QString StreamText(const OnlinePidEntry& p) {
    const char* language = p.language[0] ? p.language : nullptr;
    // The rate is divided down to millions, so 4500000 is passed as 4.5. An empty language goes in
    // as a null pointer.
    return FormatStreamEntry(p.type, p.pid, p.remapped ? 1 : 0, p.newPid, 0,
                             float(double(p.rate) / 1000000.0), p.caSystemId, language);
}
// Whether the service tree lists this stream of a selected service.
bool ShownStream(const OnlinePidEntry& p) {
    if (!Listed(p.type)) return false;
    // On card types 0xF9 and 0xFA a stream must itself be selected to appear; on the others the
    // selection of its service is enough.
    const uint8_t type = Card(currentUnit, currentSlot).cardType;
    return (type != 0xF9 && type != 0xFA) || p.selected;
}
// The counts the blocks hold may come from the card or a project file: the
// tables have 32 entries each.
int Clamped(int count) {
    // Also used for the stream count of a service. A stored count of 40 gives 32, which keeps the
    // loops inside the tables.
    return std::min(count, kMaxCamServices);
}
// Matches by type, ordinal and the four language bytes, not by PID, so a stored choice still fits
// after the stream has moved to another PID.
bool SameStream(const OnlinePidEntry& p, const CamComponent& c) {
    return c.field == p.type && c.byte == p.ordinal && std::memcmp(c.four, p.language, 4) == 0;
}

// Starts from the tree's own font on each call, so an underline set earlier disappears when the
// item no longer needs it.
void StyleCamItem(CTreeCtrlColor* tree, QTreeWidgetItem* item, bool red, bool underline) {
    QFont font = tree->font();
    font.setUnderline(underline);
    tree->SetItemFont(item, font);
    tree->SetItemColor(item, red ? kRed : QColor(Qt::black));
    tree->SetItemBold(item, true);
}

// Clears the item pointers of all entries, not just the used ones. fillServiceTree and syncChecks
// skip entries without an item, so a null here keeps them from touching an item of another or a
// cleared tree.
void Forget(StreamInfo& info) {
    for (OnlineServiceEntry& s : info.services) {
        s.camItem = nullptr;
        for (OnlinePidEntry& p : s.pids)
            p.camItem = nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// A CAM's tab.

Karte_ServFilter_CAM_Page::Karte_ServFilter_CAM_Page(QWidget* parent) : CardPage(264, parent) {
    auto* layout = new QHBoxLayout(this);
    auto* serviceGroup = Numbered(
        new QGroupBox(QStringLiteral("Service-/ PES-Overview for CAM-Selection (red = scrambled)"), this),
        2103);
    auto* left = new QVBoxLayout(serviceGroup);
    serviceTree_ = Numbered(new CTreeCtrlColor(serviceGroup), 2104);
    serviceTree_->setHeaderHidden(true);
    serviceTree_->setAccessibleName(QStringLiteral("Service-/ PES-Overview for CAM-Selection"));
    serviceTree_->setMinimumSize(380, 320);
    left->addWidget(serviceTree_);
    layout->addWidget(serviceGroup, 3);

    auto* right = new QVBoxLayout;
    auto* camGroup = new QGroupBox(QStringLiteral("CAM-Descrambling"), this);
    auto* camLayout = new QVBoxLayout(camGroup);
    camTree_ = Numbered(new CTreeCtrlColor(camGroup), 1786);
    camTree_->setHeaderHidden(true);
    camTree_->setAccessibleName(QStringLiteral("CAM-Descrambling"));
    camTree_->setMinimumSize(320, 180);
    camLayout->addWidget(camTree_, 1);
    overview_ = Numbered(new CLabel(QStringLiteral("CAM-Overview"), camGroup), 2126);
    overview_->setAlignment(Qt::AlignCenter);
    services_ = Numbered(new CLabel(QStringLiteral("0 Services"), camGroup), 2127);
    pids_ = Numbered(new CLabel(QStringLiteral("0 PIDs"), camGroup), 2128);
    auto* counters = new QHBoxLayout;
    counters->addWidget(services_);
    counters->addWidget(pids_);
    camLayout->addWidget(overview_);
    camLayout->addLayout(counters);
    right->addWidget(camGroup, 1);

    auto* bottom = new QHBoxLayout;
    auto* modeGroup = new QGroupBox(QStringLiteral("CA-Mode identification"), this);
    auto* modeLayout = new QVBoxLayout(modeGroup);
    mode1_ = Numbered(new QRadioButton(QStringLiteral("Mode 1 (standard)"), modeGroup), 2130);
    mode2_ = Numbered(new QRadioButton(QStringLiteral("Mode 2"), modeGroup), 2129);
    auto* radios = new QButtonGroup(this);
    radios->addButton(mode1_, 0);
    radios->addButton(mode2_, 1);
    modeLayout->addWidget(mode1_);
    modeLayout->addWidget(mode2_);
    modeLayout->addStretch(1);
    bottom->addWidget(modeGroup);

    auto* stateGroup = new QGroupBox(QStringLiteral("CAM-State"), this);
    auto* grid = new QGridLayout(stateGroup);
    const char* names[3] = {"Installation", "Initialization", "Decryption"};
    for (int k = 0; k < 3; ++k) {
        lamps_[k] = Numbered(new CLabel(stateGroup), 2133 + k);
        lamps_[k]->setFixedSize(20, 13);
        lamps_[k]->setAutoFillBackground(true);
        grid->addWidget(lamps_[k], k, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(names[k]), stateGroup), k, 1);
        SetLamp(k, 269);
    }
    refresh_ = Numbered(new QPushButton(QStringLiteral("Refresh state"), stateGroup), 2131);
    refresh_->setAutoDefault(false);
    grid->addWidget(refresh_, 3, 0, 1, 2);
    bottom->addWidget(stateGroup);
    right->addLayout(bottom);
    layout->addLayout(right, 2);

    connect(refresh_, &QPushButton::clicked, this, [this] { Raise(kReadState); });
    connect(serviceTree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // Items also change while the code fills the tree; the flag keeps such changes from being
        // taken for user input. The tick itself is evaluated later, when OnTimer serves kSync.
        if (filling) return;
        serviceTree_->setCurrentItem(item);
        Raise(kSync);
    });
    connect(serviceTree_, &QTreeWidget::itemClicked, this, [this] { Raise(kSync); });
    // Runs last because it uses the labels created above.
    OnInitPage();
}

void Karte_ServFilter_CAM_Page::OnInitPage() {
    // Drops requests left from before. The loop relies on kRefresh being the first and
    // kStateUnknown the last value of Request; a new request must go between them.
    for (int r = kRefresh; r <= kStateUnknown; ++r)
        Take(r);
    overview_->SetBold(true);
    overview_->SetUnderline(true);
    services_->SetBold(true);
    pids_->SetBold(true);
}

int Karte_ServFilter_CAM_Page::Mode() const {
    return mode2_->isChecked() ? 1 : 0;
}

void Karte_ServFilter_CAM_Page::SetMode(int mode) {
    (mode ? mode2_ : mode1_)->setChecked(true);
}

// The bitmap number minus 267 is the index into the colours, so 268 gives index 1, green. Only 267
// to 269 are valid. The number is also kept as a property of the label, where it can be read back.
void Karte_ServFilter_CAM_Page::SetLamp(int k, int bitmap) {
    CLabel* lamp = lamps_[k];
    lamp->SetBackgroundColor(kLampColours[bitmap - 267]);
    QPalette palette = lamp->palette();
    palette.setColor(QPalette::Window, kLampColours[bitmap - 267]);
    lamp->setPalette(palette);
    lamp->setProperty("bitmap", bitmap);
    lamp->update();
}

// ---------------------------------------------------------------------------
// The host page.

Karte_ServFilter_CAM_Sheet::Karte_ServFilter_CAM_Sheet(QWidget* parent)
    : ServFilterCamHost(263, parent), pairs_(new routing::OnlineStreamInfo[4]) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* unused = Numbered(new QPushButton(QStringLiteral("???"), this), 2102);
    unused->hide();
    auto* status = Numbered(new QLabel(this), 1884);
    arrangement_ = Numbered(new CLabel(QStringLiteral("CAM-Cascade: Output A"), this), 2130);
    newInfo_ = Numbered(new CLabel(this), 1885);
    newInfo_->hide();
    top->addWidget(arrangement_);
    top->addWidget(status, 1);
    top->addWidget(newInfo_);
    layout->addLayout(top);
    tabs_ = new cards::OutputTabHost(this);
    layout->addWidget(tabs_, 1);
    // The page handed over is ignored, since OnTimer works out the front tab itself.
    tabs_->serve = [this](cards::CardPage*) { OnTimer(); };
}

// Defined here and not in the header, because deleting the records needs the complete
// OnlineStreamInfo, which the header only declares.
Karte_ServFilter_CAM_Sheet::~Karte_ServFilter_CAM_Sheet() = default;

StreamInfo& Karte_ServFilter_CAM_Sheet::Record(int pair, int record) {
    return pairs_[std::size_t(pair * 2 + record)];
}

// The record a tab edits: pair and tab have the same number, and inputIndex picks the record. Tab
// 1 normally uses Record(1, 1), but Record(1, 0) in a cascade. An index still at -1 is read as 0.
StreamInfo& Karte_ServFilter_CAM_Sheet::ownRecord(int tab) {
    return Record(tab, std::max(pages_[tab]->inputIndex, 0));
}

int Karte_ServFilter_CAM_Sheet::tabIndex() const {
    const int active = tabs_->Active();
    // Without an active tab the current index of the tab widget counts; that is -1 when there are
    // no tabs, hence the lower limit of 0.
    return active >= 0 ? active : std::max(tabs_->Tabs()->currentIndex(), 0);
}

void Karte_ServFilter_CAM_Sheet::OnInitPage() {
    // Zeroing makes the records not valid and their item pointers null. This works only as long as
    // StreamInfo is a plain structure without members that need a constructor.
    for (int k = 0; k < 4; ++k)
        std::memset(&pairs_[std::size_t(k)], 0, sizeof(StreamInfo));
    currentOutput_ = 0;
    // The pages are created once; a later call finds the tabs in place and only resets their
    // state.
    if (tabs_->Count() == 0)
        for (int t = 0; t < 2; ++t) {
            pages_[t] = new Karte_ServFilter_CAM_Page;
            tabs_->AddOutput(pages_[t]);
            pages_[t]->SetCreated();
        }
    pages_[0]->inputIndex = 0;
    pages_[1]->inputIndex = 1;
    ShowCamLabels();
    // QTabWidget reports only real changes of the index, so the detour over tab 1 makes sure that
    // the switch to tab 0 is reported.
    tabs_->Tabs()->setCurrentIndex(1);
    tabs_->Tabs()->setCurrentIndex(0);
    newInfo_->hide();
    arrangement_->SetBold(true);
}

void Karte_ServFilter_CAM_Sheet::ShowCamLabels() {
    const bool streams = Card(currentUnit, currentSlot).cardType == 0xC4;
    // The splitter bit wins if both option bits are set. The cascade caption depends on the card
    // type, the splitter caption does not.
    if (Splitter()) {
        arrangement_->SetText(QStringLiteral("TS-Splitter: Input A"));
        arrangement_->show();
    } else if (Cascade()) {
        arrangement_->SetText(streams ? QStringLiteral("CAM-Cascade: Transport stream A")
                                      : QStringLiteral("CAM-Cascade: Output A"));
        arrangement_->show();
    } else {
        arrangement_->hide();
    }
    for (int t = 0; t < tabs_->Count(); ++t) {
        QString caption;
        if (Splitter() || Cascade())
            caption = QString::asprintf("CAM %d", t + 1);
        else
            caption = QString::asprintf(streams ? "Transport stream %X" : "Output %X", unsigned(t + 10));
        tabs_->Tabs()->setTabText(t, caption);
    }
}

// The order matters: copy the records, adapt them to the CAM arrangement, mark the stored
// selection, then build the trees. Marking earlier would be undone by the copies, and the trees
// take their ticks from the marks.
void Karte_ServFilter_CAM_Sheet::OnSetActive() {
    ShowCamLabels();
    for (int pair = 0; pair < 2; ++pair)
        for (int record = 0; record < 2; ++record) {
            Record(pair, record) = routing::g_streamInfo[pair][record];
            // The copied pointers do not belong to this page's trees, so they are dropped before
            // anything can use them.
            Record(pair, record).rootItem = nullptr;
            Forget(Record(pair, record));
        }
    // With the splitter both CAMs work on the same input. The services selected in either record
    // are merged into the first, index by index, and the result is copied back, so both tabs offer
    // the same list. An entry already selected in the first record is kept as it is.
    if (Splitter()) {
        StreamInfo& b = Record(1, 1);
        StreamInfo& a = Record(0, 0);
        for (int i = 0; i < b.Services(); ++i)
            if (b.services[i].selected && !a.services[i].selected) a.services[i] = b.services[i];
        b = a;
    }
    if (Cascade()) {
        // In a cascade the second CAM works on the same stream as the first. It gets its own copy,
        // so that the two tabs can hold different ticks.
        Record(1, 0) = Record(0, 0);
        pages_[1]->inputIndex = 0;
    } else {
        pages_[1]->inputIndex = 1;
    }
    applyCamSelection(0, 0, 0, 0);
    // Only the record index changes in a cascade; output and input still name the second block, so
    // CAM 2 keeps its own stored selection.
    applyCamSelection(Cascade() ? 0 : 1, 1, 1, 1);
    fillPages();
    tabs_->ShowRemembered();
    const int tab = tabIndex();
    currentOutput_ = tab == 1 && !Cascade() ? 1 : 0;
    // Noting the tab here keeps the next tick from treating it as a tab change.
    lastTabSeen = tab;
    fillCamTree(pages_[tab], tab);
}

int Karte_ServFilter_CAM_Sheet::OnKillActive() {
    StoreCamPages();
    cards::lastOutputTab = currentOutput_;
    return 1;
}

void Karte_ServFilter_CAM_Sheet::RequestStateUnknown() {
    // Pages do not exist before OnInitPage, hence the test. OnTimer serves only the front tab, so
    // the other one keeps its request until it is shown.
    for (Karte_ServFilter_CAM_Page* page : pages_)
        if (page) page->Raise(Karte_ServFilter_CAM_Page::kStateUnknown);
}

void Karte_ServFilter_CAM_Sheet::fillPages() {
    const int remembered = tabs_->Tabs()->currentIndex();
    // Bit 7 of the mode byte is the radio: 0x80 selects mode 2, a clear bit mode 1. StoreCamPages
    // writes it back in the same place.
    pages_[0]->SetMode((CamSelection(Ext(), 1, 1).mode >> 7) & 1);
    pages_[1]->SetMode((CamSelection(Ext(), 2, 2).mode >> 7) & 1);
    fillServiceTree(pages_[0], Record(0, 0), true);
    fillServiceTree(pages_[1], Cascade() ? Record(1, 0) : ownRecord(1), true);
    if (remembered >= 0) tabs_->Tabs()->setCurrentIndex(remembered);
}

// Writes from the record into the tree, the opposite direction of syncChecks. With rebuild the
// items are created anew; without it only texts, ticks and styles of existing items change, so the
// tree keeps its expanded branches.
void Karte_ServFilter_CAM_Sheet::fillServiceTree(Karte_ServFilter_CAM_Page* page, StreamInfo& record,
                                                 bool rebuild) {
    CTreeCtrlColor* tree = page->ServiceTree();
    page->filling = true;
    const bool blocked = tree->blockSignals(true);
    if (rebuild) tree->clear();
    if (!record.valid) {
        tree->clear();
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, QStringLiteral("No stream informations present!"));
        // The message line takes the item slot of the first service. syncChecks leaves at once on
        // such a record, so the line is never evaluated as a service.
        record.services[0].camItem = item;
        StyleCamItem(tree, item, true, false);
    } else {
        for (int s = 0; s < record.Services(); ++s) {
            OnlineServiceEntry& e = record.services[s];
            // The ticks of services not routed are cleared here, because storeCamSelection looks
            // at camSelected alone and would otherwise store them.
            if (!e.selected) {
                e.camSelected = 0;
                for (uint32_t p = 0; p < e.pidCount; ++p)
                    e.pids[p].camSelected = 0;
                continue;
            }
            if (rebuild) {
                e.camItem = new QTreeWidgetItem(tree);
                e.camItem->setFlags(e.camItem->flags() | Qt::ItemIsUserCheckable);
            }
            if (!e.camItem) continue;
            e.camItem->setText(0, ServiceText(e));
            e.camItem->setCheckState(0, e.camSelected ? Qt::Checked : Qt::Unchecked);
            for (uint32_t p = 0; p < e.pidCount; ++p) {
                OnlinePidEntry& x = e.pids[p];
                if (!ShownStream(x)) continue;
                if (rebuild) {
                    x.camItem = new QTreeWidgetItem(e.camItem);
                    x.camItem->setFlags(x.camItem->flags() | Qt::ItemIsUserCheckable);
                }
                if (!x.camItem) continue;
                x.camItem->setText(0, StreamText(x));
                x.camItem->setCheckState(0, x.camSelected && !x.blocked ? Qt::Checked : Qt::Unchecked);
                StyleCamItem(tree, x.camItem, x.scrambledPid, x.isNew);
            }
        }
    }
    // Restores the earlier state instead of switching signals on, so a caller that had blocked
    // them finds them still blocked.
    tree->blockSignals(blocked);
    page->filling = false;
    if (rebuild) {
        page->update();
        // A rebuild is not complete without a sync: the style of the service lines, the counters
        // and the tick of a partly chosen service are set there.
        page->Raise(Karte_ServFilter_CAM_Page::kSync);
    }
}

// Reads the ticks into the record and makes service and streams agree. A service tick that differs
// from camSelected was changed by the user and is passed to its shown streams. Otherwise the
// streams decide, and the service is ticked if at least one of them is. With three streams,
// unticking the service clears all three; ticking one stream again ticks the service and leaves
// the other two off.
void Karte_ServFilter_CAM_Sheet::syncChecks(Karte_ServFilter_CAM_Page* page, int tab) {
    StreamInfo& record = ownRecord(tab);
    if (!record.valid) return;
    CTreeCtrlColor* tree = page->ServiceTree();
    page->filling = true;
    const bool blocked = tree->blockSignals(true);
    for (int s = 0; s < record.Services(); ++s) {
        OnlineServiceEntry& e = record.services[s];
        if (!e.selected || !e.camItem) continue;
        const bool tick = Checked(e.camItem);
        const bool changed = tick != bool(e.camSelected);
        if (changed) e.camSelected = tick;
        bool any = false;
        for (uint32_t p = 0; p < e.pidCount; ++p) {
            OnlinePidEntry& x = e.pids[p];
            if (!ShownStream(x) || !x.camItem) continue;
            if (changed) {
                x.camSelected = tick;
                x.camItem->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
            } else {
                x.camSelected = Checked(x.camItem);
            }
            any = any || x.camSelected;
            StyleCamItem(tree, x.camItem, x.scrambledPid && !x.blocked, x.isNew);
        }
        e.camSelected = any;
        e.camItem->setCheckState(0, any ? Qt::Checked : Qt::Unchecked);
        StyleCamItem(tree, e.camItem, e.scrambled, e.hasNewPids || e.serviceMark);
    }
    tree->blockSignals(blocked);
    page->filling = false;
    // Counted anew after the ticks are settled. Streams of type kTypeNotRunning can be ticked but
    // are not counted as PIDs.
    int services = 0, pids = 0;
    for (int s = 0; s < record.Services(); ++s) {
        const OnlineServiceEntry& e = record.services[s];
        if (!e.selected) continue;
        if (e.camSelected) ++services;
        for (uint32_t p = 0; p < e.pidCount; ++p)
            if (e.pids[p].camSelected && Listed(e.pids[p].type) && e.pids[p].type != routing::kTypeNotRunning)
                ++pids;
    }
    page->ServiceCount()->SetText(QString::asprintf("%d Services", services));
    page->PidCount()->SetText(QString::asprintf("%d PIDs", pids));
    tree->viewport()->update();
}

// Lists what goes through the CAM, from both records of the pair. The limit of 128 services covers
// both together, the limit of 128 streams holds for each service.
void Karte_ServFilter_CAM_Sheet::fillCamTree(Karte_ServFilter_CAM_Page* page, int pair) {
    CTreeCtrlColor* tree = page->CamTree();
    tree->clear();
    int nodes = 0;
    for (int r = 0; r < 2; ++r) {
        const StreamInfo& record = Record(pair, r);
        for (int s = 0; s < record.Services() && nodes < kCamTreeServices; ++s) {
            const OnlineServiceEntry& e = record.services[s];
            if (!e.selected || !e.camSelected) continue;
            auto* node = new QTreeWidgetItem(tree);
            ++nodes;
            node->setText(0, ServiceText(e));
            // The item carries the service id valid at the output, so the new one if the service
            // is remapped.
            node->setData(0, Qt::UserRole, int(e.sidRemapped ? e.newSid : e.sid));
            tree->SetItemBold(node, true);
            int items = 0;
            for (uint32_t p = 0; p < e.pidCount && items < 128; ++p) {
                const OnlinePidEntry& x = e.pids[p];
                // A stream must be routed, ticked and not blocked to be listed, so a ticked
                // service can appear here with fewer lines than in the service tree.
                if (!Listed(x.type) || !x.selected || !x.camSelected || x.blocked) continue;
                auto* item = new QTreeWidgetItem(node);
                ++items;
                item->setText(0, StreamText(x));
                tree->SetItemColor(item, x.camDescrambled ? kRed : kGreen);
                tree->SetItemBold(item, true);
            }
            node->setExpanded(true);
        }
    }
}

// Turns a selection block into marks in the record, the reverse of storeCamSelection. Services are
// found by their original sid, not the remapped one, and marks from before are cleared first.
// Services in the block that the record lacks are passed over.
void Karte_ServFilter_CAM_Sheet::applyCamSelection(int recordIndex, int output, int input, int pair) {
    StreamInfo& record = Record(pair, recordIndex);
    if (!record.valid) return;
    const CamServiceTable& block = CamSelection(Ext(), output + 1, input + 1);
    const int entries = Clamped(block.count);
    for (int s = 0; s < record.Services(); ++s) {
        OnlineServiceEntry& e = record.services[s];
        e.camSelected = 0;
        for (uint32_t p = 0; p < e.pidCount; ++p)
            e.pids[p].camSelected = 0;
        for (int k = 0; k < entries; ++k) {
            const CamService& entry = block.services[k];
            if (entry.serviceId != e.sid) continue;
            const int pidCount = Clamped(entry.flags);
            // A stream count of 0 stands for the whole service, so streams added to it later are
            // included as well.
            if (pidCount == 0) {
                e.camSelected = 1;
                for (uint32_t p = 0; p < e.pidCount; ++p)
                    e.pids[p].camSelected = 1;
                continue;
            }
            for (uint32_t p = 0; p < e.pidCount; ++p)
                for (int c = 0; c < pidCount; ++c)
                    if (SameStream(e.pids[p], entry.components[c])) e.pids[p].camSelected = 1;
        }
    }
}

int Karte_ServFilter_CAM_Sheet::StoreCamPages() {
    CamServiceTable& cam1 = CamSelection(Ext(), 1, 1);
    CamServiceTable& cam2 = CamSelection(Ext(), 2, 2);
    // Only bit 7 belongs to the radio; the other seven bits of the mode byte are kept.
    cam1.mode = uint8_t((cam1.mode & 0x7F) | (pages_[0]->Mode() ? 0x80 : 0));
    cam2.mode = uint8_t((cam2.mode & 0x7F) | (pages_[1]->Mode() ? 0x80 : 0));
    // The list is rebuilt aside: a CAM without stream information keeps the
    // entries it had.
    uint8_t list[kCamInfoSize] = {};
    // The counter runs on through both calls, so the entries of CAM 2 follow those of CAM 1. The
    // copy back must wait until both are done, since a call without valid stream information still
    // reads the old list.
    infoEntries_ = 0;
    storeCamSelection(0, 0, 0, 0, list);
    storeCamSelection(Cascade() ? 0 : 1, 1, 1, 1, list);
    std::memcpy(Ext().camInfo, list, kCamInfoSize);
    return 1;
}

int Karte_ServFilter_CAM_Sheet::storeCamSelection(int recordIndex, int output, int input, int pair,
                                                  uint8_t* list) {
    // Input in the high byte, output in the low byte: 0x0000 for CAM 1 and 0x0101 for CAM 2.
    const uint16_t position = uint16_t((input << 8) | output);
    const StreamInfo& record = Record(pair, recordIndex);
    if (!record.valid) {
        for (int k = 0; k < kInfoEntries && infoEntries_ < kInfoEntries; ++k) {
            const uint8_t* old = Ext().camInfo + k * kInfoEntrySize;
            // An empty entry would read as position 0 and be taken for one of CAM 1, so entries of
            // zeros only are sorted out first.
            const bool unused = std::all_of(old, old + kInfoEntrySize, [](uint8_t b) { return b == 0; });
            if (unused || Word(old) != position) continue;
            std::memcpy(list + infoEntries_++ * kInfoEntrySize, old, kInfoEntrySize);
        }
        // The selection block is left as it was, so a choice made earlier survives a visit without
        // stream information.
        return 0;
    }
    CamServiceTable& block = CamSelection(Ext(), output + 1, input + 1);
    block.count = 0;
    for (int s = 0; s < record.Services(); ++s) {
        const OnlineServiceEntry& e = record.services[s];
        int listed = 0, chosen = 0;
        for (uint32_t p = 0; p < e.pidCount; ++p)
            if (Listed(e.pids[p].type)) {
                ++listed;
                if (e.pids[p].camSelected) ++chosen;
            }
        // With three listed streams, three ticks store the service with a stream count of 0, while
        // two ticks store two components and a count of 2. applyCamSelection depends on this
        // difference.
        const bool all = listed > 0 && chosen == listed;
        if (chosen == 0) continue;
        // The block holds 32 services of 32 streams each.
        if (block.count >= kMaxCamServices) break;
        block.value2 = record.tsId;
        block.value4 = record.onId;
        CamService& entry = block.services[block.count];
        std::memset(&entry, 0, sizeof entry);
        entry.serviceId = e.sid;
        // When the list is full the service still goes into the selection block; only its line in
        // the project's list is missing.
        if (infoEntries_ < kInfoEntries) {
            uint8_t* to = list + infoEntries_++ * kInfoEntrySize;
            SetWord(to, position);
            SetWord(to + 4, record.tsId);
            SetWord(to + 6, record.onId);
            SetWord(to + 8, e.sid);
            // At most 32 bytes from offset 10 end at 42, so the last two bytes of the entry stay
            // zero and end the name.
            std::memcpy(to + 10, e.name, std::min<size_t>(strnlen(e.name, sizeof e.name), 32));
        }
        if (!all) {
            int m = 0;
            for (uint32_t p = 0; p < e.pidCount && m < kMaxServiceComponents; ++p) {
                const OnlinePidEntry& x = e.pids[p];
                if (!Listed(x.type) || !x.camSelected) continue;
                CamComponent& c = entry.components[m++];
                c.field = x.type;
                c.value = x.pid;
                c.byte = x.ordinal;
                std::memcpy(c.four, x.language, 4);
            }
            entry.flags = uint8_t(m);
        }
        ++block.count;
    }
    return 1;
}

void Karte_ServFilter_CAM_Sheet::readCamState(Karte_ServFilter_CAM_Page* page, int tab) {
    const int n = tab + 1;
    StreamInfo& record = ownRecord(tab);
    if (!record.valid) return;
    // If the transfer fails, lamps and stream marks keep their last state.
    if (bus::TransferTlvMessage(currentUnit, currentSlot, bus::kTlvRead, kQueryMessage, 136, n, n) != 0)
        return;
    const OnlineCamState& state = g_online.camState[n - 1];
    const int entries = Clamped(state.count);
    for (int s = 0; s < record.Services(); ++s) {
        OnlineServiceEntry& e = record.services[s];
        for (uint32_t p = 0; p < e.pidCount; ++p)
            e.pids[p].camDescrambled = 0;
        for (int k = 0; k < entries; ++k) {
            const CamService& entry = state.services[k];
            if (entry.serviceId != e.sid) continue;
            // Here a count of 0 marks no streams, unlike in the selection blocks, where it means
            // the whole service.
            const int pidCount = Clamped(entry.flags);
            for (uint32_t p = 0; p < e.pidCount; ++p)
                for (int c = 0; c < pidCount; ++c)
                    if ((entry.components[c].value & 0x4000) && SameStream(e.pids[p], entry.components[c]))
                        e.pids[p].camDescrambled = 1;
        }
    }
    page->SetLamp(0, (state.mode & 0x40) ? 268 : 267);
    page->SetLamp(1, (state.mode & 0x20) ? 268 : 267);
    // This bit counts the other way round from the two above: set gives red, clear gives green.
    page->SetLamp(2, (state.mode & 0x10) ? 267 : 268);
}

void Karte_ServFilter_CAM_Sheet::clearCamState(Karte_ServFilter_CAM_Page* page, int tab) {
    // Clears the three bits behind the lamps, 0x40, 0x20 and 0x10, so that the stored state agrees
    // with the grey display.
    g_online.camState[tab].mode &= uint8_t(~0x70);
    for (int k = 0; k < 3; ++k)
        page->SetLamp(k, 269);
}

void Karte_ServFilter_CAM_Sheet::OnTimer() {
    // The timer can run before OnInitPage has created the pages.
    if (!pages_[0]) return;
    // A device sequence of the sheet is running: its waits let timers through.
    if (auto* dialog = qobject_cast<CardDialogBase*>(window()); dialog && dialog->Runner().Running()) return;
    if (sheetBusy && sheetBusy()) return;
    // 1.
    const int tab = tabIndex();
    Karte_ServFilter_CAM_Page* page = pages_[tab];
    if (tab == 1) {
        // Set on each tick because ownRecord depends on it, and the cascade option can change
        // while the page exists.
        page->inputIndex = Cascade() ? 0 : 1;
        currentOutput_ = Cascade() ? 0 : 1;
    } else {
        currentOutput_ = 0;
    }
    // 2.
    if (tabs_->isVisible()) cards::lastOutputTab = currentOutput_;
    // 3.
    if (tab != lastTabSeen) {
        lastTabSeen = tab;
        page->Raise(Karte_ServFilter_CAM_Page::kRefresh);
        page->Raise(Karte_ServFilter_CAM_Page::kSync);
    }
    // 4.
    CTreeCtrlColor* tree = page->ServiceTree();
    const QPoint at = tree->viewport()->mapFromGlobal(QCursor::pos());
    // The selection lasts only while the mouse is over an item of the tree.
    if (!(tree->viewport()->rect().contains(at) && tree->itemAt(at))) tree->clearSelection();
    // 5.
    if (page->Take(Karte_ServFilter_CAM_Page::kRefresh)) {
        fillServiceTree(page, ownRecord(tab), false);
        fillCamTree(page, tab);
    }
    // 6.
    if (page->Take(Karte_ServFilter_CAM_Page::kSync)) {
        syncChecks(page, tab);
        fillCamTree(page, tab);
    }
    // 7.
    if (reentry) return;
    reentry = true;
    // Served before kReadState, so that a fresh reading in the same tick replaces the grey lamps.
    // Both raise kSync, which the next tick uses to redraw the CAM tree.
    if (page->Take(Karte_ServFilter_CAM_Page::kStateUnknown)) {
        clearCamState(page, tab);
        page->Raise(Karte_ServFilter_CAM_Page::kSync);
    }
    if (page->Take(Karte_ServFilter_CAM_Page::kReadState)) {
        readCamState(page, tab);
        page->Raise(Karte_ServFilter_CAM_Page::kSync);
    }
    reentry = false;
}
