#include "link/tlv_transfer.h"

#include "link/send_telegram.h"
#include "link/tlv_codec.h"
#include "project/exchange_journal.h"
#include "project/project_record.h"

#include <algorithm>
#include <cstring>

namespace bus {
namespace {

constexpr uint8_t kTlvCommand = 0x04;
constexpr int kFrameData = 128;
constexpr int kBlockTries = 6;
constexpr uint8_t kFirstRead = 0x81;
constexpr uint8_t kFirstWrite = 0x83;
constexpr uint8_t kNextWrite = 0x03;
constexpr uint8_t kNextBlock = 0x0C;
constexpr uint8_t kRepeatBlock = 0x04;

// One frame in the caller's block of SendTelegram: [n + 3][control][n bytes]
// [CRC hi][CRC lo]; the CRC continues the send register unless `fresh`.
void BuildFrame(uint8_t* frame, uint8_t control, const uint8_t* data, int n, bool fresh) {
    std::memset(frame, 0, kTransferBlock);
    frame[0] = uint8_t(n + 3);
    frame[1] = control;
    if (n > 0) std::memcpy(frame + 2, data, size_t(n));
    const uint16_t crc = ComputeTxCrc16(frame, n + 2, fresh ? 1 : 0);
    frame[n + 2] = uint8_t(crc >> 8);
    frame[n + 3] = uint8_t(crc);
}

// An answer in the block: [LEN - 5][control][data][CRC hi][CRC lo].
int AnswerDataCount(const uint8_t* frame) {
    return frame[0] - 3;
}
uint16_t AnswerCrcField(const uint8_t* frame) {
    return uint16_t((frame[frame[0] - 1] << 8) | frame[frame[0]]);
}
uint16_t CheckAnswer(const uint8_t* frame, bool fresh, bool advance) {
    return ComputeRxCrc16(frame, frame[0] - 1, fresh ? 1 : 0, advance ? 1 : 0);
}

int Send(int unit, int slot, uint8_t* frame) {
    return SendTelegram(kTlvCommand, unit, slot, frame, project::Header().busAddress[unit]);
}

int WriteMessage(int unit, int slot) {
    const uint8_t* message = TlvMessage();
    const int length = TlvMessageLength();
    uint8_t frame[kTransferBlock];
    int sent = 0;
    int frames = 0;
    do {
        const int n = std::min(kFrameData, length - sent);
        BuildFrame(frame, sent == 0 ? kFirstWrite : kNextWrite, message + sent, n, sent == 0);
        if (Send(unit, slot, frame) != kResultOk) return 1;
        if (project::TelegramHeldBack()) return HeldBackTransferResult(frames);
        ++frames;
        // Only the first answer enters the receive register; none is checked.
        if (sent == 0 && AnswerDataCount(frame) >= 0) CheckAnswer(frame, true, true);
        sent += n;
    } while (sent < length);
    project::NoteExchanged(unit, slot, TlvCarriedBytes());
    return 0;
}

int ReadMessage(int unit, int slot, void* output, int parseOption) {
    uint8_t* message = TlvMessageBuffer();
    uint8_t frame[kTransferBlock];
    BuildFrame(frame, kFirstRead, message, std::min(kFrameData, TlvMessageLength()), true);
    if (Send(unit, slot, frame) != kResultOk) return 1;
    // The request frame in the block is no answer.
    if (project::TelegramHeldBack()) return HeldBackTransferResult(0);

    // The first block carries the head with the answer's length.
    int n = AnswerDataCount(frame);
    if (n < kTlvHeadSize) return 1;
    uint16_t blockId = AnswerCrcField(frame);
    CheckAnswer(frame, true, true);
    const int total = ((frame[3] << 16) | (frame[4] << 8) | frame[5]) + kTlvHeadSize;
    if (total > kTlvMessageCapacity) return 1; // more than the buffer holds
    std::memset(message, 0, kTlvMessageCapacity);
    int copied = std::min({n, kFrameData, total});
    std::memcpy(message, frame + 2, size_t(copied));

    while (copied < total) {
        uint16_t id = blockId;
        bool accepted = false;
        for (int attempt = 0; attempt < kBlockTries && !accepted; ++attempt) {
            const uint8_t request[2] = {uint8_t(id >> 8), uint8_t(id)};
            BuildFrame(frame, attempt == 0 ? kNextBlock : kRepeatBlock, request, 2, false);
            if (Send(unit, slot, frame) != kResultOk) return 1;
            if (project::TelegramHeldBack()) return HeldBackTransferResult(1);
            n = AnswerDataCount(frame);
            if (n < 0) continue;
            const uint16_t received = AnswerCrcField(frame);
            if (CheckAnswer(frame, false, attempt == 0) != received) {
                id = received; // the repeat names the block it rejects
                continue;
            }
            // A block without message bytes would never end the transfer.
            if (n == 0) return 1;
            const int take = std::min({n, kFrameData, total - copied});
            std::memcpy(message + copied, frame + 2, size_t(take));
            copied += take;
            blockId = received;
            accepted = true;
        }
        if (!accepted) return 1;
    }
    // What the card told is noted, whatever the record held before.
    project::CarriedBytes told(unit, slot);
    ParseTlvMessage(unit, slot, message, total, output, parseOption, nullptr,
                    project::ExchangesListened() ? &told : nullptr);
    project::NoteExchanged(unit, slot, told.Runs());
    return 0;
}

} // namespace

int TransferTlvMessage(int unit, int slot, int mode, int messageType, int tag, int first, int second,
                       void* output, int parseOption) {
    uint8_t* message = TlvMessageBuffer();
    if (mode == kTlvRead || mode == kTlvStart || mode == kTlvWrite) {
        std::memset(message, 0, kTlvMessageCapacity);
        message[0] = uint8_t(messageType);
    }
    ProcessTlvMessage(unit, slot, mode, 1, message, tag, first, second, output, parseOption);
    if (mode == kTlvAppend || mode == kTlvStart) return 0;
    if (mode != kTlvRead && mode != kTlvAppendWrite && mode != kTlvWrite) return 1;
    // A message that lost an item for want of room is not sent.
    if (TlvBuildOverflowed()) return 1;
    if (unit < 0 || unit >= project::kMaxUnits || slot < 0 || slot >= project::kSlotsPerUnit) return 1;
    return mode == kTlvRead ? ReadMessage(unit, slot, output, parseOption) : WriteMessage(unit, slot);
}

} // namespace bus
