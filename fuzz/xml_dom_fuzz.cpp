// Feeds arbitrary text to the DOM parser and walks whatever tree comes back.
// Input: the bytes, each taken as one character; with a first byte of 0xFF
// the rest is read as UTF-16 (little-endian), so that any character occurs.
#include "link/xml_dom.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace xml_dom_fuzz {

inline std::size_t Walk(const bus::XmlNode& node, int depth) {
    std::size_t seen = node.Name().size();
    for (int i = 0; i < node.TextCount(); ++i)
        seen += bus::GetXmlTextAt(node, i)->size();
    for (int i = 0; i < node.AttributeCount(); ++i)
        if (const std::u16string* v = bus::GetXmlAttributeValueAt(node, i)) seen += v->size();
    for (int i = 0; i < node.ChildCount(); ++i)
        seen += Walk(bus::GetXmlChildAt(node, i), depth + 1);
    return seen;
}

inline int Run(const uint8_t* input, std::size_t size) {
    std::u16string text;
    if (size > 0 && input[0] == 0xFF) {
        for (std::size_t i = 1; i + 1 < size; i += 2)
            text += char16_t(input[i] | input[i + 1] << 8);
    } else {
        text.assign(input, input + size);
    }
    bus::XmlParseResult result;
    const bus::XmlNode root = bus::ParseXmlText(std::u16string_view(text), nullptr, &result);
    const bus::XmlNode named = bus::ParseXmlText(std::u16string_view(text), u"write", nullptr);
    Walk(root, 0);
    Walk(named, 0);
    bus::FindXmlChildWithAttribute(root, u"decoder", u"num");
    return 0;
}

} // namespace xml_dom_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    return xml_dom_fuzz::Run(input, size);
}
#endif
