#include "link/card_subcommand.h"

#include "link/send_telegram.h"
#include "platform/messagebox.h"
#include "project/exchange_journal.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "project/unit_status.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace bus {

uint8_t CardSubFrame[kSubFrameSize];
SignalReadingsRecord SignalReadings;
CardClockRecord CardClock;

namespace field = project::card_field;
using project::Card;
using project::CardRecord;

namespace {

bool in(uint8_t v, uint8_t lo, uint8_t hi) {
    return v >= lo && v <= hi;
}

// Reply data bytes from frame byte 2; `n` of them arrived.
int replyCount() {
    return CardSubFrame[0];
}

bool outputOptionsShort(uint8_t t, int unit, int slot) {
    return t == 0x73 || t == 0x74 || t == 0x7C || t == 0xF4 || t == 0xF7 ||
           (t == 0x76 && CardVersion(unit, slot) > 22);
}

bool outputOptionsLong(uint8_t t) {
    return in(t, 0x79, 0x7B) || t == 0x90 || t == 0x91 || t == 0x93 || t == 0x94 || t == 0xF2 || t == 0xF6;
}

bool withoutSecondReceiverBytes(uint8_t t) {
    return in(t, 0x80, 0x84) || t == 0xA2 || in(t, 0xD1, 0xDE) || in(t, 0xE0, 0xE7);
}

bool pidInList(const CardRecord& c, const field::ListArea& list, int stride, int value) {
    const int count = std::min<int>(field::Word(c, list.count), list.capacity);
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < stride; ++k)
            if ((field::Word(c, list.values + 2 * (stride * i + k)) & 0x1FFF) == value) return true;
    return false;
}

// Bit 1 of a receiver status byte also goes to the card's status byte while
// the slot's status is valid.
void copyStatusBit(int unit, int slot, int k, uint8_t status) {
    namespace st = project::status;
    if (!st::IsRead(unit, slot, k)) return;
    uint8_t& s = st::StatusBytes(unit)[st::StatusByte(slot, k)];
    s = uint8_t((s & ~0x02) | (status & 0x02));
}

void storeSignalReadings(uint8_t sub, uint8_t type, int unit, int slot) {
    SignalReadingsRecord& r = SignalReadings;
    if (sub == 0x46) {
        r.status1 = CardSubFrame[2];
        r.value1 = SubFrameWord(3);
        r.value2 = SubFrameWord(5);
        r.value3 = SubFrameWord(7);
        copyStatusBit(unit, slot, 0, r.status1);
        if (!withoutSecondReceiverBytes(type)) {
            r.status2 = CardSubFrame[9];
            r.value4 = SubFrameWord(10);
            r.value5 = SubFrameWord(12);
            r.value6 = SubFrameWord(14);
            copyStatusBit(unit, slot, 1, r.status2);
        }
    } else {
        r.status2 = CardSubFrame[2];
        r.value4 = SubFrameWord(3);
        r.value5 = SubFrameWord(5);
        r.value6 = SubFrameWord(7);
        copyStatusBit(unit, slot, 1, r.status2);
    }
    if (type == 0x84 && replyCount() == 18) {
        r.level = SubFrameWord(9);
        r.packetErrors = uint32_t(SubFrameWord(11)) << 16 | SubFrameWord(13);
        r.perTime = uint32_t(SubFrameWord(15)) << 16 | SubFrameWord(17);
    }
}

// Copies reply bytes from frame byte 2 into the record, at most `size`.
void storeReply(CardRecord& c, int at, int count, int size) {
    std::memcpy(c.bytes() + at, CardSubFrame + 2, size_t(std::clamp(count, 0, size)));
}

uint8_t nameByte(uint8_t c, uint8_t control) {
    return c < 0x20 ? control : c;
}

} // namespace

int IdentifyCard(int unit, int slot) {
    return SendTelegram(0xE6, unit, slot, &project::g_project.unitIdent[unit].cards[slot].cardType,
                        UnitAddress(unit));
}

uint8_t CardVersion(int unit, int slot) {
    return project::g_project.unitIdent[unit].cards[slot].cardVersion;
}

uint8_t CardHardwareVersion(int unit, int slot) {
    return project::g_project.unitIdent[unit].cards[slot].hardwareVersion;
}

uint8_t UnitAddress(int unit) {
    return project::Header().busAddress[unit];
}

int ExchangeCardSubFrame(int unit, int slot, uint8_t sub, const uint8_t* data, int length) {
    if (length < 0 || length > kSubFrameSize - 2) return kResultInvalidData;
    std::memset(CardSubFrame, 0, sizeof CardSubFrame);
    CardSubFrame[0] = uint8_t(length + 1);
    CardSubFrame[1] = sub;
    if (length) std::memcpy(CardSubFrame + 2, data, size_t(length));
    return SendTelegram(0xE7, unit, slot, CardSubFrame, UnitAddress(unit));
}

int SendCardSubCommand(int code, int unit, int slot, int argument) {
    CardRecord& c = Card(unit, slot);
    uint8_t* r = c.bytes();
    const uint8_t type = c.cardType;
    const bool channelB = (argument & 0x80) || argument == 1;
    uint8_t d[kSubFrameSize] = {};
    int n = 0;
    uint8_t sub = uint8_t(code);
    // The record bytes the sent block carries, or the answer is stored into.
    std::vector<project::RecordBytes> runs;

    switch (code) {
    case 0x10:
    case 0x21:
    case 0x48:
    case 0xA2:
    case 0xAA:
    case 0x36:
        break;
    case 0x11:
    case 0x22: {
        const int pids = code == 0x11 ? field::kPidSetA : field::kPidSetB;
        const int values = code == 0x11 ? field::kPidValuesA : field::kPidValuesB;
        for (int i = 0; i < 4; ++i) {
            const uint16_t pid = field::Word(c, pids + 2 * i);
            d[2 * i] = pid ? uint8_t((pid >> 8) | 0x80) : 0x1F;
            d[2 * i + 1] = pid ? uint8_t(pid) : 0xFF;
        }
        for (int i = 0; i < 8; ++i)
            PutFrameWord(d + 8 + 2 * i, field::Word(c, values + 2 * i));
        n = 24;
        runs = {{pids, 8}, {values, 16}};
        break;
    }
    case 0x12:
    case 0xE0:
        d[0] = uint8_t(argument);
        n = 1;
        break;
    case 0x13: {
        const int values = (argument & 0x80) ? field::kPageValuesB : field::kPageValuesA;
        d[0] = uint8_t(argument);
        for (int i = 0; i < 10; ++i)
            PutFrameWord(d + 1 + 2 * i, field::Word(c, values + 2 * i));
        n = 21;
        runs = {{values, 20}};
        break;
    }
    case kSubReadSettingsBlock:
        break;
    case 0x23:
        n = in(type, 0x69, 0x6C) ? 12 : 24;
        std::memcpy(d, r + field::kSettingsBlock1, size_t(n));
        runs = {{field::kSettingsBlock1, n}};
        break;
    case 0x24:
        if (type == 0xDA || type == 0xDB) return 1;
        if (in(type, 0x69, 0x6C) && !(r[field::kSettingsBlock1] & 0x40)) return 1;
        break;
    case 0x25:
        if (type == 0xDA || type == 0xDB) return 1;
        if (in(type, 0x69, 0x6C)) {
            if (CardVersion(unit, slot) <= 22) {
                r[field::kSettingsBlock1] &= uint8_t(~0x40);
                return 1;
            }
        }
        n = in(type, 0x69, 0x6C) ? 12 : 24;
        std::memcpy(d, r + field::kSettingsBlock2, size_t(n));
        runs = {{field::kSettingsBlock2, n}};
        // The mark that the card took the block.
        if (in(type, 0x69, 0x6C)) runs.push_back({field::kSettingsBlock1, 1});
        break;
    case 0x35: {
        uint8_t flags = project::Header().nitOptions;
        if ((type == 0x76 || type == 0xF4 || type == 0xF7) &&
            (pidInList(c, field::kPidDropList, 1, 16) || pidInList(c, field::kPidRemapList, 2, 16)))
            flags &= uint8_t(~0x07);
        d[0] = flags;
        d[1] = uint8_t(argument);
        // The NIT settings carry the 16-bit word at header byte 192 (the
        // network-ID of the network dialog), not the NIT source PID at 286.
        PutFrameWord(d + 2, uint16_t(project::Header().networkId));
        n = 4;
        break;
    }
    case 0x43:
        if (outputOptionsShort(type, unit, slot)) {
            d[0] = uint8_t(r[field::kOutputOptions] | 0x01);
            PutFrameWord(d + 1, field::Word(c, field::kOutputWord1));
            PutFrameWord(d + 3, field::Word(c, field::kOutputWord2));
            n = 5;
            runs = {{field::kOutputOptions, 5}};
        } else if (outputOptionsLong(type)) {
            d[0] = uint8_t(r[field::kOutputOptions] | 0x02);
            PutFrameWord(d + 1, field::Word(c, field::kOutputWord1));
            PutFrameWord(d + 3, field::Word(c, field::kOutputWord2));
            PutFrameWord(d + 5, field::Word(c, field::kOutputWord3));
            PutFrameWord(d + 7, field::Word(c, field::kOutputWord4));
            n = 9;
            runs = {{field::kOutputOptions, 5}, {field::kOutputWord3, 4}};
        } else {
            return 1;
        }
        break;
    case 0x44:
        if (!outputOptionsShort(type, unit, slot) && !outputOptionsLong(type)) return 1;
        break;
    case 0x46:
    case 0xC6:
        if (argument == 1) {
            d[0] = 1;
            n = 1;
        }
        break;
    case 0xA0:
    case 0xA1:
        if (type != 0x50 && type != 0x55 && type != 0x57) return 1;
        if (code == 0xA1) {
            for (int i = 0; i < 7; ++i)
                d[i] = r[field::kTwinBlock[i]];
            n = 7;
        }
        runs = {{field::kTwinBlock[0], 7}};
        break;
    case 0xAB:
        std::memcpy(d, r + field::kCardBlock15, 15);
        n = 15;
        runs = {{field::kCardBlock15, 15}};
        break;
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB3: {
        const bool b = code & 1;
        const bool write = code >= 0xB2;
        if (type == 0x51 && CardHardwareVersion(unit, slot) >= 0x40) {
            runs = {{b ? field::kRdsPiCodeB : field::kRdsPiCodeA, 2},
                    {b ? field::kRdsWordB : field::kRdsWordA, 2},
                    {b ? field::kRdsNameB : field::kRdsNameA, field::kRdsNameSize}};
            if (!write) break;
            const uint16_t pi = field::Word(c, b ? field::kRdsPiCodeB : field::kRdsPiCodeA);
            if (pi == 0) {
                platform::MessageBox(b ? QStringLiteral("PI-Code for RDS-Data of channel B is not valid!")
                                       : QStringLiteral("PI-Code for RDS-Data of channel A is not valid!"),
                                     QStringLiteral("Attention!"),
                                     platform::MB_OK | platform::MB_ICONWARNING);
                return 0;
            }
            const int word = b ? field::kRdsWordB : field::kRdsWordA;
            const int name = b ? field::kRdsNameB : field::kRdsNameA;
            PutFrameWord(d, pi);
            d[2] = r[word + 1];
            d[3] = r[word];
            // The card shows all eight bytes: control characters, and the
            // zero bytes after a short or empty name, go as blanks.
            for (int i = 0; i < field::kRdsNameSize; ++i)
                d[4 + i] = nameByte(r[name + i], ' ');
            n = 12;
        } else if (type == 0xDA || type == 0xDB) {
            const int name = b ? field::kRdsNameBDual : field::kRdsNameA;
            runs = {{b ? field::kRdsPiCodeB : field::kRdsPiCodeA, 2},
                    {b ? field::kRdsWordB : field::kRdsWordA, 2},
                    {name, field::kRdsNameSize}};
            if (!write) {
                sub = b ? 0xA6 : 0x26;
                n = 2;
                break;
            }
            sub = b ? 0xA7 : 0x27;
            const int word = b ? field::kRdsWordB : field::kRdsWordA;
            d[0] = uint8_t(3 | (r[name] ? 4 : 0));
            d[1] = 0;
            for (int i = 0; i < field::kRdsNameSize; ++i)
                d[2 + i] = nameByte(r[name + i], 0);
            PutFrameWord(d + 10, field::Word(c, b ? field::kRdsPiCodeB : field::kRdsPiCodeA));
            d[12] = r[word + 1];
            d[13] = r[word];
            n = 14;
        } else {
            return 1;
        }
        break;
    }
    case kSubWriteTunerBlock: {
        if (type == 0x66 || type == 0x68) return 1;
        sub = channelB ? 0x91 : 0x11;
        std::memcpy(d, r + (channelB ? field::kTunerBlockB : field::kTunerBlockA), 8);
        n = 8;
        runs = {{channelB ? field::kTunerBlockB : field::kTunerBlockA, 8}};
        if (type == 0xD3 || type == 0xD8 || in(type, 0xE0, 0xE5) || type == 0xE7) {
            std::memcpy(d + 8, r + (channelB ? field::kTunerExtraB : field::kTunerExtraA), 3);
            n = 11;
            runs.push_back({channelB ? field::kTunerExtraB : field::kTunerExtraA, 3});
        }
        break;
    }
    case kSubReadTunerBlock:
        if (type == 0x66 || type == 0x68) return 1;
        sub = channelB ? 0x92 : 0x12;
        break;
    default:
        return 0;
    }

    if (ExchangeCardSubFrame(unit, slot, sub, d, n) != kResultOk) return 0;
    const int count = replyCount();

    switch (code) {
    case 0x10:
    case 0x21: {
        const bool a = code == 0x10;
        const int pids = a ? field::kPidSetA : field::kPidSetB;
        const int values = a ? field::kPidValuesA : field::kPidValuesB;
        for (int i = 0; i < 4; ++i) {
            const uint16_t v = SubFrameWord(2 + 2 * i);
            field::SetWord(c, pids + 2 * i, v <= 0x8000 ? 0 : uint16_t(v & 0x1FFF));
        }
        for (int i = 0; i < 10; ++i) {
            const bool present = i < 2 ? count >= 10 : count >= 14;
            field::SetWord(c, values + 2 * i, present ? uint16_t(SubFrameWord(10 + 2 * i) & 0x1FFF) : 0);
        }
        runs = {{pids, 8}, {values, 20}};
        break;
    }
    case 0x12: {
        const int values = (argument & 0x80) ? field::kPageValuesB : field::kPageValuesA;
        for (int i = 0; i < 10; ++i)
            field::SetWord(c, values + 2 * i, SubFrameWord(3 + 2 * i));
        runs = {{values, 20}};
        break;
    }
    case kSubReadSettingsBlock:
        storeReply(c, field::kSettingsBlock1, count - 1, field::kSettingsBlockSize);
        runs = {{field::kSettingsBlock1, std::clamp(count - 1, 0, field::kSettingsBlockSize)}};
        break;
    case 0x24:
        storeReply(c, field::kSettingsBlock2, count - 1, field::kSettingsBlockSize);
        runs = {{field::kSettingsBlock2, std::clamp(count - 1, 0, field::kSettingsBlockSize)}};
        break;
    case 0x25:
        // Marked once the card has taken the block: a failed write changes nothing.
        if (in(type, 0x69, 0x6C)) r[field::kSettingsBlock1] |= 0x40;
        break;
    case 0x36:
        project::Header().nitOptions = CardSubFrame[2];
        project::Header().networkId = SubFrameWord(4);
        break;
    case 0x44:
        r[field::kOutputOptions] = CardSubFrame[2];
        runs = {{field::kOutputOptions, 5}};
        field::SetWord(c, field::kOutputWord1, SubFrameWord(3));
        field::SetWord(c, field::kOutputWord2, SubFrameWord(5));
        if (in(type, 0x78, 0x7B) || type == 0x90 || type == 0x91 || type == 0x93 || type == 0x94 ||
            type == 0xF2 || type == 0xF5 || type == 0xF6) {
            field::SetWord(c, field::kOutputWord3, SubFrameWord(7));
            field::SetWord(c, field::kOutputWord4, SubFrameWord(9));
            runs.push_back({field::kOutputWord3, 4});
        }
        break;
    case 0x46:
    case 0xC6:
        storeSignalReadings(uint8_t(code), type, unit, slot);
        break;
    case 0xA0:
        for (int i = 0; i < 7; ++i)
            r[field::kTwinBlock[i]] = CardSubFrame[2 + i];
        runs = {{field::kTwinBlock[0], 7}};
        break;
    case 0xA2:
        CardClock.status = CardSubFrame[2];
        CardClock.mjd = SubFrameWord(3);
        std::memcpy(CardClock.bytes, CardSubFrame + 5, 3);
        break;
    case 0xAA:
        std::memcpy(r + field::kCardBlock15, CardSubFrame + 2, 15);
        runs = {{field::kCardBlock15, 15}};
        break;
    case 0xB0:
    case 0xB1: {
        const bool b = code & 1;
        const int pi = b ? field::kRdsPiCodeB : field::kRdsPiCodeA;
        const int word = b ? field::kRdsWordB : field::kRdsWordA;
        if (type == 0x51) {
            field::SetWord(c, pi, SubFrameWord(2));
            field::SetWord(c, word, SubFrameWord(4));
            std::memcpy(r + (b ? field::kRdsNameB : field::kRdsNameA), CardSubFrame + 6, field::kRdsNameSize);
        } else {
            uint8_t* name = r + (b ? field::kRdsNameBDual : field::kRdsNameA);
            for (int i = 0; i < field::kRdsNameSize; ++i)
                name[i] = nameByte(CardSubFrame[4 + i], 0);
            field::SetWord(c, pi, SubFrameWord(12));
            field::SetWord(c, word, SubFrameWord(14));
        }
        break;
    }
    case kSubReadTunerBlock:
        std::memcpy(r + (channelB ? field::kTunerBlockB : field::kTunerBlockA), CardSubFrame + 2, 8);
        runs = {{channelB ? field::kTunerBlockB : field::kTunerBlockA, 8}};
        if (count == 22) {
            std::memcpy(r + (channelB ? field::kTunerExtraB : field::kTunerExtraA), CardSubFrame + 18, 3);
            runs.push_back({channelB ? field::kTunerExtraB : field::kTunerExtraA, 3});
        }
        break;
    default:
        break;
    }
    project::NoteExchanged(unit, slot, runs);
    return 1;
}

} // namespace bus
