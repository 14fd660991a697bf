/*
 * Exchanges PID and filter lists and lock identifiers with these cards by sub-command. The type in
 * the card record picks the path: 0x75 trades two lists, the filter types enter configuration mode
 * and then run an ordered table of steps, and other types are done at once. Writing a filter type
 * ends in the network step, which either sends a closing sub-command with 0 or programs the
 * record, polls the card until it has identified its stream, and then sends the name and the
 * stream list. The first transfer that fails ends the chain.
 */
#include "link/card_chains_twin4.h"

#include "link/card_chains.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/record_io.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "platform/messagebox.h"
#include "project/card_record_fields.h"
#include "project/output_streams.h"
#include "project/project_state.h"

namespace bus {

namespace field = project::card_field;
using project::Card;

namespace {

void Say(const std::function<void(const QString&)>& text, const QString& what) {
    if (text) text(what);
}

// The whole record (0x03); an empty slot gets the dialogs' box.
bool ProgramRecord(int unit, int slot) {
    const int r = SendTelegram(0x03, unit, slot, nullptr, UnitAddress(unit));
    if (r == kResultNoCard)
        platform::MessageBox(QStringLiteral("The card is not addressable!"), QStringLiteral("Information!"),
                             platform::MB_OK | platform::MB_ICONWARNING);
    return r == kResultOk;
}

// Both callers test bit 0 of flagsA first, so identifiers the card does not mark as valid never
// replace those in the record.
void StoreLockIdsA(int unit, int slot, const Twin4LockIds& ids) {
    RecordSink to(unit, slot);
    to.Word(field::kLockTsIdA, ids.tsId);
    to.Word(field::kLockOnIdA, ids.onId);
}

} // namespace

bool IsTwin4Family(uint8_t t) {
    return t == 0x75 || IsTwin4FilterType(t);
}

bool IsTwin4FilterType(uint8_t t) {
    return t == 0x76 || t == 0xF4 || t == 0xF7;
}

// On a failed exchange `ids` keeps its old content, so the result has to be tested before the
// flags are used. The answer is copied out at once because the next sub-frame exchange works in
// the same buffer.
int QueryTwin4LockIds(int unit, int slot, Twin4LockIds& ids) {
    const int result = ExchangeCardSubFrame(unit, slot, 0x42, nullptr, 0);
    if (result != kResultOk) return result;
    ids.tsId = SubFrameWord(2);
    ids.onId = SubFrameWord(4);
    ids.flagsA = CardSubFrame[6];
    ids.flagsB = CardSubFrame[11];
    return result;
}

int ReadTwin4Chain(int unit, int slot, SequenceProgress* progress, int limit) {
    const uint8_t t = Card(unit, slot).cardType;
    if (t == 0x75) {
        StepProgressUpTo(progress, limit);
        // Both lists use the same sub-command; the argument 0x00 or 0x80 tells them apart.
        if (!SendCardSubCommand(0x12, unit, slot, 0x00)) return 0;
        StepProgressUpTo(progress, limit);
        return SendCardSubCommand(0x12, unit, slot, 0x80);
    }
    if (!IsTwin4FilterType(t)) return 1;
    Twin4LockIds ids;
    if (QueryTwin4LockIds(unit, slot, ids) != kResultOk) return 0;
    if (ids.flagsA & 0x01) StoreLockIdsA(unit, slot, ids);
    // The list transfers need the mode switched on first. Nothing is sent here when this card was
    // the last one switched on.
    if (!SetCardConfigMode(unit, slot, true, false)) return 0;
    const std::function<int()> steps[] = {
        [&] { return ReadServiceFilterList(unit, slot, 0); },
        [&] { return ReadPidFilterList(unit, slot, 0); },
        [&] { return ReadPidFilterList(unit, slot, 1); },
        [&] { return ReadPidRemapList(unit, slot, 1); },
        [&] { return ReadCaSystemIdList(unit, slot, 0); },
        [&] { return ReadBarkerSiFlags(unit, slot); },
        [&] { return SendCardSubCommand(0x44, unit, slot); },
    };
    for (const auto& step : steps) {
        StepProgressUpTo(progress, limit);
        if (!step()) return 0;
    }
    return 1;
}

int WriteTwin4NetworkStep(int unit, int slot, SequenceProgress* progress,
                          const std::function<void(const QString&)>& text) {
    const uint8_t nit = project::Header().nitOptions;
    // Learning is skipped when bit 0 is clear, when bit 3 is set, or when the card's own lists
    // already deal with the NIT PID. Options 0x01 can lead to the polls, 0x09 cannot.
    if (!(nit & 0x01) || (nit & 0x08) || project::FindNitPidInCard(unit, slot))
        return SendCardSubCommand(0x35, unit, slot, 0);

    // The card learns the network information of the stream it receives.
    if (SendNetworkInformationRequest(unit, slot) != kResultOk) return 0;
    // The record goes out before the polls, because the identifiers are to come from the stream
    // that the new settings select.
    if (!ProgramRecord(unit, slot)) return 0;
    Say(text, QStringLiteral("Reading network information..."));
    WaitInterruptible(2000);
    Twin4LockIds ids;
    // A round waits 500 ms before its query and 1500 ms after an unfinished one, so 25 rounds wait
    // about 50 seconds at most, transfers not counted.
    for (int round = 0; round < 25; ++round) {
        StepProgressUpTo(progress, 100);
        WaitInterruptible(500);
        if (QueryTwin4LockIds(unit, slot, ids) != kResultOk) return 0;
        // The name in the record, a present signal and valid identifiers must come together: flags
        // 0x01 can end the loop, 0x03 keeps it polling.
        if (Card(unit, slot).programNameA[0] != 0 && !(ids.flagsA & 0x02) && (ids.flagsA & 0x01)) {
            StoreLockIdsA(unit, slot, ids);
            break;
        }
        WaitInterruptible(1500);
    }
    // Bit 1 is clear after a break, so the box appears only when all rounds ran out and the last
    // one still had no signal. Programming goes on with the identifiers the record already holds.
    if (ids.flagsA & 0x02)
        platform::MessageBox(
            QStringLiteral("It was not possible to read the network information!\n"
                           "The network information of the database will be taken.\n\n"
                           "Reason: No SAT-Signal!\n\n"),
            QStringLiteral("%1. Base-unit / %2. plug-in card / Channel A").arg(unit + 1).arg(slot + 1),
            platform::MB_OK | platform::MB_ICONWARNING);
    if (!WriteNetworkName(unit, slot)) return 0;
    const int streams = SendTransportStreamList(unit, slot);
    // 0xFF is the failure value and must be caught here, since any other value is passed on as the
    // argument of 0x35.
    if (streams == 0xFF) return 0;
    StepProgressUpTo(progress, 100);
    return SendCardSubCommand(0x35, unit, slot, streams);
}

int WriteTwin4Chain(int unit, int slot, SequenceProgress* progress, int limit,
                    const std::function<void(const QString&)>& text) {
    const uint8_t t = Card(unit, slot).cardType;
    if (t == 0x75) {
        StepProgressUpTo(progress, limit);
        if (!SendCardSubCommand(0x13, unit, slot, 0x00)) return 0;
        StepProgressUpTo(progress, limit);
        return SendCardSubCommand(0x13, unit, slot, 0x80);
    }
    if (!IsTwin4FilterType(t)) return 1;
    if (!SetCardConfigMode(unit, slot, true, false)) return 0;
    // The check comes before the first list is written, so a rejected configuration ends the chain
    // with no list sent.
    if (!CheckPidFilterConfiguration(unit, slot, nullptr)) return 0;
    const std::function<int()> steps[] = {
        [&] { return WriteServiceFilterList(unit, slot, 0); },
        [&] { return WritePidFilterList(unit, slot, 0); },
        [&] { return WritePidFilterList(unit, slot, 1); },
        [&] { return WritePidRemapList(unit, slot, 1); },
        [&] { return WriteCaSystemIdList(unit, slot, 0); },
        [&] { return WriteBarkerSiSettings(unit, slot); },
        [&] { return WriteLockIds(unit, slot, 0, 1); },
        [&] { return SendCardSubCommand(0x43, unit, slot); },
    };
    for (const auto& step : steps) {
        StepProgressUpTo(progress, limit);
        if (!step()) return 0;
    }
    return WriteTwin4NetworkStep(unit, slot, progress, text);
}

} // namespace bus
