/*
 * Keeps one shared callback: installing another replaces it, and advice without one does nothing.
 */
#include "link/sequence_progress.h"

namespace bus {

namespace {
FirmwareAdvice installedAdvice = nullptr;
}

void SetFirmwareAdvice(FirmwareAdvice advice) {
    installedAdvice = advice;
}

void AdviseFirmwareUpdate(int unit, int slot, bool oneSlot) {
    if (installedAdvice) installedAdvice(unit, slot, oneSlot);
}

} // namespace bus
