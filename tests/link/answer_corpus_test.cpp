// Replays the answer-check fuzz corpus (hostile answers found or written by
// hand) under the sanitizers of the test build.
#include "fuzz/answer_check_fuzz.cpp"
#include "tests/link/link_fixture.h"

TEST(AnswerCorpus, ReplaysWithoutFault) {
    link_test::ReplayCorpus("answer_check", LLVMFuzzerTestOneInput);
}
