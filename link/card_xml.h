#pragma once
// The card document of the four-input decoder cards: its writer (one section
// from the project record), its reader (one section of a card's answer or of
// the stored <write> document back into the records), the text escaping pair
// both use, and the CRC-32 of its frames.
#include "link/xml_dom.h"
#include "link/xml_transfer.h"
#include "project/exchange_journal.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// then holds an unfinished document that must not be used. The record bytes
// the section is built from go to `carried`.
int WriteCardXml(int unit, int slot, bool write, int section, int index, char* buffer, int length, bool close,
                 int capacity = kXmlTransferCapacity, project::CarriedBytes* carried = nullptr);

// Stores section `section` (index from 0) of a whole document into the
// records. 0, or 101 when the document has no root element write / read. The
// record bytes it stores go to `told` (a card's answer), whatever their values.
int ReadCardXml(int unit, int slot, bool write, int section, int index, std::string_view text,
                project::CarriedBytes* told = nullptr);
// The same in two steps, for reading several sections of one document: the
// document's root element write / read (the empty node when it has none),
// then one section of it into the records.
XmlNode ParseCardXml(bool write, std::string_view text);
void ReadCardXmlSection(const XmlNode& root, int unit, int slot, int section, int index);

// A name to look up with its hash (XmlNameHash), worked out at compile time
// for a name written in code.
struct CardXmlName {
    template <std::size_t N> consteval CardXmlName(const char (&ascii)[N]) : text(ascii, N - 1) {
        for (const char c : text)
            if (c & 0x80) throw "names written in code are ASCII";
        hash = XmlAsciiNameHash(text);
    }
    explicit CardXmlName(std::string_view latin1) : text(latin1), hash(XmlNameHash(latin1)) {}
    std::string_view text;
    uint32_t hash = 0;
};

// A card document in the form the reader reads it: the elements of a tree in
// a few contiguous arrays, breadth first (the children of an element stand
// together), each element's first text already narrowed as the reader takes
// it. A document read again and again (the save keeps one per card) is read
// without fetching the scattered nodes of its tree from memory each time.
class CardXmlDocument {
public:
    CardXmlDocument() = default;
    // The element `top` and everything below it; empty for the empty node.
    explicit CardXmlDocument(const XmlNode& top);
    bool IsEmpty() const { return elements_.empty(); }

    // Elements by index: 0 is the top, -1 none (the empty node, on which
    // every look-up finds nothing). The look-ups are those of FindXmlChild
    // and FindXmlChildWithAttribute, with names and values given one byte a
    // character.
    int Child(int element, const CardXmlName& name) const;
    int ChildWithAttribute(int element, const CardXmlName& name, std::string_view attribute,
                           const std::string_view* value = nullptr) const;
    int ChildCount(int element) const;
    // The first text, narrowed (characters above 0xFF as UTF-8); a NUL
    // follows it. None when the element has no text.
    std::optional<std::string_view> Text(int element) const;
    // The value of the element's attribute i; none when it has none.
    std::optional<std::u16string_view> AttributeValueAt(int element, int i) const;

private:
    struct Element {
        uint32_t nameAt = 0;
        uint32_t nameSize = 0;
        uint32_t firstChild = 0;
        uint32_t childCount = 0;
        uint32_t firstAttribute = 0;
        uint32_t attributeCount = 0;
        uint32_t textAt = 0;
        uint32_t textSize = 0;
        bool hasText = false;
    };
    struct Attribute {
        uint32_t nameAt = 0;
        uint32_t nameSize = 0;
        uint32_t valueAt = 0;
        uint32_t valueSize = 0;
        bool hasValue = false;
    };
    std::u16string_view Name(uint32_t at, uint32_t size) const {
        return std::u16string_view(names_).substr(at, size);
    }

    std::vector<uint32_t> nameHashes_; // per element, apart: the look-ups scan them
    std::vector<Element> elements_;
    std::vector<Attribute> attributes_;
    std::u16string names_; // element and attribute names, attribute values
    std::string texts_;
};
void ReadCardXmlSection(const CardXmlDocument& document, int unit, int slot, int section, int index,
                        project::CarriedBytes* told = nullptr);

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
