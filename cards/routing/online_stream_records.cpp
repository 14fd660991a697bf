/*
 * Turns the link's tables into the working copies of services and PIDs that are held per output
 * and input. A reading lands in output 0 only, through TakeStreamInfo and TakeTsPids, and
 * CopyToOtherOutputs then spreads it to the other outputs. KeepPreviousReading has to run before a
 * new reading overwrites output 0, or the old state is lost for comparison. The records are plain
 * memory, cleared with memset, and also hold pointers to tree items, which ForgetTreeItems nulls
 * while the data stays.
 */
#include "cards/routing/online_stream_records.h"

#include "project/online_tables.h"

#include <algorithm>
#include <cstring>

namespace routing {

OnlineStreamInfo g_streamInfo[kOutputs][kInputs];
OnlineTsPidList g_tsPids[kOutputs][kInputs];
OnlineStreamInfo g_previousStreamInfo[kInputs];
OnlineTsPidList g_previousTsPids[kInputs];
OutputPidList g_outputPids[kOutputs];

namespace {

// The link's tables of output 1 and input i (0-3).
int LinkSlot(int input) {
    return input;
}

} // namespace

// The entry is zeroed first, so an early return leaves nothing but the flags, and item pointers of
// the last reading are gone.
void TakeStreamInfo(int input) {
    const project::OnlineStreamInfo& from = project::g_online.streamInfo[LinkSlot(input)];
    OnlineStreamInfo& to = g_streamInfo[0][input];
    std::memset(&to, 0, sizeof to);
    to.flags = from.flags;
    // Goes on only with bit 0 set and bit 1 clear: flags 0x01 are read, while 0x00 and 0x03 stop
    // here with `valid` still 0.
    if (!(from.flags & 0x01) || (from.flags & 0x02)) return;
    to.valid = from.present;
    to.tsId = from.tsId;
    to.onId = from.onId;
    to.caCount = std::min<uint32_t>(from.emmCount, kCaEntries);
    for (uint32_t k = 0; k < to.caCount; ++k) {
        to.ca[k].caSystemId = from.emm[k][0];
        to.ca[k].emmPid = from.emm[k][1];
    }
    // One more than kServices is let through, which keeps an overlong list distinct from an
    // exactly full one; the loop takes its bound from Services() instead.
    to.serviceCount = std::min<uint32_t>(from.serviceCount, kServices + 1);
    for (int k = 0; k < to.Services(); ++k) {
        const project::OnlineService& s = from.services[k];
        OnlineServiceEntry& e = to.services[k];
        // The link's name field is wider; ours keeps 35 characters.
        const size_t n = strnlen(s.name, sizeof s.name);
        // The zeroed entry already supplies the terminator after the copied bytes.
        std::memcpy(e.name, s.name, std::min(n, sizeof e.name - 1));
        e.sid = s.serviceId;
        e.serviceType = s.serviceType;
        e.scrambled = s.scrambled;
        e.pidCount = std::min<uint32_t>(s.streamCount, kServicePids);
        for (uint32_t m = 0; m < e.pidCount; ++m) {
            const project::OnlineStreamEntry& x = s.streams[m];
            OnlinePidEntry& p = e.pids[m];
            p.type = x.streamType;
            p.ordinal = x.index;
            p.pid = uint16_t(x.pid & 0x1FFF);
            p.caSystemId = x.caSystemId;
            std::memcpy(p.language, x.language, 4);
            p.scrambledPid = x.scrambled;
            // A single ECM marks the service scrambled, even when the link's own flag is 0.
            if (p.type == kTypeEcm) e.scrambled = 1;
        }
    }
}

void TakeTsPids(int input) {
    const project::InputPidList& from = project::g_online.inputPids[LinkSlot(input)];
    OnlineTsPidList& to = g_tsPids[0][input];
    std::memset(&to, 0, sizeof to);
    to.flags = from.flags;
    // Any longer list is stored as kTsPids + 1, so the excess stays visible in `count`.
    to.count = from.count > uint32_t(kTsPids) ? kTsPids + 1 : from.count;
    for (int k = 0; k < to.Count(); ++k)
        to.entries[k].pid = uint16_t(from.entries[k].pid & 0x1FFF);
}

void KeepPreviousReading() {
    for (int i = 0; i < kInputs; ++i) {
        g_previousStreamInfo[i] = g_streamInfo[0][i];
        g_previousTsPids[i] = g_tsPids[0][i];
    }
}

// Touches output 0 only; the other outputs keep their copies until CopyToOtherOutputs runs.
void ClearInput(int input) {
    std::memset(&g_streamInfo[0][input], 0, sizeof(OnlineStreamInfo));
    std::memset(&g_tsPids[0][input], 0, sizeof(OnlineTsPidList));
}

void CopyToOtherOutputs() {
    for (int o = 1; o < kOutputs; ++o)
        for (int i = 0; i < kInputs; ++i) {
            g_streamInfo[o][i] = g_streamInfo[0][i];
            g_tsPids[o][i] = g_tsPids[0][i];
        }
}

void ForgetTreeItems() {
    for (auto& output : g_streamInfo)
        for (OnlineStreamInfo& in : output) {
            in.rootItem = nullptr;
            for (OnlineServiceEntry& s : in.services) {
                s.item = s.camItem = nullptr;
                for (OnlinePidEntry& p : s.pids)
                    p.item = p.camItem = nullptr;
            }
        }
    for (auto& output : g_tsPids)
        for (OnlineTsPidList& list : output)
            for (OnlinePidEntry& p : list.entries)
                p.item = p.camItem = nullptr;
    for (OutputPidList& list : g_outputPids)
        for (OutputPidRow& row : list.rows)
            row.item = nullptr;
}

void ClearAll() {
    std::memset(g_streamInfo, 0, sizeof g_streamInfo);
    std::memset(g_tsPids, 0, sizeof g_tsPids);
    std::memset(g_previousStreamInfo, 0, sizeof g_previousStreamInfo);
    std::memset(g_previousTsPids, 0, sizeof g_previousTsPids);
    std::memset(g_outputPids, 0, sizeof g_outputPids);
}

} // namespace routing
