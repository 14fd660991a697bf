/*
 * Carries out the card replacements listed in a text file on the card records in memory, and takes
 * them back. Each accepted line leads to one Apply call, which saves the failed card's flags in
 * the slot's marks, switches that card off and copies its record to the spare. RevertReplacements
 * acts on those marks alone, so it needs no file.
 */
#include "project/replacements.h"

#include "platform/files.h"
#include "project/card_record_fields.h"
#include "project/config_field.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/unit_status.h"

#include <QBuffer>
#include <QFile>
#include <QList>
#include <cstring>
#include <optional>

namespace project {
namespace {

constexpr uint8_t kFmProgramCard = 0x80;
constexpr uint8_t kRfOff = 0x10;
constexpr uint8_t kIsSpare = 0x40;
constexpr uint8_t kProgramOff = 0x80;

uint8_t& ProgramFlag(CardRecord& card, int k) {
    return card.byte(card_field::kFmProgram, Channel::A, k);
}

// If two units share an address, the first one wins; kMaxUnits caps the search whatever the
// header's unitCount says.
std::optional<int> UnitWithAddress(int address) {
    for (int u = 0; u < Header().unitCount && u < kMaxUnits; ++u)
        if (Header().busAddress[u] == address) return u;
    return std::nullopt;
}

// Taking nine characters at most keeps the value within int. Spaces around the digits are
// accepted; an empty field or trailing letters give nullopt.
std::optional<int> Number(const QByteArray& field) {
    bool ok = false;
    const int value = field.left(9).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

void Apply(int uF, int sF, int uS, int sS) {
    CardRecord& failed = Card(uF, sF);
    CardRecord& spare = Card(uS, sS);
    CardRecord& f = failed;
    CardRecord& s = spare;
    const bool fm = failed.cardType == kFmProgramCard;

    // The members are references, so these assignments land in the status block. The flags must be
    // saved before the off bits are set, or a revert would bring the card back switched off.
    ReplacementMarks mf = Marks(uF, sF);
    mf.replacedByPartner = 1;
    mf.partnerUnit = uint8_t(uS);
    mf.partnerSlot = uint8_t(sS);
    mf.savedFlagsA = f.byte(card_field::kChannelFlags);
    mf.savedFlagsB = f.byte(card_field::kChannelFlags, Channel::B);
    if (fm)
        for (int k = 0; k < 8; ++k)
            mf.savedProgramFlags[k] = ProgramFlag(failed, k);

    f.byte(card_field::kChannelFlags) |= kRfOff;
    f.byte(card_field::kChannelFlags, Channel::B) |= kRfOff;
    if (fm) {
        f.byte(card_field::kFmChannelProgramFlags) |= kProgramOff;
        f.byte(card_field::kFmChannelProgramFlags, Channel::B) |= kProgramOff;
        for (int k = 0; k < 8; ++k)
            ProgramFlag(failed, k) |= kProgramOff;
    }

    ReplacementMarks ms = Marks(uS, sS);
    ms.replacingPartner = 1;
    ms.partnerUnit = uint8_t(uF);
    ms.partnerSlot = uint8_t(sF);

    // The failed card is already off here, so the spare inherits the off bits and they are cleared
    // below. Flags 0x02, for example, are saved, become 0x12 on both cards, then 0x52 on the spare
    // and at last 0x42.
    if (&spare != &failed) s = f;
    // The level below rises by 3 only from values under 29: 28 becomes 31, 29 stays.
    s.byte(card_field::kChannelFlags) |= kIsSpare;
    s.byte(card_field::kChannelFlags, Channel::B) |= kIsSpare;
    // A failed card that was itself a spare does not count again.
    if (!(f.byte(card_field::kChannelFlags) & kIsSpare) && s.byte(card_field::kLevels) < 29)
        s.byte(card_field::kLevels) += 3;

    s.byte(card_field::kChannelFlags) &= uint8_t(~kRfOff);
    s.byte(card_field::kChannelFlags, Channel::B) &= uint8_t(~kRfOff);
    if (spare.cardType == kFmProgramCard) {
        s.byte(card_field::kFmChannelProgramFlags) &= uint8_t(~kProgramOff);
        s.byte(card_field::kFmChannelProgramFlags, Channel::B) &= uint8_t(~kProgramOff);
        for (int k = 0; k < 8; ++k)
            ProgramFlag(spare, k) &= uint8_t(~kProgramOff);
    }
    // The spare runs as the failed card ran: what was off stays off.
    if (mf.savedFlagsA & kRfOff) s.byte(card_field::kChannelFlags) |= kRfOff;
    // The saved flags decide, because the failed card's own bits were forced on above. With 0x12
    // saved, the spare goes from 0x42 back to 0x52.
    if (mf.savedFlagsB & kRfOff) s.byte(card_field::kChannelFlags, Channel::B) |= kRfOff;
    if (spare.cardType == kFmProgramCard)
        for (int k = 0; k < 8; ++k)
            if (mf.savedProgramFlags[k] & kProgramOff) ProgramFlag(spare, k) |= kProgramOff;
}

} // namespace

// The result refers to the live status entry, so writing through a local copy of it changes the
// unit's status.
ReplacementMarks Marks(int unit, int slot) {
    unit_status::SlotReplacement& r = unit_status::Replacement(unit, slot);
    return {r.replacedByPartner, r.replacingPartner, r.partnerUnit,      r.partnerSlot,
            r.savedFlagsA,       r.savedFlagsB,      r.savedProgramFlags};
}

void ApplyReplaceStatusFile() {
    const QString dir = platform::ResolveCaseInsensitive(
        platform::ResolveCaseInsensitive(programDirectory, QStringLiteral("BC_Import")),
        QStringLiteral("tmp"));
    QBuffer file;
    if (!OpenSettingsFile(platform::ResolveCaseInsensitive(dir, QStringLiteral("replace_status.txt")), file))
        return;
    while (!file.atEnd()) {
        QByteArray line = file.readLine(256);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // Fields past the fifth are dropped. "Card,3,2,5,8" replaces slot 2 at address 3 by slot 8
        // at address 5, passed on as slot indexes 1 and 7.
        const QList<QByteArray> fields = line.split(',').mid(0, 5);
        if (fields.size() < 5 || fields[0].left(9) != "Card") continue;
        const auto a = Number(fields[1]), slotA = Number(fields[2]), b = Number(fields[3]),
                   slotB = Number(fields[4]);
        if (!a || !slotA || !b || !slotB) continue;
        if (*slotA < 1 || *slotA > kSlotsPerUnit || *slotB < 1 || *slotB > kSlotsPerUnit) continue;
        const auto uF = UnitWithAddress(*a), uS = UnitWithAddress(*b);
        if (!uF || !uS) continue;
        Apply(*uF, *slotA - 1, *uS, *slotB - 1);
    }
    // Set even when no line was accepted; a file that cannot be opened leaves the flag as it was.
    replacementsApplied = 1;
}

void RevertReplacements() {
    for (int u = 0; u < Header().unitCount && u < kMaxUnits; ++u) {
        for (int slot = 0; slot < SlotsOfUnitType(Unit(u).unitType); ++slot) {
            CardRecord& card = Card(u, slot);
            CardRecord& c = card;
            const bool fm = card.cardType == kFmProgramCard;
            ReplacementMarks m = Marks(u, slot);
            // Comes before the spare's branch: a slot with both marks gets its saved flags back
            // first and still ends switched off.
            if (m.replacedByPartner) {
                c.byte(card_field::kChannelFlags) = m.savedFlagsA;
                c.byte(card_field::kChannelFlags, Channel::B) = m.savedFlagsB;
                m.replacedByPartner = 0;
                if (fm) {
                    c.byte(card_field::kFmChannelProgramFlags) = m.savedProgramFlags[0];
                    c.byte(card_field::kFmChannelProgramFlags, Channel::B) = m.savedProgramFlags[1];
                    for (int k = 0; k < 8; ++k)
                        ProgramFlag(card, k) = m.savedProgramFlags[k];
                }
            }
            // A spare is just switched off; the copied parameters and the spare mark stay in its
            // record.
            if (m.replacingPartner) {
                c.byte(card_field::kChannelFlags) |= kRfOff;
                c.byte(card_field::kChannelFlags, Channel::B) |= kRfOff;
                m.replacingPartner = 0;
                if (fm) {
                    c.byte(card_field::kFmChannelProgramFlags) |= kProgramOff;
                    c.byte(card_field::kFmChannelProgramFlags, Channel::B) |= kProgramOff;
                    for (int k = 0; k < 8; ++k)
                        ProgramFlag(card, k) |= kProgramOff;
                }
            }
        }
    }
    replacementsApplied = 0;
}

} // namespace project
