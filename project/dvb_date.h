#pragma once
// Dates as the broadcast tables carry them: a Modified Julian Date turned
// into day, month and year with the broadcast formulas and their truncations,
// so that odd values give the results the devices expect.
namespace project {

struct CalendarDate {
    int day = 0;
    int month = 0;
    int year = 0; // four digits
};

CalendarDate MjdToDate(int mjd);

} // namespace project
