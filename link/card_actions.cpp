/*
 * Carries out card operations that mix bus telegrams with questions to the user: restarting cards,
 * taking over the type a card reported, and checking whether a card may use channel A's transport
 * stream. Restart and type takeover work on currentUnit and currentSlot, while the CI check takes
 * unit and slot from its caller. The stream check builds on the CI query, whose three-way answer
 * keeps a failed exchange apart from a missing expansion.
 */
#include "link/card_actions.h"

#include "link/card_subcommand.h"
#include "link/send_telegram.h"
#include "platform/messagebox.h"
#include "project/card_catalogue.h"
#include "project/card_record_fields.h"
#include "project/exchange_journal.h"
#include "project/project_state.h"

using namespace project;

namespace {

constexpr uint8_t kFirstCiFirmware = 0x14;

// Types 0xE4 to 0xE6 skip the firmware comparison, so even at version 0x13 they are queried over
// the bus.
bool AlwaysAsked(uint8_t type) {
    return type >= 0xE4 && type <= 0xE6;
}

} // namespace

// The high nibble of firmwareVersion[0] picks the path: 0x10 gives 1 and restarts without a
// question, 0x0F gives 0 and asks first.
int RestartCards() {
    const int unit = currentUnit;
    const uint8_t address = Header().busAddress[unit];
    const int result = bus::SendTelegram(0x42, unit, 0, g_project.unitIdent[unit].firmwareVersion, address);
    if (result != bus::kResultOk) return result;
    const QString info = QStringLiteral("Information");
    if (g_project.unitIdent[unit].firmwareVersion[0] >> 4) {
        const int sent = bus::SendTelegram(0xEA, unit, currentSlot, nullptr, address);
        if (sent == bus::kResultOk)
            platform::MessageBox(QStringLiteral("The card has been restarted!"), info);
        return sent;
    }
    // Units of this kind restart every card at once.
    const int answer = platform::MessageBox(
        QStringLiteral("All plug-in cards of the actual base-unit\nwill be restarted!\n\nDo restart?"),
        QStringLiteral("Restart the cards?"), platform::MB_YESNO | platform::MB_ICONQUESTION);
    // Declining returns the box's answer, so the result is not always a bus result.
    if (answer != platform::IDYES) return answer;
    const int sent = bus::SendTelegram(0xEA, unit, currentSlot, nullptr, address);
    if (sent == bus::kResultOk) platform::MessageBox(QStringLiteral("The cards have been restarted!"), info);
    return sent;
}

int AcceptIdentifiedCardType() {
    const UnitIdentSlot& installed = g_project.unitIdent[currentUnit].cards[currentSlot];
    const QString title = QStringLiteral("Card type %1 identified!").arg(CardTypeName(installed.cardType, 0));
    if (platform::MessageBox(
            QStringLiteral("The selected card type and the installed\ncard type are not equal!\n\nContinue?"),
            title, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return 0;
    // Set only after consent; a refusal leaves both this flag and the record untouched.
    cardRereadPending = 1;
    // The type the card told.
    StoreRecordBytes(currentUnit, currentSlot, &Card(currentUnit, currentSlot).cardType, &installed.cardType,
                     1);
    return 1;
}

// Returns 1 with the expansion, 255 without it or with firmware below 0x14, and 0 when the
// exchange failed.
int QueryCiExpansion(int unit, int slot) {
    const uint8_t type = Card(unit, slot).cardType;
    if (!AlwaysAsked(type) && bus::CardVersion(unit, slot) < kFirstCiFirmware) return 255;
    if (bus::ExchangeCardSubFrame(unit, slot, 0x28, nullptr, 0) != bus::kResultOk) return 0;
    return (bus::CardSubFrame[2] & 1) ? 1 : 255;
}

int CheckChannelAStreamUse(int unit, int slot) {
    const CardRecord& card = Card(unit, slot);
    const bool streamUsed = card.byte(card_field::kChannelFlags, Channel::B) & 0x20;
    const QString title = QStringLiteral("Information!");
    const unsigned icon = platform::MB_OK | platform::MB_ICONWARNING;
    // Tested before the query, which would also yield 255 for old firmware and lead to the CI
    // message instead.
    if (!AlwaysAsked(card.cardType) && bus::CardVersion(unit, slot) < kFirstCiFirmware && streamUsed) {
        platform::MessageBox(
            QStringLiteral(
                "The usage of the transport stream of channel A is supported first from version xx.14!"),
            title, icon);
        return 2;
    }
    // Queried even when the stream is unused, because the Q-5 rule below applies regardless.
    const int ci = QueryCiExpansion(unit, slot);
    if (ci == 1 && Unit(unit).unitType == kUnitTypeQ5 && !allCardTypes) {
        platform::MessageBox(
            QStringLiteral("Cards with CI-Expansion are not allowed in the base unit Q-5 TWIN!"), title,
            icon);
        return 2;
    }
    if (!streamUsed) return 0;
    if (ci == 255) {
        platform::MessageBox(
            QStringLiteral(
                "The usage of the transport stream of channel A is only with the CI-Expansion possible!"),
            title, icon);
        return 2;
    }
    // Only 0 or 1 gets here; a failed query blocks with 2 and shows no box of its own.
    return ci == 1 ? 0 : 2;
}
