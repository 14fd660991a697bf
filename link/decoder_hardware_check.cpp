/*
 * Asks a decoder card for its hardware information and brings two option bits of its record, 0x80
 * and 0x20, into line with the answer, unless programming must stop first over missing AC-3
 * support.
 */
#include "link/decoder_hardware_check.h"

#include "link/card_xml.h"
#include "platform/messagebox.h"
#include "project/card_hardware_check.h"
#include "project/decoder_record.h"
#include "project/exchange_journal.h"

namespace bus {

int CheckDecoderHardware(int unit, int slot, bool programming) {
    if (unit < 0 || unit >= project::kMaxUnits || slot < 0 || slot >= project::kSlotsPerUnit) return 0;
    const uint8_t type = project::Card(unit, slot).cardType;
    if (!project::IsCamDecoderType(type) || project::g_project.unitIdent[unit].cards[slot].cardVersion < 0x20)
        return 0;
    // Emptied first, so the features read below cannot be left over from a card asked earlier.
    project::g_decoderHardwareInfo = {};
    if (TransferXmlDocument(unit, slot, false, kXmlHardwareInfo, 1) != 0) return 2;
    uint8_t& options = project::Extended(unit, slot).header[project::kHardwareOptionsByte];
    const uint8_t features = project::g_decoderHardwareInfo.features;
    // What the card told of its hardware goes into its bits of the byte; the
    // bits beside them stay the user's.
    project::StoreRecordBits(unit, slot, &options, features, 0x80);
    // Has to come before bit 0x20 is stored: until then the byte holds what the project asks for.
    // With 0x20 set here and features 0x00, programming ends with 2 and the request stays in the
    // record, while a read goes on and takes over the card's 0.
    if (programming && (options & 0x20) && !(features & 0x20)) {
        platform::MessageBox(
            QStringLiteral(
                "The Decoding of AC-3 sounds (Dolby Digital)\nis not supported by this hardware version!"),
            QStringLiteral("%1. Base-unit - %2. Plug-In Card").arg(unit + 1).arg(slot + 1),
            platform::MB_ICONWARNING);
        return 2;
    }
    project::StoreRecordBits(unit, slot, &options, features, 0x20);
    return 0;
}

} // namespace bus
