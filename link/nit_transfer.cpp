/*
 * Moves NIT settings between the project's global record and a bus controller, using paged
 * telegrams whose page number travels in the slot argument. Programming a ZL 3 runs its checks
 * first, then sends options, rows, LCN entries and the network name in order; reading takes much
 * the same path backwards, with a snapshot to return to if a telegram fails. A ZL 4 gets the
 * complete project through one transfer call instead. The three transfers first identify the
 * controller, and most telegrams pass no data block because the project record itself is the other
 * end.
 */
#include "link/nit_transfer.h"

#include "link/bus_controller_transfer.h"
#include "link/send_telegram.h"
#include "link/tcp_session.h"
#include "platform/messagebox.h"
#include "project/project_file_info.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>

namespace nit {

namespace {

using platform::MessageBox;

constexpr int kRowsPerPage = 8;
constexpr int kLcnPerPage = 10;
constexpr int kDescriptorPage = 16;
constexpr int kDescriptorPages = kDescriptorBuffer / kDescriptorPage;

// The stored type is one below the number shown to the user: 2 appears as ZL 3.
int ControllerNumber() {
    return project::BusController().controllerType + 1;
}

int Send(int command, int page, uint8_t* data = nullptr) {
    return bus::SendTelegram(command, 0, page, data, kControllerAddress);
}

// Rounds up, so a partly filled last page still counts: 9 rows at 8 per page make 2 pages, and 0
// rows make none, which skips the loop over them.
int Pages(int count, int perPage) {
    return (count + perPage - 1) / perPage;
}

// Returns false so that a failed step can show the message and leave in a single return statement.
bool NotProgrammed() {
    MessageBox(QStringLiteral("ZL %1 not programmend!").arg(ControllerNumber()),
               QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

// What a read changes, kept so that a read failing part-way can be undone.
struct Snapshot {
    project::ProjectHeader header;
    project::LcnTable lcn;
};

} // namespace

// The name may fill its field without a terminator, hence the bounded length. The result lies
// between 3 and 52 bytes: "ABC" gives 0x40, 3, 'A', 'B', 'C' and returns 5.
int BuildNetworkNameDescriptor(uint8_t* buffer) {
    const char* name = project::Header().networkName;
    const int length = int(strnlen(name, kNetworkNameLength));
    buffer[0] = 0x40;
    if (length == 0) {
        buffer[1] = 1;
        buffer[2] = ' ';
        return 3;
    }
    buffer[1] = uint8_t(length);
    std::memcpy(buffer + 2, name, size_t(length));
    return 2 + length;
}

bool CheckBusController() {
    uint8_t answer[2] = {};
    // The two answer bytes form the device code, high byte first, so 0x10 0x03 reads as 0x1003. A
    // failed telegram ends in the same message as a foreign code.
    const bool known = Send(0x40, 0, answer) == 0 &&
                       ((answer[0] << 8 | answer[1]) == 0x1003 || (answer[0] << 8 | answer[1]) == 0x1004);
    if (!known)
        MessageBox(QStringLiteral("ZL %1  not identified!").arg(ControllerNumber()),
                   QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONWARNING);
    return known;
}

bool ProgramNitZl3() {
    project::ProjectHeader& h = project::Header();
    const bool withLcn = h.nitOptions & 0x80;
    // Loaded whether or not the LCN option is set, so the size limit and the 0xCF pages below
    // follow the table's count, not the option.
    const int lcnCount = project::LoadLcnFile();
    if (withLcn && lcnCount == 0) {
        MessageBox(QStringLiteral("No valid LCN-Table found!\n\nUse the button 'LCN-Editing'."),
                   QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return NotProgrammed();
    }
    if (!CheckBusController()) return false;
    // Refused before anything is sent, so that the controller is never left half-programmed.
    if (withLcn) {
        uint8_t version[2] = {};
        if (Send(0x42, 0, version) != 0) return NotProgrammed();
        // Only the second version byte decides: 5 is turned away and shown as xx.05, 6 is
        // accepted.
        if (version[1] <= 5) {
            MessageBox(QStringLiteral("Requested bus controller version for LCN-Support: xx.06 or higher!\n\n"
                                      "Actual bus controller version: xx.%1")
                           .arg(version[1], 2, 10, QLatin1Char('0')),
                       QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
            return NotProgrammed();
        }
    }
    if (lcnCount > kZl3LcnEntries) {
        MessageBox(QStringLiteral("Max. 200 programs can be handled by the Q-ZL 3!\n\n"
                                  "Please reduce the LCN-Table to max. 200 programs!"),
                   QStringLiteral("LCN-Information!"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return NotProgrammed();
    }
    // Capped at the 112 rows of the record, which makes at most 14 pages of 8.
    const int staticRows = std::min<int>(h.nitParams[2], kStaticRows);
    if (Send(0xE1, 0) != 0 || Send(0xD1, 0) != 0) return NotProgrammed();
    for (int page = 0; page < Pages(staticRows, kRowsPerPage); ++page)
        if (Send(0xD3, page) != 0) return NotProgrammed();
    for (int page = 0; page < Pages(lcnCount, kLcnPerPage); ++page)
        if (Send(0xCF, page) != 0) return NotProgrammed();
    // Zeroed first, so the rest of the last page after the name is zero. A 50-character name takes
    // 52 bytes and therefore 4 pages, which stays inside the buffer.
    uint8_t descriptor[kDescriptorBuffer] = {};
    const int length = BuildNetworkNameDescriptor(descriptor);
    for (int page = 0; page < Pages(length, kDescriptorPage); ++page)
        if (Send(0xD5, page, descriptor + page * kDescriptorPage) != 0) return NotProgrammed();
    MessageBox(QStringLiteral("ZL %1 was programmend successful!").arg(ControllerNumber()),
               QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
    return true;
}

bool ProgramNitZl4() {
    // The table is loaded only when the LCN option bit is set; without it the check is skipped.
    if ((project::Header().nitOptions & 0x80) && project::LoadLcnFile() == 0) {
        MessageBox(QStringLiteral("No valid LCN-Table found!\n\nUse the button 'LCN-Editing'."),
                   QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return NotProgrammed();
    }
    if (!CheckBusController()) return false;
    if (SendProjectToBusController() != 0) return NotProgrammed();
    // The answer only decides whether the session is asked to close; the transfer counts as done
    // either way.
    if (MessageBox(
            QStringLiteral("The bus controller was programmed successful!\n\nThe bus controller starts "
                           "first after \"Logout\" with the new configuration!\n\nDo \"Logout\" now?"),
            QStringLiteral("Information!"),
            platform::MB_YESNO | platform::MB_ICONINFORMATION) == platform::IDYES)
        bus::sessionCloseRequest = 1;
    return true;
}

bool ReadNitZl3() {
    if (!CheckBusController()) return false;
    // The answers go straight into the live header and LCN table, so the copy must be taken before
    // the first reading telegram.
    auto saved = std::make_unique<Snapshot>();
    saved->header = project::Header();
    saved->lcn = project::lcnTable;
    // Restores both parts in place, so the header reference taken below stays valid, and returns
    // false for the caller to pass on.
    auto fail = [&saved] {
        project::Header() = saved->header;
        project::lcnTable = saved->lcn;
        return false;
    };
    uint8_t request[1] = {0};
    if (Send(0xD0, 0, request) != 0) return fail();
    project::ProjectHeader& h = project::Header();
    // The record holds 112 rows; a controller reporting more is read that far.
    h.nitParams[2] = uint8_t(std::min<int>(h.nitParams[2], kStaticRows));
    for (int page = 0; page < Pages(h.nitParams[2], kRowsPerPage); ++page)
        if (Send(0xD2, page) != 0) return fail();
    // A count of 255 is taken as an empty table; left alone, it would ask for 26 pages.
    if (project::lcnTable.count == 255) project::lcnTable.count = 0;
    for (int page = 0; page < Pages(project::lcnTable.count, kLcnPerPage); ++page)
        if (Send(0xCE, page) != 0) return fail();
    uint8_t descriptor[kDescriptorBuffer] = {};
    if (Send(0xD4, 0, descriptor) != 0) return fail();
    // Page 0 holds tag, length and the first 14 characters, so only what exceeds 14 needs more
    // pages. A length of 50 leaves 36, which is 3 further pages and 4 in all. The cap keeps a
    // large reported length within the buffer.
    const int pages = std::min(kDescriptorPages, 1 + Pages(std::max(0, descriptor[1] - 14), kDescriptorPage));
    for (int page = 1; page < pages; ++page)
        if (Send(0xD4, page, descriptor + page * kDescriptorPage) != 0) return fail();
    const int nameLength = std::min<int>(descriptor[1], kNetworkNameLength);
    // Cleared before the copy so that no tail of a longer earlier name remains. If the last
    // telegram fails, the snapshot brings the old name back.
    std::memset(h.networkName, 0, sizeof h.networkName);
    std::memcpy(h.networkName, descriptor + 2, size_t(nameLength));
    if (Send(0xA2, 0) != 0) return fail();
    return true;
}

} // namespace nit
