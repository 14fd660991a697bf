/*
 * Formats and parses numbers under a private C locale, leaving the process locale untouched.
 * Parsing passes that locale to the strto*_l calls directly, while formatting switches the calling
 * thread for the length of one call.
 */
#include "platform/numbers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace platform {
namespace {
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches the calling thread to the C locale for one call.
class CLocaleScope {
public:
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }

private:
    locale_t previous_;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

std::string FormatC(const char* format, ...) {
    CLocaleScope scope;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so the second pass needs a list of its own.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // One extra byte for the terminator vsnprintf writes; the string is cut back to `n`
        // afterwards.
        out.resize(std::size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(std::size_t(n));
    }
    va_end(args);
    return out;
}

double AtofC(std::string_view text) {
    // A string_view need not end in a zero byte, which strtod_l relies on.
    const std::string s(text);
    return strtod_l(s.c_str(), nullptr, cLocale());
}

long AtoiC(std::string_view text) {
    const std::string s(text);
    return strtol_l(s.c_str(), nullptr, 10, cLocale());
}

bool ParseDecimal(std::string_view text, double& value) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (text.empty()) return false;
    std::string s(text);
    int separators = 0;
    for (char& c : s) {
        if (c == ',') {
            c = '.';
            ++separators;
        } else if (c == '.') {
            ++separators;
        } else if (!(c >= '0' && c <= '9') && c != '-' && c != '+') {
            // Also keeps out what strtod would accept, such as exponents, hex, "inf" and "nan".
            return false;
        }
    }
    // "27,50" gives 27.5, but "1.234,5" has two separators and is refused rather than guessed at.
    if (separators > 1) return false;
    char* end = nullptr;
    const double v = strtod_l(s.c_str(), &end, cLocale());
    // Catches misplaced signs: "1-2" stops after the 1.
    if (end != s.c_str() + s.size()) return false;
    value = v;
    return true;
}

} // namespace platform

namespace platform {

bool ScanC16(std::string_view text, int base, unsigned short& value) {
    const std::string s(text);
    char* end = nullptr;
    const unsigned long v = strtoul_l(s.c_str(), &end, base, cLocale());
    if (end == s.c_str()) return false;
    // Keeps the low 16 bits: "70000" in base 10 becomes 4464 and "-1" becomes 65535.
    value = static_cast<unsigned short>(v);
    return true;
}

} // namespace platform
