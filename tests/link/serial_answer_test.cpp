// Collecting an answer when the program's thread was kept from running for
// the whole wait (a loaded machine): the answer the device sent meanwhile
// lies on the line, not yet taken in by the port, when the wait looks at its
// clock. A wait limit of 0 ms stands for that moment: what is on the line
// counts, and only a line that holds nothing is silent.
#include "tests/link/link_fixture.h"

#include "link/serial_answer.h"
#include "link/telegram.h"

#include <QSerialPort>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using link_test::Answer;
using link_test::Bytes;

namespace {

TEST(SerialAnswerTest, WhatCameWhileTheThreadWaitedForItsTurnCounts) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    QSerialPort port(QString::fromLocal8Bit(::ptsname(master)));
    ASSERT_TRUE(port.open(QIODevice::ReadWrite));
    bus::Telegram request;
    ASSERT_TRUE(bus::BuildRequest(request, 0x42, 0, 0, nullptr, 1));

    const Bytes answer = Answer(1, 0x42, 0, {0x21, 0x40});
    const struct {
        const char* name;
        Bytes line;
        int result;
    } cases[] = {
        {"the answer", answer, bus::kResultOk},
        {"noise, then the answer",
         [&] {
             Bytes b{0x13, 0xAA, 0x07};
             b.insert(b.end(), answer.begin(), answer.end());
             return b;
         }(),
         bus::kResultOk},
        {"a cut answer", Bytes(answer.begin(), answer.end() - 2), bus::kResultFragmentary},
        {"nothing", {}, bus::kResultNoReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port.clear();
        if (!c.line.empty()) {
            ASSERT_EQ(::write(master, c.line.data(), c.line.size()), ssize_t(c.line.size()));
        }
        bus::AnswerTelegram got{};
        EXPECT_EQ(bus::ReceiveAnswer(port, request, got, {0, 0, false}), c.result);
        if (c.result == bus::kResultOk) {
            EXPECT_EQ(Bytes(got.bytes, got.bytes + got.received), answer);
        }
    }
    port.close();
    ::close(master);
}

} // namespace
