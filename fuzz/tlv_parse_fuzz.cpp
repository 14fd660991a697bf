// Feeds arbitrary parameter-stream messages to the item parse of a card, as a
// card's answer or a project file's table section would bring them. Input:
// card-type selector, parse option, then the message (head and items).
#include "link/tlv_codec.h"
#include "project/project_state.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static constexpr uint8_t kTypes[] = {0xF8, 0xC0, 0xC1, 0xC4, 0x95, 0x9A, 0x6E, 0x6F, 0xF9, 0xFC, 0xC6};
    if (size < 2) return 0;
    project::Card(2, 5).cardType = kTypes[input[0] % sizeof kTypes];
    const int option = input[1] & 1;
    input += 2;
    size -= 2;
    if (size > size_t(bus::kTlvMessageCapacity)) size = size_t(bus::kTlvMessageCapacity);
    // A copy of exactly the given size, so that a read past it is seen.
    std::vector<uint8_t> message(input, input + size);
    std::vector<uint8_t> logBook(bus::kTlvLogBookBytes);
    bus::ParseTlvMessage(2, 5, message.data(), int(message.size()), logBook.data(), option);
    return 0;
}
