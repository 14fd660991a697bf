/*
 * Derives channel labels, program names and the project's list of output transport streams from
 * the card records, and formats channel and name texts. Frequencies are packed BCD; a card's first
 * two channels lie in its card record, further ones in other fields or in the extended record, so
 * much of the code first picks the place. Functions taking a FieldStore let the caller decide how
 * a field is written, while the stream list and the grid index are written directly. Several
 * functions work on currentUnit and currentSlot, which must be set first. The stream list is a
 * snapshot and must be collected again after a card changes.
 */
#include "project/output_streams.h"

#include "project/decoder_record.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/card_settings.h"
#include "project/card_texts.h"
#include "project/channel_table.h"
#include "project/decoder_record.h"
#include "project/exchange_journal.h"
#include "project/project_state.h"
#include "project/record_words.h"

#include <cstdlib>
#include <cstring>

namespace project {
namespace {

// The card types that CollectOutputTransportStreams looks at; a card of another type never enters
// the stream list.
constexpr TypeSet kStreamCards{0x60,         0x61,         0x62,         0x67, 0x6E, {0x70, 0x73}, 0x76,
                               {0x78, 0x7B}, {0x90, 0x9C}, {0xC0, 0xC3}, 0xD0, 0xF2, {0xF4, 0xFC}};
constexpr TypeSet kFmChannelTypes = kFmOutputTypes | TypeSet{0x81};

// A loaded row whose chosen column holds the frequency (high, low).
const ChannelTableRow* FindRowByFrequency(uint8_t high, uint8_t low, bool centre) {
    // The first match wins when several rows share a frequency. The table keeps the high byte
    // first, while the card fields have it at index 1, so callers pass index 1 before index 0.
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const uint8_t* pair = centre ? channelTable[size_t(i)].centreBcd : channelTable[size_t(i)].visionBcd;
        if (pair[0] == high && pair[1] == low) return &channelTable[size_t(i)];
    }
    return nullptr;
}

// At most `limit` characters of a text that need not end within them, into a
// field of `size` bytes (terminated, the rest zeroed).
void CopyText(char* field, std::size_t size, const char* text, std::size_t limit) {
    // The length is measured up to the limit only, so a source without a terminator is not read
    // beyond it.
    platform::SetFieldText(field, size, QByteArray(text, qsizetype(qstrnlen(text, uint(limit)))));
}

// CopyText, the field stored whole with `store`.
void StoreText(FieldStore store, int unit, int slot, char* field, std::size_t size, const char* text,
               std::size_t limit) {
    // The buffer has the size of the whole field and starts zeroed, so the store also replaces old
    // characters behind a shorter new text.
    QByteArray bytes(qsizetype(size), '\0');
    CopyText(bytes.data(), size, text, limit);
    store(unit, slot, field, bytes.constData(), int(size));
}

// A row label (at most 4 characters) or "free" into a label field.
void StoreLabel(FieldStore store, int unit, int slot, char* field, std::size_t size,
                const ChannelTableRow* row, bool second) {
    // The second label belongs to the centre frequency and the first to the vision frequency;
    // `second` must therefore name the column in which the row was found.
    StoreText(store, unit, slot, field, size, !row ? "free" : second ? row->label2 : row->label, 4);
}

uint8_t* ExtBytes(int unit, int slot) {
    return Extended(unit, slot).bytes();
}

// Program-list entry fields.
int EntryFrequency(const UnitProgramEntry& e) {
    // The frequency is text of four characters; the bounded view keeps the bytes behind it out of
    // the number.
    return int(platform::AtoiC(std::string_view(reinterpret_cast<const char*>(e.bytes + 24), 4)));
}

void StoreName(FieldStore store, int unit, int slot, char* field, std::size_t size, const uint8_t* name) {
    StoreText(store, unit, slot, field, size, reinterpret_cast<const char*>(name), 20);
}

} // namespace

// Finds the channel table row for an output's frequency and stores its label, or "free" when no
// row matches. Channels 0 and 1 are the card's A and B. For 2 and 3, `centre` chooses not only the
// column but also the place: the card's extra channels without it, the extended output table with
// it.
void GetChannelName(int unit, int slot, int channel, int centre, FieldStore store) {
    CardRecord& card = Card(unit, slot);
    const uint8_t t = card.cardType;
    // The label the dialog derives names the frequency it was derived from.
    // A read notes its label itself, and may name its output otherwise after.
    const auto derivedFrom = [&](std::initializer_list<DerivedSource> sources) {
        if (store != StorePlain) return;
        // The callback holds copies of the arguments, so it does not depend on this call's locals,
        // and it derives the label again by the same path.
        NoteDerivedFrom(unit, slot, sources,
                        [unit, slot, channel, centre] { GetChannelName(unit, slot, channel, centre); });
    };
    // This type gets "free" for channel 0 without a table lookup, and nothing for the others; no
    // source is noted, as the label depends on no field.
    if (t == 0x72) {
        if (channel == 0)
            StoreLabel(store, unit, slot, card.outputChannel, sizeof card.outputChannel, nullptr, false);
        return;
    }
    if (channel == 0 || channel == 1) {
        const Channel ch = channel == 0 ? Channel::A : Channel::B;
        const uint8_t flags = card.byte(card_field::kChannelFlags, ch);
        // Flag 0x20 forces the vision column even when the caller asks for the centre: on 0xA0 and
        // 0xA1 for both channels, on 0x6D for channel A alone.
        const bool vision = (flags & 0x20) && ((channel == 0 && (t == 0x6D || t == 0xA0 || t == 0xA1)) ||
                                               (channel == 1 && (t == 0xA0 || t == 0xA1)));
        const bool useCentre = centre && !vision;
        const ChannelTableRow* row =
            FindRowByFrequency(card.byte(card_field::kOutputFrequency, ch, 1),
                               card.byte(card_field::kOutputFrequency, ch, 0), useCentre);
        char* label = channel == 0 ? card.outputChannel : card.outputChannelB;
        StoreLabel(store, unit, slot, label, 5, row, useCentre);
        // The flags byte is a source as well, because changing its 0x20 bit can choose another
        // column and so another label for the same frequency.
        derivedFrom({{card.bytes() + card_field::kOutputFrequency.At(ch), 2},
                     {card.bytes() + card_field::kChannelFlags.At(ch), 1}});
        return;
    }
    const int output = channel; // 2 or 3
    if (!centre) {
        // The four-channel card: channel C in channel A's half, D in B's.
        const Channel ch = channel == 2 ? Channel::A : Channel::B;
        const ChannelTableRow* row =
            FindRowByFrequency(card.byte(card_field::kExtraChannelFrequency, ch, 1),
                               card.byte(card_field::kExtraChannelFrequency, ch, 0), false);
        StoreLabel(store, unit, slot, card.text(card_field::kServiceNames, ch, 1), 21, row, false);
        const uint8_t* frequency = card.bytes() + card_field::kExtraChannelFrequency.At(ch);
        // The decoder cards keep these outputs' frequencies in their modulator
        // blocks, and the label in the output's text block.
        if (row || !kFourOutputDecoderTypes.Has(t)) return derivedFrom({{frequency, 2}});
        const ModulatorBlock& modulator = Modulator(Extended(unit, slot), output);
        const uint16_t word = modulator.outFrequency;
        StoreLabel(store, unit, slot,
                   reinterpret_cast<char*>(ExtBytes(unit, slot) + ExtOutputLabelOffset(output)), 5,
                   FindRowByFrequency(uint8_t(word >> 8), uint8_t(word), false), false);
        // The source noted below is the first two bytes of the block, which is right only while
        // the frequency is its first member.
        static_assert(offsetof(ModulatorBlock, outFrequency) == 0);
        derivedFrom({{frequency, 2}, {&modulator, 2}});
        return;
    }
    // With the centre column, outputs 2 and 3 exist only on the four-input types; on other cards
    // nothing is written.
    if (!kFourInputTypes.Has(t)) return;
    uint8_t* ext = ExtBytes(unit, slot);
    const uint8_t* frequency = ext + kExtOutputTableOffset + kExtTableEntrySize * std::size_t(output);
    const uint16_t word = Word(frequency);
    const ChannelTableRow* row = FindRowByFrequency(uint8_t(word >> 8), uint8_t(word), true);
    StoreLabel(store, unit, slot, reinterpret_cast<char*>(ext + ExtOutputLabelOffset(output)), 5, row, true);
    derivedFrom({{frequency, 2}});
}

// Names a channel of the current card after the first entry in the unit's program list that has
// the same input and nearly the same frequency. Channels from 2 up are read from the extended
// input table. Without a match, or for an excluded type or input mode, the card stays as it is.
void TakeProgramNameFromSatDatabase(int channel, int digital, FieldStore store) {
    const int unit = currentUnit;
    const int slot = currentSlot;
    CardRecord& card = Card(unit, slot);
    const Channel ch = channel == 1 ? Channel::B : Channel::A;
    uint8_t* ext = ExtBytes(unit, slot);
    const uint8_t t = card.cardType;
    const int inputMode = ext[72] & 0x0F;
    if (t == 0xCC || t == 0xCD) return;
    if (TypeSet{0x9A, 0x9B, 0x9C, 0xC4, 0xF8, 0xFA, 0xFC}.Has(t) && (inputMode == 4 || inputMode == 5))
        return;

    // For these channels `ch` falls back to A, so the card fields read through it must not be used
    // for them.
    const bool table = channel >= 2;
    int frequency;
    if (table) {
        frequency =
            BcdWordToInt(Word(ext + kExtInputTableOffset + kExtTableEntrySize * std::size_t(channel)));
    } else {
        frequency = BcdBytesToInt(card.byte(card_field::kInputFrequency, ch, 1),
                                  card.byte(card_field::kInputFrequency, ch, 0));
    }

    const uint8_t flags = card.byte(card_field::kChannelFlags, ch);
    const BaseUnitRecord& u = Unit(unit);
    int input;
    if (table || kFourInputFilterTypes.Has(t)) {
        // The input is kept one-based in the low five bits: 3 means input 2 here. A stored 0
        // becomes -1, which no entry's unsigned input byte can equal.
        input = (Word(ext + 86 + 28 * std::size_t(channel) + 22) & 0x1F) - 1;
    } else if (HasXyInputs(u.unitType)) {
        input = flags & 0x03;
        // Value 3 is accepted only while satInputs 5 to 12 are all named "open"; a single other
        // name there ends the call without a change.
        if (input == 3)
            for (int i = 5; i <= 12; ++i)
                if (std::strncmp(u.satInputs[i].satelliteName, "open", 16) != 0) return;
    } else {
        input = card.byte(card_field::kInputIndex, ch);
    }

    const UnitProgramList& list = unitProgramLists[unit];
    // Both frequencies are plain integers by now, and the limits are inclusive: with a tolerance
    // of 4, a card frequency of 1200 accepts entries from 1196 to 1204.
    const int tolerance = (digital || table) ? 2 : 4;
    for (int k = 0; k < list.count && k < kMaxUnitPrograms; ++k) {
        const UnitProgramEntry* e = list.entries[k];
        if (!e || e->bytes[0] != input) continue;
        const bool digitalEntry = e->bytes[1] == 1 || e->bytes[1] == 2;
        // A digital request accepts digital entries only, whereas an analog request accepts both
        // kinds.
        if ((digital || table) && !digitalEntry) continue;
        const int f = EntryFrequency(*e);
        if (frequency < f - tolerance || frequency > f + tolerance) continue;
        if (!digital && !table && t == 0x51) {
            // The card's first sound carrier picks one radio program of the
            // transponder: an analog line gives it as its first sound
            // carrier (the text the program choice writes into the card),
            // a digital line in its symbol rate.
            const int at = digitalEntry ? 233 : 29;
            QByteArray rate(reinterpret_cast<const char*>(e->bytes + at), 5);
            // The text is cut at its terminator and loses its comma, so "7,02" becomes the digits
            // 702 before packing.
            rate = rate.left(int(qstrnlen(rate.constData(), 5))).replace(',', "");
            uint8_t packed[2] = {};
            DigitsToBcd(rate, packed);
            // The packed value has its high byte first and the card its low byte first, hence the
            // crossed indexes. A mismatch moves on to the next entry, which may be another program
            // on the same frequency.
            if (packed[0] != card.byte(card_field::kSoundCarrier1, ch, 1) ||
                packed[1] != card.byte(card_field::kSoundCarrier1, ch, 0))
                continue;
        }
        // Table channels receive the name alone; the lock IDs below are for channels A and B.
        if (table) {
            StoreName(store, unit, slot, reinterpret_cast<char*>(ext + 86 + 28 * std::size_t(channel)),
                      kExtInputEntryNameSize, e->bytes + 2);
            return;
        }
        StoreName(store, unit, slot, channel == 0 ? card.programNameA : card.programNameB, 21, e->bytes + 2);
        if (digital && !TypeSet{{0x95, 0x99}, {0xC0, 0xC3}, 0xF8}.Has(t)) {
            // The entry holds both IDs as decimal text. Each is converted into a two-byte buffer
            // first, so that it also reaches the card through the caller's store.
            for (const auto& [field, at] :
                 {std::pair{card_field::kLockTsId, 244}, std::pair{card_field::kLockOnId, 250}}) {
                uint8_t word[2];
                SetWord(word, uint16_t(platform::AtoiC(reinterpret_cast<const char*>(e->bytes + at))));
                store(unit, slot, card.bytes() + field.At(ch), word, 2);
            }
        }
        return;
    }
}

// Gives an unnamed output a name built from bus address, one-based slot and output letter: bus
// address 3, slot 0, output 1 gives "TP_3_1_B", since 1 + 10 prints as hexadecimal B. An existing
// name is kept, and other card types are left alone. The buffer must hold 21 bytes.
void MakeDefaultStreamName(char* name, int unit, int slot, int output) {
    const uint8_t t = Card(unit, slot).cardType;
    const int mode = ExtBytes(unit, slot)[72] & 0x0F;
    const bool named = kTransportStreamNameTypes.Has(t) || (kServiceFilterTypes.Has(t) && mode == 5);
    if (!named || name[0] != 0) return;
    const QByteArray text =
        QString::asprintf("TP_%d_%d_%X", Header().busAddress[unit], slot + 1, output + 10).toLatin1();
    CopyText(name, 21, text.constData(), 20);
}

// Returns 1 when PID 0x0010, the NIT's PID in DVB, is passed through by the card or is the target
// of a remapping, otherwise 0.
int FindNitPidInCard(int unit, int slot) {
    using card_field::kPidPassList;
    using card_field::kPidRemapBarker;
    const CardRecord& card = Card(unit, slot);
    // The stored count is capped so that the list cannot run into the remap table's count behind
    // it.
    const int pids = std::min<int>(card_field::Word(card, kPidPassList.count),
                                   (kPidRemapBarker.count - kPidPassList.values) / 2);
    for (int i = 0; i < pids; ++i)
        if (card_field::Word(card, kPidPassList.values + 2 * i) == 0x0010) return 1;
    // The new PID of each (old, new) pair.
    const int pairs = std::min<int>(card_field::Word(card, kPidRemapBarker.count),
                                    (int(sizeof(CardRecord)) - kPidRemapBarker.values - 2) / 4);
    // Pairs are four bytes long with the new PID in the second word: pair 0 has it at offset 2,
    // pair 1 at offset 6. The cap above keeps these reads inside the card record.
    for (int i = 0; i < pairs; ++i)
        if (card_field::Word(card, kPidRemapBarker.values + 2 + 4 * i) == 0x0010) return 1;
    return 0;
}

// Rebuilds the project's stream list from all cards in unit and slot order, then moves streams to
// the places set by the static network entries. Unless quiet, it also writes missing default names
// into the cards and reports a list that is too long.
void CollectOutputTransportStreams(StreamCollection how) {
    const bool quiet = how == StreamCollection::Quiet;
    std::memset(g_project.outputStreams, 0, sizeof g_project.outputStreams);
    int& count = g_project.outputStreamCount;
    count = 0;
    bool full = false;
    auto add = [&](int unit, int slot, const char* name, uint16_t tsid, uint16_t onid, uint8_t freqHigh,
                   uint8_t freqLow, uint8_t srHigh, uint8_t srLow, uint8_t modulationByte, uint8_t outputId) {
        // Surplus streams are dropped and only remembered here, so the message appears once after
        // the scan instead of once per stream.
        if (count >= kOutputStreamEntries) {
            full = true;
            return;
        }
        OutputStreamEntry& e = g_project.outputStreams[count++];
        const uint8_t t = Card(unit, slot).cardType;
        CopyText(e.name, sizeof e.name, name, 20);
        e.tsid = tsid;
        e.onid = onid;
        e.freqHigh = freqHigh;
        e.freqLow = freqLow;
        // On type 0x72 a last BCD digit of 2 or 7 stands for a further 5 behind it: low byte 0x12
        // gives 5, 0x15 gives 0.
        e.freq10k = (t == 0x72 && ((freqLow & 0x0F) == 2 || (freqLow & 0x0F) == 7)) ? 5 : 0;
        e.srHigh = srHigh;
        e.srLow = srLow;
        // On most types the value is the high nibble, so 0x45 gives 4; this also drops the grid
        // index that GetChannelGridIndex keeps in the lowest two bits.
        e.modulation = (t == 0xFB || t == 0xFC) ? modulationByte : uint8_t(modulationByte >> 4);
        e.busAddress = Header().busAddress[unit];
        // The low bits carry the one-based slot and the top two bits the output: the second output
        // of slot 2 becomes 3 + 0x80 = 0x83. With eight slots the two parts cannot overlap.
        e.outputId = uint8_t(slot + 1 + outputId);
        e.cardType = t;
    };

    for (int unit = 0; unit < kMaxUnits; ++unit) {
        for (int slot = 0; slot < kSlotsPerUnit; ++slot) {
            CardRecord& card = Card(unit, slot);
            const uint8_t* ext = ExtBytes(unit, slot);
            const uint8_t t = card.cardType;
            if (!kStreamCards.Has(t)) continue;
            // A set 0x10 bit takes the output out of the list and also keeps it from getting a
            // default name.
            const bool onA = !(card.byte(card_field::kChannelFlags) & 0x10);
            const bool onB = !(card.byte(card_field::kChannelFlags, Channel::B) & 0x10);
            // Quietly the default names go into the list alone.
            char nameA[sizeof card.programNameA], nameB[sizeof card.programNameB];
            std::memcpy(nameA, card.programNameA, sizeof nameA);
            std::memcpy(nameB, card.programNameB, sizeof nameB);
            // This must come before the name tests below, because an output without a name is not
            // listed.
            if (onA) MakeDefaultStreamName(quiet ? nameA : card.programNameA, unit, slot, 0);
            if (onB) MakeDefaultStreamName(quiet ? nameB : card.programNameB, unit, slot, 1);
            const char* programNameA = quiet ? nameA : card.programNameA;
            const char* programNameB = quiet ? nameB : card.programNameB;
            // These types take both IDs from the extended record unconditionally. The next group
            // does so only when the four bytes ahead of the IDs are not all zero, and otherwise
            // uses the lock IDs like the remaining types.
            const bool headerIds = t == 0xF8 || t == 0xC1 || t == 0xC2;
            const bool headerIdsWhenSet = t == 0xC0 || t == 0xC3 || (t >= 0xF9 && t <= 0xFC);
            if (onA && programNameA[0]) {
                const bool fromHeader = headerIds || (headerIdsWhenSet && Long(ext + 36) != 0);
                add(unit, slot, programNameA, fromHeader ? Word(ext + 40) : card.word(card_field::kLockTsId),
                    fromHeader ? Word(ext + 42) : card.word(card_field::kLockOnId),
                    card.byte(card_field::kOutputFrequency, Channel::A, 1),
                    card.byte(card_field::kOutputFrequency),
                    card.byte(card_field::kOutputSymbolRate, Channel::A, 1),
                    card.byte(card_field::kOutputSymbolRate), card.byte(card_field::kModulation), 0x00);
            }
            // Types below 0x70 contribute their first output only.
            if (t >= 0x70 && onB && programNameB[0]) {
                const bool fromHeader = headerIds || (headerIdsWhenSet && Long(ext + 44) != 0);
                add(unit, slot, programNameB,
                    fromHeader ? Word(ext + 48) : card.word(card_field::kLockTsId, Channel::B),
                    fromHeader ? Word(ext + 50) : card.word(card_field::kLockOnId, Channel::B),
                    card.byte(card_field::kOutputFrequency, Channel::B, 1),
                    card.byte(card_field::kOutputFrequency, Channel::B),
                    card.byte(card_field::kOutputSymbolRate, Channel::B, 1),
                    card.byte(card_field::kOutputSymbolRate, Channel::B),
                    card.byte(card_field::kModulation, Channel::B), 0x80);
            }
            if (!kFourInputTypes.Has(t)) continue;
            for (int output = 2; output <= 3; ++output) {
                const char* name = reinterpret_cast<const char*>(ext + 86 + 28 * output);
                // Outputs 2 and 3 need their enable bit and a name; unlike A and B they get no
                // default name here.
                if (!(Word(ext + ExtOutputFlagsOffset(output)) & 1) || !name[0]) continue;
                // The blocks at 52 and 60 are laid out like those of A and B at 36 and 44: four
                // bytes that must not be zero, then the two IDs. Otherwise the IDs behind the
                // output's name are taken.
                const std::size_t pair = output == 2 ? 52 : 60;
                const bool fromPair = Long(ext + pair) != 0;
                const uint8_t* entry = ext + kExtOutputTableOffset + kExtTableEntrySize * std::size_t(output);
                const uint16_t freq = Word(entry);
                const uint16_t rate = Word(entry + 2);
                char bounded[21];
                CopyText(bounded, sizeof bounded, name, 20);
                add(unit, slot, bounded, fromPair ? Word(ext + pair + 4) : Word(ext + 86 + 28 * output + 24),
                    fromPair ? Word(ext + pair + 6) : Word(ext + 86 + 28 * output + 26), uint8_t(freq >> 8),
                    uint8_t(freq), uint8_t(rate >> 8), uint8_t(rate), entry[4], output == 2 ? 0x40 : 0xC0);
            }
        }
    }
    if (full && !quiet)
        platform::MessageBox(
            QString::asprintf(
                "The head-end puts out more than %d transport streams!\n\nOnly the first %d are "
                "listed in the network tables.",
                kOutputStreamEntries, kOutputStreamEntries),
            QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONWARNING);

    const auto& list = Header().staticNetworkEntries;
    // Position i of the static entries names the frequency wanted at position i of the list. A
    // swap brings the stream there and sends the previous one to the vacated place; a frequency
    // that no stream has changes nothing.
    for (int i = 0; i < count && i < 112; ++i) {
        uint32_t wanted;
        std::memcpy(&wanted, list[i], sizeof wanted);
        for (int j = 0; j < count; ++j) {
            const OutputStreamEntry& e = g_project.outputStreams[j];
            // Only the upper three of the four BCD digits are compared: bytes 0x47 and 0x45 give
            // 0x474.
            if (uint32_t(e.freqHigh << 4 | e.freqLow >> 4) == wanted) {
                std::swap(g_project.outputStreams[i], g_project.outputStreams[j]);
                break;
            }
        }
    }
}

namespace {
// The pair's second output has a frequency.
bool SecondOutputSet(int pair) {
    // Pair 0 is outputs A and B in the card record; any other pair is entries 2 and 3 of the
    // extended output table.
    CardRecord& card = Card(currentUnit, currentSlot);
    if (pair == 0)
        return card.byte(card_field::kOutputFrequency, Channel::B) != 0 ||
               card.byte(card_field::kOutputFrequency, Channel::B, 1) != 0;
    return Word(ExtBytes(currentUnit, currentSlot) + kExtOutputTableOffset + 3 * kExtTableEntrySize) != 0;
}
} // namespace

// Turns the distance between a pair's two output frequencies into a list position. Frequencies
// 4740 and 4820 differ by 80, which is position 1 on the wide raster and 3, the catch-all, on the
// narrow one. An unset second output yields a fixed default.
int ChannelGridSpacingIndex(int pair, bool wide) {
    if (!SecondOutputSet(pair)) return wide ? 1 : 3;
    CardRecord& card = Card(currentUnit, currentSlot);
    uint8_t* ext = ExtBytes(currentUnit, currentSlot);
    int first, second;
    if (pair == 0) {
        first = BcdBytesToInt(card.byte(card_field::kOutputFrequency, Channel::A, 1),
                              card.byte(card_field::kOutputFrequency));
        second = BcdBytesToInt(card.byte(card_field::kOutputFrequency, Channel::B, 1),
                               card.byte(card_field::kOutputFrequency, Channel::B));
    } else {
        first = BcdWordToInt(Word(ext + kExtOutputTableOffset + 2 * kExtTableEntrySize));
        second = BcdWordToInt(Word(ext + kExtOutputTableOffset + 3 * kExtTableEntrySize));
    }
    const int d = second - first;
    if (wide) {
        if (d == 70) return 0;
        if (d == 80 || d == 81) return 1;
        if (d >= 84 && d <= 86) return 3;
        if (d == 87 || d == 88) return 4;
        if (d >= 89 && d <= 91) return 5;
        if (d == 92 || d == 93) return 6;
        if (d >= 94 && d <= 96) return 7;
        if (d == 97 || d == 98) return 8;
        if (d == 99 || d == 100) return 9;
        // Position 2 collects every distance not listed, such as 82, 83 or a negative one when the
        // second output lies below the first.
        return 2;
    }
    return d == 20 ? 0 : d == 40 ? 1 : d == 60 ? 2 : 3;
}

// Returns the grid position of the current card's pair and, despite being a query, may also write
// it into the card.
int GetChannelGridIndex(int pair) {
    const bool alternative = (cardSetupOptions & kSetupDifferentOutputParameters) != 0;
    const int index = ChannelGridSpacingIndex(pair, alternative);
    // Nothing is stored on the wide raster, nor while the second output is unset.
    if (alternative || !SecondOutputSet(pair)) return index;
    const uint8_t t = Card(currentUnit, currentSlot).cardType;
    if ((t >= 0x95 && t <= 0x9C) || t == 0xC0 || t == 0xC3) {
        // The reference points into the record itself, so the assignment below changes the card
        // without a FieldStore.
        uint8_t& grid = pair == 0 ? Card(currentUnit, currentSlot).byte(card_field::kModulation)
                                  : ExtBytes(currentUnit,
                                             currentSlot)[kExtOutputTableOffset + 2 * kExtTableEntrySize + 4];
        // On the narrow raster the index is 0 to 3 and fits the two bits; the rest of the byte is
        // kept, so 0x46 with index 1 becomes 0x45.
        grid = uint8_t((grid & ~0x03) | index);
    }
    return index;
}

// Column 0 pairs the first label with the vision frequency, column 1 the second label with the
// centre frequency. For 0x6D, 0xA0 and 0xA1 the 0x20 flag decides, as in GetChannelName.
int ChannelLabelColumn(uint8_t t, uint8_t flags) {
    if (TypeSet{{0x00, 0x5F}, {0x68, 0x6C}, {0xC6, 0xCE}, {0xD1, 0xD8}, {0xE0, 0xE7}}.Has(t)) return 0;
    if ((t == 0x6D || t == 0xA0 || t == 0xA1) && (flags & 0x20)) return 0;
    return 1;
}

QString FormatOutputChannelText(int unit, int slot, int output) {
    CardRecord& card = Card(unit, slot);
    const uint8_t* ext = ExtBytes(unit, slot);
    const uint8_t t = card.cardType;
    if (kWithoutOutputChannelTypes.Has(t)) return {};
    // Below 0x70 only types with both bits of 0x50 set have a second text: 0x51 passes, 0x62 does
    // not.
    if (output == 1 && (kTwin4SheetTypes.Has(t) || (t < 0x70 && (t & 0x50) != 0x50))) return {};

    QByteArray label;
    uint8_t high, low;
    // On four-output types, output 1 means the second pair, so its text comes from table entry 2
    // and not from channel B.
    if (output == 2 || (output == 1 && kFourOutputTypes.Has(t))) {
        label = QByteArray(reinterpret_cast<const char*>(ext + ExtOutputLabelOffset(2)), 5);
        const uint16_t w = Word(ext + kExtOutputTableOffset + 2 * kExtTableEntrySize);
        high = uint8_t(w >> 8);
        low = uint8_t(w);
    } else {
        label = QByteArray(output == 0 ? card.outputChannel : card.outputChannelB, 5);
        const Channel ch = output == 0 ? Channel::A : Channel::B;
        high = card.byte(card_field::kOutputFrequency, ch, 1);
        low = card.byte(card_field::kOutputFrequency, ch, 0);
    }
    // The five bytes may hold leftovers behind the terminator, which would spoil the comparisons
    // below.
    label.truncate(int(qstrnlen(label.constData(), 5)));
    const uint8_t pair[2] = {low, high};
    if (label == "free")
        return QStringLiteral("free / ") + FormatBcdFrequency(pair + 1, 0) + QStringLiteral(" MHz");
    // This comes before the empty-label test, so an FM output shows its frequency even without a
    // label.
    if (kFmChannelTypes.Has(t))
        return QStringLiteral("FM / ") + FormatBcdFrequency(pair + 1, 1) + QStringLiteral(" MHz");
    if (label.isEmpty()) return {};
    const int column =
        ChannelLabelColumn(t, card.byte(card_field::kChannelFlags, output == 0 ? Channel::A : Channel::B));
    // The frequency shown is the table's text for the stored label, not the card's own value; a
    // label missing from the loaded table gives an empty text.
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        const char* rowLabel = column == 0 ? row.label : row.label2;
        if (qstrncmp(rowLabel, label.constData(), sizeof row.label) != 0) continue;
        const char* freq = column == 0 ? row.visionText : row.centreText;
        return (QString::fromLatin1(label) + QStringLiteral(" / ") +
                QString::fromLatin1(freq, int(qstrnlen(freq, sizeof row.visionText))) +
                QStringLiteral(" MHz"))
            .left(24);
    }
    return {};
}

// Joins two program names into one text of at most 24 characters, dropping everything from an
// opening parenthesis on. It is empty only when both names are; a single name keeps the separator.
QByteArray FormatTwinProgramNames(const QByteArray& first, const QByteArray& second) {
    if (first.isEmpty() && second.isEmpty()) return {};
    auto cut = [](QByteArray name) {
        const qsizetype paren = name.indexOf('(');
        if (paren >= 0) {
            name.truncate(paren);
            if (name.endsWith(' ')) name.chop(1);
        }
        return name.left(20);
    };
    const QByteArray a = cut(first);
    const QByteArray b = cut(second);
    // A second name of up to 9 characters leaves the first the rest of 20, so 5 leaves 15, and
    // with the longest separator all 24 fit. A longer one leaves it 10, and the final cut may then
    // shorten the second name.
    const int n = b.size() > 9 ? 10 : 20 - int(b.size());
    QByteArray text = a.left(n);
    if (text.endsWith(' ')) text.chop(1);
    // Two dots mark a shortened first name; the test uses its length before the cut.
    text += a.size() > n ? "..| " : " | ";
    text += b;
    return text.left(24);
}

} // namespace project
