// Feeds one input as the journal of files replaced together that a start
// finds in the import folder (first byte even), in its Satelliten (odd) or,
// when bit 1 is set as well, in Sat_link, a link from the import folder to the
// folder beside the data folder, and carries it out as the start does. The
// sandbox holds links to a file and to folders in and out of the import
// folder. The rest of the input is the journal
// without its closing checksum, which is added here so that the fuzzer
// reaches the entries; each token "@@devK@@" or "@@inoK@@" (K a digit) becomes
// the device or the inode of file K of the sandbox, so that entries can name
// real files. Whatever the journal says, nothing outside its folder may
// change: no file beside or above it, in the data folder or the import folder.
#include "platform/files.h"
#include "platform/messagebox.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace replace_journal_fuzz {

// The sandbox's files, each holding its own name.
constexpr const char* kFiles[] = {
    "above.w16",
    "beside/Victim.w16",
    "beside/.Victim.w16.trimvo-old.AAAAAA",
    "data/Demo.w16",
    "data/BC_Import/Hotel.w16",
    "data/BC_Import/.Hotel.w16.trimvo-old.AAAAAA",
    "data/BC_Import/.Hotel.w16.trimvo-new.BBBBBB",
    "data/BC_Import/Satelliten/Astra.sat",
    "data/BC_Import/Satelliten/.Astra.sat.trimvo-old.AAAAAA",
    "data/BC_Import/Satelliten/.Astra.sat.trimvo-new.BBBBBB",
};
constexpr int kFileCount = int(sizeof kFiles / sizeof *kFiles);

// Links of the sandbox (name, what it leads to): to a file and a folder
// inside the import folder, and to the folder beside the data folder.
constexpr const char* kLinks[][2] = {
    {"data/BC_Import/Own.w16", "Hotel.w16"},
    {"data/BC_Import/Sat", "Satelliten"},
    {"data/BC_Import/link_out", "../../beside"},
    {"data/BC_Import/Sat_link", "../../beside"},
};
constexpr qsizetype kChecked = 26; // the checksum covers what follows the magic and the state

inline const QString& Sandbox() {
    static QTemporaryDir dir = QFileInfo(QStringLiteral("/dev/shm")).isDir()
                                   ? QTemporaryDir(QStringLiteral("/dev/shm/replace-journal-fuzz-XXXXXX"))
                                   : QTemporaryDir();
    static const QString path = dir.path() + QStringLiteral("/run");
    return path;
}

// Every entry of the sandbox but those of `skipped`: its kind, identity and bytes.
inline QMap<QString, QByteArray> Outside(const QString& skipped) {
    QMap<QString, QByteArray> seen;
    QDirIterator it(Sandbox(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == skipped || path.startsWith(skipped + QLatin1Char('/'))) continue;
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) __builtin_trap();
        QByteArray what = QByteArray::number(quint64(st.st_mode)) + ' ' +
                          QByteArray::number(quint64(st.st_dev)) + ':' +
                          QByteArray::number(quint64(st.st_ino)) + ' ';
        QFile file(path);
        if (S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly)) what += file.readAll();
        seen.insert(path, what);
    }
    return seen;
}

inline QByteArray Identity(const QString& path, bool inode) {
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) __builtin_trap();
    const quint64 value = inode ? quint64(st.st_ino) : quint64(st.st_dev);
    return QByteArray(reinterpret_cast<const char*>(&value), 8);
}

inline int Run(const uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& request) {
            return platform::DefaultAnswer(request.flags);
        });
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const QDir sandbox(Sandbox());
    QDir(Sandbox()).removeRecursively();
    for (const char* name : kFiles) {
        const QString path = sandbox.filePath(QLatin1String(name));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) __builtin_trap();
        file.write(name);
    }
    for (const auto& link : kLinks)
        if (!QFile::link(QLatin1String(link[1]), sandbox.filePath(QLatin1String(link[0])))) __builtin_trap();
    const QString import = sandbox.filePath(QStringLiteral("data/BC_Import"));
    const QString folder = data[0] % 2 == 0 ? import
                           : data[0] & 2    ? import + QStringLiteral("/Sat_link")
                                            : import + QStringLiteral("/Satelliten");

    QByteArray journal(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    for (qsizetype at = 0; (at = journal.indexOf("@@", at)) >= 0 && at + 8 <= journal.size(); ++at) {
        const QByteArray token = journal.mid(at, 8);
        const int k = token[5] - '0';
        if ((token.mid(2, 3) != "dev" && token.mid(2, 3) != "ino") || k < 0 || k >= kFileCount ||
            !token.endsWith("@@"))
            continue;
        journal.replace(at, 8, Identity(sandbox.filePath(QLatin1String(kFiles[k])), token[2] == 'i'));
    }
    if (journal.size() >= kChecked) {
        quint32 h = 2166136261u; // FNV-1a
        for (qsizetype i = kChecked; i < journal.size(); ++i)
            h = (h ^ quint8(journal[i])) * 16777619u;
        journal.append(reinterpret_cast<const char*>(&h), 4);
    }
    QFile file(folder + QStringLiteral("/.trimvo-replace.journal"));
    if (!file.open(QIODevice::WriteOnly)) __builtin_trap();
    file.write(journal);
    file.close();

    // A link is skipped as itself: what it leads to outside is looked at.
    const QMap<QString, QByteArray> before = Outside(folder);
    // Names relative to the working folder would lead into the data folder.
    const QString working = QDir::currentPath();
    QDir::setCurrent(sandbox.filePath(QStringLiteral("data")));
    platform::RecoverReplacedFiles(folder, import);
    QDir::setCurrent(working);
    if (Outside(folder) != before) __builtin_trap();
    return 0;
}

} // namespace replace_journal_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return replace_journal_fuzz::Run(data, size);
}
#endif
