/*
 * Runs the exchanges that ask a device for its bus address (0x10) and give it a new one (0x11),
 * taking a SendTelegram result of 0 as success. The two queries run in a QuietScope and leave the
 * reporting to their callers or their own boxes, while MoveBusAddress sends without it.
 */
#include "unit/bus_address_ops.h"

#include "link/send_telegram.h"
#include "platform/messagebox.h"
#include "project/project_state.h"

using namespace platform;

QuietScope::QuietScope() : FlowScope(project::quietMode, 1) {}

bool BusAddressAnswers(uint8_t address) {
    QuietScope quiet;
    uint8_t data[4] = {};
    return bus::SendTelegram(0x10, 0, 0, data, address) == 0;
}

void ReadUnknownBusAddress(const QString& prompt, const QString& found) {
    if (MessageBox(prompt, QStringLiteral("Read bus address"), MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    uint8_t data[4] = {};
    int r;
    {
        // The block ends quiet mode before either message box below opens.
        QuietScope quiet;
        r = bus::SendTelegram(0x10, 0, 0, data, 0);
    }
    if (r != 0)
        MessageBox(QStringLiteral("No device identified!\n\nPlease check the connections!"),
                   QStringLiteral("Information!"), MB_OK | MB_ICONINFORMATION);
    else
        MessageBox(found.arg(data[0]), QStringLiteral("Information!"), MB_OK | MB_ICONINFORMATION);
}

bool MoveBusAddress(uint8_t oldAddress, uint8_t newAddress) {
    uint8_t data[4] = {newAddress};
    if (bus::SendTelegram(0x11, 0, 0, data, oldAddress) != 0) return false;
    // Cleared so that the new address left over from the write can't pass for the one read back.
    data[0] = 0;
    if (bus::SendTelegram(0x10, 0, 0, data, newAddress) != 0 || data[0] != newAddress) return false;
    MessageBox(
        QStringLiteral("The bus address '%1' has been changed to '%2' !").arg(oldAddress).arg(newAddress),
        QStringLiteral("Information!"), MB_OK | MB_ICONINFORMATION);
    return true;
}
