#include "tools/headend-sim/classic_card.h"

namespace headend_sim {
namespace {

QByteArray Key(uint8_t readSub, const QByteArray& index = {}) {
    return QByteArray(1, char(readSub)) + index;
}

// Paged lists: the read sub-command and how many bytes one entry takes.
struct ListKind {
    uint8_t write, read;
    int entryBytes; // 2 for values, 4 for remap pairs
};
constexpr ListKind kLists[] = {{0x69, 0x68, 2}, {0x6B, 0x6A, 2}, {0x6D, 0x6C, 4}, {0x75, 0x74, 2}};

const ListKind* FindList(uint8_t sub, bool write) {
    for (const ListKind& l : kLists)
        if ((write ? l.write : l.read) == sub) return &l;
    return nullptr;
}

// 22 bytes: the 8 block bytes, 8 reserved, the 3 extra bytes at 16, 3 reserved.
QByteArray TunerBlock(const QByteArray& stored) {
    return stored.left(8) + QByteArray(8, '\0') + stored.mid(8, 3) + QByteArray(3, '\0');
}

} // namespace

QByteArray ClassicCardMemory::Stored(const QByteArray& key, int size) const {
    const auto it = blocks_.find(key);
    QByteArray bytes = it == blocks_.end() ? QByteArray() : it->second;
    if (bytes.size() < size) bytes.resize(size, '\0');
    return bytes;
}

std::optional<QByteArray> ClassicCardMemory::Answer(uint8_t sub, const QByteArray& d) {
    const int size = int(d.size());
    if (const ListKind* l = FindList(sub, true)) {
        // [page][total][entries]; page 0 starts the list again.
        if (size < 2) return std::nullopt;
        List& list = lists_[l->read | (uint8_t(d[0]) & 0x80) << 1];
        if ((uint8_t(d[0]) & 0x7F) == 0) list.values.clear();
        list.total = uint8_t(d[1]);
        list.values += d.mid(2);
        return QByteArray();
    }
    if (const ListKind* l = FindList(sub, false)) {
        if (size != 1) return std::nullopt;
        const int page = uint8_t(d[0]) & 0x7F;
        const List& list = lists_[l->read | (uint8_t(d[0]) & 0x80) << 1];
        const int perPage = 16;
        return d + QByteArray(1, char(list.total)) + list.values.mid(page * perPage, perPage);
    }

    switch (sub) {
    // Programme slots: [slot] keys the block.
    case 0x23:
        if (size == 12 || size == 24) { // settings block
            blocks_[Key(0x22)] = d;
            return QByteArray();
        }
        if (size != 6 && size != 8) return std::nullopt;
        blocks_[Key(0x22, d.left(1))] = d.mid(1);
        return QByteArray();
    case 0x22:
        if (size == 24) { // PID set of channel B
            blocks_[Key(0x21)] = d;
            return QByteArray();
        }
        if (size == 0) return Stored(Key(0x22), 24) + QByteArray(1, '\0');
        if (size != 1) return std::nullopt;
        return d + Stored(Key(0x22, d), 7);
    case 0x25:
        blocks_[Key(0x24)] = d;
        return QByteArray();
    case 0x24:
        return Stored(Key(0x24), 24) + QByteArray(1, '\0');
    case 0x03: { // [slot][service][second service][0][name]
        if (size < 3) return std::nullopt;
        QByteArray entry = d.mid(1, 4);
        entry.resize(4, '\0');
        const QByteArray name = d.mid(6);
        blocks_[Key(0x04, d.left(1))] = entry + QByteArray(1, '\0') + name + QByteArray(1, '\0');
        return QByteArray();
    }
    case 0x04:
        if (size != 1) return std::nullopt;
        return d + Stored(Key(0x04, d), 5);
    case 0x27:
        if (size == 14) { // RDS of a dual card: flags, 0, name, PI code, word
            blocks_[Key(0x26)] = d;
            return QByteArray();
        }
        if (size != 22) return std::nullopt;
        blocks_[Key(0x26, d.left(1))] = d.mid(1);
        return QByteArray();
    case 0x26:
        if (size == 2) return Stored(Key(0x26), 14);
        if (size != 1) return std::nullopt;
        return d + Stored(Key(0x26, d), 21);
    case 0xA7:
        blocks_[Key(0xA6)] = d;
        return QByteArray();
    case 0xA6:
        return Stored(Key(0xA6), 14);
    case 0x11: // PID set of channel A, or the tuner block
        blocks_[Key(size == 24 ? 0x10 : 0x12)] = d;
        return QByteArray();
    case 0x91:
        blocks_[Key(0x92)] = d;
        return QByteArray();
    case 0x10:
    case 0x21: // four PIDs and eight values as written, two more values 0
        if (sub == 0x21 && size == 1) return TransmodulatorAnswer(sub, d);
        return Stored(Key(sub), 24) + QByteArray(4, '\0');
    case 0x12:
        if (size == 1) return d + Stored(Key(0x12, d), 20); // ten values of a page
        return TunerBlock(Stored(Key(0x12), 11));
    case 0x92:
        return TunerBlock(Stored(Key(0x92), 11));
    case 0x13:
        if (size != 21) return std::nullopt;
        blocks_[Key(0x12, d.left(1))] = d.mid(1);
        return QByteArray();
    // Blocks answered as they were written.
    case 0x01:
    case 0x35:
    case 0x43:
    case 0xA1:
    case 0xAB:
    case 0xB2:
    case 0xB3:
    case 0xA3:
    case 0xA5:
    case 0x77:
    case 0x49: {
        // The lengths the frames of these blocks have: the NIT settings, the
        // CA descriptor of one or two outputs, the sound-standard block.
        if ((sub == 0x35 && size != 4) || (sub == 0x43 && size != 5 && size != 9) ||
            (sub == 0xAB && size != 15))
            return std::nullopt;
        static const std::map<uint8_t, uint8_t> reads = {
            {0x01, 0x00}, {0x35, 0x36}, {0x43, 0x44}, {0xA1, 0xA0}, {0xAB, 0xAA}, {0xB2, 0xB0},
            {0xB3, 0xB1}, {0xA3, 0xA2}, {0xA5, 0xA4}, {0x77, 0x76}, {0x49, 0x4A}};
        blocks_[Key(reads.at(sub))] = d;
        return QByteArray();
    }
    case 0x00:
        return Stored(Key(0x00), 24);
    case 0x36: // reads without data
        if (size != 0) return std::nullopt;
        return Stored(Key(0x36), 4);
    case 0x44:
        if (size != 0) return std::nullopt;
        return Stored(Key(0x44), 9);
    case 0x42: { // network ids of channels A, B, 3 and 4: TS-ID, ON-ID (high first), flags
        if (size != 0) return std::nullopt;
        if (!networkIds.isEmpty()) return networkIds;
        // The card has no received stream to report: every channel says "no signal".
        QByteArray ids(20, '\0');
        for (int channel = 0; channel < 4; ++channel)
            ids[5 * channel + 4] = 0x02;
        return ids;
    }
    case 0xA0:
        return Stored(Key(0xA0), 7);
    case 0xAA:
        if (size != 0) return std::nullopt;
        return Stored(Key(0xAA), 15);
    case 0xB0:
    case 0xB1:
        return Stored(Key(sub), 12);
    case 0xA2: // the clock, or the option byte and a trailing 0
        if (clock) return ClockReply(*clock);
        return Stored(Key(0xA2), 1) + QByteArray(1, '\0');
    case 0xA4: // the information block, and a trailing 0
        return Stored(Key(0xA4), 10) + QByteArray(1, '\0');
    case 0x76: // the flag bits the card keeps
        return QByteArray(1, char(uint8_t(Stored(Key(0x76), 1)[0]) & 0x07));
    case 0x4A: { // lock ids of A and B, each marked valid once written
        const QByteArray w = Stored(Key(0x4A), 10);
        const char valid = blocks_.count(Key(0x4A)) ? 1 : 0;
        return w.mid(0, 4) + QByteArray(1, valid) + w.mid(5, 4) + QByteArray(1, valid);
    }
    case 0x39: { // [page][16 descriptor bytes]
        if (size != 17) return std::nullopt;
        const int page = uint8_t(d[0]);
        if (nameDescriptor_.size() < (page + 1) * 16) nameDescriptor_.resize((page + 1) * 16, '\0');
        nameDescriptor_.replace(page * 16, 16, d.mid(1));
        return QByteArray();
    }
    case 0x40: {
        if (size != 1) return std::nullopt;
        QByteArray page = nameDescriptor_.mid(uint8_t(d[0]) * 16, 16);
        page.resize(16, '\0');
        return d + page;
    }
    case 0x46:
    case 0xC6: {
        if (!signal.isEmpty()) return signal;
        if (measured.Any()) return ClassicSignalReply(measured, sub);
        // Locked, 64.0 dBuV, 12.5 dB, BER 2.0E-7 on both receivers.
        const char reading[] = {0x03, 0x02, char(0x80), 0x00, 0x7D, 0x14, 0x07};
        return QByteArray(reading, 7) + QByteArray(reading, 7);
    }
    case 0x79:
        if (size != 1) return std::nullopt;
        configMode = uint8_t(d[0]);
        return QByteArray();
    case 0x73:
        if (size > 0 && (uint8_t(d[0]) & 0x7F) == 0) collectedFilters.clear();
        collectedFilters += d;
        return QByteArray();
    case 0x37:
        if (size > 0 && d[0] == 0) streamList.clear();
        streamList += d;
        return QByteArray();
    case 0x48:
    case 0xE0:
        return QByteArray();
    default:
        return TransmodulatorAnswer(sub, d);
    }
}

} // namespace headend_sim
