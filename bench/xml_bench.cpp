// The card document of a full four-decoder card: written as the project file
// keeps it (every decoder, input, modulator and CAM section) and read back
// section by section, per second.
#include "link/card_xml.h"
#include "tests/link/xml_card_fixture.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int kSections[] = {bus::kXmlDecoder, bus::kXmlInput, bus::kXmlModulator, bus::kXmlCam};

// Every call gets the length reached so far and returns the new one, so the loop order is the
// order of the text. The last argument is true for one call of the sixteen, the fourth CAM
// section, which is the final one written.
int WriteWholeCard(std::vector<char>& doc) {
    int length = 0;
    for (int section : kSections)
        for (int k = 0; k < 4; ++k)
            length = bus::WriteCardXml(0, 0, true, section, k, doc.data(), length,
                                       section == bus::kXmlCam && k == 3);
    return length;
}

void BM_XmlWriteAndReadFullDecoderCard(benchmark::State& state) {
    project::ResetProject();
    xml_fixture::FillDecoderCard(0, 0, 0xCB);
    std::vector<char> doc(bus::kXmlTransferCapacity);
    int bytes = 0;
    for (auto _ : state) {
        // The text is written anew from position 0 in each iteration; `text` only points into
        // `doc`, so it has to be read before the next write.
        const int length = WriteWholeCard(doc);
        const std::string_view text(doc.data(), std::size_t(length));
        // Twelve sections are read back; the CAM sections are written but not read, so the time
        // measured covers sixteen writes and twelve reads.
        for (int section : {bus::kXmlModulator, bus::kXmlInput, bus::kXmlDecoder})
            for (int k = 0; k < 4; ++k)
                bus::ReadCardXml(0, 0, true, section, k, text);
        bytes = length;
    }
    state.counters["document_bytes"] = bytes;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XmlWriteAndReadFullDecoderCard)->Unit(benchmark::kMicrosecond);

void BM_XmlWriteFullDecoderCard(benchmark::State& state) {
    project::ResetProject();
    xml_fixture::FillDecoderCard(0, 0, 0xCB);
    std::vector<char> doc(bus::kXmlTransferCapacity);
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteWholeCard(doc));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XmlWriteFullDecoderCard)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
