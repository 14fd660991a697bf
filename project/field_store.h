#pragma once
// How a field derived from other record bytes goes into a card's records. A
// read derives labels, names and copies from what the card told; it stores
// them through the exchange journal's noting store (StoreRecordBytes), so
// that they stay with the rest of the read when the dialog is cancelled. The
// dialogs' own edits store them plainly.
#include <cstring>

namespace project {

using FieldStore = void (*)(int unit, int slot, void* field, const void* bytes, int size);

// Copies without noting.
inline void StorePlain(int, int, void* field, const void* bytes, int size) {
    if (size > 0) std::memcpy(field, bytes, std::size_t(size));
}

} // namespace project
