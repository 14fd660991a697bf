/*
 * Exchanges the per-channel settings and shared blocks of the twin decoder cards, with fixed type
 * sets deciding which steps a card takes. Exchange puts the channel into the sub-command byte, the
 * answer lands in CardSubFrame, and the readers move it into the record before the next exchange
 * can replace it. Two marks in the record tell whether the sound-standard and option blocks have
 * been read; ReadBlocks sets them, and WriteDvbPalChain fetches a block first where its mark is
 * missing. A failed step ends the chain with 0, and later steps are not sent.
 */
#include "link/card_chains_dvb_pal.h"

#include "link/card_subcommand.h"
#include "link/classic_card_steps.h"
#include "link/record_io.h"
#include "link/send_telegram.h"
#include "link/sequence_progress.h"
#include "platform/codepage.h"
#include "project/card_record_fields.h"
#include "project/card_type_set.h"
#include "project/exchange_journal.h"
#include "project/project_state.h"
#include "project/stream_texts.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace bus {

using project::Card;
using project::TypeSet;
namespace field = project::card_field;

namespace {

// An inner pair is a range with both ends included: {0xD1, 0xDB} covers eleven codes.
constexpr TypeSet kFamily{0x5B, 0x5C, 0x81, {0xD1, 0xDB}, {0xDE, 0xE7}};
constexpr TypeSet kSatellite{0x81, 0xD1, 0xD2, 0xD3, 0xD9, 0xDB, 0xE2, 0xE4, 0xE6};
constexpr TypeSet kCable{0xD5, 0xD7, 0xDA, 0xDE, 0xE1, 0xE7};
constexpr TypeSet kTerrestrial{0xD4, 0xD6, 0xDF, 0xE0, 0xE3, 0xE5};
// Cuts across the input groups: 0x81 and 0xD9 are also satellite, 0xDE cable and 0xDF terrestrial.
// These types skip the TV norm exchange and the option block read.
constexpr TypeSet kAsiOutput{0x81, 0xD9, 0xDE, 0xDF};
constexpr TypeSet kTwoAudio{0xD3, 0xD8, {0xE0, 0xE7}};
constexpr TypeSet kSoundStandard{0x5B, 0x5C, 0xD3, 0xD8, {0xE0, 0xE7}};
constexpr TypeSet kRfFilter{0x5C, 0xD1, 0xD3, 0xD4, 0xD5, 0xD8, 0xE0, 0xE1};

uint8_t TypeOf(int unit, int slot) {
    return Card(unit, slot).cardType;
}

// `count` characters of the answer from frame byte `from`, at most `max`,
// into a cleared text of kTextSize bytes.
void CopyAnswerText(char* dest, int from, int count, int max) {
    std::memset(dest, 0, dvb_pal::kTextSize);
    // `count` may be negative, since callers derive it from a length byte: 0 gives -1 and copies
    // nothing. `from` must lie inside the frame, and `max` must stay below kTextSize to leave the
    // terminator.
    const int n = std::clamp(count, 0, std::min(max, kSubFrameSize - from));
    std::memcpy(dest, CardSubFrame + from, size_t(n));
}

// "PID %d - " and the language, or the language alone.
void AudioText(char* dest, int pidAt, int languageAt, bool withPid) {
    char language[4] = {};
    std::memcpy(language, CardSubFrame + languageAt, 3);
    // The PID comes low byte first: 0x2C, 0x01 is 300, which with the language "deu" gives "PID
    // 300 - deu". A PID of 0 leaves the language alone.
    const uint16_t pid = uint16_t(CardSubFrame[pidAt] | CardSubFrame[pidAt + 1] << 8);
    QByteArray text;
    if (withPid && pid != 0) text = "PID " + QByteArray::number(pid) + " - ";
    text += QByteArray(language, int(strnlen(language, 3)));
    std::memset(dest, 0, dvb_pal::kTextSize);
    std::memcpy(dest, text.constData(), size_t(std::min<qsizetype>(text.size(), 20)));
}

// A text worked out from the answer into the record.
void StoreText(RecordSink& to, int at, const char* text) {
    to.Bytes(at, reinterpret_cast<const uint8_t*>(text), dvb_pal::kTextSize);
}

} // namespace

bool IsDvbPalFamily(uint8_t type) {
    return kFamily.Has(type);
}

namespace dvb_pal {

bool Satellite(uint8_t t) {
    return kSatellite.Has(t);
}
bool Cable(uint8_t t) {
    return kCable.Has(t);
}
bool Terrestrial(uint8_t t) {
    return kTerrestrial.Has(t);
}
bool Baseband(uint8_t t) {
    return t == 0x5B || t == 0x5C;
}
bool AsiOutput(uint8_t t) {
    return kAsiOutput.Has(t);
}
bool FmOutput(uint8_t t) {
    return t == 0xDA || t == 0xDB;
}
bool TwoAudio(uint8_t t) {
    return kTwoAudio.Has(t);
}
bool SoundStandard(uint8_t t) {
    return kSoundStandard.Has(t);
}
bool RfFilter(uint8_t t) {
    return kRfFilter.Has(t);
}

// Sub-command 0x05 goes out as 0x05 for channel A and as 0x85 for channel B.
int Exchange(int unit, int slot, int channel, uint8_t sub, const uint8_t* data, int length) {
    return ExchangeCardSubFrame(unit, slot, uint8_t(channel ? sub | 0x80 : sub), data, length);
}

int ReadProgramName(int unit, int slot, int channel, char* dest, int number, bool retry) {
    if (number != 0) {
        const uint8_t n = uint8_t(number);
        if (Exchange(unit, slot, channel, 0x00, &n, 1) != kResultOk) return 0;
    }
    WaitInterruptible(100);
    for (int read = 1;; ++read) {
        if (Exchange(unit, slot, channel, 0x05) != kResultOk) return 0;
        char name[kTextSize];
        // The length byte counts one byte more than the name: 6 means five characters from frame
        // byte 2.
        CopyAnswerText(name, 2, CardSubFrame[0] - 1, 20);
        project::ConvertCyrillicText(name, kTextSize);
        // Into the card's record, the read notes it; elsewhere it is a copy.
        project::StoreRecordBytes(unit, slot, dest, name, kTextSize);
        if (!retry || std::strcmp(dest, "???") != 0 || read >= 11) return 1;
        WaitInterruptible(250);
    }
}

int ReadServiceFlags(int unit, int slot, int channel, uint8_t& dest) {
    if (Exchange(unit, slot, channel, 0x06) != kResultOk) return 0;
    project::StoreRecordBytes(unit, slot, &dest, CardSubFrame + 13, 1);
    return 1;
}

int ReadStreamSelection(int unit, int slot, int channel) {
    if (Exchange(unit, slot, channel, 0x12) != kResultOk) return 0;
    RecordSink to(unit, slot);
    const int n = CardSubFrame[0];
    to.Bytes(kStreamInfo[channel], CardSubFrame + 2, 8);
    // Only the answer of length 22 carries these three bytes. They are also the second audio
    // language that is put into text below, with its PID at bytes 21 and 22.
    if (n == 22) to.Bytes(channel ? field::kTunerExtraB : field::kTunerExtraA, CardSubFrame + 18, 3);
    char text[kTextSize];
    // An answer of length 9 or less has no PID bytes, so the language then stands alone.
    AudioText(text, 12, 4, n > 9);
    StoreText(to, kAudioText[channel], text);
    CopyAnswerText(text, 7, 3, 3);
    if (std::strcmp(text, "???") == 0) std::strcpy(text, "keine / no");
    StoreText(to, kSubtitleText[channel], text);
    // Clearing first means a shorter answer stores an empty second-audio text; otherwise the
    // subtitle text still in the buffer would be stored there.
    std::memset(text, 0, kTextSize);
    if (n == 22) AudioText(text, 21, 18, true);
    StoreText(to, kAudio2Text[channel], text);
    return 1;
}

int ReadTvNorm(int unit, int slot, int channel) {
    if (AsiOutput(TypeOf(unit, slot))) return 1;
    if (Exchange(unit, slot, channel, 0x20) != kResultOk) return 0;
    RecordSink(unit, slot).Byte(kTvNorm[channel], CardSubFrame[2]);
    return 1;
}

int WriteTvNorm(int unit, int slot, int channel) {
    if (AsiOutput(TypeOf(unit, slot))) return 1;
    RecordSource from(unit, slot);
    const uint8_t norm = from.Byte(kTvNorm[channel]);
    if (Exchange(unit, slot, channel, 0x21, &norm, 1) != kResultOk) return 0;
    // Reached only after the card accepted the norm; a failed exchange returns before the source
    // is told that its value was taken.
    from.Taken();
    return 1;
}

int ReadChannel(int unit, int slot, int channel) {
    const uint8_t t = TypeOf(unit, slot);
    uint8_t* r = Card(unit, slot).bytes();
    if (!ReadProgramName(unit, slot, channel, reinterpret_cast<char*>(r + kCurrentService[channel]), 0,
                         false))
        return 0;
    if (!ReadServiceFlags(unit, slot, channel, r[kServiceFlags[channel]])) return 0;
    if (FmOutput(t)) {
        // The two RDS sub-commands cover both channels, so running them with channel A alone keeps
        // a full read from fetching the data twice.
        if (channel == 0)
            return SendCardSubCommand(0xB0, unit, slot) && SendCardSubCommand(0xB1, unit, slot) ? 1 : 0;
        return 1;
    }
    return ReadStreamSelection(unit, slot, channel) && ReadTvNorm(unit, slot, channel) ? 1 : 0;
}

int ReadBlocks(int unit, int slot) {
    const uint8_t t = TypeOf(unit, slot);
    // The marks say the record's blocks are the card's: part of the read.
    if (SoundStandard(t)) {
        if (SendCardSubCommand(0xAA, unit, slot) != 1) return 0;
        // Set only after the block has arrived: a mark set too early would make WriteDvbPalChain
        // skip its own fetch and send values that never came from the card.
        RecordSink(unit, slot).Byte(field::kSoundStandardRead.a, 1);
    }
    if (!AsiOutput(t)) {
        if (!SendCardSubCommand(kSubReadSettingsBlock, unit, slot) || !SendCardSubCommand(0x24, unit, slot))
            return 0;
        RecordSink(unit, slot).Byte(field::kOptionBlocksRead.a, 1);
    }
    return 1;
}

} // namespace dvb_pal

int ReadDvbPalChain(int unit, int slot, SequenceProgress* progress, int limit) {
    if (!dvb_pal::ReadChannel(unit, slot, 0)) return 0;
    StepProgressUpTo(progress, limit);
    if (!dvb_pal::ReadBlocks(unit, slot)) return 0;
    StepProgressUpTo(progress, limit);
    return dvb_pal::ReadChannel(unit, slot, 1);
}

int WriteDvbPalChain(int unit, int slot, SequenceProgress* progress, int limit) {
    using namespace dvb_pal;
    const uint8_t t = TypeOf(unit, slot);
    project::CardRecord& card = Card(unit, slot);
    const uint8_t* r = card.bytes();
    if (SoundStandard(t)) {
        // A missing mark means the record does not yet hold the card's block, so 0xAA has to fill
        // it before 0xAB writes it back.
        if (!card.byte(field::kSoundStandardRead)) {
            if (SendCardSubCommand(0xAA, unit, slot) != 1) return 0;
            RecordSink(unit, slot).Byte(field::kSoundStandardRead.a, 1);
        }
        if (SendCardSubCommand(0xAB, unit, slot) != 1) return 0;
    }
    StepProgressUpTo(progress, limit);
    if (FmOutput(t)) {
        if (!SendCardSubCommand(0xB2, unit, slot) || !SendCardSubCommand(0xB3, unit, slot)) return 0;
        WaitInterruptible(500);
    } else if (!WriteTvNorm(unit, slot, 0) || !WriteTvNorm(unit, slot, 1)) {
        return 0;
    }
    // This pause applies to every type, so the FM-output types wait 600 ms in all after their RDS
    // data.
    WaitInterruptible(100);
    StepProgressUpTo(progress, limit);
    if (!AsiOutput(t) && !card.byte(field::kOptionBlocksRead)) {
        if (!SendCardSubCommand(kSubReadSettingsBlock, unit, slot) || !SendCardSubCommand(0x24, unit, slot))
            return 0;
        RecordSink(unit, slot).Byte(field::kOptionBlocksRead.a, 1);
    }
    if (!SendCardSubCommand(0x23, unit, slot) || !SendCardSubCommand(0x25, unit, slot)) return 0;
    StepProgressUpTo(progress, limit);
    // A channel is sent only when both of its first two stream bytes are non-zero. If A's are
    // zero, A is skipped and B is still tested.
    for (int c = 0; c < 2; ++c)
        if (r[kStreamInfo[c]] && r[kStreamInfo[c] + 1] &&
            !SendCardSubCommand(kSubWriteTunerBlock, unit, slot, c))
            return 0;
    return 1;
}

} // namespace bus
