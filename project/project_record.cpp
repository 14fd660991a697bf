/*
 * Holds the one project record and puts it back to the state of a new project. ResetProject clears
 * the record and the run-time state beside it, then sets the few values that must not be zero.
 * Large areas go through ClearMemory, which gives pages back, while an extended record left by an
 * earlier project is cleared on first access by ClearStaleExtendedRecord.
 */
#include "project/project_record.h"
#include "project/extended_sections.h"
#include "project/project_file.h"
#include "project/project_state.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace project {

// Zero-initialised: the system maps its pages only when they are written.
ProjectRecord g_project;
bool extendedRecordUsed[kCardPositions] = {};
bool extendedRecordStale[kCardPositions] = {};
ExtendedStandIn extendedStandIn;

void ClearMemory(void* begin, std::size_t size) {
    auto* first = static_cast<uint8_t*>(begin);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(first);
    // Rounds the start up and the end down to page borders. With 4096-byte pages, start 5000 and
    // size 20000 give 8192 and 24576: 3192 bytes are zeroed by hand, 16384 handed back and the
    // last 424 zeroed by hand.
    const std::uintptr_t alignedStart = (start + page - 1) & ~(page - 1);
    const std::uintptr_t alignedEnd = (start + size) & ~(page - 1);
    // Needs at least two whole pages. In a short range the rounded end can lie below the rounded
    // start, and adding the page on the right avoids an unsigned subtraction that would wrap.
    if (alignedEnd > alignedStart + page) {
        std::memset(first, 0, alignedStart - start);
        // Private anonymous pages read as zero after this and use no memory.
        if (madvise(reinterpret_cast<void*>(alignedStart), alignedEnd - alignedStart, MADV_DONTNEED) != 0)
            std::memset(reinterpret_cast<void*>(alignedStart), 0, alignedEnd - alignedStart);
        std::memset(reinterpret_cast<void*>(alignedEnd), 0, start + size - alignedEnd);
    } else {
        std::memset(first, 0, size);
    }
}

void ClearWrittenMemory(void* begin, std::size_t size) {
    static const uint8_t zero[4096] = {};
    auto* at = static_cast<uint8_t*>(begin);
    while (size > 0) {
        const std::size_t n = std::min(size, sizeof zero);
        // Comparing first means a block that is already zero is only read, so its page is not
        // written to.
        if (std::memcmp(at, zero, n) != 0) std::memset(at, 0, n);
        at += n;
        size -= n;
    }
}

void ClearStaleExtendedRecord(int position) {
    // The record is reached through records[] directly, as the index operator of ExtendedArea
    // would look at the stale mark again.
    extendedRecordStale[position] = false;
    ClearWrittenMemory(&g_project.extended.records[position], sizeof(ExtendedCardRecord));
}

// Run FreeUnitProgramLists before this: the lists are zeroed here without deleting their entries,
// so pointers still held would be lost.
void ResetProject() {
    // 1. Program lists (their entries were freed by the close-project check).
    ClearMemory(unitProgramLists, sizeof unitProgramLists);
    displayFlags.fill(0);

    // 2. Header
    std::memset(&g_project.header, 0, sizeof g_project.header);
    g_project.header.splitterCount = 0;
    for (auto& address : g_project.header.busAddress)
        address = kNoOwnBusAddress;

    // 3. Flags
    webReplacementsActive = 0;
    autoBusAddresses = 0;
    projectIdCheckArmed = 1;
    projectIsNew = 1;
    importedProject = 0;
    importedSatDatabaseActive = 0;
    unitSettingsChanged = 0;

    // 4. Base units
    ClearMemory(g_project.units, sizeof g_project.units);
    // Zero is itself a valid type, Q-5, so the type has to be set after the clearing.
    for (auto& unit : g_project.units)
        unit.unitType = kUnitTypeQ8;

    // 5. Extended card records
    ClearMemory(g_project.extended.records, sizeof g_project.extended.records);
    std::fill(std::begin(extendedRecordUsed), std::end(extendedRecordUsed), false);
    std::fill(std::begin(extendedRecordStale), std::end(extendedRecordStale), false);
    ExtendedSections().ProjectCleared();

    // 6. Selection and run-time state
    currentUnit = 0;
    currentSlot = 0;
    projectPath.clear();
    ProjectFileKnown().Forget();
    exportPath.clear();
    untitled = 1;
    projectModified = 0;
    debugInfoEnabled = 0;
    quietMode = 0;
    traceSecondFlag = 0;
    writePasswordEntered = 0;

    // 7. Remaining records
    std::memset(g_project.splitters, 0, sizeof g_project.splitters);
    std::memset(g_project.unitStatus, 0, sizeof g_project.unitStatus);
    std::memset(g_project.unitIdent, 0, sizeof g_project.unitIdent);
    ClearMemory(g_project.outputStreams, sizeof g_project.outputStreams);
    g_project.outputStreamCount = 0;
    // This also zeroes controllerType, so step 8 has to come later.
    std::memset(&g_project.busController, 0, sizeof g_project.busController);
    std::memset(&g_project.segmentNames, 0, sizeof g_project.segmentNames);
    ClearMemory(&g_project.segmentAssignment, sizeof g_project.segmentAssignment);

    // 8.
    g_project.busController.controllerType = 1;
}

} // namespace project
