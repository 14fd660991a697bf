// Replays the corpora of the DOM parser and card reader fuzz targets (hostile
// documents found or written by hand) under the sanitizers of the test build.
#define TRIMVO_FUZZ_REPLAY
#include "fuzz/card_xml_fuzz.cpp"
#include "fuzz/xml_dom_fuzz.cpp"

#include "tests/link/link_fixture.h"

#include <gtest/gtest.h>

namespace {

using link_test::ReplayCorpus;

TEST(XmlCorpus, DomParserReplaysWithoutFault) {
    ReplayCorpus("xml_dom", xml_dom_fuzz::Run);
}

TEST(XmlCorpus, CardReaderReplaysWithoutFault) {
    ReplayCorpus("card_xml", card_xml_fuzz::Run);
}

} // namespace
