#pragma once
// The project's write password: a guard against programming the equipment by
// accident, not a protection of the project's content. It is kept scrambled
// (not encrypted) in the 7-byte header field, at most 6 characters.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace project {

inline constexpr int kWritePasswordMaxLength = 6;

// The stored form of one character at a position 0-5; never 0 for a
// character that is not 0, so the field stays zero-terminated.
uint8_t ScrambleWritePasswordChar(uint8_t ch, int position);

// Entered text as the field compares it: the 1252 page.
QByteArray WritePasswordBytes(const QString& entered);

// True when the entry equals the stored password over its whole length.
bool WritePasswordMatches(const char (&stored)[7], const QString& entered);

// Checks an entry; a wrong one is told in a message box. 1 correct, 0 wrong.
int VerifyProjectPassword(const char (&stored)[7], const QString& entered);

// Sets a new password and switches protection on. An empty entry, or one
// longer than 6 characters, is refused (false) and changes nothing.
bool SetWritePassword(const QString& entered);

} // namespace project
