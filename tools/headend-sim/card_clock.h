#pragma once
// The clock a card keeps from the stream it receives, answered to the time
// query (sub-command 0xA2) of the cards that can give the time of day.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace headend_sim {

struct CardClockSetting {
    bool valid = true; // false: the card has no time yet
    int hour = 0;
    int minute = 0;
    uint16_t mjd = 0; // Modified Julian Date; 0 = the card knows no date
};

// The reply data: [no-time flag][MJD high][MJD low][0][hour][minute], the
// time as packed BCD.
QByteArray ClockReply(const CardClockSetting& clock);

// "HH:MM", "HH:MM/MJD" or "none"; false for anything else.
bool ParseClock(const QString& text, CardClockSetting* clock);

} // namespace headend_sim
