#pragma once
// The card document of the four-input decoder cards: its writer (one section
// from the project record), its reader (one section of a card's answer or of
// the stored <write> document back into the records), the text escaping pair
// both use, and the CRC-32 of its frames.
#include "link/xml_dom.h"
#include "link/xml_transfer.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace bus {

// Section codes beyond those the card dialogs name in xml_transfer.h.
enum XmlSectionCodeMore : int {
    kXmlStreamInfo = 4,
    kXmlInputQuality = 5,
    kXmlDecoderInfo = 6,
    kXmlCamInfo = 8,
    kXmlHardwareInfo = 9,
    kXmlTestFile = 32,
};

// CRC-32 of IEEE 802.3 (reflected 0xEDB88320, preset and final XOR all ones).
uint32_t ComputeCrc32(const uint8_t* bytes, std::size_t count);

// Writes section `section` (index from 0) of the card at unit/slot into
// `buffer` (capacity bytes, kept NUL-terminated). With length 0 the document
// is started with the declaration and the root tag, otherwise the section is
// appended behind `length` bytes; with `close` the closing root tag follows.
// Returns the new length, or -1 when the document would not fit: the buffer
// then holds an unfinished document that must not be used.
int WriteCardXml(int unit, int slot, bool write, int section, int index, char* buffer, int length, bool close,
                 int capacity = kXmlTransferCapacity);

// Stores section `section` (index from 0) of a whole document into the
// records. 0, or 101 when the document has no root element write / read.
int ReadCardXml(int unit, int slot, bool write, int section, int index, std::string_view text);
// The same in two steps, for reading several sections of one document: the
// document's root element write / read (the empty node when it has none),
// then one section of it into the records.
XmlNode ParseCardXml(bool write, std::string_view text);
void ReadCardXmlSection(const XmlNode& root, int unit, int slot, int section, int index);

// The five characters " & ' < > as "&#x%0.4x;", then ANSI to UTF-8. A text of
// 1024 characters or more gives an empty text.
std::string EscapeXmlText(const char* text);
// The five named references back (&apos; as the acute accent 0xB4), then
// UTF-8 to ANSI. A text of 256 characters or more gives an empty text.
std::string UnescapeXmlText(const char* text);
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// Index of the first entry equal to the low 24 bits of `value`, else 0.
int FindCodeIndex(const uint32_t* table, uint32_t value, int count);

// The choice of a test file (section 32): the window layer shows the file
// dialog ("XML-Testdateien (*.xml)") with `path` preset and puts the choice
// there; false is Cancel. Without a chooser the choice counts as cancelled.
using XmlTestFileChooser = std::function<bool(QString& path)>;
void SetXmlTestFileChooser(XmlTestFileChooser chooser);
// The last test file chosen (empty until one is).
QString XmlTestFilePath();

// The on-screen text tables of the decoder cards.
inline constexpr uint32_t kOsdYPositions[5] = {31, 149, 268, 385, 504};
inline constexpr uint32_t kOsdColours[9] = {0x000000, 0x666666, 0xCCCCCC, 0xCC0000, 0xCCCC00,
                                            0x00CC00, 0x00CCCC, 0x0000CC, 0xCC00CC};
inline constexpr uint32_t kOsdTextAlpha[5] = {0x01, 0x40, 0x80, 0xC0, 0xFF};
inline constexpr uint32_t kOsdBorderAlpha[5] = {0x08, 0x3F, 0x7F, 0xBF, 0xFE};
inline constexpr uint32_t kOsdBackgroundAlpha[5] = {0x00, 0x3E, 0x7E, 0xBE, 0xFD};

} // namespace bus
