#pragma once
// Small shared text services: the one-line description of an elementary
// stream, Cyrillic service texts from the cards, and reading the program's
// text and data files line by line and section by section.
#include <QFile>
#include <QString>
#include <cstdint>

namespace project {

// Stream types the cards report besides those of the transport stream.
inline constexpr uint16_t kStreamTypeNotRunning = 243;
inline constexpr uint16_t kStreamTypePmt = 256;
inline constexpr uint16_t kStreamTypePcr = 257;
inline constexpr uint16_t kStreamTypeEcm = 258;

// "(0x0100) - Video MPEG-2 (deu)" and the like. `language` holds three
// characters or is null.
QString FormatStreamEntry(uint16_t streamType, uint16_t pid, int remap, uint16_t newPid, int rate,
                          float dataRate, uint16_t caSystemId, const char* language);

// DVB service texts in ISO 8859-5 become Windows-1251, in place, when the text
// looks Cyrillic (three letters in a row, or more than half of its bytes).
void ConvertCyrillicText(char* text, int length);

// Reads one line (at most size - 1 bytes) without its line end into buffer.
// 0 when a line was read, 2 at the end of the file or on a read error.
int ReadTextLine(char* buffer, int size, QFile& file);

// Looks for `tag` from the current position on and stands behind it (and the
// CR LF after it with skipLineEnd); with preferSecond a second copy of the tag
// within 1000 bytes is taken when it holds data. 1 found, 0 not found (the
// position is unchanged).
int SeekSection(QIODevice& file, const char* tag, int preferSecond, int skipLineEnd);
// The copy of `tag` SeekSection takes: its start, or -1; `behind` gets where
// SeekSection would stand. The position of `file` is left undefined.
qint64 FindSection(QIODevice& file, const char* tag, int preferSecond, int skipLineEnd, qint64* behind);

} // namespace project
