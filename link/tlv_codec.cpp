/*
 * Builds messages of tag/length/value items from a card's project records, parses received ones
 * back into them, and computes the running CRCs for both directions. A build starts with a mode
 * that clears the shared buffer; later calls append at the shared position. Builders fill the
 * scratch value and note the record bytes they take, and Emit copies head and value into the
 * buffer. Parsing walks the items and offers each to the tag groups in turn. Buffer, position,
 * overflow flag and CRC registers are file-wide state, so two builds cannot be interleaved.
 */
#include "link/tlv_codec.h"

#include "link/tlv_items.h"
#include "project/online_tables.h"
#include "project/project_record.h"

#include <algorithm>
#include <cstring>

namespace bus {
namespace {

uint8_t g_message[kTlvMessageCapacity];
int g_position = kTlvHeadSize;
// Stays set while further tags are appended; only a mode that clears the message resets it, so it
// can be asked once after the last tag.
bool g_overflow = false;
std::vector<project::RecordBytes> g_carried;
// What the item being built carries, until Emit puts it into the message.
std::vector<project::RecordBytes> g_itemCarried;

// Adds `run` to `runs`, joining it to the last run it follows.
void Join(std::vector<project::RecordBytes>& runs, const project::RecordBytes& run) {
    // Only the last run is compared, so fields taken in record order stay compact: 2 bytes at 10
    // followed by 4 bytes at 12 become 6 bytes at 10.
    project::RecordBytes* last = runs.empty() ? nullptr : &runs.back();
    if (last && last->extended == run.extended && last->Whole() && run.Whole() &&
        last->at + last->size == run.at)
        last->size += run.size;
    else if (last && last->extended == run.extended && !last->Whole() && !run.Whole() && last->at == run.at)
        last->bits |= run.bits; // more bits of the same byte
    else
        runs.push_back(run);
}

uint32_t g_txRegister = 0;
uint32_t g_rxRegister = 0;
uint32_t g_rxCheckpoint = 0;

// 24-bit register: the byte enters the low eight bits, the top eight bits are
// the remainder so far. Dividing without the sixteen appended zero bits is
// what the cards compute.
uint16_t RunCrc(uint32_t& r, const uint8_t* data, int length) {
    for (int i = 0; i < length; ++i) {
        // The low byte is free here: eight shifts have emptied it, and the polynomial, 0x8005
        // moved up eight bits, never touches it. From a zero register, the byte 01 gives 0x0001
        // and 01 00 00 gives 0x8005.
        r |= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = (r & 0x800000) != 0;
            r = (r << 1) & 0xFFFFFF;
            if (carry) r ^= 0x800500;
        }
    }
    return uint16_t(r >> 8);
}

void WriteLengthField(uint8_t* message, int position) {
    // Counts only what follows the four head bytes: position 304 gives 300, stored high byte first
    // as 00 01 2C. Byte 0 is left alone.
    const int n = std::max(position - kTlvHeadSize, 0);
    message[1] = uint8_t(n >> 16);
    message[2] = uint8_t(n >> 8);
    message[3] = uint8_t(n);
}

int Be24(const uint8_t* p) {
    return (p[0] << 16) | (p[1] << 8) | p[2];
}

bool ValidCard(int unit, int slot) {
    return unit >= 0 && unit < project::kMaxUnits && slot >= 0 && slot < project::kSlotsPerUnit;
}

// Indexes the records without a range check, so callers test ValidCard first. The card type is
// copied, so it stays the same for the whole walk even if an item stores a new one.
tlv::Context ContextFor(int unit, int slot, void* output, int parseOption) {
    project::CardRecord& card = project::Card(unit, slot);
    return tlv::Context{unit, slot, card, project::Extended(unit, slot), card.cardType, output, parseOption};
}

} // namespace

uint16_t ComputeTxCrc16(const uint8_t* data, int length, int fresh) {
    if (fresh) g_txRegister = 0;
    return RunCrc(g_txRegister, data, length);
}

uint16_t ComputeRxCrc16(const uint8_t* data, int length, int fresh, int advance) {
    if (fresh) g_rxRegister = g_rxCheckpoint = 0;
    // After blocks A and B, each with advance = 1, the checkpoint holds the state after A.
    // Repeating B with advance = 0 therefore restarts from there instead of counting B twice.
    if (advance)
        g_rxCheckpoint = g_rxRegister;
    else
        g_rxRegister = g_rxCheckpoint;
    return RunCrc(g_rxRegister, data, length);
}

// `dest` needs room for four bytes. 100 becomes 64, 200 becomes 81 C8, and 300 becomes 82 01 2C.
int WriteBerLength(int n, uint8_t* dest) {
    if (n < 0x80) {
        dest[0] = uint8_t(n);
        return 1;
    }
    if (n <= 0xFF) {
        dest[0] = 0x81;
        dest[1] = uint8_t(n);
        return 2;
    }
    if (n <= 0xFFFF) {
        dest[0] = 0x82;
        dest[1] = uint8_t(n >> 8);
        dest[2] = uint8_t(n);
        return 3;
    }
    dest[0] = 0x83;
    dest[1] = uint8_t(n >> 16);
    dest[2] = uint8_t(n >> 8);
    dest[3] = uint8_t(n);
    return 4;
}

uint8_t* TlvMessageBuffer() {
    return g_message;
}

int& TlvMessagePosition() {
    return g_position;
}

bool TlvBuildOverflowed() {
    return g_overflow;
}

const uint8_t* TlvMessage() {
    return g_message;
}

// Read from the length field, not from the write position, so it is current only once
// ProcessTlvMessage has written that field.
int TlvMessageLength() {
    return kTlvHeadSize + Be24(g_message + 1);
}

namespace tlv {

void AppendRequest(int tag, int c, int d) {
    Value& v = NewValue();
    switch (tag) {
    case 2:
    case 3:
    case 4:
    case 16:
    case 32:
        // Asked for by the tag alone: the item goes out with length 0.
        break;
    case 65:
        v.u8(d);
        v.u8(project::extendedStreamInfo ? 0xF0 : 0xC0);
        break;
    case 66:
    case 67:
    case 68:
    case 72:
    case 73:
    case 74:
    case 75:
    case 80:
    case 81:
        v.u8(d);
        break;
    case 69:
    case 70:
    case 71:
    case 76:
    case 77:
    case 79:
    case 137:
        v.u8(c);
        break;
    default:
        // Both selectors are sent, c first: tag 129 with c = 1 and d = 2 appends 81 02 01 02.
        if (In(tag, 129, 136) || tag == 138) {
            v.u8(c);
            v.u8(d);
            break;
        }
        return; // never requested
    }
    Emit(uint8_t(tag), v);
}

// Every call hands out the same object, so a value must be emitted before the next one is begun.
// The old bytes remain; only the count and the overflow mark are reset.
Value& NewValue() {
    static Value value;
    value.n = 0;
    value.over = false;
    return value;
}

void Emit(uint8_t tag, const Value& v, int lengthField, bool plain) {
    // A caller may announce a length other than the value's size; the room check and the copy
    // still go by the real size.
    if (lengthField < 0) lengthField = v.n;
    uint8_t head[5];
    head[0] = tag;
    int headSize = 1;
    if (plain)
        head[headSize++] = uint8_t(lengthField);
    else
        headSize += WriteBerLength(lengthField, head + 1);
    if (v.over || g_position + headSize + v.n > kTlvMessageCapacity) {
        g_overflow = true; // a cut item would be read as something else
        return;
    }
    std::memcpy(g_message + g_position, head, size_t(headSize));
    std::memcpy(g_message + g_position + headSize, v.bytes, size_t(v.n));
    g_position += headSize + v.n;
    // Reached only when the item is in the buffer, so the message's list never gains the bytes of
    // the item just refused.
    for (const project::RecordBytes& run : g_itemCarried)
        Join(g_carried, run);
    g_itemCarried.clear();
}

void Carry(Context& cx, const void* field, int size, uint8_t bits) {
    // Worked out only while a card dialog listens: nothing else asks.
    if (!project::ExchangesListened()) return;
    const auto* p = static_cast<const uint8_t*>(field);
    // The address decides which record the field belongs to, and the run stores its offset there.
    // A field outside both records is passed over.
    if (p >= cx.r() && size > 0 && p + size <= cx.r() + sizeof(project::CardRecord))
        Join(g_itemCarried, {int(p - cx.r()), size, false, bits});
    else if (p >= cx.e() && size > 0 && p + size <= cx.e() + sizeof(project::ExtendedCardRecord))
        Join(g_itemCarried, {int(p - cx.e()), size, true, bits});
}

void Context::Note(const void* field, int size, uint8_t bits) {
    project::RecordBytes run{};
    // Fields that lie outside the project records, such as the online tables, yield no run and are
    // not noted. `told` must be set; the callers check it.
    if (!project::RecordRunOf(unit, slot, field, size, run)) return;
    run.bits = bits;
    // A field inside a table the item cleared and noted already.
    const auto& runs = told->Runs();
    if (!runs.empty()) {
        const project::RecordBytes& last = runs.back();
        if (last.Whole() && last.extended == run.extended && run.at >= last.at &&
            run.at + run.size <= last.at + last.size)
            return;
    }
    told->Add(run);
}

const uint8_t* Context::From(const void* field, int size) {
    Carry(*this, field, size);
    return static_cast<const uint8_t*>(field);
}

uint8_t Context::FromBits(const void* field, uint8_t mask) {
    Carry(*this, field, 1, mask);
    return uint8_t(*static_cast<const uint8_t*>(field) & mask);
}

} // namespace tlv

const std::vector<project::RecordBytes>& TlvCarriedBytes() {
    return g_carried;
}

int ProcessTlvMessage(int unit, int slot, int mode, int build, uint8_t* message, int tag, int c, int d,
                      void* output, int parseOption) {
    if (!build) {
        // The size comes from the message's own length field, capped at the buffer capacity, so at
        // least the four head bytes must be readable.
        const int size = std::min(kTlvHeadSize + Be24(message + 1), kTlvMessageCapacity);
        return ParseTlvMessage(unit, slot, message, size, output, parseOption);
    }
    if (mode == kTlvRead || mode == kTlvStart || mode == kTlvWrite) {
        g_position = kTlvHeadSize;
        g_overflow = false;
        g_carried.clear();
    }
    g_itemCarried.clear();
    // With tag 0, a foreign buffer or a card out of range nothing is appended, but the length
    // field is still written below. A clearing mode with tag 0 thus gives an empty message and
    // returns 4.
    if (message == g_message && tag != 0 && ValidCard(unit, slot)) {
        if (mode == kTlvRead) {
            tlv::AppendRequest(tag, c, d);
        } else {
            tlv::Context cx = ContextFor(unit, slot, output, parseOption);
            tlv::BuildStatusTag(cx, tag, c, d);
            tlv::BuildParameterTag(cx, tag, c, d);
            tlv::BuildRoutingTag(cx, tag, c, d);
        }
    }
    g_itemCarried.clear(); // an item left out carries nothing
    WriteLengthField(message, g_position);
    return g_position;
}

int ParseTlvMessage(int unit, int slot, uint8_t* message, int size, void* output, int parseOption,
                    bool* complete, project::CarriedBytes* told) {
    if (complete) *complete = true;
    if (size < kTlvHeadSize) {
        if (complete) *complete = false;
        return 0;
    }
    const int length = Be24(message + 1);
    if (length > size - kTlvHeadSize && complete) *complete = false;
    // The walk ends at the shorter of the announced and the received size: a length of 100 in 54
    // received bytes stops at 54 and reports the message incomplete.
    const int end = std::min(kTlvHeadSize + length, size);
    int pos = kTlvHeadSize;
    if (length == 0 || !ValidCard(unit, slot)) return pos;

    tlv::Context cx = ContextFor(unit, slot, output, parseOption);
    cx.told = told;
    while (pos < end) {
        const int tag = message[pos++];
        if (pos >= end) break; // a tag as the last byte is not an item
        int itemLength = message[pos++];
        // A set top bit means the low seven bits count the length bytes that follow: 82 01 2C is
        // 300. More than three, or a count running past the end, stops the walk, since the next
        // item can no longer be found.
        if (itemLength & 0x80) {
            const int k = itemLength & 0x7F;
            if (k > 3 || pos + k > end) {
                pos = end;
                break;
            }
            itemLength = 0;
            for (int i = 0; i < k; ++i)
                itemLength = (itemLength << 8) | message[pos++];
        }
        cx.PutBits(cx.e(), 0x02, 0x02); // the record holds data from a card of this dialect
        // Tag 78's length field is two short of its value; the handler walks by
        // its own counts.
        const int slack = tag == 78 ? 2 : 0;
        tlv::Reader in{message, pos, std::min(pos + itemLength + slack, end), itemLength};
        // The first group that knows the tag stores the item, and the later ones are not asked.
        const bool handled = tlv::ParseStatusTag(cx, tag, in) || tlv::ParseParameterTag(cx, tag, in) ||
                             tlv::ParseRoutingTag(cx, tag, in);
        // A handled item ends where its reader stopped; an unknown tag is skipped by its length
        // field, so the items behind it are still read.
        pos = handled ? in.pos : std::min(pos + itemLength, end);
    }
    // Overwrites the caller's length field with the extent actually walked, so the buffer must be
    // writable and its original length is gone afterwards.
    WriteLengthField(message, pos);
    return pos;
}

} // namespace bus
