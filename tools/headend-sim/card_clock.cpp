/*
 * Converts a card's clock setting between its text form, which ParseClock reads, and the six reply
 * bytes that ClockReply builds.
 */
#include "tools/headend-sim/card_clock.h"

#include <QRegularExpression>
#include <QString>

namespace headend_sim {

namespace {

char Bcd(int value) {
    return char((value / 10) << 4 | value % 10);
}

} // namespace

QByteArray ClockReply(const CardClockSetting& clock) {
    QByteArray reply(6, '\0');
    reply[0] = clock.valid ? 0 : 1;
    if (!clock.valid) return reply;
    // The date goes out in binary, unlike the time: 60000 is 0xEA60, sent as 0xEA, 0x60.
    reply[1] = char(clock.mjd >> 8);
    reply[2] = char(clock.mjd);
    reply[4] = Bcd(clock.hour);
    reply[5] = Bcd(clock.minute);
    return reply;
}

bool ParseClock(const QString& text, CardClockSetting* clock) {
    if (text == QLatin1String("none")) {
        *clock = {};
        clock->valid = false;
        return true;
    }
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})(?:/(\\d{1,5}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return false;
    const int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    const int mjd = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    // Five digits can reach 99999, more than the 16-bit date holds. On failure the caller's clock
    // is left untouched.
    if (hour > 23 || minute > 59 || mjd > 0xFFFF) return false;
    *clock = {true, hour, minute, uint16_t(mjd)};
    return true;
}

} // namespace headend_sim
