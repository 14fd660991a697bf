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

void NoteRecordBytes(int unit, int slot, const void* field, int size) {
    if (!listener) return;
    RecordBytes run{};
    if (RecordRunOf(unit, slot, field, size, run)) listener->Exchanged(unit, slot, {run});
}

void StoreRecordBytes(int unit, int slot, void* field, const void* answer, int size) {
    if (size <= 0) return;
    std::memcpy(field, answer, size_t(size));
    NoteRecordBytes(unit, slot, field, size);
}

void CarriedBytes::Add(const void* field, int size) {
    RecordBytes run{};
    if (RecordRunOf(unit_, slot_, field, size, run)) Add(run);
}

void CarriedBytes::Add(const RecordBytes& run) {
    if (run.size <= 0) return;
    if (!runs_.empty() && runs_.back().extended == run.extended &&
        runs_.back().at + runs_.back().size == run.at)
        runs_.back().size += run.size;
    else
        runs_.push_back(run);
}

void CarriedBytes::Add(const std::vector<RecordBytes>& runs) {
    for (const RecordBytes& run : runs)
        Add(run);
}

} // namespace project
