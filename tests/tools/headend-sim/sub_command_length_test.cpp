// A simulated card answers a sub-command only in the length its frame has:
// the same sub-command one data byte longer or shorter gets no answer, as a
// card may give none. Requests and answers worked out by hand.
#include "tests/tools/headend-sim/pty_fixture.h"

namespace {

const char* kTunedCards = R"(
unit 3 model=0x6005
  card 1 type=0x69
  card 2 type=0x70
)";

using SubCommandLengthTest = PtyFixture;

TEST_F(SubCommandLengthTest, WrongLengthGetsNoAnswer) {
    Start(kTunedCards);
    // Each wrong frame is followed by the right one twice: only their two
    // answers come.
    const struct {
        const char* what;
        const char* wrong;
        const char* right;
        const char* answer;
    } cases[] = {
        // DVB-T-to-PAL card: the number of subtitles is asked with 01 0B
        // (none on air: 0), not with a data byte.
        {"0x0B", "55 AA 08 03 E7 0E 01 02 0B 00 F2", "55 AA 07 03 E7 0F 01 01 0B F3",
         "AA 55 09 03 E7 00 01 02 0B 00 00 FF"},
        // QAM card: NIT settings 05 35 (options, count, PID high, low), not
        // five bytes.
        {"0x35", "55 AA 0C 03 E7 0A 02 06 35 01 02 00 10 00 B0", "55 AA 0B 03 E7 0B 02 05 35 01 02 00 10 B1",
         "AA 55 07 03 E7 00 02 00 35 D8"},
        // Its reads carry no data.
        {"0x36", "55 AA 08 03 E7 0E 02 02 36 00 C6", "55 AA 07 03 E7 0F 02 01 36 C7",
         "AA 55 0B 03 E7 00 02 04 36 01 02 00 10 BC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray answer = Bytes(c.answer);
        EXPECT_EQ(Exchange(Bytes(c.wrong) + Bytes(c.right) + Bytes(c.right), 2 * int(answer.size())),
                  answer + answer);
    }
}

} // namespace
