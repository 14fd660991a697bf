/*
 * Turns a wide text into a tree of reference-counted nodes and answers look-ups by name on it.
 * ParseXmlText hands a root node to a Parser, whose Content and Element call each other down the
 * nesting and hang what they read on the tree; a text too broken to keep leaves them by exception.
 * Handles own nodes downwards, while the parent pointer is a plain one that is cleared when the
 * parent goes. A node's order list records how its children, texts and clear sections interleave,
 * so it has to change together with those lists. Released nodes return to a pool of their thread.
 */
#include "link/xml_dom.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <type_traits>

namespace bus {

namespace {

// Name() returns a reference, so the missing name needs a string that outlives the call.
const std::u16string kNoName;

// Folds one UTF-16 unit to one unit, so folding cannot change a name's length; EqualFolded relies
// on this when it compares sizes first.
char16_t Fold(char16_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
    return QChar(c).toCaseFolded().unicode();
}

bool IsBlank(char16_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters that end a bare word (a '/' only before '>'), one look-up
// per character: the scans below run over every byte of a document.
constexpr auto kWordEnds = [] {
    // The table covers ASCII, so a character has to be checked against its size before the
    // look-up. Quotes are not in it: a'b is one word.
    std::array<bool, 128> ends{};
    for (const char c : {' ', '\t', '\n', '\r', '<', '>', '=', '/'})
        ends[std::size_t(c)] = true;
    return ends;
}();

// Returns a view into the same text, without copying. Blanks inside stay, and a piece of blanks
// alone becomes empty, for which Content adds no text.
std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A section that is taken as written from its opening mark to its closing one.
struct ClearTag {
    std::u16string_view open;
    std::u16string_view close;
    XmlClearKind kind;
};
// The opening marks are compared exactly, case included: <PRE> opens a clear section, while <pre>
// is an ordinary element whose content is parsed.
const ClearTag kClearTags[] = {
    {u"<![CDATA[", u"]]>", XmlClearKind::CData},
    {u"<!DOCTYPE", u">", XmlClearKind::DocType},
    {u"<!--", u"-->", XmlClearKind::Comment},
    {u"<PRE>", u"</PRE>", XmlClearKind::Pre},
};

// Start, EndTag and Decl stand for the bare marks "<", "</" and "<?"; the name follows as a Text
// token of its own. Text also serves for attribute names and unquoted values.
enum class Tok { End, Clear, Quoted, EmptyEnd, Start, EndTag, Decl, Equals, Greater, Text };

struct Token {
    Tok kind = Tok::End;
    // A view into the parsed text, still undecoded.
    std::u16string_view text; // name, value or quoted content
    // Offset of the token's first character, after the blanks before it; errors are reported
    // there.
    std::size_t begin = 0;
    const ClearTag* clear = nullptr;
};

// Thrown to abandon the parse with an error above 2.
struct Abandon {
    int error;
    // Offset into the text, which Locate turns into line and column.
    std::size_t at;
};

// A recursive descent over one text with a single read position. It holds a view, so the text has
// to outlive the parser.
class Parser {
public:
    explicit Parser(std::u16string_view text) : s_(text) {}

    // Parses everything into `root`; returns the error that keeps the tree (0-2).
    int Run(const XmlNode& root) {
        // The root stands at depth 0, so a top element has depth 1.
        Content(root, 0);
        return unclosed_ ? kXmlUnclosed : kXmlOk;
    }
    // For an unclosed element this is the place where the fault was first noticed, not the end of
    // the text, since parsing goes on after it.
    std::size_t StopAt() const { return unclosed_ ? unclosedAt_ : pos_; }
    std::size_t Position() const { return pos_; }

private:
    // What ended an element's content.
    struct Closed {
        // Null when the element ended by itself. Otherwise the elements in between return one
        // after another until the named ancestor is reached.
        const XmlNodeData* upTo = nullptr; // an ancestor that the end tag named
    };

    void SkipBlanks() {
        const char16_t* const d = s_.data();
        const std::size_t n = s_.size();
        while (pos_ < n && IsBlank(d[pos_]))
            ++pos_;
    }
    // Near the end of the text the substring comes out shorter and compares unequal. `p` must not
    // lie beyond the end, or substr throws.
    bool At(std::u16string_view what, std::size_t p) const { return s_.substr(p, what.size()) == what; }

    // Reads one token and moves behind it. For <a x="1"/> the calls give Start, Text a, Text x,
    // Equals, Quoted 1 and EmptyEnd. The clear sections are tried before the plain '<', which
    // would otherwise take their first character.
    Token Next() {
        SkipBlanks();
        Token t;
        t.begin = pos_;
        if (pos_ >= s_.size()) return t;
        const char16_t* const d = s_.data();
        const char16_t c = d[pos_];
        const char16_t following = pos_ + 1 < s_.size() ? d[pos_ + 1] : 0;
        // Every clear section opens with "<!" or "<P".
        if (c == '<' && (following == '!' || following == 'P'))
            for (const ClearTag& tag : kClearTags)
                if (At(tag.open, pos_)) {
                    // The position is left behind the opening mark; Content looks for the closing
                    // one, which for a DOCTYPE depends on what follows.
                    t.kind = Tok::Clear;
                    t.clear = &tag;
                    pos_ += tag.open.size();
                    return t;
                }
        if (c == '"' || c == '\'') {
            // A '<' before the closing quote makes the quote ordinary text.
            const std::size_t close = s_.find(c, pos_ + 1);
            if (close != std::u16string_view::npos &&
                s_.substr(pos_ + 1, close - pos_ - 1).find('<') == std::u16string_view::npos) {
                t.kind = Tok::Quoted;
                t.text = s_.substr(pos_ + 1, close - pos_ - 1);
                pos_ = close + 1;
                return t;
            }
            return Text(t);
        }
        // A '/' that is not followed by '>' begins an ordinary word.
        if (c == '/' && following == '>') {
            t.kind = Tok::EmptyEnd;
            pos_ += 2;
            return t;
        }
        if (c == '<') {
            t.kind = following == '/' ? Tok::EndTag : following == '?' ? Tok::Decl : Tok::Start;
            pos_ += t.kind == Tok::Start ? 1 : 2;
            return t;
        }
        if (c == '=' || c == '>') {
            t.kind = c == '=' ? Tok::Equals : Tok::Greater;
            ++pos_;
            return t;
        }
        return Text(t);
    }
    Token Text(Token t) {
        const char16_t* const d = s_.data();
        const std::size_t n = s_.size();
        // The first character is taken unseen. It may be a '/' or a quote that Next refused, and
        // taking it ensures that the parser moves on.
        std::size_t e = pos_ + 1;
        for (; e < n; ++e) {
            const char16_t c = d[e];
            if (c >= kWordEnds.size() || !kWordEnds[c]) continue;
            // In x=a/b/> the first '/' stays in the value a/b, and the second ends it because '>'
            // follows.
            if (c != '/' || (e + 1 < n && d[e + 1] == '>')) break;
        }
        t.kind = Tok::Text;
        t.text = s_.substr(pos_, e - pos_);
        pos_ = e;
        return t;
    }
    // Looks one token ahead by restoring the position, so the blanks before that token are read
    // again.
    Token Peek() {
        const std::size_t keep = pos_;
        Token t = Next();
        pos_ = keep;
        return t;
    }

    std::u16string Decode(std::u16string_view in, std::size_t at) {
        std::u16string out;
        DecodeInto(out, in, at);
        return out;
    }
    // Appends the decoded `in` to `out`.
    void DecodeInto(std::u16string& out, std::u16string_view in, std::size_t at) {
        // Copies the runs between references whole. In a&lt;b the "a" is copied, the reference
        // between offsets 1 and 4 gives '<', and reading goes on at offset 5 with "b". `at` is
        // where the whole piece began, so an unknown reference is reported there and not at its
        // '&'.
        std::size_t i = in.find('&');
        out.append(in.substr(0, i));
        while (i < in.size()) {
            if (in[i] != '&') {
                const std::size_t amp = std::min(in.find('&', i), in.size());
                out.append(in.substr(i, amp - i));
                i = amp;
                continue;
            }
            const std::size_t semi = in.find(';', i);
            // Without a ';' the reference is empty, matches no name below and ends as error 12; a
            // bare '&' is therefore not accepted. The names match in either case.
            const std::u16string_view ref =
                semi == std::u16string_view::npos ? std::u16string_view() : in.substr(i + 1, semi - i - 1);
            char16_t ch = 0;
            if (!ref.empty() && ref[0] == '#' && DecodeNumber(ref.substr(1), ch)) {
            } else if (XmlNamesEqual(ref, u"amp")) {
                ch = '&';
            } else if (XmlNamesEqual(ref, u"lt")) {
                ch = '<';
            } else if (XmlNamesEqual(ref, u"gt")) {
                ch = '>';
            } else if (XmlNamesEqual(ref, u"quot")) {
                ch = '"';
            } else if (XmlNamesEqual(ref, u"apos")) {
                ch = '\'';
            } else {
                throw Abandon{kXmlUnknownEntity, at};
            }
            out += ch;
            i = semi + 1;
        }
    }
    // Takes the part behind the '#', hexadecimal after a small 'x': x41 gives 4, then 4 * 16 + 1 =
    // 65, an 'A'. False sends the caller on to the named references, where a '#' matches none, so
    // the parse ends with error 12.
    static bool DecodeNumber(std::u16string_view digits, char16_t& ch) {
        const bool hex = !digits.empty() && digits[0] == 'x';
        if (hex) digits.remove_prefix(1);
        if (digits.empty()) return false;
        unsigned value = 0;
        for (char16_t d : digits) {
            unsigned v;
            if (d >= '0' && d <= '9')
                v = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                v = d - 'A' + 10;
            else
                return false;
            // Cutting to 16 bits at each digit keeps a long row of digits from overflowing.
            value = (value * (hex ? 16 : 10) + v) & 0xFFFF;
        }
        ch = char16_t(value);
        return true;
    }

    // Element content, up to its end tag (or the end of the text).
    Closed Content(const XmlNode& node, int depth) {
        // Text gathered since the last child or kept section. Pieces around a comment are trimmed
        // singly and joined: ab <!--x--> cd becomes the one text "abcd".
        std::u16string pending;
        auto flush = [&] {
            // The string is moved from here, which leaves its content unspecified, hence the
            // clear() after it.
            if (!pending.empty()) AddXmlText(node, std::move(pending));
            pending.clear();
        };
        for (;;) {
            // Text runs to the next '<' whatever it contains, so quotes, '=' and '>' are plain
            // characters here. Next() then starts at a '<' or at the end of the text.
            const std::size_t lt = s_.find('<', pos_);
            const std::size_t end = lt == std::u16string_view::npos ? s_.size() : lt;
            const std::u16string_view piece = Trim(s_.substr(pos_, end - pos_));
            if (!piece.empty()) DecodeInto(pending, piece, pos_);
            pos_ = end;
            const Token t = Next();
            switch (t.kind) {
            case Tok::End:
                flush();
                // The end of the text is in order for the root, and for a declaration directly
                // below it: <?xml ...?> takes the rest of the document as its content and has no
                // end tag. For another element it means that the end tag is missing.
                if (node.Data()->parent && !(node.IsDeclaration() && node.Data()->parent->parent == nullptr))
                    MarkUnclosed(pos_);
                return {};
            case Tok::Clear: {
                const ClearTag& c = *t.clear;
                std::u16string_view close = c.close;
                if (c.kind == XmlClearKind::DocType) {
                    // A '<' before the first '>' means that the DOCTYPE carries declarations in
                    // brackets, each with a '>' of its own. The section then ends at "]>" instead.
                    const std::size_t gt = s_.find('>', pos_);
                    const std::size_t inner = s_.find('<', pos_);
                    if (inner != std::u16string_view::npos && (gt == std::u16string_view::npos || inner < gt))
                        close = u"]>";
                }
                const std::size_t stop = s_.find(close, pos_);
                if (stop == std::u16string_view::npos) throw Abandon{kXmlUnclosedClear, t.begin};
                // The content is copied without trimming or decoding, so a reference in it stays
                // as it is written.
                std::u16string content(s_.substr(pos_, stop - pos_));
                pos_ = stop + close.size();
                if (c.kind == XmlClearKind::Comment) {
                    // Joining the texts around a comment drops the comment.
                    AddXmlClear(node, std::move(content), c.kind);
                    RemoveXmlClear(node, node.ClearCount() - 1);
                    continue;
                }
                // The text read so far has to be added first, or the order list would put it
                // behind the section.
                flush();
                AddXmlClear(node, std::move(content), c.kind);
                continue;
            }
            case Tok::EndTag: {
                flush();
                const Token name = Next();
                // When no name follows, nothing more is read and the test below fails. An end tag
                // with anything between name and '>' fails as well, both with error 5.
                const Token gt = name.kind == Tok::Text ? Next() : name;
                if (name.kind != Tok::Text || gt.kind != Tok::Greater) throw Abandon{kXmlBadEndTag, t.begin};
                if (node.Data()->name && XmlNamesEqual(*node.Data()->name, name.text)) return {};
                // An end tag may belong to an element further out. In <a><b></a> the content of b
                // meets </a>, marks b as unclosed and returns a.
                for (const XmlNodeData* a = node.Data()->parent; a; a = a->parent)
                    if (a->name && XmlNamesEqual(*a->name, name.text)) {
                        MarkUnclosed(t.begin);
                        return {a};
                    }
                throw Abandon{kXmlStrayEndTag, t.begin};
            }
            case Tok::Start:
            case Tok::Decl: {
                flush();
                const Closed closed = Element(node, t.kind == Tok::Decl, depth + 1, t.begin);
                // The end tag that closed the child was this element's own and has been read
                // already, so this element ends too. Another ancestor is passed further up.
                if (closed.upTo == node.Data()) return {};
                if (closed.upTo) return closed;
                continue;
            }
            default:
                throw Abandon{kXmlUnexpected, t.begin};
            }
        }
    }

    Closed Element(const XmlNode& parent, bool declaration, int depth, std::size_t at) {
        // Each level is a nested call of Content and Element, so the limit also bounds the stack.
        // Depth 64 is still accepted.
        if (depth > kXmlMaxDepth) throw Abandon{kXmlUnexpected, at};
        const Token name = Next();
        if (name.kind != Tok::Text) throw Abandon{kXmlNoName, name.begin};
        // The node joins the tree before its attributes are read. Content needs its parent pointer
        // to find an outer element by name.
        const XmlNode node = AddXmlChild(parent, std::u16string(name.text), declaration);
        const bool topLevel = parent.Data()->parent == nullptr;
        // The attribute read last, or null while there is none; a closing '?' may be stuck to it.
        XmlAttribute* last = nullptr;
        auto dropQuestionMark = [&] {
            if (!declaration) return;
            // A bare word runs up to the '>', so it takes the '?' along: version=1.0?> gives the
            // value "1.0?", and <?xml?> the name "xml?". The last thing read loses it here.
            std::u16string& s = !last ? *node.Data()->name : last->value ? *last->value : last->name;
            if (!s.empty() && s.back() == '?') s.pop_back();
        };
        for (;;) {
            const Token t = Next();
            if (t.kind == Tok::EmptyEnd) return {};
            if (t.kind == Tok::Greater) {
                dropQuestionMark();
                return Content(node, depth);
            }
            // After a quoted value or a blank the '?' is a word by itself. The '>' behind it is
            // taken, and a declaration inside an element ends there without content.
            if (declaration && t.kind == Tok::Text && t.text == u"?" && Peek().kind == Tok::Greater) {
                Next();
                if (!topLevel) return {};
                return Content(node, depth);
            }
            if (t.kind != Tok::Text) throw Abandon{kXmlUnexpected, t.begin};
            // Stays without a value when no '=' follows, whereas x="" gives an empty string.
            std::optional<std::u16string> value;
            if (Peek().kind == Tok::Equals) {
                Next();
                const Token v = Next();
                if (v.kind != Tok::Quoted && v.kind != Tok::Text) throw Abandon{kXmlUnexpected, v.begin};
                value = Decode(v.text, v.begin);
            }
            AddXmlAttribute(node, std::u16string(t.text), std::move(value));
            // Adding may move the attributes in memory, so the pointer is taken anew each time.
            last = &node.Data()->attributes.back();
        }
    }

    void MarkUnclosed(std::size_t at) {
        // The first fault is the one reported; elements left open further out do not replace it.
        if (unclosed_) return;
        unclosed_ = true;
        unclosedAt_ = at;
    }

    std::u16string_view s_;
    std::size_t pos_ = 0;
    bool unclosed_ = false;
    std::size_t unclosedAt_ = 0;
};

void Locate(std::u16string_view text, std::size_t at, XmlParseResult* result) {
    at = std::min(at, text.size());
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    result->line = line;
    result->column = int(at - lineStart) + 1;
}

// Nodes let go are kept, with the room of their lists, for the nodes of the
// next document: a card document has hundreds of small elements, and
// allocating every node and its lists again cost more than the parse itself.
// Each thread keeps its own; a node let go after its thread's pool has gone
// is freed.
struct NodePool {
    std::vector<XmlNodeData*> nodes;
    ~NodePool();
};
// Beyond this many kept nodes a released one is deleted.
constexpr std::size_t kPooledNodes = 8192;
// A plain bool has no destructor, so it can still be read after the pool of the thread has been
// destroyed.
thread_local bool nodePoolGone = false;
thread_local NodePool nodePool;

// The kept nodes had their children cleared on the way in, so deleting them releases no further
// nodes.
NodePool::~NodePool() {
    nodePoolGone = true;
    for (XmlNodeData* d : nodes)
        delete d;
}

// The node comes with a reference count of 0 and belongs to nobody until a handle takes it. It is
// not reset here, so a field added to XmlNodeData has to be reset in FreeNode.
XmlNodeData* NewNode() {
    if (nodePoolGone || nodePool.nodes.empty()) return new XmlNodeData;
    XmlNodeData* d = nodePool.nodes.back();
    nodePool.nodes.pop_back();
    return d;
}

void FreeNode(XmlNodeData* d) {
    if (nodePoolGone || nodePool.nodes.size() >= kPooledNodes) {
        delete d;
        return;
    }
    // The children go first: letting them go may reach this pool again.
    d->children.clear();
    // clear() keeps the room of the lists, which is what the next use of the node gains from.
    d->name.reset();
    d->isDeclaration = false;
    d->parent = nullptr;
    d->texts.clear();
    d->clears.clear();
    d->attributes.clear();
    d->order.clear();
    d->referenceCount = 0;
    d->childIndex.clear();
    d->childIndexValid = false;
    nodePool.nodes.push_back(d);
}

// Below this many children a look-up reads them in turn.
constexpr std::size_t kIndexedChildren = 4;

// Sorting by hash and then by index keeps children of one name in document order, which the search
// from a running position needs.
void BuildChildIndex(XmlNodeData& d) {
    d.childIndex.clear();
    d.childIndex.reserve(d.children.size());
    for (std::size_t i = 0; i < d.children.size(); ++i)
        d.childIndex.emplace_back(XmlNameHash(d.children[i].Name()), int(i));
    std::sort(d.childIndex.begin(), d.childIndex.end());
    d.childIndexValid = true;
}

} // namespace

XmlNode::XmlNode(XmlNodeData* data) : data_(data) {
    if (data_) ++data_->referenceCount;
}

XmlNode::XmlNode(const XmlNode& other) : XmlNode(other.data_) {}

XmlNode& XmlNode::Assign(const XmlNode& other) {
    if (other.data_) ++other.data_->referenceCount;
    Release();
    data_ = other.data_;
    return *this;
}

// The last handle to go frees the node. Children still held elsewhere live on, so their parent
// pointer is cleared first; it would otherwise lead to a node that is freed or used again.
void XmlNode::Release() {
    XmlNodeData* d = data_;
    data_ = nullptr;
    if (d && --d->referenceCount == 0) {
        for (XmlNode& child : d->children)
            if (child.data_ && child.data_->parent == d) child.data_->parent = nullptr;
        FreeNode(d);
    }
}

const std::u16string& XmlNode::Name() const {
    return data_ && data_->name ? *data_->name : kNoName;
}
// The counts are 0 for the empty node, so the range checks of the look-ups below cover that case
// as well.
int XmlNode::ChildCount() const {
    return data_ ? int(data_->children.size()) : 0;
}
int XmlNode::TextCount() const {
    return data_ ? int(data_->texts.size()) : 0;
}
int XmlNode::ClearCount() const {
    return data_ ? int(data_->clears.size()) : 0;
}
int XmlNode::AttributeCount() const {
    return data_ ? int(data_->attributes.size()) : 0;
}
bool XmlNode::IsDeclaration() const {
    return data_ && data_->isDeclaration;
}

namespace {
// The cast to unsigned matters for one-byte names: where char is signed, 0xE4 would otherwise
// widen to 0xFFE4 and miss the hash of the same wide name.
template <typename Name> uint32_t HashOfFolded(Name name) {
    uint32_t h = kXmlNameHashSeed;
    for (const auto c : name)
        h = XmlNameHashStep(h, Fold(char16_t(std::make_unsigned_t<decltype(c)>(c))));
    return h;
}
// Folds just where the characters differ, as names mostly arrive in the same case.
template <typename Name> bool EqualFolded(std::u16string_view a, Name b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = a[i];
        const char16_t y = char16_t(std::make_unsigned_t<typename Name::value_type>(b[i]));
        if (x != y && Fold(x) != Fold(y)) return false;
    }
    return true;
}
} // namespace

uint32_t XmlNameHash(std::u16string_view name) {
    return HashOfFolded(name);
}
uint32_t XmlNameHash(std::string_view latin1) {
    return HashOfFolded(latin1);
}
bool XmlNamesEqual(std::u16string_view a, std::string_view latin1) {
    return EqualFolded(a, latin1);
}

bool XmlNamesEqual(std::u16string_view a, std::u16string_view b) {
    return EqualFolded(a, b);
}

XmlNode ParseXmlText(const std::u16string* text, const char16_t* topName, XmlParseResult* result) {
    if (!text) {
        if (result) *result = {kXmlNoText, 0, 0};
        return {};
    }
    return ParseXmlText(std::u16string_view(*text), topName, result);
}

// Parses, then picks the node to return. The handle to the root is local, so whatever is not
// returned or held by the returned node is let go at the end.
XmlNode ParseXmlText(std::u16string_view text, const char16_t* topName, XmlParseResult* result) {
    XmlParseResult local;
    XmlParseResult& r = result ? *result : local;
    XmlNode root(NewNode());
    Parser parser(text);
    try {
        r.error = parser.Run(root);
        if (result) Locate(text, parser.StopAt(), result);
    } catch (const Abandon& a) {
        r.error = a.error;
        if (result) Locate(text, a.at, result);
        // The part of the tree built so far goes with the root handle.
        return {};
    }
    // A text without an element gives the root itself, and `topName` is not looked for.
    if (root.ChildCount() == 0) {
        if (r.error == kXmlOk) r.error = kXmlNoElement;
        return root;
    }
    XmlNode top = root;
    // A text beginning with <?xml ...?> ends up here with the declaration as the single child and
    // the document element inside it. Asked for "card", the search below then finds it under the
    // node named "xml".
    if (root.ChildCount() == 1 && root.TextCount() == 0 && root.ClearCount() == 0) {
        top = GetXmlChildAt(root, 0);
        DetachXmlNode(top);
    }
    if (topName && !XmlNamesEqual(top.Name(), topName)) {
        const XmlNode found = FindXmlChild(top, topName);
        if (found.IsEmpty()) r.error = kXmlTopNotFound;
        return found;
    }
    return top;
}

// Searches from `*position` and leaves it at the index after the match: a child found at 2 leaves
// 3. Without a match it stays as it was. The first look-up in a large element writes the index
// into the node, so one tree must not be searched by several threads at once.
XmlNode FindXmlChild(const XmlNode& node, std::u16string_view name, int* position) {
    if (node.IsEmpty()) return {};
    XmlNodeData& d = *node.Data();
    const auto& children = d.children;
    const int from = position ? std::max(*position, 0) : 0;
    if (children.size() >= kIndexedChildren) {
        // The card readers look up dozens of fields of an element in turn.
        if (!d.childIndexValid) BuildChildIndex(d);
        const uint32_t hash = XmlNameHash(name);
        // The pair (hash, from) leads straight to the first child of that hash at or behind the
        // start. Different names can share a hash, so each candidate is still compared by name.
        for (auto it = std::lower_bound(d.childIndex.begin(), d.childIndex.end(), std::make_pair(hash, from));
             it != d.childIndex.end() && it->first == hash; ++it) {
            const XmlNode& child = children[std::size_t(it->second)];
            if (!XmlNamesEqual(child.Name(), name)) continue;
            if (position) *position = it->second + 1;
            return child;
        }
        return {};
    }
    for (int i = from; i < int(children.size()); ++i)
        if (XmlNamesEqual(children[std::size_t(i)].Name(), name)) {
            if (position) *position = i + 1;
            return children[std::size_t(i)];
        }
    return {};
}

// Without `value` it is enough that the attribute is there; with one, an attribute that has no
// value does not match. `*position` moves when a child is found, not for those passed over.
XmlNode FindXmlChildWithAttribute(const XmlNode& node, std::u16string_view name,
                                  std::u16string_view attribute, const std::u16string_view* value,
                                  int* position) {
    int start = position ? *position : 0;
    for (;;) {
        XmlNode child = FindXmlChild(node, name, &start);
        if (child.IsEmpty()) return {};
        for (const XmlAttribute& a : child.Data()->attributes) {
            if (!XmlNamesEqual(a.name, attribute)) continue;
            if (value && !(a.value && XmlNamesEqual(*a.value, *value))) continue;
            if (position) *position = start;
            return child;
        }
    }
}

XmlNode GetXmlChildAt(const XmlNode& node, int i) {
    if (i < 0 || i >= node.ChildCount()) return {};
    return node.Data()->children[std::size_t(i)];
}

const std::u16string* GetXmlTextAt(const XmlNode& node, int i) {
    if (i < 0 || i >= node.TextCount()) return nullptr;
    return &node.Data()->texts[std::size_t(i)];
}

// Null stands both for an index out of range and for an attribute without a value.
const std::u16string* GetXmlAttributeValueAt(const XmlNode& node, int i) {
    if (i < 0 || i >= node.AttributeCount()) return nullptr;
    const auto& value = node.Data()->attributes[std::size_t(i)].value;
    return value ? &*value : nullptr;
}

// Also true for an attribute without a value, which GetXmlAttributeByName reports as null just
// like a missing one.
bool HasXmlAttribute(const XmlNode& node, std::u16string_view name) {
    if (node.IsEmpty()) return false;
    for (const XmlAttribute& a : node.Data()->attributes)
        if (XmlNamesEqual(a.name, name)) return true;
    return false;
}

const std::u16string* GetXmlAttributeByName(const XmlNode& node, std::u16string_view name, int* index) {
    for (int i = index ? std::max(*index, 0) : 0; i < node.AttributeCount(); ++i) {
        const XmlAttribute& a = node.Data()->attributes[std::size_t(i)];
        if (!XmlNamesEqual(a.name, name)) continue;
        // The index moves even if the attribute has no value, which tells that case from a missing
        // attribute, where it stays.
        if (index) *index = i + 1;
        return a.value ? &*a.value : nullptr;
    }
    return nullptr;
}

// The child ends up with two handles, one in the parent's list and the returned one.
XmlNode AddXmlChild(const XmlNode& parent, std::u16string name, bool declaration) {
    XmlNodeData* d = parent.Data();
    if (!d) return {};
    XmlNode child(NewNode());
    child.Data()->name = std::move(name);
    child.Data()->isDeclaration = declaration;
    child.Data()->parent = d;
    // The size before the insertion is the new child's index: a third child gets 2 * 4 + 0 = 8.
    d->order.push_back(int(d->children.size()) * 4 + kXmlOrderChild);
    d->children.push_back(child);
    d->childIndexValid = false;
    return child;
}

void AddXmlText(const XmlNode& node, std::u16string text) {
    XmlNodeData* d = node.Data();
    if (!d) return;
    d->order.push_back(int(d->texts.size()) * 4 + kXmlOrderText);
    d->texts.push_back(std::move(text));
}

void AddXmlClear(const XmlNode& node, std::u16string content, XmlClearKind kind) {
    XmlNodeData* d = node.Data();
    if (!d) return;
    d->order.push_back(int(d->clears.size()) * 4 + kXmlOrderClear);
    d->clears.push_back({std::move(content), kind});
}

void AddXmlAttribute(const XmlNode& node, std::u16string name, std::optional<std::u16string> value) {
    if (XmlNodeData* d = node.Data()) d->attributes.push_back({std::move(name), std::move(value)});
}

// `entry` is a place in the order list, not a value from it. With {0, 2, 4, 6}, taking out entry 0
// leaves {2, 0, 6}: the second child has become the first, and the texts keep their numbers. The
// item itself has to be erased by the caller.
void RemoveXmlOrderEntry(const XmlNode& node, int entry) {
    XmlNodeData* d = node.Data();
    if (!d || entry < 0 || entry >= int(d->order.size())) return;
    const int removed = d->order[std::size_t(entry)];
    d->order.erase(d->order.begin() + entry);
    for (int& e : d->order)
        if (e % 4 == removed % 4 && e > removed) e -= 4;
}

void RemoveXmlClear(const XmlNode& node, int i) {
    XmlNodeData* d = node.Data();
    if (!d || i < 0 || i >= int(d->clears.size())) return;
    // Looked up while `i` still is the section's index; erasing the section shifts those behind
    // it.
    const auto it = std::find(d->order.begin(), d->order.end(), i * 4 + kXmlOrderClear);
    if (it != d->order.end()) RemoveXmlOrderEntry(node, int(it - d->order.begin()));
    d->clears.erase(d->clears.begin() + i);
}

// The caller's handle keeps the node alive once the parent's reference is gone. A node without a
// parent is left as it is.
void DetachXmlNode(const XmlNode& node) {
    XmlNodeData* d = node.Data();
    if (!d || !d->parent) return;
    XmlNodeData* p = d->parent;
    for (std::size_t i = 0; i < p->children.size(); ++i) {
        if (p->children[i].Data() != d) continue;
        const auto it = std::find(p->order.begin(), p->order.end(), int(i) * 4 + kXmlOrderChild);
        d->parent = nullptr;
        // The temporary handle adds a reference to the parent and drops it again, so the parent
        // must be held by another handle or it would be freed here.
        if (it != p->order.end()) RemoveXmlOrderEntry(XmlNode(p), int(it - p->order.begin()));
        p->children.erase(p->children.begin() + std::ptrdiff_t(i));
        // The children behind the gap have moved down by one, so the indices in the look-up table
        // no longer fit.
        p->childIndexValid = false;
        return;
    }
}

} // namespace bus
