#pragma once
// A run of bytes [at, at + size) of a card's record, or of its extended
// record.

namespace project {

struct RecordBytes {
    int at;
    int size;
    bool extended = false;
};

} // namespace project
