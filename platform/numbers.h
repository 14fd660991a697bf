#pragma once
// Number text that never depends on the user's locale: Qt takes the process
// locale from the environment, so printf and strtod would write "27,50" under
// de_DE. Every number the program formats or parses goes through here.
#include <string>
#include <string_view>

namespace platform {

// printf with the C locale ("%.2f" always writes a point).
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// atof and atoi with the C locale: leading blanks, the longest number prefix,
// 0 when there is none.
double AtofC(std::string_view text);
long AtoiC(std::string_view text);

// Parses the whole text (surrounding blanks allowed) as a decimal number with
// either a point or a comma as the decimal separator. False on anything else.
bool ParseDecimal(std::string_view text, double& value);

} // namespace platform

namespace platform {

// sscanf's "%hx" (base 16) or "%hu" (base 10): leading blanks, a sign, the
// longest number prefix, the value wrapped to 16 bits. False when the text
// holds no number; `value` is then left alone.
bool ScanC16(std::string_view text, int base, unsigned short& value);

} // namespace platform
