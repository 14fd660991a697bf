/*
 * Converts a Modified Julian Date to a calendar date with plain arithmetic, keeping no state.
 */
#include "project/dvb_date.h"

namespace project {

CalendarDate MjdToDate(int mjd) {
    const int y = int((mjd - 15078.2) / 365.25);
    const int yearDays = int(y * 365.25);
    const int m = int((mjd - 14956.1 - yearDays) / 30.6001);
    // January and February come out as months 14 and 15 of the year before: MJD 51544 gives y 99
    // and m 14, hence 1 January 2000.
    const int k = (m == 14 || m == 15) ? 1 : 0;
    CalendarDate date;
    date.day = mjd - 14956 - yearDays - int(m * 30.6001);
    date.month = m - 1 - k * 12;
    date.year = 1900 + y + k;
    return date;
}

} // namespace project
