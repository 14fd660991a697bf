/*
 * Reads the event log of a plug-in card into a table, turns the entries into text or file lines,
 * and clears the log on the card. ReadLogBook chooses the transfer by card family: routers deliver
 * everything in one TLV message, the others are asked in steps until the log ends or the table is
 * full. Both ways store the date as a Modified Julian Day and the time as a packed word, so the
 * formatting code need not know the source. The event wording still depends on the card type, so
 * callers must pass the type the table was read from.
 */
#include "services/log_book.h"

#include "link/card_subcommand.h"
#include "link/send_telegram.h"
#include "link/tlv_codec.h"
#include "link/tlv_transfer.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/card_type_set.h"
#include "project/project_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace log_book {
namespace {

constexpr uint8_t kLogSubCommand = 0x70;
// The fifth busy answer ends the read. They are counted over the whole log, not per request.
constexpr int kBusyAnswersAllowed = 5;

// High byte first: 0x12, 0x34 gives 0x1234.
uint16_t Be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

QString Hex4(int a, int p1, int p2, int p3) {
    return QString::asprintf("(%02x,%02x,%02x,%02x)", a & 0xFF, p1, p2, p3);
}

// Adds 9 to the low four bits and prints hexadecimal, so 1 to 6 become A to F. Outside that range
// no letter results: 0 gives 9, and 7 gives 10.
QString Letter(int p1) {
    return QString::asprintf("%X", (p1 & 0x0F) + 9);
}

} // namespace

// A type that is not listed, 0 included, counts as Classic.
Family FamilyOf(uint8_t cardType) {
    if (cardType == 0xC1 || cardType == 0xC2 || cardType == 0xF8) return Family::Router;
    if (cardType >= 0x95 && cardType <= 0x9C) return Family::FourInput;
    return Family::Classic;
}

void ConvertSeconds(int32_t s, LogEntry& e) {
    // 40587 is the Modified Julian Day of 1 January 1970, so s counts seconds from that date. For
    // s = 90061 the day is 40588 and 3661 seconds remain, which is 01:01:01.
    e.day = uint16_t(40587 + s / 86400);
    const int r = s % 86400;
    const int hours = r / 3600, minutes = (r % 3600) / 60, seconds = r % 60;
    // Packs hours from bit 11, minutes from bit 5 and seconds in steps of two, so an odd second is
    // rounded down. 01:01:01 becomes 2048 + 32 + 0 = 2080, which TimeText shows as 01:01:00.
    e.time = uint16_t(hours * 2048 + minutes * 32 + seconds / 2);
}

QString FormatMjdDate(int mjd) {
    // The usual conversion, in which January and February come out as months 14 and 15 of the year
    // before; k moves them into the next year. Day 51544 gives y = 99, m = 14, d = 1 and k = 1, so
    // 01.01.2000.
    const int y = int((mjd - 15078.2) / 365.25);
    const int m = int((mjd - 14956.1 - int(y * 365.25)) / 30.6001);
    const int d = mjd - 14956 - int(y * 365.25) - int(m * 30.6001);
    const int k = (m == 14 || m == 15) ? 1 : 0;
    const int year = 1900 + y + k, month = m - 1 - 12 * k;
    // Day 53005 is shown as a missing clock instead of as a date.
    if (d == 1 && month == 1 && year == 2004) return QStringLiteral("no RTC");
    return QString::asprintf("%02d.%02d.%04d", d, month, year);
}

QString DateText(int day) {
    // Day 51543 is 31 December 1999, so dates before 2000 count as a clock that was not set.
    return day <= 51543 ? QStringLiteral("no RTC") : FormatMjdDate(day);
}

QString TimeText(int time) {
    // Undoes the packing of ConvertSeconds: 25437 splits into 12, 26 and 29, which prints
    // 12:26:58.
    return QString::asprintf("%02d:%02d:%02d", time / 2048, (time / 32) % 64, 2 * (time % 32));
}

QString DescribeLogEvent(int event, int p1, int p2, int p3) {
    // Codes up to 0x40 concern the board as a whole; higher ones carry a channel event in their
    // low six bits.
    if (event <= 0x40) {
        switch (event) {
        case 1:
            return QStringLiteral("Board is restarted");
        case 2:
            return QStringLiteral("Timestamp (RTC) is present");
        case 3:
            return QStringLiteral("Status OK");
        case 4:
            return QStringLiteral("TSP has been reset");
        case 5:
            return QStringLiteral("Parameter configured");
        case 6:
        case 7:
        case 19:
        case 20:
            return QStringLiteral("Debug-Info ") + Hex4(event, p1, p2, p3);
        case 16:
            return QStringLiteral("Data rate OK");
        case 17:
            return QStringLiteral("FIFO overflow");
        case 18:
            return QStringLiteral("Data rate error");
        case 21:
            return QStringLiteral("Fault on");
        case 22:
            return QStringLiteral("Fault off");
        case 23:
            return QStringLiteral("New Software downloaded");
        case 24:
            return QStringLiteral("Logbook cleared");
        case 32:
            return QStringLiteral("Remote on");
        case 33:
            return QStringLiteral("Remote off");
        case 34:
            return QStringLiteral("Local access on");
        case 35:
            return QStringLiteral("Local access off");
        default:
            return QStringLiteral("Event ") + Hex4(event, p1, p2, p3);
        }
    }
    static const char* const kChannelEvents[16] = {
        "Tuner is unlocked", "Tuner is unstable", "Tuner is locked", "PAT is present",
        "PAT is missing",    "PMT is present",    "PMT is missing",  "SDT is present",
        "SDT is missing",    "NIT is present",    "NIT is missing",  "CAT is present",
        "CAT is missing",    "BAT is present",    "BAT is missing",  "TS is missing"};
    // Bit 0x40 selects the prefix and the low six bits the event, so 0x43 and 0x83 both mean
    // "Tuner is locked", the first with "Nutzkanal" and the second with "Barker".
    const int low = event & 0x3F;
    if (low >= 1 && low <= 16)
        return QString::fromLatin1((event & 0x40) ? "Nutzkanal ==>" : "Barker ==>") +
               QString::fromLatin1(kChannelEvents[low - 1]);
    return QString::fromLatin1(low == 17 ? "Debug-Info " : "Event ") + Hex4(low, p1, p2, p3);
}

// Used for router and four-input cards. Events 1 to 5 are worded as on classic cards, but other
// numbers differ: 16 is "Data rate OK" there and an unnamed event here. Where a text ends in an
// input or output, p1 supplies its letter.
QString DescribeLogEventTlv(uint8_t cardType, int event, int p1, int p2, int p3) {
    const QString in = QStringLiteral(" (Input %1)").arg(Letter(p1));
    const QString out = QStringLiteral(" (Output %1)").arg(Letter(p1));
    switch (event) {
    case 0:
        return QStringLiteral("End of logbook");
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return DescribeLogEvent(event, p1, p2, p3);
    case 6:
        return QStringLiteral("New Software downloaded (Part %1)").arg(p1 + 1);
    case 7:
        return QString::asprintf("Software download error! (Reason %.2x)", p1);
    case 9:
        return QStringLiteral("Timesstamp (RTC) is set");
    case 10:
    case 11:
    case 12:
    case 14:
        return QStringLiteral("Debug-Info ") + Hex4(event & 0x3F, p1, p2, p3);
    case 21:
        return QStringLiteral("Fault on");
    case 22:
        return QStringLiteral("Fault off");
    case 23:
        return QStringLiteral("New Firmware downloaded");
    case 24:
        return QStringLiteral("Logbook cleared");
    case 25:
        return QStringLiteral("Temperature: %1°C").arg(p1);
    case 32:
        return QStringLiteral("Remote on");
    case 33:
        return QStringLiteral("Remote off");
    case 34:
        return QStringLiteral("Local access on");
    case 35:
        return QStringLiteral("Local access off");
    case 36:
        return QStringLiteral("PID-Routing configured");
    case 37:
        return QStringLiteral("Service-Routing configured");
    case 38:
        return QStringLiteral("SI-Mode configured");
    case 48:
        return QStringLiteral("RF-Converter is unlocked (Output %1 - %2)").arg(Letter(p1)).arg(p2);
    case 49:
        return QStringLiteral("RF-Converter is locked") + out;
    case 80:
        return QStringLiteral("Wrong TS detected") + in;
    case 81:
        // 0x11 is what remains of 81 under the six-bit mask used for the other debug events.
        return QStringLiteral("Debug-Info ") + Hex4(0x11, p1, p2, p3);
    case 82:
        return QStringLiteral("No data") + in;
    case 83:
        return QStringLiteral("TS-ID changed") + in;
    case 84:
        return QStringLiteral("ON-ID changed") + in;
    default:
        break;
    }
    // The range must match the table: 39 is its first entry and 46 its eighth. Event 44 with p1 =
    // 1 gives "Output data rate configured (Output A)".
    if (event >= 39 && event <= 46) {
        static const char* const kRates[8] = {"PAT-Repetition rate",
                                              "CAT-Repetition rate",
                                              "BAT-Repetition rate",
                                              "SDTactual-Repetition rate",
                                              "SDTother-Repetition rate",
                                              "Output data rate",
                                              "TS-ID",
                                              "ON-ID"};
        return QString::fromLatin1(kRates[event - 39]) + QStringLiteral(" configured") + out;
    }
    if (event >= 64 && event <= 66) {
        static const char* const kStates[3] = {"unlocked", "unstable", "locked"};
        // Routers have tuners on inputs 1 and 2 and ASI from input 3 on. For type 0xF8, event 66
        // with p1 = 3 gives "ASI is locked (Input C)", with p1 = 1 "Tuner is locked (Input A)".
        const bool router = cardType == 0xC1 || cardType == 0xC2 || cardType == 0xF8;
        const char* what = (cardType == 0x9C || (router && p1 >= 3)) ? "ASI" : router ? "Tuner" : "Frontend";
        return QStringLiteral("%1 is %2").arg(QLatin1String(what), QLatin1String(kStates[event - 64])) + in;
    }
    if (event >= 68 && event <= 79) {
        static const char* const kTables[6] = {"PAT", "PMT", "SDT", "NIT", "CAT", "BAT"};
        // The events come in pairs per table, present first and then missing: 71 gives k = 3, so
        // "PMT is missing".
        const int k = event - 68;
        return QStringLiteral("%1 is %2")
                   .arg(QLatin1String(kTables[k / 2]), QLatin1String(k % 2 ? "missing" : "present")) +
               in;
    }
    if (event >= 96 && event <= 99) {
        static const char* const kRates[4] = {"Data rate OK", "FIFO overflow", "Data rate error",
                                              "SI/MSI Error"};
        return QString::fromLatin1(kRates[event - 96]) + out;
    }
    // Only the low six bits are printed, so event 100 appears as 24 hexadecimal.
    return QStringLiteral("Event ") + Hex4(event & 0x3F, p1, p2, p3);
}

QString EventText(uint8_t cardType, const LogEntry& e) {
    if (FamilyOf(cardType) == Family::Classic) return DescribeLogEvent(e.event, e.p1, e.p2, e.p3);
    return DescribeLogEventTlv(cardType, e.event, e.p1, e.p2, e.p3);
}

QByteArray LogFileBytes(const LogTable& table, uint8_t cardType) {
    QByteArray out;
    const int count = std::min<int>(table.count, kLogEntries);
    for (int row = 0; row < count; ++row) {
        const LogEntry& e = table.entries[count - 1 - row];
        const QString date = DateText(e.day);
        out += QString::asprintf("%04d\t", row + 1).toLatin1();
        // Padded to ten characters, the width of a printed date, so the columns line up.
        out += date == QLatin1String("no RTC") ? QByteArray("  no RTC  ") : date.toLatin1();
        out += QByteArray("\t") + TimeText(e.time).toLatin1() + "\t";
        // Event texts can hold a degree sign, so they go through the code page conversion; the
        // other columns are plain ASCII.
        out += platform::ToCp1252(EventText(cardType, e));
        out += "\r\n";
    }
    return out;
}

ReadResult ReadLogBook(int unit, int slot, LogTable& table, const std::function<void(int)>& progress) {
    // Clearing first gives a failed read a defined result: a router's table is then empty, while
    // on other cards the entries received before the failure remain and are counted.
    std::memset(&table, 0, sizeof table);
    const uint8_t type = project::Card(unit, slot).cardType;
    const Family family = FamilyOf(type);
    if (family == Family::Router) {
        // The card may announce more than the table holds: the answer goes to
        // a buffer of the largest answer and only the table's share is kept.
        std::vector<uint8_t> answer(bus::kTlvLogBookBytes, 0);
        if (bus::TransferTlvMessage(unit, slot, bus::kTlvRead, 2, 3, 0, 0, answer.data()) != 0)
            return ReadResult::Failed;
        // The answer starts with the entry count, low byte first, followed by entries of eight
        // bytes.
        const int count = std::min(answer[0] | answer[1] << 8, kLogEntries);
        for (int k = 0; k < count; ++k) {
            const uint8_t* p = answer.data() + 2 + 8 * k;
            LogEntry& e = table.entries[k];
            // Two 16-bit words, the high word first but each with its low byte first: 34 12 78 56
            // is 0x12345678.
            const uint32_t seconds = uint32_t(p[0] | p[1] << 8) << 16 | uint32_t(p[2] | p[3] << 8);
            ConvertSeconds(int32_t(seconds), e);
            e.event = p[4];
            e.p1 = p[5];
            e.p2 = p[6];
            e.p3 = p[7];
        }
        table.count = uint16_t(count);
        return ReadResult::Done;
    }

    const bool bytes = family == Family::FourInput;
    const int perAnswer = bytes ? 8 : 2;
    int index = 0, busy = 0;
    bool end = false;
    while (!end && table.count < kLogEntries) {
        // The index goes out high byte first.
        const uint8_t request[2] = {uint8_t(index >> 8), uint8_t(index)};
        if (bus::ExchangeCardSubFrame(unit, slot, kLogSubCommand, request, 2) != bus::kResultOk)
            return ReadResult::Failed;
        const int length = bus::CardSubFrame[0];
        // A length of 3 means the card is not ready yet. The index is unchanged, so after the
        // pause the same request is repeated.
        if (length == 3) {
            if (++busy >= kBusyAnswersAllowed) {
                platform::MessageBox(QStringLiteral("Read Error!"), QStringLiteral("Logbook!"),
                                     platform::MB_OK | platform::MB_ICONWARNING);
                return ReadResult::NotReady;
            }
            bus::WaitInterruptible(100);
            continue;
        }
        // Only entries the answer really holds: after the echoed index, inside the frame.
        const int held = std::clamp((std::min(length, bus::kSubFrameSize - 2) - 2) / 8, 0, perAnswer);
        if (held == 0) end = true; // an answer without entries has nothing more to give
        for (int k = 0; k < held && table.count < kLogEntries; ++k) {
            const uint8_t* p = bus::CardSubFrame + 4 + 8 * k;
            // Event 0 marks the end of the log and is not stored.
            if (p[4] == 0) {
                end = true;
                break;
            }
            LogEntry& e = table.entries[table.count++];
            if (bytes) {
                // Plain high byte first here, unlike the word order in a router's answer.
                const uint32_t seconds =
                    uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                ConvertSeconds(int32_t(seconds), e);
            } else {
                // Classic cards already send the day number and the packed time, so nothing is
                // converted.
                e.day = Be16(p);
                e.time = Be16(p + 2);
            }
            e.event = p[4];
            e.p1 = p[5];
            e.p2 = p[6];
            e.p3 = p[7];
        }
        // Reports the total so far, once per answer with log data; router reads do not call it.
        if (progress) progress(table.count);
        // Four-input cards count in bytes, eight entries of eight bytes being 64, so the requests
        // go 0, 64, 128. Classic cards count answers: 0, 1, 2.
        index += bytes ? 64 : 1;
    }
    return ReadResult::Done;
}

bool DeleteLogBook(int unit, int slot) {
    // Routers are cleared by a write to the same TLV address that ReadLogBook reads, sent without
    // a data buffer.
    if (FamilyOf(project::Card(unit, slot).cardType) == Family::Router)
        return bus::TransferTlvMessage(unit, slot, bus::kTlvWrite, 2, 3, 0, 0) == 0;
    // Uses the read subcommand with 0x8000 in place of the index, so a read must never ask for
    // that index.
    const uint8_t request[2] = {0x80, 0x00};
    return bus::ExchangeCardSubFrame(unit, slot, kLogSubCommand, request, 2) == bus::kResultOk;
}

} // namespace log_book
