#include "link/serial_answer.h"

#include "link/device_wait.h"
#include "platform/clock.h"
#include "platform/keys.h"

#include <QCoreApplication>
#include <QSerialPort>

namespace bus {

bool PollReadable(QSerialPort& port) {
    if (port.bytesAvailable() > 0) return true;
    if (!QCoreApplication::instance()) port.waitForReadyRead(0);
    return port.bytesAvailable() > 0;
}

namespace {

enum class ByteRead { Ok, TimedOut };

ByteRead readByte(QSerialPort& port, const DeviceClock& clock, bool breakOnQ, uint8_t& byte) {
    bool quit = false;
    const bool ready = WaitUntil(clock, [&] {
        if (breakOnQ && platform::IsKeyHeld(platform::HeldKey::Q)) {
            quit = true;
            return true;
        }
        return PollReadable(port);
    });
    if (!ready || quit) return ByteRead::TimedOut;
    char c = 0;
    port.getChar(&c);
    byte = uint8_t(c);
    return ByteRead::Ok;
}

} // namespace

int ReceiveAnswer(QSerialPort& port, const Telegram& request, AnswerTelegram& answer,
                  const AnswerWaits& waits) {
    uint8_t* a = answer.bytes;
    answer.received = 0;
    // One deadline for the whole hunt of the start bytes, counted from the
    // request just sent: noise that keeps offering 0xAA cannot hold it open,
    // and answers that belong to another request are skipped within it.
    const DeviceClock hunt(waits.phaseMs);
    DeviceClock clock(waits.phaseMs);

    // Past the hunt's time the line is looked at once more for what came
    // while the thread was kept from running; then only bytes already taken
    // in are read, so a line that never falls silent ends here.
    bool lookedLate = false;
    for (;;) {
        // Hunt for AA 55; a second AA is taken as the start, anything else
        // restarts the hunt.
        bool haveStart = false;
        for (;;) {
            uint8_t b = 0;
            if (hunt.Expired() && port.bytesAvailable() == 0) {
                if (lookedLate || !platform::PumpPendingEvents([&] { return PollReadable(port); }))
                    return kResultNoReply;
                lookedLate = true;
            }
            // Q is heard only while the first 0xAA is awaited.
            if (readByte(port, hunt, waits.breakOnQKey && !haveStart, b) != ByteRead::Ok)
                return kResultNoReply;
            if (!haveStart) {
                if (b == 0xAA) {
                    a[0] = b;
                    haveStart = true;
                }
                continue;
            }
            if (b == 0x55) {
                a[1] = b;
                break;
            }
            if (b == 0xAA) continue;
            a[0] = a[1] = 0;
            haveStart = false;
        }

        clock.Restart(waits.phaseMs);
        uint8_t len = 0;
        if (readByte(port, clock, false, len) != ByteRead::Ok) return kResultNoReply;
        if (len > kMaxAnswerLen) len = kMaxAnswerLen;
        a[2] = len;

        // The body is taken only when exactly LEN bytes are waiting. An
        // answer from another address or to another command is dropped
        // whole once it is there, and the hunt goes on.
        const auto foreign = [&] {
            if (len < 2 || port.bytesAvailable() < len) return false;
            const QByteArray head = port.peek(2);
            return head.size() == 2 && !AnswerFitsRequest(request, uint8_t(head[0]), uint8_t(head[1]));
        };
        clock.Restart(waits.phaseMs + waits.bodyExtraMs);
        const bool complete = WaitUntil(clock, [&] {
            PollReadable(port);
            return port.bytesAvailable() == len || foreign();
        });
        if (!complete) return kResultFragmentary;
        if (foreign()) {
            port.read(len);
            a[0] = a[1] = a[2] = 0;
            continue;
        }
        if (port.read(reinterpret_cast<char*>(a + 3), len) != len) return kResultFragmentary;
        answer.received = len + 3;
        return kResultOk;
    }
}

} // namespace bus
