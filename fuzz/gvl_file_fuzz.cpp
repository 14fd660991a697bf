// Feeds one input as a routing configuration file to each output of a
// record. A file that loads must leave every count inside its table.
#include "project/gvl_file.h"
#include "project/router_record.h"

#include <QByteArray>
#include <cstdint>
#include <cstring>

namespace {

// Allocated once and shared by every run, so the caller has to clear it before each load.
project::ExtendedCardRecord& Record() {
    static auto* record = new project::ExtendedCardRecord();
    return *record;
}

// Outputs count from 1 here but from 0 in the load loop. All four are checked, so a bad count
// written under another output traps too.
void CheckCounts(project::ExtendedCardRecord& e) {
    for (int o = 1; o <= 4; ++o)
        for (int i = 1; i <= 4; ++i) {
            const project::ServiceFilterTable& s = project::ServiceFilter(e, o, i);
            if (s.count > project::kMaxFilterServices) __builtin_trap();
            // The check above must come first, as it bounds this index. Bit 7 of flags is masked
            // off: 0x83 counts as 3 components.
            for (int k = 0; k < s.count; ++k)
                if ((s.services[k].flags & 0x7F) > project::kMaxServiceComponents) __builtin_trap();
            if (project::ServiceIdRemap(e, o, i).count > project::kMaxServiceIdRemaps) __builtin_trap();
            if (project::CaPass(e, o, i).count > project::kMaxCaEntries) __builtin_trap();
            if (project::CaOperator(e, o, i).count > project::kMaxCaEntries) __builtin_trap();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int output = 0; output < 4; ++output) {
        // Without this, counts from the previous output's load would still be there and blur which
        // load wrote them.
        std::memset(&Record(), 0, sizeof(project::ExtendedCardRecord));
        if (project::ApplyGvlFile(file, Record(), output) == project::GvlLoad::Loaded) CheckCounts(Record());
    }
    return 0;
}
