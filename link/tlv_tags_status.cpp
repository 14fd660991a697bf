// Card status, log book, stream information, signal quality, data rates and
// the card-control commands.
#include "link/tlv_items.h"
#include "project/online_tables.h"
#include "project/signal_quality.h"
#include "project/stream_texts.h"
#include "project/unit_status.h"

#include <algorithm>
#include <cstring>

namespace bus::tlv {
namespace {

namespace st = project::status;
using project::g_online;

// Row per output, column per input, both 1-based: output 2 with input 3 gives 1 * 4 + 2 = 6.
// Callers check both for 1 to 4 first, which keeps the result within 0 to 15.
int PairSlot(int output, int input) {
    return (output - 1) * 4 + (input - 1);
}

// Bytes 0 to 3 are one status per module and bytes 4 to 11 the further groups; a longer item adds
// two bytes of input errors and two of module errors.
void StoreCardStatus(Context& cx, Reader& in) {
    uint8_t* s = st::StatusBytes(cx.unit);
    uint8_t v[16] = {};
    const int count = in.length > 12 ? 16 : 12;
    in.bytes(v, count, count);
    for (int k = 0; k < 4; ++k) {
        st::SetReadFlag(cx.unit, cx.slot, k);
        s[st::ModuleStatus(cx.slot, k)] = v[k];
        uint8_t& status = s[st::StatusByte(cx.slot, k)];
        // Bit 7 of the module status becomes bit 1 of the slot's status and the other bits stay:
        // 0x04 with a module status of 0x80 turns into 0x06.
        status = uint8_t((status & ~0x02) | ((v[k] & 0x80) ? 0x02 : 0));
        // An input whose settings word has bit 0 clear loses bits 1 and 2. This has to follow the
        // line above, which may just have set bit 1.
        if (!(Get16(cx.e() + project::ext::InputSettings(k + 1)) & 1)) status &= uint8_t(~0x06);
    }
    std::memcpy(s + st::FurtherGroups(cx.slot), v + 4, 8);
    // After the short form the error fields keep their earlier values.
    if (count == 16) {
        std::memcpy(s + st::InputErrors(cx.slot), v + 12, 2);
        std::memcpy(s + st::ModuleErrors(cx.slot), v + 14, 2);
    }
}

void StoreLogBook(Context& cx, Reader& in) {
    // The caller's buffer: a 16-bit count, low byte first, then the entries.
    auto* out = static_cast<uint8_t*>(cx.output);
    // Whole entries only go into the count, while the loop also takes a trailing partial one: a
    // length of 20 reports 2 entries but makes 3 passes. The caller's buffer therefore needs room
    // for 2 + 8 * kTlvLogBookEntries bytes.
    const int entries = std::max(in.length, 0) / 8;
    const int copied = std::min((std::max(in.length, 0) + 7) / 8, kTlvLogBookEntries);
    if (out) {
        out[0] = uint8_t(std::min(entries, kTlvLogBookEntries));
        out[1] = uint8_t(std::min(entries, kTlvLogBookEntries) >> 8);
    }
    for (int k = 0; k < copied; ++k) {
        uint8_t v[8];
        in.bytes(v, 8, 8);
        // Without a buffer the entries are still read, which moves the reader through the item.
        if (!out) continue;
        uint8_t* e = out + 2 + 8 * k;
        // The first two 16-bit words change from high byte first to low byte first; the last four
        // bytes are copied in the order received.
        e[0] = v[1];
        e[1] = v[0];
        e[2] = v[3];
        e[3] = v[2];
        std::memcpy(e + 4, v + 4, 4);
    }
}

// Service names: control bytes and the C1 range dropped, then the Cyrillic check.
void StoreServiceName(Reader& in, char* name, int size) {
    const int length = in.u8();
    int n = 0;
    for (int k = 0; k < length; ++k) {
        const int b = in.u8();
        if (b < 0x20 || (b >= 0x80 && b <= 0x9F)) continue;
        // Characters that no longer fit are read but dropped, so the reader still ends behind the
        // name. One place stays free for the terminating zero.
        if (n < size - 1) name[n++] = char(b);
    }
    name[n] = 0;
    project::ConvertCyrillicText(name, n);
}

// Appends one entry to the service's list; once the list is full, further streams are dropped
// silently. The caller must have cleared the service, since streamCount and the unset language
// bytes rely on it.
void AddStream(project::OnlineService& s, uint16_t type, uint16_t pid, uint16_t caSystemId,
               const uint8_t* language, bool scrambled) {
    if (s.streamCount >= uint32_t(project::kOnlineStreamsPerService)) return;
    project::OnlineStreamEntry& e = s.streams[s.streamCount];
    // Counts the earlier entries of the same type, so the third stream of a type gets index 2.
    uint8_t index = 0;
    for (uint32_t k = 0; k < s.streamCount; ++k)
        if (s.streams[k].streamType == type) ++index;
    e.streamType = type;
    e.index = index;
    // Bit 15 is the scrambled mark in the received word, not part of the PID: 0x8100 is stored as
    // 0x0100.
    e.pid = uint16_t(pid & 0x7FFF);
    e.caSystemId = caSystemId;
    if (language) std::memcpy(e.language, language, 4);
    e.scrambled = scrambled ? 1 : 0;
    ++s.streamCount;
}

// The tables of one input: output 1's copy is cleared and takes the flags;
// only when the card has the information is it filled (`fill`) and copied to
// the three other outputs.
template <typename Table, typename Fill> void StoreInputTable(Reader& in, Table* tables, Fill fill) {
    const int input = in.u8();
    // With an unusable input number there is no table to fill, so the rest of the item is skipped
    // and the stored tables stay as they are.
    if (!In(input, 1, 4)) {
        in.skip(in.end - in.pos);
        return;
    }
    Table& t = tables[PairSlot(1, input)];
    std::memset(&t, 0, sizeof t);
    const int flags = in.u8();
    t.flags = uint8_t(flags);
    // Flags of 0x01 go on to the fill, 0x00 and 0x03 stop here. Output 1's copy then holds nothing
    // but the flags, and the copies of outputs 2 to 4 keep their former contents.
    if (!(flags & 0x01) || (flags & 0x02)) {
        in.skip(in.end - in.pos);
        return;
    }
    fill(t, input, flags);
    // For input 3 the table in place 2 is copied to places 6, 10 and 14.
    for (int o = 2; o <= 4; ++o)
        std::memcpy(&tables[PairSlot(o, input)], &t, sizeof t);
}

void FillStreamInfo(Context& cx, Reader& in, project::OnlineStreamInfo& t, int input, int flags) {
    t.present = 1;
    t.tsId = uint16_t(in.u16());
    t.onId = uint16_t(in.u16());
    // Both ids also go into the card's project entry, the second one two bytes behind the first.
    cx.Put16(cx.e() + project::ext::InputStreamTsId(input), t.tsId);
    cx.Put16(cx.e() + project::ext::InputStreamTsId(input) + 2, t.onId);
    if (flags & 0x40) {
        const int emm = in.u8();
        for (int k = 0; k < emm && in.ok; ++k) {
            const int caSystemId = in.u16();
            const int pid = in.u16();
            // Entries beyond the table are still read, because the service list starts right
            // behind them.
            if (k >= project::kOnlineEmmEntries) continue;
            t.emm[k][0] = uint16_t(caSystemId);
            t.emm[k][1] = uint16_t(pid);
            t.emmCount = uint32_t(k + 1);
        }
    }
    const int services = in.u8();
    // One more than the table holds marks an overflow, so code that walks the services must limit
    // the index to kOnlineServices itself.
    t.serviceCount = uint32_t(services > project::kOnlineServices ? project::kOnlineServices + 1 : services);
    for (int k = 0; k < services && in.ok; ++k) {
        // Services past the table are parsed into its last place.
        project::OnlineService& s = t.services[std::min(k, project::kOnlineServices - 1)];
        // Also resets streamCount, without which AddStream would append to the streams of the
        // service parsed into this place before.
        std::memset(&s, 0, sizeof s);
        s.serviceId = uint16_t(in.u16());
        if (flags & 0x10) s.serviceType = uint16_t(in.u8());
        StoreServiceName(in, s.name, int(sizeof s.name));
        const int pmt = in.u16();
        const int pcr = in.u16();
        // PMT and PCR PIDs are listed as streams ahead of the real ones; a PID of 0 means there is
        // none to list.
        if (pmt) AddStream(s, project::kStreamTypePmt, uint16_t(pmt), 0, nullptr, false);
        if (pcr) AddStream(s, project::kStreamTypePcr, uint16_t(pcr), 0, nullptr, false);
        const int streams = in.u8();
        for (int m = 0; m < streams && in.ok; ++m) {
            const int type = in.u8();
            const int pid = in.u16();
            uint8_t language[4] = {};
            // The four language bytes are in the item only with flag 0x20; reading them without it
            // would shift everything after.
            if (flags & 0x20) in.bytes(language, 4, 4);
            const bool scrambled = (pid & 0x8000) != 0;
            if (scrambled && type == project::kStreamTypeNotRunning) s.scrambled = 1;
            AddStream(s, uint16_t(type), uint16_t(pid), 0, (flags & 0x20) ? language : nullptr, scrambled);
        }
        if (flags & 0x80) {
            const int ecms = in.u8();
            for (int m = 0; m < ecms && in.ok; ++m) {
                const int caSystemId = in.u16();
                const int pid = in.u16();
                // Set before the stream is added, so the service counts as scrambled even when its
                // list has no room for the ECM.
                s.scrambled = 1;
                AddStream(s, project::kStreamTypeEcm, uint16_t(pid), uint16_t(caSystemId), nullptr, false);
            }
        }
    }
}

void FillInputPids(Reader& in, project::InputPidList& t) {
    // The input and flag bytes are taken off, then two bytes make a PID: a length of 12 gives 5.
    const int count = std::max(in.length - 2, 0) / 2;
    // From kInputPids entries on, the count reads kInputPids + 1, which is more than the table
    // holds; readers of the list must limit their index.
    t.count = uint32_t(count > project::kInputPids - 1 ? project::kInputPids + 1 : count);
    for (int k = 0; k < count && in.ok; ++k) {
        const int pid = in.u16();
        if (k < project::kInputPids) t.entries[k].pid = uint16_t(pid);
    }
}

// Status bit 1 (no signal) of a measured input also goes to the slot's status.
void MarkInputSignal(Context& cx, int input, int status) {
    // The shared record is already filled by then; an input out of range merely leaves the slot's
    // status alone.
    if (!In(input, 1, 4)) return;
    uint8_t& b = st::StatusBytes(cx.unit)[st::StatusByte(cx.slot, input - 1)];
    b = uint8_t((b & ~0x02) | (status & 0x02));
    st::SetReadFlag(cx.unit, cx.slot, input - 1);
}

// Tags 67 and 81: [input][first byte][status], then the measurement itself.
template <typename Rest> void StoreMeasurement(Context& cx, Reader& in, Rest rest) {
    // Both tags write into this one record. Each sets the first byte, the status and its own
    // fields, and leaves the other's fields from the last measurement, whichever input that was
    // for.
    project::SignalQualityRecord& q = project::g_signalQuality;
    const int input = in.u8();
    q.first = uint8_t(in.u8());
    q.status = uint8_t(in.u8());
    rest(q);
    MarkInputSignal(cx, input, q.status);
}

void StoreSignalQuality(Context& cx, Reader& in) {
    StoreMeasurement(cx, in, [&](project::SignalQualityRecord& q) {
        q.level = uint8_t(in.u8());
        q.snr = int16_t(in.u16());
        q.berWord = uint16_t(in.u16());
    });
}

void StoreReceptionDetails(Context& cx, Reader& in) {
    StoreMeasurement(cx, in, [&](project::SignalQualityRecord& q) {
        q.symbolRate = uint16_t(in.u16());
        q.tuning = uint8_t(in.u8());
        q.per = uint32_t(in.u16());
        q.perSecond = uint32_t(in.u16());
        // Passes over up to six trailing bytes, fewer when the item ends earlier.
        in.skip(std::min(6, in.end - in.pos));
    });
}

void StoreDataRates(Reader& in) {
    const int output = in.u8();
    // One byte for the output, then two per rate: a length of 9 gives 4 rates.
    const int count = std::max(in.length - 1, 0) / 2;
    for (int k = 0; k < count && in.ok; ++k) {
        const int rate = in.u16();
        if (In(output, 1, 4) && k < project::kDataRates)
            g_online.dataRates[output - 1].rates[k] = uint16_t(rate);
    }
}

} // namespace

void BuildStatusTag(Context& cx, int tag, int c, int d) {
    Value& v = NewValue();
    switch (tag) {
    case 3: // deletes the log book
    case 5: // resets the card
        Emit(uint8_t(tag), v);
        return;
    case 6:
        v.u8(c);
        Emit(6, v, -1, true);
        return;
    // Asks for the rates of the PIDs listed for output `d`. The answer read by StoreDataRates has
    // no PIDs in it, so rates are filed by position alone. An output out of range builds no item.
    case 68: {
        if (!In(d, 1, 4)) return;
        const project::DataRateTable& t = g_online.dataRates[d - 1];
        const int count = std::min<int>(t.pidCount, project::kDataRatePids);
        v.u8(d);
        for (int k = 0; k < count; ++k)
            v.u16(t.pids[k]);
        Emit(68, v);
        return;
    }
    case 2:
    case 65:
    case 66:
    case 67:
    case 81:
    case 136:
    case 138:
        // Queries carry their request form in a message built item by item.
        AppendRequest(tag, c, d);
        return;
    default:
        (void)cx;
        return;
    }
}

// True means the tag belongs to this group, even when its contents were skipped for a bad number;
// false leaves the reader untouched for another handler.
bool ParseStatusTag(Context& cx, int tag, Reader& in) {
    switch (tag) {
    case 2:
        StoreCardStatus(cx, in);
        return true;
    case 3:
        StoreLogBook(cx, in);
        return true;
    case 65:
        StoreInputTable(in, g_online.streamInfo, [&](project::OnlineStreamInfo& t, int input, int flags) {
            FillStreamInfo(cx, in, t, input, flags);
        });
        return true;
    case 66:
        StoreInputTable(in, g_online.inputPids,
                        [&](project::InputPidList& t, int, int) { FillInputPids(in, t); });
        return true;
    case 67:
        StoreSignalQuality(cx, in);
        return true;
    case 68:
        StoreDataRates(in);
        return true;
    case 81:
        StoreReceptionDetails(cx, in);
        return true;
    case 136: {
        const int cam = in.u8();
        in.u8(); // not used
        if (!In(cam, 1, 2)) {
            in.skip(in.end - in.pos);
            return true;
        }
        project::OnlineCamState& r = g_online.camState[cam - 1];
        std::memset(&r, 0, sizeof r);
        // An item with nothing behind its two leading bytes leaves the state cleared.
        if (in.length > 2) ReadCamTable(cx, in, r);
        return true;
    }
    case 138: {
        const int output = in.u8();
        const int input = in.u8();
        if (!In(output, 1, 4) || !In(input, 1, 4)) {
            in.skip(in.end - in.pos);
            return true;
        }
        // Each output and input pair has its own table here, unlike tags 65 and 66, which repeat
        // one input's table for all four outputs.
        project::PidRemapTable& t = g_online.pidRemapState[PairSlot(output, input)];
        std::memset(&t, 0, sizeof t);
        if (in.length > 2) ReadPairTable(cx, in, reinterpret_cast<uint8_t*>(&t), project::kMaxPidRemaps);
        return true;
    }
    default:
        return false;
    }
}

} // namespace bus::tlv
