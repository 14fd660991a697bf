/*
 * Converts between hub bytes and combo indexes and opens two modal dialogs.
 */
#include "cards/analog/fm_output_common.h"

#include "cards/analog/rds_zeitsignal.h"
#include "unit/measure/pegel_septra_dlg.h"

namespace fm_output {

// With 37 entries byte 58 gives index 0, 40 gives 18 and 22 gives 36; nothing is clamped, so other
// bytes fall outside the list.
int HubIndex(int count, uint8_t hub) {
    return count - hub + 21;
}

uint8_t HubByte(int count, int index) {
    return uint8_t(count - index + 21);
}

void OpenFmLevelDialog() {
    PegelSeptra dialog(nullptr);
    dialog.DoModal();
}

void OpenClockSourceDialog() {
    RDS_Zeitsignal dialog(nullptr);
    dialog.DoModal();
}

} // namespace fm_output
