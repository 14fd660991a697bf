// Archive and import of a 20-unit project with its databases, beside zip and
// unzip of the same files (when those programs are installed).
#include "platform/codepage.h"
#include "project/project_archive.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace project;

namespace {

// Each call of a benchmark function builds its own set in a new temporary directory and resets the
// global project, outside the timed loop. The directory and all files in it go away with this
// object.
struct Files {
    QTemporaryDir dir;
    QStringList paths;
    Files() {
        const QString program = dir.filePath(QStringLiteral("prog"));
        // QFile does not create missing directories, so both levels must exist before the first
        // write.
        QDir().mkpath(program + QStringLiteral("/Satelliten"));
        programDirectory = program;
        ResetProject();
        projectPath = program + QStringLiteral("/Anlage.w16");
        Header().unitCount = 20;
        // One random letter every 97 bytes, so a 250000-byte database holds 2578 letters. Contents
        // differ from run to run, sizes do not.
        const auto write = [](const QString& path, qsizetype size) {
            QByteArray bytes(size, '\0');
            // Records: mostly zeros with text here and there, as project files are.
            for (qsizetype i = 0; i < size; i += 97)
                bytes[i] = char('A' + QRandomGenerator::global()->bounded(26));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        };
        // 472400 bytes; together with the other files the set comes to about 5.9 MB, most of it in
        // the 20 satellite databases.
        write(projectPath, 20 * 13620 + 200000);
        write(program + QStringLiteral("/trimvo_pc.cfg"), 2000);
        write(program + QStringLiteral("/Satelliten/lcn_database.dat"), 400000);
        for (int u = 0; u < 20; ++u) {
            // The name entered in the unit's first input equals the base name of its database
            // file, Sat0 to Sat19.
            const QByteArray name = "Sat" + QByteArray::number(u);
            platform::SetFieldText(Unit(u).satInputs[0].satelliteName,
                                   sizeof Unit(u).satInputs[0].satelliteName, name);
            write(program + QStringLiteral("/Satelliten/") + QString::fromLatin1(name) +
                      QStringLiteral(".sat"),
                  250000); // within what an archive may hold of a database
        }
        // Must stay last: the call takes no arguments, so it can only go by the project globals
        // and the files set up above.
        paths = ProjectArchiveFiles();
    }
};

void BM_ArchiveProject(benchmark::State& state) {
    Files files;
    const QString zip = files.dir.filePath(QStringLiteral("a.zip"));
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteProjectArchive(zip, files.paths));
}
BENCHMARK(BM_ArchiveProject)->Unit(benchmark::kMillisecond);

// The archive is written once before the loop, so only the import is timed; each iteration imports
// into the same directory.
void BM_ImportProjectArchive(benchmark::State& state) {
    Files files;
    const QString zip = files.dir.filePath(QStringLiteral("a.zip"));
    WriteProjectArchive(zip, files.paths);
    const QString import = files.dir.filePath(QStringLiteral("prog/BC_Import"));
    for (auto _ : state)
        benchmark::DoNotOptimize(ImportProjectArchive(zip, import));
}
BENCHMARK(BM_ImportProjectArchive)->Unit(benchmark::kMillisecond);

// The work happens in a child process, so wall time is the figure to compare; the CPU time covers
// only this process.
void BM_ZipTool(benchmark::State& state) {
    Files files;
    const QString zip = files.dir.filePath(QStringLiteral("z.zip"));
    for (auto _ : state) {
        // zip updates an archive that already exists, so without the removal later iterations
        // would measure an update instead of a fresh archive.
        QFile::remove(zip);
        // execute returns -2 when the program cannot be started, which is how a missing zip ends
        // up in this branch.
        if (QProcess::execute(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), zip} + files.paths) !=
            0) {
            state.SkipWithError("zip is not installed");
            break;
        }
    }
}
BENCHMARK(BM_ZipTool)->Unit(benchmark::kMillisecond);

void BM_UnzipTool(benchmark::State& state) {
    Files files;
    const QString zip = files.dir.filePath(QStringLiteral("z.zip"));
    QProcess::execute(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), zip} + files.paths);
    const QString out = files.dir.filePath(QStringLiteral("out"));
    for (auto _ : state) {
        // The o overwrites without asking; otherwise the second iteration would stop at a prompt
        // for files the first one left. The j drops stored paths, so everything lands directly in
        // out.
        if (QProcess::execute(QStringLiteral("unzip"),
                              {QStringLiteral("-qoj"), zip, QStringLiteral("-d"), out}) != 0) {
            state.SkipWithError("unzip is not installed");
            break;
        }
    }
}
BENCHMARK(BM_UnzipTool)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
