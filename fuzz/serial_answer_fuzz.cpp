// Feeds arbitrary line bytes to the collection of an answer telegram from a
// serial port: a pseudo-terminal carries them, as a cable would. Input: the
// request's command selector and slot, then the bytes the line delivers.
// A taken answer starts with AA 55, holds exactly LEN bytes behind LEN, never
// more than the longest answer, and belongs to the request.
#include "link/serial_answer.h"
#include "link/telegram.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace serial_answer_fuzz {

// The program reads its port on the thread of its application object, where
// timers run; without one, every timer the reading starts is refused.
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "serial_answer_fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

struct Line {
    int master = -1;
    QSerialPort port;
    Line() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) __builtin_trap();
        port.setPortName(QString::fromLocal8Bit(ptsname(master)));
        if (!port.open(QIODevice::ReadWrite)) __builtin_trap();
    }
};

// Every byte of an input is on the line before the collection starts, so a
// phase of 1 ms ends a cut answer as surely as the 5 ms the replay keeps; the
// fuzzer's time goes to the framing, not to waiting out the cut ones.
inline constexpr int kReplayPhaseMs = 5;
inline constexpr int kFuzzPhaseMs = 1;

inline int Run(const uint8_t* input, size_t size, int phaseMs = kReplayPhaseMs) {
    static constexpr uint8_t kCommands[] = {0x00, 0x04, 0x10, 0x40, 0x90, 0xCE, 0xD0, 0xE6, 0xF0};
    if (size < 2 || size > 600) return 0;
    EnsureApplication(); // before the port: its object belongs to that thread
    static Line line;
    const uint8_t command = kCommands[input[0] % sizeof kCommands];
    const int slot = input[1] % 16;
    bus::Telegram request;
    if (!bus::BuildRequest(request, command, 0, slot, nullptr, 1)) return 0;
    line.port.clear();
    for (size_t at = 2; at < size;) {
        const ssize_t n = write(line.master, input + at, size - at);
        if (n <= 0) __builtin_trap();
        at += size_t(n);
    }
    if (size > 2) line.port.waitForReadyRead(20); // an empty line has nothing to wait for
    bus::AnswerTelegram answer{};
    const int result = bus::ReceiveAnswer(line.port, request, answer, {phaseMs, 0, false});
    if (result == bus::kResultOk) {
        if (answer.bytes[0] != 0xAA || answer.bytes[1] != 0x55) __builtin_trap();
        if (answer.Len() > bus::kMaxAnswerLen || answer.received != answer.Len() + 3) __builtin_trap();
        if (answer.Len() >= 2 && !bus::AnswerFitsRequest(request, answer.bytes[3], answer.bytes[4]))
            __builtin_trap();
    } else if (result != bus::kResultNoReply && result != bus::kResultFragmentary) {
        __builtin_trap();
    }
    // What the line still holds belongs to no later input.
    line.port.waitForReadyRead(0);
    line.port.readAll();
    return 0;
}

} // namespace serial_answer_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    return serial_answer_fuzz::Run(input, size, serial_answer_fuzz::kFuzzPhaseMs);
}
#endif
