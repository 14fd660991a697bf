// Reading and programming in the unit overview: one unit, its card types, or
// the whole head-end.
#include "unit/q_system_dlg.h"

#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "link/telegram.h"
#include "link/transport.h"
#include "link/unit_ident.h"
#include "platform/messagebox.h"
#include "project/card_catalogue.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/card_texts.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/unit_program_list.h"
#include "project/unit_status.h"
#include "unit/q_system_prog_dlg.h"
#include "widgets/ask_project_password.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <cstring>

using namespace project;
namespace field = project::card_field;
using namespace project::unit_status;

namespace {

// Planned types whose two program names readOneSlot puts back after clearing the record. A type
// outside this list loses both names on a read unless kKeepNamesByMode covers it.
constexpr TypeSet kKeepNames{{0x4A, 0x4D}, {0x52, 0x54}, 0x56, 0x58,         0x5B,         0x5C, 0x69,
                             0x6A,         {0x6D, 0x6F}, 0x7A, {0x90, 0x94}, {0x9A, 0x9C}, 0xA0, 0xA1,
                             0xCC,         0xCD,         0xD0, 0xD4,         0xD5,         0xD7, 0xD8,
                             0xDA,         {0xDE, 0xE1}, 0xE3, 0xE7};
// For these types the plan decides: the names stay when the low four bits of header byte 72 in the
// extended record are not zero. A byte of 0x13 keeps them, 0x10 does not.
constexpr TypeSet kKeepNamesByMode{0xC4, 0xF8, 0xFA, 0xFC};
constexpr TypeSet kKeepStreamNames = TypeSet{0x58} | kRoutingTypes;
// One card of these types in the unit is enough to make ProgramUnit advise the whole-system run
// when the cable NIT is built from the cards.
constexpr TypeSet kCableNitTypes = kQamFamilyTypes | kKxpTypes;
// Types above 0x60 that do not set nitUnsupportedSeen in ProgramSystem, so they do not lead to the
// question about the age of the satellite database.
constexpr TypeSet kNoNetworkCheck{0x66,         {0x68, 0x6C}, {0x80, 0x84}, 0xA2, 0xC4,
                                  {0xC6, 0xCE}, {0xD1, 0xE7}, 0xFB,         0xFC};

// Asked when a card does not answer. Yes goes on with the next slot; No leaves the loop or ends
// the run, depending on the caller.
const QString kNotAddressable = QStringLiteral("This card is not addressable!\n\nContinue?");

// Slots count from 0 in the code and from 1 for the user: slot 0 becomes "1. Plug-in card".
QString CardCaption(int slot) {
    return QString::number(slot + 1) + QStringLiteral(". Plug-in card");
}

bool Ask(const QString& text, const QString& title) {
    return platform::MessageBox(text, title, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
           platform::IDYES;
}

uint8_t Address(int unit) {
    return Header().busAddress[unit];
}

// The project builds a cable NIT from what the cards receive.
bool CableNitFromCards() {
    // Bit 0 must be set and bit 3 clear: of the values 0x01 and 0x09 only the first passes.
    return (Header().nitOptions & 0x01) && !(Header().nitOptions & 0x08);
}

} // namespace

// Asks the base unit for its version and device code and sets identifiedSlotCount and
// progressFactor, on which the slot loops of the callers depend. With 255 it takes the current
// unit, may change the plan and switches the layout; with a unit number it does neither and asks
// nothing about lost cards. Returns 0 when a telegram fails, the user declines or the device is
// unknown. An external unit returns 1 at once and leaves both values as they were.
int Q_SystemDlg::IdentifyUnit(int arg) {
    const int unit = arg == 255 ? currentUnit : arg;
    BaseUnitRecord& u = Unit(unit);
    if (u.unitType == kUnitTypeExternal) return 1;
    // Must be tested before the next telegram, which is handed the same version buffer. A first
    // byte above a blank shows that a version text is already there.
    if (g_project.unitIdent[unit].firmwareVersion[0] > 0x20) bus::SetFastFirstWait();
    if (bus::SendTelegram(0x42, unit, 0, g_project.unitIdent[unit].firmwareVersion, Address(unit)) !=
        bus::kResultOk)
        return 0;
    ShowUnitVersion(unit);
    uint8_t device[2] = {};
    if (bus::SendTelegram(0x40, unit, 0, device, Address(unit)) != bus::kResultOk) return 0;
    // The high byte comes first: the bytes 0x60 and 0x04 give 0x6004.
    const int code = device[0] << 8 | device[1];
    // Kept before the switch overwrites the count, because the old number of slots tells whether
    // the device found has fewer places than the plan shows.
    const int shown = identifiedSlotCount;
    const bool window = arg == 255;
    // Sets the types from slot kept onwards to 0, then clears the records 5 to 7. With
    // followTypes, record k + 5 is cleared whole only if card k has a type up to 0x70; above that
    // its other bytes stay. The types go first, so with kept = 1 the cards 1 and 2 already read 0
    // and the records 6 and 7 are cleared in any case, while record 5 still depends on card 0.
    auto dropCards = [&](int kept, bool followTypes) {
        for (int s = kept; s < kSlotsPerUnit; ++s)
            u.cards[s].cardType = 0;
        for (int k = 0; k <= 2; ++k)
            if (!followTypes || u.cards[k].cardType <= 0x70)
                std::memset(&u.cards[k + 5], 0, sizeof(CardRecord));
    };
    const QString caption = QStringLiteral("Information");
    switch (code) {
    case 0x6001:
        // A refusal returns before anything is deleted and before the slot count changes, so plan
        // and window stay as they were.
        if (window && shown > 5) {
            if (!Ask(QStringLiteral(
                         "Device type \"Q-5 Serie\" identified!\n\nThe inputs of the cards 6-8 will be "
                         "deleted!\n\nContinue?"),
                     caption))
                return 0;
            dropCards(5, true);
            setLayoutForType(kUnitTypeQ5, false);
        }
        // The callers show (s + 1) * progressFactor * 10 as progress, so the factor follows the
        // slot count: 5 slots with factor 2 end at 100, 8 slots with factor 1 at 80.
        identifiedSlotCount = 5;
        progressFactor = 2;
        return 1;
    case 0x6004:
    case 0x6005:
        if (window) {
            // Going up to eight slots deletes nothing, so the user is told and not asked.
            if (shown != 8)
                platform::MessageBox(
                    code == 0x6004 ? QStringLiteral("W16 identified!\n\nThe cards 6-8 will be enabled!")
                                   : QStringLiteral("Q-8 identified!\n\nThe cards 6-8 will be enabled!"),
                    caption, platform::MB_OK | platform::MB_ICONINFORMATION);
            setLayoutForType(code == 0x6004 ? kUnitTypeW16 : kUnitTypeQ8, false);
        }
        identifiedSlotCount = 8;
        progressFactor = 1;
        return 1;
    case 0x6006:
        if (window && shown > 2) {
            if (!Ask(QStringLiteral(
                         "Device type \"Q-2 twin\" identified!\n\nThe inputs of the cards 3-8 will be "
                         "deleted!\n\nContinue?"),
                     caption))
                return 0;
            // Here the records from slot 2 on are cleared whole, whatever types the first cards
            // have, unlike in dropCards.
            for (int s = 2; s < kSlotsPerUnit; ++s)
                std::memset(&u.cards[s], 0, sizeof(CardRecord));
            setLayoutForType(kUnitTypeQ2Twin, false);
        }
        identifiedSlotCount = 2;
        progressFactor = 5;
        return 1;
    case 0x6008:
        if (window && shown > 1) {
            if (!Ask(QStringLiteral("Device type \"P1\" identified!\n\nThe inputs of the cards 2-8 will be "
                                    "deleted!\n\nContinue?"),
                     caption))
                return 0;
            dropCards(1, true);
            setLayoutForType(kUnitTypeP1, false);
        }
        identifiedSlotCount = 1;
        progressFactor = 3;
        return 1;
    default:
        // No slots: a loop over identifiedSlotCount then does nothing until a known device is
        // identified.
        identifiedSlotCount = 0;
        progressFactor = 13;
        platform::MessageBox(QStringLiteral("The connected device is incompatible!"), caption,
                             platform::MB_OK | platform::MB_ICONERROR);
        return 0;
    }
}

// Takes just type and subtype from each card, bytes 0 and 13 of the 0xA0 reply, and leaves the
// rest of the planned record alone. ReadUnit is the one that replaces whole records.
void Q_SystemDlg::OnReadCardTypes() {
    const Busy busy(*this);
    const bus::UserRun run;
    setStatus(QStringLiteral("Reading types of all plug-in cards..."));
    setProgress(2);
    const int unit = currentUnit;
    auto end = [&] { endRun(run); };
    if (IdentifyUnit(255)) {
        progressStep_ = 2 * progressFactor;
        setProgress(5);
        for (int s = 0; s < identifiedSlotCount; ++s) {
            CardRecord& card = Card(unit, s);
            if (card.cardType == 1 || card.cardType == 0x67) continue;
            // A slot replaced by its partner is not asked over the bus; just the progress moves
            // on, and the planned type stays.
            if (Replacement(unit, s).replacedByPartner) {
                stepSlotProgress(s);
                continue;
            }
            setProgress((s + 1) * progressFactor * 10);
            uint8_t image[bus::kTransferBlock] = {};
            const int result = bus::SendTelegram(0xA0, unit, s, image, Address(unit));
            if (result == bus::kResultOk) {
                card.cardType = image[0];
                card.cardSubtype = image[13];
            } else if (result == bus::kResultNoCard) {
                // A silent card loses its planned type here, whereas readUnitStatus merely marks
                // it as not read. After No the loop ends, but the rows are still refreshed with
                // what was read so far.
                card.cardType = 0;
                card.cardSubtype = 0;
                if (!Ask(kNotAddressable, CardCaption(s))) break;
            } else {
                end();
                return;
            }
        }
        SelectCardTypes();
        for (int r = 0; r < identifiedSlotCount; ++r) {
            ApplyCardTypeSelection(r);
            FillChannelCombos(r);
        }
        RefreshRows();
        RefreshAllRowStatus();
        Q_EMIT projectChanged();
    }
    end();
}

void Q_SystemDlg::OnReadSystem() {
    const Busy busy(*this);
    const bus::UserRun run;
    // The walk below reaches just the units entered in the project. With none or one entered, the
    // list may be incomplete, hence the question.
    if (Header().unitCount < 2 &&
        !Ask(QStringLiteral(
                 "Are all bus addresses of the connected\nBase-units in the design deposited?\n\n(see "
                 "'Design --> Edit the bus addresses')"),
             QStringLiteral("Information")))
        return;
    // ReadUnit works on currentUnit, so the loop moves it from unit to unit and the user's choice
    // has to be put back afterwards.
    const int remembered = currentUnit;
    const int units = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    for (int unit = 0; unit < units; ++unit) {
        if (Unit(unit).unitType == kUnitTypeExternal) continue;
        currentUnit = unit;
        ShowUnit();
        // repaint draws at once; a queued update would wait while ReadUnit keeps the thread busy.
        repaint();
        ReadUnit();
        // ReadUnit reports no result, so a unit that fails does not stop the walk; a cancelled run
        // does.
        if (run.Cancelled()) break;
    }
    currentUnit = remembered;
    ShowUnit();
    endRun(run);
}

// Identifies the current unit, reads its remote supply and satellite databases, then replaces the
// record of each slot through readOneSlot. The rows are rebuilt at the end from the project, not
// while the slots are being read.
void Q_SystemDlg::ReadUnit() {
    const Busy busy(*this);
    const bus::UserRun run;
    setStatus(QStringLiteral("Reading all plug-in cards..."));
    setProgress(2);
    progressStep_ = 1;
    const int unit = currentUnit;
    auto end = [&] { endRun(run); };
    if (!IdentifyUnit(255)) return end();
    setProgress(5);
    if (!bus::TransferRemoteSupply(0x50, unit, true)) return end();
    // Has to come before the slot loop, because readOneSlot fills in program names from the
    // satellite database.
    LoadUnitSatelliteDatabases(unit);

    for (int s = 0; s < identifiedSlotCount; ++s) {
        const int result = readOneSlot(s);
        if (result == 2) break;        // the user stopped at a silent card
        if (result == 3) return end(); // a transport failure ends the run
    }

    // Also reached when the user stopped at a silent card, so the window shows the slots read up
    // to there. A transport failure has already returned above.
    AdviseFirmwareUpdate(unit, 0, false);
    SelectCardTypes();
    ApplyAllRowCardTypes();
    for (int r = 0; r < identifiedSlotCount; ++r)
        FillChannelCombos(r);
    RefreshRows();
    Q_EMIT projectChanged();
    RefreshAllRowStatus();
    end();
}

// 0 next slot, 2 leave the loop, 3 end the run.
int Q_SystemDlg::readOneSlot(int s) {
    const int unit = currentUnit;
    CardRecord& card = Card(unit, s);
    uint8_t* b = card.bytes();
    const uint8_t t = card.cardType;
    if (t == 1 || t == 0x67) return 0;
    if (Replacement(unit, s).replacedByPartner) {
        stepSlotProgress(s);
        return 0;
    }
    // The planned record stays until the card has answered.
    const CardRecord planned = card;
    // Judged by the planned type and the planned extended record, before the read can change them.
    const bool modeKeeps = kKeepNamesByMode.Has(t) && (Extended(unit, s).header[72] & 0x0F) != 0;
    const bool keepNames = kKeepNames.Has(t) || modeKeeps;
    // Clears the record so that no byte of the old plan is left where the card sends nothing. The
    // names to be kept are then copied back from planned, not from the cleared card.
    std::memset(b, 0, 1598);
    // The routing cards keep their stream names whether or not they keep
    // their program names.
    for (const Channel ch : {Channel::A, Channel::B}) {
        if (keepNames)
            std::memcpy(card.text(field::kProgramName, ch), planned.text(field::kProgramName, ch), 21);
        // Nine names of 21 bytes, 189 bytes for each channel.
        if (kKeepStreamNames.Has(t))
            std::memcpy(card.text(field::kServiceNames, ch), planned.text(field::kServiceNames, ch), 9 * 21);
    }
    const int result = bus::SendTelegram(0x00, unit, s, nullptr, Address(unit));
    if (result != bus::kResultOk) {
        // The record was cleared before the telegram, so any failure has to bring the whole plan
        // back, whether the card is silent or the transport failed.
        card = planned;
        if (result != bus::kResultNoCard) return 3;
        // Silence is expected in a slot planned as unknown, so the user is not asked about it.
        if (t == 0) {
            setProgress((s + 1) * progressFactor * 10);
            return 0;
        }
        return Ask(kNotAddressable, CardCaption(s)) ? 0 : 2;
    }
    SetSlotRead(unit, s, true, card.byte(field::kCardSubtype));
    // The four-channel modulator reports only the levels of its information
    // block; its sound-carrier pairs are the installer's and stay.
    if (t == 0x58 && card.cardType == 0x58)
        for (const int pair : {field::kCardInfoBlock + 1, field::kCardInfoBlock + 6})
            std::memcpy(b + pair, planned.bytes() + pair, 4);

    // From here on the type found in the rack decides, not the planned type t; the two differ when
    // another card is plugged in.
    const uint8_t read = card.cardType;
    // A failed step gives up this slot alone: the record keeps what has arrived, the names below
    // are not looked up, and the run goes on with the next slot.
    if (!readCardSteps(s)) return 0;

    // GetChannelGridIndex and TakeProgramNameFromSatDatabase are given no slot, so the current
    // slot must be set before they are called.
    currentSlot = s;
    constexpr TypeSet kFmLabels{0x51, 0x52, 0x54, 0x80, {0x82, 0x84}, 0xA2, {0xDA, 0xDD}};
    if (read < 0x60 || (read >= 0x80 && read <= 0x84) || read == 0xA2 || read == 0xC4 ||
        (read >= 0xD9 && read <= 0xDF)) {
        // The third argument is the output, 0 to 3, and the last one is 0 in the first three
        // branches and 1 in the final one. Two outputs are named here, four for type 0x58.
        GetChannelName(unit, s, 0, 0);
        GetChannelName(unit, s, 1, 0);
        if (read == 0x58) {
            GetChannelName(unit, s, 2, 0);
            GetChannelName(unit, s, 3, 0);
        }
        // Written after the lookups, because "FM" has to replace whatever label they left in the
        // two fields.
        if (kFmLabels.Has(read)) {
            std::strcpy(card.outputChannel, "FM");
            std::strcpy(card.outputChannelB, "FM");
        }
    } else if (read == 0x66 || (read >= 0x68 && read <= 0x6C) || (read >= 0xD1 && read <= 0xD8) ||
               (read >= 0xE0 && read <= 0xE7)) {
        // One output for these types, a second for 0xE4 and 0xE5. Type 0x66 ends with "FM" on its
        // first label.
        GetChannelName(unit, s, 0, 0);
        if (read == 0xE4 || read == 0xE5) GetChannelName(unit, s, 1, 0);
        if (read == 0x66) std::strcpy(card.outputChannel, "FM");
    } else if (read >= 0xC6 && read <= 0xCE) {
        GetChannelName(unit, s, 0, 0);
        GetChannelName(unit, s, 1, 0);
        // 0xCA to 0xCD have two outputs, their neighbours four: 0xC9 and 0xCE name outputs 2 and 3
        // as well, 0xCA does not.
        if (read < 0xCA || read > 0xCD) {
            GetChannelName(unit, s, 2, 0);
            GetChannelName(unit, s, 3, 0);
        }
    } else {
        GetChannelName(unit, s, 0, 1);
        GetChannelName(unit, s, 1, 1);
        // Of these types, 0x98 to 0x9C take one grid index and two outputs. 0x95 to 0x97, 0xC0 and
        // 0xC3 take a second grid index and the outputs 2 and 3 as well.
        if ((read >= 0x95 && read <= 0x9C) || read == 0xC0 || read == 0xC3) {
            GetChannelGridIndex(0);
            if (read <= 0x97 || read == 0xC0 || read == 0xC3) {
                GetChannelGridIndex(2);
                GetChannelName(unit, s, 2, 1);
                GetChannelName(unit, s, 3, 1);
            }
        }
    }

    // Tested against the type read, while kKeepNames was tested against the planned one, and the
    // lists differ. With plan and card both 0x80, the names are cleared and not looked up; with
    // both 0xCC, they are kept and then looked up too.
    constexpr TypeSet kNamesNotTaken{{0x4A, 0x4D}, {0x52, 0x54}, 0x56, 0x58, 0x5B, 0x5C,         0x69,
                                     0x6A,         0x6D,         0x7A, 0x80, 0x84, {0x90, 0x94}, 0xA0,
                                     0xA1,         0xD0,         0xD4, 0xD5, 0xD7, 0xD8,         0xDA,
                                     0xDC,         {0xDE, 0xE1}, 0xE3, 0xE7};
    if (!kNamesNotTaken.Has(read)) {
        // Types up to 0x5F are looked up as 0, those from 0x60 on as 1.
        const int digital = read > 0x5F ? 1 : 0;
        TakeProgramNameFromSatDatabase(0, digital);
        if (read == 0x50 || read == 0x51 || read == 0x55 || read == 0x57 || read > 0x6F)
            TakeProgramNameFromSatDatabase(1, digital);
        if ((read >= 0x95 && read <= 0x97) || (read >= 0xC0 && read <= 0xC3)) {
            TakeProgramNameFromSatDatabase(2, 1);
            TakeProgramNameFromSatDatabase(3, 1);
        }
        // Must follow the name lookups above: it finds its database entry by the program names in
        // the record.
        TakeStreamNamesFromDatabase(s);
    }
    setProgress((s + 1) * progressFactor * 10);
    return 0;
}

// Works in passes: the plan is checked without bus traffic, the installed cards are compared with
// it, and only then are the marked cards written and their status read back. The questions of the
// first two passes are therefore settled before the first card is programmed.
void Q_SystemDlg::ProgramUnit() {
    const Busy busy(*this);
    const bus::UserRun run;
    const int unit = currentUnit;
    auto end = [&] { endRun(run); };
    bool cableNitCard = false;
    for (int s = 0; s < kSlotsPerUnit; ++s) {
        const CardRecord& card = Card(unit, s);
        const uint8_t t = card.cardType;
        if (kPasswordTypes.Has(t) && !AskProjectPassword(this)) return end();
        // An output switched off by bit 4 of the channel flags needs no channel, nor do empty
        // slots, type 1 and the types that have no output channel.
        if (t > 1 && !kWithoutOutputChannelTypes.Has(t) && !(card.channelFlagsA & 0x10) &&
            card.outputChannel[0] == 0) {
            platform::MessageBox(QStringLiteral("Please asign every plug-in card an output channel!"),
                                 QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONWARNING);
            return end();
        }
    }
    // The marks start as true for the slots in use; the comparison with the installed cards only
    // takes marks away.
    std::array<bool, kSlotsPerUnit> selected{};
    for (int s = 0; s < identifiedSlotCount; ++s) {
        selected[size_t(s)] = true;
        cableNitCard = cableNitCard || kCableNitTypes.Has(Card(unit, s).cardType);
    }
    // Yes stops the run here, the reverse of the "Continue?" questions in this function.
    if ((Header().nitOptions & 0x01) && !(Header().nitOptions & 0x08) && cableNitCard &&
        Ask(QStringLiteral(
                "You want to program this unit with the option 'Generate CABLE-NIT'\nThat needs actual "
                "parameters in the database .\n\nIt is strongly recommended, to cancel this function now "
                "and \nto programm this unit via the function 'Program system'!\n\n\tAbort this function "
                "now?"),
            QStringLiteral("Wrong settings of the netwok parameters are possible!")))
        return end();

    setStatus(QStringLiteral("Checking the installed plug-in cards..."));
    setProgress(2);
    progressStep_ = 1;
    // Identifying with 255 may offer to delete planned cards that the device has no room for; if
    // the user refuses, nothing is programmed. The supply code is 0x51 here and 0x50 when reading.
    if (!IdentifyUnit(255) || !bus::TransferRemoteSupply(0x51, unit, true)) return end();
    progressStep_ = progressFactor;
    setProgress(5);

    for (int s = 0; s < identifiedSlotCount; ++s) {
        CardRecord& card = Card(unit, s);
        const uint8_t t = card.cardType;
        if (t <= 1 || t == 0x67) {
            selected[size_t(s)] = false;
            continue;
        }
        uint8_t image[bus::kTransferBlock] = {};
        const int result = bus::SendTelegram(0xA0, unit, s, image, Address(unit));
        if (result == bus::kResultNoCard) {
            selected[size_t(s)] = false;
            if (!Ask(kNotAddressable, CardCaption(s))) return end();
            StepProgressUpTo(100);
            continue;
        }
        if (result != bus::kResultOk) return end();
        bus::WaitInterruptible(500);
        setProgress((s + 1) * progressFactor * 10);
        // Compares the catalogue entries and not the raw bytes, so two pairs of type and subtype
        // that lead to the same entry count as equal.
        if (FindCardTypeIndex(image[0], image[13]) != FindCardTypeIndex(t, card.cardSubtype)) {
            selected[size_t(s)] = false;
            if (!Ask(QStringLiteral(
                         "The selected card type and the installed card type are not equal!\n\nContinue "
                         "with the other cards?"),
                     CardCaption(s)))
                return end();
            continue;
        }
        const bool switchOffTypes =
            t == 0x42 || t == 0x43 || t == 0x4A || (t == 0x4B && card.cardSubtype == '8');
        // Byte 12 of the reply is the card version: 0xA1 is refused, 0xA2 passes. The version
        // matters only if the plan switches the output off, so an older card with its output on is
        // still programmed.
        if (switchOffTypes && image[12] < 0xA2 && (card.channelFlagsA & 0x10)) {
            selected[size_t(s)] = false;
            if (!Ask(QStringLiteral(
                         "The 'switch off' of the Output channel is only\nsupported on card version 2.20 "
                         "or higher!\n\nContinue with the other cards?"),
                     CardCaption(s) + QStringLiteral(" not programmed!")))
                return end();
        } else if (t == 0x60 && image[12] < 0x91 && (card.channelFlagsA & 0x30)) {
            // For type 0x60 either of the flag bits 4 and 5 is enough, and the limit is 0x91.
            selected[size_t(s)] = false;
            if (!Ask(QStringLiteral(
                         "The 'switch off' of the Output channel and\nthe switching of the spectrum are "
                         "only\n supported on the card version 1.10 or higher!\n\nContinue with the other "
                         "cards?"),
                     CardCaption(s) + QStringLiteral(" not programmed!")))
                return end();
        }
    }

    setStatus(QStringLiteral("Programming all plug-in cards..."));
    setProgress(2);
    for (int s = 0; s < identifiedSlotCount; ++s) {
        if (!selected[size_t(s)]) continue;
        // A failure ends the run at once, without the status pass; cards written before it are not
        // set back.
        if (!programOneSlot(s, true)) return end();
    }
    Q_EMIT projectChanged();
    setProgress(5);
    setStatus(QStringLiteral("All plug-in cards are restarted..."));
    // The restarting cards need this pause before readUnitStatus asks them for their state.
    bus::WaitInterruptible(4000);
    readUnitStatus();
    end();
}

// Reads the state of every card of the current unit after programming.
void Q_SystemDlg::readUnitStatus() {
    const int unit = currentUnit;
    setStatus(QStringLiteral("Reading the card status..."));
    setProgress(10);
    inputWaits_ = 0;
    // Passing the unit number instead of 255 avoids questions and layout changes. If it fails, the
    // rows are still refreshed below.
    if (IdentifyUnit(unit)) {
        progressStep_ = 2 * progressFactor;
        setProgress(20);
        for (int s = 0; s < identifiedSlotCount; ++s) {
            CardRecord& card = Card(unit, s);
            if (card.cardType == 0 || card.cardType == 1 || card.cardType == 0x67) continue;
            setProgress((s + 1) * progressFactor * 10);
            uint8_t image[bus::kTransferBlock] = {};
            const int result = bus::SendTelegram(0xA0, unit, s, image, Address(unit));
            if (result == bus::kResultNoCard) {
                // A silent card is marked, not wiped from the plan.
                SetSlotRead(unit, s, false, 0);
                if (!Ask(kNotAddressable, CardCaption(s))) break;
                continue;
            }
            if (result != bus::kResultOk) break;
            SetSlotRead(unit, s, true, image[13]);
            card.cardType = image[0];
            card.cardSubtype = image[13];
            const uint8_t t = card.cardType;
            // Other types are done after the 0xA0 reply; these are also asked for their identity
            // and their status.
            if (((t >= 0x50 && t <= 0x58) || t == 0x5B || t == 0x5C || t == 0x62 || t >= 0x70)) {
                if (bus::SendTelegram(0xE6, unit, s, &g_project.unitIdent[unit].cards[s].cardType,
                                      Address(unit)) != bus::kResultOk)
                    continue;
                stepSlotProgress(s);
                if (bus::ReadCardStatus(unit, s, false) != bus::kResultOk) continue;
                waitForInputs(unit, s);
                // False leaves the configuration mode alone, since this pass does not belong to a
                // head-end run.
                readStreamCardStatus(unit, s, false);
            }
        }
    }
    SelectCardTypes();
    ApplyAllRowCardTypes();
    RefreshAllRowStatus();
    setProgress(0);
    setStatus(QString());
}

void Q_SystemDlg::OnProgramSystem() {
    // Declared outside the inner block because endRun still asks it for a cancellation after the
    // busy state has ended.
    const bus::UserRun run;
    {
        const Busy busy(*this);
        // A run the user cancelled was not judged: the line below says why it ended.
        if (!ProgramSystem(255) && !run.Cancelled())
            platform::MessageBox(
                QStringLiteral("Not all plug-in cards could programmed without any error! n\nPlease "
                               "check the device configuration \nand retry the programming operation!"),
                QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONWARNING);
    }
    endRun(run);
}

// Clears the progress and leaves a line about the cancellation if the user stopped the run;
// otherwise the status line is emptied.
void Q_SystemDlg::endRun(const bus::UserRun& run) {
    setProgress(0);
    setStatus(run.Cancelled() ? bus::CancelledRunLine() : QString());
}

// Programs the units of the project except external ones and skipUnit; 255 skips none. The whole
// plan is checked first, then the installed cards of every unit, so that a refusal comes before
// the programming loop starts. Returns 1 when the run got to its end and 0 on any earlier exit.
int Q_SystemDlg::ProgramSystem(int skipUnit) {
    const int units = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    ProgramMarks programCard{};
    bool digital = false;
    for (int u = 0; u < units; ++u) {
        if (Unit(u).unitType == kUnitTypeExternal) continue;
        // No unit has been identified yet, so the slot count comes from the planned unit type.
        for (int s = 0; s < SlotsOfUnitType(Unit(u).unitType); ++s) {
            const CardRecord& card = Card(u, s);
            const uint8_t t = card.cardType;
            programCard[size_t(u)][size_t(s)] = true;
            digital = digital || t >= 0x70;
            if (kPasswordTypes.Has(t) && !AskProjectPassword(this)) return 0;
            if (t > 1 && !kWithoutOutputChannelTypes.Has(t) && !(card.channelFlagsA & 0x10) &&
                card.outputChannel[0] == 0) {
                platform::MessageBox(QStringLiteral("Please asign every plug-in card an output channel!"),
                                     QStringLiteral("Information!"),
                                     platform::MB_OK | platform::MB_ICONWARNING);
                return 0;
            }
        }
    }
    int nitOnly = 0;
    if (digital) {
        // Shown once there is a card of type 0x70 or above. Its nitOnly choice later removes the
        // marks of cards outside kNitCardTypes.
        Q_SystemProgDlg choice(this);
        if (choice.exec() != QDialog::Accepted) return 0;
        nitOnly = choice.nitOnly;
    }

    // programOneSlot takes no unit, so the passes below move currentUnit. Each exit from here on
    // must call restore, or the window would stay on another unit; "return restore(), 0" does both
    // in one statement.
    const int shownUnit = currentUnit;
    auto restore = [&] { currentUnit = shownUnit; };
    bool specialVersionSeen = false;
    bool nitUnsupportedSeen = false;
    // Installed cards against the plan.
    for (int u = 0; u < units; ++u) {
        if (u == skipUnit) continue;
        progressStep_ = 1;
        setProgress(2);
        setStatus(QStringLiteral("Checking the installed plug-in cards of the %1. Unit...").arg(u + 1));
        setProgress(5);
        currentUnit = u;
        if (!IdentifyUnit(u)) return restore(), 0;
        // IdentifyUnit returns 1 for an external unit without sending anything, and this test
        // keeps the remote supply transfer from it too.
        if (Unit(u).unitType == kUnitTypeExternal) continue;
        if (!bus::TransferRemoteSupply(0x51, u, true)) return restore(), 0;
        for (int s = 0; s < identifiedSlotCount; ++s) {
            CardRecord& card = Card(u, s);
            const uint8_t t = card.cardType;
            bool& mark = programCard[size_t(u)][size_t(s)];
            // A mark removed here also keeps the card out of the programming and status passes.
            if (t == 0 || t == 1 || t == 0x67 || (nitOnly && !kNitCardTypes.Has(t))) {
                mark = false;
                continue;
            }
            const QString caption = QStringLiteral("%1. Unit / ").arg(u + 1) + CardCaption(s);
            uint8_t image[bus::kTransferBlock] = {};
            const int result = bus::SendTelegram(0xA0, u, s, image, Address(u));
            if (result == bus::kResultNoCard) {
                mark = false;
                if (!Ask(kNotAddressable, caption)) return restore(), 0;
                StepProgressUpTo(100);
                continue;
            }
            if (result != bus::kResultOk) return restore(), 0;
            bus::WaitInterruptible(500);
            setProgress((s + 1) * progressFactor * 10);
            if (FindCardTypeIndex(image[0], image[13]) != FindCardTypeIndex(t, card.cardSubtype)) {
                mark = false;
                if (!Ask(
                        QStringLiteral("The selected card type and the installed card type are not equal!\n\n"
                                       "Continue with the other cards?"),
                        caption))
                    return restore(), 0;
                continue;
            }
            const bool switchOffTypes =
                t == 0x42 || t == 0x43 || t == 0x4A || (t == 0x4B && card.cardSubtype == '8');
            if (switchOffTypes && image[12] < 0xA2 && (card.channelFlagsA & 0x10)) {
                mark = false;
                if (!Ask(QStringLiteral(
                             "The 'switch off' of the Output channel is only\nsupported on card version "
                             "2.20 or higher!\n\nContinue with the other cards?"),
                         caption + QStringLiteral(" not programmed!")))
                    return restore(), 0;
            } else if (t == 0x60 && image[12] < 0x91 && (card.channelFlagsA & 0x30)) {
                mark = false;
                if (!Ask(QStringLiteral(
                             "The 'switch off' of the Output channel and\nthe switching of the spectrum "
                             "are only\n supported on the card version 1.10 or higher!\n\nContinue with "
                             "the other cards?"),
                         caption + QStringLiteral(" not programmed!")))
                    return restore(), 0;
            } else if (kNitCardTypes.Has(t)) {
                // The reply goes into the identification entry of the slot, from which cardVersion
                // is tested just below. A card silent at this point loses its mark without a
                // question.
                const int id =
                    bus::SendTelegram(0xE6, u, s, &g_project.unitIdent[u].cards[s].cardType, Address(u));
                if (id == bus::kResultNoCard)
                    mark = false;
                else if (id != bus::kResultOk)
                    return restore(), 0;
                else if (g_project.unitIdent[u].cards[s].cardVersion >= 0x50)
                    specialVersionSeen = true;
            } else if (t > 0x60 && !kNoNetworkCheck.Has(t)) {
                nitUnsupportedSeen = true;
            }
        }
    }

    // Both findings matter only when the NIT is built from the cards. No to either question ends
    // the run before the programming loop.
    if (CableNitFromCards()) {
        if (specialVersionSeen &&
            !Ask(QStringLiteral(
                     "There were plug-in cards with a special\nsoftware version detected!\n\nDoes the system "
                     "configuration and the satellite-\ndatabase match this software version?"),
                 QStringLiteral("Information to the card software!")))
            return restore(), 0;
        if (nitUnsupportedSeen &&
            !Ask(QStringLiteral(
                     "Some of the installed plug-in cards do not\nsupport the reading of network "
                     "information!\nFor these plug-in cards, the network information\nof the satellite "
                     "database will be taken!\n\nIs the satellite database up to date?"),
                 QStringLiteral("Updating of the network information!")))
            return restore(), 0;
    }
    if (!prepareNetworkInformation(units, skipUnit, programCard)) return restore(), 0;

    // Programming, unit by unit.
    for (int u = 0; u < units; ++u) {
        if (u == skipUnit || Unit(u).unitType == kUnitTypeExternal) continue;
        update(); // drawn while the next exchange waits
        setStatus(QStringLiteral("Programming all plug-in cards of the %1. Base-unit...").arg(u + 1));
        setProgress(2);
        currentUnit = u;
        // identifiedSlotCount and progressFactor hold the values of one unit at a time and still
        // belong to the last unit checked, so each pass identifies its unit again.
        if (!IdentifyUnit(u)) return restore(), 0;
        for (int s = 0; s < identifiedSlotCount; ++s) {
            if (!programCard[size_t(u)][size_t(s)]) continue;
            if (!programOneSlot(s, false)) return restore(), 0;
        }
    }
    // With several units no pause is made: the status pass starts with the unit programmed first,
    // which had time to restart while the others were written.
    if (units == 1) {
        setProgress(5);
        setStatus(QStringLiteral("The plug-in cards are restarted..."));
        bus::WaitInterruptible(4000);
    }

    // Status read-back.
    inputWaits_ = 0;
    for (int u = 0; u < units; ++u) {
        if (u == skipUnit || Unit(u).unitType == kUnitTypeExternal) continue;
        update();
        setStatus(QStringLiteral("Reading the status information of the %1. Base-unit...").arg(u + 1));
        setProgress(2);
        currentUnit = u;
        if (!IdentifyUnit(u)) return restore(), 0;
        for (int s = 0; s < identifiedSlotCount; ++s) {
            if (!programCard[size_t(u)][size_t(s)]) continue;
            setProgress((s + 1) * progressFactor * 10);
            CardRecord& card = Card(u, s);
            uint8_t image[bus::kTransferBlock] = {};
            const int result = bus::SendTelegram(0xA0, u, s, image, Address(u));
            if (result == bus::kResultNoCard) {
                // Unlike in readUnitStatus, the user is not asked about a silent card, and a card
                // that fails here does not change the result of the run.
                SetSlotRead(u, s, false, 0);
                continue;
            }
            if (result != bus::kResultOk) continue;
            SetSlotRead(u, s, true, image[13]);
            card.cardType = image[0];
            card.cardSubtype = image[13];
            const uint8_t t = card.cardType;
            // Narrower than in readUnitStatus: types 0x50 to 0x5C get no status read here.
            if ((t == 0x62 || t >= 0x70) &&
                bus::SendTelegram(0xE6, u, s, &g_project.unitIdent[u].cards[s].cardType, Address(u)) ==
                    bus::kResultOk) {
                // Stops one short of the mark of this slot: slot 0 with factor 2 may rise to 19,
                // and 20 is its full value.
                StepProgressUpTo((s + 1) * progressFactor * 10 - 1);
                if (bus::ReadCardStatus(u, s, false) == bus::kResultOk) {
                    waitForInputs(u, s);
                    readStreamCardStatus(u, s, true);
                }
            }
        }
    }
    restore();
    setProgress(0);
    setStatus(QString());
    // The count still belongs to the last unit identified. It is taken from the type of the
    // restored unit before the rows are filled, otherwise a unit with five slots could be shown
    // with eight.
    identifiedSlotCount = SlotsOfUnitType(Unit(currentUnit).unitType);
    SelectCardTypes();
    ApplyAllRowCardTypes();
    RefreshAllRowStatus();
    return 1;
}
