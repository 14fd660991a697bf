// Feeds one input to the readers of the small files and texts the program
// takes from outside at start and on open. The first byte chooses: 0 the
// project's LCN table, 1 Karten.cfg, 2 the remote-start file, 3 the command
// line (arguments separated by zero bytes). Every field must stay terminated
// and every count inside its table; the LCN table's mode is the editor's.
#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/card_settings.h"
#include "project/command_line.h"
#include "project/lcn_files.h"
#include "project/project_file_info.h"
#include "project/project_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>

namespace workstation_files_fuzz {

inline const QString& Directory() {
    static QTemporaryDir dir = QFileInfo(QStringLiteral("/dev/shm")).isDir()
                                   ? QTemporaryDir(QStringLiteral("/dev/shm/workstation-fuzz-XXXXXX"))
                                   : QTemporaryDir();
    static const QString path = dir.path();
    return path;
}

inline QString Put(const char* name, const uint8_t* data, size_t size) {
    const QString path = QDir(Directory()).filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) __builtin_trap();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

template <size_t N> void CheckTerminated(const char (&field)[N]) {
    if (!std::memchr(field, 0, N)) __builtin_trap();
}

inline int Run(const uint8_t* input, size_t size) {
    using namespace project;
    static const bool quiet = [] {
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& request) {
            return platform::DefaultAnswer(request.flags);
        });
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const uint8_t* data = input + 1;
    const size_t n = size - 1;
    programDirectory = Directory();
    switch (input[0] % 4) {
    case 0: {
        Put("plan.lcn", data, n);
        projectPath = QDir(Directory()).filePath(QStringLiteral("plan.w16"));
        const int rows = LoadLcnFile();
        if (rows < 0 || rows > kLcnRows || lcnTable.count != rows) __builtin_trap();
        // The editor takes the mode from the same line, where the file has one.
        const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(n));
        if (qint64(n) <= platform::kMaxSettingsFileSize && bytes.count("[LCN-Mode]") == 1 &&
            lcnTable.mode != ParseLcnFile(bytes, true).mode)
            __builtin_trap();
        break;
    }
    case 1:
        Put("Karten.cfg", data, n);
        ReadCardSettings();
        break;
    case 2: {
        const QString path = Put("remote.zl4", data, n);
        ReadRemoteStartFile(path, Directory());
        CheckTerminated(controllerIp);
        CheckTerminated(controllerUser);
        CheckTerminated(controllerPassword);
        QFile::remove(path);
        break;
    }
    default: {
        QStringList arguments;
        for (const QByteArray& argument :
             QByteArray(reinterpret_cast<const char*>(data), qsizetype(n)).split('\0'))
            arguments << QString::fromUtf8(argument);
        ParseCommandLine(arguments, Directory(), Directory());
        CheckTerminated(interfaceName);
        CheckTerminated(interfaceName2);
        break;
    }
    }
    return 0;
}

} // namespace workstation_files_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return workstation_files_fuzz::Run(data, size);
}
#endif
