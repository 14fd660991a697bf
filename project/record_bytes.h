#pragma once
// A run of bytes [at, at + size) of a card's record, or of its extended
// record. Where the card tells only some bits of a byte, the run is that one
// byte and `bits` names the bits told; every other run is whole bytes.
#include <cstdint>
#include <vector>

namespace project {

struct RecordBytes {
    int at;
    int size;
    bool extended = false;
    uint8_t bits = 0xFF;

    bool Whole() const { return bits == 0xFF; }
};

// Adds byte `at` of the card record to `runs`, joining it to the last run
// when it follows that run.
inline void AddRecordByte(std::vector<RecordBytes>& runs, int at) {
    if (!runs.empty() && !runs.back().extended && runs.back().Whole() &&
        runs.back().at + runs.back().size == at)
        ++runs.back().size;
    else
        runs.push_back({at, 1});
}

} // namespace project
