/*
 * Builds a list of receivable programs for each unit from text databases and brings the cards into
 * line with it. SynchronizeProgramData first has LoadUnitSatelliteDatabases fill unitProgramLists,
 * then matches cards to entries by input and program name, and SynchronizeChannel carries the
 * values over. Entries keep their fields at fixed byte offsets, so the offsets used by the loader
 * and by SynchronizeChannel must change together.
 */
#include "app/project/unit_program_list.h"

#include "app/project/bcd_conversions.h"
#include "app/project/project_state.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>

namespace project {
namespace {

// Checked before the file is read, so an oversized file is never taken into memory; a file of
// exactly 4 MiB is still accepted.
constexpr qint64 kMaxDatabaseSize = 4 * 1024 * 1024;

// Takes a fixed-size field up to its first NUL, or whole when it has none, so a completely filled
// field is not read past its end.
QByteArray Field(const char* text, int size) {
    return QByteArray(text, int(qstrnlen(text, size_t(size))));
}

// Splits a database line at '#'. Fixed fields (5 bytes, NUL-padded) are
// taken up to their first NUL.
QList<QByteArray> Fields(const QByteArray& line) {
    QList<QByteArray> fields = line.split('#');
    for (QByteArray& f : fields) {
        const qsizetype nul = f.indexOf('\0');
        if (nul >= 0) f.truncate(nul);
    }
    return fields;
}

// Copies at most width - 1 bytes and writes no terminator. The entry must be freshly zeroed, so
// that the last byte of the field remains NUL.
void Put(UnitProgramEntry& e, int at, const QByteArray& text, int width) {
    std::memcpy(e.bytes + at, text.constData(), size_t(std::min<qsizetype>(text.size(), width - 1)));
}

// Gives the distance between downlink and lnc as four digits: 10714 with 9750 becomes "0964". The
// absolute value allows for an lnc above the downlink, and the limit of 9999 keeps the text within
// its five-byte field.
QString IntermediateFrequency(const QByteArray& downlink, int lnc) {
    const long f = platform::AtoiC(downlink.toStdString());
    const long ifValue = std::min<long>(std::labs(f - lnc), 9999);
    return QString::asprintf("%04ld", ifValue);
}

} // namespace

// Decides whether a satellite name may be used as a file name. Path separators, colons, control
// characters and any ".." are refused, since the name comes from project data and must not lead
// out of the database folder.
bool IsPlainSatelliteName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String(".."))) return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

// Replaces the unit's program list with the entries that fit its 16 inputs. The list owns its
// entries, so the old ones are deleted first. On the first database that cannot be opened or is
// invalid the user gets a message and loading stops; entries kept up to that point stay in the
// list.
void LoadUnitSatelliteDatabases(int unit) {
    UnitProgramList& list = unitProgramLists[unit];
    for (int k = 0; k < kMaxUnitPrograms; ++k) {
        delete list.entries[k];
        list.entries[k] = nullptr;
    }
    list.count = 0;
    const BaseUnitRecord& u = Unit(unit);
    const QString base =
        importedSatDatabaseActive ? QStringLiteral("BC_Import/Satelliten") : QStringLiteral("Satelliten");

    for (int i = 0; i < 16; ++i) {
        const SatInputEntry& input = u.satInputs[i];
        const QByteArray name = Field(input.satelliteName, sizeof input.satelliteName);
        // These names mark an input without a satellite, so there is no database to look for.
        if (name.isEmpty() || name == "open" || name == "unbelegt") continue;
        bool loaded = false;
        // A match needs the same name and the same polarisation, because one file yields different
        // entries for another polarisation. Input 5 is compared with inputs 2 to 4, input 12 with
        // inputs 2 to 9.
        for (int k = 2; i >= 3 && k < std::min(i, 10); ++k)
            loaded = loaded || (Field(u.satInputs[k].satelliteName, 16) == name &&
                                u.satInputs[k].polarisation == input.polarisation);
        if (loaded) continue;

        const QString satName = platform::FromCp1252(name.constData(), name.size());
        const QString dir = platform::ResolveCaseInsensitive(programDirectory, base);
        // For a refused name the path serves only the message below; the test that follows fails
        // before the file is opened.
        const QString path = IsPlainSatelliteName(satName)
                                 ? platform::ResolveCaseInsensitive(dir, satName + QStringLiteral(".sat"))
                                 : QDir(dir).filePath(satName + QStringLiteral(".sat"));
        QFile file(path);
        const QFileInfo info(path);
        if (!IsPlainSatelliteName(satName) || !info.isFile() || info.size() > kMaxDatabaseSize ||
            !file.open(QIODevice::ReadOnly)) {
            platform::MessageBox(QStringLiteral("Unable to open SAT-File:\n\n") +
                                     QDir::toNativeSeparators(path),
                                 QStringLiteral("File Error!"), platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        QByteArray content = file.readAll();
        // With carriage returns removed, files with either kind of line end compare equal to the
        // headings below.
        content.replace("\r", "");
        const QList<QByteArray> lines = content.split('\n');
        auto invalid = [] {
            platform::MessageBox(QStringLiteral("The SAT-File is invalid!"), QStringLiteral("File Error!"),
                                 platform::MB_OK | platform::MB_ICONWARNING);
        };
        qsizetype n = 0;
        if (lines.size() < 2 || (lines[0] != "SAT-Datei ORVAN" && lines[0] != "SAT-Datei REF01") ||
            lines[1] != "***Analoge Programme***") {
            invalid();
            return;
        }
        n = 2;
        const char letter = input.polarisation;
        int lnc = int(platform::AtoiC(Field(input.lnbFrequency, sizeof input.lnbFrequency).toStdString()));
        // Without a stored frequency the band decides: 9750 for the low-band letters, 10600
        // otherwise.
        if (lnc == 0) lnc = (letter == 'h' || letter == 'v') ? 9750 : 10600;

        // Takes ownership of the entry. It goes into the list only if its polarisation is that of
        // the input and there is room; otherwise it is deleted, so the caller must not use it
        // afterwards.
        auto keep = [&](UnitProgramEntry* e) {
            if (char(e->bytes[23]) != letter || list.count >= kMaxUnitPrograms) {
                delete e;
                return;
            }
            list.entries[list.count++] = e;
        };
        // The analogue part runs up to the digital heading. Lines that are too short or do not
        // start with "A" are skipped without a message.
        for (; n < lines.size() && lines[n] != "***Digitale Programme***"; ++n) {
            const QList<QByteArray> f = Fields(lines[n]);
            if (f.size() < 9 || f[0] != "A") continue;
            auto* e = new UnitProgramEntry{};
            // The input index is stored with the entry, since SynchronizeProgramData compares it
            // with the input set on the card.
            e->bytes[0] = uint8_t(i);
            e->bytes[1] = 0;
            Put(*e, 2, f[1], 21);
            e->bytes[23] = f[2].isEmpty() ? 0 : uint8_t(f[2][0]);
            Put(*e, 24, IntermediateFrequency(f[3], lnc).toLatin1(), 5);
            Put(*e, 29, f[4], 6);
            Put(*e, 35, f[5], 6);
            e->bytes[41] = f[6].isEmpty() ? 0 : uint8_t(f[6][0]);
            e->bytes[42] = f[7].isEmpty() ? 0 : uint8_t(f[7][0]);
            e->bytes[43] = f[8].isEmpty() ? 0 : uint8_t(f[8][0]);
            keep(e);
        }
        // The digital heading is required even if no digital programs follow.
        if (n >= lines.size()) {
            invalid();
            return;
        }
        // Entries get kind 1 until the DVB-S2 heading and kind 2 after it; SynchronizeChannel
        // chooses the modulation values by it.
        int kind = 1;
        for (++n; n < lines.size(); ++n) {
            if (lines[n] == "***DVB-S2 Transponder***") {
                kind = 2;
                continue;
            }
            const QList<QByteArray> f = Fields(lines[n]);
            if (f.size() < 8 || (f[0] != "D" && f[0] != "2")) continue;
            auto* e = new UnitProgramEntry{};
            e->bytes[0] = uint8_t(i);
            e->bytes[1] = uint8_t(kind);
            Put(*e, 2, f[1], 21);
            e->bytes[23] = f[2].isEmpty() ? 0 : uint8_t(f[2][0]);
            Put(*e, 24, IntermediateFrequency(f[3], lnc).toLatin1(), 5);
            Put(*e, 244, f[4], 6);
            Put(*e, 250, f[5], 6);
            Put(*e, 233, f[6], 6);
            Put(*e, 239, f[7], 5);
            // Up to nine further texts follow in steps of 21 bytes, from offset 44. The ninth
            // starts at 212 and ends at 232, just before the field at 233.
            for (int k = 0; k < 9 && 8 + k < f.size(); ++k)
                Put(*e, 44 + 21 * k, f[8 + k], 21);
            keep(e);
        }
    }
}

namespace {

// Byte offsets of one channel's values within the card record. With one set for each channel,
// SynchronizeChannel can handle A and B with the same code.
struct ChannelFields {
    std::size_t frequency, flags, carrier1, carrier2, soundMode, symbolRate, codeRate, ids;
};
constexpr ChannelFields kChannelA{27, 29, 30, 32, 34, 40, 42, 244};
constexpr ChannelFields kChannelB{833, 835, 836, 838, 840, 842, 844, 1050};

bool FourInputType(uint8_t t) {
    return (t >= 0x95 && t <= 0x97) || t == 0xC0 || t == 0xC3;
}

// Stores the two packed bytes in swapped order, the first at low + 1 and the second at low.
void PackDigits(QByteArray digits, uint8_t* b, std::size_t low) {
    uint8_t packed[2] = {};
    DigitsToBcd(digits, packed);
    b[low + 1] = packed[0];
    b[low] = packed[1];
}

// Copied with memcpy because the address need not be aligned for a 16-bit read.
uint16_t Word(const uint8_t* p) {
    uint16_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Brings one channel of a card to the values of its database entry, after
// asking; true when it was updated.
bool SynchronizeChannel(int unit, int slot, const ChannelFields& f, const UnitProgramEntry& e,
                        const QString& caption) {
    CardRecord& card = Card(unit, slot);
    uint8_t* b = card.bytes();
    uint8_t* ext = Extended(unit, slot).bytes();
    const uint8_t t = card.cardType;
    // The new values go into a copy of the record, which can then be compared with the card as a
    // whole and written back in one assignment.
    CardRecord wanted = card;
    uint8_t* w = wanted.bytes();
    auto text = [&](int at, int size) {
        return QByteArray(reinterpret_cast<const char*>(e.bytes + at),
                          int(qstrnlen(reinterpret_cast<const char*>(e.bytes + at), size_t(size))));
    };
    PackDigits(text(24, 5).left(4), w, f.frequency);
    // Types above 0x5F take the digital fields of the entry; the others take the sound carriers
    // and the sound mode.
    if (t > 0x5F) {
        PackDigits(text(233, 5).left(4), w, f.symbolRate);
        const uint16_t tsid = uint16_t(platform::AtoiC(text(244, 6).toStdString()));
        const uint16_t onid = uint16_t(platform::AtoiC(text(250, 6).toStdString()));
        std::memcpy(w + f.ids, &tsid, 2);
        std::memcpy(w + f.ids + 2, &onid, 2);
        const bool s2 = e.bytes[1] == 2;
        if ((t >= 0x95 && t <= 0x99) || (t >= 0xC0 && t <= 0xC3) || (t >= 0xF8 && t <= 0xFC)) {
            uint8_t& mode = ext[78 + (f.frequency == kChannelA.frequency ? 0 : 2)];
            if (mode & 0x0C) mode = uint8_t((mode & ~0x0C) | (s2 ? 0x08 : 0x04));
        } else if (t == 0xF2 || (t >= 0xF4 && t <= 0xF7)) {
            // A value of 0x80 is left alone; any other is set to 0xFF for DVB-S2 and to 0x00
            // otherwise.
            if (w[f.codeRate] != 0x80) w[f.codeRate] = s2 ? 0xFF : 0x00;
        } else {
            // The first character of the code rate text is enough to tell the rates apart: '3'
            // gives 0x34, for 3/4. An unknown character keeps the card's present value.
            switch (e.bytes[239]) {
            case '1':
                w[f.codeRate] = 0x12;
                break;
            case '2':
                w[f.codeRate] = 0x23;
                break;
            case '3':
                w[f.codeRate] = 0x34;
                break;
            case '5':
                w[f.codeRate] = 0x56;
                break;
            case '7':
                w[f.codeRate] = 0x78;
                break;
            case 'a':
                w[f.codeRate] = 0x00;
                break;
            default:
                break;
            }
        }
    } else {
        // The decimal comma is dropped before packing, so "7,02" is passed on as the digits 702.
        PackDigits(text(29, 5).replace(",", "").left(4), w, f.carrier1);
        PackDigits(text(35, 5).replace(",", "").left(4), w, f.carrier2);
        // The sound mode is put together from three characters of the entry. For a type other than
        // 0x51, 'P' at 42, 'J' at 43 and '2' at 41 give 0xC0 | 0x30 | 0x02 = 0xF2.
        uint8_t mode = e.bytes[42] == '5' ? 0x40 : e.bytes[42] == 'P' ? 0xC0 : 0;
        mode |= e.bytes[43] == 'J' ? 0x30 : e.bytes[43] == 'P' ? 0x10 : 0;
        // Type 0x51 codes the character at 41 differently: 'A' and 'S' share the value 0x02, and
        // bit 0x40 of the flags byte, cleared first, tells them apart.
        if (t == 0x51) {
            w[f.flags] &= uint8_t(~0x40);
            if (e.bytes[41] == '2') mode |= 0x01;
            if (e.bytes[41] == 'A') {
                mode |= 0x02;
                w[f.flags] |= 0x40;
            }
            if (e.bytes[41] == 'S') mode |= 0x02;
        } else {
            mode |= e.bytes[41] == '2' ? 0x02 : e.bytes[41] == 'A' ? 0x04 : e.bytes[41] == 'S' ? 0x01 : 0;
        }
        // Bit 0x08 does not come from the database, so it is carried over from the card.
        w[f.soundMode] = uint8_t((mode & ~0x08) | (b[f.soundMode] & 0x08));
    }
    // A record that already agrees with the database raises no question and is not counted.
    if (std::memcmp(w, b, sizeof(CardRecord)) == 0) return false;
    if (platform::MessageBox(
            QStringLiteral("Should the actual card parameters be updated by\nthe parameters of the "
                           "satellite database?"),
            caption, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return false;
    card = wanted;
    return true;
}

} // namespace

// Goes through the cards of the units in use and returns the number of updated channels, so a card
// with both channels updated counts twice. The lists are reloaded first, so that the comparison
// uses the inputs as they are set now.
int SynchronizeProgramData() {
    const int units = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    for (int u = 0; u < units; ++u)
        LoadUnitSatelliteDatabases(u);
    int updated = 0;
    auto skipped = [](uint8_t t) {
        return (t >= 0x4A && t <= 0x4D) || (t >= 0x52 && t <= 0x54) || t == 0x56 || t == 0x58 || t == 0x5B ||
               t == 0x5C || t == 0x69 || t == 0x6A || t == 0x6D || t == 0x7A || t == 0x80 ||
               (t >= 0x90 && t <= 0x94) || t == 0x9A || t == 0x9B || t == 0xA0 || t == 0xA1 || t == 0xD0 ||
               (t >= 0xD4 && t <= 0xD7) || t == 0xDA || t == 0xDC || t == 0xE0 || t == 0xE1 || t == 0xE3 ||
               t == 0xE7;
    };
    for (int u = 0; u < units; ++u) {
        const bool xy = Unit(u).unitType == kUnitTypeQ5 || Unit(u).unitType == kUnitTypeQ2Twin;
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            CardRecord& card = Card(u, s);
            const uint8_t t = card.cardType;
            if (t == 0 || skipped(t)) continue;
            const uint8_t* b = card.bytes();
            const uint8_t* ext = Extended(u, s).bytes();
            // Gives the zero-based input of channel 0 (A) or 1 (B), to compare with the index
            // stored in an entry. Where it is read depends on the card type and the unit type. The
            // four-input types store it one-based in the low five bits of a word, so a stored 3
            // gives 2 and a stored 0 gives -1, which matches no entry.
            auto inputOf = [&](int channel) {
                if (FourInputType(t)) return int(Word(ext + 86 + 28 * channel + 22) & 0x1F) - 1;
                if (xy) return b[channel == 0 ? 29 : 835] & 0x03;
                return int(b[channel == 0 ? 38 : 850]);
            };
            // Used only for the wording of the caption; whether channel B is compared is decided
            // by the condition further down.
            const bool twin = t == 0x50 || t == 0x51 || t == 0x55 || t == 0x57 || t >= 0x70;
            const UnitProgramList& list = unitProgramLists[u];
            for (int k = 0; k < list.count && k < kMaxUnitPrograms; ++k) {
                const UnitProgramEntry* e = list.entries[k];
                if (!e) continue;
                const QByteArray name = Field(reinterpret_cast<const char*>(e->bytes + 2), 21);
                // Input and name must both agree, as the same program name can occur on several
                // inputs.
                if (e->bytes[0] == inputOf(0) && name == Field(card.programNameA, 21)) {
                    const QString channel = FourInputType(t) ? QStringLiteral(" (Channel A1) ")
                                            : twin           ? QStringLiteral(" (Channel A) ")
                                                             : QStringLiteral(" ");
                    // The channel and program texts go in through one arg call, so a percent sign
                    // in a program name is not taken for a placeholder.
                    const QString caption =
                        QStringLiteral("%1. Unit, %2. Card%3/ Program: %4")
                            .arg(u + 1)
                            .arg(s + 1)
                            .arg(channel, platform::FromCp1252(name.constData(), name.size()));
                    if (SynchronizeChannel(u, s, kChannelA, *e, caption)) ++updated;
                }
                if ((t == 0x50 || t == 0x51 || t >= 0x70) && e->bytes[0] == inputOf(1) &&
                    name == Field(card.programNameB, 21)) {
                    const QString caption =
                        QStringLiteral("%1. Unit, %2. Card (Channel %3) / Program: %4")
                            .arg(u + 1)
                            .arg(s + 1)
                            .arg(FourInputType(t) ? QStringLiteral("A2") : QStringLiteral("B"),
                                 platform::FromCp1252(name.constData(), name.size()));
                    if (SynchronizeChannel(u, s, kChannelB, *e, caption)) ++updated;
                }
            }
        }
    }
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
