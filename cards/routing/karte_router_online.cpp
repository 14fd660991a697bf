/*
 * Drives the online routing of a router card from timer ticks and a reading started by the read
 * button. ReadStreamInformation stores the picks, identifies the card, has readInputs collect
 * services and PIDs into lists shared through namespace routing, and then runs OnSetActive to
 * rebuild the trees. Output pages raise requests; tick serves them through servePage and then does
 * at most one bus job: start the measurement, fetch rates or poll for new information. reading_
 * holds off ticks during a reading, and tickRunning keeps bus jobs from nesting. No start message
 * or poll goes out before streamInfoRead is set.
 */
#include "cards/routing/karte_router_online.h"

#include "cards/card_dialog_base.h"
#include "cards/card_sequence.h"
#include "cards/routing/karte_router_online_routing.h"
#include "cards/routing/online_host_frame.h"
#include "cards/routing/online_routing.h"
#include "cards/routing/online_stream_records.h"
#include "cards/routing/router_plan_record.h"
#include "link/card_sequences.h"
#include "link/device_wait.h"
#include "link/send_telegram.h"
#include "link/tlv_transfer.h"
#include "platform/messagebox.h"
#include "project/exchange_journal.h"
#include "project/online_tables.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"
#include "widgets/tree_ctrl_color.h"

#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

using namespace project;

int g_rememberedOnlineOutput = 0;

namespace {

constexpr int kQueryMessage = 2;

// The one re-entrancy guard of the online pages' timer work.
bool tickRunning = false;

uint8_t InputStatus(int input) {
    return status::StatusBytes(currentUnit)[status::StatusByte(currentSlot, input)];
}
uint8_t CardInputStatus(int input) {
    return status::StatusBytes(currentUnit)[status::ModuleStatus(currentSlot, input)];
}
int QueryStatus() {
    return bus::TransferTlvMessage(currentUnit, currentSlot, bus::kTlvRead, kQueryMessage, 2, 0, 0);
}
QString Letter(int i) {
    return QString::asprintf("%X", unsigned(i + 10));
}

void ClearOutputTables(int output) {
    ExtendedCardRecord& e = Extended(currentUnit, currentSlot);
    for (int i = 1; i <= 4; ++i) {
        std::memset(&ServiceFilter(e, output + 1, i), 0, sizeof(ServiceFilterTable));
        std::memset(&ServiceIdRemap(e, output + 1, i), 0, sizeof(ServiceIdRemapTable));
        std::memset(&PidFilter(e, output + 1, i), 0, sizeof(PidFilterTable));
        std::memset(&PidRemap(e, output + 1, i), 0, sizeof(PidRemapTable));
    }
}

} // namespace

Karte_Router_Online::Karte_Router_Online(bool twoOutputs, QWidget* parent)
    : CardPage(233, parent), twoOutputs_(twoOutputs) {
    frame_ = routing::BuildOnlineHostFrame(this, QStringLiteral("Read stream information"),
                                           QStringLiteral("Read stream information"),
                                           [this](routing::OnlineTick which) { tick(which); });
    connect(frame_.read, &QPushButton::clicked, this, &Karte_Router_Online::ReadStreamInformation);
}

Karte_Router_Online::~Karte_Router_Online() {
    routing::ForgetTreeItems();
}

int Karte_Router_Online::outputCount() const {
    return frame_.outputs->Count();
}

Karte_Router_Online_Routing* Karte_Router_Online::OutputPage(int output) const {
    return output < frame_.outputs->Count()
               ? static_cast<Karte_Router_Online_Routing*>(frame_.outputs->Output(output))
               : nullptr;
}

void Karte_Router_Online::OnInitPage() {
    routing::ClearAll();
    extraWait = 0;
    frame_.outputs->AddOutput(twoOutputs_ ? new Karte_Quad_R_Online_Page(0)
                                          : new Karte_Router_Online_Routing(0));
    frame_.outputs->AddOutput(twoOutputs_ ? new Karte_Quad_R_Online_Page(1)
                                          : new Karte_Router_Online_Routing(1));
    for (int o = 1; o >= 0; --o) {
        frame_.outputs->Tabs()->setCurrentIndex(o);
        OutputPage(o)->selectedInput = 0;
    }
    frame_.newInfo->SetBold(true);
    frame_.newInfo->SetTextColor(QColor(255, 0, 0));
    frame_.newInfo->hide();
    streamInfoRead = measuring = measurementStartPending = ratesValid = pollArmed = false;
}

void Karte_Router_Online::updateOutputPages() {
    if (twoOutputs_) return;
    const bool c = routing::IsOutputCPresent(currentUnit, currentSlot);
    const bool d = routing::IsOutputDPresent(currentUnit, currentSlot);
    // Removing starts at the end, so taking away D does not shift C. With two tabs and both
    // outputs present, adding C raises the count to 3, which lets the last line add D at index 3.
    if (!d && frame_.outputs->Count() > 3) frame_.outputs->RemoveOutput(3);
    if (!c && frame_.outputs->Count() > 2) frame_.outputs->RemoveOutput(2);
    if (c && frame_.outputs->Count() == 2) frame_.outputs->AddOutput(new Karte_Router_Online_Routing(2));
    if (d && frame_.outputs->Count() == 3) frame_.outputs->AddOutput(new Karte_Router_Online_Routing(3));
}

void Karte_Router_Online::OnSetActive() {
    updateOutputPages();
    const routing::ViewState view{ratesValid, streamInfoRead};
    for (int o = 0; o < (twoOutputs_ ? 2 : routing::kOutputs); ++o)
        if (twoOutputs_ || o < 2 || o < outputCount()) routing::LoadOutputSelection(o);
    for (int o = 0; o < outputCount(); ++o) {
        Karte_Router_Online_Routing* page = OutputPage(o);
        // Pages C and D can be added after OnInitPage has run, so each page is initialised here on
        // its first activation.
        if (!page->Created()) {
            page->SetCreated();
            page->OnInitPage();
        }
        page->OnSetActive();
        routing::BuildPassListTree(*page, view, true);
        page->showDoubleTablesWarning = true;
    }
    // A remembered index of 3 on a card with two tabs gives 1.
    const int show = std::min(g_rememberedOnlineOutput, outputCount() - 1);
    frame_.outputs->Tabs()->setCurrentIndex(show);
    current_ = frame_.outputs->Tabs()->currentIndex();
    // Noting the tab here keeps the next tick from taking it for a tab change and rebuilding
    // again. The output streams of the other pages are built when tick sees their tab selected.
    lastTab_ = current_;
    if (Karte_Router_Online_Routing* page = OutputPage(current_))
        routing::BuildOutputStreamTree(*page, view, true);
    if (streamInfoRead) pollArmed = true;
}

void Karte_Router_Online::storeAll() {
    if (twoOutputs_) {
        for (int o = 0; o < routing::kOutputs; ++o)
            routing::StoreOutputSelection(o);
        return;
    }
    // Outputs 0 and 1 are stored in every case. A further output is stored if it has a page and
    // BypassedInput gives a negative number; with a page but bypassed, its tables stay as they
    // are; without a page they are zeroed.
    for (int o = 0; o < routing::kOutputs; ++o) {
        if (o < 2) {
            routing::StoreOutputSelection(o);
        } else if (o < outputCount()) {
            if (routing::BypassedInput(o) < 0) routing::StoreOutputSelection(o);
        } else {
            ClearOutputTables(o);
        }
    }
}

int Karte_Router_Online::OnKillActive() {
    pollArmed = false;
    storeAll();
    if (!twoOutputs_) g_rememberedOnlineOutput = current_;
    return 1;
}

// Callers clear measuring themselves. ratesValid is cleared before the view is built, so both
// trees are redrawn without rates.
void Karte_Router_Online::stopMeasurement() {
    measurementStartPending = false;
    ratesValid = false;
    frame_.measure->stop();
    if (Karte_Router_Online_Routing* page = OutputPage(current_)) {
        const routing::ViewState view{ratesValid, streamInfoRead};
        routing::BuildPassListTree(*page, view, false);
        routing::BuildOutputStreamTree(*page, view, false);
    }
}

// SetMeasurementBox raises nothing, so the request is raised by hand, and tick is called at once
// instead of waiting for the timer. servePage then finds the box off and stops a running
// measurement, which leaves this tick no rates to fetch.
void Karte_Router_Online::StopMeasurementForReset() {
    Karte_Router_Online_Routing* page = OutputPage(current_);
    if (!page) return;
    page->SetMeasurementBox(false);
    page->Raise(Karte_Router_Online_Routing::kMeasurementBoxChanged);
    tick(routing::kTick114);
}

void Karte_Router_Online::servePage(Karte_Router_Online_Routing* page) {
    using P = Karte_Router_Online_Routing;
    const routing::ViewState view{ratesValid, streamInfoRead};
    if (page->Take(P::kViewChanged)) routing::SyncTsPidSelection(1, page->Output(), -1);
    if (page->Take(P::kRebuild)) {
        routing::BuildPassListTree(*page, view, true);
        // A true result asks for a new start only while measuring; tick then sends the start
        // messages again.
        if (routing::BuildMeasurementLists(*page)) measurementStartPending = measuring;
        routing::BuildOutputStreamTree(*page, view, true);
    }
    if (page->Take(P::kApplyTicks)) {
        routing::ApplyPassListChecks(*page, view);
        if (routing::BuildMeasurementLists(*page)) measurementStartPending = measuring;
        routing::BuildOutputStreamTree(*page, {ratesValid, streamInfoRead}, false);
    }
    if (page->Take(P::kRemap)) routing::EditRemapping(*page, view);
    if (page->Take(P::kMeasurementBoxChanged)) {
        const bool box = page->MeasurementCheck()->isChecked();
        page->measurementBox = box;
        if (!measuring && box) {
            routing::BuildMeasurementLists(*page);
            measurementStartPending = true;
            frame_.measure->start();
        } else if (measuring && !box) {
            measuring = false;
            stopMeasurement();
        }
        measuring = box;
        // The measurement is common to all outputs, so the other pages' boxes follow.
        // SetMeasurementBox raises no request, so they do not answer in turn.
        for (int o = 0; o < outputCount(); ++o)
            if (OutputPage(o) != page) OutputPage(o)->SetMeasurementBox(box);
    }
}

void Karte_Router_Online::tick(Tick which) {
    // A device sequence of the sheet is running: its waits let timers through.
    if (auto* dialog = qobject_cast<CardDialogBase*>(window()); dialog && dialog->Runner().Running()) return;
    // ReadStreamInformation waits on the device with timers still firing; a tick in between would
    // mix its own transfers into the reading.
    if (reading_) return;
    const int active =
        frame_.outputs->Active() >= 0 ? frame_.outputs->Active() : frame_.outputs->Tabs()->currentIndex();
    Karte_Router_Online_Routing* page = OutputPage(active);
    if (!page) return;
    current_ = active;
    if (isVisible()) g_rememberedOnlineOutput = current_;
    if (active != lastTab_) {
        lastTab_ = active;
        page->Raise(Karte_Router_Online_Routing::kRebuild);
        page->Raise(Karte_Router_Online_Routing::kApplyTicks);
    }
    CTreeCtrlColor* tree = page->PassList();
    const QPoint at = tree->viewport()->mapFromGlobal(QCursor::pos());
    // Pointing at a row only triggers the capture; what is kept is the tree's current item. Once
    // the pointer has left the tree, the selection is cleared.
    if (tree->viewport()->rect().contains(at) && tree->itemAt(at))
        page->selectedItem = tree->currentItem();
    else if (!tree->selectedItems().isEmpty() && !tree->underMouse())
        tree->clearSelection();
    servePage(page);

    // Page requests are served above this guard, so they are handled even if an outer tick is
    // still in a transfer. No path may return between setting the flag and the reset at the end,
    // or bus work would stop for every online page.
    if (tickRunning) return;
    tickRunning = true;
    const int unit = currentUnit, slot = currentSlot;
    // A pending start goes before both other jobs, whichever timer ticks. The flag falls before
    // the transfer, so a failed start is not repeated by itself.
    if (measurementStartPending && streamInfoRead) {
        measurementStartPending = false;
        if (bus::SetCardConfigMode(unit, slot, true, false)) {
            bool ok = true;
            for (int i = 1; i <= 4 && ok; ++i) {
                // The four parts go out as one sequence: 1 as kTlvStart, 2 and 3 as kTlvAppend, 4
                // as kTlvAppendWrite. A failed part ends it.
                const int mode = i == 1 ? bus::kTlvStart : i == 4 ? bus::kTlvAppendWrite : bus::kTlvAppend;
                ok = bus::TransferTlvMessage(unit, slot, mode, kQueryMessage, 68, 0, i) == 0;
            }
        }
    } else if (which == routing::kTick114) {
        if (measuring && bus::SetCardConfigMode(unit, slot, true, false)) {
            // Failure of the first part ends the measurement and clears the box on every page. If
            // a later part fails, this round is dropped, the shown rates stay and the next tick of
            // this timer tries again.
            if (bus::TransferTlvMessage(unit, slot, bus::kTlvRead, kQueryMessage, 68, 0, 1) != 0) {
                measuring = false;
                page->SetMeasurementBox(false);
                for (int o = 0; o < outputCount(); ++o)
                    OutputPage(o)->SetMeasurementBox(false);
                stopMeasurement();
            } else {
                bool ok = true;
                for (int i = 2; i <= 4 && ok; ++i)
                    ok = bus::TransferTlvMessage(unit, slot, bus::kTlvRead, kQueryMessage, 68, 0, i) == 0;
                if (ok) {
                    routing::DistributeMeasuredRates(current_);
                    ratesValid = true;
                    const routing::ViewState view{ratesValid, streamInfoRead};
                    routing::BuildPassListTree(*page, view, false);
                    routing::SyncTsPidSelection(1, current_, -1);
                    routing::BuildOutputStreamTree(*page, view, false);
                }
            }
        }
    } else if (which == routing::kTick119 && streamInfoRead && pollArmed) {
        PollNewStreamInformation();
    }
    tickRunning = false;
}

void Karte_Router_Online::PollNewStreamInformation() {
    // Polling disarms itself first. Every exit before the last line leaves it off, so a notice is
    // given once, until OnSetActive or a new reading arms it again.
    pollArmed = false;
    if (QueryStatus() != 0) return;
    for (int i = 0; i < 4; ++i) {
        if (!routing::InputIsEnabled(i)) continue;
        const uint8_t s = CardInputStatus(i);
        // Bit 0x04 is reported whenever it is found. Bit 0x80 is reported only on its rise: with
        // acknowledged at 0x00 a status of 0x80 shows the notice and sets the bit, the same status
        // later is passed over, and a status without it clears the bit, so the next 0x80 counts as
        // new.
        if (s & 0x04) {
            frame_.newInfo->show();
            return;
        }
        if (s & 0x80) {
            if (acknowledged[i] & 0x80) continue;
            acknowledged[i] |= 0x80;
            frame_.newInfo->show();
            return;
        }
        acknowledged[i] &= uint8_t(~0x80);
    }
    pollArmed = true;
}

void Karte_Router_Online::TakeOverDynamicRemaps() {
    // Outputs skipped below are not read, so old entries must be gone before the counting.
    std::memset(g_online.pidRemapState, 0, sizeof g_online.pidRemapState);
    const CardRecord& card = Card(currentUnit, currentSlot);
    for (int output = 1; output <= 2; ++output) {
        if (card.bytes()[output == 1 ? 29 : 835] & 0x10) continue; // switched off
        if (bus::TransferTlvMessage(currentUnit, currentSlot, bus::kTlvRead, kQueryMessage, 138, output, 0) !=
            0)
            return;
    }
    QString lines;
    int remaps = 0;
    for (int o = 0; o < 4; ++o)
        for (int i = 0; i < 4; ++i) {
            // The tables are ordered by output, then input: output B with input C is 1 * 4 + 2 =
            // 6. The count is capped to the table size before it is used as a loop limit.
            const PidRemapTable& t = g_online.pidRemapState[o * 4 + i];
            for (int k = 0; k < std::min<int>(t.count, kMaxPidRemaps); ++k, ++remaps)
                if (remaps < 40)
                    lines += QString::asprintf("Output %X [Input %X]: 0x%.4X ==> 0x%.4X\n", unsigned(o + 10),
                                               unsigned(i + 10), t.pairs[k][0], t.pairs[k][1]);
        }
    if (remaps == 0) return;
    if (remaps > 40) lines += QString::asprintf("and %d further PID-Remappings.\n", remaps - 40);
    QString text =
        remaps == 1
            ? QStringLiteral("The plug-in card has solved 1 PID-Conflict dynamically:\n\n")
            : QString::asprintf("The plug-in card has solved %d PID-Conflicts dynamically:\n\n", remaps);
    text += lines + QStringLiteral("\nDo take over the dynamic PID-Remappings in the Online-Routing?");
    if (platform::MessageBox(text.left(2000), QStringLiteral("Dynamic PID-Remapping"),
                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    ExtendedCardRecord& e = Extended(currentUnit, currentSlot);
    for (int o = 0; o < 4; ++o)
        for (int i = 0; i < 4; ++i) {
            const PidRemapTable& from = g_online.pidRemapState[o * 4 + i];
            PidRemapTable& to = PidRemap(e, o + 1, i + 1);
            // What the card told goes into the table, noted where it is stored.
            const auto store = [&](auto& field, const auto& told) {
                project::StoreRecordBytes(currentUnit, currentSlot, &field, &told, int(sizeof field));
            };
            for (int k = 0; k < std::min<int>(from.count, kMaxPidRemaps); ++k) {
                bool replaced = false;
                // An entry with the same source PID gets the new target; without one the pair is
                // appended, and it is dropped if the table is full.
                for (int m = 0; m < std::min<int>(to.count, kMaxPidRemaps); ++m)
                    if (to.pairs[m][0] == from.pairs[k][0]) {
                        store(to.pairs[m][1], from.pairs[k][1]);
                        replaced = true;
                    }
                if (!replaced && to.count < kMaxPidRemaps) {
                    // The pair is stored before the count grows, so the count never covers an
                    // unfilled entry.
                    store(to.pairs[to.count], from.pairs[k]);
                    const auto count = decltype(to.count)(to.count + 1);
                    store(to.count, count);
                }
            }
        }
    OnSetActive();
}

// Gives false when a transfer fails. It gives true once the inputs are read or no retry is wanted,
// so some inputs may still lack data. A retry starts the whole pass again, services included.
bool Karte_Router_Online::readInputs() {
    const int unit = currentUnit, slot = currentSlot;
    for (;;) {
        if (!bus::SetCardConfigMode(unit, slot, true, false)) return false;
        frame_.status->setText(QStringLiteral("Reading of service information..."));
        // extraWait both lengthens the time limit and brings a fixed pause of 3000 ms: 4000 gives
        // a limit of 9000 ms. It is cleared only after the rounds have succeeded, so a failure
        // there leaves it for the next attempt.
        bus::DeviceClock clock(5000 + extraWait);
        if (extraWait) bus::WaitInterruptible(3000);
        bool done[4] = {};
        if (!routing::ReadServiceInfoRounds(4, acknowledged, done, clock,
                                            [](int i) { return !routing::InputIsEnabled(i); }))
            return false;
        extraWait = 0;
        QString failed = routing::UnfinishedInputLines(done, 4);
        if (!failed.isEmpty() && routing::AskRetryReading("service information", failed)) continue;

        frame_.status->setText(QStringLiteral("Reading of TS-PIDS..."));
        // An input whose service information failed is not asked for its PIDs.
        bool pidsDone[4];
        for (int i = 0; i < 4; ++i)
            pidsDone[i] = !done[i];
        bus::DeviceClock pidClock(5000);
        for (;;) {
            for (int i = 0; i < 4; ++i) {
                if (pidsDone[i]) continue;
                if (!routing::InputIsEnabled(i) || (InputStatus(i) & 0x02)) {
                    pidsDone[i] = true;
                    continue;
                }
                if (bus::TransferTlvMessage(unit, slot, bus::kTlvRead, kQueryMessage, 66, 0, i + 1) != 0)
                    return false;
                routing::TakeTsPids(i);
                const routing::OnlineTsPidList& ts = routing::g_tsPids[0][i];
                // Done needs bit 0x01 set, bit 0x02 clear and a count that is neither 0 nor 513.
                // Flags 0x01 with 12 PIDs pass; flags 0x03 mean another request 100 ms later,
                // until the 5000 ms are over.
                pidsDone[i] = (ts.flags & 0x01) && !(ts.flags & 0x02) && ts.count != 0 && ts.count != 513;
            }
            if (std::all_of(pidsDone, pidsDone + 4, [](bool d) { return d; }) || pidClock.Expired()) break;
            bus::WaitInterruptible(100);
        }
        failed.clear();
        for (int i = 0; i < 4; ++i) {
            if (pidsDone[i]) continue;
            // A count of 513 is not accepted as done above; the list is emptied so that later
            // loops over its entries find none.
            if (routing::g_tsPids[0][i].count == 513) routing::g_tsPids[0][i].count = 0;
            failed += QStringLiteral("Input channel ") + Letter(i) + QStringLiteral("\n");
        }
        if (!failed.isEmpty() && routing::AskRetryReading("TS-PIDS", failed)) continue;
        return true;
    }
}

void Karte_Router_Online::ReadStreamInformation() {
    if (reading_) return;
    reading_ = true;
    // The picks must be stored first, as OnSetActive loads the selections again after the reading.
    storeAll();
    frame_.newInfo->hide();
    const bool reRead = streamInfoRead;
    if (reRead) routing::KeepPreviousReading();
    const int unit = currentUnit, slot = currentSlot;
    UnitIdentSlot& ident = g_project.unitIdent[unit].cards[slot];
    const bool ok =
        cards::CardBusStep(bus::SendTelegram(0xE6, unit, slot, &ident.cardType, Header().busAddress[unit])) &&
        [&] {
            extendedStreamInfo = ident.cardVersion > 20 ? 1 : 0;
            return readInputs();
        }();
    if (ok) {
        using routing::OnlinePidEntry, routing::OnlineTsPidList, routing::g_previousTsPids;
        using StreamInfo = routing::OnlineStreamInfo;
        for (int i = 0; i < routing::kInputs; ++i) {
            StreamInfo& info = routing::g_streamInfo[0][i];
            OnlineTsPidList& ts = routing::g_tsPids[0][i];
            for (int k = 0; k < ts.Count(); ++k) {
                OnlinePidEntry& t = ts.entries[k];
                // Each PID takes its type and CA system from the services that list it. If several
                // do, the last one wins.
                for (int s = 0; s < info.Services(); ++s)
                    for (uint32_t p = 0; p < info.services[s].pidCount; ++p)
                        if (info.services[s].pids[p].pid == t.pid) {
                            t.type = info.services[s].pids[p].type;
                            t.caSystemId = info.services[s].pids[p].caSystemId;
                            t.inService = 1;
                        }
            }
            // A first reading has nothing to compare with. An empty previous list is passed over
            // too, or every PID of that input would be marked as new.
            if (!reRead) continue;
            routing::MarkNewServicePids(i);
            const OnlineTsPidList& oldTs = g_previousTsPids[i];
            if (oldTs.Count() == 0) continue;
            for (int k = 0; k < ts.Count(); ++k) {
                bool known = false;
                for (int q = 0; q < oldTs.Count(); ++q)
                    if (oldTs.entries[q].pid == ts.entries[k].pid) known = true;
                ts.entries[k].isNew = known ? 0 : 1;
            }
        }
        // Only index 0 of the lists was worked on, so copying waits until the types and the new
        // marks are complete.
        routing::CopyToOtherOutputs();
        streamInfoRead = true;
        pollArmed = true;
        // Ticks must work again before OnSetActive and the question asked by
        // TakeOverDynamicRemaps; the second reset below covers a failed reading.
        reading_ = false;
        OnSetActive();
        frame_.poll->start();
        if (twoOutputs_ && std::any_of(routing::g_tsPids[0], routing::g_tsPids[0] + routing::kInputs,
                                       [](const routing::OnlineTsPidList& ts) { return ts.flags & 0x80; }))
            TakeOverDynamicRemaps();
    }
    reading_ = false;
    frame_.status->clear();
}
