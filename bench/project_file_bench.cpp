// Save and load of a project of 1, 5, 10 and 20 base units (every slot filled,
// splitters and identification records) beside copying a file of the same
// size.
#include "link/card_section_codec.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/extended_sections.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace project;

namespace {

// Parameter tables and documents of realistic size for the extended cards.
class SizedCodec : public ExtendedSectionCodec {
public:
    bool BuildTlvTables(int, int, QByteArray& message) override {
        message = QByteArray("\x03\x00\x0F\xA0", 4) + QByteArray(4000, '\x21');
        return true;
    }
    bool ParseTlvTables(int, int, const QByteArray& message) override { return message.size() == 4004; }
    bool BuildXmlDocument(int, int, QByteArray& document) override {
        document = QByteArray(8000, 'x');
        return true;
    }
};

void FillProject(int units) {
    ResetProject();
    Header().unitCount = units;
    Header().splitterCount = kMaxSplitters;
    platform::SetFieldText(Header().customerName1, "Stadtwerke");
    static const uint8_t kTypes[kSlotsPerUnit] = {0x57, 0xF9, 0xC6, 0x6E, 0x90, 0xCA, 0x30, 0xD0};
    for (int u = 0; u < units; ++u) {
        Header().busAddress[u] = uint8_t(u + 1);
        for (auto& input : Unit(u).satInputs)
            platform::SetFieldText(input.satelliteName, "Astra 19.2");
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            CardRecord& card = Card(u, s);
            std::memset(card.bytes() + 27, 0x5A, sizeof card - 27);
            card.cardType = kTypes[s];
            platform::SetFieldText(card.programNameA, "Das Erste HD");
            Extended(u, s).header[0] = 1;
            Extended(u, s).camInfo[0] = 1;
            g_project.unitIdent[u].cards[s].cardType = kTypes[s];
        }
    }
    for (int i = 0; i < kMaxSplitters; ++i)
        g_project.splitters[i].busAddress = uint8_t(31 + i);
}

// Every extended record of the project before was used: its header, CAM
// information and the first part of its parameter tables hold data.
void UseEveryExtendedRecord() {
    for (int u = 0; u < kMaxUnits; ++u) {
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            ExtendedCardRecord& record = Extended(u, s);
            std::memset(record.header, 0x11, sizeof record.header);
            std::memset(record.tables, 0x22, 16 * 1024);
            std::memset(record.camInfo, 0x33, sizeof record.camInfo);
        }
    }
}

// The project of the benchmark's unit count, saved once with fixed messages
// (the file the load reads and the copy copies).
struct Setup {
    Setup() {
        platform::SetMessageBoxHandler(
            [](const platform::MessageBoxRequest& r) { return platform::DefaultAnswer(r.flags); });
    }
    void For(int units) {
        SetExtendedSectionCodec(&codec);
        if (units == filledUnits) return;
        FillProject(units);
        filledUnits = units;
        projectPath = dir.filePath(QStringLiteral("full.w16"));
        SaveProjectFile();
        size = QFile(projectPath).size();
        QFile::remove(dir.filePath(QStringLiteral("source.bin")));
        QFile::copy(projectPath, dir.filePath(QStringLiteral("source.bin")));
        // Filling started from a fresh project, whose area has no pages yet:
        // one load after a project that used every record maps what every
        // later load reads, as in a running program.
        UseEveryExtendedRecord();
        LoadProjectFile(projectPath);
    }
    SizedCodec codec;
    QTemporaryDir dir;
    int filledUnits = -1;
    qint64 size = 0;
};

Setup& TheSetup(const benchmark::State& state) {
    static Setup setup;
    setup.For(int(state.range(0)));
    return setup;
}

void UnitCounts(benchmark::internal::Benchmark* b) {
    b->ArgName("units")->Arg(1)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
}

void BM_SaveProject(benchmark::State& state) {
    Setup& s = TheSetup(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveProjectFile());
    state.SetBytesProcessed(state.iterations() * s.size);
}
BENCHMARK(BM_SaveProject)->Apply(UnitCounts);

// The same save through the card dialects the program installs: each card's
// parameter message and document are built from its records and read back.
void BM_SaveProjectThroughTheCardDialects(benchmark::State& state) {
    Setup& s = TheSetup(state);
    bus::CardSectionCodec dialects;
    SetExtendedSectionCodec(&dialects);
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveProjectFile());
    SetExtendedSectionCodec(&s.codec);
    state.SetBytesProcessed(state.iterations() * s.size);
}
BENCHMARK(BM_SaveProjectThroughTheCardDialects)->Apply(UnitCounts);

// The same, each save as the first after every decoder card's document
// changed: no document has been read before.
void BM_SaveProjectThroughTheCardDialectsEveryDocumentNew(benchmark::State& state) {
    Setup& s = TheSetup(state);
    bus::CardSectionCodec dialects;
    SetExtendedSectionCodec(&dialects);
    for (auto _ : state) {
        state.PauseTiming();
        dialects.ProjectCleared();
        state.ResumeTiming();
        benchmark::DoNotOptimize(SaveProjectFile());
    }
    SetExtendedSectionCodec(&s.codec);
    state.SetBytesProcessed(state.iterations() * s.size);
}
BENCHMARK(BM_SaveProjectThroughTheCardDialectsEveryDocumentNew)->Apply(UnitCounts);

void BM_LoadProject(benchmark::State& state) {
    Setup& s = TheSetup(state);
    const QString path = s.dir.filePath(QStringLiteral("full.w16"));
    for (auto _ : state) {
        state.PauseTiming();
        UseEveryExtendedRecord();
        state.ResumeTiming();
        benchmark::DoNotOptimize(LoadProjectFile(path));
    }
    state.SetBytesProcessed(state.iterations() * s.size);
}
BENCHMARK(BM_LoadProject)->Apply(UnitCounts);

void BM_CopyFileOfTheSameSize(benchmark::State& state) {
    Setup& s = TheSetup(state);
    const QString source = s.dir.filePath(QStringLiteral("source.bin"));
    const QString target = s.dir.filePath(QStringLiteral("copy.bin"));
    for (auto _ : state) {
        QFile::remove(target);
        benchmark::DoNotOptimize(QFile::copy(source, target));
    }
    state.SetBytesProcessed(state.iterations() * s.size);
}
BENCHMARK(BM_CopyFileOfTheSameSize)->Apply(UnitCounts);

} // namespace

BENCHMARK_MAIN();
