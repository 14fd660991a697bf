#pragma once
// Reading the small bracketed configuration files beside the program: a
// section tag on a line of its own, then fields ended by '#' or CR.
class QBuffer;
class QByteArray;
class QIODevice;
class QString;

namespace project {

// Reads single bytes into `destination` (n bytes) until n bytes were read or a
// '#' or CR was read; the '#' or CR is consumed and stored as the terminator.
// When n bytes are read without a terminator the next byte stays unread and
// the last byte read gives way to the terminator, so the field always ends
// inside its n bytes. The end of the file ends the field as well.
void ReadConfigField(int n, char* destination, QIODevice& file);

// Reads the settings or table file `path` once into `file`, opened for
// reading. A file that is not a regular one (a FIFO, a device) or is larger
// than any real settings file counts as missing: false.
bool OpenSettingsFile(const QString& path, QBuffer& file);

// Searches `tag` from the current position on; when found, the file stands
// two bytes behind it (past the CR LF that ends the tag's line) and the result
// is true. Otherwise the position is left where it was.
bool SeekConfigSection(QIODevice& file, const QByteArray& tag);

} // namespace project
