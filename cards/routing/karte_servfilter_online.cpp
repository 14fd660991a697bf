/*
 * Runs the online service selection of a card with two outputs: it reads the services from the
 * device, shows them as tickable trees and keeps the ticks as filter tables in the card's extended
 * record. Row [o][o] of g_streamInfo is the shared working copy for output o: LoadOutputSelection
 * fills its selection from the record, ApplyPassListChecks takes ticks back from the tree, and
 * StoreOutputSelection writes the record. Signals of the output pages only raise requests, which
 * the host's timer tick serves along with measurement and polling. A load overwrites the working
 * copy, so ticks must be stored before OnSetActive runs again.
 */
#include "cards/routing/karte_servfilter_online.h"

#include "cards/card_dialog_base.h"
#include "cards/card_sequence.h"
#include "cards/routing/online_host_frame.h"
#include "cards/routing/online_routing.h"
#include "cards/routing/online_stream_records.h"
#include "cards/stream_tree_style.h"
#include "link/device_wait.h"
#include "link/send_telegram.h"
#include "link/tlv_transfer.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/exchange_journal.h"
#include "project/online_tables.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "project/stream_texts.h"
#include "project/unit_status.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"
#include "widgets/tree_ctrl_color.h"

#include <QCheckBox>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <vector>

using namespace project;
using routing::Checked;
using routing::g_streamInfo;
using routing::OnlinePidEntry;
using routing::OnlineServiceEntry;
using routing::SetChecked;
using StreamInfo = routing::OnlineStreamInfo;

namespace {

constexpr int kQueryMessage = 2;
const QColor kRed(255, 0, 0);

// The one re-entrancy guard of the page's timer work.
bool tickRunning = false;

// Looks up the current unit and slot anew on each call, so a pointer from here belongs to the card
// that was current at that moment.
uint8_t* E() {
    return Extended(currentUnit, currentSlot).bytes();
}
ExtendedCardRecord& Ext() {
    return Extended(currentUnit, currentSlot);
}
uint8_t CardType() {
    return Card(currentUnit, currentSlot).cardType;
}
// Types whose services can be passed or dropped in parts.
bool PartsOfServices() {
    return CardType() == 0xF9 || CardType() == 0xFA;
}
uint8_t HardwareOptions() {
    return E()[ext::kConfiguration + 2];
}
// Outputs count from 0 here but from 1 in the record, hence the + 1. A nonzero mark means that the
// TS and ON ids in the words behind it (+4 and +6) are kept when ticks are applied.
bool ManualIdentity(int output) {
    return Long(E() + ext::OutputModeMark(output + 1)) != 0;
}
// A name that fills all 36 bytes has no terminator, so the length is bounded instead of trusting a
// final zero.
QString Name(const char* name) {
    return platform::FromCp1252(name, qsizetype(strnlen(name, 36)));
}
double Mbps(uint32_t rate) {
    return double(rate) / 1000000.0;
}
// A service with a remapped SID gets its line without a rate, even while rates are valid.
QString ServiceText(const OnlineServiceEntry& s, bool rates, const char* rateUnit = "Mbps") {
    return routing::ServiceLine(-1, s.sid, s.sidRemapped, s.newSid, rates && !s.sidRemapped,
                                Mbps(s.serviceRate), rateUnit, Name(s.name));
}
QString StreamText(const OnlinePidEntry& p, bool rates) {
    const char* language = p.language[0] ? p.language : nullptr;
    return FormatStreamEntry(p.type, p.pid, p.remapped ? 1 : 0, p.newPid, rates ? 1 : 0, float(Mbps(p.rate)),
                             p.caSystemId, language);
}
void Inform(const QString& text) {
    platform::MessageBox(text, QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
}
// Must run whenever a tree is cleared or a table is copied: the items belong to their tree, and a
// pointer left here would lead to a deleted item or into the other output's tree.
void ForgetItems(StreamInfo& info) {
    info.rootItem = nullptr;
    for (OnlineServiceEntry& s : info.services) {
        s.item = nullptr;
        for (OnlinePidEntry& p : s.pids)
            p.item = nullptr;
    }
}

// The first nine selected services with a name name the output's channel.
void WriteServiceNames(int output) {
    // Output o is fed from input o on this page, so both indexes are the output.
    const StreamInfo& info = g_streamInfo[output][output];
    char* slots =
        Card(currentUnit, currentSlot).text(card_field::kServiceNames, output == 0 ? Channel::A : Channel::B);
    int named = 0;
    for (int s = 0; s < info.Services(); ++s)
        if (info.services[s].selected) routing::AddServiceName(slots, named, info.services[s].name);
}

} // namespace

// ---------------------------------------------------------------------------
// The output page.

Karte_ServFilter_Online_Routing::Karte_ServFilter_Online_Routing(int input, QWidget* parent)
    : CardPage(252, parent), input_(input) {
    auto* layout = new QHBoxLayout(this);
    group_ = Numbered(new QGroupBox(QStringLiteral("Service selection (Pass-Filter-Mode)"), this), 1986);
    auto* left = new QVBoxLayout(group_);
    passList_ = Numbered(new CTreeCtrlColor(group_), 1785);
    passList_->setHeaderHidden(true);
    passList_->setAccessibleName(QStringLiteral("Service selection"));
    passList_->setMinimumSize(360, 300);
    left->addWidget(passList_);
    measurement_ = Numbered(new QCheckBox(QStringLiteral("Data rate measurement"), group_), 1773);
    left->addWidget(measurement_);
    layout->addWidget(group_, 3);

    auto* outputGroup = new QGroupBox(QStringLiteral("Output stream"), this);
    auto* right = new QVBoxLayout(outputGroup);
    outputTree_ = Numbered(new CTreeCtrlColor(outputGroup), 1786);
    outputTree_->setHeaderHidden(true);
    outputTree_->setAccessibleName(QStringLiteral("Output stream"));
    outputTree_->setMinimumSize(300, 240);
    right->addWidget(outputTree_, 1);
    conflict_ = Numbered(new CLabel(outputGroup), 1909);
    allowed_ = Numbered(new CLabel(outputGroup), 1945);
    reserve_ = Numbered(new CLabel(outputGroup), 1947);
    overflow_ = Numbered(new CLabel(QStringLiteral(">>> Overflow! <<<"), outputGroup), 1946);
    right->addWidget(conflict_);
    auto* labels = new QHBoxLayout;
    labels->addWidget(allowed_);
    labels->addWidget(reserve_);
    right->addLayout(labels);
    right->addWidget(overflow_);
    layout->addWidget(outputGroup, 2);

    // The handler only notes the request; servePage() applies the ticks on a later timer tick.
    // Ticks that follow quickly are therefore taken over together, from the state the tree has by
    // then.
    connect(passList_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // Set while BuildPassListTree() writes the check boxes, so that filling the tree does not
        // count as a user's tick.
        if (filling) return;
        passList_->setCurrentItem(item);
        changed = true;
        Raise(kApplyTicks);
    });
    connect(measurement_, &QCheckBox::clicked, this, [this] { Raise(kMeasurementBoxChanged); });
    OnInitPage();
}

// The results of Take() are dropped on purpose: requests raised before must not be served on the
// fresh page. The rate labels stay hidden until a measurement gives BuildOutputStreamTree()
// something to show.
void Karte_ServFilter_Online_Routing::OnInitPage() {
    Take(kRebuild);
    Take(kApplyTicks);
    Take(kMeasurementBoxChanged);
    serviceView = true;
    SetMeasurementBox(false);
    for (CLabel* l : {allowed_, reserve_, overflow_})
        l->SetBold(true);
    overflow_->SetTextColor(kRed);
    conflict_->SetText(QStringLiteral(">>> PID-Conflict! <<<"));
    conflict_->SetBold(true);
    conflict_->SetTextColor(kRed);
    conflict_->hide();
    for (CLabel* l : {allowed_, reserve_, overflow_})
        l->hide();
}

// Signals are blocked so that copying the state from the other output's page does not come back as
// a new kMeasurementBoxChanged request.
void Karte_ServFilter_Online_Routing::SetMeasurementBox(bool on) {
    measurementBox = on;
    const bool blocked = measurement_->blockSignals(true);
    measurement_->setChecked(on);
    measurement_->blockSignals(blocked);
}

// ---------------------------------------------------------------------------
// Operations on the working copies and the tables.

namespace servfilter {

// Rebuilds the selection in three layers: the mode's default for each service and stream, then the
// PID remaps, then the services listed in the filter table. Services are matched by their SID,
// which is how a stored selection survives a new reading of the stream. A null page leaves the
// group title alone.
void LoadOutputSelection(Karte_ServFilter_Online_Routing* page, int o) {
    StreamInfo& info = g_streamInfo[o][o];
    const ServiceFilterTable& sf = ServiceFilter(Ext(), o + 1, o + 1);
    const PidRemapTable& pr = PidRemap(Ext(), o + 1, o + 1);
    // Bit 0 of the mode is the drop filter: everything passes except what the table lists. When it
    // is clear, only listed services pass.
    const uint32_t passAll = sf.mode & 0x01;
    if (page)
        page->ServiceGroup()->setTitle(passAll ? QStringLiteral("Service selection (Drop-Filter-Mode)")
                                               : QStringLiteral("Service selection (Pass-Filter-Mode)"));
    info.passAll = passAll;
    const bool parts = PartsOfServices();
    for (int s = 0; s < info.Services(); ++s) {
        OnlineServiceEntry& e = info.services[s];
        // In drop mode each service starts selected and in pass mode unselected; the table entries
        // further down then make the exceptions.
        e.selected = passAll;
        for (uint32_t p = 0; p < e.pidCount; ++p) {
            OnlinePidEntry& x = e.pids[p];
            x.selected = passAll;
            x.remapped = 0;
            x.newPid = 0;
            // The stored count is capped at the size of the array, so a larger count in the record
            // cannot lead the loop past its end. If a PID is listed twice, the later pair wins.
            for (int k = 0; k < std::min<int>(pr.count, kMaxPidRemaps); ++k)
                if (pr.pairs[k][0] == x.pid) {
                    x.remapped = 1;
                    x.newPid = pr.pairs[k][1];
                }
        }
        for (int k = 0; k < std::min<int>(sf.count, kMaxFilterServices); ++k)
            if (sf.services[k].serviceId == e.sid)
                routing::ApplyFilterService(sf.services[k], e, passAll, !parts);
    }
}

// Writes the exceptions to the mode into the filter table. In pass mode these are the selected
// services, in drop mode the unselected ones, and in both modes the selected services with some
// streams off, if the card type handles parts. Example in drop mode: a fully selected service gets
// no entry, an unselected one gets an entry without components, and one with a single stream off
// gets an entry with components.
void StoreOutputSelection(int o) {
    StreamInfo& info = g_streamInfo[o][o];
    // Without a tree or services there is no selection to save; going on would replace the stored
    // table with an empty one.
    if (!info.rootItem || info.Services() < 1) return;
    ServiceFilterTable& sf = ServiceFilter(Ext(), o + 1, o + 1);
    const bool passAll = info.passAll;
    const bool parts = PartsOfServices();
    // Only bit 0 changes, the other mode bits are kept: 0x04 becomes 0x05 in drop mode.
    sf.mode = uint8_t((sf.mode & ~0x01) | (passAll ? 1 : 0));
    sf.tsId = info.tsId;
    sf.onId = info.onId;
    // The table is built anew from the start. Clearing all entries keeps components of an earlier,
    // longer selection from staying behind in entries that are now written without any.
    sf.count = 0;
    std::memset(sf.services, 0, sizeof sf.services);
    for (int s = 0; s < info.Services() && sf.count < kMaxFilterServices; ++s) {
        const OnlineServiceEntry& e = info.services[s];
        bool someUnselected = false;
        for (uint32_t p = 0; p < e.pidCount; ++p)
            if (!e.pids[p].selected) someUnselected = true;
        const bool partly = parts && e.selected && someUnselected;
        if (!((e.selected && !passAll) || (!e.selected && passAll) || partly)) continue;
        FilterService& f = sf.services[sf.count++];
        f.serviceId = e.sid;
        // An entry without components stands for the whole service.
        if (!partly) continue;
        routing::FillFilterComponents(f, e, passAll, false);
    }
    WriteServiceNames(o);
    routing::ClearOtherInputsServices(o);
}

// Works in two ways. With full set it makes new items and stores their pointers in the working
// copy; otherwise it only updates text, ticks and style of the existing items, which keeps the
// user's scroll position and opened branches while rates refresh. Both ways draw from the working
// copy and never read the check boxes.
void BuildPassListTree(Karte_ServFilter_Online_Routing& page, bool rates, bool full) {
    CTreeCtrlColor* tree = page.PassList();
    const int o = page.Input();
    StreamInfo& info = g_streamInfo[o][o];
    page.filling = true;
    const bool blocked = tree->blockSignals(true);
    if (full) {
        // clear() deletes the items, so the stored pointers have to go in the same step.
        tree->clear();
        ForgetItems(info);
    }
    if (!info.valid) {
        // The notice is set up once and then left alone by refreshes, which would otherwise make
        // it anew each time.
        if (full || tree->topLevelItemCount() == 0) {
            tree->clear();
            auto* item = new QTreeWidgetItem(tree);
            item->setText(0, QStringLiteral("No stream informations present!"));
            tree->SetItemColor(item, kRed);
            tree->SetItemBold(item, true);
        }
    } else if (full || info.rootItem) {
        // A refresh without a root item is skipped altogether, as there is nothing to update.
        QTreeWidgetItem* root = full ? new QTreeWidgetItem : info.rootItem;
        if (full) root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
        info.rootItem = root;
        root->setText(0, routing::StreamRootText(info.tsId, info.onId, rates, Mbps(info.inputRate)));
        SetChecked(root, info.passAll);
        cards::StyleTreeItem(tree, root, info.passAll, false, false, false, false);
        for (int s = 0; s < info.Services(); ++s) {
            OnlineServiceEntry& e = info.services[s];
            if (full) {
                e.item = new QTreeWidgetItem(root);
                e.item->setFlags(e.item->flags() | Qt::ItemIsUserCheckable);
            }
            // On a refresh, services without an item are passed over; only a full build creates
            // items.
            if (!e.item) continue;
            e.item->setText(0, ServiceText(e, rates));
            SetChecked(e.item, e.selected);
            bool partial = false;
            for (uint32_t p = 0; p < e.pidCount; ++p) {
                OnlinePidEntry& x = e.pids[p];
                // ECM streams of a selected service are decided by the CA system filter and not by
                // hand, so their state is brought up to date before it is drawn.
                if (x.type == routing::kTypeEcm && e.selected) routing::ApplyCaSystemFilter(o, o, x);
                if (full) {
                    x.item = new QTreeWidgetItem(e.item);
                    x.item->setFlags(x.item->flags() | Qt::ItemIsUserCheckable);
                }
                // A blocked stream shows no tick even if it is selected. ApplyPassListChecks() has
                // to use the same rule to recognise a click.
                const bool tick = x.selected && !x.blocked;
                // The service is styled as partial if one of its streams differs from it or is
                // remapped. Example: a selected service with four ticked streams and one unticked
                // is partial.
                if (tick != bool(e.selected) || x.remapped) partial = true;
                if (!x.item) continue;
                x.item->setText(0, StreamText(x, rates));
                SetChecked(x.item, tick);
                cards::StyleTreeItem(tree, x.item, tick, x.isNew, false, false, false);
            }
            cards::StyleTreeItem(tree, e.item, e.selected, e.hasNewPids || e.serviceMark, false, partial,
                                 false);
        }
        if (full) {
            tree->addTopLevelItem(root);
            root->setExpanded(true);
        }
    }
    // The earlier blocking state is put back, not simply switched off, so a caller that had
    // blocked the signals itself keeps them blocked.
    tree->blockSignals(blocked);
    page.filling = false;
    page.treesBuilt = true;
}

// Finds what the user clicked by comparing each box with the working copy, then takes it over from
// top to bottom: root, service, stream. A change higher up overrides the boxes below it. The final
// refresh redraws the tree from the result, which also puts back ticks that were refused.
void ApplyPassListChecks(Karte_ServFilter_Online_Routing& page, bool rates) {
    const int o = page.Input();
    StreamInfo& info = g_streamInfo[o][o];
    routing::OnlineTsPidList& ts = routing::g_tsPids[o][o];
    // No root item means that the tree shows no stream, so there are no boxes to read.
    if (!info.rootItem) return;
    const bool parts = PartsOfServices();

    // 1. The root: the input's mode.
    const bool rootTick = Checked(info.rootItem);
    const bool rootChanged = rootTick != bool(info.passAll);
    info.passAll = rootTick ? 1 : 0;
    // Unless the ids were set by hand, the output takes over the identity of its input.
    // BuildOutputStreamTree() shows these stored words.
    if (!ManualIdentity(o)) {
        SetWord(E() + ext::OutputModeMark(o + 1) + 4, info.tsId);
        SetWord(E() + ext::OutputModeMark(o + 1) + 6, info.onId);
    }
    // Must come before the loop: after a change of mode the services take their state from the
    // working copy, since their boxes still show the old one.
    if (rootChanged) routing::SelectWholeInput(info, ts, info.passAll);

    for (int s = 0; s < info.Services(); ++s) {
        OnlineServiceEntry& e = info.services[s];
        if (!e.item) continue;
        // 2. The service.
        const bool tick = rootChanged ? bool(e.selected) : Checked(e.item);
        // After a root change this is false for each service, because tick was just taken from
        // e.selected; the streams then follow through rootChanged below.
        const bool changed = tick != bool(e.selected);
        // Every TS PID entry of a remapped PID loses its remap.
        if (changed && !tick && routing::UntickService(e, [&](uint16_t pid) {
                for (int k = 0; k < ts.Count(); ++k)
                    if (ts.entries[k].pid == pid) {
                        ts.entries[k].remapped = 0;
                        ts.entries[k].newPid = 0;
                    }
            }))
            e.item->setText(0, ServiceText(e, false));
        // Set only after UntickService(), so that the old state is still in place while the remaps
        // are undone.
        e.selected = tick ? 1 : 0;

        for (uint32_t p = 0; p < e.pidCount; ++p) {
            OnlinePidEntry& x = e.pids[p];
            // What the box showed at the last drawing, by the same rule as in BuildPassListTree().
            // A selected but blocked ECM was drawn without a tick, so its empty box is not taken
            // for a click.
            const bool before = x.selected && !x.blocked;
            const bool byHand = x.item && Checked(x.item) != before;
            if (rootChanged || changed) {
                // 3./4. The streams follow their service.
                x.selected = e.selected;
                // The service's state alone is not enough for an ECM: the CA filter may still
                // block it.
                if (x.type == routing::kTypeEcm) routing::ApplyCaSystemFilter(o, o, x);
            } else if (!parts) {
                // 4. Whole services only.
                x.selected = e.selected;
                if (byHand) Inform(QStringLiteral("This card type cannot drop or pass parts of services!"));
            } else if (x.type == routing::kTypePmt) {
                // 3. The PMT follows its service.
                if (byHand && e.selected && !Checked(x.item))
                    Inform(QStringLiteral("It is not possible to drop a PMT of a service!"));
                x.selected = e.selected;
            } else if (x.type == routing::kTypeEcm && e.selected) {
                // The selection stays as it is; after the message the closing refresh restores the
                // tick.
                if (byHand)
                    Inform(QStringLiteral("It is not possible to pass or drop a ECM-PID of a service "
                                          "manually!\n\nPlease use the CAT-Configuration for this!"));
            } else if (byHand) {
                x.selected = Checked(x.item) ? 1 : 0;
            }
            // 5.
            if (!x.selected && x.remapped) {
                // A stream that does not pass keeps no remap. A selected one takes its remap from
                // the TS PID list, so a PID shared by several services gets the same new PID in
                // each of them.
                x.remapped = 0;
                x.newPid = 0;
            } else if (x.selected) {
                for (int k = 0; k < ts.Count(); ++k)
                    if (ts.entries[k].pid == x.pid && ts.entries[k].remapped) {
                        x.remapped = 1;
                        x.newPid = ts.entries[k].newPid;
                    }
            }
        }
    }
    // The TS PID list follows the new mode as a whole. This comes after the loop, which still
    // reads the remaps from that list.
    if (rootChanged)
        for (int k = 0; k < ts.Count(); ++k)
            ts.entries[k].selected = info.passAll;
    BuildPassListTree(page, rates, false);
}

// Gives the highest net rate of the output's modulation in kbit/s, or false if the COFDM settings
// give none. The other types are computed as symbol rate times bits per symbol, less the 16 of 204
// bytes that error protection takes.
bool MaximumDataRate(int o, double& kbps) {
    const uint8_t* c = Card(currentUnit, currentSlot).bytes();
    const uint8_t modulation = c[o == 0 ? 43 : 845];
    const uint8_t type = CardType();
    // Codes out of the table (a project file or the card may bring them)
    // give no maximum.
    if (IsCofdmType(type)) return CofdmMaximumRate(modulation, c[o == 0 ? 45 : 847], &kbps);
    // The symbol rate is stored as BCD in two bytes, at a different place for each output.
    const int at = o == 0 ? 44 : 846;
    const int kbaud = BcdBytesToInt(c[at + 1], c[at]);
    // The high nibble gives the bits per symbol: 0 means 2, otherwise nibble + 3, so 1 gives 4 and
    // 3 gives 6. With 6875 kBaud and 6 bits the result is 6875 * 188 / 204 * 6, about 38015
    // kbit/s.
    const int nibble = (modulation >> 4) & 0x0F;
    const int bits = nibble == 0 ? 2 : nibble + 3;
    kbps = double(kbaud) * 188.0 / 204.0 * double(bits);
    return true;
}

// Shows what leaves the output: the selected services and their streams that are not blocked,
// under the ids stored in the record. The rates are summed on the way and compared with the
// modulation's maximum. The tree is made anew on each call, and its items are not kept in the
// working copy.
void BuildOutputStreamTree(Karte_ServFilter_Online_Routing& page, bool rates, bool streamInfoRead,
                           uint32_t siRate, bool /*fullRebuild*/) {
    CTreeCtrlColor* tree = page.OutputTree();
    const int o = page.Input();
    const auto hideRates = [&] {
        page.AllowedLabel()->hide();
        page.ReserveLabel()->hide();
        page.OverflowLabel()->hide();
    };
    tree->clear();
    if (!streamInfoRead) {
        hideRates();
        return;
    }
    const StreamInfo& info = g_streamInfo[o][o];
    const uint16_t tsId = Word(E() + ext::OutputModeMark(o + 1) + 4);
    const uint16_t onId = Word(E() + ext::OutputModeMark(o + 1) + 6);
    auto* root = new QTreeWidgetItem;
    // Done here as well as on storing, so the names in the card record follow each change of the
    // selection.
    WriteServiceNames(o);
    std::vector<uint16_t> pids;
    // Starts with the rate of the low PIDs, which belong to no service but take up room in the
    // output too.
    uint64_t outputRate = siRate;
    std::vector<routing::ListedService> listed;
    for (int s = 0; s < info.Services(); ++s) {
        const OnlineServiceEntry& e = info.services[s];
        if (!e.selected) continue;
        auto* item = new QTreeWidgetItem(root);
        item->setText(0, ServiceText(e, rates, "Mbs"));
        // Double ids are looked for among the SIDs as sent, so the new SID counts for a remapped
        // service.
        listed.push_back({item, e.sidRemapped ? e.newSid : e.sid});
        for (uint32_t p = 0; p < e.pidCount; ++p) {
            const OnlinePidEntry& x = e.pids[p];
            if (!x.selected || x.blocked) continue;
            auto* child = new QTreeWidgetItem(item);
            child->setText(0, StreamText(x, rates));
            // A PID used by several services is sent once and so counts once. Example: two
            // services sharing an audio PID of 200000 bit/s add 200000 and not 400000. Both still
            // show it in the tree.
            if (std::find(pids.begin(), pids.end(), x.pid) == pids.end()) {
                pids.push_back(x.pid);
                outputRate += x.rate;
            }
        }
    }
    routing::MarkDoubleServiceIds(tree, listed);
    root->setText(0, routing::StreamRootText(tsId, onId, rates, double(outputRate) / 1000000.0));
    tree->addTopLevelItem(root);
    root->setExpanded(true);

    double maximum = 0;
    // Without valid rates or a known maximum there is no reserve to work out, so the labels are
    // hidden and do not keep old figures.
    if (!rates || !MaximumDataRate(o, maximum)) {
        hideRates();
        return;
    }
    maximum /= 1000.0;
    page.AllowedLabel()->SetText(QString::asprintf("Max. valid data rate:\n%.3f Mbps", maximum));
    page.AllowedLabel()->show();
    // Both values are in Mbit/s. With a maximum of 38.015 and an output of 30.000 the reserve is
    // 8.015; at 40.000 it is -1.985 and the overflow label appears.
    const double reserve = maximum - double(outputRate) / 1000000.0;
    page.OverflowLabel()->setVisible(reserve < 0);
    routing::ShowNullPacketRate(page.ReserveLabel(), reserve);
}

// Collects for both inputs the PIDs whose rates the card shall measure and returns true if a list
// differs from the one in g_online. The caller then has to start the measurement again with the
// new lists.
bool BuildMeasurementLists(int o) {
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        std::vector<uint16_t> pids{0x0000, 0x0001, 0x0010, 0x0011, 0x0012, 0x0014};
        const StreamInfo& info = g_streamInfo[o][i];
        for (int s = 0; s < info.Services(); ++s)
            for (uint32_t p = 0; p < info.services[s].pidCount; ++p)
                pids.push_back(info.services[s].pids[p].pid);
        // Sorted and without doubles, so the comparison below does not depend on the order of the
        // services. Example: services with 0x200, 0x100 and 0x200 again give the six fixed PIDs
        // followed by 0x100 and 0x200.
        std::sort(pids.begin(), pids.end());
        pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
        // If there are too many PIDs, the highest ones fall out. The fixed low PIDs stand at the
        // front and stay, so the return value of DistributeMeasuredRates() keeps its basis.
        if (pids.size() > size_t(kDataRates)) pids.resize(kDataRates);
        DataRateTable& table = g_online.dataRates[i];
        if (table.pidCount == pids.size() && std::equal(pids.begin(), pids.end(), table.pids)) continue;
        table.pidCount = uint16_t(pids.size());
        std::copy(pids.begin(), pids.end(), table.pids);
        changed = true;
    }
    return changed;
}

// Spreads the rates read from the card over the streams, services and inputs of row o. The return
// value is the summed rate of the PIDs up to 0x0014 on the output's own input, which
// BuildOutputStreamTree() adds to the services.
uint32_t DistributeMeasuredRates(int o) {
    uint32_t siRate = 0;
    for (int i = 0; i < 2; ++i) {
        const DataRateTable& table = g_online.dataRates[i];
        const int measured = std::min<int>(table.pidCount, kDataRates);
        const auto rateOf = [&](uint16_t pid) { return routing::MeasuredRate(table, pid); };
        StreamInfo& info = g_streamInfo[o][i];
        for (int s = 0; s < info.Services(); ++s) {
            OnlineServiceEntry& e = info.services[s];
            e.serviceRate = 0;
            std::vector<uint16_t> counted;
            for (uint32_t p = 0; p < e.pidCount; ++p) {
                OnlinePidEntry& x = e.pids[p];
                if (x.type == routing::kTypeNotRunning) continue;
                // Each entry gets its rate, also a repeated PID, but the service's sum takes a PID
                // once. Example: 0x100 listed twice at 3000000 and 0x101 at 200000 give a service
                // rate of 3200000.
                x.rate = rateOf(x.pid);
                if (std::find(counted.begin(), counted.end(), x.pid) != counted.end()) continue;
                counted.push_back(x.pid);
                e.serviceRate += x.rate;
            }
        }
        uint32_t total = 0;
        for (int k = 0; k < measured; ++k) {
            // Null packets are only filling, so they do not count towards the input's rate.
            if (table.pids[k] == routing::kNullPid) continue;
            const uint32_t rate = routing::MeasuredRateBits(table.rates[k]);
            total += rate;
            if (i == o && table.pids[k] <= 0x0014) siRate += rate;
        }
        info.inputRate = total;
    }
    return siRate;
}

} // namespace servfilter

// ---------------------------------------------------------------------------
// The host page.

Karte_ServFilter_Online::Karte_ServFilter_Online(QWidget* parent) : ServFilterOnlineHost(251, parent) {
    frame_ = routing::BuildOnlineHostFrame(this, QStringLiteral("&Read stream information"), QString(),
                                           [this](routing::OnlineTick which) { tick(which); });
    connect(frame_.read, &QPushButton::clicked, this, &Karte_ServFilter_Online::ReadStreamInformation);
    frame_.newInfo->hide();
    // The output pages are made when the page first opens; their room is kept
    // from the start, so that the sheet keeps its size when its tab changes.
    const Karte_ServFilter_Online_Routing probe(0);
    QTabBar bar;
    bar.addTab(QStringLiteral("Transport stream A"));
    const int border = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    frame_.outputs->setMinimumSize(probe.minimumSizeHint() + QSize(border, bar.sizeHint().height() + border));
}

Karte_ServFilter_Online::~Karte_ServFilter_Online() {
    // The item pointers stand in global tables that outlive the page, while the trees are deleted
    // with it.
    routing::ForgetTreeItems();
}

Karte_ServFilter_Online_Routing* Karte_ServFilter_Online::OutputPage(int output) const {
    return output < frame_.outputs->Count()
               ? static_cast<Karte_ServFilter_Online_Routing*>(frame_.outputs->Output(output))
               : nullptr;
}

// Starts from nothing: flags, acknowledgements and all stream tables are reset, so services appear
// only after a reading. The output pages are created on the first call and reused later.
void Karte_ServFilter_Online::OnInitPage() {
    current_ = 0;
    extraWait = 0;
    acknowledged[0] = acknowledged[1] = 0;
    streamInfoRead = pollArmed = measuring = measurementStartPending = ratesValid = false;
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < routing::kInputs; ++i) {
            // Clearing by bytes also nulls the item pointers. It holds only as long as these
            // structures stay plain data without members that need a constructor.
            std::memset(&g_streamInfo[o][i], 0, sizeof(StreamInfo));
            std::memset(&routing::g_tsPids[o][i], 0, sizeof(routing::OnlineTsPidList));
        }
    if (frame_.outputs->Count() == 0) {
        frame_.outputs->AddOutput(new Karte_ServFilter_Online_Routing(0));
        frame_.outputs->AddOutput(new Karte_ServFilter_Online_Routing(1));
    }
    const bool streams = CardType() == 0xC4;
    for (int o = 0; o < 2; ++o)
        frame_.outputs->Tabs()->setTabText(
            o, QString::asprintf(streams ? "Transport stream %X" : "Output %X", unsigned(o + 10)));
    // Runs downwards so that output 0 is the current tab at the end.
    for (int o = 1; o >= 0; --o) {
        frame_.outputs->Tabs()->setCurrentIndex(o);
        OutputPage(o)->SetCreated();
    }
    frame_.newInfo->SetBold(true);
    frame_.newInfo->SetTextColor(kRed);
    frame_.newInfo->hide();
}

// Cards of type 0xC4 offer no measurement here, so the box and the labels that depend on it are
// hidden.
void Karte_ServFilter_Online::showByType() {
    const bool measurable = CardType() != 0xC4;
    for (int o = 0; o < 2; ++o) {
        Karte_ServFilter_Online_Routing* page = OutputPage(o);
        page->MeasurementCheck()->setVisible(measurable);
        if (!measurable) {
            page->AllowedLabel()->hide();
            page->ReserveLabel()->hide();
            page->OverflowLabel()->hide();
        }
    }
}

// Loads both outputs from the record before any tree is drawn, then rebuilds both lists in full.
// ReadStreamInformation() uses it as well to show a new reading.
void Karte_ServFilter_Online::OnSetActive() {
    for (int o = 0; o < 2; ++o)
        servfilter::LoadOutputSelection(OutputPage(o), o);
    for (int o = 0; o < 2; ++o)
        servfilter::BuildPassListTree(*OutputPage(o), ratesValid, true);
    // The remembered tab is shared beyond this page and may be higher than the two tabs here. It
    // only serves if the frame reports no active output.
    const int show = std::min(cards::lastOutputTab, 1);
    frame_.outputs->ShowRemembered();
    current_ = frame_.outputs->Active() >= 0 ? frame_.outputs->Active() : show;
    // Kept equal to current_, so the next tick does not take the opening for a tab change and
    // rebuild the trees again.
    lastTab_ = current_;
    showByType();
    servfilter::BuildOutputStreamTree(*OutputPage(current_), ratesValid, streamInfoRead, siRate, true);
    // Polling makes sense only once there is a reading that can become outdated.
    if (streamInfoRead) pollArmed = true;
}

void Karte_ServFilter_Online::StoreOutputSelections() {
    servfilter::StoreOutputSelection(0);
    servfilter::StoreOutputSelection(1);
}

// Disarms the poll and saves both selections, as OnSetActive() will load them from the record
// again.
int Karte_ServFilter_Online::OnKillActive() {
    pollArmed = false;
    StoreOutputSelections();
    cards::lastOutputTab = current_;
    return 1;
}

// Does not touch the measuring flag; both callers set it themselves. The refresh runs after
// ratesValid is cleared, so it removes the rates from the trees and hides the labels.
void Karte_ServFilter_Online::stopMeasurement() {
    measurementStartPending = false;
    ratesValid = false;
    frame_.measure->stop();
    refreshRates();
}

void Karte_ServFilter_Online::refreshRates() {
    for (int o = 0; o < 2; ++o)
        servfilter::BuildPassListTree(*OutputPage(o), ratesValid, false);
    servfilter::BuildOutputStreamTree(*OutputPage(current_), ratesValid, streamInfoRead, siRate, false);
}

// Serves the page's raised requests in a fixed order. After a tab change rebuild and ticks are
// both pending: building first gives ApplyPassListChecks() boxes that match the working copy, so
// it finds no clicks.
void Karte_ServFilter_Online::servePage(Karte_ServFilter_Online_Routing* page) {
    using P = Karte_ServFilter_Online_Routing;
    if (page->Take(P::kRebuild)) {
        servfilter::BuildPassListTree(*page, ratesValid, true);
        servfilter::BuildOutputStreamTree(*page, ratesValid, streamInfoRead, siRate, true);
    }
    if (page->Take(P::kApplyTicks)) {
        servfilter::ApplyPassListChecks(*page, ratesValid);
        // New services bring no new PIDs as long as the reading is the same, so a restart is asked
        // for only if a list really changed.
        if (measuring && servfilter::BuildMeasurementLists(current_)) measurementStartPending = true;
        servfilter::BuildOutputStreamTree(*page, ratesValid, streamInfoRead, siRate, false);
    }
    if (page->Take(P::kMeasurementBoxChanged)) {
        const bool box = page->MeasurementCheck()->isChecked();
        page->measurementBox = box;
        // Only a change of state acts. The start itself is left to tick(), which waits with it
        // until stream information has been read.
        if (!measuring && box) {
            servfilter::BuildMeasurementLists(current_);
            measurementStartPending = true;
            frame_.measure->start();
        } else if (measuring && !box) {
            stopMeasurement();
        }
        measuring = box;
        // One measurement serves both outputs, so both boxes show the same state.
        for (int o = 0; o < 2; ++o)
            if (OutputPage(o) != page) OutputPage(o)->SetMeasurementBox(box);
    }
}

// Serves both the page's requests and the device work. The requests are handled on each tick that
// gets past the checks; of start, measurement read and poll at most one runs per tick, in that
// order of precedence.
void Karte_ServFilter_Online::tick(Tick which) {
    // A device sequence of the sheet is running: its waits let timers through.
    if (auto* dialog = qobject_cast<CardDialogBase*>(window()); dialog && dialog->Runner().Running()) return;
    // While a reading runs, the tables are being filled and must not be drawn or changed from
    // here.
    if (reading_ || (sheetBusy && sheetBusy())) return;
    const int active =
        frame_.outputs->Active() >= 0 ? frame_.outputs->Active() : frame_.outputs->Tabs()->currentIndex();
    Karte_ServFilter_Online_Routing* page = OutputPage(active);
    if (!page) return;
    current_ = active;
    if (frame_.outputs->isVisible()) cards::lastOutputTab = current_;
    // A new active tab is redrawn with the rates and selection of the moment.
    if (active != lastTab_) {
        lastTab_ = active;
        page->Raise(Karte_ServFilter_Online_Routing::kRebuild);
        page->Raise(Karte_ServFilter_Online_Routing::kApplyTicks);
    }
    CTreeCtrlColor* tree = page->PassList();
    const QPoint at = tree->viewport()->mapFromGlobal(QCursor::pos());
    // Takes the highlight away unless the mouse is over an entry, as a click on a box makes its
    // item the current one.
    if (!(tree->viewport()->rect().contains(at) && tree->itemAt(at))) tree->clearSelection();
    servePage(page);

    // Device transfers may let timers through, so a second tick can arrive during the first. It
    // still serves the page but must not begin a transfer of its own.
    if (tickRunning) return;
    tickRunning = true;
    const int unit = currentUnit, slot = currentSlot;
    // The flag is cleared before sending, so a failed start is not repeated on each tick. The
    // second list is sent only if the first one was accepted.
    if (measurementStartPending && streamInfoRead) {
        measurementStartPending = false;
        if (bus::TransferTlvMessage(unit, slot, bus::kTlvStart, kQueryMessage, 68, 0, 1) == 0)
            bus::TransferTlvMessage(unit, slot, bus::kTlvAppendWrite, kQueryMessage, 68, 0, 2);
    } else if (which == routing::kTick114 && measuring) {
        if (bus::TransferTlvMessage(unit, slot, bus::kTlvRead, kQueryMessage, 68, 0, 1) != 0) {
            // If the first input cannot be read, the measurement ends for both outputs. A failure
            // on the second only skips this round and leaves the previous rates on show.
            measuring = false;
            for (int o = 0; o < 2; ++o)
                OutputPage(o)->SetMeasurementBox(false);
            stopMeasurement();
        } else if (bus::TransferTlvMessage(unit, slot, bus::kTlvRead, kQueryMessage, 68, 0, 2) == 0) {
            siRate = servfilter::DistributeMeasuredRates(current_);
            ratesValid = true;
            refreshRates();
        }
    } else if (which == routing::kTick119 && streamInfoRead && pollArmed) {
        PollNewStreamInformation();
    }
    tickRunning = false;
}

// Asks whether the stream has changed since the reading. It disarms itself first and arms again
// only when both inputs are quiet, so after a notice or a failed transfer it rests until the page
// is opened again or a new reading succeeds.
void Karte_ServFilter_Online::PollNewStreamInformation() {
    pollArmed = false;
    if (bus::TransferTlvMessage(currentUnit, currentSlot, bus::kTlvRead, kQueryMessage, 2, 0, 0) != 0) return;
    for (int i = 0; i < 2; ++i) {
        const uint8_t s = status::StatusBytes(currentUnit)[status::ModuleStatus(currentSlot, i)];
        const bool enabled = routing::InputIsEnabled(i);
        // This bit leads to a notice each time it is seen, without an acknowledgement.
        if (enabled && (s & 0x04)) {
            frame_.newInfo->show();
            return;
        }
        if (!enabled || !(s & 0x80)) {
            // Once the status bit has dropped, the acknowledgement is withdrawn so that its next
            // rise is reported. Sequence: 1 gives a notice, 1 again gives none, 0 resets, 1 gives
            // a notice again.
            acknowledged[i] &= uint8_t(~0x80);
        } else if (!(acknowledged[i] & 0x80)) {
            acknowledged[i] |= 0x80;
            frame_.newInfo->show();
            return;
        }
    }
    pollArmed = true;
}

// Returns false only if a bus step or a round of reading breaks off. If inputs stay unfinished and
// the user declines another try, it returns true and the page works with what has arrived.
bool Karte_ServFilter_Online::readInputs() {
    const int unit = currentUnit, slot = currentSlot;
    UnitIdentSlot& ident = g_project.unitIdent[unit].cards[slot];
    for (;;) {
        frame_.status->setText(QStringLiteral("Reading of service information..."));
        bus::DeviceClock clock(5000 + extraWait);
        if (!cards::CardBusStep(
                bus::SendTelegram(0xE6, unit, slot, &ident.cardType, Header().busAddress[unit])))
            return false;
        // Read after the telegram, which fills in the card's identity: version 20 gives 0, version
        // 21 gives 1.
        extendedStreamInfo = ident.cardVersion > 20 ? 1 : 0;
        if (extraWait) bus::WaitInterruptible(3000);
        // With this option bit set, a disabled input is treated like an enabled one in the rounds.
        const bool splitter = HardwareOptions() & 0x10;
        bool done[2] = {};
        if (!routing::ReadServiceInfoRounds(2, acknowledged, done, clock,
                                            [&](int i) { return !routing::InputIsEnabled(i) && !splitter; }))
            return false;
        // The longer wait applies to one pass only; a retry runs with the plain 5000.
        extraWait = 0;
        const QString failed = routing::UnfinishedInputLines(done, 2);
        if (failed.isEmpty() || !routing::AskRetryReading("service information", failed)) return true;
    }
}

// Order matters: the ticks are stored first, then the tables are filled anew, and OnSetActive()
// loads the stored selection onto the new services.
void Karte_ServFilter_Online::ReadStreamInformation() {
    if (reading_) return;
    reading_ = true;
    StoreOutputSelections();
    frame_.newInfo->hide();
    const bool reRead = streamInfoRead;
    // Set aside before readInputs() overwrites the tables, so that MarkNewServicePids() has
    // something to compare with. A first reading has nothing earlier and marks nothing.
    if (reRead) routing::KeepPreviousReading();
    const bool read = readInputs();
    if (read) {
        if (reRead)
            for (int i = 0; i < 2; ++i)
                routing::MarkNewServicePids(i);
        for (int i = 0; i < routing::kInputs; ++i) {
            // Output 1 works on its own copy of the reading, so that its ticks and remaps are
            // independent of output 0. The copied item pointers belong to the other tree and are
            // cleared at once.
            g_streamInfo[1][i] = g_streamInfo[0][i];
            ForgetItems(g_streamInfo[1][i]);
        }
        streamInfoRead = true;
        pollArmed = true;
        reading_ = false;
        OnSetActive();
        frame_.poll->start();
    }
    // Reached on failure too, as otherwise neither the button nor the timer would do anything
    // again.
    reading_ = false;
    frame_.status->clear();
}
