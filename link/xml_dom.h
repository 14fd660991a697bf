#pragma once
// A small DOM for the card documents: a whole wide text parsed into a tree of
// reference-counted nodes with the look-ups the card reader needs. It checks
// well-formedness only as far as it has to and never writes XML.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bus {

struct XmlNodeData;

// A handle: the node's data, or nothing (the empty node every failed look-up
// returns). Copies share the data; the last one frees it.
class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(XmlNodeData* data); // takes a new reference
    XmlNode(const XmlNode& other);
    XmlNode& operator=(const XmlNode& other) { return Assign(other); }
    ~XmlNode() { Release(); }

    XmlNode& Assign(const XmlNode& other);
    void Release();

    XmlNodeData* Data() const { return data_; }
    bool IsEmpty() const { return data_ == nullptr; }
    // Element name; empty for the document root and the empty node.
    const std::u16string& Name() const;
    int ChildCount() const;
    int TextCount() const;
    int ClearCount() const;
    int AttributeCount() const;
    bool IsDeclaration() const;

private:
    XmlNodeData* data_ = nullptr;
};

// Clear sections keep their content as written.
enum class XmlClearKind { CData, DocType, Comment, Pre };

struct XmlClear {
    std::u16string content;
    XmlClearKind kind;
};

struct XmlAttribute {
    std::u16string name;
    std::optional<std::u16string> value; // none: the name stood alone
};

// Entries of the order list: index * 4 + kind.
enum XmlOrderKind : int { kXmlOrderChild = 0, kXmlOrderText = 2, kXmlOrderClear = 3 };

struct XmlNodeData {
    std::optional<std::u16string> name; // none for the document root
    bool isDeclaration = false;
    XmlNodeData* parent = nullptr;
    std::vector<XmlNode> children;
    std::vector<std::u16string> texts;
    std::vector<XmlClear> clears;
    std::vector<XmlAttribute> attributes;
    std::vector<int> order;
    int referenceCount = 0;
    // The children of a large element by name (hash of the folded name,
    // index), built by the first look-up and dropped when a child is added
    // or taken out; a name changed through Data() afterwards is not seen.
    std::vector<std::pair<uint32_t, int>> childIndex;
    bool childIndexValid = false;
};

// Where and why a parse stopped. Line and column count from 1.
struct XmlParseResult {
    int error = 0;
    int line = 0;
    int column = 0;
};

// Error numbers of ParseXmlText.
enum XmlParseError : int {
    kXmlOk = 0,
    kXmlUnclosed = 1,       // end tag without matching open element, or one missing (tree kept)
    kXmlNoElement = 2,      // tree kept, empty
    kXmlNoName = 4,         // start tag without name
    kXmlBadEndTag = 5,      // end tag without its '>'
    kXmlStrayEndTag = 6,    // end tag that closes nothing
    kXmlUnclosedClear = 7,  // CDATA, comment, DOCTYPE or PRE without its end
    kXmlUnexpected = 8,     // a token that has no place, or nesting too deep
    kXmlNoText = 9,         // no text given
    kXmlTopNotFound = 11,   // the named top element is missing
    kXmlUnknownEntity = 12, // '&' that starts no reference the parser knows
};

// Elements nest at most this deep; deeper is error 8.
inline constexpr int kXmlMaxDepth = 64;

// Parses `text` (null: error 9). The root's single child, when it has nothing
// else, becomes the result; with `topName` the first child of that name is
// taken when the result has another name. Errors above 2 give the empty node.
XmlNode ParseXmlText(const std::u16string* text, const char16_t* topName = nullptr,
                     XmlParseResult* result = nullptr);
XmlNode ParseXmlText(std::u16string_view text, const char16_t* topName = nullptr,
                     XmlParseResult* result = nullptr);

// Look-ups; names and attribute values compare without regard to case. The
// running position (when given) is where the search starts; it is left behind
// the child found.
XmlNode FindXmlChild(const XmlNode& node, std::u16string_view name, int* position = nullptr);
XmlNode FindXmlChildWithAttribute(const XmlNode& node, std::u16string_view name,
                                  std::u16string_view attribute, const std::u16string_view* value = nullptr,
                                  int* position = nullptr);
XmlNode GetXmlChildAt(const XmlNode& node, int i);
const std::u16string* GetXmlTextAt(const XmlNode& node, int i);
const std::u16string* GetXmlAttributeValueAt(const XmlNode& node, int i);
bool HasXmlAttribute(const XmlNode& node, std::u16string_view name);
// The value of the next attribute of that name from `*index` on (null when
// none, or when it has no value); `*index` is left behind it.
const std::u16string* GetXmlAttributeByName(const XmlNode& node, std::u16string_view name,
                                            int* index = nullptr);
inline bool IsXmlNodeEmpty(const XmlNode& node) {
    return node.IsEmpty();
}

// Building.
XmlNode AddXmlChild(const XmlNode& parent, std::u16string name, bool declaration = false);
void AddXmlText(const XmlNode& node, std::u16string text);
void AddXmlClear(const XmlNode& node, std::u16string content, XmlClearKind kind);
void AddXmlAttribute(const XmlNode& node, std::u16string name, std::optional<std::u16string> value);
void RemoveXmlClear(const XmlNode& node, int i);
// Removes order entry `entry` and renumbers the later entries of its kind.
void RemoveXmlOrderEntry(const XmlNode& node, int entry);
// Takes the node out of its parent (the parent's reference is dropped).
void DetachXmlNode(const XmlNode& node);

bool XmlNamesEqual(std::u16string_view a, std::u16string_view b);
// Names equal under XmlNamesEqual have equal hashes.
uint32_t XmlNameHash(std::u16string_view name);
// The same for a name given one byte a character (Latin-1, as ASCII names
// are written in code), without widening it first.
bool XmlNamesEqual(std::u16string_view a, std::string_view latin1);
uint32_t XmlNameHash(std::string_view latin1);

inline constexpr uint32_t kXmlNameHashSeed = 2166136261u;
inline constexpr uint32_t XmlNameHashStep(uint32_t hash, char16_t folded) {
    return (hash ^ folded) * 16777619u;
}
// XmlNameHash of an ASCII name, which can be worked out at compile time.
inline constexpr uint32_t XmlAsciiNameHash(std::string_view ascii) {
    uint32_t hash = kXmlNameHashSeed;
    for (const char c : ascii)
        hash = XmlNameHashStep(hash, char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    return hash;
}

} // namespace bus
