/*
 * Converts between single-byte Windows code pages and UTF-16, and fills and measures fixed-size
 * text fields. Strings pass one character at a time through CodePageToUnicode or
 * UnicodeToCodePage: ASCII goes straight through, regular ranges are computed, and the tables
 * serve the rest, by index when decoding and by search when encoding. Nothing here keeps state
 * between calls.
 */
#include "platform/codepage.h"

#include <cstring>

namespace platform {
namespace {
// 0x80-0x9F of Windows-1252; the five unassigned bytes keep their C1 value so
// that every byte survives a round trip.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// 0x80-0xBF of Windows-1251 (0xC0-0xFF are U+0410-U+044F).
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};
} // namespace

char16_t CodePageToUnicode(CodePage cp, unsigned char byte) {
    if (byte < 0x80) return byte;
    if (cp == CodePage::Cp1252) return byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte);
    // The Cyrillic letters lie in one run in both sets: 0xE0 becomes 0x0410 + 0x20 = U+0430.
    return byte < 0xC0 ? kCp1251High[byte - 0x80] : char16_t(0x0410 + (byte - 0xC0));
}

unsigned char UnicodeToCodePage(CodePage cp, char16_t ch) {
    if (ch < 0x80) return static_cast<unsigned char>(ch);
    if (cp == CodePage::Cp1252) {
        if (ch >= 0xA0 && ch <= 0xFF) return static_cast<unsigned char>(ch);
        for (int i = 0; i < 32; ++i)
            if (kCp1252High[i] == ch) return static_cast<unsigned char>(0x80 + i);
        return 0;
    }
    if (ch >= 0x0410 && ch <= 0x044F) return static_cast<unsigned char>(0xC0 + (ch - 0x0410));
    // The index found gives the byte: U+0401 stands at 40, so it becomes 0x80 + 40 = 0xA8.
    for (int i = 0; i < 64; ++i)
        if (kCp1251High[i] == ch) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

QString FromCodePage(CodePage cp, const char* text, qsizetype maxLen) {
    QString out;
    if (!text) return out;
    // A zero byte ends the text even within `maxLen`; with a negative `maxLen` nothing else does,
    // so the text must then be terminated.
    for (qsizetype i = 0; maxLen < 0 || i < maxLen; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0) break;
        out.append(QChar(CodePageToUnicode(cp, byte)));
    }
    return out;
}

QByteArray ToCodePage(CodePage cp, const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const unsigned char byte = UnicodeToCodePage(cp, c.unicode());
        out.append(byte == 0 && c.unicode() != 0 ? '?' : char(byte));
    }
    return out;
}

void SetFieldText(char* field, std::size_t size, const QByteArray& bytes) {
    // Without this, size - 1 would wrap to a huge length.
    if (size == 0) return;
    std::size_t n = std::min<std::size_t>(std::size_t(bytes.size()), size - 1);
    const char* nul = static_cast<const char*>(std::memchr(bytes.constData(), 0, n));
    // The text is cut at an embedded zero, so no bytes hide behind the terminator.
    if (nul) n = std::size_t(nul - bytes.constData());
    std::memcpy(field, bytes.constData(), n);
    // At least one byte is left to zero, as n is at most size - 1; remains of a longer old text go
    // too.
    std::memset(field + n, 0, size - n);
}

std::size_t FieldLength(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, 0, size);
    // A field filled to its last byte has no terminator, and its length is then `size`.
    return nul ? std::size_t(static_cast<const char*>(nul) - field) : size;
}

} // namespace platform
