// The routing tables of the router and service-filter cards: one item per
// (output, input) pair, counts bounded by the tables they fill.
#include "link/tlv_items.h"
#include "project/router_record.h"

#include <algorithm>
#include <cstring>

namespace bus::tlv {
namespace {

using namespace project;

// The card types on which ApplyDefaultRouting may fill in a route.
bool RoutesByDefault(uint8_t type) {
    return type == 0xF8 || type == 0xC1 || type == 0xC2;
}

// A router output 1 or 2 that is not in its own mode and receives no input
// gets the input of its own number.
void ApplyDefaultRouting(Context& cx, int c) {
    if (!RoutesByDefault(cx.type) || !In(c, 1, 2)) return;
    // The 32-bit mode mark that the output items set from bit 3 of their flags; an output carrying
    // it is left without a default route.
    if (Get32(cx.e() + ext::OutputModeMark(c)) != 0) return;
    // One input with mode bit 0 set is enough: the output already receives something, and its
    // routing is left alone.
    for (int d = 1; d <= 4; ++d)
        if (ServiceFilter(cx.ext, c, d).mode & 0x01) return;
    // Changes the stored table, not just the item. For output 2 without inputs, the table of pair
    // (2, 2) gets bit 0.
    ServiceFilter(cx.ext, c, c).mode |= 0x01;
}

void BuildServiceFilter(Context& cx, int c, int d) {
    const ServiceFilterTable& t = ServiceFilter(cx.ext, c, d);
    Value& v = NewValue();
    v.u8(c);
    v.u8(d);
    v.u8(cx.From8(&t.mode));
    v.u16(cx.From16(&t.tsId));
    v.u16(cx.From16(&t.onId));
    // The stored count is bounded before use, so the item's count and the number of entries
    // written agree.
    const int count = std::min<int>(cx.From8(&t.count), kMaxFilterServices);
    v.u8(count);
    for (int k = 0; k < count; ++k) {
        const FilterService& s = t.services[k];
        v.u16(cx.From16(&s.serviceId));
        const uint8_t flags = cx.From8(&s.flags);
        // The low seven bits of the flags count the components and bit 7 is a flag of its own:
        // 0x83 means the flag and three components. The bounded count is what goes out.
        const int m = std::min(flags & 0x7F, kMaxServiceComponents);
        v.u8((flags & 0x80) | m);
        for (int j = 0; j < m; ++j) {
            v.u8(cx.From8(&s.components[j].field)); // the low byte of the word
            v.u8(cx.From8(&s.components[j].value));
        }
    }
    Emit(129, v);
}

// The list tables: [mode] count at the start, 16-bit words from byte 2; the
// count is `count` (the table's, bounded).
void BuildList(Context& cx, int tag, int c, int d, const uint8_t* table, bool withMode, int count,
               int perEntry) {
    Value& v = NewValue();
    v.u8(c);
    v.u8(d);
    // The caller has read the count from the table itself, so it is named to cx.From here. This
    // comes before the short item can leave, which depends on the count as well.
    cx.From(table + (withMode ? 1 : 0), 1);
    // An empty PID or remap list goes as the short item.
    if (count == 0 && In(tag, 130, 132)) return Emit(uint8_t(tag), v);
    if (withMode) v.u8(cx.From8(table));
    v.u8(count);
    // Entries are sent as plain words: three pairs are six words, from bytes 2 to 13 of the table.
    for (int k = 0; k < count * perEntry; ++k)
        v.u16(cx.From16(table + 2 + 2 * k));
    Emit(uint8_t(tag), v);
}

// Lets BuildList and ParseList serve several table types as bytes. It relies on their common
// layout: an optional mode byte, the count, and words from byte 2.
template <typename T> uint8_t* BytesOf(T& t) {
    return reinterpret_cast<uint8_t*>(&t);
}

void BuildCamSelection(Context& cx, int c, int d) {
    const CamServiceTable& t = CamSelection(cx.ext, c, d);
    Value& v = NewValue();
    v.u8(c);
    v.u8(d);
    // Just bit 7 of the mode belongs to this item.
    v.u8(cx.From8(&t.mode) & 0x80);
    v.u16(cx.From16(&t.value2));
    v.u16(cx.From16(&t.value4));
    const int count = std::min<int>(cx.From8(&t.count), kMaxCamServices);
    v.u8(count);
    for (int k = 0; k < count; ++k) {
        const CamService& s = t.services[k];
        v.u16(cx.From16(&s.serviceId));
        const uint8_t flags = cx.From8(&s.flags);
        // Packed like the service filter's flags, but a component takes 8 bytes here: one, a word,
        // one, and four raw bytes.
        const int m = std::min(flags & 0x7F, kMaxServiceComponents);
        v.u8((flags & 0x80) | m);
        for (int j = 0; j < m; ++j) {
            const CamComponent& comp = s.components[j];
            v.u8(cx.From8(&comp.field));
            v.u16(cx.From16(&comp.value));
            v.u8(cx.From8(&comp.byte));
            v.raw(cx.From(comp.four, 4), 4);
        }
    }
    Emit(135, v);
}

// This list belongs to an output, without an input number. The count is 32 bits wide in the table
// and one byte on the wire, so it is bounded first.
void BuildQuadRRemap(Context& cx, int c) {
    const QuadRRemapList& t = QuadRRemap(cx.ext, c);
    const int count = int(std::min<uint32_t>(cx.From32(&t.count), kMaxQuadRRemaps));
    Value& v = NewValue();
    v.u8(c);
    v.u16(cx.From16(&t.value));
    v.u8(count);
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < 3; ++j)
            v.u16(cx.From16(&t.entries[k][j]));
    Emit(137, v);
}

void ParseServiceFilter(Context& cx, Reader& in, ServiceFilterTable& t) {
    cx.Put8(&t.mode, in.u8());
    cx.Put16(&t.tsId, in.u16());
    cx.Put16(&t.onId, in.u16());
    const int count = in.u8();
    // The table gets the bounded count, while the loop below runs over the count as sent;
    // otherwise surplus services would be left unread and misread as what follows.
    cx.Put8(&t.count, std::min(count, kMaxFilterServices));
    for (int k = 0; k < count && in.ok; ++k) {
        // Takes services beyond the table's capacity, so they can be read by the same code without
        // touching the table.
        FilterService scratch;
        FilterService& s = k < kMaxFilterServices ? t.services[k] : scratch;
        cx.Put16(&s.serviceId, in.u16());
        const int flags = in.u8();
        const int m = flags & 0x7F;
        cx.Put8(&s.flags, (flags & 0x80) | std::min(m, kMaxServiceComponents));
        for (int j = 0; j < m && in.ok; ++j) {
            const int field = in.u8();
            const int value = in.u8();
            // Both bytes have been read before this test, so surplus components are dropped
            // without losing the place.
            if (j >= kMaxServiceComponents) continue;
            cx.Put16(&s.components[j].field, field);
            cx.Put8(&s.components[j].value, value);
        }
    }
}

// Mode and count as sent, entries of `perEntry` words from byte 2; counts
// above the capacity keep what fits (the CA lists store 0 and read past).
void ParseList(Context& cx, Reader& in, uint8_t* table, bool withMode, int perEntry, int capacity,
               bool zeroAbove) {
    if (withMode) cx.Put8(table, in.u8());
    const int n = in.u8();
    // A count equal to the capacity still fits and is stored. Above it, a zeroAbove list is kept
    // empty instead of cut short.
    const bool drop = zeroAbove && n > capacity;
    cx.Put8(table + (withMode ? 1 : 0), drop ? 0 : std::min(n, capacity));
    for (int k = 0; k < n && in.ok; ++k)
        for (int j = 0; j < perEntry; ++j) {
            // Read whether it is stored or not, so the reader ends behind the list. With two words
            // per entry, the second word of entry 3 goes to byte 2 + 2 * 7 = 16.
            const int w = in.u16();
            if (!drop && k < capacity) cx.Put16(table + 2 + 2 * (k * perEntry + j), w);
        }
}

// A table the item replaces: cleared, and told as cleared.
void Clear(Context& cx, void* table, int size) {
    std::memset(table, 0, size_t(size));
    cx.Told(table, size);
}

} // namespace

// A count and pairs of words, with no mode byte. The table is not cleared here, so old entries
// beyond the new count stay unless the caller clears it first.
void ReadPairTable(Context& cx, Reader& in, uint8_t* table, int capacity) {
    ParseList(cx, in, table, false, 2, capacity, false);
}

// Starts at the mode byte, so output and input number must have been read already. It does not
// clear the table either; ParseRoutingTag does that before the call.
void ReadCamTable(Context& cx, Reader& in, CamServiceTable& t) {
    cx.Put8(&t.mode, in.u8());
    cx.Put16(&t.value2, in.u16());
    cx.Put16(&t.value4, in.u16());
    const int count = in.u8();
    cx.Put8(&t.count, std::min(count, kMaxCamServices));
    for (int k = 0; k < count && in.ok; ++k) {
        CamService scratch;
        CamService& s = k < kMaxCamServices ? t.services[k] : scratch;
        cx.Put16(&s.serviceId, in.u16());
        const int flags = in.u8();
        const int m = flags & 0x7F;
        cx.Put8(&s.flags, (flags & 0x80) | std::min(m, kMaxServiceComponents));
        for (int j = 0; j < m && in.ok; ++j) {
            // The component is read complete into a local, so its 8 bytes are used up even when
            // there is no room for it.
            CamComponent comp{};
            comp.field = uint16_t(in.u8());
            comp.value = uint16_t(in.u16());
            comp.byte = uint8_t(in.u8());
            in.bytes(comp.four, 4, 4);
            if (j >= kMaxServiceComponents) continue;
            s.components[j] = comp;
            cx.Told(&s.components[j], int(sizeof comp));
        }
    }
}

// Tags 129 to 134 ignore `d` and send four items for output `c`, one per input. Tag 135 sends the
// one pair asked for, tag 137 the one list of the output.
void BuildRoutingTag(Context& cx, int tag, int c, int d) {
    if (tag == 137) {
        if (In(c, 1, 4)) BuildQuadRRemap(cx, c);
        return;
    }
    if (tag == 135) {
        if (In(c, 1, 4) && In(d, 1, 4)) BuildCamSelection(cx, c, d);
        return;
    }
    if (!In(tag, 129, 134) || !In(c, 1, 4)) return;
    // Has to run before the loop, so that the items of this same call already carry the default
    // route.
    if (tag == 129) ApplyDefaultRouting(cx, c);
    for (int input = 1; input <= 4; ++input) {
        switch (tag) {
        case 129:
            BuildServiceFilter(cx, c, input);
            break;
        case 130: {
            PidFilterTable& t = PidFilter(cx.ext, c, input);
            BuildList(cx, 130, c, input, BytesOf(t), true, std::min<int>(t.count, kMaxFilterPids), 1);
            break;
        }
        case 131: {
            PidRemapTable& t = PidRemap(cx.ext, c, input);
            BuildList(cx, 131, c, input, BytesOf(t), false, std::min<int>(t.count, kMaxPidRemaps), 2);
            break;
        }
        case 132: {
            ServiceIdRemapTable& t = ServiceIdRemap(cx.ext, c, input);
            BuildList(cx, 132, c, input, BytesOf(t), false, std::min<int>(t.count, kMaxServiceIdRemaps), 2);
            break;
        }
        case 133: {
            CaPassList& t = CaPass(cx.ext, c, input);
            // An oversized count is reset in the table itself and the list goes out empty, the
            // same treatment ParseList gives with zeroAbove.
            if (t.count > kMaxCaEntries) t.count = 0;
            BuildList(cx, 133, c, input, BytesOf(t), true, t.count, 1);
            break;
        }
        case 134: {
            CaOperatorList& t = CaOperator(cx.ext, c, input);
            if (t.count > kMaxCaEntries) t.count = 0;
            BuildList(cx, 134, c, input, BytesOf(t), false, t.count, 2);
            break;
        }
        }
    }
}

// Returns false just for tags outside this group. An item for an unknown pair is skipped and still
// counts as handled.
bool ParseRoutingTag(Context& cx, int tag, Reader& in) {
    if (!In(tag, 129, 135) && tag != 137) return false;
    const int c = in.u8();
    // Item 137 has no input number on the wire; the 1 merely passes the range check below.
    const int d = tag == 137 ? 1 : in.u8();
    if (!In(c, 1, 4) || !In(d, 1, 4)) {
        in.skip(std::min(in.length, in.end - in.pos)); // no such table
        return true;
    }
    // Empty means nothing follows the numbers already read. Such an item still clears its table,
    // which is how the short item of BuildList arrives.
    const bool empty = in.length <= (tag == 137 ? 1 : 2);
    switch (tag) {
    case 129: {
        ServiceFilterTable& t = ServiceFilter(cx.ext, c, d);
        // Clearing comes before parsing, because the parser writes just the entries that were
        // sent.
        Clear(cx, &t, int(sizeof t));
        if (!empty) ParseServiceFilter(cx, in, t);
        break;
    }
    case 130: {
        PidFilterTable& t = PidFilter(cx.ext, c, d);
        // 24 bytes are the two leading bytes and eleven 16-bit PIDs. The count is among them, so
        // an empty item leaves a list of length 0.
        Clear(cx, &t, 24); // mode, count and the first PIDs; the rest stays until overwritten
        if (!empty) ParseList(cx, in, BytesOf(t), true, 1, kMaxFilterPids, false);
        break;
    }
    case 131: {
        PidRemapTable& t = PidRemap(cx.ext, c, d);
        Clear(cx, &t, int(sizeof t));
        if (!empty) ParseList(cx, in, BytesOf(t), false, 2, kMaxPidRemaps, false);
        break;
    }
    case 132: {
        ServiceIdRemapTable& t = ServiceIdRemap(cx.ext, c, d);
        Clear(cx, &t, int(sizeof t));
        if (!empty) ParseList(cx, in, BytesOf(t), false, 2, kMaxServiceIdRemaps, false);
        break;
    }
    case 133: {
        CaPassList& t = CaPass(cx.ext, c, d);
        Clear(cx, &t, int(sizeof t));
        if (!empty) ParseList(cx, in, BytesOf(t), true, 1, kMaxCaEntries, true);
        break;
    }
    case 134: {
        CaOperatorList& t = CaOperator(cx.ext, c, d);
        Clear(cx, &t, int(sizeof t));
        if (!empty) ParseList(cx, in, BytesOf(t), false, 2, kMaxCaEntries, true);
        break;
    }
    case 135: {
        CamServiceTable& t = CamSelection(cx.ext, c, d);
        Clear(cx, &t, int(sizeof t));
        if (!empty) ReadCamTable(cx, in, t);
        break;
    }
    case 137: {
        QuadRRemapList& t = QuadRRemap(cx.ext, c);
        Clear(cx, &t, int(sizeof t));
        if (empty) break;
        cx.Put16(&t.value, in.u16());
        const int n = in.u8();
        // The bounded count is stored, but the loop still reads the three words of each entry
        // sent.
        cx.Put32(&t.count, uint32_t(std::min(n, kMaxQuadRRemaps)));
        for (int k = 0; k < n && in.ok; ++k)
            for (int j = 0; j < 3; ++j) {
                const int w = in.u16();
                if (k < kMaxQuadRRemaps) cx.Put16(&t.entries[k][j], w);
            }
        break;
    }
    }
    return true;
}

} // namespace bus::tlv
