/*
 * Turns pointers into a card's records into byte runs and reports those runs to a single listener.
 * A store first changes the record and then notes it, so the listener finds the new value in
 * place. CarriedBytes gathers the runs of a write and hands them on only from Taken. With no
 * listener in force the stores still happen and only the reporting is skipped. Pointers must lie
 * in the project's own records, since a copy of a record has other addresses and yields no run.
 */
#include "project/exchange_journal.h"

#include "project/project_record.h"
#include "project/project_state.h"

#include <cstring>
#include <utility>

namespace project {

namespace {
ExchangeListener* listener = nullptr;

bool inside(const uint8_t* p, int size, const uint8_t* base, int whole) {
    return p >= base && size > 0 && p + size <= base + whole;
}
} // namespace

ExchangeListener* SetExchangeListener(ExchangeListener* l) {
    return std::exchange(listener, l);
}

bool ExchangesListened() {
    return listener != nullptr;
}

void NoteExchanged(int unit, int slot, const std::vector<RecordBytes>& runs) {
    if (listener && !runs.empty()) listener->Exchanged(unit, slot, runs);
}

// Tries the card record first, then the extended record; the offset counts from the start of the
// one that holds the whole run. On failure run keeps its former value.
bool RecordRunOf(int unit, int slot, const void* field, int size, RecordBytes& run) {
    if (unit < 0 || unit >= kMaxUnits || slot < 0 || slot >= kSlotsPerUnit) return false;
    const auto* p = static_cast<const uint8_t*>(field);
    const uint8_t* card = Card(unit, slot).bytes();
    if (inside(p, size, card, int(sizeof(CardRecord)))) {
        run = {int(p - card), size, false};
        return true;
    }
    const uint8_t* extended = g_project.extendedFor(unit, slot).bytes();
    if (inside(p, size, extended, int(sizeof(ExtendedCardRecord)))) {
        run = {int(p - extended), size, true};
        return true;
    }
    return false;
}

namespace {
void noteRun(int unit, int slot, const void* field, int size, uint8_t bits) {
    if (!listener) return;
    RecordBytes run{};
    if (!RecordRunOf(unit, slot, field, size, run)) return;
    // RecordRunOf assigns the whole run, so the mask has to be set after it.
    run.bits = bits;
    listener->Exchanged(unit, slot, {run});
}
} // namespace

void NoteDerivedFrom(int unit, int slot, std::initializer_list<DerivedSource> sources,
                     const std::function<void()>& rederive) {
    if (!listener) return;
    std::vector<RecordBytes> runs;
    // Sources outside the card's records drop out; when none is left, nothing is reported.
    for (const DerivedSource& source : sources) {
        RecordBytes run{};
        if (RecordRunOf(unit, slot, source.field, source.size, run)) runs.push_back(run);
    }
    if (!runs.empty()) listener->Derived(unit, slot, runs, rederive);
}

void NoteRecordBytes(int unit, int slot, const void* field, int size) {
    noteRun(unit, slot, field, size, 0xFF);
}

void StoreRecordBytes(int unit, int slot, void* field, const void* answer, int size) {
    if (size <= 0) return;
    std::memcpy(field, answer, size_t(size));
    NoteRecordBytes(unit, slot, field, size);
}

// Merges under the mask: field 0xA5, answer 0x0F and mask 0x3C give 0x81 | 0x0C = 0x8D.
void StoreRecordBits(int unit, int slot, uint8_t* field, uint8_t answer, uint8_t mask) {
    if (!mask) return;
    *field = uint8_t((*field & ~mask) | (answer & mask));
    noteRun(unit, slot, field, 1, mask);
}

void CarriedBytes::Add(const void* field, int size) {
    RecordBytes run{};
    if (RecordRunOf(unit_, slot_, field, size, run)) Add(run);
}

void CarriedBytes::AddBits(const void* field, uint8_t mask) {
    RecordBytes run{};
    if (!mask || !RecordRunOf(unit_, slot_, field, 1, run)) return;
    run.bits = mask;
    Add(run);
}

void CarriedBytes::Add(const RecordBytes& run) {
    if (run.size <= 0 || !run.bits) return;
    if (!runs_.empty()) {
        // Only the last run is looked at, so neighbours join when added in ascending order: 4
        // bytes at 10, then 2 at 14, become 6 at 10.
        RecordBytes& last = runs_.back();
        // More bits of the byte the last run told some of.
        if (last.extended == run.extended && !last.Whole() && last.at == run.at && run.size == 1) {
            last.bits |= run.bits;
            return;
        }
        if (last.extended == run.extended && last.Whole() && run.Whole() && last.at + last.size == run.at) {
            last.size += run.size;
            return;
        }
    }
    runs_.push_back(run);
}

void CarriedBytes::Add(const std::vector<RecordBytes>& runs) {
    for (const RecordBytes& run : runs)
        Add(run);
}

} // namespace project
