/*
 * Exchanges the settings of one plug-in card, addressed by zero-based unit and slot, between the
 * project's record and the hardware, and checks some of them first. A read step sends a
 * sub-command, takes the reply out of the shared CardSubFrame before the next exchange, and stores
 * it through a RecordSink; a write step gathers values through a RecordSource, which is told
 * Taken() once the card accepted them. Lists travel in pages through two common templates, and
 * per-programme data through a common slot loop. Return codes differ: some steps give 0 for
 * success and 2 for failure, others 1 for success and 0 for failure, so callers must not mix them
 * up.
 */
#include "link/classic_card_steps.h"

#include "link/card_subcommand.h"
#include "link/record_io.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "platform/messagebox.h"
#include "project/card_record_fields.h"
#include "project/collected_service_filters.h"
#include "project/output_streams.h"
#include "project/project_state.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

namespace bus {

namespace field = project::card_field;
using project::Card;
using project::CardRecord;
using project::Header;

namespace {

// Result codes of the slot loop, the aux block, the option byte and the info block. The list,
// lock, barker and network name steps use 1 for success and 0 for failure instead. The info block
// steps also return 1, when the RF level check stops them.
constexpr int kStepOk = 0;
constexpr int kStepFailed = 2;
// A value takes two bytes and a remap pair four, so both page sizes come to 16 bytes of list data.
// The write buffer of 2 + 2 * 8 = 18 bytes relies on that; raising one constant alone could
// overrun it.
constexpr int kValuesPerPage = 8;
constexpr int kPairsPerPage = 4;

// Both ends belong to the range.
bool in(uint8_t v, uint8_t lo, uint8_t hi) {
    return v >= lo && v <= hi;
}

uint8_t typeOf(int unit, int slot) {
    return Card(unit, slot).cardType;
}

// Programme slots the card has: 8, but 2 for 0xDC and 0x82, 4 for 0xA2 and 0x83.
int programSlotCount(uint8_t type) {
    if (type == 0xDC || type == 0x82) return 2;
    if (type == 0xA2 || type == 0x83) return 4;
    return 8;
}

// Calls `perSlot` with 0-based indices and stops at the first one that returns false, leaving the
// slots already handled as they are. The card type is read once, before the loop. Progress moves
// before the exchange, so it also advances for a slot that then fails.
template <typename PerSlot>
int forEachProgramSlot(int unit, int slot, SequenceProgress* progress, int limit, PerSlot perSlot) {
    const int count = programSlotCount(typeOf(unit, slot));
    for (int i = 0; i < count; ++i) {
        StepProgressUpTo(progress, limit);
        if (!perSlot(i)) return kStepFailed;
    }
    return kStepOk;
}

// Sends a request; once the card took it, what `from` put into it is the
// card's.
bool send(int unit, int slot, uint8_t sub, const uint8_t* data, int length,
          const RecordSource* from = nullptr) {
    // On a failed exchange Taken() is not called, so the values gathered in `from` are not counted
    // as the card's.
    if (ExchangeCardSubFrame(unit, slot, sub, data, length) != kResultOk) return false;
    if (from) from->Taken();
    return true;
}

uint16_t unchanged(int, uint16_t v) {
    return v;
}

// Bit 15 marks a value on the bus only.
uint16_t withoutMark(int, uint16_t v) {
    return v & 0x7FFF;
}

// Reads a paged list into `area`: [page] out, [page][total][values] back.
// `stride` is 1 for plain values, 2 for remap pairs; `transform` may change a
// value on its way in.
template <typename Transform>
bool readPagedList(int unit, int slot, uint8_t sub, bool second, const field::ListArea& area, int stride,
                   Transform transform) {
    // The count goes to 0 before the first request, so a read that fails at once leaves an empty
    // list and not the old one.
    field::SetWord(Card(unit, slot), area.count, 0);
    RecordSink sink(unit, slot);
    const int perPage = stride == 1 ? kValuesPerPage : kPairsPerPage;
    int received = 0;
    for (int page = 0;; ++page) {
        // Both lists of a sub-command share its number; bit 7 of the page byte picks the second
        // one, so its page 1 is asked for as 0x81.
        const uint8_t p = uint8_t(page | (second ? 0x80 : 0));
        if (!send(unit, slot, sub, &p, 1)) return false;
        // A card may announce more than the record holds: keep what fits.
        const int total = std::min<int>(CardSubFrame[3], area.capacity);
        // With 10 plain values, page 0 brings 8 and page 1 brings min(8, 10 - 8) = 2. With 6 remap
        // pairs the pages bring 4 and 2. For an empty list k is 0 and the loop ends after one
        // request.
        const int k = std::min(perPage, total - received);
        if (k > 0) {
            if (CardSubFrame[0] < 2 + 2 * stride * k) return false;
            // `received` counts entries, not words, so the offset is scaled by the stride: the
            // second page of a pair list starts at word 2 * 4 = 8, which is byte 16 of the area.
            for (int i = 0; i < stride * k; ++i)
                sink.Word(area.values + 2 * (stride * received + i), transform(i, SubFrameWord(4 + 2 * i)));
            received += k;
        }
        // The count follows the values of each page, so after a failure on a later page it covers
        // just the entries that arrived.
        sink.Word(area.count, uint16_t(received));
        if (received >= total || k <= 0) return true;
    }
}

bool readPagedList(int unit, int slot, uint8_t sub, bool second, const field::ListArea& area, int stride) {
    return readPagedList(unit, slot, sub, second, area, stride, unchanged);
}

// Writes a paged list: [page][total][k values] per page; an empty list is one
// page with total 0. `transform` may change a value on its way out. Each page
// the card took carried the count and its values.
template <typename Transform>
bool writePagedList(int unit, int slot, uint8_t sub, bool second, const field::ListArea& area, int stride,
                    Transform transform) {
    const int perPage = stride == 1 ? kValuesPerPage : kPairsPerPage;
    int sent = 0;
    for (int page = 0;; ++page) {
        // Each page gets its own source, so a failed page does not take back what the pages before
        // it delivered. The count is read again per page because every page carries it.
        RecordSource from(unit, slot);
        const int total = std::min<int>(from.Word(area.count), area.capacity);
        // The test is skipped for page 0, so an empty list still sends [0][0] and the card learns
        // that it is empty. Ten values go out as an 18-byte page and a 6-byte page; the third pass
        // returns here.
        if (page > 0 && sent >= total) return true;
        const int k = std::min(perPage, total - sent);
        uint8_t d[2 + 2 * kValuesPerPage] = {};
        d[0] = uint8_t(page | (second ? 0x80 : 0));
        d[1] = uint8_t(total);
        for (int i = 0; i < stride * k; ++i) {
            // The index counts words through the whole list, not within the page. The transforms
            // depend on it: in a pair list an even index is an old PID and an odd index a new one.
            const int index = stride * sent + i;
            PutFrameWord(d + 2 + 2 * i, transform(index, from.Word(area.values + 2 * index)));
        }
        if (!send(unit, slot, sub, d, 2 + 2 * stride * k, &from)) return false;
        sent += k;
    }
}

// Clamped to the capacity, so a count in the record that is too large cannot lead the loops past
// the area.
int listCount(const CardRecord& c, const field::ListArea& area) {
    return std::min<int>(field::Word(c, area.count), area.capacity);
}

// For a pair list `i` counts words: pair n has its old PID at 2 * n and its new PID at 2 * n + 1.
// There is no range check here; callers stay below listCount, or below twice that for pairs.
uint16_t listValue(const CardRecord& c, const field::ListArea& area, int i) {
    return field::Word(c, area.values + 2 * i);
}

// Compares just the 13 PID bits, so a mark or other high bits in the stored value do not hide a
// match.
bool listHolds(const CardRecord& c, const field::ListArea& area, uint16_t pid) {
    for (int i = 0; i < listCount(c, area); ++i)
        if ((listValue(c, area, i) & 0x1FFF) == pid) return true;
    return false;
}

// The first barker remap pair whose new PID is `pid`; none when no pair makes
// it (PID 0 is a PID like any other).
std::optional<int> remapPair(const CardRecord& c, uint16_t pid) {
    const auto& area = field::kPidRemapBarker;
    for (int i = 0; i < listCount(c, area); ++i)
        if ((listValue(c, area, 2 * i + 1) & 0x1FFF) == pid) return i;
    return std::nullopt;
}

// Whether a barker remap pair turns `oldPid` into `newPid`.
bool remapTurns(const CardRecord& c, uint16_t oldPid, uint16_t newPid) {
    const auto& area = field::kPidRemapBarker;
    for (int i = 0; i < listCount(c, area); ++i)
        if ((listValue(c, area, 2 * i) & 0x1FFF) == oldPid &&
            (listValue(c, area, 2 * i + 1) & 0x1FFF) == newPid)
            return true;
    return false;
}

// True when a barker pair has `oldPid` as its source, whatever it turns it into; such a PID leaves
// the barker under another number.
bool remapReplaces(const CardRecord& c, uint16_t oldPid) {
    const auto& area = field::kPidRemapBarker;
    for (int i = 0; i < listCount(c, area); ++i)
        if ((listValue(c, area, 2 * i) & 0x1FFF) == oldPid) return true;
    return false;
}

// The format takes two integers, unit first and card second; both are shown counting from 1.
QString cardTitle(const char* format, int unit, int slot) {
    return QString::asprintf(format, unit + 1, slot + 1);
}

bool hasInfoBlock(uint8_t t) {
    return t == 0x4D || t == 0x57 || t == 0x58 || t == 0x5B || t == 0x5C || t == 0x62 || t == 0x6C ||
           t == 0x6D || t == 0x71 || in(t, 0x78, 0x7C) || t == 0x80 || in(t, 0x82, 0x84) ||
           in(t, 0x90, 0x94) || in(t, 0xA0, 0xA2) || in(t, 0xD0, 0xD8) || in(t, 0xDA, 0xDD) ||
           in(t, 0xE0, 0xE7) || t == 0xF2 || in(t, 0xF4, 0xF7);
}

// Card types whose info block is neither read nor written until CheckRfLevelSupport has agreed.
// Each of them is also in hasInfoBlock, so the check is always reached.
bool needsRfLevelCheck(uint8_t t) {
    return t == 0x80 || in(t, 0x82, 0x84) || t == 0xDC || t == 0xDD;
}

// Types that ReadCardInfoBlock leaves unmarked when they have no info block, because skipping the
// block does not make their read complete.
bool isParameterStreamCard(uint8_t t) {
    return t == 0x6E || t == 0x6F || in(t, 0x95, 0x9C) || in(t, 0xC0, 0xC4) || in(t, 0xF8, 0xFC);
}

bool hasOptionByte(int unit, int slot) {
    return typeOf(unit, slot) == 0xA2 || CardVersion(unit, slot) >= 24;
}

} // namespace

int ReadProgramSlotSettings(int unit, int slot, SequenceProgress* progress, int limit) {
    return forEachProgramSlot(unit, slot, progress, limit, [&](int i) {
        const uint8_t number = uint8_t(i + 1);
        if (!send(unit, slot, 0x22, &number, 1)) return false;
        RecordSink sink(unit, slot);
        sink.Bytes(field::kSlotSettings + 5 * i, CardSubFrame + 3, 5);
        // Cards below version 24 do not deliver the two extra bytes. Zeros are stored for them, so
        // that neither old record contents nor bytes left over in the frame pass for settings.
        const bool extra = CardVersion(unit, slot) >= 24;
        const uint8_t none[2] = {};
        sink.Bytes(field::kSlotSettingsExtra + 2 * i, extra ? CardSubFrame + 8 : none, 2);
        return true;
    });
}

int WriteProgramSlotSettings(int unit, int slot, SequenceProgress* progress, int limit) {
    return forEachProgramSlot(unit, slot, progress, limit, [&](int i) {
        RecordSource from(unit, slot);
        const bool extra = CardVersion(unit, slot) >= 24;
        uint8_t d[8] = {};
        d[0] = uint8_t(i + 1);
        from.Copy(d + 1, field::kSlotSettings + 5 * i, 5);
        if (extra) from.Copy(d + 6, field::kSlotSettingsExtra + 2 * i, 2);
        // The length has to match the card's version: slot number plus five bytes, and the two
        // extra bytes from version 24 on. The extra bytes are gathered only when they are sent, so
        // they are not counted as taken by an older card.
        return send(unit, slot, 0x23, d, extra ? 8 : 6, &from);
    });
}

int ReadAuxBlock(int unit, int slot) {
    const uint8_t t = typeOf(unit, slot);
    // These two types have no aux block here, and skipping it counts as success so that a sequence
    // can go on. WriteAuxBlock uses the same condition; the two must stay in step.
    if (t == 0xDC || t == 0x82) return kStepOk;
    if (!send(unit, slot, 0x00, nullptr, 0)) return kStepFailed;
    RecordSink(unit, slot).Bytes(field::kAuxBlock, CardSubFrame + 2, field::kAuxBlockSize);
    return kStepOk;
}

int WriteAuxBlock(int unit, int slot) {
    const uint8_t t = typeOf(unit, slot);
    if (t == 0xDC || t == 0x82) return kStepOk;
    RecordSource from(unit, slot);
    uint8_t d[field::kAuxBlockSize];
    from.Copy(d, field::kAuxBlock, field::kAuxBlockSize);
    return send(unit, slot, 0x01, d, field::kAuxBlockSize, &from) ? kStepOk : kStepFailed;
}

int ReadProgramSlots(int unit, int slot, SequenceProgress* progress, int limit) {
    return forEachProgramSlot(unit, slot, progress, limit, [&](int i) {
        const uint8_t number = uint8_t(i + 1);
        if (!send(unit, slot, 0x04, &number, 1)) return false;
        RecordSink sink(unit, slot);
        sink.Word(field::kSlotServiceA + 2 * i, SubFrameWord(3));
        sink.Word(field::kSlotServiceB + 2 * i, SubFrameWord(5));
        const int n = CardSubFrame[0];
        // The first frame byte counts the bytes after itself, so the last one lies at index n. The
        // two service words end at index 6 and the name starts at 8, which leaves n - 7 bytes of
        // name. A shorter reply leaves the stored name untouched.
        if (n > 7) {
            const int name = field::kSlotName + field::kProgramNameSize * i;
            sink.Text(name, field::kProgramNameSize, CardSubFrame + 8, n - 7);
            // On a 0xA2 card the names of the first two slots are also kept in two separate
            // fields. They are copied from the record, so the slot's name has to be stored first.
            if (typeOf(unit, slot) == 0xA2 && i < 2)
                sink.Bytes(i == 0 ? field::kProgramNameA : field::kProgramNameB,
                           Card(unit, slot).bytes() + name, field::kProgramNameSize);
        }
        return true;
    });
}

int WriteProgramSlots(int unit, int slot, SequenceProgress* progress, int limit) {
    return forEachProgramSlot(unit, slot, progress, limit, [&](int i) {
        const CardRecord& c = Card(unit, slot);
        RecordSource from(unit, slot);
        uint8_t d[8 + field::kProgramNameSize] = {};
        d[0] = uint8_t(i + 1);
        PutFrameWord(d + 1, from.Word(field::kSlotServiceA + 2 * i));
        int n = 3;
        // The second service word is sent from version 22 on, and to a 0xA2 card at any version,
        // because there the name has to start at a fixed place behind it.
        if (CardVersion(unit, slot) >= 22 || c.cardType == 0xA2) {
            PutFrameWord(d + 3, from.Word(field::kSlotServiceB + 2 * i));
            n = 5;
        }
        if (c.cardType == 0xA2) {
            // The name up to its terminator: the terminator decides the length.
            const int at = field::kSlotName + field::kProgramNameSize * i;
            // At most kProgramNameSize - 1 characters count, so a name without a terminator still
            // ends inside its field.
            const int length =
                int(strnlen(reinterpret_cast<const char*>(c.bytes() + at), field::kProgramNameSize - 1));
            uint8_t name[field::kProgramNameSize];
            // The terminator is gathered too where there is room, though it is not sent: it fixes
            // the length, so a change to it is a change to what the card holds.
            from.Copy(name, at, std::min(length + 1, field::kProgramNameSize - 1));
            d[5] = 0;
            std::memcpy(d + 6, name, size_t(length));
            // The length covers the slot number, two words, a zero byte and the characters without
            // terminator: a name of 5 characters gives 11 bytes, an empty one 6.
            n = 6 + length;
        }
        return send(unit, slot, 0x03, d, n, &from);
    });
}

int ReadProgramSlotExtras(int unit, int slot, SequenceProgress* progress, int limit) {
    return forEachProgramSlot(unit, slot, progress, limit, [&](int i) {
        const uint8_t number = uint8_t(i + 1);
        if (!send(unit, slot, 0x26, &number, 1)) return false;
        RecordSink sink(unit, slot);
        sink.Byte(field::kSlotExtraByte + 2 * i, CardSubFrame[3]);
        // Control characters become 0 on the way in, and WriteProgramSlotExtras does the same on
        // the way out. Only the bytes below 0x20 change; text after such a byte stays where it is.
        uint8_t text[16];
        for (int k = 0; k < 16; ++k)
            text[k] = CardSubFrame[4 + k] < 0x20 ? 0 : CardSubFrame[4 + k];
        sink.Bytes(field::kSlotText + field::kProgramNameSize * i, text, 16);
        sink.Word(field::kSlotExtraWord1 + 4 * i, SubFrameWord(20));
        sink.Word(field::kSlotExtraWord2 + 4 * i, SubFrameWord(22));
        return true;
    });
}

int WriteProgramSlotExtras(int unit, int slot, SequenceProgress* progress, int limit) {
    return forEachProgramSlot(unit, slot, progress, limit, [&](int i) {
        RecordSource from(unit, slot);
        // Same layout as the reply to 0x26, two bytes earlier: the single byte is at 1 (3 in the
        // reply), the text at 2 (4), the words at 18 and 20 (20 and 22). A change to one side
        // needs the other.
        uint8_t d[22];
        d[0] = uint8_t(i + 1);
        d[1] = from.Byte(field::kSlotExtraByte + 2 * i);
        from.Copy(d + 2, field::kSlotText + field::kProgramNameSize * i, 16);
        for (int k = 0; k < 16; ++k)
            d[2 + k] = d[2 + k] < 0x20 ? 0 : d[2 + k];
        PutFrameWord(d + 18, from.Word(field::kSlotExtraWord1 + 4 * i));
        PutFrameWord(d + 20, from.Word(field::kSlotExtraWord2 + 4 * i));
        return send(unit, slot, 0x27, d, 22, &from);
    });
}

// Channel 0 is list A and any other value list B; the same argument sets the page byte's high bit,
// so card and record cannot disagree on the list. Returns 1 on success, 0 on failure.
int ReadServiceFilterList(int unit, int slot, int channel) {
    return readPagedList(unit, slot, 0x68, channel, channel ? field::kServiceFilterB : field::kServiceFilterA,
                         1);
}

int WriteServiceFilterList(int unit, int slot, int channel) {
    return writePagedList(unit, slot, 0x69, channel,
                          channel ? field::kServiceFilterB : field::kServiceFilterA, 1, unchanged);
}

// Channel 0 reads the drop list, any other value the barker's pass list. The mark that writing
// adds is taken off again, so it does not reach the record.
int ReadPidFilterList(int unit, int slot, int channel) {
    const auto& area = channel ? field::kPidPassList : field::kPidDropList;
    return readPagedList(unit, slot, 0x6A, channel, area, 1, withoutMark) ? 1 : 0;
}

int WritePidFilterList(int unit, int slot, int channel) {
    const CardRecord& c = Card(unit, slot);
    if (!channel) return writePagedList(unit, slot, 0x6B, false, field::kPidDropList, 1, unchanged);
    // The barker passes PAT-side tables on its own: marked with bit 15.
    return writePagedList(unit, slot, 0x6B, true, field::kPidPassList, 1, [&](int, uint16_t v) {
        const uint16_t pid = v & 0x1FFF;
        // A PID counts as CAT (1) or NIT (16) also when a barker pair turns it into one. With a
        // pair 0x0100 to 16, the entry 0x0100 goes out as 0x8100. The remap list in the record
        // must therefore be up to date before this list is written.
        const bool si = pid == 1 || pid == 16 || remapTurns(c, pid, 1) || remapTurns(c, pid, 16);
        return si ? uint16_t(v | 0x8000) : v;
    });
}

int ReadPidRemapList(int unit, int slot, int channel) {
    const auto& area = channel ? field::kPidRemapBarker : field::kPidRemapList;
    return readPagedList(unit, slot, 0x6C, channel, area, 2, withoutMark) ? 1 : 0;
}

int WritePidRemapList(int unit, int slot, int channel) {
    const CardRecord& c = Card(unit, slot);
    // With bit 0 set the new PIDs go out unmarked.
    const bool userSi = c.bytes()[field::kBarkerSiFlags] & 0x01;
    return writePagedList(unit, slot, 0x6D, channel, channel ? field::kPidRemapBarker : field::kPidRemapList,
                          2, [&](int index, uint16_t v) {
                              const uint16_t pid = v & 0x1FFF;
                              const bool newPid = index % 2 == 1;
                              // Just the second word of a pair can get the mark: the pair 0x0100,
                              // 0x0010 goes out as 0x0100, 0x8010. An old PID of 1 or 16 stays as
                              // it is.
                              return newPid && !userSi && (pid == 1 || pid == 16) ? uint16_t(v | 0x8000) : v;
                          });
}

int ReadCaSystemIdList(int unit, int slot, int channel) {
    return readPagedList(unit, slot, 0x74, channel, channel ? field::kCaSystemIdsB : field::kCaSystemIdsA, 1);
}

int WriteCaSystemIdList(int unit, int slot, int channel) {
    return writePagedList(unit, slot, 0x75, channel, channel ? field::kCaSystemIdsB : field::kCaSystemIdsA, 1,
                          unchanged);
}

int ReadBarkerSiFlags(int unit, int slot) {
    if (!send(unit, slot, 0x76, nullptr, 0)) return 0;
    RecordSink(unit, slot).Byte(field::kBarkerSiFlags, CardSubFrame[2]);
    return 1;
}

int WriteBarkerSiSettings(int unit, int slot) {
    CardRecord& c = Card(unit, slot);
    // Only bit 0 is kept from the record; the bits for CAT (0x04) and NIT (0x02) are worked out
    // afresh from the pass list, so that list must be final before this step. The result is stored
    // before `from` gathers it, so what is noted as sent is the new value.
    uint8_t flags = c.bytes()[field::kBarkerSiFlags] & 0x01;
    if (listHolds(c, field::kPidPassList, 1)) flags |= 0x04;
    if (listHolds(c, field::kPidPassList, 16)) flags |= 0x02;
    c.bytes()[field::kBarkerSiFlags] = flags;
    RecordSource from(unit, slot);
    from.Byte(field::kBarkerSiFlags);
    const uint8_t nit = Header().nitOptions;
    // This bit goes to the card but not into the record, since it follows from the project-wide
    // NIT options: option bit 0 set and bit 3 clear.
    if ((nit & 0x01) && !(nit & 0x08)) flags |= 0x08;
    // The PIDs the barker remaps to the NIT and CAT PIDs, from their pairs.
    const auto source = [&](uint16_t pid) -> uint16_t {
        const std::optional<int> pair = remapPair(c, pid);
        if (!pair) return pid;
        const int at = field::kPidRemapBarker.values + 4 * *pair;
        from.Word(at + 2);
        return from.Word(at) & 0x1FFF;
    };
    uint8_t d[5] = {flags};
    PutFrameWord(d + 1, source(16));
    PutFrameWord(d + 3, source(1));
    return send(unit, slot, 0x77, d, 5, &from) ? 1 : 0;
}

int ReadLockIds(int unit, int slot) {
    if (!send(unit, slot, 0x4A, nullptr, 0)) return 0;
    const CardRecord& c = Card(unit, slot);
    RecordSink sink(unit, slot);
    // The reply has one five-byte group per channel, at offsets 2 and 7: transport stream ID,
    // original network ID, and a status byte whose bit 0 must be set for the IDs to be used.
    const struct {
        int ts, on, from;
    } channels[] = {{field::kLockTsIdA, field::kLockOnIdA, 2}, {field::kLockTsIdB, field::kLockOnIdB, 7}};
    // Lock values the user set stay.
    for (const auto& ch : channels)
        if ((CardSubFrame[ch.from + 4] & 0x01) && field::Word(c, ch.ts) == 0 && field::Word(c, ch.on) == 0) {
            sink.Word(ch.ts, SubFrameWord(ch.from));
            sink.Word(ch.on, SubFrameWord(ch.from + 2));
        }
    return 1;
}

int WriteLockIds(int unit, int slot, uint8_t value, uint8_t channels) {
    const CardRecord& c = Card(unit, slot);
    // Channel B is checked only if bit 0 of `channels` is set and bit 0x10 of the channel flags is
    // clear. Then both of its IDs must be nonzero; otherwise the user gets a message, nothing is
    // sent and the result is 0.
    if ((channels & 0x01) && !(c.bytes()[field::kChannelFlagsA] & 0x10) &&
        (field::Word(c, field::kLockTsIdB) == 0 || field::Word(c, field::kLockOnIdB) == 0)) {
        platform::MessageBox(QStringLiteral("The lock information for the channel B source are invalid!\n\n"
                                            "Please aasign over the SAT-database a valid\nTS-ID and original "
                                            "network-ID!"),
                             cardTitle("%d. Grundeinheit / %d. Karte", unit, slot),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return 0;
    }
    RecordSource from(unit, slot);
    uint8_t d[10];
    PutFrameWord(d, from.Word(field::kLockTsIdA));
    PutFrameWord(d + 2, from.Word(field::kLockOnIdA));
    d[4] = value;
    PutFrameWord(d + 5, from.Word(field::kLockTsIdB));
    PutFrameWord(d + 7, from.Word(field::kLockOnIdB));
    d[9] = channels;
    return send(unit, slot, 0x49, d, 10, &from) ? 1 : 0;
}

// Writes tag, length and name without its terminator and returns the total size. `out` must hold
// two bytes more than the longest name; an empty name gives the two bytes 0x40, 0.
int BuildNetworkNameDescriptor(uint8_t* out) {
    const char* name = Header().networkName;
    const int length = int(strnlen(name, sizeof Header().networkName - 1));
    out[0] = 0x40;
    out[1] = uint8_t(length);
    std::memcpy(out + 2, name, size_t(length));
    return length + 2;
}

int ReadNetworkName(int unit, int slot) {
    // The descriptor [0x40][length][name] in pages of 16 bytes.
    uint8_t descriptor[2 + 255 + 16] = {};
    uint8_t page = 0;
    if (!send(unit, slot, 0x40, &page, 1)) return 0;
    std::memcpy(descriptor, CardSubFrame + 3, 16);
    const int length = descriptor[1];
    // Page 0 holds the two header bytes and 14 characters, each later page 16. For a length of 30,
    // page 1 is read because 30 - 14 = 16 is above 0, and page 2 is not, because nothing is left.
    for (page = 1; length - 14 - 16 * (page - 1) > 0; ++page) {
        if (!send(unit, slot, 0x40, &page, 1)) return 0;
        std::memcpy(descriptor + 16 * page, CardSubFrame + 3, 16);
    }
    char* name = Header().networkName;
    // The header's name is replaced only after all pages arrived, so a failed read keeps the old
    // one. A longer name is cut, and clearing the field first guarantees the terminator. The name
    // is shared by the whole project, so the card read last decides it.
    const int kept = std::min<int>(length, sizeof Header().networkName - 1);
    std::memset(name, 0, sizeof Header().networkName);
    std::memcpy(name, descriptor + 2, size_t(kept));
    return 1;
}

int WriteNetworkName(int unit, int slot) {
    // With this option off there is nothing to send, and that counts as success.
    if (!(Header().nitOptions & 0x04)) return 1;
    // Five full pages, zeroed, so copying a whole last page stays inside and pads with zeros: a
    // 20-character name makes 22 bytes, sent as page 0 and a page 1 with 6 characters and 10
    // zeros. Header().networkName has to fit in here with its two header bytes.
    uint8_t descriptor[80] = {};
    const int length = BuildNetworkNameDescriptor(descriptor);
    for (int page = 0; 16 * page < length; ++page) {
        uint8_t d[17];
        d[0] = uint8_t(page);
        std::memcpy(d + 1, descriptor + 16 * page, 16);
        if (!send(unit, slot, 0x39, d, 17)) return 0;
    }
    return 1;
}

int ReadOptionByte(int unit, int slot) {
    if (!hasOptionByte(unit, slot)) return kStepOk;
    if (!send(unit, slot, 0xA2, nullptr, 0)) return kStepFailed;
    // A reply without a data byte leaves the record as it was and still counts as success.
    if (CardSubFrame[0] >= 2) RecordSink(unit, slot).Byte(field::kOptionByte, CardSubFrame[2]);
    return kStepOk;
}

int WriteOptionByte(int unit, int slot) {
    if (!hasOptionByte(unit, slot)) return kStepOk;
    RecordSource from(unit, slot);
    const uint8_t option = from.Byte(field::kOptionByte);
    return send(unit, slot, 0xA3, &option, 1, &from) ? kStepOk : kStepFailed;
}

namespace {
// The record's block and the card's are one now (read, or written and taken):
// the mark is noted as the block is, so that a dialog's Cancel keeps it.
void noteParamsStored(int unit, int slot) {
    RecordSink(unit, slot).Byte(offsetof(CardRecord, deviceParamsStored), 1);
}
} // namespace

int ReadCardInfoBlock(int unit, int slot) {
    CardRecord& c = Card(unit, slot);
    const uint8_t t = c.cardType;
    if (!hasInfoBlock(t)) {
        // Nothing to ask of such a card: its read is whole as it stands.
        if (!isParameterStreamCard(t)) noteParamsStored(unit, slot);
        return kStepOk;
    }
    // The check looks at the levels in the record, before the card's are read. A refusal returns 1
    // and not kStepFailed, and neither the block nor the stored mark changes.
    if (needsRfLevelCheck(t) && !CheckRfLevelSupport(unit, slot)) return 1;
    if (!send(unit, slot, 0xA4, nullptr, 0)) return kStepFailed;
    const int n = CardSubFrame[0];
    if (n < 2) return kStepFailed;
    RecordSink sink(unit, slot);
    // For this type just the first and the sixth byte of the block are taken from the reply; the
    // rest of the record's block stays.
    if (t == 0x58) {
        sink.Byte(field::kCardInfoBlock, CardSubFrame[2]);
        sink.Byte(field::kCardInfoBlock + 5, CardSubFrame[7]);
    } else {
        // n counts the byte ahead of the data too, so n - 1 bytes are data. A reply longer than
        // the record's block is cut to fit.
        sink.Bytes(field::kCardInfoBlock, CardSubFrame + 2, std::min(n - 1, field::kCardInfoBlockSize));
    }
    noteParamsStored(unit, slot);
    return kStepOk;
}

int WriteCardInfoBlock(int unit, int slot) {
    CardRecord& c = Card(unit, slot);
    const uint8_t t = c.cardType;
    if (!hasInfoBlock(t)) {
        c.deviceParamsStored = 1;
        return kStepOk;
    }
    if (needsRfLevelCheck(t) && !CheckRfLevelSupport(unit, slot)) return 1;
    // For this type the words at 1 and 6 are cleared in the record itself, before the block is
    // gathered, so record and card end up the same.
    if (t == 0xE6) {
        field::SetWord(c, field::kCardInfoBlock + 1, 0);
        field::SetWord(c, field::kCardInfoBlock + 6, 0);
    }
    // These types take 8 bytes, the others 10. The same length must be used for gathering and
    // sending, or bytes the card never got would count as its own.
    const bool shortBlock = t == 0x80 || in(t, 0x82, 0x84) || t == 0xA2 || t == 0xDC || t == 0xDD;
    RecordSource from(unit, slot);
    uint8_t block[field::kCardInfoBlockSize];
    from.Copy(block, field::kCardInfoBlock, shortBlock ? 8 : 10);
    if (!send(unit, slot, 0xA5, block, shortBlock ? 8 : 10, &from)) return kStepFailed;
    noteParamsStored(unit, slot);
    return kStepOk;
}

namespace {

// An entry of the list that is one of the card's own channels carries that
// channel's stream identities, output frequency, symbol rate and modulation.
void carryOwnStream(RecordSource& from, int unit, int slot, const project::OutputStreamEntry& e) {
    // The low seven bits of the output ID are the card number counting from 1, and bit 7 means
    // channel B: slot 2, channel B is 0x83. Entries of other cards add nothing to the source.
    if (e.busAddress != UnitAddress(unit) || (e.outputId & 0x7F) != slot + 1) return;
    const project::Channel ch = (e.outputId & 0x80) ? project::Channel::B : project::Channel::A;
    // The values returned are not needed. Reading them through `from` is what ties these fields to
    // the telegram, as the entry sent is taken from the collected list and not from the record.
    from.Word(field::kLockTsId.At(ch));
    from.Word(field::kLockOnId.At(ch));
    from.Word(field::kOutputFrequency.At(ch));
    from.Word(field::kOutputSymbolRate.At(ch));
    from.Byte(field::kModulation.At(ch));
}

} // namespace

int WriteCollectedServiceFilters(int unit, int slot) {
    if (!project::CollectServiceFilters(unit, slot)) return 0;
    const project::CollectedServiceFilters& list = project::g_collectedServiceFilters;
    const int total = std::min<int>(int(list.count), 64);
    int sent = 0;
    // Page 0 goes out even for an empty list, to tell the card the total is 0. Three entries of
    // six bytes fill a page, so the maximum of 64 takes 22 pages, the last with one entry.
    for (int page = 0; page == 0 || sent < total; ++page) {
        const int k = std::min(3, total - sent);
        uint8_t d[2 + 18] = {};
        d[0] = uint8_t(page);
        d[1] = uint8_t(total);
        for (int i = 0; i < k; ++i) {
            const project::CollectedServiceFilter& s = list.entries[sent + i];
            PutFrameWord(d + 2 + 6 * i, s.tsId);
            PutFrameWord(d + 4 + 6 * i, s.onId);
            PutFrameWord(d + 6 + 6 * i, s.serviceId);
        }
        if (!send(unit, slot, 0x73, d, 2 + 6 * k)) return 0;
        sent += k;
    }
    return 1;
}

int SendTransportStreamList(int unit, int slot) {
    // The list is collected anew on each call, so the entries sent reflect the current project.
    project::CollectOutputTransportStreams();
    int sent = 0;
    const int count = std::clamp(project::g_project.outputStreamCount, 0, project::kOutputStreamEntries);
    // The first entry without a name ends the list, even if the count goes further. With NIT
    // option bit 0 clear nothing is sent and the result is 0.
    for (int i = 0; i < count && project::g_project.outputStreams[i].name[0] && (Header().nitOptions & 0x01);
         ++i) {
        const project::OutputStreamEntry& e = project::g_project.outputStreams[i];
        RecordSource from(unit, slot);
        carryOwnStream(from, unit, slot, e);
        uint8_t d[20] = {};
        d[0] = uint8_t(i);
        PutFrameWord(d + 1, uint16_t(e.tsid));
        PutFrameWord(d + 3, uint16_t(e.onid));
        d[5] = 0xF0; // descriptors length 13
        d[6] = 0x0D;
        d[7] = 0x44; // cable_delivery_system_descriptor
        d[8] = 11;
        // Frequency as eight BCD digits: 0, the entry's five digits, 0, 0.
        d[9] = e.freqHigh >> 4;
        // The digits are shifted by half a byte to make room for the leading 0: freqHigh 0x34,
        // freqLow 0x60 and freq10k 0 give 03 46 00 00, which is 346 MHz.
        d[10] = uint8_t((e.freqHigh & 0x0F) << 4 | e.freqLow >> 4);
        d[11] = uint8_t((e.freqLow & 0x0F) << 4 | (e.freq10k & 0x0F));
        d[12] = 0;
        d[13] = 0xFF;
        d[14] = 0xF2; // FEC_outer 2
        d[15] = e.modulation;
        // Symbol rate as seven BCD digits 0, 0, the entry's four digits, 0; FEC_inner 0xF.
        d[16] = 0;
        // srHigh 0x69 and srLow 0x00 give 00 69 00 0F, a symbol rate of 6.9 Msymbol/s.
        d[17] = e.srHigh;
        d[18] = e.srLow;
        d[19] = 0x0F;
        // A failure gives 0xFF in place of the number sent; the entries before it have already
        // reached the card.
        if (!send(unit, slot, 0x37, d, 20, &from)) return 0xFF;
        ++sent;
    }
    return sent;
}

// Returns 1 to go on and 0 to stop. PIDs the barker does not have dropped first and dropped
// service PIDs are questions the user can answer with yes; an illegal set of SI tables always
// stops. The lists are checked as they stand in the record, without asking the card.
int CheckPidFilterConfiguration(int unit, int slot, const std::vector<CardService>* services) {
    const CardRecord& c = Card(unit, slot);
    const QString prefix = cardTitle("%d. Unit / %d. Card: ", unit, slot);
    const auto& drop = field::kPidDropList;
    const auto& pass = field::kPidPassList;
    const auto& remap = field::kPidRemapBarker;
    // An empty drop list fails this test at once, so the question also comes up when the barker
    // passes nothing.
    bool allDropped = listCount(c, drop) > 0;
    for (int i = 0; allDropped && i < listCount(c, pass); ++i) {
        const uint16_t pid = listValue(c, pass, i) & 0x1FFF;
        // A passed PID that is remapped need not be dropped itself, since it appears under its new
        // number; the next loop checks that new PID.
        allDropped = listHolds(c, drop, pid) || remapReplaces(c, pid);
    }
    for (int i = 0; allDropped && i < listCount(c, remap); ++i)
        allDropped = listHolds(c, drop, listValue(c, remap, 2 * i + 1) & 0x1FFF);
    if (!allDropped && platform::MessageBox(QStringLiteral("All Pass-Filters are not drop!\n\nContinue?"),
                                            prefix + QStringLiteral("PID-Filter Warning!"),
                                            platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDNO)
        return 0;

    // The table rules apply only while bit 0 of the flags is clear.
    if (!(c.bytes()[field::kBarkerSiFlags] & 0x01)) {
        auto barkerHolds = [&](uint16_t pid) {
            return listHolds(c, pass, pid) || remapPair(c, pid).has_value();
        };
        // PAT (0) and PID 17 may be neither dropped nor supplied by the barker. NIT (16) and CAT
        // (1) must be dropped exactly when the barker supplies them: dropping one without a
        // replacement would lose the table, and supplying it without dropping would put two tables
        // on one PID.
        const bool illegal = listHolds(c, drop, 0) || listHolds(c, drop, 17) || barkerHolds(0) ||
                             barkerHolds(17) || listHolds(c, drop, 16) != barkerHolds(16) ||
                             listHolds(c, drop, 1) != barkerHolds(1);
        if (illegal) {
            platform::MessageBox(QStringLiteral("The configuration of the SI_Tabs is illegal!\n\n"),
                                 prefix + QStringLiteral("PID-Filter Error!"),
                                 platform::MB_OK | platform::MB_ICONWARNING);
            return 0;
        }
    }

    // A null pointer skips this check. Services with nonzero flags are ignored, and the first
    // dropped PID found in a service settles the result, so the user is asked at most once.
    if (services) {
        for (int i = 0; i < listCount(c, drop); ++i) {
            const uint16_t pid = listValue(c, drop, i) & 0x1FFF;
            for (const CardService& s : *services) {
                if (s.flags != 0 || std::find(s.pids.begin(), s.pids.end(), pid) == s.pids.end()) continue;
                return platform::MessageBox(QStringLiteral("A PID of a Service is drop!\n\nContinue?"),
                                            prefix + QStringLiteral("PID-Filter Warning!"),
                                            platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDNO
                           ? 0
                           : 1;
            }
        }
    }
    return 1;
}

int CheckRfLevelSupport(int unit, int slot) {
    auto& ident = project::g_project.unitIdent[unit].cards[slot];
    // The identification is requested first, because the versions compared below come from it. A
    // failed telegram returns 0 without a message, the same value as a refusal.
    if (SendTelegram(0xE6, unit, slot, &ident.cardType, UnitAddress(unit)) != kResultOk) return 0;
    const uint8_t t = typeOf(unit, slot);
    const int levels = (t == 0xDC || t == 0x82) ? 2 : t == 0x83 ? 4 : 8;
    const uint8_t* level = Card(unit, slot).bytes() + field::kCardInfoBlock;
    const bool oldHardware = ident.hardwareVersion < 0x13;
    // Hardware 0x13 and card version 0x23 are enough for any level, so the levels are not looked
    // at. Versions are compared as hex digits, the way the title prints them.
    if (!oldHardware && ident.cardVersion >= 0x23) return 1;
    for (int i = 0; i < levels; ++i) {
        // Values above 60 are the positive range named in the message; 60 itself still passes. The
        // first one found ends the check, so there is one message however many levels are too
        // high.
        if (level[i] <= 60) continue;
        QString title = QString::asprintf("%d. Base-unit - %d. Plug-in Card - Version %2x.%2x", unit + 1,
                                          slot + 1, ident.hardwareVersion, ident.cardVersion);
        if (ident.optionLetter > 'A' && ident.optionLetter < 0x90) title += QChar(ident.optionLetter);
        platform::MessageBox(
            QStringLiteral("The positive adjust area of the RF-Level (+0,5..+4,5dB)\nis supported "
                           "first from the ") +
                (oldHardware ? QStringLiteral("Hardwareversion 13.xx!")
                             : QStringLiteral("Softwareversion xx.23!")),
            title, platform::MB_OK | platform::MB_ICONINFORMATION);
        return 0;
    }
    return 1;
}

} // namespace bus
