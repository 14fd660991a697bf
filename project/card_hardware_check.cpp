/*
 * Compares the options the project asks of a filter card with the hardware version noted for its
 * slot, working from stored data only, and warns when they do not fit.
 */
#include "project/card_hardware_check.h"

#include "platform/messagebox.h"
#include "project/project_record.h"

namespace project {

int CheckFilterCardHardware(int unit, int slot) {
    if (unit < 0 || unit >= kMaxUnits || slot < 0 || slot >= kSlotsPerUnit) return 0;
    const uint8_t type = Card(unit, slot).cardType;
    if (type != 0xFA && type != 0xFC) return 0;
    const uint8_t options = Extended(unit, slot).header[kHardwareOptionsByte];
    const uint8_t hardwareVersion = g_project.unitIdent[unit].cards[slot].hardwareVersion;
    // The version byte holds its number in hex digits: with bit 7 set, 0x39 goes on to the message
    // and 0x40 returns 0.
    if ((options & 0x80) == 0 || hardwareVersion >= 0x40) return 0;
    platform::MessageBox(
        QStringLiteral("The hardware configuration is not supported of the installed on plug-in "
                       "card!\n\nPlease review the settings of the hardware configuration!"),
        QStringLiteral("%1. Base-unit - %2. Plug-In Card").arg(unit + 1).arg(slot + 1),
        platform::MB_ICONWARNING);
    return 2;
}

} // namespace project
