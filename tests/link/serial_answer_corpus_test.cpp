// Replays the serial-answer fuzz corpus (line noise, foreign answers, lengths
// beyond the longest answer, cut bodies) through a pseudo-terminal under the
// sanitizers of the test build.
#define TRIMVO_FUZZ_REPLAY
#include "fuzz/serial_answer_fuzz.cpp"
#include "tests/link/link_fixture.h"

TEST(SerialAnswerCorpus, ReplaysWithoutFault) {
    link_test::ReplayCorpus("serial_answer", [](const uint8_t* input, size_t size) {
        return serial_answer_fuzz::Run(input, size);
    });
}
