// The card document as the reader keeps it (arrays instead of the tree) and
// the writer's short numbers: both must give exactly what the tree's
// look-ups and printf give.
#include "link/card_xml.h"
#include "link/xml_dom.h"

#include "project/decoder_record.h"
#include "project/project_state.h"

#include <QString>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace bus;
using namespace project;

namespace {

// The reader's narrowing of a tree text: bytes up to 0xFF, above as UTF-8.
std::optional<std::string> TreeText(const XmlNode& node) {
    const std::u16string* text = GetXmlTextAt(node, 0);
    if (!text) return std::nullopt;
    std::string out;
    for (const char16_t c : *text)
        out += c <= 0xFF ? std::string(1, char(c)) : QString(QChar(c)).toUtf8().toStdString();
    return out;
}

std::optional<std::string> KeptText(const CardXmlDocument& document, int element) {
    const auto text = document.Text(element);
    if (!text) return std::nullopt;
    EXPECT_EQ(text->data()[text->size()], '\0'); // the readers scan up to it
    return std::string(*text);
}

// First match among equal names in any case (the Kelvin sign folds to k),
// nested elements of the same name kept apart, elements without text,
// attributes with and without values, numeric references above 0xFF and a
// NUL in a text.
TEST(CardXmlDocument, FindsWhatTheTreeFinds) {
    const XmlNode root = ParseXmlText(std::u16string_view(
        u"<write><b>1</b><x><b>inner</b><c/></x><B>2</B><e/><\u212Aey>k</\u212Aey><t>&#x20AC; &#xE4;</t>"
        u"<n>a&#0;b</n>"
        u"<s num=\"1\" flag><v>s1</v></s><s NUM=\"2\"><v>s2</v></s><s num=\"02\"><v>s02</v></s>"
        u"<s flag=\"0\" num=\"2\"><v>late</v></s></write>"));
    ASSERT_FALSE(root.IsEmpty());
    const CardXmlDocument document(root);
    ASSERT_FALSE(document.IsEmpty());

    const XmlNode x = FindXmlChild(root, u"x");
    const int keptX = document.Child(0, "x");
    struct Look {
        const XmlNode& treeParent;
        int keptParent;
        const char* name;
    };
    for (const Look& look : {Look{root, 0, "b"}, Look{root, 0, "X"}, Look{root, 0, "e"}, Look{root, 0, "KEY"},
                             Look{root, 0, "t"}, Look{root, 0, "n"}, Look{root, 0, "missing"},
                             Look{x, keptX, "b"}, Look{x, keptX, "C"}}) {
        SCOPED_TRACE(look.name);
        const XmlNode tree = FindXmlChild(look.treeParent, QString::fromLatin1(look.name).toStdU16String());
        const int kept = document.Child(look.keptParent, CardXmlName(look.name));
        EXPECT_EQ(kept < 0, tree.IsEmpty());
        EXPECT_EQ(KeptText(document, kept), TreeText(tree));
        EXPECT_EQ(document.ChildCount(kept), tree.ChildCount());
    }

    struct WithAttribute {
        const char* attribute;
        const char* value; // nullptr: any value or none
        const char* expected;
    };
    for (const WithAttribute& look :
         {WithAttribute{"num", "1", "s1"}, WithAttribute{"num", "2", "s2"}, WithAttribute{"NUM", "02", "s02"},
          WithAttribute{"flag", nullptr, "s1"}, WithAttribute{"flag", "0", "late"},
          WithAttribute{"num", "3", nullptr}}) {
        SCOPED_TRACE(std::string(look.attribute) + "=" + (look.value ? look.value : "*"));
        const std::u16string attribute = QString::fromLatin1(look.attribute).toStdU16String();
        const std::u16string value = QString::fromLatin1(look.value ? look.value : "").toStdU16String();
        const std::u16string_view valueView = value;
        const XmlNode tree =
            FindXmlChildWithAttribute(root, u"s", attribute, look.value ? &valueView : nullptr);
        const std::string_view keptValue = look.value ? look.value : "";
        const int kept =
            document.ChildWithAttribute(0, "s", look.attribute, look.value ? &keptValue : nullptr);
        const auto expected = look.expected ? std::optional<std::string>(look.expected) : std::nullopt;
        EXPECT_EQ(TreeText(FindXmlChild(tree, u"v")), expected);
        EXPECT_EQ(KeptText(document, document.Child(kept, "v")), expected);
    }
    const int flagged = document.ChildWithAttribute(0, "s", "flag");
    EXPECT_TRUE(document.AttributeValueAt(flagged, 0) == std::u16string_view(u"1"));
    EXPECT_FALSE(document.AttributeValueAt(flagged, 1)); // the name stood alone
    EXPECT_FALSE(document.AttributeValueAt(flagged, 2));

    // Names in code are hashed at compile time, as the tree hashes them.
    constexpr CardXmlName kMixedCase("Serv_NAME");
    EXPECT_EQ(kMixedCase.hash, XmlNameHash(std::u16string_view(u"serv_name")));
    EXPECT_EQ(kMixedCase.hash, CardXmlName(std::string_view("SERV_name")).hash);

    EXPECT_TRUE(CardXmlDocument(XmlNode()).IsEmpty());
    EXPECT_EQ(document.Child(-1, "b"), -1);
    EXPECT_FALSE(document.Text(-1));
}

// Dates, times and colours are written as "%02d.%02d.%d", "%02d:%02d" and
// "%06x%02x" write them, up to the largest values the record holds; colour
// indices beyond the tables take their first entries.
TEST(CardXmlDocument, WriterNumbersAsPrintfWritesThem) {
    ResetProject();
    constexpr int kUnit = 1, kSlot = 2;
    Card(kUnit, kSlot).cardType = 0xCA;
    DecoderBlock& d = Decoder(Extended(kUnit, kSlot), 0);
    d.dateOn = {255, 0, 65535};
    d.timeOn = {255, 7};
    d.dateOff = {1, 12, 3};
    d.timeOff = {0, 0};
    d.txtColour = 8;
    d.txtAlpha = 4;
    d.bkgColour = 200;
    d.bkgAlpha = 9;
    d.borderColour = 5;
    d.borderAlpha = 1;
    d.flags = 1u << kDecCamShift;
    d.sid = 65535;
    std::vector<char> buffer(kXmlTransferCapacity);
    const int decoder = WriteCardXml(kUnit, kSlot, true, kXmlDecoder, 0, buffer.data(), 0, true);
    ASSERT_GT(decoder, 0);
    const std::string text(buffer.data(), std::size_t(decoder));
    char expected[64];
    auto contains = [&](const char* format, auto... values) {
        std::snprintf(expected, sizeof expected, format, values...);
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    };
    contains("<date_on>%02d.%02d.%d</date_on>", 255, 0, 65535);
    contains("<time_on>%02d:%02d</time_on>", 255, 7);
    contains("<date_off>%02d.%02d.%d</date_off>", 1, 12, 3);
    contains("<time_off>%02d:%02d</time_off>", 0, 0);
    contains("<txt_color>%06x%02x</txt_color>", 0xCC00CCu, 0xFFu);
    contains("<bkg_color>%06x%02x</bkg_color>", 0u, 0u);
    contains("<brd_color>%06x%02x</brd_color>", 0x00CC00u, 0x3Fu);

    const int cam = WriteCardXml(kUnit, kSlot, true, kXmlCam, 0, buffer.data(), 0, true);
    ASSERT_GT(cam, 0);
    EXPECT_NE(std::string(buffer.data(), std::size_t(cam)).find("<service sid=\"65535\">\n"),
              std::string::npos);
}

} // namespace
