// Modified Julian Dates, worked out by hand from the broadcast formulas.
#include "project/dvb_date.h"

#include <gtest/gtest.h>

namespace {

TEST(MjdToDate, GivesTheCalendarDate) {
    const struct {
        int mjd, day, month, year;
    } cases[] = {
        {49273, 13, 10, 1993}, // the tables' own example, 0xC079
        {51544, 1, 1, 2000},   // January: counted as month 13 of the year before
        {51603, 29, 2, 2000},  // a leap day
        {60000, 25, 2, 2023},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mjd);
        const project::CalendarDate d = project::MjdToDate(c.mjd);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.year, c.year);
    }
}

} // namespace
