/*
 * Exchanges single sub-commands with a card and moves their data between the wire frame and the
 * project's card record. SendCardSubCommand looks the code up in a table; the row's build function
 * decides from card type and version whether to send and fills the request, ExchangeCardSubFrame
 * carries it, and the row's fill function stores the answer. Request and reply share one global
 * frame, so an answer has to be used before the next exchange. The card type comes from the card
 * record but the versions from the unit's identification data, so both must be current beforehand.
 * Signal readings, the clock and the NIT settings go to places outside the card record.
 */
#include "link/card_subcommand.h"

#include "link/record_io.h"
#include "link/send_telegram.h"
#include "platform/messagebox.h"
#include "project/card_record_fields.h"
#include "project/exchange_journal.h"
#include "project/project_state.h"
#include "project/unit_status.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace bus {

// Byte 0 counts the bytes after it, byte 1 is the sub-command, and data starts at byte 2. Each
// exchange clears and overwrites the whole frame.
uint8_t CardSubFrame[kSubFrameSize];
// One set for the whole program, not one per card: fields that a reply does not carry are left
// here as they were.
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
    // The count includes the sub-command byte, so the data bytes number one less: a count of 13
    // means 12 data bytes in frame bytes 2 to 13.
    return CardSubFrame[0];
}

bool outputOptionsShort(uint8_t t, int unit, int slot) {
    // Type 0x76 has the short form only above card version 22. An older one is in neither list, so
    // its output options are neither read nor written.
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
    // The count comes from the record and may exceed the room of the list, so it is capped before
    // it serves as a loop bound.
    const int count = std::min<int>(field::Word(c, list.count), list.capacity);
    // With a stride of 2 both words of a pair are compared. Only the low 13 bits count as the PID,
    // so 0xE010 matches 16.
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
    // Replaces that one bit and keeps the rest: 0x01 with a receiver status of 0xFE becomes 0x03.
    s = uint8_t((s & ~0x02) | (status & 0x02));
}

void storeSignalReadings(uint8_t sub, uint8_t type, int unit, int slot) {
    SignalReadingsRecord& r = SignalReadings;
    // A reply to 0x46 carries the first receiver from byte 2 and, for most types, the second from
    // byte 9. A reply to 0xC6 carries only the second, which then starts at byte 2.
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
    // Type 0x84 uses bytes 9 to 18 for these values instead of a second receiver, which is why it
    // also belongs in withoutSecondReceiverBytes. The last word ends at byte 18, so only a reply
    // with that full count is taken.
    if (type == 0x84 && replyCount() == 18) {
        r.level = SubFrameWord(9);
        // The high word comes first: words 1 and 2 give 0x00010002, which is 65538.
        r.packetErrors = uint32_t(SubFrameWord(11)) << 16 | SubFrameWord(13);
        r.perTime = uint32_t(SubFrameWord(15)) << 16 | SubFrameWord(17);
    }
}

uint8_t nameByte(uint8_t c, uint8_t control) {
    return c < 0x20 ? control : c;
}

} // namespace

int IdentifyCard(int unit, int slot) {
    return SendTelegram(0xE6, unit, slot, &project::g_project.unitIdent[unit].cards[slot].cardType,
                        UnitAddress(unit));
}

// Answers from the stored identification data without bus traffic, so it is only as fresh as the
// last identification. The caller keeps unit and slot in range.
uint8_t CardVersion(int unit, int slot) {
    return project::g_project.unitIdent[unit].cards[slot].cardVersion;
}

uint8_t CardHardwareVersion(int unit, int slot) {
    return project::g_project.unitIdent[unit].cards[slot].hardwareVersion;
}

uint8_t UnitAddress(int unit) {
    return project::Header().busAddress[unit];
}

// Sends one sub-command with its data, and the reply is then read from the same CardSubFrame. The
// data must not point into that frame, because it is cleared before the copy; with length 0 the
// pointer is not used. A length that leaves no room for the two leading bytes is refused before
// anything is touched or sent.
int ExchangeCardSubFrame(int unit, int slot, uint8_t sub, const uint8_t* data, int length) {
    if (length < 0 || length > kSubFrameSize - 2) return kResultInvalidData;
    std::memset(CardSubFrame, 0, sizeof CardSubFrame);
    CardSubFrame[0] = uint8_t(length + 1);
    CardSubFrame[1] = sub;
    if (length) std::memcpy(CardSubFrame + 2, data, size_t(length));
    return SendTelegram(0xE7, unit, slot, CardSubFrame, UnitAddress(unit));
}

namespace {

// One sub-command under way. The encoder takes record bytes into the request
// only through `from`; the decoder stores answer bytes only through a sink.
struct SubRequest {
    int unit;
    int slot;
    int code;
    int argument;
    // A reference to the live record, so a fill function sees changes made since the request was
    // built.
    const CardRecord& card; // for the choices; what travels comes through `from`
    uint8_t type;
    // True for argument 1 or any argument with bit 0x80 set. The page commands do not use it:
    // there page 1 belongs to the first list.
    bool channelB;
    RecordSource from;
    // The byte that goes on the wire. It starts as the code, but the RDS and tuner builders
    // replace it according to the channel.
    uint8_t sub;
    uint8_t d[kSubFrameSize] = {};
    int n = 0;
};

// Skip means the card type has no use for the command and the caller gets success; Refuse means
// the data is unfit and the caller gets failure. Neither sends anything.
enum class Build { Send, Skip, Refuse };

// What a sub-command carries when sent and what its answer fills: the codec
// and the journal's notes come from the same rows. A row without `build`
// sends the bare sub-command; one without `fill` stores nothing into the
// card's records.
struct SubCommandCodec {
    int code;
    Build (*build)(SubRequest& q);
    void (*fill)(SubRequest& q, RecordSink& to, int count);
};

// Writes past RecordSink, for the one case where the record changes although no exchange takes
// place.
uint8_t* mutableRecord(SubRequest& q) {
    return Card(q.unit, q.slot).bytes();
}

Build buildArgument(SubRequest& q) {
    q.d[0] = uint8_t(q.argument);
    q.n = 1;
    return Build::Send;
}

Build buildPidSet(SubRequest& q) {
    const bool a = q.code == 0x11;
    const int pids = a ? field::kPidSetA : field::kPidSetB;
    const int values = a ? field::kPidValuesA : field::kPidValuesB;
    for (int i = 0; i < 4; ++i) {
        const uint16_t pid = q.from.Word(pids + 2 * i);
        // A PID in use goes with the top bit set, an unused one as 0x1FFF without it: 0x0100 is
        // sent as 0x81 0x00, and 0 as 0x1F 0xFF.
        q.d[2 * i] = pid ? uint8_t((pid >> 8) | 0x80) : 0x1F;
        q.d[2 * i + 1] = pid ? uint8_t(pid) : 0xFF;
    }
    for (int i = 0; i < 8; ++i)
        PutFrameWord(q.d + 8 + 2 * i, q.from.Word(values + 2 * i));
    q.n = 24;
    return Build::Send;
}

void fillPidSet(SubRequest& q, RecordSink& to, int count) {
    const bool a = q.code == 0x10;
    const int pids = a ? field::kPidSetA : field::kPidSetB;
    const int values = a ? field::kPidValuesA : field::kPidValuesB;
    for (int i = 0; i < 4; ++i) {
        const uint16_t v = SubFrameWord(2 + 2 * i);
        // The reverse of buildPidSet: 0x8100 becomes 0x0100, while 0x1FFF lacks the top bit and
        // becomes 0.
        to.Word(pids + 2 * i, v <= 0x8000 ? 0 : uint16_t(v & 0x1FFF));
    }
    for (int i = 0; i < 10; ++i) {
        // Values that a shorter reply does not carry are stored as 0, so none from an earlier read
        // survive. The read fills ten values although buildPidSet sends only eight.
        const bool present = i < 2 ? count >= 10 : count >= 14;
        to.Word(values + 2 * i, present ? uint16_t(SubFrameWord(10 + 2 * i) & 0x1FFF) : 0);
    }
}

int pageValues(const SubRequest& q) {
    return (q.argument & 0x80) ? field::kPageValuesB : field::kPageValuesA;
}

void fillPage(SubRequest& q, RecordSink& to, int) {
    // Values start at byte 3 because byte 2 holds the page number, the same layout that buildPage
    // sends.
    for (int i = 0; i < 10; ++i)
        to.Word(pageValues(q) + 2 * i, SubFrameWord(3 + 2 * i));
}

Build buildPage(SubRequest& q) {
    q.d[0] = uint8_t(q.argument);
    for (int i = 0; i < 10; ++i)
        PutFrameWord(q.d + 1 + 2 * i, q.from.Word(pageValues(q) + 2 * i));
    q.n = 21;
    return Build::Send;
}

int settingsBlockSize(uint8_t type) {
    return in(type, 0x69, 0x6C) ? 12 : 24;
}

void fillSettingsBlock1(SubRequest&, RecordSink& to, int count) {
    // Takes only as many bytes as arrived, up to the block's room: a count of 13 stores 12 bytes
    // and a count of 0 stores none. The rest of the block keeps its old content.
    to.Bytes(field::kSettingsBlock1, CardSubFrame + 2, std::clamp(count - 1, 0, field::kSettingsBlockSize));
}

void fillSettingsBlock2(SubRequest&, RecordSink& to, int count) {
    to.Bytes(field::kSettingsBlock2, CardSubFrame + 2, std::clamp(count - 1, 0, field::kSettingsBlockSize));
}

Build buildSettingsBlock1(SubRequest& q) {
    q.n = settingsBlockSize(q.type);
    q.from.Copy(q.d, field::kSettingsBlock1, q.n);
    return Build::Send;
}

Build buildSettingsBlock2Read(SubRequest& q) {
    if (q.type == 0xDA || q.type == 0xDB) return Build::Skip;
    // For types 0x69 to 0x6C, bit 0x40 in the first byte of block 1 tells whether there is a
    // second block. Block 1 must therefore be read before this command, or the choice rests on an
    // old bit.
    if (in(q.type, 0x69, 0x6C) && !(q.card.bytes()[field::kSettingsBlock1] & 0x40)) return Build::Skip;
    return Build::Send;
}

Build buildSettingsBlock2(SubRequest& q) {
    if (q.type == 0xDA || q.type == 0xDB) return Build::Skip;
    if (in(q.type, 0x69, 0x6C) && CardVersion(q.unit, q.slot) <= 22) {
        // These versions get no second block, so the bit is cleared here, as no answer will follow
        // to do it. A later read of block 2 is then skipped as well.
        mutableRecord(q)[field::kSettingsBlock1] &= uint8_t(~0x40);
        return Build::Skip;
    }
    q.n = settingsBlockSize(q.type);
    q.from.Copy(q.d, field::kSettingsBlock2, q.n);
    return Build::Send;
}

// The mark that the card took the block: a failed write changes nothing.
void fillSettingsBlock2Taken(SubRequest& q, RecordSink& to, int) {
    if (in(q.type, 0x69, 0x6C))
        to.Byte(field::kSettingsBlock1, uint8_t(q.card.bytes()[field::kSettingsBlock1] | 0x40));
}

Build buildNitSettings(SubRequest& q) {
    uint8_t flags = project::Header().nitOptions;
    // When PID 16, the PID of the NIT, is dropped or remapped on these types, the low three option
    // bits are sent as 0. Only the local copy changes; the project's own options stay.
    if ((q.type == 0x76 || q.type == 0xF4 || q.type == 0xF7) &&
        (pidInList(q.card, field::kPidDropList, 1, 16) || pidInList(q.card, field::kPidRemapList, 2, 16)))
        flags &= uint8_t(~0x07);
    q.d[0] = flags;
    q.d[1] = uint8_t(q.argument);
    // The NIT settings carry the 16-bit word at header byte 192 (the
    // network-ID of the network dialog), not the NIT source PID at 286.
    PutFrameWord(q.d + 2, uint16_t(project::Header().networkId));
    q.n = 4;
    return Build::Send;
}

// The project's NIT settings, not the card's records.
void fillNitSettings(SubRequest&, RecordSink&, int) {
    // The header belongs to the whole project, so reading one card replaces the NIT settings used
    // for every card. Byte 3, where the write puts its argument, is not kept.
    project::Header().nitOptions = CardSubFrame[2];
    project::Header().networkId = SubFrameWord(4);
}

Build buildOutputOptions(SubRequest& q) {
    if (outputOptionsShort(q.type, q.unit, q.slot)) {
        // The forced bit goes into the frame only and the record keeps its own value. The long
        // form below forces 0x02 instead.
        q.d[0] = uint8_t(q.from.Byte(field::kOutputOptions) | 0x01);
        PutFrameWord(q.d + 1, q.from.Word(field::kOutputWord1));
        PutFrameWord(q.d + 3, q.from.Word(field::kOutputWord2));
        q.n = 5;
        return Build::Send;
    }
    if (outputOptionsLong(q.type)) {
        q.d[0] = uint8_t(q.from.Byte(field::kOutputOptions) | 0x02);
        PutFrameWord(q.d + 1, q.from.Word(field::kOutputWord1));
        PutFrameWord(q.d + 3, q.from.Word(field::kOutputWord2));
        PutFrameWord(q.d + 5, q.from.Word(field::kOutputWord3));
        PutFrameWord(q.d + 7, q.from.Word(field::kOutputWord4));
        q.n = 9;
        return Build::Send;
    }
    return Build::Skip;
}

Build buildOutputOptionsRead(SubRequest& q) {
    return outputOptionsShort(q.type, q.unit, q.slot) || outputOptionsLong(q.type) ? Build::Send
                                                                                   : Build::Skip;
}

void fillOutputOptions(SubRequest& q, RecordSink& to, int) {
    const uint8_t t = q.type;
    to.Byte(field::kOutputOptions, CardSubFrame[2]);
    to.Word(field::kOutputWord1, SubFrameWord(3));
    to.Word(field::kOutputWord2, SubFrameWord(5));
    // Only the long answer has words 3 and 4; for other types the record's values stay.
    if (in(t, 0x78, 0x7B) || t == 0x90 || t == 0x91 || t == 0x93 || t == 0x94 || t == 0xF2 || t == 0xF5 ||
        t == 0xF6) {
        to.Word(field::kOutputWord3, SubFrameWord(7));
        to.Word(field::kOutputWord4, SubFrameWord(9));
    }
}

Build buildSignalReadings(SubRequest& q) {
    if (q.argument == 1) {
        q.d[0] = 1;
        q.n = 1;
    }
    return Build::Send;
}

// The readings and the unit's status bytes, not the card's records.
void fillSignalReadings(SubRequest& q, RecordSink&, int) {
    storeSignalReadings(uint8_t(q.code), q.type, q.unit, q.slot);
}

bool hasTwinBlock(uint8_t type) {
    return type == 0x50 || type == 0x55 || type == 0x57;
}

Build buildTwinBlockRead(SubRequest& q) {
    return hasTwinBlock(q.type) ? Build::Send : Build::Skip;
}

Build buildTwinBlock(SubRequest& q) {
    if (!hasTwinBlock(q.type)) return Build::Skip;
    // The seven bytes are scattered over the record, so each has its own offset; the fill uses the
    // same table and order.
    for (int i = 0; i < 7; ++i)
        q.d[i] = q.from.Byte(field::kTwinBlock[i]);
    q.n = 7;
    return Build::Send;
}

void fillTwinBlock(SubRequest&, RecordSink& to, int) {
    for (int i = 0; i < 7; ++i)
        to.Byte(field::kTwinBlock[i], CardSubFrame[2 + i]);
}

// The card's clock, not the card's records.
void fillCardClock(SubRequest&, RecordSink&, int) {
    CardClock.status = CardSubFrame[2];
    CardClock.mjd = SubFrameWord(3);
    std::memcpy(CardClock.bytes, CardSubFrame + 5, 3);
}

void fillCardBlock15(SubRequest&, RecordSink& to, int) {
    to.Bytes(field::kCardBlock15, CardSubFrame + 2, 15);
}

Build buildCardBlock15(SubRequest& q) {
    q.from.Copy(q.d, field::kCardBlock15, 15);
    q.n = 15;
    return Build::Send;
}

bool rdsOnCard(const SubRequest& q) {
    return q.type == 0x51 && CardHardwareVersion(q.unit, q.slot) >= 0x40;
}

bool rdsDual(uint8_t type) {
    return type == 0xDA || type == 0xDB;
}

Build buildRdsRead(SubRequest& q) {
    if (rdsOnCard(q)) return Build::Send;
    if (!rdsDual(q.type)) return Build::Skip;
    // Odd codes mean channel B: 0xB0 goes out as 0x26 and 0xB1 as 0xA6. The two data bytes stay
    // zero from the initializer.
    q.sub = (q.code & 1) ? 0xA6 : 0x26;
    q.n = 2;
    return Build::Send;
}

Build buildRdsWrite(SubRequest& q) {
    const bool b = q.code & 1;
    const int pi = b ? field::kRdsPiCodeB : field::kRdsPiCodeA;
    const int word = b ? field::kRdsWordB : field::kRdsWordA;
    if (rdsOnCard(q)) {
        // Checked before the frame is built, so a zero PI code sends nothing and the command
        // returns 0. The dual types further down are not held to this.
        if (field::Word(q.card, pi) == 0) {
            platform::MessageBox(b ? QStringLiteral("PI-Code for RDS-Data of channel B is not valid!")
                                   : QStringLiteral("PI-Code for RDS-Data of channel A is not valid!"),
                                 QStringLiteral("Attention!"), platform::MB_OK | platform::MB_ICONWARNING);
            return Build::Refuse;
        }
        const int name = b ? field::kRdsNameB : field::kRdsNameA;
        PutFrameWord(q.d, q.from.Word(pi));
        // The record's second byte goes first, and fillRds reads the pair back as one word.
        q.d[2] = q.from.Byte(word + 1);
        q.d[3] = q.from.Byte(word);
        // The card shows all eight bytes: control characters, and the zero
        // bytes after a short or empty name, go as blanks.
        for (int i = 0; i < field::kRdsNameSize; ++i)
            q.d[4 + i] = nameByte(q.from.Byte(name + i), ' ');
        q.n = 12;
        return Build::Send;
    }
    if (!rdsDual(q.type)) return Build::Skip;
    const int name = b ? field::kRdsNameBDual : field::kRdsNameA;
    q.sub = b ? 0xA7 : 0x27;
    q.d[1] = 0;
    for (int i = 0; i < field::kRdsNameSize; ++i)
        q.d[2 + i] = nameByte(q.from.Byte(name + i), 0);
    // Value 4 is added only when the name's first record byte is not zero, so an empty name sends
    // 3 and any other 7.
    q.d[0] = uint8_t(3 | (q.card.bytes()[name] ? 4 : 0));
    PutFrameWord(q.d + 10, q.from.Word(pi));
    q.d[12] = q.from.Byte(word + 1);
    q.d[13] = q.from.Byte(word);
    q.n = 14;
    return Build::Send;
}

void fillRds(SubRequest& q, RecordSink& to, int) {
    const bool b = q.code & 1;
    const int pi = b ? field::kRdsPiCodeB : field::kRdsPiCodeA;
    const int word = b ? field::kRdsWordB : field::kRdsWordA;
    // The hardware version needs no second test, since buildRdsRead already skipped cards of this
    // type below 0x40.
    if (q.type == 0x51) {
        to.Word(pi, SubFrameWord(2));
        to.Word(word, SubFrameWord(4));
        to.Bytes(b ? field::kRdsNameB : field::kRdsNameA, CardSubFrame + 6, field::kRdsNameSize);
        return;
    }
    uint8_t name[field::kRdsNameSize];
    for (int i = 0; i < field::kRdsNameSize; ++i)
        name[i] = nameByte(CardSubFrame[4 + i], 0);
    // Here the name comes before the PI code, in the layout that buildRdsWrite uses for the dual
    // types.
    to.Bytes(b ? field::kRdsNameBDual : field::kRdsNameA, name, field::kRdsNameSize);
    to.Word(pi, SubFrameWord(12));
    to.Word(word, SubFrameWord(14));
}

bool withoutTunerBlock(uint8_t type) {
    return type == 0x66 || type == 0x68;
}

Build buildTunerBlock(SubRequest& q) {
    if (withoutTunerBlock(q.type)) return Build::Skip;
    // These wire bytes also occur as codes of other rows: 0x11 is a PID set and 0x12 a page. The
    // tuner commands therefore need lookup codes of their own and set the wire byte here.
    q.sub = q.channelB ? 0x91 : 0x11;
    q.from.Copy(q.d, q.channelB ? field::kTunerBlockB : field::kTunerBlockA, 8);
    q.n = 8;
    if (q.type == 0xD3 || q.type == 0xD8 || in(q.type, 0xE0, 0xE5) || q.type == 0xE7) {
        q.from.Copy(q.d + 8, q.channelB ? field::kTunerExtraB : field::kTunerExtraA, 3);
        q.n = 11;
    }
    return Build::Send;
}

Build buildTunerBlockRead(SubRequest& q) {
    if (withoutTunerBlock(q.type)) return Build::Skip;
    q.sub = q.channelB ? 0x92 : 0x12;
    return Build::Send;
}

void fillTunerBlock(SubRequest& q, RecordSink& to, int count) {
    to.Bytes(q.channelB ? field::kTunerBlockB : field::kTunerBlockA, CardSubFrame + 2, 8);
    // The answer has the extra bytes at 18 to 20, not right after the block as in the write. With
    // any other count the record's extra bytes are left alone.
    if (count == 22) to.Bytes(q.channelB ? field::kTunerExtraB : field::kTunerExtraA, CardSubFrame + 18, 3);
}

constexpr SubCommandCodec kSubCommands[] = {
    {0x10, nullptr, fillPidSet},
    {0x21, nullptr, fillPidSet},
    {0x11, buildPidSet, nullptr},
    {0x22, buildPidSet, nullptr},
    {0x12, buildArgument, fillPage},
    {0x13, buildPage, nullptr},
    {0xE0, buildArgument, nullptr},
    {0x48, nullptr, nullptr},
    {kSubReadSettingsBlock, nullptr, fillSettingsBlock1},
    {0x23, buildSettingsBlock1, nullptr},
    {0x24, buildSettingsBlock2Read, fillSettingsBlock2},
    {0x25, buildSettingsBlock2, fillSettingsBlock2Taken},
    {0x35, buildNitSettings, nullptr},
    {0x36, nullptr, fillNitSettings},
    {0x43, buildOutputOptions, nullptr},
    {0x44, buildOutputOptionsRead, fillOutputOptions},
    {0x46, buildSignalReadings, fillSignalReadings},
    {0xC6, buildSignalReadings, fillSignalReadings},
    {0xA0, buildTwinBlockRead, fillTwinBlock},
    {0xA1, buildTwinBlock, nullptr},
    {0xA2, nullptr, fillCardClock},
    {0xAA, nullptr, fillCardBlock15},
    {0xAB, buildCardBlock15, nullptr},
    {0xB0, buildRdsRead, fillRds},
    {0xB1, buildRdsRead, fillRds},
    {0xB2, buildRdsWrite, nullptr},
    {0xB3, buildRdsWrite, nullptr},
    {kSubWriteTunerBlock, buildTunerBlock, nullptr},
    {kSubReadTunerBlock, buildTunerBlockRead, fillTunerBlock},
};

const SubCommandCodec* findSubCommand(int code) {
    // The first matching row wins, so each code may stand in the table only once.
    for (const SubCommandCodec& c : kSubCommands)
        if (c.code == code) return &c;
    return nullptr;
}

} // namespace

// Returns 1 when the command was done or does not apply to the card, and 0 for an unknown code, a
// refused build or a failed transfer. After a failed transfer no fill runs, so the answer's values
// never reach the record.
int SendCardSubCommand(int code, int unit, int slot, int argument) {
    const SubCommandCodec* codec = findSubCommand(code);
    if (!codec) return 0;
    const CardRecord& c = Card(unit, slot);
    SubRequest q{unit,
                 slot,
                 code,
                 argument,
                 c,
                 c.cardType,
                 (argument & 0x80) || argument == 1,
                 RecordSource(unit, slot),
                 uint8_t(code)};
    if (codec->build) {
        const Build b = codec->build(q);
        if (b != Build::Send) return b == Build::Skip ? 1 : 0;
    }
    if (ExchangeCardSubFrame(unit, slot, q.sub, q.d, q.n) != kResultOk) return 0;
    // A frame held back got no reply to store.
    if (q.from.Taken() && codec->fill) {
        RecordSink to(unit, slot);
        codec->fill(q, to, replyCount());
    }
    return 1;
}

} // namespace bus
