// The DOM parser of the card documents: tree shape, entities, errors with
// their place, and the look-ups.
#include "link/xml_dom.h"

#include <gtest/gtest.h>

using namespace bus;

namespace {

// A missing text becomes a visible marker, so a failed look-up ends as a readable mismatch and not
// as a null dereference.
std::u16string Text(const XmlNode& node, int i = 0) {
    const std::u16string* t = GetXmlTextAt(node, i);
    return t ? *t : u"<none>";
}

// The error does not cost the caller the tree: b is closed together with a and keeps its text.
// Columns count from 1, and the '<' of "</a>" is the eighth character.
TEST(XmlDom, UnclosedChildIsClosedByItsParentsEndTag) {
    XmlParseResult r;
    const XmlNode a = ParseXmlText(std::u16string_view(u"<a><b>x</a>"), nullptr, &r);
    EXPECT_EQ(r.error, kXmlUnclosed);
    EXPECT_EQ(r.column, 8); // the end tag that did not match
    ASSERT_EQ(a.Name(), u"a");
    ASSERT_EQ(a.ChildCount(), 1);
    EXPECT_EQ(Text(GetXmlChildAt(a, 0)), u"x");
}

TEST(XmlDom, TextsAroundACommentAreTrimmedAndJoined) {
    XmlParseResult r;
    const XmlNode a = ParseXmlText(std::u16string_view(u"<a> x <!-- c --> y </a>"), nullptr, &r);
    EXPECT_EQ(r.error, kXmlOk);
    EXPECT_EQ(a.TextCount(), 1);
    // Each run is trimmed before joining, so " x " and " y " give "xy" without a space. The
    // comment leaves neither a clear section nor an entry in the order list.
    EXPECT_EQ(Text(a), u"xy");
    EXPECT_EQ(a.ClearCount(), 0);
    EXPECT_EQ(a.Data()->order, (std::vector<int>{kXmlOrderText}));
}

TEST(XmlDom, DecodesReferencesInTextsAndValues) {
    const XmlNode a =
        ParseXmlText(std::u16string_view(u"<a v='&LT;&#x3e;'>&#x41;&#66;&amp;&quot;&apos;</a>"));
    // Hexadecimal 41 is 65, the letter A, and decimal 66 is B. Entity names match without regard
    // to case, as "&LT;" in the attribute shows.
    EXPECT_EQ(Text(a), u"AB&\"'");
    ASSERT_NE(GetXmlAttributeByName(a, u"V"), nullptr);
    EXPECT_EQ(*GetXmlAttributeByName(a, u"v"), u"<>");

    // Plain runs between the references; a '/' inside a bare value is text.
    const XmlNode b = ParseXmlText(std::u16string_view(u"<b v='1&lt;2' w=x/y/z/>"));
    ASSERT_NE(GetXmlAttributeByName(b, u"v"), nullptr);
    EXPECT_EQ(*GetXmlAttributeByName(b, u"v"), u"1<2");
    ASSERT_NE(GetXmlAttributeByName(b, u"w"), nullptr);
    EXPECT_EQ(*GetXmlAttributeByName(b, u"w"), u"x/y/z");
    // Trimming applies to the ends of the text only; the spaces on both sides of the decoded '&'
    // stay.
    const XmlNode c = ParseXmlText(std::u16string_view(u"<c>ab &amp; cd&#x41;ef</c>"));
    EXPECT_EQ(Text(c), u"ab & cdAef");
}

TEST(XmlDom, DeclarationAtTheTopHoldsTheDocument) {
    XmlParseResult r;
    const XmlNode x = ParseXmlText(std::u16string_view(u"<?xml version=1.0?><r/>"), nullptr, &r);
    EXPECT_EQ(r.error, kXmlOk);
    ASSERT_EQ(x.Name(), u"xml");
    EXPECT_TRUE(x.IsDeclaration());
    ASSERT_NE(GetXmlAttributeValueAt(x, 0), nullptr);
    // The unquoted value stops before the '?' that ends the declaration.
    EXPECT_EQ(*GetXmlAttributeValueAt(x, 0), u"1.0");
    EXPECT_EQ(GetXmlChildAt(x, 0).Name(), u"r");

    // The card documents: quoted values and a '?' of its own; a named top
    // element is looked for below the declaration.
    const std::u16string doc = u"<?xml version=\"1.0\" standalone=\"yes\"?>\n<write>\n<Decoder num=\"2\">"
                               u"\n<sid>7</sid>\n</decoder>\n</write>\n";
    // Asking for a top element by name steps over the declaration, which would otherwise be the
    // node returned. The match ignores case, and so does the pairing of "<Decoder" with
    // "</decoder>".
    const XmlNode w = ParseXmlText(std::u16string_view(doc), u"WRITE", &r);
    EXPECT_EQ(r.error, kXmlOk);
    ASSERT_EQ(w.Name(), u"write");
    const std::u16string_view two = u"2";
    const XmlNode d = FindXmlChildWithAttribute(w, u"decoder", u"num", &two);
    EXPECT_EQ(Text(FindXmlChild(d, u"SID")), u"7");
    const std::u16string_view three = u"3";
    // The name alone is not enough: the same element is not found when its attribute has another
    // value.
    EXPECT_TRUE(FindXmlChildWithAttribute(w, u"decoder", u"num", &three).IsEmpty());
}

// Below another element a declaration takes no children, so b becomes its sibling. At the top of a
// document it holds what follows.
TEST(XmlDom, NestedDeclarationEndsAtItsQuestionMark) {
    const XmlNode a = ParseXmlText(std::u16string_view(u"<a><?pi x=\"1\" ?><b/></a>"));
    ASSERT_EQ(a.ChildCount(), 2);
    EXPECT_TRUE(GetXmlChildAt(a, 0).IsDeclaration());
    EXPECT_EQ(GetXmlChildAt(a, 0).ChildCount(), 0);
    EXPECT_EQ(GetXmlChildAt(a, 1).Name(), u"b");
}

TEST(XmlDom, KeepsClearSectionsAndDocumentOrder) {
    const XmlNode a = ParseXmlText(
        std::u16string_view(u"<a>t1<![CDATA[<raw>&]]><b/>t2<PRE> p </PRE><!DOCTYPE x [<!y>]></a>"));
    ASSERT_EQ(a.ClearCount(), 3);
    EXPECT_EQ(a.Data()->clears[0].content, u"<raw>&");
    // Unlike ordinary text, a clear section is not trimmed.
    EXPECT_EQ(a.Data()->clears[1].content, u" p ");
    EXPECT_EQ(a.Data()->clears[2].kind, XmlClearKind::DocType);
    // The section ends at "]>", which is why the '>' of the inner "<!y>" does not cut it short and
    // the closing bracket is missing from the content.
    EXPECT_EQ(a.Data()->clears[2].content, u" x [<!y>");
    // An entry is the index within its own kind times four, plus the kind. The second text, t2,
    // has index 1 and is therefore 1 * 4 + kXmlOrderText.
    EXPECT_EQ(a.Data()->order,
              (std::vector<int>{0 * 4 + kXmlOrderText, 0 * 4 + kXmlOrderClear, kXmlOrderChild,
                                1 * 4 + kXmlOrderText, 1 * 4 + kXmlOrderClear, 2 * 4 + kXmlOrderClear}));
}

TEST(XmlDom, ErrorsGiveTheirNumberAndPlace) {
    struct Case {
        const char16_t* text;
        int error;
        int line;
        int column;
        bool treeKept;
    };
    // Lines and columns count from 1, and running out of text is reported one past the end: "just
    // text" has nine characters and gives column 10. Only the two errors found at the end of the
    // text keep the tree. A bad reference is placed at its '&'.
    const Case cases[] = {
        {u"<a>\n<b>\n", kXmlUnclosed, 3, 1, true},         {u"just text", kXmlNoElement, 1, 10, true},
        {u"<a><\"q\"></a>", kXmlNoName, 1, 5, false},      {u"<a>\n  </a x>", kXmlBadEndTag, 2, 3, false},
        {u"<a></b>", kXmlStrayEndTag, 1, 4, false},        {u"<a><!-- open", kXmlUnclosedClear, 1, 4, false},
        {u"<a =\"1\">", kXmlUnexpected, 1, 4, false},      {u"<a>&nbsp;</a>", kXmlUnknownEntity, 1, 4, false},
        {u"<a>&#xZ;</a>", kXmlUnknownEntity, 1, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        XmlParseResult r;
        const XmlNode n = ParseXmlText(std::u16string_view(c.text), nullptr, &r);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.line, c.line);
        EXPECT_EQ(r.column, c.column);
        EXPECT_EQ(!n.IsEmpty(), c.treeKept);
    }
    XmlParseResult r;
    // The cast selects the overload taking a pointer to a string, the one that can be handed no
    // text at all.
    EXPECT_TRUE(ParseXmlText(static_cast<const std::u16string*>(nullptr), nullptr, &r).IsEmpty());
    EXPECT_EQ(r.error, kXmlNoText);
    // The text is well formed here; the empty result comes only from the missing name.
    EXPECT_TRUE(ParseXmlText(std::u16string_view(u"<a><b/></a>"), u"c", &r).IsEmpty());
    EXPECT_EQ(r.error, kXmlTopNotFound);
}

// Exactly kXmlMaxDepth open elements still give a tree with the ordinary "unclosed" error. One
// more changes the error and drops the tree.
TEST(XmlDom, NestingDepthIsBounded) {
    std::u16string deep;
    for (int i = 0; i < kXmlMaxDepth; ++i)
        deep += u"<e>";
    XmlParseResult r;
    EXPECT_FALSE(ParseXmlText(std::u16string_view(deep), nullptr, &r).IsEmpty());
    EXPECT_EQ(r.error, kXmlUnclosed);
    deep += u"<e>";
    EXPECT_TRUE(ParseXmlText(std::u16string_view(deep), nullptr, &r).IsEmpty());
    EXPECT_EQ(r.error, kXmlUnexpected);
}

TEST(XmlDom, HandlesOutliveTheTreeInAnyOrder) {
    XmlNode child;
    {
        const XmlNode a = ParseXmlText(std::u16string_view(u"<a><b>1</b><b>2</b><c flag/></a>"));
        int pos = 0;
        EXPECT_EQ(Text(FindXmlChild(a, u"b", &pos)), u"1");
        // The position was moved past the first match, so the same call now finds the second b; a
        // third call finds nothing.
        child = FindXmlChild(a, u"b", &pos);
        EXPECT_TRUE(FindXmlChild(a, u"b", &pos).IsEmpty());
        const XmlNode c = FindXmlChildWithAttribute(a, u"c", u"flag");
        EXPECT_TRUE(HasXmlAttribute(c, u"FLAG"));
        EXPECT_EQ(GetXmlAttributeValueAt(c, 0), nullptr); // a name without a value
    }
    EXPECT_EQ(Text(child), u"2");
    // The handle keeps its own node alive but not the parent, whose pointer is cleared when the
    // tree goes.
    EXPECT_EQ(child.Data()->parent, nullptr);
    XmlNode copy = child;
    // Releasing one handle leaves the node to the copy.
    child.Release();
    EXPECT_EQ(Text(copy), u"2");
}

// Elements with many children are looked up by name: the first match from
// the running position on, names compared without regard to case, and a
// child added or taken out afterwards is seen.
TEST(XmlDom, LooksUpAmongManyChildrenInDocumentOrder) {
    const XmlNode a = ParseXmlText(std::u16string_view(
        u"<a><f0>0</f0><b>1</b><f1/><f2/><B>2</B><f3/><f4/><f5/><f6/><b>3</b><\u00e4x>4</\u00c4X></a>"));
    ASSERT_EQ(a.ChildCount(), 11);
    int pos = 0;
    for (const char16_t* expected : {u"1", u"2", u"3"})
        EXPECT_EQ(Text(FindXmlChild(a, u"b", &pos)), expected);
    EXPECT_TRUE(FindXmlChild(a, u"b", &pos).IsEmpty());
    // The search starts at index 5, behind the second match at index 4. It finds the third at
    // index 9 and leaves the position one further, at 10.
    pos = 5;
    EXPECT_EQ(Text(FindXmlChild(a, u"B", &pos)), u"3");
    EXPECT_EQ(pos, 10);
    // Case is ignored beyond ASCII too, both in this look-up and between the start and end tag of
    // the element.
    EXPECT_EQ(Text(FindXmlChild(a, u"\u00c4x")), u"4");
    EXPECT_TRUE(FindXmlChild(a, u"f7").IsEmpty());

    // The name was looked up without success just before, so a remembered miss would show here.
    AddXmlText(AddXmlChild(a, u"f7"), u"7");
    EXPECT_EQ(Text(FindXmlChild(a, u"F7")), u"7");
    DetachXmlNode(FindXmlChild(a, u"b"));
    EXPECT_EQ(Text(FindXmlChild(a, u"b")), u"2");
}

} // namespace
