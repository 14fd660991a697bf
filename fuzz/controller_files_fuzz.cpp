// Feeds one input as each of the two files the bus controller hands over: the
// project's file list (zl4_fileinfo.dat) and the replacement list
// (replace_status.txt). A list that is taken may only name plain files; the
// replacement list may touch no record outside the project.
#include "platform/files.h"
#include "project/project_file_info.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/replacements.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>

namespace {

// A folder in memory where the system has one, made once with its import
// folder: each input costs one write there, not a disk's.
const QString& ControllerFilesDirectory() {
    static QTemporaryDir dir =
        QFileInfo(QStringLiteral("/dev/shm")).isDir() && QFileInfo(QStringLiteral("/dev/shm")).isWritable()
            ? QTemporaryDir(QStringLiteral("/dev/shm/controller-files-fuzz-XXXXXX"))
            : QTemporaryDir();
    static const QString path = [] {
        QDir().mkpath(dir.path() + QStringLiteral("/BC_Import/tmp"));
        return dir.path();
    }();
    return path;
}

void CheckNames(const project::ProjectFileInfo& info) {
    if (!platform::IsPlainFileName(info.projectFileName) || info.projectFileName.size() > 51)
        __builtin_trap();
    if (info.satelliteNames.size() > 30 || info.fileNames.size() > 10) __builtin_trap();
    for (const QString& name : info.satelliteNames + info.fileNames)
        if (!platform::IsPlainFileName(name) || name.size() > 50) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace project;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ProjectFileInfo info;
    if (ProjectFileInfo::FromBytes(bytes, &info)) CheckNames(info);

    programDirectory = ControllerFilesDirectory();
    QFile list(programDirectory + QStringLiteral("/BC_Import/tmp/replace_status.txt"));
    if (!list.open(QIODevice::WriteOnly)) __builtin_trap();
    list.write(bytes);
    list.close();
    Header().unitCount = 2;
    Header().busAddress[0] = 1;
    Header().busAddress[1] = 2;
    replacementsApplied = 0;
    ApplyReplaceStatusFile();
    if (!replacementsApplied) __builtin_trap();
    RevertReplacements();
    return 0;
}
