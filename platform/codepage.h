#pragma once
// Narrow text is Windows-1252 in records, files and on the bus; Cyrillic texts
// from the cards are Windows-1251. These tables are the program's own and never
// depend on the system's code page.
#include <QByteArray>
#include <QString>
#include <cstddef>

namespace platform {

enum class CodePage { Cp1252, Cp1251 };

// Decodes at most `maxLen` bytes (or up to the first NUL when maxLen < 0).
QString FromCodePage(CodePage cp, const char* text, qsizetype maxLen = -1);
// Encodes; characters the page lacks become '?'.
QByteArray ToCodePage(CodePage cp, const QString& text);

char16_t CodePageToUnicode(CodePage cp, unsigned char byte);
// 0 when the page has no byte for the character (and the character is not NUL).
unsigned char UnicodeToCodePage(CodePage cp, char16_t ch);

inline QString FromCp1252(const char* text, qsizetype maxLen = -1) {
    return FromCodePage(CodePage::Cp1252, text, maxLen);
}
inline QByteArray ToCp1252(const QString& text) {
    return ToCodePage(CodePage::Cp1252, text);
}

// Reads a zero-terminated text field of `size` bytes; never reads past it,
// whether or not the field holds its terminator.
inline QString FieldText(const char* field, std::size_t size) {
    return FromCp1252(field, qsizetype(size));
}
template <std::size_t N> QString FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

// Writes text into a field of `size` bytes: cut to size - 1 bytes, terminated,
// the rest of the field zeroed.
void SetFieldText(char* field, std::size_t size, const QByteArray& bytes);
inline void SetFieldText(char* field, std::size_t size, const QString& text) {
    SetFieldText(field, size, ToCp1252(text));
}
template <std::size_t N> void SetFieldText(char (&field)[N], const QString& text) {
    SetFieldText(field, N, text);
}
template <std::size_t N> void SetFieldText(char (&field)[N], const char* text) {
    SetFieldText(field, N, QByteArray(text));
}

// Length of the text in a field, bounded by the field.
std::size_t FieldLength(const char* field, std::size_t size);

} // namespace platform
