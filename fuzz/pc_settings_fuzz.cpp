// Feeds one input as each of the three workstation files: trimvo_pc.cfg, the
// norm file and the norm's channel table. Every field must stay terminated and
// every count inside its table.
#include "project/channel_table.h"
#include "project/pc_settings.h"
#include "project/project_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>

namespace pc_settings_fuzz {

// In memory where the system offers it: the files are written for every input.
QString Template() {
    const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable()
               ? shm + QStringLiteral("/settings-fuzz-XXXXXX")
               : QDir::tempPath() + QStringLiteral("/settings-fuzz-XXXXXX");
}

const QString& Directory() {
    static QTemporaryDir dir(Template());
    static const QString path = dir.path();
    return path;
}

void Put(const char* name, const uint8_t* data, size_t size) {
    QFile file(QDir(Directory()).filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::WriteOnly)) __builtin_trap();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
}

template <size_t N> void CheckTerminated(const char (&field)[N]) {
    if (!std::memchr(field, 0, N)) __builtin_trap();
}

inline int Run(const uint8_t* data, size_t size) {
    using namespace project;
    programDirectory = Directory();

    Put("trimvo_pc.cfg", data, size);
    std::memcpy(interfaceName, "COM1\0", sizeof interfaceName);
    recentProjects = {};
    if (ReadPcSettings() != 1) __builtin_trap();
    CheckTerminated(interfaceName);
    // What the writer writes: at most kMaxRecentPathLength characters, no line break.
    for (const QString& path : recentProjects) {
        if (path.size() > kMaxRecentPathLength || path.contains(u'\n') || path.contains(u'\r'))
            __builtin_trap();
    }

    Put("NORM_TV.CFG", data, size);
    ReadTvNorm();
    CheckTerminated(tvNormRunning);

    std::strcpy(tvNormRunning, kDefaultTvNorm);
    Put("Norm B,G.TVN", data, size);
    LoadChannelTable(false);
    if (channelRowCount < 1 || channelRowCount >= kChannelTableSize) __builtin_trap();
    for (const ChannelTableRow& row : channelTable) {
        CheckTerminated(row.label);
        CheckTerminated(row.label2);
        CheckTerminated(row.visionText);
        CheckTerminated(row.centreText);
    }
    return 0;
}

} // namespace pc_settings_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pc_settings_fuzz::Run(data, size);
}
#endif
