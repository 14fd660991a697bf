// Read and write of a full satellite database (120 analog programs, 150
// digital ones) beside copying a file of the same size.
#include "platform/codepage.h"
#include "project/sat_database.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace project;

namespace {

// Fills a set of satellite tables to capacity once, saves it as a file, and times reading it,
// writing it and copying a file of equal length. TheSetup builds the shared data on its first
// call, whichever benchmark makes it, so filling the tables stays outside the timed loops. The
// reader decodes into tables of its own and the writer saves the unchanged shared ones, so the
// file keeps the size taken at setup and the three byte rates can be compared.
struct Setup {
    Setup() {
        tables->clear();
        for (int i = 0; i < kSatAnalogPrograms; ++i) {
            AnalogSatProgram& p = tables->analog[i];
            platform::SetFieldText(p.name, QStringLiteral("Analog Program %1").arg(i));
            // Indexing the literal cycles through its four letters: program 5 gives index 1, which
            // is 'v'.
            p.polarisation = "hvHV"[i % 4];
            platform::SetFieldText(p.frequency, "11954");
            platform::SetFieldText(p.soundCarrier1, "7,020");
            platform::SetFieldText(p.soundCarrier2, "7,200");
            p.audioMode = 'S';
            p.audioBandwidth = '2';
            p.deemphasis = 'J';
        }
        for (int i = 0; i < kSatDigitalPrograms; ++i) {
            DigitalSatProgram& p = tables->digital[i];
            platform::SetFieldText(p.name, QStringLiteral("Transponder %1").arg(i));
            for (int k = 0; k < kSatStreams; ++k)
                platform::SetFieldText(p.streams[k], QStringLiteral("Program %1 / %2").arg(i).arg(k));
            p.polarisation = "hvHV"[i % 4];
            platform::SetFieldText(p.frequency, "12188");
            platform::SetFieldText(p.symbolRate, "27500");
            // Every third transponder, starting at 0, gets "auto" and standard '2'; transponders 1
            // and 2 get "3/4" and '0'.
            platform::SetFieldText(p.codeRate, i % 3 ? "3/4" : "auto");
            platform::SetFieldText(p.tsId, "1025");
            platform::SetFieldText(p.onId, "1");
            p.standard = i % 3 ? '0' : '2';
        }
        path = dir.filePath(QStringLiteral("Full.sat"));
        WriteSatDatabase(path, *tables);
        size = QFile(path).size();
        // A separate copy serves as the source, so the copy benchmark does not depend on the file
        // that the write benchmark keeps rewriting.
        QFile::copy(path, dir.filePath(QStringLiteral("source.bin")));
    }
    std::unique_ptr<SatDatabaseTables> tables = std::make_unique<SatDatabaseTables>();
    QTemporaryDir dir;
    QString path;
    qint64 size = 0;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_ReadSatDatabase(benchmark::State& state) {
    Setup& s = TheSetup();
    auto tables = std::make_unique<SatDatabaseTables>();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadSatDatabase(s.path, *tables));
    state.SetBytesProcessed(state.iterations() * s.size);
}
BENCHMARK(BM_ReadSatDatabase)->Unit(benchmark::kMicrosecond);

void BM_WriteSatDatabase(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteSatDatabase(s.path, *s.tables));
    state.SetBytesProcessed(state.iterations() * s.size);
}
BENCHMARK(BM_WriteSatDatabase)->Unit(benchmark::kMicrosecond);

void BM_CopyFileOfTheSameSize(benchmark::State& state) {
    Setup& s = TheSetup();
    const QString source = s.dir.filePath(QStringLiteral("source.bin"));
    const QString target = s.dir.filePath(QStringLiteral("copy.bin"));
    for (auto _ : state) {
        // QFile::copy refuses to overwrite an existing file, so the target has to go first; the
        // removal is therefore part of the measured time.
        QFile::remove(target);
        benchmark::DoNotOptimize(QFile::copy(source, target));
    }
    state.SetBytesProcessed(state.iterations() * s.size);
}
BENCHMARK(BM_CopyFileOfTheSameSize)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
