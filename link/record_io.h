#pragma once
// The two ways between a card's record and the bus: a request takes record
// bytes only through a RecordSource, which gathers what it carries, and an
// answer goes into the record only through a RecordSink, which notes what it
// fills. So no write can carry a record byte, and no read store one, without
// the exchange journal hearing of it.
#include "project/exchange_journal.h"
#include "project/project_state.h"
#include "project/record_words.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace bus {

class RecordSource {
public:
    RecordSource(int unit, int slot) : record_(project::Card(unit, slot).bytes()), carried_(unit, slot) {}

    // A byte, a 16-bit word (as the record keeps it) and bytes of the card
    // record that go into the request.
    uint8_t Byte(int at) {
        carried_.Add(record_ + at, 1);
        return record_[at];
    }
    uint16_t Word(int at) {
        carried_.Add(record_ + at, 2);
        return project::Word(record_ + at);
    }
    void Copy(uint8_t* to, int at, int size) {
        if (size <= 0) return;
        carried_.Add(record_ + at, size);
        std::memcpy(to, record_ + at, size_t(size));
    }
    // Bytes of any of the card's records (the extended one too).
    void CopyField(uint8_t* to, const void* field, int size) {
        if (size <= 0) return;
        carried_.Add(field, size);
        std::memcpy(to, field, size_t(size));
    }
    // The card took the request: what it carried is now the card's. Whether
    // the card got it (not when the link held it back).
    bool Taken() const { return carried_.Taken(); }
    const project::CarriedBytes& Carried() const { return carried_; }

private:
    const uint8_t* record_;
    project::CarriedBytes carried_;
};

class RecordSink {
public:
    RecordSink(int unit, int slot) : unit_(unit), slot_(slot), record_(project::Card(unit, slot).bytes()) {}

    void Byte(int at, uint8_t value) { Bytes(at, &value, 1); }
    void Word(int at, uint16_t value) {
        uint8_t b[2];
        project::SetWord(b, value);
        Bytes(at, b, 2);
    }
    void Bytes(int at, const uint8_t* answer, int size) {
        project::StoreRecordBytes(unit_, slot_, record_ + at, answer, size);
    }
    // A text of `size` bytes at `at`: `length` characters of the answer
    // (cut to size - 1), the rest cleared.
    void Text(int at, int size, const uint8_t* answer, int length) {
        uint8_t text[256] = {};
        size = std::clamp(size, 0, int(sizeof text));
        if (size == 0) return;
        std::memcpy(text, answer, size_t(std::clamp(length, 0, size - 1)));
        Bytes(at, text, size);
    }
    // Bytes of any of the card's records (the extended one too).
    void Field(void* field, const void* answer, int size) {
        project::StoreRecordBytes(unit_, slot_, field, answer, size);
    }
    // The read filled bytes already stored by hand at `at` (a conversion in place).
    void Filled(int at, int size) { project::NoteRecordBytes(unit_, slot_, record_ + at, size); }

private:
    int unit_;
    int slot_;
    uint8_t* record_;
};

} // namespace bus
