// Feeds arbitrary card documents to the reader, for every section and card
// family. Input: card type selector, section, index, then the document.
#include "link/card_xml.h"
#include "project/decoder_record.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace card_xml_fuzz {

inline int Run(const uint8_t* input, std::size_t size) {
    static constexpr uint8_t kTypes[] = {0xC6, 0xC8, 0xC9, 0xCB, 0xCC, 0xCD};
    if (size < 3) return 0;
    const uint8_t type = kTypes[input[0] % sizeof kTypes];
    const int section = input[1] % 10;
    const int index = int(input[2] % 6) - 1; // -1 and 4 lie outside
    static project::StreamInfoTable table;
    table = {};
    project::g_streamInfoTable = &table;
    project::Card(1, 3).cardType = type;
    const std::string_view text(reinterpret_cast<const char*>(input + 3), size - 3);
    bus::ReadCardXml(1, 3, input[1] & 0x80, section, index, text);
    project::g_streamInfoTable = nullptr;
    return 0;
}

} // namespace card_xml_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    return card_xml_fuzz::Run(input, size);
}
#endif
