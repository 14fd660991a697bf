#pragma once
// Output segments: the separate distribution networks a head-end feeds. The
// project names up to 24 of them and records, per card of every unit, the
// segments its outputs go into. Only cards that share a segment can disturb
// each other.
#include "project/project_record.h"

#include <cstdint>

namespace project {

// Bytes of one card's entry: count, then up to 40 segment numbers (1-24).
inline constexpr int kSegmentEntrySize = 41;
inline constexpr int kSegmentEntryNumbers = 40;

// The entry of a card (unit 0-19, slot 0-7).
uint8_t* SegmentEntry(int unit, int slot);

// True when the output-segment option is set.
bool OutputSegmentsEnabled();

// True when segment (1-24) has a name.
bool SegmentDefined(int segment);

// True when the two cards feed at least one common segment; a card without
// segments shares none.
bool SharesSegment(int unitA, int slotA, int unitB, int slotB);

} // namespace project
