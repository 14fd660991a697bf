#include "project/output_streams.h"

#include "project/decoder_record.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_settings.h"
#include "project/card_texts.h"
#include "project/card_type_set.h"
#include "project/channel_table.h"
#include "project/project_state.h"

#include <cstdlib>
#include <cstring>

namespace project {
namespace {

constexpr TypeSet kStreamCards{0x60,         0x61,         0x62,         0x67, 0x6E, {0x70, 0x73}, 0x76,
                               {0x78, 0x7B}, {0x90, 0x9C}, {0xC0, 0xC3}, 0xD0, 0xF2, {0xF4, 0xFC}};
constexpr TypeSet kFourOutputCards{0xC0, 0xC3, 0x95, 0x96, 0x97};
constexpr TypeSet kFmTypes{0x51, 0x52, 0x54, 0x66, {0x80, 0x84}, 0xA2, {0xDA, 0xDD}};
constexpr TypeSet kFourInputLabelTypes{{0x95, 0x97}, 0xC0, 0xC3, {0xC6, 0xC9}, 0xCE};

uint16_t Word(const uint8_t* p) {
    uint16_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
void SetWord(uint8_t* p, uint16_t w) {
    std::memcpy(p, &w, sizeof w);
}
uint32_t Long(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A loaded row whose chosen column holds the frequency (high, low).
const ChannelTableRow* FindRowByFrequency(uint8_t high, uint8_t low, bool centre) {
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const uint8_t* pair = centre ? channelTable[size_t(i)].centreBcd : channelTable[size_t(i)].visionBcd;
        if (pair[0] == high && pair[1] == low) return &channelTable[size_t(i)];
    }
    return nullptr;
}

// Copies a row label (at most 4 characters) or "free" into a label field.
void StoreLabel(char* field, std::size_t size, const ChannelTableRow* row, bool second) {
    std::memset(field, 0, size);
    if (!row) {
        std::strncpy(field, "free", size - 1);
        return;
    }
    const char* label = second ? row->label2 : row->label;
    std::strncpy(field, label, std::min<std::size_t>(4, size - 1));
}

uint8_t* ExtBytes(int unit, int slot) {
    return Extended(unit, slot).bytes();
}

// Program-list entry fields.
int EntryFrequency(const UnitProgramEntry& e) {
    return int(platform::AtoiC(std::string_view(reinterpret_cast<const char*>(e.bytes + 24), 4)));
}

void SetName(char* field, std::size_t size, const uint8_t* name) {
    std::memset(field, 0, size);
    std::strncpy(field, reinterpret_cast<const char*>(name), std::min<std::size_t>(20, size - 1));
}

} // namespace

void GetChannelName(int unit, int slot, int channel, int centre) {
    CardRecord& card = Card(unit, slot);
    uint8_t* b = card.bytes();
    const uint8_t t = card.cardType;
    if (t == 0x72) {
        if (channel == 0) StoreLabel(card.outputChannel, sizeof card.outputChannel, nullptr, false);
        return;
    }
    if (channel == 0 || channel == 1) {
        const uint8_t flags = b[channel == 0 ? 29 : 835];
        const bool vision = (flags & 0x20) && ((channel == 0 && (t == 0x6D || t == 0xA0 || t == 0xA1)) ||
                                               (channel == 1 && (t == 0xA0 || t == 0xA1)));
        const bool useCentre = centre && !vision;
        const std::size_t low = channel == 0 ? 36 : 848;
        const ChannelTableRow* row = FindRowByFrequency(b[low + 1], b[low], useCentre);
        char* label = channel == 0 ? card.outputChannel : card.outputChannelB;
        StoreLabel(label, 5, row, useCentre);
        return;
    }
    const int output = channel; // 2 or 3
    if (!centre) {
        const std::size_t low = channel == 2 ? 32 : 838;
        const ChannelTableRow* row = FindRowByFrequency(b[low + 1], b[low], false);
        StoreLabel(reinterpret_cast<char*>(b + (channel == 2 ? 67 : 873)), 21, row, false);
        // The decoder cards keep the frequency of outputs 3 and 4 in their
        // modulator blocks; the label goes into the output table.
        if (row || !(TypeSet{{0xC6, 0xC9}, 0xCE}.Has(t))) return;
        const uint16_t word = Modulator(Extended(unit, slot), output).outFrequency;
        const ChannelTableRow* modulatorRow = FindRowByFrequency(uint8_t(word >> 8), uint8_t(word), false);
        StoreLabel(reinterpret_cast<char*>(ExtBytes(unit, slot) + ExtOutputLabelOffset(output)), 5,
                   modulatorRow, false);
        return;
    }
    if (!kFourOutputCards.Has(t)) return;
    uint8_t* ext = ExtBytes(unit, slot);
    const uint16_t word = Word(ext + kExtOutputTableOffset + kExtTableEntrySize * std::size_t(output));
    const ChannelTableRow* row = FindRowByFrequency(uint8_t(word >> 8), uint8_t(word), true);
    StoreLabel(reinterpret_cast<char*>(ext + ExtOutputLabelOffset(output)), 5, row, true);
}

void TakeProgramNameFromSatDatabase(int channel, int digital) {
    const int unit = currentUnit;
    const int slot = currentSlot;
    CardRecord& card = Card(unit, slot);
    uint8_t* b = card.bytes();
    uint8_t* ext = ExtBytes(unit, slot);
    const uint8_t t = card.cardType;
    const int inputMode = ext[72] & 0x0F;
    if (t == 0xCC || t == 0xCD) return;
    if (TypeSet{0x9A, 0x9B, 0x9C, 0xC4, 0xF8, 0xFA, 0xFC}.Has(t) && (inputMode == 4 || inputMode == 5))
        return;

    const bool table = channel >= 2;
    int frequency;
    if (table) {
        frequency =
            BcdWordToInt(Word(ext + kExtInputTableOffset + kExtTableEntrySize * std::size_t(channel)));
    } else {
        const std::size_t low = channel == 0 ? 27 : 833;
        frequency = BcdBytesToInt(b[low + 1], b[low]);
    }

    const uint8_t flags = b[channel == 1 ? 835 : 29];
    const BaseUnitRecord& u = Unit(unit);
    int input;
    if (table || TypeSet{{0x95, 0x97}, {0xC0, 0xC3}}.Has(t)) {
        input = (Word(ext + 86 + 28 * std::size_t(channel) + 22) & 0x1F) - 1;
    } else if (u.unitType == kUnitTypeQ5 || u.unitType == kUnitTypeQ2Twin) {
        input = flags & 0x03;
        if (input == 3)
            for (int i = 5; i <= 12; ++i)
                if (std::strncmp(u.satInputs[i].satelliteName, "open", 16) != 0) return;
    } else {
        input = b[channel == 1 ? 850 : 38];
    }

    const UnitProgramList& list = unitProgramLists[unit];
    const int tolerance = (digital || table) ? 2 : 4;
    for (int k = 0; k < list.count && k < kMaxUnitPrograms; ++k) {
        const UnitProgramEntry* e = list.entries[k];
        if (!e || e->bytes[0] != input) continue;
        const bool digitalEntry = e->bytes[1] == 1 || e->bytes[1] == 2;
        if ((digital || table) && !digitalEntry) continue;
        const int f = EntryFrequency(*e);
        if (frequency < f - tolerance || frequency > f + tolerance) continue;
        if (!digital && !table && t == 0x51) {
            QByteArray rate(reinterpret_cast<const char*>(e->bytes + 233), 5);
            rate = rate.left(int(qstrnlen(rate.constData(), 5)));
            uint8_t packed[2] = {};
            DigitsToBcd(rate, packed);
            const std::size_t low = channel == 0 ? 30 : 836;
            if (packed[0] != b[low + 1] || packed[1] != b[low]) continue;
        }
        if (table) {
            SetName(reinterpret_cast<char*>(ext + 86 + 28 * std::size_t(channel)), kExtInputEntryNameSize,
                    e->bytes + 2);
            return;
        }
        SetName(channel == 0 ? card.programNameA : card.programNameB, 21, e->bytes + 2);
        if (digital && !TypeSet{{0x95, 0x99}, {0xC0, 0xC3}, 0xF8}.Has(t)) {
            const std::size_t ids = channel == 0 ? 244 : 1050;
            SetWord(b + ids, uint16_t(platform::AtoiC(reinterpret_cast<const char*>(e->bytes + 244))));
            SetWord(b + ids + 2, uint16_t(platform::AtoiC(reinterpret_cast<const char*>(e->bytes + 250))));
        }
        return;
    }
}

void MakeDefaultStreamName(char* name, int unit, int slot, int output) {
    const uint8_t t = Card(unit, slot).cardType;
    const int mode = ExtBytes(unit, slot)[72] & 0x0F;
    const bool named = TypeSet{0x7A, {0x90, 0x94}, {0x9A, 0x9C}, 0xD0}.Has(t) ||
                       (TypeSet{0xC4, {0xF9, 0xFC}}.Has(t) && mode == 5);
    if (!named || name[0] != 0) return;
    const QByteArray text =
        QString::asprintf("TP_%d_%d_%X", Header().busAddress[unit], slot + 1, output + 10).toLatin1();
    std::strncpy(name, text.constData(), 20);
    name[20] = 0;
}

int FindNitPidInCard(int unit, int slot) {
    const uint8_t* b = Card(unit, slot).bytes();
    const int pids = std::min<int>(Word(b + 1364), (1560 - 1366) / 2);
    for (int i = 0; i < pids; ++i)
        if (Word(b + 1366 + 2 * i) == 0x0010) return 1;
    const int pairs = std::min<int>(Word(b + 1560), (int(sizeof(CardRecord)) - 1564) / 4);
    for (int i = 0; i < pairs; ++i)
        if (Word(b + 1564 + 4 * i) == 0x0010) return 1;
    return 0;
}

void CollectOutputTransportStreams() {
    std::memset(g_project.outputStreams, 0, sizeof g_project.outputStreams);
    int& count = g_project.outputStreamCount;
    count = 0;
    bool full = false;
    auto add = [&](int unit, int slot, const char* name, uint16_t tsid, uint16_t onid, uint8_t freqHigh,
                   uint8_t freqLow, uint8_t srHigh, uint8_t srLow, uint8_t modulationByte, uint8_t outputId) {
        if (count >= kOutputStreamEntries) {
            full = true;
            return;
        }
        OutputStreamEntry& e = g_project.outputStreams[count++];
        const uint8_t t = Card(unit, slot).cardType;
        std::strncpy(e.name, name, 20);
        e.tsid = tsid;
        e.onid = onid;
        e.freqHigh = freqHigh;
        e.freqLow = freqLow;
        e.freq10k = (t == 0x72 && ((freqLow & 0x0F) == 2 || (freqLow & 0x0F) == 7)) ? 5 : 0;
        e.srHigh = srHigh;
        e.srLow = srLow;
        e.modulation = (t == 0xFB || t == 0xFC) ? modulationByte : uint8_t(modulationByte >> 4);
        e.busAddress = Header().busAddress[unit];
        e.outputId = uint8_t(slot + 1 + outputId);
        e.cardType = t;
    };

    for (int unit = 0; unit < kMaxUnits; ++unit) {
        for (int slot = 0; slot < kSlotsPerUnit; ++slot) {
            CardRecord& card = Card(unit, slot);
            uint8_t* b = card.bytes();
            const uint8_t* ext = ExtBytes(unit, slot);
            const uint8_t t = card.cardType;
            if (!kStreamCards.Has(t)) continue;
            const bool onA = !(b[29] & 0x10);
            const bool onB = !(b[835] & 0x10);
            if (onA) MakeDefaultStreamName(card.programNameA, unit, slot, 0);
            if (onB) MakeDefaultStreamName(card.programNameB, unit, slot, 1);
            const bool headerIds = t == 0xF8 || t == 0xC1 || t == 0xC2;
            const bool headerIdsWhenSet = t == 0xC0 || t == 0xC3 || (t >= 0xF9 && t <= 0xFC);
            if (onA && card.programNameA[0]) {
                const bool fromHeader = headerIds || (headerIdsWhenSet && Long(ext + 36) != 0);
                add(unit, slot, card.programNameA, fromHeader ? Word(ext + 40) : Word(b + 244),
                    fromHeader ? Word(ext + 42) : Word(b + 246), b[37], b[36], b[45], b[44], b[43], 0x00);
            }
            if (t >= 0x70 && onB && card.programNameB[0]) {
                const bool fromHeader = headerIds || (headerIdsWhenSet && Long(ext + 44) != 0);
                add(unit, slot, card.programNameB, fromHeader ? Word(ext + 48) : Word(b + 1050),
                    fromHeader ? Word(ext + 50) : Word(b + 1052), b[849], b[848], b[847], b[846], b[845],
                    0x80);
            }
            if (!kFourOutputCards.Has(t)) continue;
            for (int output = 2; output <= 3; ++output) {
                const char* name = reinterpret_cast<const char*>(ext + 86 + 28 * output);
                if (!(Word(ext + ExtOutputFlagsOffset(output)) & 1) || !name[0]) continue;
                const std::size_t pair = output == 2 ? 52 : 60;
                const bool fromPair = Long(ext + pair) != 0;
                const uint8_t* entry = ext + kExtOutputTableOffset + kExtTableEntrySize * std::size_t(output);
                const uint16_t freq = Word(entry);
                const uint16_t rate = Word(entry + 2);
                char bounded[21] = {};
                std::strncpy(bounded, name, 20);
                add(unit, slot, bounded, fromPair ? Word(ext + pair + 4) : Word(ext + 86 + 28 * output + 24),
                    fromPair ? Word(ext + pair + 6) : Word(ext + 86 + 28 * output + 26), uint8_t(freq >> 8),
                    uint8_t(freq), uint8_t(rate >> 8), uint8_t(rate), entry[4], output == 2 ? 0x40 : 0xC0);
            }
        }
    }
    if (full)
        platform::MessageBox(
            QString::asprintf(
                "The head-end puts out more than %d transport streams!\n\nOnly the first %d are "
                "listed in the network tables.",
                kOutputStreamEntries, kOutputStreamEntries),
            QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONWARNING);

    const auto& list = Header().staticNetworkEntries;
    for (int i = 0; i < count && i < 112; ++i) {
        uint32_t wanted;
        std::memcpy(&wanted, list[i], sizeof wanted);
        for (int j = 0; j < count; ++j) {
            const OutputStreamEntry& e = g_project.outputStreams[j];
            if (uint32_t(e.freqHigh << 4 | e.freqLow >> 4) == wanted) {
                std::swap(g_project.outputStreams[i], g_project.outputStreams[j]);
                break;
            }
        }
    }
}

int GetChannelGridIndex(int pair) {
    uint8_t* b = Card(currentUnit, currentSlot).bytes();
    uint8_t* ext = ExtBytes(currentUnit, currentSlot);
    const bool alternative = (cardSetupOptions & kSetupDifferentOutputParameters) != 0;
    int first, second;
    if (pair == 0) {
        if (b[848] == 0 && b[849] == 0) return alternative ? 1 : 3;
        first = BcdBytesToInt(b[37], b[36]);
        second = BcdBytesToInt(b[849], b[848]);
    } else {
        const uint16_t b2 = Word(ext + kExtOutputTableOffset + 3 * kExtTableEntrySize);
        if (b2 == 0) return alternative ? 1 : 3;
        first = BcdWordToInt(Word(ext + kExtOutputTableOffset + 2 * kExtTableEntrySize));
        second = BcdWordToInt(b2);
    }
    const int d = second - first;
    if (alternative) {
        if (d == 70) return 0;
        if (d == 80 || d == 81) return 1;
        if (d >= 84 && d <= 86) return 3;
        if (d == 87 || d == 88) return 4;
        if (d >= 89 && d <= 91) return 5;
        if (d == 92 || d == 93) return 6;
        if (d >= 94 && d <= 96) return 7;
        if (d == 97 || d == 98) return 8;
        if (d == 99 || d == 100) return 9;
        return 2;
    }
    const int index = d == 20 ? 0 : d == 40 ? 1 : d == 60 ? 2 : 3;
    const uint8_t t = Card(currentUnit, currentSlot).cardType;
    if ((t >= 0x95 && t <= 0x9C) || t == 0xC0 || t == 0xC3) {
        uint8_t& grid = pair == 0 ? b[43] : ext[kExtOutputTableOffset + 2 * kExtTableEntrySize + 4];
        grid = uint8_t((grid & ~0x03) | index);
    }
    return index;
}

int ChannelLabelColumn(uint8_t t, uint8_t flags) {
    if (TypeSet{{0x00, 0x5F}, {0x68, 0x6C}, {0xC6, 0xCE}, {0xD1, 0xD8}, {0xE0, 0xE7}}.Has(t)) return 0;
    if ((t == 0x6D || t == 0xA0 || t == 0xA1) && (flags & 0x20)) return 0;
    return 1;
}

QString FormatOutputChannelText(int unit, int slot, int output) {
    CardRecord& card = Card(unit, slot);
    const uint8_t* b = card.bytes();
    const uint8_t* ext = ExtBytes(unit, slot);
    const uint8_t t = card.cardType;
    if (TypeSet{0x81, 0xC4, 0xD9, 0xDE, 0xDF}.Has(t)) return {};
    if (output == 1 && (TypeSet{0x75, 0x76, 0xF4, 0xF7}.Has(t) || (t < 0x70 && (t & 0x50) != 0x50)))
        return {};

    QByteArray label;
    uint8_t high, low;
    if (output == 2 || (output == 1 && kFourInputLabelTypes.Has(t))) {
        label = QByteArray(reinterpret_cast<const char*>(ext + ExtOutputLabelOffset(2)), 5);
        const uint16_t w = Word(ext + kExtOutputTableOffset + 2 * kExtTableEntrySize);
        high = uint8_t(w >> 8);
        low = uint8_t(w);
    } else {
        label = QByteArray(output == 0 ? card.outputChannel : card.outputChannelB, 5);
        const std::size_t at = output == 0 ? 36 : 848;
        high = b[at + 1];
        low = b[at];
    }
    label.truncate(int(qstrnlen(label.constData(), 5)));
    const uint8_t pair[2] = {low, high};
    if (label == "free")
        return QStringLiteral("free / ") + FormatBcdFrequency(pair + 1, 0) + QStringLiteral(" MHz");
    if (kFmTypes.Has(t))
        return QStringLiteral("FM / ") + FormatBcdFrequency(pair + 1, 1) + QStringLiteral(" MHz");
    if (label.isEmpty()) return {};
    const int column = ChannelLabelColumn(t, b[output == 0 ? 29 : 835]);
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
    const int n = b.size() > 9 ? 10 : 20 - int(b.size());
    QByteArray text = a.left(n);
    if (text.endsWith(' ')) text.chop(1);
    text += a.size() > n ? "..| " : " | ";
    text += b;
    return text.left(24);
}

} // namespace project
