/*
 * Cuts requests out of a byte stream and frames the answers. RequestFramer keeps unfinished
 * telegrams in buffer_ between calls, and as one read can bring several, Next is to be called
 * until it returns nothing.
 */
#include "tools/headend-sim/telegram.h"

namespace headend_sim {

// Appending the result makes the sum 0 modulo 256, which is how Next checks: 03 10 F2 add up to
// 0x105 and give FB.
uint8_t Complement(const QByteArray& bytes) {
    unsigned sum = 0;
    for (char c : bytes)
        sum += uint8_t(c);
    return uint8_t(-sum);
}

std::optional<Request> RequestFramer::Next() {
    for (;;) {
        // Hunt for 55 AA.
        int start = 0;
        // A lone 55 at the end also stops the hunt, as its AA may still arrive.
        while (start < buffer_.size() &&
               !(uint8_t(buffer_[start]) == 0x55 &&
                 (start + 1 == buffer_.size() || uint8_t(buffer_[start + 1]) == 0xAA)))
            ++start;
        buffer_.remove(0, start);
        if (buffer_.size() < 6) return std::nullopt;

        const int len = uint8_t(buffer_[2]);
        if (len < 3 || len > kMaxLen || Complement(buffer_.mid(2, 4)) != 0) {
            buffer_.remove(0, 1); // a false start: look again one byte on
            continue;
        }
        const int total = len + 3;
        if (buffer_.size() < total) return std::nullopt;
        const QByteArray telegram = buffer_.left(total);
        buffer_.remove(0, total);
        // Only telegrams with data carry this second checksum; a mismatch drops the whole
        // telegram.
        if (len >= 4 && Complement(telegram.mid(2)) != 0) continue;

        Request request;
        request.address = uint8_t(telegram[3]);
        request.command = uint8_t(telegram[4]);
        if (len >= 4) request.data = telegram.mid(6, len - 4);
        request.raw = telegram;
        return request;
    }
}

QByteArray BuildAnswer(uint8_t address, uint8_t command, uint8_t status, const QByteArray& data) {
    QByteArray answer;
    answer.append(char(0xAA));
    answer.append(char(0x55));
    // Counts address, command, status and checksum besides the data, so two data bytes give 6.
    answer.append(char(data.size() + 4));
    answer.append(char(address));
    answer.append(char(command));
    answer.append(char(status));
    answer.append(data);
    answer.append(char(Complement(answer.mid(2))));
    return answer;
}

} // namespace headend_sim
