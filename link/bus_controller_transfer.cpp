#include "link/bus_controller_transfer.h"

#include "link/tcp_session.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/import_folder.h"
#include "project/project_archive.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <vector>

project::ProjectFileInfo projectFileInfo;

namespace {

using platform::ResolveCaseInsensitive;

const QString kFileInfoName = QStringLiteral("zl4_fileinfo.dat");
const QString kLcnDatabase = QStringLiteral("lcn_database.dat");
constexpr int kExport = 1;

bool Readable(const QString& path) {
    QFile file;
    return platform::OpenRegularFile(path, file);
}

void Warn(const QString& text) {
    platform::MessageBox(text, QString(), platform::MB_OK | platform::MB_ICONWARNING);
}

// The fetched file that could not be put in place: the first with a folder at
// its name (through links) or a file there that may not be written; else,
// when nothing there shows which, the folder they go to.
QString UnsavedFile(const std::vector<std::pair<QString, QByteArray>>& files, const QString& folder) {
    for (const auto& file : files) {
        const QFileInfo target(file.first);
        if (target.isDir() || (target.exists() && !target.isWritable())) return file.first;
    }
    return folder;
}

} // namespace

int SendProjectToBusController(const std::function<void(int)>& progress) {
    using namespace project;
    projectFileInfo = {};
    const QString name = QFileInfo(projectPath).fileName();
    if (name.isEmpty()) {
        platform::MessageBox(
            QStringLiteral("Dateiname ungültig!\n\nBitte geben Sie einen gültigen Dateinamen ein!"));
        return 1;
    }
    if (name.size() > 50) {
        platform::MessageBox(QStringLiteral("Dateiname zu lang! Max. 50 Zeichen erlaubt!"));
        return 1;
    }
    projectFileInfo.projectFileName = name;
    projectFileInfo.satelliteNames = ProjectSatelliteNames();

    // Listed under the name the project gives it, so that it goes as the
    // project's own sidecar (kind 3) however it is spelled on disk.
    if (Readable(LcnSidecarPath(projectPath))) projectFileInfo.fileNames << LcnSidecarName(projectPath);
    const QString satelliteBase = importedSatDatabaseActive
                                      ? ResolveCaseInsensitive(programDirectory, QStringLiteral("BC_Import"))
                                      : programDirectory;
    if (Readable(ResolveCaseInsensitive(ResolveCaseInsensitive(satelliteBase, QStringLiteral("Satelliten")),
                                        kLcnDatabase)))
        projectFileInfo.fileNames << kLcnDatabase;
    const QString norm = PlainNameField(Header().tvNormName, sizeof Header().tvNormName);
    if (!norm.isEmpty() && Readable(ResolveCaseInsensitive(programDirectory, norm + QStringLiteral(".tvn"))))
        projectFileInfo.fileNames << norm + QStringLiteral(".tvn");

    const QString infoPath = QDir(programDirectory).filePath(kFileInfoName);
    const platform::WriteResult written = platform::WriteFileAtomically(infoPath, projectFileInfo.ToBytes());
    if (!written) {
        if (!written.Reported())
            Warn(QStringLiteral("The info file to be exported cannot be created!\n\n (%1)")
                     .arg(QDir::toNativeSeparators(infoPath)));
        return 1;
    }
    projectIdCheckArmed = 0;

    auto step = [&](int position) {
        if (progress) progress(position);
    };
    step(40);
    int r = bus::TransferFileWithBusController(kExport, 0, kFileInfoName, false);
    if (r) return r;
    step(50);
    r = bus::TransferFileWithBusController(kExport, 2, name, false);
    if (r) return r;
    for (const QString& satellite : projectFileInfo.satelliteNames) {
        step(-1);
        r = bus::TransferFileWithBusController(kExport, 1, satellite + QStringLiteral(".sat"), false);
        if (r) return r;
    }
    for (const QString& file : projectFileInfo.fileNames) {
        step(-1);
        const int kind = file == kLcnDatabase ? 1 : file.endsWith(QLatin1String("lcn")) ? 3 : 0;
        r = bus::TransferFileWithBusController(kExport, kind, file, false);
        if (r) return r;
    }
    lastBusActivityTick = platform::TickCount();
    return 0;
}

int FetchProjectFromBusController(QString* projectFile) {
    using namespace project;
    projectFileInfo = {};
    // What came, put in place only once every file of the project has come
    // whole: a fetch that fails leaves BC_Import as it was. Until then every
    // file is held, each no larger than an archive holds a file of its kind.
    std::vector<std::pair<QString, QByteArray>> fetched;
    auto fetch = [&fetched](int kind, const QString& name, bool quiet, ArchivedFile sort) {
        QString path;
        QByteArray bytes;
        const int r =
            bus::FetchFileFromBusController(kind, name, quiet, MaxArchivedFileSize(sort), &path, &bytes);
        if (r != 0) return r;
        // A name given twice is one file, written last with what came last.
        const auto same = std::find_if(fetched.begin(), fetched.end(), [&path](const auto& file) {
            return file.first.compare(path, Qt::CaseInsensitive) == 0;
        });
        if (same != fetched.end())
            same->second = std::move(bytes);
        else
            fetched.emplace_back(path, std::move(bytes));
        return 0;
    };

    // Quiet: a controller without a file list holds no project, and says so once.
    int r = fetch(0, kFileInfoName, true, ArchivedFile::Other);
    if (r == bus::kResultFileError || r == bus::kResultNothingToImport) {
        Warn(QStringLiteral("There are no project data on the ZL 4 present!"));
        bus::sessionCloseRequest = 1;
        return bus::kResultFileError;
    }
    if (r) return r;

    ProjectFileInfo info;
    if (!ProjectFileInfo::FromBytes(fetched.front().second.left(ProjectFileInfo::kSize), &info)) {
        // Names that are no plain file names never become local paths.
        Warn(QStringLiteral("File to be imported cannot be opened!\n\n (%1)")
                 .arg(QDir::toNativeSeparators(fetched.front().first)));
        return 1;
    }
    projectFileInfo = info;

    // The project file must arrive; the files beside it may be missing.
    r = fetch(0, projectFileInfo.projectFileName, false, ArchivedFile::Project);
    if (r) return r;
    const QString project = fetched.back().first;
    auto optional = [](int result) { return result == bus::kResultNothingToImport ? 0 : result; };
    for (const QString& satellite : projectFileInfo.satelliteNames) {
        r = optional(fetch(1, satellite + QStringLiteral(".sat"), false, ArchivedFile::SatelliteDatabase));
        if (r) return r;
    }
    for (const QString& file : projectFileInfo.fileNames) {
        r = optional(fetch(file == kLcnDatabase ? 1 : 0, file, false, ArchivedFile::Other));
        if (r) return r;
    }
    const platform::WriteResult written = ReplaceImportFiles(fetched, platform::LinkTarget::WriteThrough);
    if (!written) {
        if (!written.Reported()) bus::ReportImportNotSaved(UnsavedFile(fetched, QFileInfo(project).path()));
        return 1;
    }
    MakeImportFolder(QStringLiteral("Satelliten"));
    if (projectFile) *projectFile = project;
    return 0;
}
