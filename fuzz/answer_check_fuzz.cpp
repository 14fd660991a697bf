// Feeds arbitrary answers to the answer check and, when it passes, to the
// storage of every command that takes data from an answer. Input: command
// selector, slot, then the answer bytes as received.
#include "link/telegram.h"
#include "project/project_state.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static constexpr uint8_t kCommands[] = {0x00, 0x04, 0x05, 0x10, 0x40, 0x42, 0x46, 0x50, 0x52, 0x90,
                                            0x93, 0x98, 0x9A, 0x9C, 0x9E, 0xA0, 0xB1, 0xCD, 0xCE, 0xD0,
                                            0xD2, 0xD4, 0xE2, 0xE4, 0xE6, 0xE7, 0xE8, 0xF0, 0xF2, 0xF4};
    if (size < 2) return 0;
    const uint8_t command = kCommands[input[0] % sizeof kCommands];
    const int slot = input[1] % 16;
    input += 2;
    size -= 2;

    bus::Telegram request;
    if (!bus::BuildRequest(request, command, 0, slot, nullptr, 1)) return 0;
    bus::AnswerTelegram answer{};
    const size_t taken = size < sizeof answer.bytes ? size : sizeof answer.bytes;
    std::memcpy(answer.bytes, input, taken);
    answer.received = int(taken);
    if (bus::CheckAnswerFrame(request, answer) != bus::kResultOk || !bus::AnswerChecksumOk(answer)) return 0;
    if (answer.Status() != 0 || bus::IsSubCommandBusy(command, answer)) return 0;
    // The caller's block is exactly as large as the largest the commands need.
    uint8_t block[bus::kSubFrameSize] = {uint8_t(slot & 1)};
    const int slotArg = command == 0xCE || command == 0xD2 ? slot * 8 : slot & 7;
    if (bus::CheckAnswerData(command, 0, slotArg, block, answer) == bus::kResultOk)
        bus::StoreAnswer(command, 0, slotArg, block, answer);
    return 0;
}
