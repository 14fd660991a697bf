// Replays the parameter-stream parse corpus (hostile messages written by hand
// or found by the fuzzer) under the sanitizers of the test build.
// Renamed: the answer corpus test brings the other entry point into this binary.
#define LLVMFuzzerTestOneInput TlvParseFuzzOneInput
#include "fuzz/tlv_parse_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#include "tests/link/link_fixture.h"

TEST(TlvParseCorpus, ReplaysWithoutFault) {
    link_test::ReplayCorpus("tlv_parse", TlvParseFuzzOneInput);
}
