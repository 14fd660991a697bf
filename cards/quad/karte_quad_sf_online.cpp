/*
 * Reads which services and streams the card's four inputs carry, lets the user tick the services
 * an output passes, and measures their data rates. The results lie in sixteen records, one for
 * each output and input. Ticks are kept in the service filter tables of the card record, so a new
 * read can wipe the records and load the selection again. The routing pages only raise flags;
 * serve works them off in a fixed order for the active page. Reading, the watch for new
 * information and the measurement all talk to the card, and inDevicePart_ keeps one from starting
 * inside another.
 */
#include "cards/quad/karte_quad_sf_online.h"

#include "cards/quad/quad_sf_fields.h"
#include "cards/routing/online_routing.h"
#include "cards/stream_tree_style.h"
#include "link/send_telegram.h"
#include "link/tlv_transfer.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/exchange_journal.h"
#include "project/import_folder.h"
#include "project/online_tables.h"
#include "project/project_state.h"
#include "project/stream_texts.h"
#include "project/unit_status.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"
#include "widgets/tree_ctrl_color.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

using namespace project;
using namespace quad_sf;
using routing::Checked;
using routing::SetChecked;

// Shared by all instances, so the next export starts in the folder of the last successful one,
// even from another card's page.
QString Karte_Quad_SF_Online::lastExportPath;

namespace {

constexpr int kStatusMessage = 2;
const char* const kChannelCaption[4] = {"Channel A1", "Channel A2", "Channel B1", "Channel B2"};

int Unit() {
    return currentUnit;
}
int Slot() {
    return currentSlot;
}

// The length is bounded by kNameChars because a name that fills the field has no terminator.
QString NameOf(const StreamInfoService& s) {
    return platform::FromCp1252(s.name, kNameChars);
}

double Mbps(uint64_t bits) {
    return double(bits) / 1000000.0;
}

// The output's constellation byte and symbol rate in kBd (packed BCD, low
// digits first).
void OutputModulation(int o, uint8_t& constellation, int& kBd) {
    // Outputs A1 and A2 lie in the card record with the constellation just before the rate; B1 and
    // B2 lie in the extended record with the constellation just after it. In both places the low
    // rate byte comes first, so 0x00 0x69 reads as 6900 kBd.
    const uint8_t* r = R();
    const uint8_t* e = E();
    const uint8_t* bcd;
    switch (o) {
    case 0:
        constellation = r[43];
        bcd = r + 44;
        break;
    case 1:
        constellation = r[845];
        bcd = r + 846;
        break;
    default: {
        const std::size_t base = o == 2 ? 305374 : 305380;
        constellation = e[base + 2];
        bcd = e + base;
        break;
    }
    }
    kBd = BcdBytesToInt(bcd[1], bcd[0]);
}

} // namespace

// The signal handlers only set flags and leave the work to Karte_Quad_SF_Online::serve. That way
// no tree is rebuilt while it is still delivering its own signal.
Karte_Quad_SF_Online_Routing::Karte_Quad_SF_Online_Routing(QWidget* parent) : CardPage(258, parent) {
    auto* layout = new QHBoxLayout(this);
    serviceGroup = Numbered(new QGroupBox(QStringLiteral("Service selection"), this), 1986);
    auto* left = new QVBoxLayout(serviceGroup);
    serviceTree = Numbered(new CTreeCtrlColor(serviceGroup), 1785);
    serviceTree->setHeaderHidden(true);
    serviceTree->setAccessibleName(QStringLiteral("Service selection"));
    // A click on a box selects its item too, so that Space then toggles that item.
    serviceTree->SetTogglesOnBoxClick(true);
    left->addWidget(serviceTree);
    measure = Numbered(new QCheckBox(QStringLiteral("Data rate measurement"), serviceGroup), 2477);
    left->addWidget(measure);
    layout->addWidget(serviceGroup, 3);

    auto* outputGroup = new QGroupBox(QStringLiteral("Output stream"), this);
    auto* right = new QVBoxLayout(outputGroup);
    outputTree = Numbered(new CTreeCtrlColor(outputGroup), 1786);
    outputTree->setHeaderHidden(true);
    outputTree->setAccessibleName(QStringLiteral("Output stream"));
    right->addWidget(outputTree);
    conflict = Numbered(new CLabel(QStringLiteral(">>> PID-Conflict! <<<"), outputGroup), 1909);
    conflict->SetBold(true);
    conflict->SetTextColor(QColor(255, 0, 0));
    conflict->setVisible(false);
    allowed = Numbered(new CLabel(QStringLiteral("Allowed:"), outputGroup), 2474);
    reserve = Numbered(new CLabel(QStringLiteral("Reserve: < *.* MBps"), outputGroup), 2475);
    overflow = Numbered(new CLabel(QStringLiteral(">>> Overflow! <<<"), outputGroup), 2476);
    for (CLabel* l : {allowed, reserve, overflow})
        l->SetBold(true);
    auto* labels = new QHBoxLayout;
    labels->addWidget(allowed);
    labels->addWidget(reserve);
    labels->addWidget(overflow);
    right->addWidget(conflict);
    right->addLayout(labels);
    layout->addWidget(outputGroup, 2);

    // itemChanged also fires when the code sets texts or ticks. The loading flag keeps those
    // changes from looking like clicks, which would make each refill ask for another one.
    connect(serviceTree, &QTreeWidget::itemChanged, this, [this] {
        if (!loading) treeChanged = true;
    });
    connect(serviceTree, &QTreeWidget::itemClicked, this, [this] {
        if (!loading) treeChanged = true;
    });
    connect(measure, &QCheckBox::clicked, this, [this] { checkboxChanged = true; });
    auto* exportKey = new QShortcut(QKeySequence(QStringLiteral("Alt+E")), this);
    // All four pages register the same key. Limiting it to the page that holds the focus keeps the
    // shortcut unambiguous.
    exportKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(exportKey, &QShortcut::activated, this, [this] { exportRequested = true; });
}

// Sixteen records hold four outputs with four inputs each; the four previous ones keep the last
// read of output A1 for the comparison in markNew. Each output page is tied to the input of its
// own number.
Karte_Quad_SF_Online::Karte_Quad_SF_Online(QWidget* parent)
    : CardPage(257, parent), records_(new StreamInfoRecord[16]), previous_(new StreamInfoRecord[4]) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    read_ = Numbered(new QPushButton(QStringLiteral("&Read stream information"), this), 1783);
    progress_ = Numbered(new QLabel(this), 1884);
    newInfo_ = Numbered(new CLabel(QStringLiteral("There are new service information!"), this), 1885);
    newInfo_->SetBold(true);
    newInfo_->SetTextColor(QColor(255, 0, 0));
    newInfo_->setVisible(false);
    top->addWidget(read_);
    top->addWidget(progress_, 1);
    top->addWidget(newInfo_);
    layout->addLayout(top);
    host_ = new cards::OutputTabHost(this);
    layout->addWidget(host_, 1);
    const char* titles[4] = {"Output A1", "Output A2", "Output B1", "Output B2"};
    for (int n = 0; n < 4; ++n) {
        routing_[n] = new Karte_Quad_SF_Online_Routing;
        routing_[n]->input = n;
        host_->AddOutput(routing_[n]);
        host_->Tabs()->setTabText(n, QString::fromLatin1(titles[n]));
        routing_[n]->SetCreated();
    }
    host_->serve = [this](cards::CardPage* page) { serve(page); };
    pollTimer_ = new QTimer(this);
    pollTimer_->setObjectName(QStringLiteral("timer119"));
    // This timer starts after the first complete read. The measuring timer runs only while the
    // measurement box is ticked.
    pollTimer_->setInterval(10000);
    connect(pollTimer_, &QTimer::timeout, this, &Karte_Quad_SF_Online::PollNewStreamInfo);
    measureTimer_ = new QTimer(this);
    measureTimer_->setObjectName(QStringLiteral("timer114"));
    measureTimer_->setInterval(1500);
    connect(measureTimer_, &QTimer::timeout, this, &Karte_Quad_SF_Online::OnMeasureTimer);
    connect(read_, &QPushButton::clicked, this, &Karte_Quad_SF_Online::OnReadStreamInfo);
}

Karte_Quad_SF_Online::~Karte_Quad_SF_Online() = default;

// True while this page talks to the card or the sheet reports that it does. The sheet's callback
// is optional.
bool Karte_Quad_SF_Online::deviceBusy() const {
    return inDevicePart_ || (sheetBusy && sheetBusy());
}

// Records lie output by output: output 2 with input 3 is index 11.
StreamInfoRecord& Karte_Quad_SF_Online::Record(int output, int input) {
    return records_[std::size_t(4 * output + input)];
}

// Forgets everything read for the previous card. The tree items the old records pointed to are
// removed when OnSetActive rebuilds the trees.
void Karte_Quad_SF_Online::OnInitPage() {
    for (int k = 0; k < 16; ++k)
        records_[std::size_t(k)] = StreamInfoRecord{};
    streamInfoRead = pollingArmed = measuring = listsToSend = ratesValid = false;
    std::memset(reported_, 0, sizeof reported_);
}

void Karte_Quad_SF_Online::rebuildInputTrees() {
    for (int n = 0; n < 4; ++n)
        fillServiceTree(routing_[n], n, true);
}

// The selections are loaded before the trees are built because the trees show the ticks held in
// the records. Only the visible output tree is filled here; pageSwitched makes serve build the
// trees of another page when it comes to the front.
void Karte_Quad_SF_Online::OnSetActive() {
    LoadOnlineSelections();
    rebuildInputTrees();
    host_->ShowRemembered();
    const bool measurable = OnlineType(Type());
    for (Karte_Quad_SF_Online_Routing* page : routing_) {
        page->measure->setVisible(measurable);
        if (!measurable || !ratesValid)
            for (QWidget* w : std::initializer_list<QWidget*>{page->allowed, page->reserve, page->overflow})
                w->setVisible(false);
    }
    currentOutput_ = host_->Active();
    if (currentOutput_ >= 0) fillOutputTree(routing_[currentOutput_], currentOutput_, true);
    for (Karte_Quad_SF_Online_Routing* page : routing_)
        page->pageSwitched = true;
    if (streamInfoRead) pollingArmed = true;
}

// The poll timer keeps running, but PollNewStreamInfo returns at once while it is not armed.
// OnSetActive arms it again if stream information has been read.
int Karte_Quad_SF_Online::OnKillActive() {
    pollingArmed = false;
    StoreOnlineSelections();
    return 1;
}

// The card's answer for one input (in the link's table of output 1) into
// output A1's record, bounded by the record's tables.
void Karte_Quad_SF_Online::takeStreamInfo(int i) {
    // The record is emptied first, which also drops its tree pointers and ticks. It becomes valid
    // only if bit 0 of the flags is set and bit 1 is clear; otherwise just the flags are kept.
    const OnlineStreamInfo& src = g_online.streamInfo[i];
    StreamInfoRecord& r = Record(0, i);
    r = StreamInfoRecord{};
    r.flags = src.flags;
    if (!(src.flags & 0x01) || (src.flags & 0x02)) return;
    r.valid = 1;
    r.tsId = src.tsId;
    r.onId = src.onId;
    r.caCount = int(std::min<uint32_t>(src.emmCount, kCaEntries));
    for (int k = 0; k < r.caCount; ++k) {
        r.ca[k][0] = src.emm[k][0];
        r.ca[k][1] = src.emm[k][1];
    }
    // One more than kServices is let through on purpose: readStreamInfo takes that count as an
    // answer not yet finished. The loop below goes by Services() instead.
    r.serviceCount = int(std::min<uint32_t>(src.serviceCount, kServices + 1));
    for (int k = 0; k < r.Services(); ++k) {
        const OnlineService& s = src.services[k];
        StreamInfoService& d = r.services[k];
        // Copies at most kNameChars bytes and adds no terminator; the record was zeroed above, so
        // the rest of the field is already 0.
        std::memcpy(d.name, s.name, std::min<std::size_t>(qstrnlen(s.name, sizeof s.name), kNameChars));
        d.serviceId = s.serviceId;
        d.serviceType = s.serviceType;
        d.scrambled = s.scrambled ? 1 : 0;
        d.streamCount = int(std::min<uint32_t>(s.streamCount, kStreams));
        for (int m = 0; m < d.streamCount; ++m) {
            const OnlineStreamEntry& e = s.streams[m];
            StreamInfoPid& p = d.streams[m];
            p.type = e.streamType;
            p.index = e.index;
            // A PID has 13 bits, so anything above them in the card's value is cut off.
            p.pid = uint16_t(e.pid & 0x1FFF);
            p.caSystemId = e.caSystemId;
            std::memcpy(p.language, e.language, 3);
            p.scrambled = e.scrambled ? 1 : 0;
        }
    }
}

void Karte_Quad_SF_Online::OnReadStreamInfo() {
    if (deviceBusy()) return;
    // The watch and the measurement wait while the read runs.
    inDevicePart_ = true;
    readStreamInfo();
    inDevicePart_ = false;
}

// Reads all inputs into the records of output A1, then copies them to the other outputs. The outer
// loop is one attempt, repeated if the user asks for it; the inner loop polls until every input is
// done or the time is up.
void Karte_Quad_SF_Online::readStreamInfo() {
    // The ticks must go to the filter tables before the read, since takeStreamInfo wipes them from
    // the records. OnSetActive at the end loads them again.
    StoreOnlineSelections();
    newInfo_->setVisible(false);
    const bool reread = streamInfoRead;
    if (reread)
        for (int i = 0; i < 4; ++i)
            previous_[std::size_t(i)] = Record(0, i);
    const int unit = Unit(), slot = Slot();
    // The card identifies itself again first, because its version decides whether the extended
    // stream information is used.
    uint8_t* ident = &g_project.unitIdent[unit].cards[slot].cardType;
    if (bus::SendTelegram(0xE6, unit, slot, ident, Header().busAddress[unit]) != bus::kResultOk) {
        progress_->clear();
        return;
    }
    extendedStreamInfo = g_project.unitIdent[unit].cards[slot].cardVersion > 20 ? 1 : 0;
    for (;;) {
        progress_->setText(QStringLiteral("Reading of service information..."));
        QElapsedTimer clock;
        clock.start();
        bool done[4] = {};
        if (settleMs) bus::WaitInterruptible(3000);
        for (;;) {
            // Message 2 refreshes the status bytes tested below, so it has to be read anew in each
            // round.
            if (bus::TransferTlvMessage(unit, slot, bus::kTlvRead, kStatusMessage, 2, 0, 0) != 0) {
                progress_->clear();
                return;
            }
            for (int i = 0; i < 4; ++i) {
                if (done[i]) continue;
                // An input whose frontend is off has nothing to deliver and counts as done;
                // otherwise each read would run into the time limit.
                if (!(EWord(ModeWord(i)) & 0x01)) {
                    done[i] = true;
                    continue;
                }
                if (unit_status::StatusByte(unit, slot, i) & 0x02) {
                    Record(0, i) = StreamInfoRecord{};
                    platform::MessageBox(QStringLiteral("No Input signal!"),
                                         QString::fromLatin1(kChannelCaption[i]),
                                         platform::MB_OK | platform::MB_ICONWARNING);
                    // Marks the state as already told, so that the watch does not announce the
                    // same input again.
                    reported_[i] |= 0x80;
                    done[i] = true;
                    continue;
                }
                if (bus::TransferTlvMessage(unit, slot, bus::kTlvRead, kStatusMessage, 65, 0, i + 1) != 0) {
                    progress_->clear();
                    return;
                }
                takeStreamInfo(i);
                const OnlineStreamInfo& src = g_online.streamInfo[i];
                // An input is finished once its information is complete and its count is not the
                // unfinished value. Until then it is read again in the next round, a second later.
                done[i] = (src.flags & 0x01) && !(src.flags & 0x02) && src.serviceCount != kServices + 1;
            }
            if (done[0] && done[1] && done[2] && done[3]) break;
            // The limit is five seconds plus the settling time, both scaled. With settleMs at 0
            // and a scale of 1 the polling stops after 5000 ms.
            if (clock.elapsed() >= qint64((settleMs + 5000) * platform::WaitScale())) break;
            bus::WaitInterruptible(1000);
        }
        // Only the first attempt allows for settling; a retry starts polling at once.
        settleMs = 0;
        QString missing;
        // Input 2 gives "Channel B1" and input 3 "Channel B2", from i % 2 + 1.
        for (int i = 0; i < 4; ++i)
            if (!done[i]) missing += QString::asprintf(i < 2 ? "Channel A%d\n" : "Channel B%d\n", i % 2 + 1);
        if (missing.isEmpty()) break;
        if (!routing::AskRetryReading("service information", missing, platform::MB_ICONQUESTION)) break;
    }
    // Marking comes before the copy below, so that the marks reach all four outputs. A first read
    // has nothing to compare with and marks nothing.
    if (reread) markNew();
    for (int o = 1; o < 4; ++o)
        for (int i = 0; i < 4; ++i)
            Record(o, i) = Record(0, i);
    streamInfoRead = true;
    pollingArmed = true;
    // The new records have no tree items yet. Activating the page again loads the ticks and builds
    // the trees from them.
    OnSetActive();
    pollTimer_->start();
    progress_->clear();
}

// Compares the new read with the previous one, matching services by their identity and streams by
// PID. If a service had PIDs 100 and 101 and now has 100 and 102, stream 102 and the service are
// marked. A service without a predecessor stays unmarked.
void Karte_Quad_SF_Online::markNew() {
    for (int i = 0; i < 4; ++i) {
        const StreamInfoRecord& old = previous_[std::size_t(i)];
        StreamInfoRecord& now = Record(0, i);
        for (int k = 0; k < now.Services(); ++k) {
            StreamInfoService& s = now.services[k];
            const StreamInfoService* before = nullptr;
            for (int m = 0; m < old.Services() && !before; ++m)
                if (old.services[m].serviceId == s.serviceId) before = &old.services[m];
            s.isNew = 0;
            if (!before) continue;
            for (int n = 0; n < s.streamCount; ++n) {
                bool known = false;
                for (int m = 0; m < before->streamCount; ++m)
                    known = known || before->streams[m].pid == s.streams[n].pid;
                s.streams[n].isNew = known ? 0 : 1;
                s.isNew |= s.streams[n].isNew;
            }
        }
    }
}

QString Karte_Quad_SF_Online::streamText(const StreamInfoPid& p) const {
    const char* language = p.language[0] ? p.language : nullptr;
    return FormatStreamEntry(p.type, p.pid, p.remap, p.newPid, ratesValid ? 1 : 0, float(Mbps(p.rate)),
                             p.caSystemId, language);
}

QString Karte_Quad_SF_Online::serviceText(const StreamInfoService& s, bool withRate) const {
    return routing::ServiceLine(-1, s.serviceId, s.sidRemap, s.newServiceId, withRate, Mbps(s.rate), "Mbps",
                                NameOf(s));
}

// Only ECM streams can be blocked, by their CA system. A blocked stream keeps its check value but
// is shown unticked and left out of the output.
bool Karte_Quad_SF_Online::blockedEcm(int o, int i, const StreamInfoPid& stream) const {
    return stream.type == kStreamTypeEcm && routing::EcmBlocked(o, i, stream.caSystemId);
}

// Draws the input's services and streams from the record. With rebuild the tree is emptied and
// made anew; without it the existing items get new texts and ticks, so that a running measurement
// does not collapse what the user has opened.
void Karte_Quad_SF_Online::fillServiceTree(Karte_Quad_SF_Online_Routing* page, int o, bool rebuild) {
    CTreeCtrlColor* tree = page->serviceTree;
    const int i = page->input;
    StreamInfoRecord& r = Record(o, i);
    page->loading = true;
    if (rebuild) {
        tree->clear();
        r.root = nullptr;
        // clear() has deleted the items, so every pointer to them must go, including those in
        // entries beyond the present service count.
        for (StreamInfoService& s : r.services) {
            s.item = nullptr;
            for (StreamInfoPid& p : s.streams)
                p.item = nullptr;
        }
    }
    if (!r.valid) {
        page->loading = false;
        return;
    }
    const QString rootText = routing::StreamRootText(r.tsId, r.onId, ratesValid, Mbps(r.rate));
    if (!r.root) {
        r.root = new QTreeWidgetItem(tree);
        r.root->setFlags(r.root->flags() | Qt::ItemIsUserCheckable);
    }
    r.root->setText(0, rootText);
    SetChecked(r.root, r.rootCheck);
    for (int k = 0; k < r.Services(); ++k) {
        StreamInfoService& s = r.services[k];
        if (!s.item) {
            s.item = new QTreeWidgetItem(r.root);
            s.item->setFlags(s.item->flags() | Qt::ItemIsUserCheckable);
        }
        s.item->setText(0, serviceText(s, ratesValid));
        SetChecked(s.item, s.check);
        for (int m = 0; m < s.streamCount; ++m) {
            StreamInfoPid& p = s.streams[m];
            if (!p.item) {
                p.item = new QTreeWidgetItem(s.item);
                p.item->setFlags(p.item->flags() | Qt::ItemIsUserCheckable);
            }
            p.item->setText(0, streamText(p));
            if (p.type == kStreamTypeEcm && s.check) p.blocked = blockedEcm(o, i, p) ? 1 : 0;
            SetChecked(p.item, p.check && !p.blocked);
            cards::StyleTreeItem(tree, p.item, p.check && !p.blocked, p.isNew, false, false, false);
        }
        bool partial = false;
        // A service is drawn as partial if a stream is remapped or its tick differs from the
        // service's. A ticked service with one blocked ECM is thus partial.
        for (int m = 0; m < s.streamCount; ++m)
            partial = partial || s.streams[m].remap ||
                      (s.streams[m].check && !s.streams[m].blocked) != bool(s.check);
        cards::StyleTreeItem(tree, s.item, s.check, s.isNew, false, partial, false);
    }
    cards::StyleTreeItem(tree, r.root, true, false, false, false, false);
    if (rebuild) {
        r.root->setExpanded(true);
        // Makes serve run applyServiceTreeClicks and redraw the output tree after a rebuild. serve
        // handles pageSwitched before treeChanged, so this happens in the same pass.
        page->treeChanged = true;
    }
    page->loading = false;
}

// Compares the ticks in the tree with those in the record to find out what was clicked, then makes
// the record and the tree agree again. A click on the root decides for all services, a click on a
// service for all its streams.
void Karte_Quad_SF_Online::applyServiceTreeClicks(Karte_Quad_SF_Online_Routing* page, int o) {
    const int i = page->input;
    StreamInfoRecord& r = Record(o, i);
    if (!r.root) return;
    CTreeCtrlColor* tree = page->serviceTree;
    page->loading = true;
    uint32_t manual;
    // If the four bytes of manual identities are all zero, the output takes TS-ID and ON-ID from
    // its input. Otherwise the identities already stored are left alone.
    std::memcpy(&manual, E() + OutputIds(o), 4);
    if (manual == 0) {
        SetEWord(OutputIds(o) + 4, r.tsId);
        SetEWord(OutputIds(o) + 6, r.onId);
    }
    const int rootNow = Checked(r.root) ? 1 : 0;
    const bool rootToggled = rootNow != r.rootCheck;
    r.rootCheck = rootNow;
    cards::StyleTreeItem(tree, r.root, true, false, false, false, true);
    for (int k = 0; k < r.Services(); ++k) {
        StreamInfoService& s = r.services[k];
        bool serviceToggled = false;
        // When the root changed, the services' own ticks are not read, because they still show the
        // state before the click.
        if (rootToggled) {
            serviceToggled = s.check != r.rootCheck;
            s.check = r.rootCheck;
        } else {
            const int now = Checked(s.item) ? 1 : 0;
            if (s.check && !now) {
                bool remapped = false;
                for (int m = 0; m < s.streamCount; ++m)
                    remapped = remapped || s.streams[m].remap;
                // Whatever the answer, the streams below lose their remap marks.
                if (remapped) routing::AskDeletePidRemappings(0);
            }
            serviceToggled = now != s.check;
            s.check = now;
        }
        if (!s.check && s.sidRemap) s.sidRemap = 0;
        if (s.item) s.item->setText(0, serviceText(s, ratesValid));
        SetChecked(s.item, s.check);
        bool partial = false;
        bool refused = false;
        for (int m = 0; m < s.streamCount; ++m) {
            StreamInfoPid& p = s.streams[m];
            const bool shown = Checked(p.item);
            p.blocked = (s.check && p.type == kStreamTypeEcm && blockedEcm(o, i, p)) ? 1 : 0;
            const bool expected = p.check && !p.blocked;
            // A stream tick that differs although neither root nor service changed was clicked by
            // itself. Unticking one audio stream of a passed service gives shown false and
            // expected true; the tick is put back below and the message follows once for the
            // service.
            if (!rootToggled && !serviceToggled && shown != expected) refused = true;
            p.check = s.check;
            if (!p.check) p.remap = 0;
            if (p.item) p.item->setText(0, streamText(p));
            const bool tick = p.check && !p.blocked;
            SetChecked(p.item, tick);
            cards::StyleTreeItem(tree, p.item, tick, p.isNew, false, false, false);
            partial = partial || p.remap || tick != bool(s.check);
        }
        if (refused)
            platform::MessageBox(QStringLiteral("This card type cannot drop or pass parts of services!"),
                                 QStringLiteral("Information"),
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
        if (s.item) cards::StyleTreeItem(tree, s.item, s.check, s.isNew, false, partial, false);
    }
    tree->viewport()->update();
    page->loading = false;
}

// Lists what the output carries. It also hands the names of the ticked services to AddServiceName
// with the output's name field in the card record, so a call can change stored data as well as the
// display.
void Karte_Quad_SF_Online::fillOutputTree(Karte_Quad_SF_Online_Routing* page, int o, bool rebuild) {
    CTreeCtrlColor* tree = page->outputTree;
    tree->clear();
    // Only B1 and B2 can be bypassed. Values 1 to 4 stand for inputs A to D: 1 + 9 is 10, printed
    // as A in hexadecimal. A bypassed output lists no services.
    const uint8_t bypass = o >= 2 ? (E()[74 + o] & 0x07) : 0;
    if (bypass >= 1 && bypass <= 4) {
        auto* root = new QTreeWidgetItem(tree, {QString::asprintf("Bypass: Input %X", unsigned(bypass + 9))});
        tree->SetItemBold(root, true);
        tree->SetItemColor(root, Qt::black);
        return;
    }
    if (!streamInfoRead) return;
    const bool update = !rebuild && ratesValid;
    const uint16_t tsId = EWord(OutputIds(o) + 4), onId = EWord(OutputIds(o) + 6);
    auto* root = new QTreeWidgetItem(tree);
    root->setText(0, routing::StreamRootText(tsId, onId, false, 0));
    tree->SetItemBold(root, true);
    tree->SetItemColor(root, Qt::black);

    char* names = o == 0   ? reinterpret_cast<char*>(R() + 46)
                  : o == 1 ? reinterpret_cast<char*>(R() + 852)
                           : reinterpret_cast<char*>(E() + 305389 + 194 * o);
    int named = 0;
    std::set<uint16_t> outputPids;
    uint64_t outputRate = 0;
    std::vector<routing::ListedService> listed;
    for (int i = 0; i < 4; ++i) {
        StreamInfoRecord& r = Record(o, i);
        if (!r.valid) continue;
        for (int k = 0; k < r.Services(); ++k) {
            StreamInfoService& s = r.services[k];
            if (!s.check) continue;
            routing::AddServiceName(names, named, s.name);
            // Duplicates are looked for among the identities that leave the card, so a remapped
            // service counts with its new one.
            const uint16_t key = s.sidRemap ? s.newServiceId : s.serviceId;
            auto* item = new QTreeWidgetItem(root);
            tree->SetItemBold(item, true);
            std::set<uint16_t> servicePids;
            uint64_t serviceRate = 0;
            for (int m = 0; m < s.streamCount; ++m) {
                const StreamInfoPid& p = s.streams[m];
                if (!p.check || p.blocked) continue;
                new QTreeWidgetItem(item, {streamText(p)});
                if (!ratesValid || p.pid == 8191) continue;
                // A PID used by several streams is transmitted once. It counts once in each
                // service that uses it and once in the output, so the services can add up to more
                // than the output. PID 8191, the null packets, is not counted.
                if (servicePids.insert(p.pid).second) serviceRate += p.rate;
                // Once kOutputPids different PIDs are held, further ones no longer add to the
                // output rate.
                if (int(outputPids.size()) < kOutputPids && outputPids.insert(p.pid).second)
                    outputRate += p.rate;
            }
            // Only an update with measured rates shows the inputs and the rates.
            item->setText(0,
                          routing::ServiceLine(update ? i : -1, s.serviceId, s.sidRemap, s.newServiceId,
                                               update && !s.sidRemap, Mbps(serviceRate), "Mbs", NameOf(s)));
            listed.push_back({item, key});
        }
    }
    routing::MarkDoubleServiceIds(tree, listed, QColor(0, 0, 0));
    if (update) root->setText(0, routing::StreamRootText(tsId, onId, true, Mbps(outputRate + psiRate_)));
    root->setExpanded(true);

    const bool show = ratesValid;
    page->allowed->setVisible(show);
    page->reserve->setVisible(show);
    page->overflow->setVisible(false);
    if (!show) return;
    uint8_t constellation;
    int kBd;
    OutputModulation(o, constellation, kBd);
    const int nibble = constellation >> 4;
    // Bits per symbol: an upper nibble of 0 gives 2, 1 gives 4, and 3 gives 6.
    const int b = nibble ? nibble + 3 : 2;
    // 188 of every 204 transmitted bytes are payload. With 6900 kBd and 6 bits per symbol this
    // gives 6900 * 188 / 204 * 6 / 1000, about 38.153 Mbps.
    const double maximum = double(kBd) * 188.0 / 204.0 * b / 1000.0;
    page->allowed->SetText(QString::asprintf("Max. valid data rate:\n%.3f Mbps", maximum));
    const double used = Mbps(outputRate + (update ? psiRate_ : 0));
    const double reserve = maximum - used;
    page->overflow->setVisible(reserve < 0);
    routing::ShowNullPacketRate(page->reserve, reserve);
}

// Writes the ticks of one output into its filter table. The guard matters: a record that was never
// read or is not yet shown has no root, and storing it would empty the saved filter.
void Karte_Quad_SF_Online::storeServiceFilters(int o) {
    ExtendedCardRecord& e = ExtRec();
    StreamInfoRecord& r = Record(o, o);
    if (r.root && r.Services() > 0) {
        ServiceFilterTable& f = ServiceFilter(e, o + 1, o + 1);
        const bool drop = f.mode & 0x01;
        f.tsId = r.tsId;
        f.onId = r.onId;
        f.count = 0;
        for (int k = 0; k < r.Services() && f.count < kMaxFilterServices; ++k) {
            const StreamInfoService& s = r.services[k];
            // In drop mode the table lists the services to leave out, in pass mode those to let
            // through. A ticked service is therefore skipped in drop mode and an unticked one in
            // pass mode.
            if (bool(s.check) == drop) continue;
            f.services[f.count].serviceId = s.serviceId;
            f.services[f.count].flags = 0;
            ++f.count;
        }
    }
    // Output and input belong together here, so whatever the other inputs have stored for this
    // output is removed.
    routing::ClearOtherInputsServices(o);
}

// The reverse of storeServiceFilters. Every service starts with the tick of an unlisted one, on in
// drop mode and off in pass mode, and listed services get the opposite. With one service listed in
// drop mode, all others are ticked.
void Karte_Quad_SF_Online::loadServiceFilters(int o) {
    ExtendedCardRecord& e = ExtRec();
    const ServiceFilterTable& f = ServiceFilter(e, o + 1, o + 1);
    const bool drop = f.mode & 0x01;
    routing_[o]->serviceGroup->setTitle(drop ? QStringLiteral("Service selection (Drop-Filter-Mode)")
                                             : QStringLiteral("Service selection (Pass-Filter-Mode)"));
    StreamInfoRecord& r = Record(o, o);
    r.rootCheck = drop ? 1 : 0;
    const PidRemapTable& remap = PidRemap(e, o + 1, o + 1);
    for (int k = 0; k < r.Services(); ++k) {
        StreamInfoService& s = r.services[k];
        s.check = drop ? 1 : 0;
        for (int m = 0; m < s.streamCount; ++m) {
            StreamInfoPid& p = s.streams[m];
            p.check = s.check;
            p.remap = 0;
            // The count comes from the stored record and is capped at the table size before it is
            // used as a loop limit.
            for (int n = 0; n < std::min<int>(remap.count, kMaxPidRemaps); ++n)
                if ((remap.pairs[n][0] & 0x1FFF) == p.pid) {
                    p.remap = 1;
                    p.newPid = remap.pairs[n][1];
                }
        }
        for (int n = 0; n < std::min<int>(f.count, kMaxFilterServices); ++n) {
            if (f.services[n].serviceId != s.serviceId) continue;
            s.check = drop ? 0 : 1;
            for (int m = 0; m < s.streamCount; ++m)
                s.streams[m].check = s.check;
        }
    }
}

void Karte_Quad_SF_Online::StoreOnlineSelections() {
    for (int o = 0; o < 4; ++o)
        storeServiceFilters(o);
    // Drawing the output tree again also brings the stored service names into line with the ticks.
    if (streamInfoRead && currentOutput_ >= 0)
        fillOutputTree(routing_[currentOutput_], currentOutput_, false);
}

void Karte_Quad_SF_Online::LoadOnlineSelections() {
    for (int o = 0; o < 4; ++o)
        loadServiceFilters(o);
}

// Works off the flags of the active page. The order counts: trees are rebuilt first, then clicks
// are read from them, then the PID lists follow the new state, and the lists are sent last.
void Karte_Quad_SF_Online::serve(cards::CardPage* active) {
    auto* page = qobject_cast<Karte_Quad_SF_Online_Routing*>(active);
    if (!page) return;
    const int o = host_->Active();
    if (isVisible()) cards::lastOutputTab = o;
    if (o != currentOutput_) {
        currentOutput_ = o;
        page->pageSwitched = true;
        // A newly shown page is treated as clicked too, so its output tree and, during a
        // measurement, the PID lists are brought up to date for it.
        page->treeChanged = true;
    }
    if (page->pageSwitched) {
        page->pageSwitched = false;
        fillServiceTree(page, o, true);
        fillOutputTree(page, o, true);
    }
    if (page->treeChanged) {
        page->treeChanged = false;
        applyServiceTreeClicks(page, o);
        if (measuring) updateMeasurementPidLists();
        fillOutputTree(page, o, true);
    }
    if (page->exportRequested) {
        page->exportRequested = false;
        OnExportStreamInfo();
    }
    if (page->checkboxChanged) {
        page->checkboxChanged = false;
        switchMeasurement();
    }
    // While the card is busy the flag stays set, and a later call or the measuring timer sends the
    // lists.
    if (listsToSend && streamInfoRead && !deviceBusy()) sendMeasurementLists();
}

void Karte_Quad_SF_Online::switchMeasurement() {
    const int o = std::max(currentOutput_, 0);
    const bool on = routing_[o]->measure->isChecked();
    // The measurement applies to the whole card, so the four boxes show the same state. setChecked
    // does not emit clicked and so raises no new flag.
    for (Karte_Quad_SF_Online_Routing* page : routing_)
        page->measure->setChecked(on);
    if (on) {
        measuring = true;
        updateMeasurementPidLists();
        // Set in any case: updateMeasurementPidLists raises it only for a changed list, but a
        // restarted measurement has to send unchanged lists too.
        listsToSend = true;
        measureTimer_->start();
    } else {
        stopMeasurement();
    }
}

void Karte_Quad_SF_Online::stopMeasurement() {
    measureTimer_->stop();
    measuring = false;
    listsToSend = false;
    // Must be cleared before the redraw, since the trees show rates and the labels appear as long
    // as it is set.
    ratesValid = false;
    const int o = std::max(currentOutput_, 0);
    fillServiceTree(routing_[o], o, false);
    fillOutputTree(routing_[o], o, true);
}

void Karte_Quad_SF_Online::updateMeasurementPidLists() {
    const int o = std::max(currentOutput_, 0);
    for (int i = 0; i < 4; ++i) {
        // These PIDs carry the DVB tables PAT, CAT, NIT, SDT, EIT and TDT. They belong to no
        // service but take up data rate, so they are measured as well.
        std::set<uint16_t> pids{0, 1, 16, 17, 18, 20};
        const StreamInfoRecord& r = Record(o, i);
        for (int k = 0; k < r.Services(); ++k)
            for (int m = 0; m < r.services[k].streamCount; ++m)
                pids.insert(r.services[k].streams[m].pid);
        DataRateTable& t = g_online.dataRates[i];
        std::vector<uint16_t> list(pids.begin(), pids.end());
        // The card measures at most this many PIDs of one input.
        if (int(list.size()) > kListPids) list.resize(kListPids);
        const bool same = t.pidCount == list.size() && std::equal(list.begin(), list.end(), t.pids);
        if (same) continue;
        t.pidCount = uint16_t(list.size());
        std::copy(list.begin(), list.end(), t.pids);
        listsToSend = true;
    }
}

void Karte_Quad_SF_Online::sendMeasurementLists() {
    inDevicePart_ = true;
    listsToSend = false;
    const int unit = Unit(), slot = Slot();
    // The four lists form one message: the first part opens it, two are appended, and the last is
    // appended and written. The chain stops at the first part that fails.
    const bool ok = bus::TransferTlvMessage(unit, slot, bus::kTlvStart, kStatusMessage, 68, 0, 1) == 0 &&
                    bus::TransferTlvMessage(unit, slot, bus::kTlvAppend, kStatusMessage, 68, 0, 2) == 0 &&
                    bus::TransferTlvMessage(unit, slot, bus::kTlvAppend, kStatusMessage, 68, 0, 3) == 0 &&
                    bus::TransferTlvMessage(unit, slot, bus::kTlvAppendWrite, kStatusMessage, 68, 0, 4) == 0;
    (void)ok;
    inDevicePart_ = false;
}

// Fetches the rates of all four inputs, then applies and shows them together. Nothing is applied
// until the last input has been read, so the display does not mix two measurements.
void Karte_Quad_SF_Online::OnMeasureTimer() {
    if (!measuring || deviceBusy()) return;
    inDevicePart_ = true;
    const int unit = Unit(), slot = Slot();
    if (listsToSend && streamInfoRead) {
        // sendMeasurementLists sets and clears the busy mark itself, so it has to be taken again
        // afterwards for the reads that follow.
        inDevicePart_ = false;
        sendMeasurementLists();
        inDevicePart_ = true;
    }
    // If the first input cannot be read, the timer stops and the rates disappear. A failure at a
    // later input only ends this round: the last rates stay and the next tick tries again.
    if (bus::TransferTlvMessage(unit, slot, bus::kTlvRead, kStatusMessage, 68, 0, 1) != 0) {
        inDevicePart_ = false;
        measureTimer_->stop();
        ratesValid = false;
        const int o = std::max(currentOutput_, 0);
        fillServiceTree(routing_[o], o, false);
        fillOutputTree(routing_[o], o, true);
        return;
    }
    for (int i = 2; i <= 4; ++i)
        if (bus::TransferTlvMessage(unit, slot, bus::kTlvRead, kStatusMessage, 68, 0, i) != 0) {
            inDevicePart_ = false;
            return;
        }
    applyMeasuredDataRates();
    const int o = std::max(currentOutput_, 0);
    fillServiceTree(routing_[o], o, false);
    fillOutputTree(routing_[o], o, false);
    inDevicePart_ = false;
}

// Spreads the measured values over the records of all outputs, so that another page has its rates
// as soon as it is opened.
void Karte_Quad_SF_Online::applyMeasuredDataRates() {
    const int shown = std::max(currentOutput_, 0);
    psiRate_ = 0;
    for (int i = 0; i < 4; ++i) {
        const DataRateTable& t = g_online.dataRates[i];
        // Only the values the list asked for count, whatever the card sent.
        const int count = std::min<int>(std::min<int>(t.pidCount, kDataRatePids), kDataRates);
        const auto rateOf = [&](uint16_t pid) -> uint64_t {
            // A count times 752 gives bits per second: 1000 becomes 752000, shown as 0.752 Mbps. A
            // PID that is not in the list has the rate 0.
            for (int k = 0; k < count; ++k)
                if (t.pids[k] == pid) return uint64_t(t.rates[k]) * 752;
            return 0;
        };
        uint64_t inputRate = 0;
        for (int k = 0; k < count; ++k)
            if (t.pids[k] != 8191) inputRate += uint64_t(t.rates[k]) * 752;
        // Only the input of the page on display adds to the table rate, because fillOutputTree
        // adds this sum to that page's output.
        if (i == routing_[shown]->input)
            for (int k = 0; k < count; ++k)
                if (t.pids[k] <= 20) psiRate_ += uint64_t(t.rates[k]) * 752;
        for (int o = 0; o < 4; ++o) {
            StreamInfoRecord& r = Record(o, i);
            r.rate = inputRate;
            for (int k = 0; k < r.Services(); ++k) {
                StreamInfoService& s = r.services[k];
                std::set<uint16_t> counted;
                s.rate = 0;
                bool ended = false;
                for (int m = 0; m < s.streamCount; ++m) {
                    StreamInfoPid& p = s.streams[m];
                    // From the first stream of this type on, all the remaining streams of the
                    // service get the rate 0, whatever was measured.
                    if (ended || p.type == kStreamTypeNotRunning) {
                        p.rate = 0;
                        ended = true;
                        continue;
                    }
                    p.rate = uint32_t(std::min<uint64_t>(rateOf(p.pid), UINT32_MAX));
                    if (p.pid != 8191 && counted.insert(p.pid).second) s.rate += p.rate;
                }
            }
        }
    }
    ratesValid = true;
}

// Looks for news on the card until it finds some. The watch disarms itself first and is armed
// again only when a round ends without a message, so one notice stays up until the next read or
// activation.
void Karte_Quad_SF_Online::PollNewStreamInfo() {
    if (!streamInfoRead || !pollingArmed || deviceBusy()) return;
    inDevicePart_ = true;
    pollingArmed = false;
    const int unit = Unit(), slot = Slot();
    if (bus::TransferTlvMessage(unit, slot, bus::kTlvRead, kStatusMessage, 2, 0, 0) != 0) {
        inDevicePart_ = false;
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (!(EWord(ModeWord(i)) & 0x01)) continue;
        const uint8_t s = status::StatusBytes(unit)[status::ModuleStatus(slot, i)];
        // Bit 0x04 is announced in any case. Bit 0x80 is a lasting state, so reported_ remembers
        // it for each input and it is announced again only after it has gone away in between.
        if (s & 0x04) {
            newInfo_->setVisible(true);
            inDevicePart_ = false;
            return;
        }
        if (s & 0x80) {
            if (!(reported_[i] & 0x80)) {
                reported_[i] |= 0x80;
                newInfo_->setVisible(true);
                inDevicePart_ = false;
                return;
            }
        } else {
            reported_[i] &= uint8_t(~0x80);
        }
    }
    pollingArmed = true;
    inDevicePart_ = false;
}

// Writes the services of each input as a text file, grouped into TV, HDTV and radio. It uses the
// records of output A1, since the services are the same for all outputs and ticks play no part.
void Karte_Quad_SF_Online::OnExportStreamInfo() {
    QString start = lastExportPath;
    if (start.isEmpty()) start = projectDirectory.isEmpty() ? programDirectory : projectDirectory;
    const QString proposal = QDir(start).filePath(QStringLiteral("*.txt"));
    // A callback, if set, chooses the file in place of the dialog.
    const QString path = chooseExportFile
                             ? chooseExportFile(proposal)
                             : QFileDialog::getSaveFileName(this, QString(), proposal,
                                                            QStringLiteral("StreamInfo-Dateien (*.txt)"),
                                                            nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return;
    QString file = path;
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".txt");
    // The dialog starts in the project's folder, BC_Import for an imported
    // project, where no file goes through a link.
    if (!project::ImportWayIsClear(file)) return;
    QByteArray text;
    const auto line = [&](const QString& s) { text += platform::ToCp1252(s) + "\r\n"; };
    for (int i = 0; i < 4; ++i) {
        const StreamInfoRecord& r = Record(0, i);
        if (r.Services() == 0) continue;
        const char* packet = i == 0   ? Rec().programNameA
                             : i == 1 ? Rec().programNameB
                                      : reinterpret_cast<const char*>(E() + ChannelBlock(i));
        line(platform::FieldText(packet, 21) + QStringLiteral(" ") +
             QString::asprintf("- (TS-ID: 0x%04X | ON-ID:  0x%04X)", unsigned(r.tsId), unsigned(r.onId)));
        // The groups go by the stream types a service contains. One with types 2 and 27 appears
        // under both TV and HDTV; radio requires audio and none of the four video types. A service
        // that fits no group is not listed.
        const auto has = [](const StreamInfoService& s, std::initializer_list<int> types) {
            for (int m = 0; m < s.streamCount; ++m)
                for (int t : types)
                    if (s.streams[m].type == t) return true;
            return false;
        };
        for (int k = 0; k < r.Services(); ++k)
            if (has(r.services[k], {1, 2}))
                line(QString::asprintf("(TV) 0x%04X - ", unsigned(r.services[k].serviceId)) +
                     NameOf(r.services[k]));
        for (int k = 0; k < r.Services(); ++k)
            if (has(r.services[k], {26, 27}))
                line(QString::asprintf("(HDTV) 0x%04X - ", unsigned(r.services[k].serviceId)) +
                     NameOf(r.services[k]));
        for (int k = 0; k < r.Services(); ++k)
            if (has(r.services[k], {3, 4}) && !has(r.services[k], {1, 2, 26, 27}))
                line(QString::asprintf("(Radio) 0x%04X - ", unsigned(r.services[k].serviceId)) +
                     NameOf(r.services[k]));
        line(QString());
    }
    // Replaced only once written whole: a full disk leaves an earlier export as it was.
    const platform::WriteResult written = project::WriteImportFile(file, text);
    if (!written) {
        // A failure the writer has already shown to the user is not reported a second time.
        if (!written.Reported())
            platform::MessageBox(QStringLiteral("Exportdatei kann nicht geöffnet werden!"),
                                 QStringLiteral("Information"),
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // Remembered only after a successful write, so a folder that could not be written to is not
    // proposed next time.
    lastExportPath = QFileInfo(file).absolutePath();
}
