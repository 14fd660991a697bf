#pragma once
// A card's log book: reading it in the three ways the card families deliver
// it, the time-stamp conversions, the event texts and the .log file.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace log_book {

#pragma pack(push, 1)
struct LogEntry {
    uint16_t day;  // Modified Julian Date
    uint16_t time; // hours * 2048 + minutes * 32 + seconds / 2
    uint8_t event; // 0 ends the log book
    uint8_t p1, p2, p3;
};
inline constexpr int kLogEntries = 1024;
struct LogTable {
    uint16_t count;
    LogEntry entries[kLogEntries];
};
#pragma pack(pop)
static_assert(sizeof(LogEntry) == 8);
static_assert(sizeof(LogTable) == 2 + 8 * kLogEntries);

enum class Family { Classic, FourInput, Router };
Family FamilyOf(uint8_t cardType);

// Day and packed time from seconds since 1970-01-01 (signed, C truncation).
void ConvertSeconds(int32_t seconds, LogEntry& e);

// "%02d.%02d.%04d", or "no RTC" for 01.01.2004 (a card whose clock was never set).
QString FormatMjdDate(int day);
// The list's date: "no RTC" up to day 51543, else FormatMjdDate.
QString DateText(int day);
QString TimeText(int time);

// The event texts of the classic cards and of the parameter-stream cards.
QString DescribeLogEvent(int event, int p1, int p2, int p3);
QString DescribeLogEventTlv(uint8_t cardType, int event, int p1, int p2, int p3);
QString EventText(uint8_t cardType, const LogEntry& e);

// Index of the entry shown in list row `row` (0-based): newest first.
inline int EntryOfRow(const LogTable& t, int row) {
    return t.count - 1 - row;
}

// The .log file: one CR LF line per entry in list order.
QByteArray LogFileBytes(const LogTable& table, uint8_t cardType);

enum class ReadResult {
    Failed,   // a transfer failed; the boxes have been shown
    NotReady, // five answers without data
    Done,
};
// Reads the log book of the card at (unit, slot) into `table` (zeroed first).
// `progress` is called with the count after every answer of the sub-command reads.
ReadResult ReadLogBook(int unit, int slot, LogTable& table, const std::function<void(int)>& progress = {});
// Clears the log book in the card; true on success.
bool DeleteLogBook(int unit, int slot);

} // namespace log_book
