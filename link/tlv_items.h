#pragma once
// Shared pieces of the tag handlers: building a value, reading one within its
// item, and the records of the card an item concerns.
#include "link/tlv_codec.h"
#include "project/exchange_journal.h"
#include "project/project_record.h"
#include "project/router_record.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace bus::tlv {

// A value under construction (one item's value bytes, before its head).
struct Value {
    uint8_t bytes[kTlvMessageCapacity];
    int n = 0;
    bool over = false;

    void u8(int v) {
        if (n + 1 > kTlvMessageCapacity) {
            over = true;
            return;
        }
        bytes[n++] = uint8_t(v);
    }
    void u16(int v) {
        u8(v >> 8);
        u8(v);
    }
    void u32(uint32_t v) {
        u16(int(v >> 16));
        u16(int(v & 0xFFFF));
    }
    void raw(const void* p, int count) {
        for (int i = 0; i < count; ++i)
            u8(static_cast<const uint8_t*>(p)[i]);
    }
};
// The one scratch value (the codec runs on one thread, one item at a time).
Value& NewValue();

// Reads one item's value; reading past `end` yields zeros and clears ok.
struct Reader {
    const uint8_t* p;
    int pos;
    int end;
    int length; // the item's length field

    bool ok = true;
    bool Has(int count) const { return pos + count <= end; }
    int u8() {
        if (pos + 1 > end) {
            ok = false;
            pos = end;
            return 0;
        }
        return p[pos++];
    }
    int u16() {
        const int hi = u8();
        return (hi << 8) | u8();
    }
    uint32_t u32() {
        const uint32_t hi = uint32_t(u16());
        return (hi << 16) | uint32_t(u16());
    }
    // Copies count bytes, of which the first `keep` into dest.
    void bytes(void* dest, int count, int keep) {
        for (int i = 0; i < count; ++i) {
            const int b = u8();
            if (i < keep && dest) static_cast<uint8_t*>(dest)[i] = uint8_t(b);
        }
    }
    void skip(int count) {
        if (count < 0 || pos + count > end) {
            ok = false;
            pos = end;
            return;
        }
        pos += count;
    }
};

// The records of the card an item concerns. Builders take every record byte
// that goes into an item through From*, so that the item carries it; parsers
// store every byte of the answer through Put*, so that the read notes it.
struct Context {
    int unit;
    int slot;
    project::CardRecord& card;
    project::ExtendedCardRecord& ext;
    uint8_t type;
    void* output;
    int parseOption;
    // What the parse stores into the records; none is kept when null (a
    // stored message read back, which no card told).
    project::CarriedBytes* told = nullptr;

    uint8_t* r() { return card.bytes(); }
    uint8_t* e() { return ext.bytes(); }

    // Building: the value of a record field, which the item now carries.
    const uint8_t* From(const void* field, int size);
    uint8_t From8(const void* field) { return *From(field, 1); }
    // The bits `mask` of a record byte, which alone the item carries.
    uint8_t FromBits(const void* field, uint8_t mask);
    uint16_t From16(const void* field) {
        uint16_t v;
        std::memcpy(&v, From(field, 2), 2);
        return v;
    }
    uint32_t From32(const void* field) {
        uint32_t v;
        std::memcpy(&v, From(field, 4), 4);
        return v;
    }

    // Parsing: stores a value of the answer into a record field and notes it.
    void Put8(void* field, int v) {
        *static_cast<uint8_t*>(field) = uint8_t(v);
        Told(field, 1);
    }
    void Put16(void* field, int v) {
        const uint16_t w = uint16_t(v);
        std::memcpy(field, &w, 2);
        Told(field, 2);
    }
    void Put32(void* field, uint32_t v) {
        std::memcpy(field, &v, 4);
        Told(field, 4);
    }
    // Stores the bits `mask` of `v` into the record byte `field`, whose other
    // bits the card did not tell, and notes only those bits.
    void PutBits(uint8_t* field, int v, uint8_t mask) {
        *field = uint8_t((*field & ~mask) | (v & mask));
        if (told) Note(field, 1, mask);
    }
    // Bytes of the answer copied into a record field (`count` of them, the
    // first `keep` stored) through the item's reader.
    void PutBytes(void* field, Reader& in, int count, int keep);
    // A field the parse stored in another way (a table cleared, a block
    // assigned whole).
    void Told(const void* field, int size) {
        if (told) Note(field, size);
    }

private:
    void Note(const void* field, int size, uint8_t bits = 0xFF);
};

// Appends [tag][length][value] at the message position. The length field is
// the value size unless given; `plain` writes it as one byte.
void Emit(uint8_t tag, const Value& v, int lengthField = -1, bool plain = false);

// The record field at `field`, `size` bytes, is carried by the item being
// built: Emit adds it to the message's, which are noted once the card took
// the message.
// `bits`: of a one-byte field whose other bits the item does not send.
void Carry(Context& cx, const void* field, int size, uint8_t bits = 0xFF);

inline void Context::PutBytes(void* field, Reader& in, int count, int keep) {
    in.bytes(field, count, keep);
    if (field) Told(field, std::min(count, keep));
}

inline uint16_t Get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Set16(uint8_t* p, int v) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}
inline uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Set32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
inline bool In(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// The request form of a tag (nothing for a tag that is never asked for).
void AppendRequest(int tag, int c, int d);

// Per group: builders append the tag's value items; parsers store one item and
// return false for a tag they do not handle.
void BuildStatusTag(Context& cx, int tag, int c, int d);
bool ParseStatusTag(Context& cx, int tag, Reader& in);
void BuildParameterTag(Context& cx, int tag, int c, int d);
bool ParseParameterTag(Context& cx, int tag, Reader& in);
void BuildRoutingTag(Context& cx, int tag, int c, int d);
bool ParseRoutingTag(Context& cx, int tag, Reader& in);

} // namespace bus::tlv

namespace bus::tlv {

// Tables that the status tags share with the routing tags.
// They store into the online tables, which Context::Told passes over.
void ReadCamTable(Context& cx, Reader& in, project::CamServiceTable& table);
void ReadPairTable(Context& cx, Reader& in, uint8_t* table, int capacity); // count, unused, pairs

} // namespace bus::tlv
