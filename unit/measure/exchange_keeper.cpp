/*
 * Names the runs of record bytes that a level exchange covers.
 */
#include "unit/measure/exchange_keeper.h"

#include "project/card_record_fields.h"
#include "project/router_record.h"

#include <cstddef>

namespace measure {

std::vector<project::RecordBytes> LevelBytes(bool fourOutputs) {
    namespace field = project::card_field;
    const int block = field::kInfoBlockValid.a;
    // The run reaches from the valid mark to the end of the card information, so its length is
    // that end minus the start.
    std::vector<project::RecordBytes> runs{{block, field::kCardInfo.a + field::kCardInfo.size - block}};
    if (fourOutputs)
        for (int output = 3; output <= 4; ++output)
            runs.push_back(
                {int(project::kExtOutputTableOffset + (output - 1) * sizeof(project::ExtOutputEntry) +
                     offsetof(project::ExtOutputEntry, rfLevel)),
                 1, true});
    return runs;
}

} // namespace measure
