/*
 * Builds, for a base unit, a list of program entries from the satellite databases named on its
 * inputs, and compares cards with these entries. SynchronizeProgramData first reloads the lists in
 * unitProgramLists, then pairs each entry with cards by input index and program name, and passes a
 * match to SynchronizeChannel or SynchronizeInput, which compare the values, ask the user and
 * report whether an update took place. An entry is a flat byte array addressed by numeric offsets:
 * the loader writes at the same offsets the synchronizing functions read, so a field can only be
 * moved on both sides together.
 */
#include "project/unit_program_list.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/sat_database.h"

#include <QDir>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace project {
namespace {

// Ends at the first zero byte or after size bytes, so a field filled to its last byte without a
// terminator is read correctly too.
QByteArray Field(const char* text, int size) {
    return QByteArray(text, int(qstrnlen(text, size_t(size))));
}

// Copies at most N - 1 characters and writes no terminator. Readers find the end of the text only
// because the entry was zeroed when it was created.
template <std::size_t N> void Put(UnitProgramEntry& e, int at, const char (&text)[N]) {
    std::memcpy(e.bytes + at, text, qstrnlen(text, N - 1));
}

// The distance between downlink and local oscillator, as exactly four digits: 11954 with 10600
// gives "1354", 10714 with 9750 gives "0964". The absolute value also covers an oscillator above
// the downlink. The cap at 9999 and the padding keep the text at the four bytes that are copied.
void PutIntermediateFrequency(UnitProgramEntry& e, const char (&downlink)[6], int lnc) {
    const long f = platform::AtoiC(Field(downlink, 5).toStdString());
    const long ifValue = std::min<long>(std::labs(f - lnc), 9999);
    const QByteArray text = QByteArray::number(qlonglong(ifValue)).rightJustified(4, '0');
    std::memcpy(e.bytes + 24, text.constData(), 4);
}

void FileError(const QString& text) {
    platform::MessageBox(text, QStringLiteral("File Error!"), platform::MB_OK | platform::MB_ICONWARNING);
}

} // namespace

// The list owns its entries: a reload deletes them, so a pointer taken from the list earlier must
// not be used afterwards.
void LoadUnitSatelliteDatabases(int unit) {
    UnitProgramList& list = unitProgramLists[unit];
    for (int k = 0; k < kMaxUnitPrograms; ++k) {
        delete list.entries[k];
        list.entries[k] = nullptr;
    }
    list.count = 0;
    const BaseUnitRecord& u = Unit(unit);
    auto tables = std::make_unique<SatDatabaseTables>();

    for (int i = 0; i < 16; ++i) {
        const SatInputEntry& input = u.satInputs[i];
        const QByteArray name = Field(input.satelliteName, sizeof input.satelliteName);
        // Inputs with no name or one of these two placeholder names count as unused and contribute
        // no entries.
        if (name.isEmpty() || name == "open" || name == "unbelegt") continue;
        bool loaded = false;
        // From input 3 on, an input is passed over when an earlier one, from input 2 up to at most
        // input 9, has the same satellite and polarisation. Input 5 is compared with 2, 3 and 4,
        // input 12 with 2 to 9. The programs then stand in the list under the earlier input's
        // index only.
        for (int k = 2; i >= 3 && k < std::min(i, 10); ++k)
            loaded = loaded || (Field(u.satInputs[k].satelliteName, 16) == name &&
                                u.satInputs[k].polarisation == input.polarisation);
        if (loaded) continue;

        // A name that is no plain file name is refused like a missing file.
        const QString satName = platform::FromCp1252(name.constData(), name.size());
        QString path;
        const SatFileResult result = LoadSatDatabase(satName, *tables, &path);
        // An empty path is filled in here so that the message can still name a file. Entries
        // already added for earlier inputs stay in the list, and count matches them.
        if (result == SatFileResult::CannotOpen) {
            if (path.isEmpty())
                path = QDir(SatDatabaseFolder(importedSatDatabaseActive != 0)).filePath(satName + ".sat");
            FileError(QStringLiteral("Unable to open SAT-File:\n\n") + QDir::toNativeSeparators(path));
            return;
        }
        if (result != SatFileResult::Ok) {
            FileError(QStringLiteral("The SAT-File is invalid!"));
            return;
        }
        const char letter = input.polarisation;
        // A frequency of 0 selects the usual oscillators of a universal LNB: 9750 for the
        // lower-case letters 'h' and 'v', 10600 for other letters.
        int lnc = int(platform::AtoiC(Field(input.lnbFrequency, sizeof input.lnbFrequency).toStdString()));
        if (lnc == 0) lnc = (letter == 'h' || letter == 'v') ? 9750 : 10600;

        // Filters and appends in one step: null means that the program has another polarisation or
        // the list is full, and the caller skips it. The letters are compared exactly, so 'h' and
        // 'H' do not match.
        auto add = [&](char polarisation) -> UnitProgramEntry* {
            if (polarisation != letter || list.count >= kMaxUnitPrograms) return nullptr;
            // The braces zero the whole entry; Put and the later text reads depend on that.
            auto* e = new UnitProgramEntry{};
            e->bytes[0] = uint8_t(i);
            e->bytes[23] = uint8_t(polarisation);
            list.entries[list.count++] = e;
            return e;
        };
        for (int k = 0; k < tables->analogCount(); ++k) {
            const AnalogSatProgram& p = tables->analog[k];
            UnitProgramEntry* e = add(p.polarisation);
            if (!e) continue;
            Put(*e, 2, p.name);
            PutIntermediateFrequency(*e, p.frequency, lnc);
            Put(*e, 29, p.soundCarrier1);
            Put(*e, 35, p.soundCarrier2);
            e->bytes[41] = uint8_t(p.audioMode);
            e->bytes[42] = uint8_t(p.audioBandwidth);
            e->bytes[43] = uint8_t(p.deemphasis);
        }
        for (int k = 0; k < tables->digitalCount(); ++k) {
            const DigitalSatProgram& p = tables->digital[k];
            UnitProgramEntry* e = add(p.polarisation);
            if (!e) continue;
            // 2 marks the second-generation standard, 1 any other digital program; analog entries
            // keep 0.
            e->bytes[1] = p.standard == '2' ? 2 : 1;
            Put(*e, 2, p.name);
            PutIntermediateFrequency(*e, p.frequency, lnc);
            Put(*e, 244, p.tsId);
            Put(*e, 250, p.onId);
            Put(*e, 233, p.symbolRate);
            Put(*e, 239, p.codeRate);
            // Stream texts lie 21 bytes apart from offset 44. Nine of them end exactly where the
            // symbol rate begins: 44 + 9 * 21 = 233.
            for (int n = 0; n < kSatStreams; ++n)
                Put(*e, 44 + 21 * n, p.streams[n]);
        }
    }
}

namespace {

// For these types the input number comes from the extended header, and channels 2 and 3 are
// compared as well. SynchronizeChannel tests wider type ranges of its own, so the two tests are
// not interchangeable.
bool FourInputType(uint8_t t) {
    return (t >= 0x95 && t <= 0x97) || t == 0xC0 || t == 0xC3;
}

// The two packed bytes are stored in reverse order, the first at position 1. SynchronizeInput gets
// the same order from its 16-bit words on a little-endian machine.
void PackDigits(QByteArray digits, CardRecord& card, ByteField pair, Channel ch) {
    uint8_t packed[2] = {};
    DigitsToBcd(digits, packed);
    card.byte(pair, ch, 1) = packed[0];
    card.byte(pair, ch, 0) = packed[1];
}

// Brings one channel of a card to the values of its database entry, after
// asking; true when it was updated.
bool SynchronizeChannel(int unit, int slot, Channel ch, const UnitProgramEntry& e, const QString& caption) {
    CardRecord& card = Card(unit, slot);
    uint8_t* ext = Extended(unit, slot).bytes();
    const uint8_t t = card.cardType;
    // Changes to the card record are collected in this copy. That allows one comparison at the end
    // and one assignment after the user agrees.
    CardRecord wanted = card;
    auto text = [&](int at, int size) {
        return QByteArray(reinterpret_cast<const char*>(e.bytes + at),
                          int(qstrnlen(reinterpret_cast<const char*>(e.bytes + at), size_t(size))));
    };
    PackDigits(text(24, 5).left(4), wanted, card_field::kInputFrequency, ch);
    if (t > 0x5F) {
        // Only the first four digits are kept, as two BCD bytes hold no more: "27500" becomes
        // 2750.
        PackDigits(text(233, 5).left(4), wanted, card_field::kInputSymbolRate, ch);
        const uint16_t tsid = uint16_t(platform::AtoiC(text(244, 6).toStdString()));
        const uint16_t onid = uint16_t(platform::AtoiC(text(250, 6).toStdString()));
        wanted.setWord(card_field::kLockTsId, tsid, ch);
        wanted.setWord(card_field::kLockOnId, onid, ch);
        const bool s2 = e.bytes[1] == 2;
        if ((t >= 0x95 && t <= 0x99) || (t >= 0xC0 && t <= 0xC3) || (t >= 0xF8 && t <= 0xFC)) {
            uint8_t& mode = ext[78 + (ch == Channel::A ? 0 : 2)];
            if (mode & 0x0C) mode = uint8_t((mode & ~0x0C) | (s2 ? 0x08 : 0x04));
        } else if (t == 0xF2 || (t >= 0xF4 && t <= 0xF7)) {
            // A code rate byte of 0x80 is left as it is; other values are replaced according to
            // the standard alone.
            if (wanted.byte(card_field::kCodeRate, ch) != 0x80)
                wanted.byte(card_field::kCodeRate, ch) = s2 ? 0xFF : 0x00;
        } else {
            // Only the first character of the code rate is looked at. The digits of the fraction
            // become the two nibbles, so "3/4" gives 0x34, and 'a' gives 0x00. With any other
            // character the card keeps its present value.
            switch (e.bytes[239]) {
            case '1':
                wanted.byte(card_field::kCodeRate, ch) = 0x12;
                break;
            case '2':
                wanted.byte(card_field::kCodeRate, ch) = 0x23;
                break;
            case '3':
                wanted.byte(card_field::kCodeRate, ch) = 0x34;
                break;
            case '5':
                wanted.byte(card_field::kCodeRate, ch) = 0x56;
                break;
            case '7':
                wanted.byte(card_field::kCodeRate, ch) = 0x78;
                break;
            case 'a':
                wanted.byte(card_field::kCodeRate, ch) = 0x00;
                break;
            default:
                break;
            }
        }
    } else {
        // The comma has to go before the text is cut to four digits: "7,020" becomes "7020".
        PackDigits(text(29, 5).replace(",", "").left(4), wanted, card_field::kSoundCarrier1, ch);
        PackDigits(text(35, 5).replace(",", "").left(4), wanted, card_field::kSoundCarrier2, ch);
        // Bandwidth and de-emphasis fill the upper four bits, the audio mode the lower ones. '5'
        // with 'J' gives 0x40 | 0x30 = 0x70, and 'S' on a type other than 0x51 makes it 0x71.
        uint8_t mode = e.bytes[42] == '5' ? 0x40 : e.bytes[42] == 'P' ? 0xC0 : 0;
        mode |= e.bytes[43] == 'J' ? 0x30 : e.bytes[43] == 'P' ? 0x10 : 0;
        // Type 0x51 has its own audio codes: 'A' and 'S' share 0x02 and differ only in bit 0x40 of
        // the channel flags. That bit is cleared first so that an earlier 'A' does not linger.
        if (t == 0x51) {
            wanted.byte(card_field::kChannelFlags, ch) &= uint8_t(~0x40);
            if (e.bytes[41] == '2') mode |= 0x01;
            if (e.bytes[41] == 'A') {
                mode |= 0x02;
                wanted.byte(card_field::kChannelFlags, ch) |= 0x40;
            }
            if (e.bytes[41] == 'S') mode |= 0x02;
        } else {
            mode |= e.bytes[41] == '2' ? 0x02 : e.bytes[41] == 'A' ? 0x04 : e.bytes[41] == 'S' ? 0x01 : 0;
        }
        // Bit 0x08 is not derived from the database. It is carried over from the card, so it
        // neither gets lost nor counts as a difference.
        wanted.byte(card_field::kAudioMode, ch) =
            uint8_t((mode & ~0x08) | (card.byte(card_field::kAudioMode, ch) & 0x08));
    }
    // The whole record is compared, so a card that already agrees raises no question.
    if (std::memcmp(wanted.bytes(), card.bytes(), sizeof(CardRecord)) == 0) return false;
    if (platform::MessageBox(
            QStringLiteral("Should the actual card parameters be updated by\nthe parameters of the "
                           "satellite database?"),
            caption, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return false;
    card = wanted;
    return true;
}

// Inputs 3 and 4 (c = 2, 3) of the four-input cards: name, TS-ID and ON-ID in
// the extended header's input entry, frequency and symbol rate in the input
// table. The code rate is not theirs to keep; the search mode follows the kind.
bool SynchronizeInput(int unit, int slot, int c, const UnitProgramEntry& e, const QString& caption) {
    uint8_t* ext = Extended(unit, slot).bytes();
    auto text = [&](int at, int size) {
        return QByteArray(reinterpret_cast<const char*>(e.bytes + at),
                          int(qstrnlen(reinterpret_cast<const char*>(e.bytes + at), size_t(size))));
    };
    auto bcdWord = [](QByteArray digits) {
        uint8_t packed[2] = {};
        DigitsToBcd(digits, packed);
        return uint16_t(packed[0] << 8 | packed[1]);
    };
    uint8_t& mode = ext[78 + 2 * c];
    if (mode & 0x0C) mode = uint8_t((mode & ~0x0C) | (e.bytes[1] == 2 ? 0x08 : 0x04));
    uint8_t* table = ext + kExtInputTableOffset + kExtTableEntrySize * std::size_t(c);
    // The last four bytes of the 28-byte input entry: offset 166 for c = 2 and 194 for c = 3.
    uint8_t* ids = ext + 86 + 28 * std::size_t(c) + 24;
    // The order matters: the first two words are compared and copied as one block of the input
    // table, the last two as the block of TS-ID and ON-ID.
    const uint16_t wanted[4] = {bcdWord(text(24, 5).left(4)), bcdWord(text(233, 5).left(4)),
                                uint16_t(platform::AtoiC(text(244, 6).toStdString())),
                                uint16_t(platform::AtoiC(text(250, 6).toStdString()))};
    if (std::memcmp(table, wanted, 4) == 0 && std::memcmp(ids, wanted + 2, 4) == 0) return false;
    if (platform::MessageBox(
            QStringLiteral("Should the actual card parameters be updated by\nthe parameters of the "
                           "satellite database?"),
            caption, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return false;
    std::memcpy(table, wanted, 4);
    std::memcpy(ids, wanted + 2, 4);
    return true;
}

} // namespace

// Each matching entry is handled in list order. If one input has two programs of the same name,
// both are compared, the second against whatever the first has left in the card.
int SynchronizeProgramData() {
    const int units = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    for (int u = 0; u < units; ++u)
        LoadUnitSatelliteDatabases(u);
    int updated = 0;
    // Card types left out of the comparison altogether.
    auto skipped = [](uint8_t t) {
        return (t >= 0x4A && t <= 0x4D) || (t >= 0x52 && t <= 0x54) || t == 0x56 || t == 0x58 || t == 0x5B ||
               t == 0x5C || t == 0x69 || t == 0x6A || t == 0x6D || t == 0x7A || t == 0x80 ||
               (t >= 0x90 && t <= 0x94) || t == 0x9A || t == 0x9B || t == 0xA0 || t == 0xA1 || t == 0xD0 ||
               (t >= 0xD4 && t <= 0xD7) || t == 0xDA || t == 0xDC || t == 0xE0 || t == 0xE1 || t == 0xE3 ||
               t == 0xE7;
    };
    for (int u = 0; u < units; ++u) {
        const bool xy = HasXyInputs(Unit(u).unitType);
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            CardRecord& card = Card(u, s);
            const uint8_t t = card.cardType;
            if (t == 0 || skipped(t)) continue;
            const uint8_t* ext = Extended(u, s).bytes();
            // Finds the input a channel uses, in one of three places. Four-input cards store it
            // one-based in the low five bits of a word: 3 means index 2, and 0 gives -1, which
            // matches no entry. X/Y units use the two low flag bits, other cards an index byte.
            auto inputOf = [&](int channel) {
                const Channel ch = channel == 0 ? Channel::A : Channel::B;
                if (FourInputType(t)) return int(Word(ext + 86 + 28 * channel + 22) & 0x1F) - 1;
                if (xy) return card.byte(card_field::kChannelFlags, ch) & 0x03;
                return int(card.byte(card_field::kInputIndex, ch));
            };
            // Affects only the caption. Whether channel B is compared is decided further down,
            // where 0x55 and 0x57 are not included.
            const bool twin = t == 0x50 || t == 0x51 || t == 0x55 || t == 0x57 || t >= 0x70;
            const UnitProgramList& list = unitProgramLists[u];
            for (int k = 0; k < list.count && k < kMaxUnitPrograms; ++k) {
                const UnitProgramEntry* e = list.entries[k];
                if (!e) continue;
                const QByteArray name = Field(reinterpret_cast<const char*>(e->bytes + 2), 21);
                if (e->bytes[0] == inputOf(0) && name == Field(card.programNameA, 21)) {
                    const QString channel = FourInputType(t) ? QStringLiteral(" (Channel A1) ")
                                            : twin           ? QStringLiteral(" (Channel A) ")
                                                             : QStringLiteral(" ");
                    const QString caption =
                        QStringLiteral("%1. Unit, %2. Card%3/ Program: %4")
                            .arg(u + 1)
                            .arg(s + 1)
                            .arg(channel, platform::FromCp1252(name.constData(), name.size()));
                    if (SynchronizeChannel(u, s, Channel::A, *e, caption)) ++updated;
                }
                if ((t == 0x50 || t == 0x51 || t >= 0x70) && e->bytes[0] == inputOf(1) &&
                    name == Field(card.programNameB, 21)) {
                    const QString caption =
                        QStringLiteral("%1. Unit, %2. Card (Channel %3) / Program: %4")
                            .arg(u + 1)
                            .arg(s + 1)
                            .arg(FourInputType(t) ? QStringLiteral("A2") : QStringLiteral("B"),
                                 platform::FromCp1252(name.constData(), name.size()));
                    if (SynchronizeChannel(u, s, Channel::B, *e, caption)) ++updated;
                }
                // The type test in the loop condition keeps other cards out. These two channels
                // have their program names in the extended header instead of the card record.
                for (int c = 2; c < 4 && FourInputType(t); ++c) {
                    const char* inputName = reinterpret_cast<const char*>(ext + 86 + 28 * c);
                    if (e->bytes[0] != inputOf(c) || name != Field(inputName, int(kExtInputEntryNameSize)))
                        continue;
                    // Channels 2 and 3 are shown as A3 and A4 for type 0x97, and as B1 and B2 for
                    // the other four-input types.
                    const QString caption = QStringLiteral("%1. Unit, %2. Card (Channel %3%4) / Program: %5")
                                                .arg(u + 1)
                                                .arg(s + 1)
                                                .arg(t == 0x97 ? QStringLiteral("A") : QStringLiteral("B"))
                                                .arg(t == 0x97 ? c + 1 : c - 1)
                                                .arg(platform::FromCp1252(name.constData(), name.size()));
                    if (SynchronizeInput(u, s, c, *e, caption)) ++updated;
                }
            }
        }
    }
    // Counts updated channels, not cards, and leaves out those the user declined. The message also
    // appears when nothing changed.
    QString text;
    if (updated == 0)
        text = QStringLiteral("No cards were updated!");
    else if (updated == 1)
        text = QStringLiteral("The program parameters of 1 channel was updated!");
    else
        text = QStringLiteral("The program parameters of %1 channels were updated!").arg(updated);
    platform::MessageBox(text, QStringLiteral("Information!"),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
    return updated;
}

} // namespace project
