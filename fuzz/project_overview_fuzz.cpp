// Feeds one input as the start of a project file to the project overview's
// reader of the customer data: an entry it fills holds no field longer than
// the header keeps; otherwise the entry is marked damaged and stays empty.
#include "project/project_overview.h"
#include "project/project_record.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace project_overview_fuzz {

inline int Run(const uint8_t* data, std::size_t size) {
    if (qint64(size) > project::OverviewReadLimit()) return 0; // never read beyond
    const QByteArray start(reinterpret_cast<const char*>(data), qsizetype(size));
    project::ProjectOverviewEntry entry;
    project::ReadOverviewHeader(start, entry);
    if (entry.state == project::ProjectOverviewEntry::State::Damaged) {
        if (!entry.name1.isEmpty() || !entry.city.isEmpty() || !entry.controllerIp.isEmpty())
            __builtin_trap();
        return 0;
    }
    using H = project::ProjectHeader;
    if (entry.name1.size() > qsizetype(sizeof(H::customerName1)) ||
        entry.name2.size() > qsizetype(sizeof(H::customerName2)) ||
        entry.street.size() > qsizetype(sizeof(H::customerStreet)) ||
        entry.city.size() > qsizetype(sizeof(H::customerCity)) ||
        entry.controllerIp.size() > qsizetype(sizeof(H::controllerIp)))
        __builtin_trap();
    return 0;
}

} // namespace project_overview_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return project_overview_fuzz::Run(data, size);
}
#endif
