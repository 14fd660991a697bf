/*
 * Looks up, per card, the segment list kept in the project record and tells whether two cards have
 * a segment in common.
 */
#include "project/output_segments.h"

#include "project/card_settings.h"
#include "project/project_state.h"

#include <algorithm>

namespace project {

// SegmentEntry computes addresses without a check, so the record must consist of exactly one entry
// per card position.
static_assert(kSegmentEntrySize * kCardPositions == sizeof(OutputSegmentAssignment));

uint8_t* SegmentEntry(int unit, int slot) {
    return g_project.segmentAssignment.bytes + kSegmentEntrySize * (unit * kSlotsPerUnit + slot);
}

bool OutputSegmentsEnabled() {
    return (cardSetupOptions & kSetupOutputSegments) != 0;
}

bool SegmentDefined(int segment) {
    return segment >= 1 && segment <= kOutputSegmentCount &&
           g_project.segmentNames.names[segment - 1][0] != 0;
}

bool SharesSegment(int unitA, int slotA, int unitB, int slotB) {
    const uint8_t* a = SegmentEntry(unitA, slotA);
    const uint8_t* b = SegmentEntry(unitB, slotB);
    // The count comes from a file: never past the entry.
    const int countA = std::min<int>(a[0], kSegmentEntryNumbers);
    const int countB = std::min<int>(b[0], kSegmentEntryNumbers);
    // Byte 0 is the count, so the numbers run from 1 to the count inclusive.
    for (int i = 1; i <= countA; ++i)
        for (int k = 1; k <= countB; ++k)
            if (a[i] == b[k]) return true;
    return false;
}

} // namespace project
