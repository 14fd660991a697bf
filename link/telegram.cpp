/*
 * Turns logical bus commands into framed request telegrams and puts the answers back into the
 * project's records or the caller's buffer. BuildRequest gathers the data bytes by logical command
 * and then frames them under the code that WireCommand gives. An answer passes CheckAnswerFrame
 * and AnswerChecksumOk as a frame, while StoreAnswer has CheckAnswerData test lengths and indexes
 * before it writes. Card images go through layout tables that pair record bytes with telegram
 * bytes, one for programming and one for reading. The record bytes of a program image are
 * remembered when it is built and noted as exchanged once its answer is stored.
 */
#include "link/telegram.h"

#include "link/record_io.h"
#include "platform/messagebox.h"
#include "project/exchange_journal.h"
#include "project/project_state.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

namespace bus {

using project::Card;
using project::g_project;
using project::Header;
using project::Unit;

namespace {

// Offsets inside the records that the bus commands exchange.
using project::BusControllerRecord;
constexpr int kTimePatterns = offsetof(BusControllerRecord, timeShared);
constexpr uint8_t kMultiswitchBox = 0x30; // the DiSEqC box's type where a card's stands
constexpr int kTimePatternSize = 24;
constexpr int kTimePatternCount = project::kTimeSharedEntries;
constexpr int kInfoText1 = offsetof(BusControllerRecord, infoText1);
constexpr int kInfoText2 = offsetof(BusControllerRecord, infoText2);
constexpr int kInfoTextSize = 31;
constexpr int kSmsNumbers = offsetof(BusControllerRecord, smsNumbers);
constexpr int kCallNumberSize = 21;
constexpr int kEmailNumber = offsetof(BusControllerRecord, emailNumber);
constexpr int kEmailAddresses = offsetof(BusControllerRecord, emailAddresses);
constexpr int kEmailAddressSize = 33;
constexpr int kSplitterInputs = 16; // splitter record: inputs X and Y, 28 bytes each
constexpr int kStaticNitRows = 292; // header: 112 rows of 32 bits
constexpr int kStaticNitRowCount = 112;

bool in(uint8_t v, uint8_t lo, uint8_t hi) {
    return v >= lo && v <= hi;
}

// These types extend both images with record bytes 833 ... 841 and 848 ... 851; see programLayout
// and readLayout.
bool isTwin(uint8_t type) {
    return in(type, 0x50, 0x58) || type == 0x5B || type == 0x5C;
}

// Types that carry a second symbol-rate and level area.
bool isExtendedFamily(uint8_t type) {
    return in(type, 0x80, 0x84) || type == 0xA2 || in(type, 0xD1, 0xE7);
}

// Chooses what data byte 8 of the program image carries: record byte 44 for these types, byte 43
// for the rest of the extended family. The read image applies the same choice to answer byte 14.
bool sendsLevelInByte44(uint8_t type) {
    switch (type) {
    case 0x80:
    case 0x81:
    case 0xA2:
    case 0xD1:
    case 0xD2:
    case 0xD3:
    case 0xD9:
    case 0xDB:
    case 0xDD:
    case 0xE2:
    case 0xE4:
    case 0xE6:
        return true;
    default:
        return false;
    }
}

// Members of the extended family whose data byte 21 stays record byte 845; the others send byte
// 846 there.
bool withoutByte846(uint8_t type) {
    switch (type) {
    case 0x84:
    case 0xD4:
    case 0xD5:
    case 0xD6:
    case 0xD7:
    case 0xDA:
    case 0xDE:
    case 0xDF:
    case 0xE0:
    case 0xE1:
    case 0xE3:
    case 0xE5:
    case 0xE7:
        return true;
    default:
        return false;
    }
}

// NUL counts as well, so a number in a zero-padded field does not end the scan: "+49" followed by
// 17 zeros is taken as 20 characters and goes out with its padding.
bool isDialCharacter(uint8_t c) {
    return (c >= '0' && c <= '9') || c == '+' || c == 0;
}

uint8_t cardVersion(int unit, int slot) {
    return g_project.unitIdent[unit].cards[slot].cardVersion;
}

// Levels 0 ... 23 shrink to five codes, and values from 24 up pass unchanged. The step loses
// detail: 12 goes out as code 1 and levelFromCode turns that into 14.
uint8_t levelCode(uint8_t level) {
    if (level < 12) return 0;
    if (level < 16) return 1;
    if (level < 18) return 2;
    if (level < 21) return 3;
    if (level < 24) return 4;
    return level;
}

// Gives one level from the range behind each code, chosen so that levelCode maps it back to the
// same code (17 gives 2, and 2 gives 17). Values from 5 up are taken as plain levels.
uint8_t levelFromCode(uint8_t code) {
    static constexpr uint8_t levels[] = {11, 14, 17, 20, 23};
    return code < 5 ? levels[code] : code;
}

uint8_t* headerBytes() {
    return reinterpret_cast<uint8_t*>(&g_project.header);
}

// The input number is not checked here; callers must have limited it to 0 or 1.
uint8_t* splitterInput(int splitter, int input) {
    return reinterpret_cast<uint8_t*>(&g_project.splitters[splitter]) + kSplitterInputs +
           input * int(sizeof(project::SatInputEntry));
}

// Rows are copied with memcpy because the header is addressed as plain bytes, which promises no
// alignment for a 32-bit access.
uint32_t staticNitRow(int row) {
    uint32_t v;
    std::memcpy(&v, headerBytes() + kStaticNitRows + 4 * row, 4);
    return v;
}

void setStaticNitRow(int row, uint32_t v) {
    std::memcpy(headerBytes() + kStaticNitRows + 4 * row, &v, 4);
}

// Copies a text from the answer up to its NUL, at most `max` characters, into a
// field of `size` bytes, terminated.
void storeText(uint8_t* field, int size, const uint8_t* from, int max) {
    // One byte stays free for the terminator: a field of 31 holds at most 30 characters, even if
    // `max` allows more.
    const int limit = std::min(max, size - 1);
    int n = 0;
    while (n < limit && from[n])
        ++n;
    // Clearing the whole field first supplies the NUL and removes the tail of a longer earlier
    // text.
    std::memset(field, 0, size_t(size));
    std::memcpy(field, from, size_t(n));
}

// Like storeText, but the copy ends at the first character that is neither a digit nor '+', so
// "0123 45" is stored as "0123". Unlike isDialCharacter, NUL ends it too.
void storeDialText(uint8_t* field, int size, const uint8_t* from, int max) {
    const int limit = std::min(max, size - 1);
    int n = 0;
    while (n < limit && ((from[n] >= '0' && from[n] <= '9') || from[n] == '+'))
        ++n;
    std::memset(field, 0, size_t(size));
    std::memcpy(field, from, size_t(n));
}

// LNB-power rule of the program-card command. It sets the power bit of
// record byte 29, which every program-card image carries (data byte 4): what
// it writes goes to the card with the image and is noted with it once the
// card takes it.
void applyLnbPowerRule(int unit, uint8_t* r) {
    auto& u = Unit(unit);
    if (u.lnbPower != 'E') {
        r[29] &= uint8_t(~0x08);
        return;
    }
    r[29] |= 0x08;
    if (u.unitType != project::kUnitTypeQ5) return;
    // In a Q5 unit the power stays on unless all five slots are filled (type above 1) and at least
    // one holds a type 0xD1 ... 0xD9. One empty slot is enough to keep it.
    bool allFilled = true;
    bool blocking = false;
    for (int s = 0; s < 5; ++s) {
        const uint8_t type = Card(unit, s).cardType;
        allFilled = allFilled && type > 1;
        blocking = blocking || in(type, 0xD1, 0xD9);
    }
    if (allFilled && blocking) {
        // The unit itself is switched to 'A', so the next card programmed in it takes the early
        // return above and the message does not come again.
        u.lnbPower = 'A';
        r[29] &= uint8_t(~0x08);
        platform::MessageBox(
            QStringLiteral("The LNC-Power will be deactivated because of the installed card types!"),
            QStringLiteral("Informations!"), platform::MB_OK | platform::MB_ICONINFORMATION);
    }
}

// The program-card image: which record byte each of its data bytes takes.
// Data byte 0 is the slot, a byte that takes none stays 0.
constexpr int kProgramImageMax = 28;

// `from` is indexed by data byte and holds a record offset, or -1 for none. LEN also counts
// address, command, header check and checksum, hence the 4 in DataBytes: 19 gives 15 bytes and 32
// gives 28, the size of the table.
struct ProgramLayout {
    int length = 19; // the telegram's LEN: 15 data bytes, or 28
    int16_t from[kProgramImageMax];
    bool levelAsCode = false; // data byte 10 goes out as a level code
    int DataBytes() const { return length - 4; }
};

// Later calls of `take` overwrite earlier ones, so the general layout must come first and the
// exceptions after it. For type 0x80 data byte 8 is first record byte 43 and then becomes 44.
ProgramLayout programLayout(uint8_t type, uint8_t version) {
    ProgramLayout l;
    std::fill(std::begin(l.from), std::end(l.from), int16_t(-1));
    const auto take = [&](int d, int r, int n = 1) {
        for (int i = 0; i < n; ++i)
            l.from[d + i] = int16_t(r + i);
    };
    if (type < 0x60) {
        take(1, 26, 14);
        if (isTwin(type)) {
            l.length = 32;
            take(15, 833, 9);
            take(24, 848, 4);
        }
        return l;
    }
    // From type 0x60 up the record order is broken: bytes 40 ... 45 move in behind 26 ... 29, and
    // 36 ... 38 follow. Data byte 14 has no source and goes out as 0.
    take(1, 26, 4);
    take(5, 40, 4);
    take(9, 44, 2);
    take(11, 36, 2);
    take(13, 38);
    if (type == 0x66 || in(type, 0x68, 0x6C) || isExtendedFamily(type)) {
        if (type == 0x66 || type == 0x68 || type == 0x6B || type == 0x6C)
            take(8, 842);
        else if (sendsLevelInByte44(type))
            take(8, 44);
        take(9, 34);
        take(10, 35);
    }
    // Older 0x68 cards take the level as a code; the record keeps the value.
    l.levelAsCode = type == 0x68 && version < 24;
    // The long image adds record bytes 833 ... 835 and 842 ... 851 as data bytes 15 ... 27. The
    // extended family then replaces data bytes 22 and 23 with 840 and 841, and in most of its
    // types 21 with 846.
    if (type >= 0x70) {
        l.length = 32;
        take(15, 833, 3);
        take(18, 842, 10);
        if (isExtendedFamily(type)) {
            take(22, 840);
            take(23, 841);
            if (!withoutByte846(type)) take(21, 846);
        }
    }
    return l;
}

// The program-card image of the card's record, each record byte taken
// through `record`, which gathers what the image carries; its length.
int fillProgramImage(uint8_t* d, RecordSource& record, uint8_t type, int slot, uint8_t version) {
    const ProgramLayout l = programLayout(type, version);
    d[0] = uint8_t(slot + 1);
    // Data bytes without a source are skipped, not written, so they are 0 only because
    // BuildRequest cleared the telegram beforehand.
    for (int i = 1; i < l.DataBytes(); ++i)
        if (l.from[i] >= 0) d[i] = record.Byte(l.from[i]);
    // The code replaces the level in the telegram alone; the record keeps the value, which was
    // already gathered.
    if (l.levelAsCode) d[10] = levelCode(d[10]);
    return l.length;
}

// What each card's last program-card image carried, until the card takes it.
std::map<int, project::CarriedBytes>& programImagesSent() {
    // The key is unit * kSlotsPerUnit + slot. Building an image again for a slot replaces the
    // entry, and StoreAnswer removes it when it handles the answer to 0x03.
    static std::map<int, project::CarriedBytes> sent;
    return sent;
}

int buildProgramCard(uint8_t* d, int unit, int slot) {
    // The power rule must run before the image is gathered, since it may change record byte 29,
    // which the image carries.
    applyLnbPowerRule(unit, Card(unit, slot).bytes());
    RecordSource record(unit, slot);
    const int length = fillProgramImage(d, record, Card(unit, slot).cardType, slot, cardVersion(unit, slot));
    programImagesSent().insert_or_assign(unit * project::kSlotsPerUnit + slot, record.Carried());
    return length;
}

// The read image (0x00, and 0xA0's copy): which answer byte each record
// byte it writes takes. It writes only inside +26 ... +45 and +833 ... +851.
constexpr int kImageLow = 26;
constexpr int kImageLowSize = 20;
constexpr int kImageHigh = 833;
constexpr int kImageHighSize = 19;

struct ReadLayout {
    int8_t from[kImageLowSize + kImageHighSize]; // -1: the record keeps the byte
    bool levelFromCode = false;                  // +35 comes as a level code
    // Joins the two record areas into one index: 0 is byte 26, 19 is byte 45, 20 is byte 833 and
    // 38 is byte 851. At() is the inverse and must be given only bytes of these two areas, because
    // it does not check.
    static int RecordByte(int i) {
        return i < kImageLowSize ? kImageLow + i : kImageHigh + i - kImageLowSize;
    }
    int8_t& At(int recordByte) {
        return from[recordByte < kImageHigh ? recordByte - kImageLow
                                            : kImageLowSize + recordByte - kImageHigh];
    }
};

// Mirror of programLayout: data byte d of the program image comes back as answer byte d + 6, so
// record byte 833 leaves in data byte 15 and returns in answer byte 21. A change to one layout
// usually needs the same change in the other. As there, later calls of `take` win.
ReadLayout readLayout(uint8_t type, uint8_t command, uint8_t version) {
    ReadLayout l;
    std::fill(std::begin(l.from), std::end(l.from), int8_t(-1));
    const auto take = [&](int r, int a, int n = 1) {
        for (int i = 0; i < n; ++i)
            l.At(r + i) = int8_t(a + i);
    };
    take(26, 7, 14);
    // The DVB-T-to-PAL cards send their code rate where the record keeps the
    // service flags, and their audio level again where it keeps the TV norm
    // the unit runs send; both come from their own queries and must survive
    // a read.
    if (in(type, 0x69, 0x6C)) l.At(32) = -1;
    if (type < 0x60) {
        if (isTwin(type)) {
            take(833, 21, 9);
            take(848, 30, 4);
        }
        return l;
    }
    // The satellite-to-PAL and -FM cards answer their fifth symbol-rate
    // digit where the image has byte 43, which keeps the 0x68's TV norm: that
    // comes from its own query alone.
    for (int i = 40; i <= 45; ++i) {
        const bool kept = ((type == 0xFB || type == 0xFC) && i >= 43) || (in(type, 0x9A, 0x9C) && i <= 42) ||
                          (in(type, 0x69, 0x6C) && i == 45) || ((type == 0x66 || type == 0x68) && i == 43);
        if (!kept) take(i, 11 + (i - 40));
    }
    // The copy for 0xA0 ends here: its caller gets bytes 26 ... 45 for these types, and an old
    // 0x68 card's level stays the code that was sent.
    if (command != 0x00) return l;
    // Program card sends these in data byte 8, so the card answers them in
    // answer byte 14; answer byte 22 is channel B's frequency (and lies past
    // the answer of a type below 0x70).
    if (type == 0x66 || type == 0x68 || type == 0x6B || type == 0x6C)
        take(842, 14);
    else if (sendsLevelInByte44(type))
        take(44, 14);
    l.levelFromCode = type == 0x68 && version < 24;
    if (type >= 0x70) {
        take(833, 21, 3);
        for (int i = 842; i <= 851; ++i) {
            const bool kept = ((type == 0xFB || type == 0xFC) && i >= 845 && i <= 847) ||
                              (in(type, 0x9A, 0x9C) && i <= 844);
            if (!kept) take(i, 24 + (i - 842));
        }
        // These come after the loop because they share answer bytes with it: byte 27 was assigned
        // to record byte 845 and now also supplies 846 for types that send it.
        if (isExtendedFamily(type)) {
            take(840, 28);
            take(841, 29);
            if (!withoutByte846(type)) take(846, 27);
        }
    }
    return l;
}

// A card image outside the project (0xA0's copy): nothing to note.
struct ImageCopy {
    uint8_t* image;
    void Bytes(int at, const uint8_t* answer, int size) { std::memcpy(image + at, answer, size_t(size)); }
};

// Read card: the answer into a card image, run by run through `image` (a
// RecordSink for the record itself, which notes what it fills).
template <class Image> void storeCardImage(Image& image, const ReadLayout& l, const uint8_t* a) {
    uint8_t run[kImageLowSize + kImageHighSize];
    int runAt = 0;
    int runSize = 0;
    const auto flush = [&] {
        if (runSize > 0) image.Bytes(runAt, run, runSize);
        runSize = 0;
    };
    for (int i = 0; i < kImageLowSize + kImageHighSize; ++i) {
        const int at = ReadLayout::RecordByte(i);
        // A kept byte ends the run, and so does a jump in the record: after byte 45 the next index
        // is byte 833, not 46.
        if (l.from[i] < 0 || (runSize > 0 && runAt + runSize != at)) flush();
        if (l.from[i] < 0) continue;
        if (runSize == 0) runAt = at;
        const uint8_t value = a[l.from[i]];
        run[runSize++] = l.levelFromCode && at == 35 ? levelFromCode(value) : value;
    }
    // A layout that fills byte 851 has no -1 behind it, so its last run is still pending here.
    flush();
}

} // namespace

// Lists the record bytes a 0x00 read would fill, using the card type in the record. StoreAnswer
// goes by the type in the answer, so the two agree only while the record names the card that
// answers.
std::vector<project::RecordBytes> CardImageBytes(int unit, int slot) {
    const ReadLayout l = readLayout(Card(unit, slot).cardType, 0x00, cardVersion(unit, slot));
    std::vector<project::RecordBytes> runs;
    for (int i = 0; i < kImageLowSize + kImageHighSize; ++i)
        if (l.from[i] >= 0) project::AddRecordByte(runs, ReadLayout::RecordByte(i));
    return runs;
}

// Several logical commands share one wire code: 0x99 goes out as 0xE7, which is also a command of
// its own. The wire byte therefore cannot tell how to read an answer; callers must keep the
// logical command for that.
uint8_t WireCommand(uint8_t command) {
    switch (command) {
    case 0xA0:
    case 0x90:
    case 0x93:
    case 0xB1:
        return 0x00;
    case 0x91:
    case 0x94:
    case 0xB0:
        return 0x03;
    case 0x92:
        return 0xE0;
    case 0xA2:
        return 0xF2;
    default:
        if (in(command, 0x98, 0x9F)) return uint8_t(0xE6 + (command - 0x98));
        return command;
    }
}

// Needs the logical command: 0x90 goes out as 0x00 and could not be told from a card read by its
// wire code.
bool CarriesSecret(uint8_t command) {
    return command == 0x90 || command == 0x91 || command == 0x92;
}

// Fills the data for the logical command, then adds the frame. False means that unit, slot or the
// data count does not fit the command, and the telegram's bytes are then left all zero. `slot` is
// a card slot for card commands and a plain index or page number for many others.
bool BuildRequest(Telegram& t, uint8_t command, int unit, int slot, const uint8_t* data, uint8_t address) {
    std::memset(t.bytes, 0, sizeof t.bytes);
    if (unit < 0 || unit >= project::kMaxUnits || slot < 0 || slot > 255) return false;
    static const uint8_t zeros[kTelegramBuffer] = {};
    // Null data reads as zeros, so the cases below can copy from `q` without testing it.
    const uint8_t* q = data ? data : zeros;
    const uint8_t index = uint8_t(slot);
    const bool cardSlot = slot < project::kSlotsPerUnit;
    uint8_t* d = t.bytes + 6;
    // LEN of a telegram without data: address, command and header check. With n data bytes it is n
    // + 4, the checksum included.
    int len = 3;

    switch (command) {
    case 0x00:
    case 0xA0:
    case 0xE6:
    case 0xE8:
    case 0xEA:
    case 0x93:
        if (!cardSlot) return false;
        len = 5;
        d[0] = uint8_t(slot + 1);
        break;
    case 0x03:
        if (!cardSlot) return false;
        len = buildProgramCard(d, unit, slot);
        break;
    case 0x04:
    case 0x05: {
        const int n = q[0];
        // The caller's block holds the count and at most 149 bytes.
        if (!cardSlot || n >= kTransferBlock) return false;
        len = n + 5;
        d[0] = uint8_t(slot + 1);
        std::memcpy(d + 1, q + 1, size_t(n));
        break;
    }
    case 0x11:
        len = 5;
        d[0] = q[0];
        break;
    case 0x50:
    case 0x52:
    case 0x98:
    case 0x9A:
    case 0x9E:
    case 0xCE:
    case 0xD0:
    case 0xD2:
    case 0xD4:
    case 0xE2:
        len = 5;
        d[0] = index;
        break;
    case 0x51: {
        const uint8_t* entry;
        // A first byte of 1 selects one of the unit's own 16 inputs. Otherwise `unit` is a
        // splitter number and `slot` one of its two inputs; the answer to 0x50 is sorted the same
        // way.
        if (q[0] == 1) {
            if (slot >= 16) return false;
            entry = reinterpret_cast<const uint8_t*>(&Unit(unit).satInputs[slot]);
        } else {
            if (slot >= 2 || unit >= project::kMaxSplitters) return false;
            entry = splitterInput(unit, slot);
        }
        len = 26;
        d[0] = index;
        std::memcpy(d + 1, entry, 15);
        d[16] = entry[offsetof(project::SatInputEntry, polarisation)];
        std::memcpy(d + 17, entry + offsetof(project::SatInputEntry, lnbFrequency), 5);
        break;
    }
    case 0x53:
        len = 21;
        d[0] = index;
        std::memcpy(d + 1, Unit(unit).unitDescription, 16);
        break;
    case 0x91: {
        // The controller type sets how many bytes are read from the caller's block, so it must
        // hold 20 for types 1 ... 3 and 10 otherwise.
        const uint8_t type = g_project.busController.controllerType;
        const int n = (type >= 1 && type <= 3) ? 20 : 10;
        len = n + 4;
        std::memcpy(d, q, size_t(n));
        break;
    }
    case 0x92:
        len = 12;
        std::memcpy(d, q, 8);
        break;
    case 0x94:
        if (!cardSlot) return false;
        // Goes out as a program-card telegram with 15 data bytes; those after the seven from the
        // caller stay 0.
        len = 19;
        d[0] = uint8_t(slot + 1);
        d[1] = kMultiswitchBox;
        std::memcpy(d + 2, q, 7);
        break;
    case 0x99: {
        if (slot >= kTimePatternCount) return false;
        const uint8_t* p = g_project.busController.bytes() + kTimePatterns + slot * kTimePatternSize;
        len = 29;
        d[0] = index;
        // The last two bytes of an entry are swapped on the way out, and the 0x98 answer swaps
        // them back.
        for (int e = 0; e < 6; ++e) {
            d[1 + 4 * e] = p[4 * e];
            d[2 + 4 * e] = p[4 * e + 1];
            d[3 + 4 * e] = p[4 * e + 3]; // 16 bits, high byte first
            d[4 + 4 * e] = p[4 * e + 2];
        }
        break;
    }
    case 0x9B:
        len = 35;
        d[0] = index;
        std::memcpy(d + 1, q, 30);
        break;
    case 0x9C:
    case 0xA2:
        len = 4;
        break;
    case 0x9D:
    case 0xE3: {
        // 0xE3 puts the index before the number, 0x9D sends the number alone. Twenty characters
        // make LEN 25 for the first and 24 for the second.
        const int start = command == 0xE3 ? 1 : 0;
        int n = 0;
        while (n < 20 && isDialCharacter(q[n]))
            ++n;
        if (command == 0xE3) d[0] = index;
        std::memcpy(d + start, q, size_t(n));
        len = 4 + start + n;
        break;
    }
    case 0x9F: {
        int n = 0;
        // The text goes out without its NUL; LEN tells where it ends. At the limit of 33
        // characters LEN is 38.
        while (n < 33 && q[n])
            ++n;
        len = 5 + n;
        d[0] = index;
        std::memcpy(d + 1, q, size_t(n));
        break;
    }
    case 0xE5: {
        int n = 0;
        while (n < 31 && q[n])
            ++n;
        len = 4 + n;
        std::memcpy(d, q, size_t(n));
        break;
    }
    case 0xB0:
        len = 18;
        std::memcpy(d, q, 14);
        break;
    case 0xCD:
        len = 7;
        std::memcpy(d, q, 3);
        break;
    case 0xCF: {
        // A page is ten rows and must lie wholly inside the table; a partial last page is refused.
        if (slot * 10 + 9 >= project::kLcnRows) return false;
        len = 85;
        d[0] = index;
        for (int i = 0; i < 10; ++i) {
            const project::LcnRow& row = project::lcnTable.rows[slot * 10 + i];
            uint8_t* o = d + 1 + 8 * i;
            const uint16_t values[4] = {row.onid, row.tsid, row.serviceId, row.lcn};
            for (int v = 0; v < 4; ++v) {
                o[2 * v] = uint8_t(values[v]);
                o[2 * v + 1] = uint8_t(values[v] >> 8);
            }
            // The mark is bit 15 of the row's lcn, as o[7] is its high byte: lcn 5 goes out as 05
            // 80.
            if (project::lcnTable.mode == 1 && row.type == 2) o[7] |= 0x80;
        }
        break;
    }
    case 0xD1: {
        const uint8_t* h = headerBytes();
        const uint16_t networkId = uint16_t(Header().networkId);
        len = 14;
        d[0] = h[188];
        d[1] = h[290];
        d[2] = h[288];
        d[3] = h[289];
        d[4] = h[287];
        d[5] = h[286];
        d[6] = uint8_t(networkId >> 8);
        d[7] = uint8_t(networkId);
        d[8] = uint8_t(project::lcnTable.count); // the table's first byte
        d[9] = project::lcnTable.mode;
        break;
    }
    case 0xD3:
        // Eight rows to a page, so 13 is the last one: 13 * 8 + 7 = 111. Only the low 16 bits of a
        // row are sent, high byte first.
        if (slot * 8 + 7 >= kStaticNitRowCount) return false;
        len = 21;
        d[0] = index;
        for (int i = 0; i < 8; ++i) {
            const uint32_t v = staticNitRow(slot * 8 + i);
            d[1 + 2 * i] = uint8_t(v >> 8);
            d[2 + 2 * i] = uint8_t(v);
        }
        break;
    case 0xD5:
        len = 21;
        d[0] = index;
        std::memcpy(d + 1, q, 16);
        break;
    case 0xDC: {
        len = 13;
        d[0] = uint8_t(unit);
        // Slots that the unit type does not have go out as 0, whatever their records hold.
        const int present = project::SlotsOfUnitType(Unit(unit).unitType);
        for (int s = 0; s < project::kSlotsPerUnit; ++s)
            d[1 + s] = s < present ? Card(unit, s).cardType : 0;
        break;
    }
    case 0xE1:
        len = 24;
        // The position in the list is the unit number, so units beyond the count and external ones
        // are filled with 0xFF instead of being left out.
        for (int i = 0; i < project::kMaxUnits; ++i)
            d[i] = (i < Header().unitCount && Unit(i).unitType != project::kUnitTypeExternal)
                       ? Header().busAddress[i]
                       : 0xFF;
        break;
    case 0xE7: {
        const int n = q[0];
        if (!cardSlot || n > kSubFrameSize - 2) return false;
        len = n + 6;
        d[0] = uint8_t(slot + 1);
        // The count byte is sent too: slot, count and n bytes make n + 2 data bytes, so n = 4
        // gives LEN 10.
        std::memcpy(d + 1, q, size_t(n) + 1);
        break;
    }
    case 0xE9:
        len = 24;
        for (int i = 0; i < project::kMaxSplitters; ++i)
            d[i] = i < Header().splitterCount ? g_project.splitters[i].busAddress : 0xFF;
        break;
    case 0xF1:
        len = 6;
        d[0] = q[0];
        d[1] = q[1];
        break;
    default:
        break;
    }

    const uint8_t wire = WireCommand(command);
    t.bytes[0] = 0x55;
    t.bytes[1] = 0xAA;
    t.bytes[2] = uint8_t(len);
    t.bytes[3] = address;
    t.bytes[4] = wire;
    // Header check: LEN, address, command and this byte add up to 0 modulo 256. Reading slot 0 at
    // address 1 gives 5 + 1 + 0, so the byte is 0xFA.
    t.bytes[5] = uint8_t(-(len + address + wire));
    // The checksum follows the data and brings the sum from LEN onwards to 0. In the same example
    // the one data byte is 1 and the checksum is 0xFF. A telegram with LEN 3 ends at its header
    // check.
    if (len >= 4) {
        unsigned sum = 0;
        for (int i = 2; i <= len + 1; ++i)
            sum += t.bytes[i];
        t.bytes[len + 2] = uint8_t(-sum);
    }
    return true;
}

// Expects the wire code, since the low bit decides: 0xB0 is even but goes out as 0x03 and gets the
// longer wait. `quiet` overrides both.
int AnswerTimeoutMs(uint8_t wireCommand, bool quiet) {
    if (quiet) return 500;
    return (wireCommand & 1) ? 5000 : 3000;
}

// Tests the frame alone; the checksum is left to AnswerChecksumOk. The order matters: a request
// that comes back unchanged has to be recognised first, because its 55 AA start would otherwise
// count as invalid data.
int CheckAnswerFrame(const Telegram& request, const AnswerTelegram& answer) {
    const uint8_t* a = answer.bytes;
    const int received = std::clamp(answer.received, 0, kTelegramBuffer);
    if (received >= request.Length() && std::memcmp(a, request.bytes, size_t(request.Length())) == 0)
        return kResultDeviceOff;
    if (received < 3) return kResultNoReply;
    if (a[0] != 0xAA || a[1] != 0x55) return kResultInvalidData;
    // ADDR, CMD, STATUS and CHK at least.
    if (a[2] < 4 || a[2] > kMaxAnswerLen) return kResultInvalidData;
    // LEN does not count the two start bytes and itself, so a whole frame is LEN + 3 bytes.
    if (received < a[2] + 3) return kResultFragmentary;
    if (!AnswerFitsRequest(request, a[3], a[4])) return kResultNoReply;
    return kResultOk;
}

// A request to address 0 accepts an answer from any address; otherwise the sender must be the one
// asked.
bool AnswerFitsRequest(const Telegram& request, uint8_t address, uint8_t command) {
    const uint8_t asked = request.bytes[3];
    return command == request.Command() && (asked == 0 || address == asked);
}

// The bytes from LEN through the checksum must add up to 0 modulo 256: 04 01 10 00 needs EB. It
// does not look at how much was received, so CheckAnswerFrame should have accepted the frame
// before.
bool AnswerChecksumOk(const AnswerTelegram& answer) {
    const int len = std::min<int>(answer.bytes[2], kMaxAnswerLen);
    unsigned sum = 0;
    for (int i = 2; i <= len + 2; ++i)
        sum += answer.bytes[i];
    return (sum & 0xFF) == 0;
}

// Takes the logical command, because a 0x99 request also travels as 0xE7 and its answer must not
// be read this way.
bool IsSubCommandBusy(uint8_t command, const AnswerTelegram& answer) {
    return command == 0xE7 && answer.bytes[7] == 1 && answer.bytes[8] == 0xFF;
}

// Tests the lengths and the indexes that StoreAnswer will use as copy sizes and array positions. A
// command that gains such a use there needs its test here.
int CheckAnswerData(uint8_t command, int unit, int slot, const uint8_t* data, const AnswerTelegram& answer) {
    const uint8_t* a = answer.bytes;
    const int len = std::min<int>(a[2], kMaxAnswerLen);
    const bool unitEntries = data && data[0] == 1;
    switch (command) {
    case 0x04:
    case 0x05:
        return len < 5 ? kResultInvalidData : kResultOk;
    case 0x46:
    case 0xCD:
    case 0xF2:
    case 0xF4:
        return len < 4 ? kResultInvalidData : kResultOk;
    case 0x50:
        // 0xFF here means that StoreAnswer stores nothing, so the index does not matter.
        if (a[7] == 0xFF) return kResultOk;
        return (unitEntries ? a[6] < 16 : a[6] < 2 && unit < project::kMaxSplitters) ? kResultOk
                                                                                     : kResultInvalidData;
    case 0x98:
        return a[6] < kTimePatternCount ? kResultOk : kResultInvalidData;
    case 0x9A:
        return a[6] <= 1 ? kResultOk : kResultInvalidData;
    case 0x9E:
    case 0xE2:
        return a[6] <= 2 ? kResultOk : kResultInvalidData;
    case 0xCE:
        return slot * 10 + 9 < project::kLcnRows ? kResultOk : kResultInvalidData;
    case 0xD2:
        return slot * 8 + 7 < kStaticNitRowCount ? kResultOk : kResultInvalidData;
    case 0xE7:
        if (IsSubCommandBusy(command, answer)) return kResultOk;
        // Reply data are bytes 9 ... n+8 and byte LEN+2 is the checksum, so n
        // may be at most LEN - 7; the data must also fit the frame.
        return (a[7] <= len - 7 && a[7] <= kSubFrameSize - 2) ? kResultOk : kResultInvalidData;
    default:
        return kResultOk;
    }
}

// Takes the logical command, unit and slot of the request. For commands that return data, the
// caller's buffer must hold what the case copies, up to kTransferBlock bytes for 0x04 and 0x05.
int StoreAnswer(uint8_t command, int unit, int slot, uint8_t* data, const AnswerTelegram& answer) {
    const uint8_t* a = answer.bytes;
    const int len = std::min<int>(a[2], kMaxAnswerLen);
    uint8_t scratch[kTelegramBuffer] = {};
    // Without a caller's buffer the results go to scratch and are dropped. Its zero first byte
    // also makes 0x50 address a splitter, as CheckAnswerData assumes for null data.
    uint8_t* q = data ? data : scratch;
    auto& bc = g_project.busController;
    // Must stay ahead of the switch: a refused answer then leaves the project and the caller's
    // buffer unchanged.
    if (const int bad = CheckAnswerData(command, unit, slot, data, answer)) return bad;

    switch (command) {
    case 0x00:
    case 0xA0: {
        if (a[7] == 0) return kResultNoCard;
        uint8_t* record = Card(unit, slot).bytes();
        // The layout follows the type the card reports, not the one in the record, so a changed
        // card is read correctly by its own layout.
        const ReadLayout layout = readLayout(a[7], command, cardVersion(unit, slot));
        if (command == 0x00) {
            RecordSink sink(unit, slot);
            storeCardImage(sink, layout, a);
            auto& u = Unit(unit);
            // Byte 29 was just filled from the answer; its power bit is carried over to the unit,
            // the reverse of applyLnbPowerRule.
            if (project::HasXyInputs(u.unitType)) u.lnbPower = (record[29] & 0x08) ? 'E' : 'A';
            return kResultOk;
        }
        static uint8_t image[sizeof(project::CardRecord)];
        // Starting from the record gives the bytes that the layout skips their present values,
        // while the record itself stays unchanged.
        std::memcpy(image, record, sizeof image);
        ImageCopy copy{image};
        storeCardImage(copy, layout, a);
        std::memcpy(q, image + 26, a[7] < 0x60 ? 14 : 20);
        if (isTwin(a[7])) {
            std::memcpy(q + 14, image + 833, 9);
            std::memcpy(q + 23, image + 848, 4);
        }
        return kResultOk;
    }
    case 0x03:
        // The card took the image: the record bytes it carried.
        if (slot < project::kSlotsPerUnit) {
            auto& sent = programImagesSent();
            const auto it = sent.find(unit * project::kSlotsPerUnit + slot);
            // Without a remembered image nothing is noted. The entry is erased after use, so a
            // further answer cannot note the same bytes again.
            if (it != sent.end()) {
                project::NoteExchanged(unit, slot, it->second.Runs());
                sent.erase(it);
            }
        }
        return kResultOk;
    case 0x04:
    case 0x05:
        std::memset(q, 0, kTransferBlock);
        // LEN also counts address, command, status, byte 6 and the checksum: LEN 9 leaves four
        // data bytes, from byte 7 on.
        q[0] = uint8_t(len - 5);
        std::memcpy(q + 1, a + 7, size_t(len - 5));
        return kResultOk;
    case 0x10:
        q[0] = a[6];
        return kResultOk;
    case 0x40:
    case 0x42:
    case 0x44:
        q[0] = a[6];
        q[1] = a[7];
        return kResultOk;
    case 0x46:
    case 0xCD:
    case 0xF2:
    case 0xF4:
        // Copies what stands between status and checksum; LEN 4 is an answer without data and
        // copies nothing.
        std::memcpy(q, a + 6, size_t(len - 4));
        return kResultOk;
    case 0x50: {
        if (a[7] == 0xFF) return kResultOk;
        uint8_t* entry;
        if (q[0] == 1)
            entry = reinterpret_cast<uint8_t*>(&Unit(unit).satInputs[a[6]]);
        else
            entry = splitterInput(unit, a[6]);
        auto* e = reinterpret_cast<project::SatInputEntry*>(entry);
        std::memcpy(e->satelliteName, a + 7, 16);
        e->satelliteName[15] = 0; // a 16-byte name is cut to what the field holds
        e->polarisation = char(a[23]);
        std::memcpy(e->lnbFrequency, a + 24, 5);
        e->lnbFrequency[5] = 0;
        return kResultOk;
    }
    case 0x52:
        if (a[7] == 0xFF) return kResultOk;
        std::memcpy(Unit(unit).unitDescription, a + 7, 16);
        Unit(unit).unitDescription[16] = 0;
        return kResultOk;
    case 0x90:
        std::memcpy(q, a + 6, 20);
        return kResultOk;
    case 0x93:
        // Skips the type in byte 7; these are the seven bytes that 0x94 sends behind its own type
        // byte.
        std::memcpy(q, a + 8, 7);
        return kResultOk;
    case 0x98: {
        uint8_t* p = bc.bytes() + kTimePatterns + a[6] * kTimePatternSize;
        for (int e = 0; e < 6; ++e) {
            p[4 * e] = a[7 + 4 * e];
            p[4 * e + 1] = a[8 + 4 * e];
            p[4 * e + 2] = a[10 + 4 * e];
            p[4 * e + 3] = a[9 + 4 * e];
        }
        return kResultOk;
    }
    case 0x9A:
    case 0x9E: {
        uint8_t* field;
        int max;
        if (command == 0x9A) {
            field = bc.bytes() + (a[6] == 0 ? kInfoText1 : kInfoText2);
            max = 30;
        } else {
            field = bc.bytes() + kEmailAddresses + a[6] * kEmailAddressSize;
            max = 32;
        }
        storeText(field, command == 0x9A ? kInfoTextSize : kEmailAddressSize, a + 7, max);
        return kResultOk;
    }
    case 0x9C:
        storeDialText(bc.bytes() + kEmailNumber, kCallNumberSize, a + 6, 19);
        return kResultOk;
    case 0xB1:
        std::memcpy(q, a + 6, 14);
        return kResultOk;
    case 0xCE:
        for (int i = 0; i < 10; ++i) {
            project::LcnRow& row = project::lcnTable.rows[slot * 10 + i];
            const uint8_t* o = a + 7 + 8 * i;
            row.onid = uint16_t(o[0] | o[1] << 8);
            row.tsid = uint16_t(o[2] | o[3] << 8);
            row.serviceId = uint16_t(o[4] | o[5] << 8);
            row.lcn = uint16_t(o[6] | o[7] << 8);
        }
        return kResultOk;
    case 0xD0: {
        uint8_t* h = headerBytes();
        h[188] = a[6];
        h[290] = a[7];
        h[288] = a[8];
        h[289] = a[9];
        Header().nitPid = uint16_t(a[10] << 8 | a[11]);
        Header().networkId = a[12] << 8 | a[13];
        project::lcnTable.count = a[14];
        // With LEN 13 byte 15 is the checksum, so the mode is taken only from a longer answer and
        // otherwise keeps its value.
        if (len > 13) project::lcnTable.mode = a[15];
        return kResultOk;
    }
    case 0xD2:
        for (int i = 0; i < 8; ++i)
            setStaticNitRow(slot * 8 + i, uint32_t(a[7 + 2 * i] << 8 | a[8 + 2 * i]));
        return kResultOk;
    case 0xD4:
        std::memcpy(q, a + 7, 16);
        return kResultOk;
    case 0xE2:
        storeDialText(bc.bytes() + kSmsNumbers + a[6] * kCallNumberSize, kCallNumberSize, a + 7, 20);
        return kResultOk;
    case 0xE4:
        // An empty text leaves the stored one as it is.
        if (a[6] != 0) storeText(bc.bytes() + kInfoText1, kInfoTextSize, a + 6, 30);
        return kResultOk;
    case 0xE6:
        if (a[7] == 0) return kResultNoCard;
        std::memcpy(q, a + 7, 5);
        // For this one combination of answer bytes the caller gets 0x10, 0, 0 in q[1] ... q[3];
        // q[0] and q[4] remain as answered.
        if (a[7] == 0xF8 && a[9] == 0x17 && a[10] == 0x61) {
            q[1] = 0x10;
            q[2] = 0;
            q[3] = 0;
        }
        return kResultOk;
    case 0xE7: {
        // The count was limited by CheckAnswerData. The caller gets it first, then byte 8, then n
        // reply bytes, n + 2 in all.
        const int n = a[7];
        q[0] = a[7];
        q[1] = a[8];
        std::memcpy(q + 2, a + 9, size_t(n));
        return kResultOk;
    }
    case 0xE8:
        std::memcpy(q, a + 7, 4);
        return kResultOk;
    case 0xF0:
        q[0] = a[6];
        // LEN 6 has room for two data bytes; with LEN 5 byte 7 is already the checksum, so the
        // second value is given as 0.
        q[1] = len == 6 ? a[7] : 0;
        return kResultOk;
    default:
        return kResultOk;
    }
}

} // namespace bus
