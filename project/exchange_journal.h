#pragma once
// What an exchange with a card carried, counted in bytes of its records. The
// device link notes, at the place where each write and each read happens,
// the record bytes a write carried once the card took it and the record
// bytes a read filled from the card's answer, whatever their values (of a
// byte the card tells only some bits of, those bits). A card dialog that is
// open on that card listens, so that its Cancel keeps exactly what the card
// now holds or has told and drops what the card never got.
#include "project/record_bytes.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace project {

class ExchangeListener {
public:
    virtual ~ExchangeListener() = default;
    // The bytes `runs` of the card of `unit` / `slot` now hold what the card
    // took or told.
    virtual void Exchanged(int unit, int slot, const std::vector<RecordBytes>& runs) = 0;
    // A value of the card's records was derived from the bytes `sources`;
    // `rederive` stores it afresh from them as they then stand.
    virtual void Derived(int /*unit*/, int /*slot*/, const std::vector<RecordBytes>& /*sources*/,
                         const std::function<void()>& /*rederive*/) {}
};

// The listener in force (none: nothing is noted); the previous one.
ExchangeListener* SetExchangeListener(ExchangeListener* listener);

// Whether a listener is in force: runs that take work to find are worked out
// only then.
bool ExchangesListened();
void NoteExchanged(int unit, int slot, const std::vector<RecordBytes>& runs);

// The run that `size` bytes at `field` make up, when they lie inside the card
// record or the extended record of `unit` / `slot` (as they stand in the
// project); none otherwise.
bool RecordRunOf(int unit, int slot, const void* field, int size, RecordBytes& run);

// A read stored `size` bytes at `field` (inside the card's records) from the
// card's answer: notes them.
void NoteRecordBytes(int unit, int slot, const void* field, int size);

// A read's store: copies `size` bytes of the answer into the card's records
// at `field` and notes them, so that no read stores without noting.
void StoreRecordBytes(int unit, int slot, void* field, const void* answer, int size);

// A read told the bits `mask` of the byte at `field`: stores them from
// `answer` and notes only them, the byte's other bits staying as they were.
void StoreRecordBits(int unit, int slot, uint8_t* field, uint8_t answer, uint8_t mask);

// A value derived from record bytes (an identity copy, the label of a
// frequency) was just stored by `rederive` from the `size` bytes at each
// `field` of the card's records, as the dialogs derive it. A value derived
// from what the card took stays with it; one derived from a value never sent
// goes back with that value.
struct DerivedSource {
    const void* field;
    int size;
};
void NoteDerivedFrom(int unit, int slot, std::initializer_list<DerivedSource> sources,
                     const std::function<void()>& rederive);

// The device link held its last telegram back (a single-step No) and
// called it done: the card got nothing.
bool TelegramHeldBack();

// The record bytes one write carries, gathered while its telegram is built
// and noted once the card took it (Taken), never before: a write the card
// refused or never answered carried nothing into the card.
class CarriedBytes {
public:
    CarriedBytes(int unit, int slot) : unit_(unit), slot_(slot) {}
    // `size` bytes at `field`, inside the card's records.
    void Add(const void* field, int size);
    // The bits `mask` of the byte at `field`.
    void AddBits(const void* field, uint8_t mask);
    void Add(const RecordBytes& run);
    void Add(const std::vector<RecordBytes>& runs);
    const std::vector<RecordBytes>& Runs() const { return runs_; }
    void Clear() { runs_.clear(); }
    // The card took the write: noted, unless the device link held its
    // telegram back. Whether the card got it.
    bool Taken() const {
        if (TelegramHeldBack()) return false;
        NoteExchanged(unit_, slot_, runs_);
        return true;
    }

private:
    int unit_;
    int slot_;
    std::vector<RecordBytes> runs_;
};

} // namespace project
