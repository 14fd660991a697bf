/*
 * Keeps the service and PID routing of the outputs in g_streamInfo and g_tsPids and carries it
 * between card record, trees and device. LoadOutputSelection reads the record's tables into that
 * state, BuildPassListTree shows it, ApplyPassListChecks and EditRemapping change it, and
 * StoreOutputSelection writes it back. A PID can stand both under its services and in the TS PID
 * list, and SyncTsPidSelection brings the two together. BuildOutputStreamTree takes its PID rows
 * from the TS list, so that list must be in step first. Outputs and inputs count from 0 here, but
 * from 1 in the record accessors.
 */
#include "cards/routing/online_routing.h"

#include "cards/routing/karte_router_online_routing.h"
#include "cards/routing/online_stream_records.h"
#include "cards/stream_tree_style.h"
#include "link/device_wait.h"
#include "link/send_telegram.h"
#include "link/tlv_transfer.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/online_tables.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "project/stream_texts.h"
#include "project/unit_status.h"
#include "widgets/clabel.h"
#include "widgets/texteingabe_dlg.h"
#include "widgets/tree_ctrl_color.h"

#include <QCheckBox>
#include <QColor>
#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <vector>

namespace routing {

using namespace project;

namespace {

const QColor kGreen(0, 176, 80);
const QColor kRed(255, 0, 0);
const QColor kOrange(255, 127, 0);

// Source number of a table that comes from no input. It has to stay at or above kInputs: that is
// how the output tree knows to print [X] and to look up no rate.
constexpr int kSourceCard = 5;

// Resolved anew on each call, so the pointer follows currentUnit and currentSlot. Do not keep it
// across a change of either.
uint8_t* E() {
    return Extended(currentUnit, currentSlot).bytes();
}
ExtendedCardRecord& Ext() {
    return Extended(currentUnit, currentSlot);
}
// Reads one 16-bit word of the output's SI configuration, with both arguments counted from 0:
// SiWord(1, 3) reads at byte 6 of the second output's block. As used below, words 1, 3, 5, 7, 13
// and 17 hold the sources of PAT, CAT, NIT, SDT, EIT and TDT, and words 4, 6, 8 and 14 the output
// PIDs of CAT, NIT, SDT and EIT.
uint16_t SiWord(int output, int word) {
    return Word(E() + ext::SiConfiguration(output + 1) + 2 * word);
}
// Bits as tested in the routing code: 0x08 turns on the CA system filter, 0x10 covers PAT, CAT and
// SDT, 0x20 the EIT and 0x40 the NIT. The NIT bit is read from output 0 for each output.
uint16_t SiFlags(int output) {
    return SiWord(output, 0);
}
// Source codes 1-4 name inputs A-D; anything else is the card's own table.
int SourceInput(int code) {
    return code >= 1 && code <= 4 ? code - 1 : kSourceCard;
}
// The source is only the low three bits of the word, so compare this result and not the raw word.
// 1 to 4 name an input, and 0 means no input supplies the table.
int CatSource(int output) {
    return SiWord(output, 3) & 0x07;
}
// Needs both source 0 and the table processing bit. While it holds, ApplyPassListChecks ignores
// the ticks of EMM PIDs and sets them from the ECMs of the selected services.
bool CardBuildsCat(int output) {
    return CatSource(output) == 0 && (SiFlags(output) & 0x10);
}
// A nonzero long marks the output's IDs as entered by hand. The TS-ID and ON-ID lie in the two
// words right behind it, at offsets 4 and 6.
bool ManualIdentity(int output) {
    return Long(E() + ext::OutputModeMark(output + 1)) != 0;
}
uint16_t OutputTsId(int output) {
    return Word(E() + ext::OutputModeMark(output + 1) + 4);
}
uint16_t OutputOnId(int output) {
    return Word(E() + ext::OutputModeMark(output + 1) + 6);
}
// Writes the IDs but leaves the manual mark as it is and does not look at it. The callers test
// ManualIdentity first, or the IDs of an input would replace the ones entered by hand.
void SetOutputIds(int output, uint16_t tsId, uint16_t onId) {
    SetWord(E() + ext::OutputModeMark(output + 1) + 4, tsId);
    SetWord(E() + ext::OutputModeMark(output + 1) + 6, onId);
}

// The length is capped at 36 bytes, so a name that fills its field needs no closing zero.
QString Name(const char* name) {
    return platform::FromCp1252(name, qsizetype(strnlen(name, 36)));
}
double Mbps(uint32_t rate) {
    return double(rate) / 1000000.0;
}
// The first CA entry with this EMM PID decides. caSystemId is written only on a hit, which is why
// callers preset it to 0. The count is capped at the table size because it comes with the stream
// information.
bool IsEmmOfCat(const OnlineStreamInfo& info, uint16_t pid, uint16_t* caSystemId = nullptr) {
    for (uint32_t k = 0; k < std::min<uint32_t>(info.caCount, kCaEntries); ++k)
        if (info.ca[k].emmPid == pid) {
            if (caSystemId) *caSystemId = info.ca[k].caSystemId;
            return true;
        }
    return false;
}
// Tests the tick of the service, not that of the PID. A PID that is unticked or blocked within a
// selected service still counts, so SelectedServiceHasEcm stays true when the CA filter blocks the
// ECM.
template <typename Match> bool AnyPidOfSelectedServices(const OnlineStreamInfo& info, Match match) {
    for (int s = 0; s < info.Services(); ++s) {
        const OnlineServiceEntry& e = info.services[s];
        if (!e.selected) continue;
        for (uint32_t p = 0; p < e.pidCount; ++p)
            if (match(e.pids[p])) return true;
    }
    return false;
}
bool SelectedServiceHasEcm(const OnlineStreamInfo& info) {
    return AnyPidOfSelectedServices(info, [](const OnlinePidEntry& x) { return x.type == kTypeEcm; });
}
// Returns a pointer into the global list, so changes through it take effect at once. Null when the
// input does not list the PID, which callers have to expect for PIDs taken from a service or from
// the record.
OnlinePidEntry* TsEntry(OnlineTsPidList& ts, uint16_t pid) {
    for (int k = 0; k < ts.Count(); ++k)
        if (ts.entries[k].pid == pid) return &ts.entries[k];
    return nullptr;
}
bool PidOfSelectedService(const OnlineStreamInfo& info, uint16_t pid) {
    return AnyPidOfSelectedServices(info, [pid](const OnlinePidEntry& x) { return x.pid == pid; });
}
// Every service PID entry with `pid`.
template <typename F> void ForServicePids(OnlineStreamInfo& info, uint16_t pid, F f) {
    // Several services can share a PID and one service can list it twice, so f may run more than
    // once, or not at all for a PID without a service.
    for (int s = 0; s < info.Services(); ++s)
        for (uint32_t p = 0; p < info.services[s].pidCount; ++p)
            if (info.services[s].pids[p].pid == pid) f(info.services[s].pids[p]);
}

// "%hx" as the dialogs read it: blanks, an optional 0x, hex digits up to the
// first other character. False when no digit was read.
bool ParseHex(const QString& text, uint16_t& value) {
    const QByteArray t = text.trimmed().toLatin1();
    int pos = 0;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) pos = 2;
    uint32_t v = 0;
    int digits = 0;
    for (; pos < t.size(); ++pos) {
        const char c = t[pos];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // Each digit shifts the earlier ones up by four bits and the cast below keeps the low 16,
        // so 0x1A gives 26 and 12G4 stops at 0x12.
        v = (v << 4) | uint32_t(d);
        ++digits;
    }
    value = uint16_t(v);
    return digits > 0;
}

// The maximum output rate in kbit/s: RF outputs by symbol rate and
// constellation, ASI outputs as set on the output page.
double MaximumRate(int output) {
    // From output 2 on the record holds the rate in kbit/s directly; the first two outputs are
    // worked out from symbol rate and constellation.
    if (output >= 2) return double(int32_t(Long(E() + ext::OutputFlags(output + 1) + 4)));
    const CardRecord& card = Card(currentUnit, currentSlot);
    const uint8_t* c = card.bytes();
    const int at = output == 0 ? 44 : 846;
    const int kbaud = BcdBytesToInt(c[at + 1], c[at]);
    const int nibble = (c[output == 0 ? 43 : 845] >> 4) & 0x0F;
    // Bits per symbol: nibble 0 gives 2, 1 gives 4 and 3 gives 6. With 6900 kbaud and nibble 3 the
    // rate is 6900 * 188 / 204 * 6, about 38153 kbit/s, as 188 of every 204 bytes sent are
    // transport stream.
    const int bits = nibble == 0 ? 2 : nibble + 3;
    return double(kbaud) * 188.0 / 204.0 * double(bits);
}

// Clearing the tree deletes its items, so every pointer to them must go, or a later refresh would
// write to deleted items. The loops take the whole arrays and not just the counted entries, since
// a count may have shrunk since the items were made.
void ForgetItems(OnlineStreamInfo& info, OnlineTsPidList& ts) {
    info.rootItem = nullptr;
    for (OnlineServiceEntry& s : info.services) {
        s.item = nullptr;
        for (OnlinePidEntry& p : s.pids)
            p.item = nullptr;
    }
    for (OnlinePidEntry& p : ts.entries)
        p.item = nullptr;
}

// In a refresh this hands back the item made by the last full build, which is null for an entry
// that came in since. Callers must test the result. A new item is appended to its parent and gets
// a check box.
QTreeWidgetItem* Item(bool create, QTreeWidgetItem* parent, QTreeWidgetItem* existing) {
    if (!create) return existing;
    auto* item = new QTreeWidgetItem(parent);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    return item;
}

// The entry type decides first, then the fixed table PIDs, then the CA list of the input. A PID
// that matches none of these gets an empty text.
QString PidRole(const OnlineStreamInfo& info, const OnlinePidEntry& e) {
    uint16_t ca = 0;
    if (e.type == kTypeEcm) return QString::asprintf(" - ECM (CAS_ID 0x%.4X", e.caSystemId);
    switch (e.pid) {
    case 0:
        return QStringLiteral(" - PAT");
    case 1:
        return QStringLiteral(" - CAT");
    case 16:
        return QStringLiteral(" - NIT");
    case 17:
        return QStringLiteral(" - SDT");
    case 18:
        return QStringLiteral(" - EIT");
    case 20:
        return QStringLiteral(" - TDT");
    default:
        break;
    }
    if (IsEmmOfCat(info, e.pid, &ca)) return QString::asprintf(" - EMM (CAS_ID 0x%.4X", ca);
    return {};
}

// Input -1 leaves out the letter in brackets, as the pass list shows a single input. showRemap is
// false for a bypassed output, where remappings have no effect.
QString ServiceText(const OnlineServiceEntry& s, bool rates, bool showRemap) {
    return ServiceLine(-1, s.sid, showRemap && s.sidRemapped, s.newSid, rates, Mbps(s.serviceRate), "Mbps",
                       Name(s.name));
}

QString StreamText(const OnlinePidEntry& p, bool rates, bool showRemap) {
    const char* language = p.language[0] ? p.language : nullptr;
    return FormatStreamEntry(p.type, p.pid, showRemap && p.remapped ? 1 : 0, p.newPid, rates ? 1 : 0,
                             float(Mbps(p.rate)), p.caSystemId, language);
}

} // namespace

// Only outputs from 2 on of a card of type 0xF8 can be bypassed. The low three bits hold 1 to 4
// for an input, so 3 returns 2; 0 and 5 to 7 return -1 for normal routing. With a result of 0 or
// more the trees show the input as passed whole and EditRemapping does nothing.
int BypassedInput(int output) {
    if (output < 2 || Card(currentUnit, currentSlot).cardType != 0xF8) return -1;
    const int source = E()[ext::kConfiguration + 4 + (output - 2)] & 0x07;
    return source >= 1 && source <= 4 ? source - 1 : -1;
}

bool InputIsEnabled(int input) {
    return Word(E() + ext::InputSettings(input + 1)) & 0x01;
}

// True for table PIDs that the SI configuration controls instead of the PID filter. Such PIDs are
// left out of the stored PID filter and of the routed rows, and the output tree adds them from the
// configuration. PID 16 depends on output 0 for each output, and PID 20 is handled whatever the
// flags say.
bool SiHandled(int output, uint16_t pid) {
    const uint16_t flags = SiFlags(output);
    switch (pid) {
    case 0:
    case 1:
    case 17:
        return flags & 0x10;
    case 18:
        return flags & 0x20;
    case 16:
        return SiFlags(0) & 0x40;
    case 20:
        return true;
    default:
        return false;
    }
}

// An ECM is blocked only when the CA filter is on, the list is not in its pass-all mode (mode bit
// 0) and the ID is not in the list. With the filter on, an empty list therefore blocks every CA
// system.
bool EcmBlocked(int output, int input, uint16_t caSystemId) {
    const CaPassList& list = CaPass(Ext(), output + 1, input + 1);
    if (!(SiFlags(output) & 0x08) || (list.mode & 0x01)) return false;
    const int count = std::min<int>(list.count, kMaxCaEntries);
    for (int k = 0; k < count; ++k)
        if (list.caSystemIds[k] == caSystemId) return false;
    return true;
}

// Changes only blocked and leaves selected alone. A stream passes when it is selected and not
// blocked, so the user's choice comes back when the CA filter is changed later.
void ApplyCaSystemFilter(int output, int input, OnlinePidEntry& entry) {
    entry.blocked = EcmBlocked(output, input, entry.caSystemId) ? 1 : 0;
}

// Sets the services, their PIDs and the TS PIDs alike, so that PIDs without a service follow too.
// passAll, blocked and the remappings stay as they are.
void SelectWholeInput(OnlineStreamInfo& info, OnlineTsPidList& ts, uint32_t selected) {
    for (int s = 0; s < info.Services(); ++s) {
        info.services[s].selected = selected;
        for (uint32_t p = 0; p < info.services[s].pidCount; ++p)
            info.services[s].pids[p].selected = selected;
    }
    for (int k = 0; k < ts.Count(); ++k)
        ts.entries[k].selected = selected;
}

bool AskDeletePidRemappings(unsigned icon) {
    return platform::MessageBox(QStringLiteral("Delete PID-Remappings set for this service?"),
                                QStringLiteral("PID-Remapping"),
                                platform::MB_YESNO | icon) == platform::IDYES;
}

// Returns true when the service had a Service-ID remapping, which is dropped without a question.
// PID remappings go only after a Yes, and only through forgetTsRemap; the flags in e.pids are left
// to the caller. The first loop just looks for one, so the question comes once per service and not
// once per PID.
bool UntickService(OnlineServiceEntry& e, const std::function<void(uint16_t pid)>& forgetTsRemap) {
    bool remappedPids = false;
    for (uint32_t p = 0; p < e.pidCount; ++p)
        if (e.pids[p].remapped) remappedPids = true;
    if (remappedPids && AskDeletePidRemappings(platform::MB_ICONQUESTION))
        for (uint32_t p = 0; p < e.pidCount; ++p)
            if (e.pids[p].remapped) forgetTsRemap(e.pids[p].pid);
    if (!e.sidRemapped) return false;
    e.sidRemapped = 0;
    e.newSid = 0;
    return true;
}

// Mode 1 copies the ticks from the services to the TS PIDs; any other mode copies the remappings
// from the TS PIDs to the services. Input -1 takes all inputs. TS PIDs that belong to no service
// are not changed.
void SyncTsPidSelection(int mode, int output, int input) {
    for (int i = 0; i < kInputs; ++i) {
        if (input >= 0 && i != input) continue;
        OnlineStreamInfo& info = g_streamInfo[output][i];
        OnlineTsPidList& ts = g_tsPids[output][i];
        for (int k = 0; k < ts.Count(); ++k) {
            OnlinePidEntry& t = ts.entries[k];
            if (mode == 1) {
                const OnlinePidEntry* chosen = nullptr;
                ForServicePids(info, t.pid, [&](OnlinePidEntry& p) {
                    // A selected entry wins over unselected ones: when one service drops PID
                    // 0x0100 and another passes it, the TS PID is passed. blocked comes from the
                    // same entry, so the two values belong together.
                    if (!chosen || !chosen->selected) chosen = &p;
                });
                if (chosen) {
                    t.selected = chosen->selected;
                    t.blocked = chosen->blocked;
                }
            } else {
                ForServicePids(info, t.pid, [&](OnlinePidEntry& p) {
                    p.remapped = t.remapped;
                    p.newPid = t.newPid;
                });
            }
        }
    }
}

// With full the tree is cleared and its items are made anew; without it only texts, ticks and
// styles of the existing items are refreshed, which keeps selection and expansion. A refresh
// before the first full build changes nothing, since there is no root item yet.
void BuildPassListTree(Karte_Router_Online_Routing& page, const ViewState& view, bool full) {
    CTreeCtrlColor* tree = page.PassList();
    const int o = page.Output();
    const int i = page.selectedInput;
    if (i < 0) return;
    OnlineStreamInfo& info = g_streamInfo[o][i];
    OnlineTsPidList& ts = g_tsPids[o][i];
    page.filling = true;
    // Setting ticks and texts would otherwise send the tree's change signals as if the user had
    // clicked. page.filling marks the same span for the page.
    const bool blocked = tree->blockSignals(true);
    if (full) {
        tree->clear();
        // The selected item was just deleted with the tree's content, so the pointer may not be
        // kept.
        page.selectedItem = nullptr;
        for (int k = 0; k < kInputs; ++k)
            ForgetItems(g_streamInfo[o][k], g_tsPids[o][k]);
    }
    const int bypass = BypassedInput(o);
    const bool bypassed = bypass >= 0;
    // On a bypassed output only the input that feeds it gets a tree; for the other inputs a full
    // build leaves the tree empty.
    const bool shown = info.valid && (!bypassed || bypass == i) && (full || info.rootItem);
    if (shown) {
        // A new root is filled before it joins the tree: one insertion for the view.
        QTreeWidgetItem* root = full ? new QTreeWidgetItem : info.rootItem;
        if (full) root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
        info.rootItem = root;
        // From here on StoreOutputSelection may rewrite the service tables of this input. An input
        // that was never shown keeps what its record holds.
        info.shown = 1;
        root->setText(0, StreamRootText(info.tsId, info.onId, view.rates, Mbps(info.inputRate)));
        const bool rootTick = bypassed || info.passAll;
        SetChecked(root, rootTick);
        cards::StyleTreeItem(tree, root, rootTick, false, !page.serviceView, false, false);

        if (page.serviceView) {
            // ECM PIDs follow their service: the TS list takes them as selected wherever a
            // selected service uses them. This runs before any row is made, so the result does not
            // depend on the order of the services.
            for (int s = 0; s < info.Services(); ++s) {
                OnlineServiceEntry& e = info.services[s];
                if (!e.selected) continue;
                for (uint32_t p = 0; p < e.pidCount; ++p)
                    if (e.pids[p].type == kTypeEcm)
                        if (OnlinePidEntry* t = TsEntry(ts, e.pids[p].pid)) {
                            t->selected = 1;
                            t->blocked = 0;
                        }
            }
            for (int s = 0; s < info.Services(); ++s) {
                OnlineServiceEntry& e = info.services[s];
                e.item = Item(full, root, e.item);
                if (!e.item) continue;
                e.item->setText(0, ServiceText(e, view.rates, !bypassed));
                const bool tick = bypassed || e.selected;
                SetChecked(e.item, tick);
                bool partial = false;
                for (uint32_t p = 0; p < e.pidCount; ++p) {
                    OnlinePidEntry& x = e.pids[p];
                    if (x.type == kTypeEcm && e.selected) ApplyCaSystemFilter(o, i, x);
                    x.item = Item(full, e.item, x.item);
                    const bool pidTick = bypassed || (x.selected && !x.blocked);
                    // A service is partial when one of its PIDs does not share its state or is
                    // remapped. A selected service with one blocked ECM is partial, and so is an
                    // unselected one with a single passed PID.
                    if ((x.selected && !x.blocked) != bool(e.selected) || x.remapped) partial = true;
                    if (!x.item) continue;
                    x.item->setText(0, StreamText(x, view.rates, !bypassed));
                    SetChecked(x.item, pidTick);
                    cards::StyleTreeItem(tree, x.item, pidTick, x.isNew, false, false, false);
                }
                cards::StyleTreeItem(tree, e.item, tick, e.hasNewPids || e.serviceMark, false,
                                     partial && !bypassed, false);
            }
        } else {
            // The PID rows show the TS list, so the ticks set in the service view must be brought
            // over before any row is drawn.
            SyncTsPidSelection(1, o, i);
            const bool emmFollows = CatSource(o) == 0;
            const bool ecmSelected = SelectedServiceHasEcm(info);
            for (int k = 0; k < ts.Count(); ++k) {
                OnlinePidEntry& t = ts.entries[k];
                if (t.pid == kNullPid) continue;
                uint16_t ca = 0;
                if (t.type == kTypeEcm) ApplyCaSystemFilter(o, i, t);
                // With no input as CAT source an EMM PID is not the user's choice: it passes when
                // a selected service has an ECM. The CA system ID is taken from the CAT entry
                // first, because the CA filter compares that ID.
                if (emmFollows && IsEmmOfCat(info, t.pid, &ca) && !bypassed) {
                    t.selected = ecmSelected ? 1 : 0;
                    t.blocked = 0;
                    t.caSystemId = ca;
                    if (t.selected) ApplyCaSystemFilter(o, i, t);
                }
                t.item = Item(full, root, t.item);
                if (!t.item) continue;
                const QString role = PidRole(info, t);
                const bool remap = t.remapped && !bypassed;
                QString text;
                if (view.rates && remap)
                    text = QString::asprintf("PID (0x%.4X", t.pid) + role +
                           QString::asprintf(" - %.3f Mbps ==> 0x%.4X)", Mbps(t.rate), t.newPid);
                else if (view.rates)
                    text = QString::asprintf("PID (0x%.4X - %.3f Mbps", t.pid, Mbps(t.rate)) + role +
                           QStringLiteral(")");
                else if (remap)
                    text = QString::asprintf("PID (0x%.4X", t.pid) + role +
                           QString::asprintf(" ==> 0x%.4X)", t.newPid);
                else
                    text = QString::asprintf("PID (0x%.4X", t.pid) + role + QStringLiteral(")");
                t.item->setText(0, text);
                // A remapped PID counts as passed even when it is not selected.
                // BuildOutputStreamTree and the comparison in ApplyPassListChecks use the same
                // rule, and the three have to agree.
                const bool tick = bypassed || (t.selected && !t.blocked) || t.remapped;
                SetChecked(t.item, tick);
                cards::StyleTreeItem(tree, t.item, tick, t.isNew, SiHandled(o, t.pid), false, false);
            }
        }
        if (full) {
            tree->addTopLevelItem(root);
            // An item can be expanded only once it belongs to a tree, so this has to follow the
            // insertion. kApplyTicks is raised by a full build alone; the refresh at the end of
            // ApplyPassListChecks does not raise it.
            root->setExpanded(true);
            page.Raise(Karte_Router_Online_Routing::kApplyTicks);
        }
    }
    // Restores the earlier state instead of switching signals on, so a caller that had blocked
    // them keeps its block.
    tree->blockSignals(blocked);
    page.filling = false;
}

// Reads the ticks from the tree, compares them with the stored state and takes over what is
// allowed. Forbidden changes are reported and left out of the state, and the refresh at the end
// puts the old tick back. On a bypassed output the refresh alone undoes the click.
void ApplyPassListChecks(Karte_Router_Online_Routing& page, const ViewState& view) {
    CTreeCtrlColor* tree = page.PassList();
    const int o = page.Output();
    const int i = page.selectedInput;
    if (i < 0) return;
    OnlineStreamInfo& info = g_streamInfo[o][i];
    OnlineTsPidList& ts = g_tsPids[o][i];
    if (BypassedInput(o) >= 0) {
        BuildPassListTree(page, view, false);
        return;
    }
    const bool manual = ManualIdentity(o);
    // Without manual IDs the output carries those of a shown input in pass-all mode. When there
    // are several, the one with the highest index wins.
    for (int k = 0; k < kInputs; ++k) {
        const OnlineStreamInfo& other = g_streamInfo[o][k];
        if (other.shown && other.passAll == 1 && !manual) SetOutputIds(o, other.tsId, other.onId);
    }
    if (!info.rootItem) return;
    const bool blocked = tree->blockSignals(true);
    const bool rootTick = Checked(info.rootItem);
    bool rootChanged = false;
    if (page.serviceView) {
        rootChanged = rootTick != bool(info.passAll);
        // Switching this input to pass-all takes over its IDs. The user is asked only if the
        // output already has an ON-ID, another shown input is in pass-all mode, the IDs differ and
        // the root is the selected item. When A is already passed whole and the root of B is
        // ticked, the question comes; with B alone the IDs are taken at once.
        if (rootChanged && rootTick && !manual) {
            bool otherDrop = false;
            for (int k = 0; k < kInputs; ++k)
                if (k != i && g_streamInfo[o][k].shown && g_streamInfo[o][k].passAll) otherDrop = true;
            const bool differ = OutputTsId(o) != info.tsId || OutputOnId(o) != info.onId;
            bool take = true;
            if (OutputOnId(o) != 0 && otherDrop && differ && page.selectedItem == info.rootItem)
                take = platform::MessageBox(
                           QStringLiteral("Do you want to overtake the TS-ID and ON-ID of this input?"),
                           QStringLiteral("Information"),
                           platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
            if (take) SetOutputIds(o, info.tsId, info.onId);
        }
        info.passAll = rootTick ? 1 : 0;
        if (rootChanged) SelectWholeInput(info, ts, info.passAll);
    } else {
        // In the PID view the root tick only displays passAll, so a click on it is undone here.
        SetChecked(info.rootItem, info.passAll);
    }

    const bool catByCard = CardBuildsCat(o);
    const auto info_ = [](const QString& text) {
        platform::MessageBox(text, QStringLiteral("Information"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
    };

    if (!page.serviceView) {
        const uint16_t flags = SiFlags(o);
        (void)flags;
        for (int k = 0; k < ts.Count(); ++k) {
            OnlinePidEntry& t = ts.entries[k];
            if (t.pid == kNullPid || !t.item) continue;
            uint16_t ca = 0;
            if (catByCard && IsEmmOfCat(info, t.pid, &ca)) {
                // The tick of an EMM row is not read at all, as the row follows the ECMs. The CA
                // filter is applied only to a selected one, after its ID is known.
                t.selected = SelectedServiceHasEcm(info) ? 1 : 0;
                if (t.selected) {
                    t.inService = 1;
                    t.type = kTypeEmm;
                    t.caSystemId = ca;
                    ApplyCaSystemFilter(o, i, t);
                }
                continue;
            }
            if (SiHandled(o, t.pid)) {
                // A table PID is selected on this input when the source is the input itself or no
                // input at all (code 0). With word 1 at 2, PID 0 is selected on input B and
                // cleared on A, C and D.
                const auto from = [&](int code) { return code == 0 || code == i + 1; };
                bool forced = false;
                switch (t.pid) {
                case 0:
                    forced = from(SiWord(o, 1));
                    break;
                case 1:
                    forced = from(CatSource(o));
                    break;
                case 17:
                    forced = from(SiWord(o, 7));
                    break;
                case 18:
                    forced = from(SiWord(o, 13));
                    break;
                case 16:
                    // The NIT is set in output 0 for all outputs. It counts as passed only when it
                    // comes from this input and also keeps PID 16.
                    forced = SiWord(0, 5) == i + 1 && SiWord(0, 6) == 16;
                    break;
                case 20:
                    forced = SiWord(o, 17) == i + 1;
                    break;
                }
                t.selected = forced ? 1 : 0;
                continue;
            }
            const bool tick = Checked(t.item);
            // The same condition that BuildPassListTree used for the tick, so a difference means
            // that the user clicked this row.
            const bool current = (t.selected && !t.blocked) || t.remapped;
            if (tick == current) continue;
            if (t.inService) {
                if (tick) {
                    // Ticking a PID in this view selects it in each service that uses it. Without
                    // that the next sync from the services would clear the tick again.
                    ForServicePids(info, t.pid, [](OnlinePidEntry& p) { p.selected = 1; });
                    t.selected = 1;
                } else if (t.type == kTypePmt) {
                    // PMT, ECM and EMM PIDs belong to a selected service and cannot be dropped one
                    // by one. The continue skips all changes, including the removal of a remapping
                    // further down.
                    info_(QString::asprintf(
                        "The PID (0x%04x) is a PMT of a service und could not be dropped!", t.pid));
                    continue;
                } else if (t.type == kTypeEcm) {
                    info_(QString::asprintf(
                        "The PID (0x%04x) is a ECM of a service und could not be dropped!", t.pid));
                    continue;
                } else if (t.type == kTypeEmm && SelectedServiceHasEcm(info)) {
                    info_(QString::asprintf(
                        "The PID (0x%04x) is a EMM of a transport stream und could not be dropped!", t.pid));
                    continue;
                } else if (PidOfSelectedService(info, t.pid)) {
                    if (platform::MessageBox(
                            QString::asprintf(
                                "The PID (0x%04x) is referenced by a service!\n\nSet Drop-Filter?", t.pid),
                            QStringLiteral("Information"),
                            platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
                        continue;
                    // The services lose their tick and their remapping for this PID together with
                    // the TS list, as the refresh copies their state back into it.
                    ForServicePids(info, t.pid, [](OnlinePidEntry& p) {
                        p.selected = 0;
                        p.remapped = 0;
                        p.newPid = 0;
                    });
                    t.selected = 0;
                } else {
                    t.selected = 0;
                }
            } else {
                t.selected = tick ? 1 : 0;
            }
            // A remapped PID counts as ticked, so it could never be unticked if its remapping
            // stayed.
            if (!tick && t.remapped) {
                t.remapped = 0;
                t.newPid = 0;
            }
        }
    } else {
        for (int s = 0; s < info.Services(); ++s) {
            OnlineServiceEntry& e = info.services[s];
            if (!e.item) continue;
            // A changed root has set every service already; their items still show the old ticks.
            const bool tick = rootChanged ? bool(e.selected) : Checked(e.item);
            const bool changed = tick != bool(e.selected);
            if (changed && !tick)
                UntickService(e, [&](uint16_t pid) {
                    // UntickService calls this only after the user agreed. After a No the TS list
                    // keeps the remapping, and the PID stays in the output stream under its new
                    // number.
                    if (OnlinePidEntry* t = TsEntry(ts, pid)) {
                        t->remapped = 0;
                        t->newPid = 0;
                    }
                });
            e.selected = tick ? 1 : 0;
            for (uint32_t p = 0; p < e.pidCount; ++p) {
                OnlinePidEntry& x = e.pids[p];
                // PIDs of a service that is not running have no choice of their own and follow the
                // service. The same goes for all PIDs when the root or the service has just
                // changed, since their items still show the ticks from before.
                if (x.type == kTypeNotRunning || rootChanged || changed) {
                    x.selected = e.selected;
                } else if (x.item) {
                    const bool pidTick = Checked(x.item);
                    if (pidTick != (x.selected && !x.blocked)) {
                        // The PMT of a selected service has to pass, or receivers could not find
                        // its streams. An ECM is decided by the CA list alone, so its flag is
                        // worked out again instead of taking the tick.
                        if (x.type == kTypePmt && e.selected && !pidTick) {
                            info_(QStringLiteral("It is not possible to drop a PMT of a service!"));
                        } else if (x.type == kTypeEcm && e.selected) {
                            info_(QStringLiteral("It is not possible to pass or drop a ECM-PID of a service "
                                                 "manually!\n\nPlease use the CAT-Configuration for this!"));
                            ApplyCaSystemFilter(o, i, x);
                        } else {
                            x.selected = pidTick ? 1 : 0;
                        }
                    }
                }
                // A dropped PID loses its remapping. A passed one takes over what the TS list
                // holds, so the same PID in two services ends up with the same new number.
                if (!x.selected && x.remapped) {
                    x.remapped = 0;
                    x.newPid = 0;
                } else if (x.selected) {
                    if (const OnlinePidEntry* t = TsEntry(ts, x.pid); t && t->remapped) {
                        x.remapped = 1;
                        x.newPid = t->newPid;
                    }
                }
            }
        }
        // The EMM PIDs belong to the transport stream and not to a service, so they are set after
        // all services are done, when it is known whether any selected one has an ECM.
        if (catByCard) {
            const bool ecm = SelectedServiceHasEcm(info);
            for (int k = 0; k < ts.Count(); ++k) {
                OnlinePidEntry& t = ts.entries[k];
                uint16_t ca = 0;
                if (!IsEmmOfCat(info, t.pid, &ca)) continue;
                t.selected = ecm ? 1 : 0;
                t.type = kTypeEmm;
                if (ecm) {
                    t.inService = 1;
                    t.caSystemId = ca;
                    ApplyCaSystemFilter(o, i, t);
                }
            }
        } else if (rootChanged) {
            for (int k = 0; k < ts.Count(); ++k)
                ts.entries[k].selected = info.passAll;
        }
        // The output stream is built from the TS PIDs: they follow the services' ticks.
        SyncTsPidSelection(1, o, i);
    }
    // The refresh below blocks the signals itself and restores this state afterwards.
    tree->blockSignals(blocked);
    BuildPassListTree(page, view, false);
}

// Asks for a new number for the selected service or PID and stores it both in the TS list and in
// the services that use it. An empty input removes the remapping, while a cancelled dialog changes
// nothing. At the end kApplyTicks is raised so that ticks and trees follow.
void EditRemapping(Karte_Router_Online_Routing& page, const ViewState& view) {
    const int o = page.Output();
    const int i = page.selectedInput;
    if (i < 0 || BypassedInput(o) >= 0) return;
    OnlineStreamInfo& info = g_streamInfo[o][i];
    OnlineTsPidList& ts = g_tsPids[o][i];
    QTreeWidgetItem* target = page.selectedItem;
    const auto inform = [](const QString& text, const QString& caption = QStringLiteral("Information"),
                           unsigned icon = platform::MB_ICONINFORMATION) {
        platform::MessageBox(text, caption, platform::MB_OK | icon);
    };
    if (!target || target == info.rootItem) {
        inform(page.serviceView ? QStringLiteral("Please select a Service-ID or Service-PID!")
                                : QStringLiteral("Please select a PASS-PID!"));
        return;
    }
    // The entered value; false when the dialog was cancelled. Empty removes.
    const auto ask = [&](const QString& title, const QString& prompt, QString& text) {
        TexteingabeDlg dialog(4, &page);
        dialog.title = title;
        dialog.promptText = prompt;
        if (dialog.exec() != QDialog::Accepted) return false;
        text = dialog.enteredText.trimmed();
        return true;
    };
    const auto validPid = [&](uint16_t value, const char* format) {
        // A PID has 13 bits, so 0x1FFF is the highest, and 0 is ruled out because the PAT uses it.
        // The format must have one place for the value.
        if (value >= 0x0001 && value <= 0x1FFF) return true;
        inform(QString::asprintf(format, value), QStringLiteral("Information"), platform::MB_ICONWARNING);
        return false;
    };

    if (page.serviceView) {
        for (int s = 0; s < info.Services(); ++s) {
            OnlineServiceEntry& e = info.services[s];
            if (e.item == target) {
                QString text;
                if (!ask(QString::asprintf("Remapping for Service-ID (0x%.4X)", e.sid),
                         QStringLiteral("New Service-ID (hex):"), text))
                    return;
                uint16_t value = 0;
                // Text without a hex digit removes the remapping just as empty text does. Unlike a
                // PID, a Service-ID may take any 16-bit value.
                if (text.isEmpty() || !ParseHex(text, value)) {
                    e.sidRemapped = 0;
                    e.newSid = 0;
                } else {
                    e.sidRemapped = 1;
                    e.newSid = value;
                    // Only the item is ticked, not e.selected. ApplyPassListChecks then sees a
                    // change of the service and selects its PIDs along with it; with e.selected
                    // set here it would see none and leave the PIDs as they are.
                    if (!e.selected) SetChecked(e.item, true);
                }
                page.Raise(Karte_Router_Online_Routing::kApplyTicks);
                return;
            }
            for (uint32_t p = 0; p < e.pidCount; ++p) {
                OnlinePidEntry& x = e.pids[p];
                if (x.item != target) continue;
                if (!e.selected) return;
                QString text;
                if (!ask(QString::asprintf("Remapping for Service-PID (0x%.4X)", x.pid),
                         QStringLiteral("New Service-PID (hex):"), text))
                    return;
                uint16_t value = 0;
                // The range is checked last, so the warning appears only when a number was read. A
                // number out of range also removes an existing remapping.
                const bool set =
                    !text.isEmpty() && ParseHex(text, value) &&
                    validPid(value, "The entered Service-PID (0x%.4X) is invalid!\n\nValid PID-Values: "
                                    "0x0001 to 0x1FFF");
                x.remapped = set ? 1 : 0;
                x.newPid = set ? value : 0;
                if (set) x.selected = 1;
                // One PID can have only one new number at an output, so all its entries in this
                // input's services take the same values.
                ForServicePids(info, x.pid, [&](OnlinePidEntry& other) {
                    other.selected = x.selected;
                    other.remapped = x.remapped;
                    other.newPid = x.newPid;
                });
                if (OnlinePidEntry* t = TsEntry(ts, x.pid)) {
                    t->selected = x.selected;
                    t->remapped = x.remapped;
                    t->newPid = x.newPid;
                }
                // The tick must match x.selected, or ApplyPassListChecks would take the old empty
                // box for a click and drop the PID again.
                if (set) SetChecked(x.item, true);
                SyncTsPidSelection(1, o, i);
                page.Raise(Karte_Router_Online_Routing::kApplyTicks);
                return;
            }
        }
        return;
    }
    for (int k = 0; k < ts.Count(); ++k) {
        OnlinePidEntry& t = ts.entries[k];
        if (t.item != target) continue;
        // The question comes only for the first remapping of a PID that a selected service uses.
        // Changing or removing an existing one needs no confirmation.
        if (PidOfSelectedService(info, t.pid) && !t.remapped &&
            platform::MessageBox(
                QString::asprintf("The PID (0x%04x) is referenced by a service!\n\nDo Remapping?", t.pid),
                QStringLiteral("Information"),
                platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
            return;
        QString text;
        if (!ask(QString::asprintf("Remapping for PID (0x%.4X)", t.pid), QStringLiteral("New PID (hex):"),
                 text))
            return;
        uint16_t value = 0;
        const bool set =
            !text.isEmpty() && ParseHex(text, value) &&
            validPid(value, "The entered PID (0x%.4X) is invalid!\n\nValid PID-Values: 0x0001 to 0x1FFF");
        t.remapped = set ? 1 : 0;
        t.newPid = set ? value : 0;
        // The services take over selection and remapping, since the refresh copies ticks from the
        // services back to the TS list.
        ForServicePids(info, t.pid, [&](OnlinePidEntry& p) {
            p.selected = t.selected;
            p.remapped = t.remapped;
            p.newPid = t.newPid;
        });
        page.Raise(Karte_Router_Online_Routing::kApplyTicks);
        return;
    }
    (void)view;
}

// Rebuilds the tree of what the output sends: it collects the rows, sorts them by output PID,
// finds double PIDs and Service-IDs, and sets the labels for conflicts and rate. For outputs 0 and
// 1 it also rewrites the service names in the card record. A bypassed output gets a single line,
// and without stream information the tree stays empty.
void BuildOutputStreamTree(Karte_Router_Online_Routing& page, const ViewState& view, bool) {
    CTreeCtrlColor* tree = page.OutputTree();
    const int o = page.Output();
    OutputPidList& list = g_outputPids[o];
    // Kept for FillOutputServiceItem, which runs later when a service is opened and has to show
    // rates just as the rest of the tree does.
    page.outputRates = view.rates;
    tree->clear();
    // The row items were deleted by clear, and in the service view no new ones are made.
    for (int k = 0; k < kOutputRows; ++k)
        list.rows[k].item = nullptr;
    CLabel* conflict = page.ConflictLabel();
    const auto hideRates = [&] {
        page.AllowedLabel()->hide();
        page.ReserveLabel()->hide();
        page.OverflowLabel()->hide();
    };
    const int bypass = BypassedInput(o);
    if (bypass >= 0) {
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, QString::asprintf("Bypass: Input %X", unsigned(bypass + 10)));
        tree->SetItemBold(item, true);
        conflict->hide();
        hideRates();
        return;
    }
    if (!view.streamInfoRead) {
        conflict->hide();
        hideRates();
        return;
    }
    auto* root = new QTreeWidgetItem; // joins the tree when filled
    tree->SetItemBold(root, true);

    // 1. The rows: routed TS PIDs, then the tables of the SI configuration.
    list.count = 0;
    // secondPid is the PID at the input when pid is the new one at the output. Rows beyond
    // kOutputRows are left out, and so are missing from the rate and from the search for
    // conflicts.
    const auto add = [&](int source, uint16_t type, uint16_t pid, bool second, uint16_t secondPid,
                         uint32_t rate) {
        if (list.count >= uint32_t(kOutputRows)) return;
        OutputPidRow& r = list.rows[list.count++];
        r = {};
        r.selected = 1;
        r.sourceInput = uint8_t(source);
        r.type = type;
        r.pid = pid;
        r.hasSecondPid = second ? 1 : 0;
        r.secondPid = secondPid;
        r.rate = rate;
    };
    for (int i = 0; i < kInputs; ++i) {
        const OnlineTsPidList& ts = g_tsPids[o][i];
        for (int k = 0; k < ts.Count(); ++k) {
            const OnlinePidEntry& t = ts.entries[k];
            // Table PIDs are skipped here because the block below adds them from the SI
            // configuration; otherwise they would show up as double. Null packets are filled in as
            // needed and are not routed.
            if (!((t.selected && !t.blocked) || t.remapped) || t.pid == kNullPid || SiHandled(o, t.pid))
                continue;
            // The row carries the PID as sent: 0x0100 remapped to 0x0200 gives pid 0x0200 with
            // second PID 0x0100. Sorting and conflict search rely on that.
            add(i, t.type, t.remapped ? t.newPid : t.pid, t.remapped, t.pid, t.rate);
        }
    }
    // A table that the card makes itself has no measured rate and counts as 0.
    const auto rateOf = [&](int source, uint16_t pid) -> uint32_t {
        if (source < 0 || source >= kInputs) return 0;
        const OnlinePidEntry* t = TsEntry(g_tsPids[o][source], pid);
        return t ? t->rate : 0;
    };
    const uint16_t flags = SiFlags(o);
    if (flags & 0x10) {
        const int pat = SourceInput(SiWord(o, 1));
        add(pat, 0, 0, false, 0, rateOf(pat, 0));
        const int cat = SourceInput(CatSource(o));
        add(cat, 0, 1, SiWord(o, 4) != 1, SiWord(o, 4), rateOf(cat, 1));
    }
    // Flag, source and PID of the NIT come from output 0, also for the other outputs, in line with
    // SiHandled.
    if (SiFlags(0) & 0x40) {
        const int nit = SourceInput(SiWord(0, 5));
        add(nit, 0, 16, SiWord(0, 6) != 16, SiWord(0, 6), rateOf(nit, 16));
    }
    {
        // The TDT row depends on no flag, as SiHandled takes PID 20 for each output.
        const int tdt = SourceInput(SiWord(o, 17));
        add(tdt, 0, 20, false, 0, rateOf(tdt, 20));
    }
    if (flags & 0x10) {
        const int sdt = SourceInput(SiWord(o, 7));
        add(sdt, 0, 17, SiWord(o, 8) != 17, SiWord(o, 8), rateOf(sdt, 17));
    }
    if (flags & 0x20) {
        const int eit = SourceInput(SiWord(o, 13));
        add(eit, 0, 18, SiWord(o, 14) != 18, SiWord(o, 14), rateOf(eit, 18));
    }
    // Sorting puts equal PIDs next to each other, and both duplicate searches here and the one in
    // FillOutputServiceItem compare neighbours only. A stable sort keeps rows with the same PID in
    // the order of their sources.
    std::stable_sort(list.rows, list.rows + list.count,
                     [](const OutputPidRow& a, const OutputPidRow& b) { return a.pid < b.pid; });

    // 2. Duplicates, the PID rows and the output rate.
    bool doubleTables = false, pidConflict = false;
    double outputRate = 0;
    const auto duplicate = [&](uint32_t k) {
        return (k > 0 && list.rows[k - 1].pid == list.rows[k].pid) ||
               (k + 1 < list.count && list.rows[k + 1].pid == list.rows[k].pid);
    };
    // One bit per 16-bit value, so that the PIDs of each service can be tested without going
    // through the rows again.
    std::bitset<0x10000> duplicated;
    for (uint32_t k = 0; k + 1 < list.count; ++k)
        if (list.rows[k].pid == list.rows[k + 1].pid) duplicated.set(list.rows[k].pid);
    const auto isDuplicatePid = [&](uint16_t pid) { return duplicated.test(pid); };
    for (uint32_t k = 0; k < list.count; ++k) {
        OutputPidRow& r = list.rows[k];
        outputRate += r.rate;
        const bool dup = duplicate(k);
        if (dup) {
            // The same table coming twice points to the SI configuration and leads to the warning
            // box, while any other double PID sets the conflict label.
            if (r.pid == 0 || r.pid == 1 || r.pid == 16 || r.pid == 17 || r.pid == 18)
                doubleTables = true;
            else
                pidConflict = true;
        }
        if (page.serviceView) continue; // duplicates show in the PID view
        const unsigned letter = r.sourceInput < kInputs ? unsigned(r.sourceInput + 10) : 0x21u;
        const QString source =
            r.sourceInput < kInputs ? QString::asprintf("[%X]", letter) : QStringLiteral("[X]");
        QString text;
        if (view.rates && r.hasSecondPid)
            text = source + QString::asprintf(" PID (0x%.4X - %.3f Mbs) - Orig. PID (0x%.4X)", r.pid,
                                              Mbps(r.rate), r.secondPid);
        else if (view.rates)
            text = source + QString::asprintf(" PID (0x%.4X - %.3f Mbs)", r.pid, Mbps(r.rate));
        else if (r.hasSecondPid)
            text = source + QString::asprintf(" PID (0x%.4X) - Original PID (0x%.4X)", r.pid, r.secondPid);
        else
            text = source + QString::asprintf(" PID (0x%.4X)", r.pid);
        r.item = new QTreeWidgetItem(root);
        r.item->setText(0, text);
        tree->SetItemBold(r.item, true);
        if (dup) tree->SetItemColor(r.item, kRed);
    }

    // 3. The services, their program names, SID conflicts.
    bool sidConflict = false, pidShownInService = false;
    CardRecord& card = Card(currentUnit, currentSlot);
    const bool names = o < 2;
    int nameSlot = 0;
    // All name slots are cleared before the current services are entered, so a dropped service
    // leaves no name behind. Each rebuild of this tree thus changes the card record.
    if (names)
        for (int k = 0; k < card_field::kServiceNameCount; ++k)
            std::memset(card.bytes() + card_field::kServiceNames.At(
                                           o == 0 ? project::Channel::A : project::Channel::B, k),
                        0, 21);
    std::vector<ListedService> shown;
    for (int i = 0; i < kInputs; ++i) {
        OnlineStreamInfo& info = g_streamInfo[o][i];
        for (int s = 0; s < info.Services(); ++s) {
            OnlineServiceEntry& e = info.services[s];
            if (!e.selected) continue;
            if (names && e.name[0] && nameSlot < card_field::kServiceNameCount) {
                char* slot = reinterpret_cast<char*>(
                    card.bytes() + card_field::kServiceNames.At(
                                       o == 0 ? project::Channel::A : project::Channel::B, nameSlot++));
                // A slot has 21 bytes: up to 20 characters and the closing zero, which strncpy
                // does not write when the name is longer.
                std::strncpy(slot, e.name, 20);
                slot[20] = 0;
            }
            if (!page.serviceView) continue;
            auto* item = new QTreeWidgetItem(root);
            const QString name = Name(e.name);
            uint32_t rate = 0;
            std::vector<uint16_t> counted;
            for (uint32_t p = 0; p < e.pidCount; ++p) {
                const OnlinePidEntry& x = e.pids[p];
                if (!x.selected || x.blocked || x.pid == kNullPid) continue;
                // A PID can be listed twice in a service, for instance as video and as PCR, but is
                // sent once. Its rate is counted once.
                if (std::find(counted.begin(), counted.end(), x.pid) != counted.end()) continue;
                counted.push_back(x.pid);
                rate += x.rate;
            }
            item->setText(0, ServiceLine(i, e.sid, e.sidRemapped, e.newSid, view.rates && !e.sidRemapped,
                                         Mbps(rate), "Mbs", name));
            // The key packs input and service index into one number, which FillOutputServiceItem
            // takes apart again by division and remainder with kServices.
            tree->SetItemBold(item, true);
            // The PID items are made when the service is opened (FillOutputServiceItem).
            item->setData(0, kServiceKeyRole, i * kServices + s);
            // Shows the expander although there are no children yet; without it the service could
            // not be opened and filled.
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            bool red = false;
            for (uint32_t p = 0; p < e.pidCount; ++p) {
                const OnlinePidEntry& x = e.pids[p];
                // Compares the PID as sent, since two streams with different input PIDs can be
                // remapped to the same number.
                if (x.selected && !x.blocked && isDuplicatePid(x.remapped ? x.newPid : x.pid)) red = true;
            }
            if (red) {
                tree->SetItemColor(item, kRed);
                pidShownInService = true;
            }
            // Service-IDs are likewise compared after remapping, so giving one of two equal
            // services a new ID ends the conflict.
            shown.push_back({item, e.sidRemapped ? e.newSid : e.sid});
        }
    }
    sidConflict = MarkDoubleServiceIds(tree, shown);

    tree->addTopLevelItem(root);

    // 4. The root.
    root->setText(0, StreamRootText(OutputTsId(o), OutputOnId(o), view.rates, outputRate / 1000000.0));

    // 5. The conflict label.
    if (sidConflict) {
        // A Service-ID conflict takes the label before a PID conflict. In the service view the PID
        // text points to the PID view when no service shown is marked red, as with a double PID
        // outside all services.
        conflict->SetText(QStringLiteral(">>> SID-Conflict! <<<"));
        conflict->show();
    } else if (pidConflict) {
        conflict->SetText(page.serviceView && !pidShownInService
                              ? QStringLiteral(">>> PID-Conflict!! <<<\n(see PID-View)")
                              : QStringLiteral(">>> PID-Conflict! <<<"));
        conflict->show();
    } else {
        conflict->hide();
    }
    root->setExpanded(true);

    // 6. Maximum and reserve.
    if (view.rates) {
        const double maximum = MaximumRate(o) / 1000.0;
        page.AllowedLabel()->SetText(QString::asprintf("Max. valid data rate:\n%.3f Mbps", maximum));
        page.AllowedLabel()->show();
        bool carries = true;
        // In the service view, an output from 2 on with no selected service shows neither reserve
        // nor overflow.
        if (o >= 2 && page.serviceView) carries = !shown.empty();
        // With a maximum of 38.153 Mbps and 36.900 Mbps in use the reserve is 1.253 Mbps, which
        // ShowNullPacketRate shows as below 1.5. A negative value means overflow.
        const double reserve = maximum - outputRate / 1000000.0;
        CLabel* label = page.ReserveLabel();
        page.OverflowLabel()->setVisible(carries && reserve < 0);
        if (!carries)
            label->hide();
        else
            ShowNullPacketRate(label, reserve);
    } else {
        hideRates();
    }

    // 7. Double SI/PSI tables.
    if (doubleTables && page.showDoubleTablesWarning) {
        // The box comes once and is armed again only when the double tables are gone. The flag is
        // cleared before the box opens, so a rebuild while it is open would not bring up a second
        // one.
        page.showDoubleTablesWarning = false;
        platform::MessageBox(
            QStringLiteral("Attention, there are double SI-/PSI-Tables in the output stream!\n\n"
                           "Please check the SI-/PSI-Konfiguration in the GVL-Configuration!"),
            QStringLiteral("GVL-Configuration error!"), platform::MB_OK | platform::MB_ICONWARNING);
    } else if (!doubleTables) {
        page.showDoubleTablesWarning = true;
    }
}

// Makes the PID items of a service when it is opened. Items without a key, such as PID rows, and
// services already filled are left alone, so repeated calls do no harm.
void FillOutputServiceItem(Karte_Router_Online_Routing& page, QTreeWidgetItem* item) {
    const QVariant key = item->data(0, kServiceKeyRole);
    if (!key.isValid() || item->childCount() > 0) return;
    const int i = key.toInt() / kServices;
    const int s = key.toInt() % kServices;
    if (i < 0 || i >= kInputs) return;
    const OutputPidList& list = g_outputPids[page.Output()];
    std::bitset<0x10000> duplicated;
    // Relies on the rows still being in the order that BuildOutputStreamTree sorted them into.
    for (uint32_t k = 0; k + 1 < list.count; ++k)
        if (list.rows[k].pid == list.rows[k + 1].pid) duplicated.set(list.rows[k].pid);
    const OnlineServiceEntry& e = g_streamInfo[page.Output()][i].services[s];
    QList<QTreeWidgetItem*> children;
    for (uint32_t p = 0; p < e.pidCount; ++p) {
        const OnlinePidEntry& x = e.pids[p];
        if (!x.selected || x.blocked) continue;
        auto* child = new QTreeWidgetItem;
        child->setText(0, StreamText(x, page.outputRates, true));
        if (duplicated.test(x.remapped ? x.newPid : x.pid)) page.OutputTree()->SetItemColor(child, kRed);
        children << child;
    }
    // The children are added in one go, so the view is updated once. A service with nothing to
    // show loses its expander.
    item->addChildren(children);
    if (children.isEmpty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Fills the list of PIDs to be measured for each input and returns true when at least one list
// changed. The input on display is measured in full, as its tree shows all rates; from the others
// only what this output uses is taken.
bool BuildMeasurementLists(Karte_Router_Online_Routing& page) {
    const int o = page.Output();
    bool changed = false;
    const uint16_t flags = SiFlags(o);
    for (int i = 0; i < kInputs; ++i) {
        std::vector<uint16_t> pids;
        const OnlineStreamInfo& info = g_streamInfo[o][i];
        const OnlineTsPidList& ts = g_tsPids[o][i];
        if (i == page.selectedInput) {
            for (int k = 0; k < ts.Count(); ++k)
                pids.push_back(ts.entries[k].pid);
        } else {
            for (int s = 0; s < info.Services(); ++s) {
                const OnlineServiceEntry& e = info.services[s];
                for (uint32_t p = 0; p < e.pidCount; ++p)
                    if (e.selected && e.pids[p].selected && !e.pids[p].blocked) pids.push_back(e.pids[p].pid);
            }
            for (int k = 0; k < ts.Count(); ++k) {
                const OnlinePidEntry& t = ts.entries[k];
                if ((t.selected && !t.blocked) || t.remapped) pids.push_back(t.pid);
            }
            // Only a table taken from this very input counts. Code 0 stands for a table that the
            // card makes, so there is nothing to measure at the input.
            const auto from = [&](int code) { return code == i + 1; };
            if (flags & 0x10) {
                if (from(SiWord(o, 1))) pids.push_back(0);
                if (from(CatSource(o))) pids.push_back(1);
                if (from(SiWord(o, 7))) pids.push_back(17);
            }
            if ((SiFlags(0) & 0x40) && from(SiWord(0, 5))) pids.push_back(16);
            if ((flags & 0x20) && from(SiWord(o, 13))) pids.push_back(18);
            if (from(SiWord(o, 17))) pids.push_back(20);
            // The same PID can come from a service, the TS list and the SI configuration. Sorted
            // and without repeats it takes one place, and the comparison below does not depend on
            // the order in which the PIDs were found.
            std::sort(pids.begin(), pids.end());
            pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
        }
        // PIDs past the size of the table are not measured, and MeasuredRate returns 0 for them.
        if (pids.size() > size_t(kDataRates)) pids.resize(kDataRates);
        DataRateTable& table = g_online.dataRates[i];
        const bool same = table.pidCount == pids.size() && std::equal(pids.begin(), pids.end(), table.pids);
        if (same) continue;
        table.pidCount = uint16_t(pids.size());
        std::copy(pids.begin(), pids.end(), table.pids);
        changed = true;
    }
    return changed;
}

// Returns 0 for a PID that is not in the table, so a result of 0 can mean no data or not measured.
// The count is capped at the array size before it is used.
uint32_t MeasuredRate(const DataRateTable& table, uint16_t pid) {
    const int measured = std::min<int>(table.pidCount, kDataRates);
    for (int k = 0; k < measured; ++k)
        if (table.pids[k] == pid) return MeasuredRateBits(table.rates[k]);
    return 0;
}

// Spreads the measured rates over services, PIDs and totals of each input for the given output. It
// must run after new measurements and before the trees are drawn with rates.
void DistributeMeasuredRates(int output) {
    for (int i = 0; i < kInputs; ++i) {
        const DataRateTable& table = g_online.dataRates[i];
        const auto rateOf = [&](uint16_t pid) { return MeasuredRate(table, pid); };
        OnlineStreamInfo& info = g_streamInfo[output][i];
        for (int s = 0; s < info.Services(); ++s) {
            OnlineServiceEntry& e = info.services[s];
            e.serviceRate = 0;
            std::vector<uint16_t> counted;
            for (uint32_t p = 0; p < e.pidCount; ++p) {
                OnlinePidEntry& x = e.pids[p];
                // The entries behind this one are skipped as well and keep their old rates.
                if (x.type == kTypeNotRunning) break;
                x.rate = rateOf(x.pid);
                // Each PID adds to the service rate once: with 0x0100 at 4 Mbps listed twice and
                // 0x0101 at 0.2 Mbps the service has 4.2 Mbps. Null packets do not count.
                if (x.pid == kNullPid || std::find(counted.begin(), counted.end(), x.pid) != counted.end())
                    continue;
                counted.push_back(x.pid);
                e.serviceRate += x.rate;
            }
        }
        OnlineTsPidList& ts = g_tsPids[output][i];
        uint32_t total = 0;
        for (int k = 0; k < ts.Count(); ++k) {
            OnlinePidEntry& t = ts.entries[k];
            if (t.pid == kNullPid) continue;
            t.rate = rateOf(t.pid);
            total += t.rate;
        }
        ts.totalRate = total;
        info.inputRate = total;
    }
}

// Applies one stored filter entry. What an entry means depends on passAll: it selects in a drop
// filter and deselects in a pass filter. Without components, or with wholeOnly, it covers the
// whole service.
void ApplyFilterService(const FilterService& f, OnlineServiceEntry& e, bool passAll, bool wholeOnly) {
    const int components = std::min(f.flags & 0x7F, kMaxServiceComponents);
    if (wholeOnly || components == 0) {
        e.selected = !passAll;
        for (uint32_t p = 0; p < e.pidCount; ++p)
            e.pids[p].selected = !passAll;
        return;
    }
    // With components in a pass filter the service itself stays selected and only the listed PIDs
    // are taken out.
    if (!passAll) e.selected = 1;
    for (uint32_t p = 0; p < e.pidCount; ++p) {
        OnlinePidEntry& x = e.pids[p];
        // Components are matched by stream type and ordinal and not by PID, so the entry still
        // fits when the service gets new PIDs. The PMT is selected in any case, and the PCR has
        // its own bit, 0x80.
        for (int c = 0; c < components; ++c)
            if ((f.components[c].field & 0xFF) == x.type && f.components[c].value == x.ordinal)
                x.selected = !passAll;
        if (x.type == kTypePmt) x.selected = 1;
        if (x.type == kTypePcr && (f.flags & 0x80)) x.selected = !passAll;
    }
}

// The counterpart of ApplyFilterService: it lists the dropped PIDs for a pass filter and the
// passed ones for a drop filter. The PMT is not listed because loading selects it anyway.
// dropBlocked keeps out PIDs that only the CA filter holds back.
void FillFilterComponents(FilterService& f, const OnlineServiceEntry& e, bool passAll, bool dropBlocked) {
    int m = 0;
    uint8_t pcr = 0;
    for (uint32_t p = 0; p < e.pidCount; ++p) {
        const OnlinePidEntry& x = e.pids[p];
        const bool list = passAll ? !x.selected : (x.selected && !(dropBlocked && x.blocked));
        if (!list || x.type == kTypePmt) continue;
        if (x.type == kTypePcr) {
            pcr = 0x80;
            continue;
        }
        if (m >= kMaxServiceComponents) continue;
        f.components[m].field = uint16_t(x.type & 0xFF);
        f.components[m].value = x.ordinal;
        ++m;
    }
    // The low seven bits hold the number of components and bit 7 the PCR: three components and a
    // listed PCR give 0x83. Components above kMaxServiceComponents are not stored.
    f.flags = uint8_t(pcr | m);
}

// Keeps only the input with the same number as the output; the tables of the others become empty
// drop filters. Just bit 0 of mode is cleared, the other bits stay.
void ClearOtherInputsServices(int output) {
    for (int i = 0; i < kInputs; ++i) {
        if (i == output) continue;
        ServiceFilterTable& other = ServiceFilter(Ext(), output + 1, i + 1);
        other.mode &= uint8_t(~0x01);
        other.count = 0;
        ServiceIdRemap(Ext(), output + 1, i + 1).count = 0;
    }
}

// Sets the selection of each input from the record. passAll gives every service and PID its
// starting state, and the filter entries then turn single ones the other way.
void LoadOutputSelection(int output) {
    const int o = output;
    for (int i = 0; i < kInputs; ++i) {
        OnlineStreamInfo& info = g_streamInfo[o][i];
        OnlineTsPidList& ts = g_tsPids[o][i];
        const ServiceFilterTable& sf = ServiceFilter(Ext(), o + 1, i + 1);
        const ServiceIdRemapTable& sr = ServiceIdRemap(Ext(), o + 1, i + 1);
        const PidFilterTable& pf = PidFilter(Ext(), o + 1, i + 1);
        const PidRemapTable& pr = PidRemap(Ext(), o + 1, i + 1);
        const uint32_t passAll = sf.mode & 0x01;
        info.passAll = passAll;
        for (int s = 0; s < info.Services(); ++s) {
            OnlineServiceEntry& e = info.services[s];
            e.selected = passAll;
            e.sidRemapped = 0;
            e.newSid = 0;
            for (uint32_t p = 0; p < e.pidCount; ++p) {
                e.pids[p].selected = passAll;
                e.pids[p].remapped = 0;
                e.pids[p].newPid = 0;
            }
            for (int k = 0; k < std::min<int>(sr.count, kMaxServiceIdRemaps); ++k)
                if (sr.pairs[k][0] == e.sid) {
                    e.sidRemapped = 1;
                    e.newSid = sr.pairs[k][1];
                }
            for (int k = 0; k < std::min<int>(sf.count, kMaxFilterServices); ++k)
                if (sf.services[k].serviceId == e.sid) ApplyFilterService(sf.services[k], e, passAll, false);
        }
        for (int k = 0; k < ts.Count(); ++k) {
            OnlinePidEntry& t = ts.entries[k];
            t.remapped = 0;
            t.newPid = 0;
            // Table PIDs take their selection from the SI configuration, in ApplyPassListChecks,
            // so only their remapping is cleared here.
            if (SiHandled(o, t.pid)) continue;
            t.selected = passAll;
            for (int m = 0; m < std::min<int>(pf.count, kMaxFilterPids); ++m)
                if (pf.pids[m] == t.pid) {
                    t.selected = !passAll;
                    // A PID filter entry also sets the services that use the PID. It would be lost
                    // otherwise, as the next sync copies the ticks from the services.
                    ForServicePids(info, t.pid, [&](OnlinePidEntry& x) { x.selected = !passAll; });
                }
            for (int m = 0; m < std::min<int>(pr.count, kMaxPidRemaps); ++m)
                if (pr.pairs[m][0] == t.pid) {
                    t.remapped = 1;
                    t.newPid = pr.pairs[m][1];
                }
        }
    }
    // The remappings are stored per TS PID, so the services get them only now, when all inputs are
    // loaded.
    SyncTsPidSelection(2, o, -1);
}

// Writes the selection back in the shortest form: service entries first, then only those PIDs
// whose state the service entries do not already give. Entries for services and PIDs that are not
// in the present stream information are carried over.
void StoreOutputSelection(int output) {
    const int o = output;
    for (int i = 0; i < kInputs; ++i) {
        OnlineStreamInfo& info = g_streamInfo[o][i];
        OnlineTsPidList& ts = g_tsPids[o][i];
        ServiceFilterTable& sf = ServiceFilter(Ext(), o + 1, i + 1);
        ServiceIdRemapTable& sr = ServiceIdRemap(Ext(), o + 1, i + 1);
        const bool passAll = info.passAll;
        if (info.shown) {
            // Entries of services the card no longer reports stay, as plain SIDs.
            std::vector<uint16_t> kept;
            // Has to happen before the tables are cleared, as it reads the old entries.
            for (int k = 0; k < std::min<int>(sf.count, kMaxFilterServices); ++k) {
                bool current = false;
                for (int s = 0; s < info.Services(); ++s)
                    if (info.services[s].sid == sf.services[k].serviceId) current = true;
                if (!current) kept.push_back(sf.services[k].serviceId);
            }
            std::memset(&sf, 0, sizeof sf);
            std::memset(&sr, 0, sizeof sr);
            sf.mode = passAll ? 1 : 0;
            sf.tsId = info.tsId;
            sf.onId = info.onId;
            for (int s = 0; s < info.Services(); ++s) {
                const OnlineServiceEntry& e = info.services[s];
                if (e.sidRemapped && sr.count < kMaxServiceIdRemaps) {
                    sr.pairs[sr.count][0] = e.sid;
                    sr.pairs[sr.count][1] = e.newSid;
                    ++sr.count;
                }
                bool someUnselected = false;
                for (uint32_t p = 0; p < e.pidCount; ++p)
                    if (!e.pids[p].selected) someUnselected = true;
                // A drop filter lists the selected services and a pass filter the unselected ones.
                // A pass filter also lists a selected service when some of its PIDs are dropped,
                // so that they can be named as components.
                const bool listed =
                    (e.selected && !passAll) || (!e.selected && passAll) || (e.selected && someUnselected);
                if (!listed || sf.count >= kMaxFilterServices) continue;
                FilterService& f = sf.services[sf.count++];
                f.serviceId = e.sid;
                // Components only for a passed service of which some PIDs are not.
                if (!e.selected || !someUnselected) continue;
                FillFilterComponents(f, e, passAll, true);
            }
            // Carried-over entries come last: when the table is full, the services present now
            // have the first claim.
            for (uint16_t sid : kept)
                if (sf.count < kMaxFilterServices) sf.services[sf.count++].serviceId = sid;
        }
        // Without a PID list there is nothing to compare the stored tables with, so they stay as
        // they are.
        if (ts.Count() == 0) continue;
        PidFilterTable& pf = PidFilter(Ext(), o + 1, i + 1);
        PidRemapTable& pr = PidRemap(Ext(), o + 1, i + 1);
        std::vector<uint16_t> keptPids;
        std::vector<std::array<uint16_t, 2>> keptRemaps;
        for (int k = 0; k < std::min<int>(pf.count, kMaxFilterPids); ++k)
            if (!TsEntry(ts, pf.pids[k])) keptPids.push_back(pf.pids[k]);
        for (int k = 0; k < std::min<int>(pr.count, kMaxPidRemaps); ++k)
            if (!TsEntry(ts, pr.pairs[k][0])) keptRemaps.push_back({pr.pairs[k][0], pr.pairs[k][1]});
        std::memset(&pf, 0, sizeof pf);
        std::memset(&pr, 0, sizeof pr);
        pf.mode = passAll ? 1 : 0;
        const bool catByCard = CatSource(o) == 0;
        for (int k = 0; k < ts.Count(); ++k) {
            const OnlinePidEntry& t = ts.entries[k];
            // A remapped PID goes only into the remapping table, which is enough to pass it, and
            // takes no place in the filter.
            if (t.remapped) {
                if (pr.count < kMaxPidRemaps) {
                    pr.pairs[pr.count][0] = t.pid;
                    pr.pairs[pr.count][1] = t.newPid;
                    ++pr.count;
                }
                continue;
            }
            // A blocked PID is held back by the CA list and not by the user, so it must not end up
            // in the PID filter.
            if (t.blocked) continue;
            if (!((passAll && !t.selected) || (!passAll && t.selected))) continue;
            bool covered = false;
            // When a service has the PID in the same state, the service entry already covers it. A
            // PID dropped in the TS list is likewise covered if a service drops it.
            ForServicePids(info, t.pid, [&](OnlinePidEntry& x) {
                if (bool(x.selected) == bool(t.selected)) covered = true;
            });
            if (covered || (catByCard && IsEmmOfCat(info, t.pid)) || SiHandled(o, t.pid)) continue;
            if (pf.count < kMaxFilterPids) pf.pids[pf.count++] = t.pid;
        }
        for (uint16_t pid : keptPids)
            if (pf.count < kMaxFilterPids) pf.pids[pf.count++] = pid;
        for (const auto& pair : keptRemaps)
            if (pr.count < kMaxPidRemaps) {
                pr.pairs[pr.count][0] = pair[0];
                pr.pairs[pr.count][1] = pair[1];
                ++pr.count;
            }
    }
}

QString StreamRootText(uint16_t tsId, uint16_t onId, bool rates, double mbps) {
    QString text = QString::asprintf("TS-ID:0x%.4X   ON-ID:0x%.4X", tsId, onId);
    if (rates) text += QString::asprintf(" - %.3f Mbps", mbps);
    return text;
}

// Input 1, Service-ID 1 remapped to 16 and 3.5 Mbps give "[B] - 0x0001 ==> 0x0010 - 3.500 Mbps - "
// and the name. A negative input leaves out the letter.
QString ServiceLine(int input, uint16_t sid, bool remapped, uint16_t newSid, bool rates, double mbps,
                    const char* unit, const QString& name) {
    QString text = input >= 0 ? QString::asprintf("[%X] - ", unsigned(input + 10)) : QString();
    text += remapped ? QString::asprintf("0x%.4X ==> 0x%.4X - ", sid, newSid)
                     : QString::asprintf("0x%.4X - ", sid);
    if (rates) text += QString::asprintf("%.3f %s - ", mbps, unit);
    return text + name;
}

// Marks every service whose ID occurs again, not only the later ones: with IDs 5, 7 and 5 the
// first and the last turn red. The rest get the colour in others, or keep theirs when it is not
// valid.
bool MarkDoubleServiceIds(CTreeCtrlColor* tree, const std::vector<ListedService>& services,
                          const QColor& others) {
    bool any = false;
    for (size_t a = 0; a < services.size(); ++a) {
        bool twice = false;
        for (size_t b = 0; b < services.size(); ++b)
            twice = twice || (a != b && services[a].sid == services[b].sid);
        any = any || twice;
        if (twice)
            tree->SetItemColor(services[a].item, kRed);
        else if (others.isValid())
            tree->SetItemColor(services[a].item, others);
    }
    return any;
}

// named counts the names over all calls for one set of slots and has to start at 0, as the first
// name clears the whole block. Empty names use no slot, and names beyond the last slot are
// ignored.
void AddServiceName(char* slots, int& named, const char* name) {
    if (!name[0] || named >= card_field::kServiceNameCount) return;
    const int stride = card_field::kServiceNames.stride;
    if (named == 0) std::memset(slots, 0, size_t(card_field::kServiceNameCount * stride));
    std::memcpy(slots + stride * named, name, strnlen(name, 20));
    ++named;
}

void ShowNullPacketRate(CLabel* label, double reserve) {
    // A label's colour is drawn at once, and that draws every pending change
    // of the window with it: set it only when it changes.
    const auto colour = [label](const QColor& c) {
        if (label->TextColor() != c) label->SetTextColor(c);
    };
    // A reserve of 0.3 shows as below 0.5 in red, 1.2 as below 1.5 in orange and 2.75 as it is in
    // green. With no room left it shows 0 in red instead of a negative rate.
    if (reserve < 0) {
        label->SetText(QString::asprintf("Null packet rate:\n%.3f Mbps", 0.0));
        colour(kRed);
    } else if (reserve < 0.5) {
        label->SetText(QString::asprintf("Null packet rate:\n< %.3f Mbps", 0.5));
        colour(kRed);
    } else if (reserve < 1.5) {
        label->SetText(QString::asprintf("Null packet rate:\n< %.3f Mbps", 1.5));
        colour(kOrange);
    } else {
        label->SetText(QString::asprintf("Null packet rate:\n%.3f Mbps", reserve));
        colour(kGreen);
    }
    label->show();
}

// Returns false only when the transfer failed, which ends the reading. Whether the input is
// finished is told by done, so true with done still false means asking again.
bool ReadInputServiceInfo(int input, uint8_t& acknowledged, bool& done) {
    const int unit = project::currentUnit, slot = project::currentSlot;
    if (status::StatusBytes(unit)[status::StatusByte(slot, input)] & 0x02) {
        ClearInput(input);
        platform::MessageBox(QStringLiteral("No Input signal!"),
                             QStringLiteral("Input ") + QString::asprintf("%X", unsigned(input + 10)),
                             platform::MB_OK | platform::MB_ICONWARNING);
        // A missing signal counts as finished: waiting longer would bring nothing, and the user
        // has been told already.
        acknowledged |= 0x80;
        done = true;
        return true;
    }
    constexpr int kQueryMessage = 2;
    if (bus::TransferTlvMessage(unit, slot, bus::kTlvRead, kQueryMessage, 65, 0, input + 1) != 0)
        return false;
    TakeStreamInfo(input);
    const OnlineStreamInfo& info = g_streamInfo[0][input];
    // All three conditions must hold before the data counts as complete. Until then the
    // information taken so far stays in place and the next round reads it again.
    done = (info.flags & 0x01) && !(info.flags & 0x02) && info.serviceCount != 129;
    return true;
}

// Compares the PIDs of each service with those of the same Service-ID in the previous reading. If
// it had 0x0100 and now has 0x0100 and 0x0101, only 0x0101 is new. Services that were not there
// before are skipped here. Only the copy of output 0 is marked.
void MarkNewServicePids(int input) {
    OnlineStreamInfo& info = g_streamInfo[0][input];
    const OnlineStreamInfo& before = g_previousStreamInfo[input];
    for (int s = 0; s < info.Services(); ++s) {
        OnlineServiceEntry& e = info.services[s];
        const OnlineServiceEntry* old = nullptr;
        for (int b = 0; b < before.Services(); ++b)
            if (before.services[b].sid == e.sid) old = &before.services[b];
        if (!old) continue;
        e.hasNewPids = 0;
        for (uint32_t p = 0; p < e.pidCount; ++p) {
            bool known = false;
            for (uint32_t q = 0; q < old->pidCount; ++q)
                if (old->pids[q].pid == e.pids[p].pid) known = true;
            e.pids[p].isNew = known ? 0 : 1;
            e.hasNewPids |= e.pids[p].isNew;
        }
    }
}

// Repeats query and reading until every input is done or the clock has run out. True means that no
// transfer failed, not that all inputs were read, so the caller has to look at done. Inputs that
// are done are not asked again.
bool ReadServiceInfoRounds(int count, uint8_t* acknowledged, bool* done, bus::DeviceClock& clock,
                           const std::function<bool(int input)>& skip) {
    for (;;) {
        constexpr int kQueryMessage = 2;
        if (bus::TransferTlvMessage(currentUnit, currentSlot, bus::kTlvRead, kQueryMessage, 2, 0, 0) != 0)
            return false;
        for (int i = 0; i < count; ++i) {
            if (done[i]) continue;
            if (skip(i))
                done[i] = true;
            else if (!ReadInputServiceInfo(i, acknowledged[i], done[i]))
                return false;
        }
        if (std::all_of(done, done + count, [](bool d) { return d; }) || clock.Expired()) return true;
        bus::WaitInterruptible(1000);
        // The wait itself can use up the time, and then no new round may start.
        if (clock.Expired()) return true;
    }
}

bool AskRetryReading(const char* what, const QString& lines, unsigned icon) {
    return platform::MessageBox(QStringLiteral("Reading of the ") + QLatin1String(what) +
                                    QStringLiteral("\nof the following input channels failed:\n\n") + lines +
                                    QStringLiteral("\nRetry?"),
                                QStringLiteral("Information"), platform::MB_YESNO | icon) == platform::IDYES;
}

// With inputs 0 and 2 done out of four, the result holds one line each for B and D. It is empty
// when all are done.
QString UnfinishedInputLines(const bool* done, int count) {
    QString lines;
    for (int i = 0; i < count; ++i)
        if (!done[i])
            lines += QStringLiteral("Input channel ") + QString::asprintf("%X", unsigned(i + 10)) +
                     QStringLiteral("\n");
    return lines;
}

} // namespace routing
