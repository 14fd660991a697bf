/*
 * Exchanges the TV norm, program name, option blocks, information block and stream data of card
 * types 0x69 to 0x6C. The readers take answers from CardSubFrame or from the record that a
 * sub-command has filled, and store readable texts beside the raw values. Success is kResultOk
 * from the name, flags and stream readers, 0 from the information block calls and 1 from the norm
 * functions and chains, so each chain step tests its result in its own way.
 */
#include "link/card_chains_dvbt_pal.h"

#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/record_io.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "project/card_record_fields.h"
#include "project/exchange_journal.h"
#include "project/project_state.h"
#include "project/stream_texts.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace bus {

namespace field = project::card_field;
using project::Card;
using project::CardRecord;

namespace {

constexpr int kNameLength = 20;
// Inside the stream block at +406: the audio and the subtitle language.
constexpr int kAudioLanguage = 408;
// The two languages lie next to each other, three bytes each: audio at 408 to 410, subtitle at 411
// to 413.
constexpr int kSubtitleLanguage = 411;

// A text worked out from the card's answer into the record.
void SetText(RecordSink& to, project::TextField f, const QByteArray& text) {
    to.Text(f.a, f.size, reinterpret_cast<const uint8_t*>(text.constData()), int(text.size()));
}

} // namespace

bool IsDvbtPalFamily(uint8_t t) {
    return t >= 0x69 && t <= 0x6C;
}

int ReadDvbtProgramName(int unit, int slot, int n, char* target) {
    if (n != 0) {
        const uint8_t number = uint8_t(n);
        if (const int r = ExchangeCardSubFrame(unit, slot, 0x00, &number, 1); r != kResultOk) return r;
        // The pause follows a selection only; with `n` 0 the current program's name is asked for
        // at once.
        WaitInterruptible(150);
    }
    if (const int r = ExchangeCardSubFrame(unit, slot, 0x05, nullptr, 0); r != kResultOk) return r;
    // A length byte of 0 gives -1 and is raised to 0; 30 gives 29 and is cut to 20. The zeroed
    // buffer of 21 bytes thus stays terminated, and storing it whole leaves no tail of a longer
    // earlier name.
    const int length = std::clamp(CardSubFrame[0] - 1, 0, kNameLength);
    char name[kNameLength + 1] = {};
    std::memcpy(name, CardSubFrame + 2, size_t(length));
    project::ConvertCyrillicText(name, int(std::strlen(name)));
    // Into the card's record, the read notes it; elsewhere it is a copy.
    project::StoreRecordBytes(unit, slot, target, name, kNameLength + 1);
    return kResultOk;
}

int ReadDvbtServiceFlags(int unit, int slot) {
    const int r = ExchangeCardSubFrame(unit, slot, 0x06, nullptr, 0);
    // After a failed query the record keeps its earlier flags.
    if (r == kResultOk) RecordSink(unit, slot).Byte(field::kServiceFlags.a, CardSubFrame[13]);
    return r;
}

int ReadDvbtStreamBlock(int unit, int slot) {
    // SendCardSubCommand tells only success or failure, so a failure is passed on as this one
    // result whatever its cause.
    if (!SendCardSubCommand(kSubReadTunerBlock, unit, slot)) return kResultInvalidData;
    CardRecord& c = Card(unit, slot);
    // The PID is taken from the frame, low byte first, and only when the answer is longer than 9;
    // otherwise 0 drops the "PID" prefix.
    const int pid = CardSubFrame[0] > 9 ? CardSubFrame[12] | CardSubFrame[13] << 8 : 0;
    // The limit of three is needed because no terminator separates the languages: without it "deu"
    // followed by "eng" would read as "deueng".
    const auto language = [&](int at) {
        const char* text = reinterpret_cast<const char*>(c.bytes() + at);
        return QByteArray(text, qsizetype(qstrnlen(text, 3)));
    };
    const QByteArray audio = pid ? "PID " + QByteArray::number(pid) + " - " : QByteArray();
    RecordSink to(unit, slot);
    SetText(to, field::kAudioText, audio + language(kAudioLanguage));
    const QByteArray subtitle = language(kSubtitleLanguage);
    SetText(to, field::kSubtitleText, subtitle == "???" ? QByteArray("keine / no") : subtitle);
    return kResultOk;
}

// The norm is held twice in the record, for the card and for the unit runs; both bytes are set
// together so that they cannot differ.
void SetDvbtPalTvNorm(int unit, int slot, uint8_t norm) {
    uint8_t* r = Card(unit, slot).bytes();
    r[kDvbtPalTvNorm] = norm;
    r[kDvbtPalUnitTvNorm] = norm;
}

int ReadDvbtPalTvNorm(int unit, int slot) {
    if (ExchangeCardSubFrame(unit, slot, 0x20, nullptr, 0) != kResultOk) return 0;
    RecordSink to(unit, slot);
    to.Byte(kDvbtPalTvNorm, CardSubFrame[2]);
    to.Byte(kDvbtPalUnitTvNorm, CardSubFrame[2]);
    return 1;
}

int WriteDvbtPalTvNorm(int unit, int slot) {
    RecordSource from(unit, slot);
    const uint8_t norm = from.Byte(kDvbtPalTvNorm);
    if (ExchangeCardSubFrame(unit, slot, 0x21, &norm, 1) != kResultOk) return 0;
    // The unit runs send the card's norm from their own copy: it is the card's now.
    if (from.Taken()) RecordSink(unit, slot).Byte(kDvbtPalUnitTvNorm, norm);
    return 1;
}

int ReadDvbtPalChain(int unit, int slot, SequenceProgress* progress, int limit) {
    CardRecord& c = Card(unit, slot);
    if (!ReadDvbtPalTvNorm(unit, slot)) return 0;
    StepProgressUpTo(progress, limit);
    if (ReadDvbtProgramName(unit, slot, 0, c.text(field::kCurrentService)) != kResultOk) return 0;
    StepProgressUpTo(progress, limit);
    if (!SendCardSubCommand(kSubReadSettingsBlock, unit, slot) || !SendCardSubCommand(0x24, unit, slot))
        return 0;
    // Set once both block reads have succeeded, so that WriteDvbtPalChain does not fetch the
    // blocks again.
    RecordSink(unit, slot).Byte(field::kOptionBlocksRead.a, 1);
    StepProgressUpTo(progress, limit);
    if (ReadCardInfoBlock(unit, slot) != 0) return 0;
    StepProgressUpTo(progress, limit);
    if (ReadDvbtStreamBlock(unit, slot) != kResultOk) return 0;
    return ReadDvbtServiceFlags(unit, slot) == kResultOk ? 1 : 0;
}

int WriteDvbtPalChain(int unit, int slot, SequenceProgress* progress, int limit) {
    CardRecord& c = Card(unit, slot);
    // Must come before the closing WriteCardInfoBlock, which would otherwise send a block that was
    // never read from the card.
    if (c.deviceParamsStored == 0 && ReadCardInfoBlock(unit, slot) != 0) return 0;
    if (c.byte(field::kOptionBlocksRead) == 0) {
        // The card's own option values are fetched before the first write.
        if (!SendCardSubCommand(kSubReadSettingsBlock, unit, slot) || !SendCardSubCommand(0x24, unit, slot))
            return 0;
        RecordSink(unit, slot).Byte(field::kOptionBlocksRead.a, 1);
    }
    if (!SendCardSubCommand(0x23, unit, slot) || !SendCardSubCommand(0x25, unit, slot)) return 0;
    StepProgressUpTo(progress, limit);
    if (!WriteDvbtPalTvNorm(unit, slot)) return 0;
    StepProgressUpTo(progress, limit);
    return WriteCardInfoBlock(unit, slot) == 0 ? 1 : 0;
}

} // namespace bus
