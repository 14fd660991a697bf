#include "platform/files.h"

#include "platform/messagebox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <optional>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// Length of the well-formed UTF-8 sequence at `p` (at most `left` bytes), 0 when there is none.
int Utf8SequenceLength(const unsigned char* p, qsizetype left) {
    const unsigned char c = p[0];
    int n = 0;
    uint32_t min = 0;
    uint32_t value = 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, min = 0x80, value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, min = 0x800, value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, min = 0x10000, value = c & 0x07;
    } else {
        return 0;
    }
    if (left < n) return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (p[i] & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return n;
}

} // namespace

QString ResolveCaseInsensitive(const QString& dir, const QString& name) {
    const QDir directory(dir.isEmpty() ? QStringLiteral(".") : dir);
    const QString exact = directory.filePath(name);
    if (QFileInfo::exists(exact)) return exact;
    const QStringList entries =
        directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return directory.filePath(entry);
    }
    return exact;
}

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    }
    return true;
}

QString DecodeFileName(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int n = Utf8SequenceLength(p + i, bytes.size() - i);
        if (n == 0) {
            name += QChar(char16_t(kEscapeBase + p[i]));
            ++i;
            continue;
        }
        name += QString::fromUtf8(bytes.constData() + i, n);
        i += n;
    }
    return name;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool end = i == name.size();
        const char16_t u = end ? 0 : name[i].unicode();
        // A lone U+DC80 ... U+DCFF (not the low half of a pair) is an escaped byte.
        const bool escaped = !end && u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF &&
                             !(i > 0 && name[i - 1].isHighSurrogate());
        if (!end && !escaped) continue;
        bytes += QStringView(name).mid(start, i - start).toUtf8();
        if (escaped) bytes += char(u - kEscapeBase);
        start = i + 1;
    }
    return bytes;
}

bool FileExists(const QString& path) {
    struct stat st = {};
    return !path.isEmpty() && ::stat(EncodeFileName(path).constData(), &st) == 0;
}

QString ResolveUndecodedName(const QString& path) {
    if (!path.contains(QChar::ReplacementCharacter)) return path;
    const QFileInfo info(path);
    const QString wanted = info.fileName();
    DIR* dir = opendir(EncodeFileName(info.path()).constData());
    if (!dir) return path;
    QString found;
    while (const dirent* entry = readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (QString::fromUtf8(raw) == wanted) {
            found = DecodeFileName(raw);
            break;
        }
    }
    closedir(dir);
    return found.isEmpty() ? path : QDir(info.path()).filePath(found);
}

bool OpenRegularFile(const QString& path, QFile& file) {
    if (path.isEmpty()) return false;
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

namespace {

// Reads an open file to its end, refusing more than `maxSize` bytes. It reads
// to the end rather than trust the size, as the file may grow meanwhile, but
// takes memory as the file's size asks, not the bound at once.
FileRead ReadToEnd(QFile& file, qint64 maxSize, QByteArray& bytes) {
    if (file.size() > maxSize) return FileRead::TooLarge;
    bytes = file.read(file.size() + 1);
    // What follows is read through a buffer on the stack: a read of a
    // QByteArray takes its whole length from the heap before it knows that the
    // file has ended, and that is the usual case here.
    char chunk[16 * 1024];
    while (bytes.size() <= maxSize) {
        const qint64 n = file.read(chunk, std::min<qint64>(maxSize + 1 - bytes.size(), qint64(sizeof chunk)));
        if (n <= 0) break;
        bytes.append(chunk, qsizetype(n));
    }
    if (bytes.size() > maxSize) {
        bytes.clear();
        return FileRead::TooLarge;
    }
    return FileRead::Ok;
}

} // namespace

FileRead ReadRegularFile(const QString& path, qint64 maxSize, QByteArray& bytes) {
    bytes.clear();
    QFile file;
    if (!OpenRegularFile(path, file)) return FileRead::Missing;
    return ReadToEnd(file, maxSize, bytes);
}

FileRead ReadRegularFileNoLink(const QString& path, qint64 maxSize, QByteArray& bytes) {
    bytes.clear();
    if (path.isEmpty()) return FileRead::Missing;
    const int fd =
        ::open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return FileRead::Missing;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileRead::Missing;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileRead::Missing;
    }
    return ReadToEnd(file, maxSize, bytes);
}

namespace {

// The file a link (or a chain of them) finally names; `name` when it is no link.
QByteArray FollowLinks(QByteArray name) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st = {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(name.constData(), target.data(), std::size_t(target.size()));
        if (n <= 0 || n >= target.size()) return name;
        target.truncate(n);
        if (!target.startsWith('/')) {
            const qsizetype slash = name.lastIndexOf('/');
            if (slash >= 0) target.prepend(name.left(slash + 1));
        }
        name = target;
    }
    return name;
}

bool WriteAll(int fd, const char* p, qint64 left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

constexpr int kTemporaryTail = 6; // the XXXXXX of a temporary's name

// The program's own mark in the names of its temporaries, so that no file a
// user names himself is ever taken for one: ".NAME.trimvo-new.XXXXXX" is a
// new file not yet in place, ".NAME.trimvo-old.XXXXXX" a replaced one kept
// until every file of a set is in place.
constexpr char kNewMarker[] = ".trimvo-new.";
constexpr char kOldMarker[] = ".trimvo-old.";
constexpr qsizetype kMarkerLength = sizeof kNewMarker - 1;
static_assert(sizeof kOldMarker == sizeof kNewMarker);

// Where a replace of several files notes what it does until all are in place.
constexpr char kJournalName[] = ".trimvo-replace.journal";

ReplaceStepHook replaceStepHook = nullptr;
int replaceStep = 0;

void StepReached() {
    if (replaceStepHook) replaceStepHook(++replaceStep);
}

// The folder part of `path` with its slash, empty for a bare name.
QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash >= 0 ? path.left(slash + 1) : QByteArray();
}

QByteArray NameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// What of `base` the name of its temporary in `folder` holds: all of it, or,
// when "." base, the mark and the tail would pass the folder's limit on the
// length of a name, as many of its first bytes as fit. Names that share those
// bytes share the stem; the random tail still makes each temporary a file of
// its own, and the lock keeps a running write's temporary from another's cleanup.
QByteArray TemporaryStem(const QByteArray& folder, const QByteArray& base) {
    long limit = ::pathconf(folder.isEmpty() ? "." : folder.constData(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    const qsizetype room = qsizetype(limit) - 1 - kMarkerLength - kTemporaryTail;
    return base.size() > room ? base.left(std::max<qsizetype>(room, 1)) : base;
}

// True for the name the program gives a temporary of `marker` for a file
// whose stem is `base`: "." base, the mark, and six letters or digits.
bool IsTemporaryOf(const char* name, const QByteArray& base, const char* marker) {
    const std::size_t length = std::strlen(name);
    if (length != std::size_t(1 + base.size() + kMarkerLength + kTemporaryTail) || name[0] != '.' ||
        std::memcmp(name + 1, base.constData(), std::size_t(base.size())) != 0 ||
        std::memcmp(name + 1 + base.size(), marker, std::size_t(kMarkerLength)) != 0)
        return false;
    const char* tail = name + 1 + base.size() + kMarkerLength;
    return std::all_of(tail, tail + kTemporaryTail, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Removes the temporaries that writes of the files of stem `base` in `folder`
// left behind when they were cut short between writing and renaming (the
// program killed). Only names with the program's mark go, and of those only
// our own regular files; a link, a folder, anything of another user's and the
// temporary of a write still running stay. A write locks its temporary before
// it writes the first byte and holds the lock until the rename, so a temporary
// that is unlocked and not empty was abandoned; an empty one may belong to a
// write that has not yet locked it, and is left.
// An empty `base` stands for every stem.
void RemoveLeftoverTemporaries(const QByteArray& folder, const QByteArray& base) {
    DIR* dir = opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    const auto ownRegular = [](const struct stat& st) {
        return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    };
    while (const dirent* entry = readdir(dir)) {
        const std::size_t length = std::strlen(entry->d_name);
        const QByteArray stem =
            !base.isEmpty() || length < std::size_t(2 + kMarkerLength + kTemporaryTail)
                ? base
                : QByteArray(entry->d_name + 1, qsizetype(length) - 1 - kMarkerLength - kTemporaryTail);
        if (stem.isEmpty() || !IsTemporaryOf(entry->d_name, stem, kNewMarker)) continue;
        // Looked at before it is opened: opening a FIFO, even for a look,
        // releases a writer waiting on it into a broken pipe.
        struct stat named = {};
        if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !ownRegular(named)) continue;
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened = {};
        struct stat still = {};
        // Its size is taken once the lock is held: a write does not add to
        // it before it has the lock. The name must still lead to the file
        // examined when it is removed.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && ownRegular(opened) &&
            opened.st_size > 0 && ::fstatat(dirFd, entry->d_name, &still, AT_SYMLINK_NOFOLLOW) == 0 &&
            still.st_dev == opened.st_dev && still.st_ino == opened.st_ino)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    closedir(dir);
}

// A write through a link in `folder` (with its slash) makes its temporary
// beside the file the link leads to: those that writes cut short left there
// are removed as the next write of that file would remove them.
void RemoveTemporariesWhereLinksLead(const QByteArray& folder) {
    DIR* dir = opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir) return;
    std::vector<QByteArray> targets;
    while (const dirent* entry = readdir(dir)) {
        struct stat st = {};
        const QByteArray name = folder + entry->d_name;
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
        const QByteArray target = FollowLinks(name);
        if (::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode)) targets.push_back(target);
    }
    closedir(dir);
    for (const QByteArray& target : targets) {
        const QByteArray beside = FolderOf(target);
        RemoveLeftoverTemporaries(beside, TemporaryStem(beside, NameOf(target)));
    }
}

// Refuses what under `target` cannot be replaced by a regular file; `old` and
// `replaces` say what is there. A link counts as absent when `replaceLink`.
// `shown` is the name the user chose, which the message gives.
WriteResult CheckTarget(const QByteArray& target, const QString& shown, bool replaceLink, struct stat& old,
                        bool& replaces) {
    using Outcome = WriteResult::Outcome;
    replaces = ::lstat(target.constData(), &old) == 0;
    if (replaces && replaceLink && S_ISLNK(old.st_mode)) replaces = false; // the link goes, a new file comes
    // A folder is refused without a box of its own: every caller reports a
    // target it cannot write, as it always did for one.
    if (replaces && S_ISDIR(old.st_mode)) return Outcome::Failed;
    if (replaces && !S_ISREG(old.st_mode)) {
        ReportNoRegularFile(shown);
        return Outcome::Refused;
    }
    if (replaces && ::access(target.constData(), W_OK) != 0) return Outcome::Failed;
    return Outcome::Written;
}

// A complete temporary beside its target, locked until it is renamed.
struct Temporary {
    QByteArray target;
    QByteArray name; // empty unless written
    int lock = -1;
};

void Release(Temporary& temporary) {
    if (temporary.lock >= 0) ::close(temporary.lock);
    temporary.lock = -1;
}

// Writes the temporary of `target` through `fill`, synced and with the mode
// the new file takes; false (and no temporary left) when anything fails.
bool WriteTemporary(const QByteArray& target, const struct stat* old, NewFileMode newMode,
                    const FileFiller& fill, Temporary& temporary) {
    const QByteArray folder = FolderOf(target);
    const QByteArray base = TemporaryStem(folder, NameOf(target));
    RemoveLeftoverTemporaries(folder, base);
    temporary.target = target;
    temporary.name = folder + '.' + base + kNewMarker + QByteArray(kTemporaryTail, 'X');
    const int fd = ::mkostemp(temporary.name.data(), O_CLOEXEC);
    if (fd < 0) {
        temporary.name.clear();
        return false;
    }
    // Locked before its first byte and until the rename (through a second
    // handle, as the first is closed before it): a write of the same file
    // meanwhile leaves this temporary alone. The lock is waited for: another
    // write's cleanup may hold it for a moment while it looks at the file.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    temporary.lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);

    mode_t mode = 0;
    if (old) {
        mode = old->st_mode & 07777;
        if (newMode == NewFileMode::Private) mode &= 0700;
    } else if (newMode == NewFileMode::Private) {
        mode = 0600;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // The group first: changing it may clear set-id bits the mode then restores.
    if (old && old->st_gid != ::getegid()) (void)::fchown(fd, uid_t(-1), old->st_gid);
    bool ok = fill(fd) && ::fsync(fd) == 0 && ::fchmod(fd, mode) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.name.constData());
        temporary.name.clear();
        Release(temporary);
    }
    return ok;
}

// The stamp of the file `fd` is open on, read from its start.
bool StampOfDescriptor(int fd, FileStamp& stamp) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[64 * 1024];
    qint64 size = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        hash.addData(QByteArrayView(buffer, n));
        size += n;
    }
    stamp.size = size;
    stamp.hash = hash.result();
    return true;
}

// False when nothing is under `target`; a stamp that matches no file's when
// what is there is no regular file or cannot be read.
bool StampOfTarget(const QByteArray& target, FileStamp& stamp) {
    stamp = FileStamp{-2, QByteArray()};
    const int fd = ::open(target.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        struct stat st = {};
        return ::lstat(target.constData(), &st) == 0;
    }
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !StampOfDescriptor(fd, stamp))
        stamp = FileStamp{-2, QByteArray()};
    ::close(fd);
    return true;
}

// Holds a lock on a folder while a rewrite looks at its target and renames
// over it: two copies of the program saving one file take turns.
class FolderLock {
public:
    explicit FolderLock(const QByteArray& folder)
        : fd_(::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // A folder that takes no lock (some network file systems) is looked at without one.
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// Replaces `target`, which is no link unless `replaceLink`, as the writers
// below promise; while `expected` is given, only when the target still holds
// that (or nothing).
WriteResult WriteTarget(const QByteArray& target, const QString& shown, const FileFiller& fill,
                        NewFileMode newMode, bool replaceLink, const FileStamp* expected = nullptr) {
    using Outcome = WriteResult::Outcome;
    struct stat old = {};
    bool replaces = false;
    const WriteResult checked = CheckTarget(target, shown, replaceLink, old, replaces);
    if (!checked) return checked;
    Temporary temporary;
    if (!WriteTemporary(target, replaces ? &old : nullptr, newMode, fill, temporary)) return Outcome::Failed;
    std::optional<FolderLock> lock;
    if (expected) {
        lock.emplace(FolderOf(target));
        FileStamp now;
        if (StampOfTarget(target, now) && now != *expected) {
            ::unlink(temporary.name.constData());
            Release(temporary);
            return Outcome::Changed;
        }
    }
    const bool ok = ::rename(temporary.name.constData(), target.constData()) == 0;
    if (!ok) ::unlink(temporary.name.constData());
    Release(temporary);
    return ok ? Outcome::Written : Outcome::Failed;
}

FileFiller WriteBytes(const QByteArray& bytes) {
    return [&bytes](int fd) { return WriteAll(fd, bytes.constData(), bytes.size()); };
}

void SyncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// One file of a set replaced together, as the journal keeps it: the target,
// the new file beside it until it is put in place, and the name the old file
// is kept under meanwhile. The identities (device and inode) tell which file
// a name holds, so that a journal is carried out the same way however often
// it is begun. The journal holds the target as a name under its own folder
// and the two others as names beside the file that name leads to.
struct JournalEntry {
    QByteArray name; // under the journal's folder: plain names joined by '/'
    QByteArray target;
    QByteArray fresh;
    QByteArray old;
    bool present = false;     // something was under the target's name
    bool throughLink = false; // written where a link under `name` leads
    quint64 oldDevice = 0, oldInode = 0, newDevice = 0, newInode = 0;
};

constexpr char kJournalMagic[] = "TRIMVO-REPLACE-JOURNAL 2\n";
constexpr qsizetype kJournalStateAt = sizeof kJournalMagic - 1;
constexpr char kPrepared = 'P';  // files may be half swapped: the old set is put back
constexpr char kCommitted = 'C'; // every new file is in place: the old ones go
constexpr quint8 kPresent = 1;
constexpr quint8 kThroughLink = 2;
constexpr qint64 kMaxJournalSize = 16 * 1024 * 1024;

bool Holds(const QByteArray& name, quint64 device, quint64 inode) {
    struct stat st = {};
    return ::lstat(name.constData(), &st) == 0 && quint64(st.st_dev) == device && quint64(st.st_ino) == inode;
}

void RemoveIfHolds(const QByteArray& name, quint64 device, quint64 inode) {
    if (Holds(name, device, inode)) ::unlink(name.constData());
}

quint32 Checksum(const char* p, qsizetype n) { // FNV-1a
    quint32 h = 2166136261u;
    for (qsizetype i = 0; i < n; ++i)
        h = (h ^ quint8(p[i])) * 16777619u;
    return h;
}

template <typename T> void Put(QByteArray& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

QByteArray JournalBytes(const std::vector<JournalEntry>& entries) {
    QByteArray out(kJournalMagic);
    out.append(kPrepared);
    Put(out, quint32(entries.size()));
    for (const JournalEntry& e : entries) {
        Put(out, quint8((e.present ? kPresent : 0) | (e.throughLink ? kThroughLink : 0)));
        for (quint64 v : {e.oldDevice, e.oldInode, e.newDevice, e.newInode})
            Put(out, v);
        for (const QByteArray& name : {e.name, NameOf(e.fresh), NameOf(e.old)}) {
            Put(out, quint32(name.size()));
            out.append(name);
        }
    }
    Put(out, Checksum(out.constData() + kJournalStateAt + 1, out.size() - kJournalStateAt - 1));
    return out;
}

// True for a name that stays under its folder: plain names joined by single
// slashes, none of them "." or "..".
bool StaysInFolder(const QByteArray& name) {
    if (name.isEmpty()) return false;
    for (const QByteArray& part : name.split('/'))
        if (part.isEmpty() || part == "." || part == "..") return false;
    return true;
}

// The first folder on the way from `folder` (with its slash) to its entry
// `name` that is a link, empty when there is none. One would lead the name
// out of the folder: the writer puts no file through it, and a journal acts
// on no name whose way passes one.
QByteArray LinkOnTheWay(const QByteArray& folder, const QByteArray& name) {
    for (qsizetype slash = name.indexOf('/'); slash >= 0; slash = name.indexOf('/', slash + 1)) {
        struct stat st = {};
        const QByteArray way = folder + name.left(slash);
        if (::lstat(way.constData(), &st) == 0 && S_ISLNK(st.st_mode)) return way;
    }
    return {};
}

// LinkOnTheWay from `folder` (with its slash) to `path` below it, named to
// the user when there is one.
bool RefusedLinkOnTheWay(const QByteArray& folder, const QByteArray& path) {
    const QByteArray link = LinkOnTheWay(folder, path.mid(folder.size()));
    if (link.isEmpty()) return false;
    MessageBox(QStringLiteral("The files cannot be put in place: the way to them passes the link\n\n%1\n\n"
                              "which leads to a folder elsewhere (%2). No file is put through such a "
                              "link; nothing was changed.")
                   .arg(DecodeFileName(link), QDir::cleanPath(DecodeFileName(FollowLinks(link)))),
               QStringLiteral("File Error!"), MB_OK | MB_ICONWARNING);
    return true;
}

// The entries of a journal the program wrote in `folder` (with its slash);
// false for anything else. A journal acts only on names under its own folder
// (and on what a link there, as the last part of a name, leads to when it is
// carried out), and only on the program's own temporaries beside them, so that
// a file put under the journal's name moves no other files.
bool ParseJournal(const QByteArray& bytes, const QByteArray& folder, char& state,
                  std::vector<JournalEntry>& entries) {
    const qsizetype body = kJournalStateAt + 1;
    if (bytes.size() < body + 8 || !bytes.startsWith(kJournalMagic)) return false;
    quint32 stored = 0;
    std::memcpy(&stored, bytes.constData() + bytes.size() - 4, 4);
    if (Checksum(bytes.constData() + body, bytes.size() - body - 4) != stored) return false;
    state = bytes[kJournalStateAt];
    if (state != kPrepared && state != kCommitted) return false;
    qsizetype at = body;
    const qsizetype end = bytes.size() - 4;
    const auto take = [&](void* to, qsizetype n) {
        if (end - at < n) return false;
        std::memcpy(to, bytes.constData() + at, std::size_t(n));
        at += n;
        return true;
    };
    quint32 count = 0;
    if (!take(&count, 4)) return false;
    entries.clear();
    for (quint32 i = 0; i < count; ++i) {
        JournalEntry e;
        quint8 flags = 0;
        if (!take(&flags, 1) || (flags & ~(kPresent | kThroughLink)) != 0 || !take(&e.oldDevice, 8) ||
            !take(&e.oldInode, 8) || !take(&e.newDevice, 8) || !take(&e.newInode, 8))
            return false;
        e.present = flags & kPresent;
        e.throughLink = flags & kThroughLink;
        for (QByteArray* name : {&e.name, &e.fresh, &e.old}) {
            quint32 n = 0;
            if (!take(&n, 4) || n == 0 || end - at < qsizetype(n)) return false;
            *name = bytes.mid(at, n);
            at += n;
            if (name->contains('\0')) return false;
        }
        if (!StaysInFolder(e.name) || !LinkOnTheWay(folder, e.name).isEmpty() || e.fresh.contains('/') ||
            e.old.contains('/'))
            return false;
        e.target = folder + e.name;
        if (e.throughLink) e.target = FollowLinks(e.target);
        const QByteArray beside = FolderOf(e.target);
        const QByteArray stem = TemporaryStem(beside, NameOf(e.target));
        if (NameOf(e.target).isEmpty() || !IsTemporaryOf(e.fresh.constData(), stem, kNewMarker) ||
            !IsTemporaryOf(e.old.constData(), stem, kOldMarker))
            return false;
        e.fresh.prepend(beside);
        e.old.prepend(beside);
        entries.push_back(std::move(e));
    }
    return at == end;
}

void SyncFolders(const std::vector<JournalEntry>& entries) {
    std::vector<QByteArray> folders;
    for (const JournalEntry& e : entries)
        if (std::find(folders.begin(), folders.end(), FolderOf(e.target)) == folders.end())
            folders.push_back(FolderOf(e.target));
    for (const QByteArray& folder : folders)
        SyncFolder(folder);
}

// Puts the old set back: each target that was moved aside gets its old file
// again, each that was new goes. True when every old file is in place; else
// `stuck` is a target that could not get its old file back.
bool RollBack(const std::vector<JournalEntry>& entries, QByteArray* stuck = nullptr) {
    bool ok = true;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (e->present) {
            // A hard link (or the file moved aside) holds the old file; with
            // the old file still under the target too, the rename does nothing.
            if (Holds(e->old, e->oldDevice, e->oldInode) &&
                ::rename(e->old.constData(), e->target.constData()) != 0) {
                ok = false;
                if (stuck) *stuck = e->target;
            } else {
                RemoveIfHolds(e->old, e->oldDevice, e->oldInode);
            }
        } else {
            RemoveIfHolds(e->target, e->newDevice, e->newInode);
        }
        RemoveIfHolds(e->fresh, e->newDevice, e->newInode);
    }
    SyncFolders(entries);
    return ok;
}

// Every new file is in place: what was kept of the old ones goes.
void DropOld(const std::vector<JournalEntry>& entries, bool hooked) {
    for (const JournalEntry& e : entries) {
        if (!e.present) continue;
        if (hooked) StepReached();
        RemoveIfHolds(e.old, e.oldDevice, e.oldInode);
    }
    SyncFolders(entries);
}

QByteArray JournalPath(const QByteArray& folder) {
    return folder + kJournalName;
}

QByteArray RandomTail() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray tail(kTemporaryTail, 'x');
    for (char& c : tail)
        c = letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return tail;
}

// A journal that is not carried out is kept for the user to look at, under a
// name no replace uses; the name it was put under, empty when it stays.
QByteArray SetJournalAside(const QByteArray& path) {
    QByteArray aside;
    struct stat taken = {};
    do
        aside = path + ".set-aside." + RandomTail();
    while (::lstat(aside.constData(), &taken) == 0);
    if (::rename(path.constData(), aside.constData()) != 0) return {};
    SyncFolder(FolderOf(path));
    return aside;
}

enum class Recovery {
    Done,    // no journal stays
    Pending, // a replace of another process still holds it
    Stuck,   // it stays, and the user has been told why
};

// A journal not carried out is set aside, and the user told; Stuck when it
// could not be moved.
Recovery NotCarriedOut(const QByteArray& path) {
    const QByteArray aside = SetJournalAside(path);
    const QString said =
        QStringLiteral("A journal of files replaced together was not carried out: it is no journal "
                       "of this program, or it names files outside its folder. The files it names "
                       "were left as they are.\n\n%1\n\n")
            .arg(DecodeFileName(path));
    if (aside.isEmpty()) {
        MessageBox(said + QStringLiteral("It could not be set aside; until it is moved away, no files "
                                         "are put into this folder."),
                   QStringLiteral("File Error!"), MB_OK | MB_ICONWARNING);
        return Recovery::Stuck;
    }
    MessageBox(said + QStringLiteral("It was set aside as:\n\n%1").arg(DecodeFileName(aside)),
               QStringLiteral("File Error!"), MB_OK | MB_ICONWARNING);
    return Recovery::Done;
}

// What the program writes as a journal: a regular file of the user's own, of
// a size a journal can have.
bool MayBeJournal(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size <= kMaxJournalSize;
}

// Carries out the journal of `folder` (its path with the slash), if there is
// one. One that is no journal of the program's for this folder (also a link,
// a FIFO, a folder, another user's file or one too large under its name) is
// set aside, not carried out; one whose old files cannot all be put back
// (something stands at a target's name) stays, and the user is told which
// file is in the way.
Recovery RecoverFolder(const QByteArray& folder) {
    const QByteArray path = JournalPath(folder);
    struct stat named = {};
    if (::lstat(path.constData(), &named) != 0) return Recovery::Done;
    // Looked at before it is opened: opening a FIFO releases a writer waiting on it.
    if (!MayBeJournal(named)) return NotCarriedOut(path);
    const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Recovery::Done : NotCarriedOut(path);
    struct stat st = {};
    Recovery result = Recovery::Done;
    if (::fstat(fd, &st) != 0 || !MayBeJournal(st)) {
        result = NotCarriedOut(path);
    } else {
        QByteArray bytes(qsizetype(st.st_size), '\0');
        char state = 0;
        std::vector<JournalEntry> entries;
        QByteArray stuck;
        bool carriedOut = false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            result = Recovery::Pending;
        } else if (::pread(fd, bytes.data(), std::size_t(bytes.size()), 0) != ssize_t(bytes.size()) ||
                   !ParseJournal(bytes, folder, state, entries)) {
            result = NotCarriedOut(path);
        } else if (state == kCommitted) {
            DropOld(entries, false);
            carriedOut = true;
        } else if (RollBack(entries, &stuck)) {
            carriedOut = true;
        } else {
            result = Recovery::Stuck;
            MessageBox(QStringLiteral("Files replaced together cannot be put back as they were:\n\n%1\n\n"
                                      "stands in the way of its old file. Until it is moved away, no files "
                                      "are put into this folder. The journal of the replace is:\n\n%2")
                           .arg(DecodeFileName(stuck), DecodeFileName(path)),
                       QStringLiteral("File Error!"), MB_OK | MB_ICONWARNING);
        }
        if (carriedOut) {
            ::unlink(path.constData());
            SyncFolder(folder);
        }
    }
    ::close(fd);
    return result;
}

// The deepest folder that holds every target (with its slash).
QByteArray CommonFolder(const std::vector<QByteArray>& targets) {
    QByteArray common = FolderOf(targets.front());
    for (const QByteArray& target : targets) {
        const QByteArray folder = FolderOf(target);
        while (!common.isEmpty() && !folder.startsWith(common))
            common = FolderOf(common.left(common.size() - 1));
    }
    return common;
}

} // namespace

void ReportNoRegularFile(const QString& path) {
    MessageBox(QStringLiteral("The file cannot be saved:\n\n%1\n\nThis is no regular file; it was left "
                              "unchanged.")
                   .arg(path),
               QStringLiteral("File Error!"), MB_OK | MB_ICONWARNING);
}

WriteResult WriteFileAtomically(const QString& path, const QByteArray& bytes, NewFileMode newMode) {
    return WriteFileAtomically(path, WriteBytes(bytes), newMode);
}

WriteResult WriteFileAtomically(const QString& path, const FileFiller& fill, NewFileMode newMode) {
    if (path.isEmpty()) return WriteResult::Outcome::Failed;
    return WriteTarget(FollowLinks(EncodeFileName(path)), path, fill, newMode, false);
}

WriteResult WriteFileFrom(const QString& path, QIODevice& source) {
    return WriteFileAtomically(path, [&source](int fd) {
        QFile out;
        if (!source.seek(0) || !out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return false;
        char buffer[64 * 1024];
        qint64 n = 0;
        while ((n = source.read(buffer, sizeof buffer)) > 0)
            if (out.write(buffer, n) != n) return false;
        return n == 0 && out.flush();
    });
}

WriteResult ReplaceFileAtomically(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) return WriteResult::Outcome::Failed;
    return WriteTarget(EncodeFileName(path), path, WriteBytes(bytes), NewFileMode::Default, true);
}

FileStamp StampOf(const QByteArray& bytes) {
    return FileStamp{bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

bool StampOfFile(const QString& path, FileStamp& stamp) {
    return StampOfTarget(EncodeFileName(path), stamp);
}

namespace {

QString SameFileKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

void KnownFile::Remember(const QString& path, const FileStamp& stamp) {
    path_ = SameFileKey(path);
    stamp_ = stamp;
}

void KnownFile::RememberRead(const QString& path, const QByteArray* bytes) {
    if (bytes) {
        Remember(path, *bytes);
        return;
    }
    FileStamp now;
    Remember(path, StampOfFile(path, now) ? now : FileStamp());
}

void KnownFile::Forget() {
    path_.clear();
    stamp_ = FileStamp();
}

const FileStamp* KnownFile::At(const QString& path) const {
    return !path_.isEmpty() && !path.isEmpty() && SameFileKey(path) == path_ ? &stamp_ : nullptr;
}

WriteResult RewriteKnownFile(const QString& path, const QByteArray& bytes, KnownFile& known) {
    if (path.isEmpty()) return WriteResult::Outcome::Failed;
    const WriteResult written = WriteTarget(FollowLinks(EncodeFileName(path)), path, WriteBytes(bytes),
                                            NewFileMode::Default, false, known.At(path));
    if (written) known.Remember(path, bytes);
    return written;
}

ChangedFileAnswer AskAboutChangedFile(const QString& what, const QString& path, bool offerSaveAs) {
    const QString text =
        QStringLiteral("%1 was changed on disk since this window read or last saved it, perhaps by "
                       "another copy of the program:\n\n%2\n\n")
            .arg(what, QDir::toNativeSeparators(path));
    const QString title = QStringLiteral("Possible loss of data!");
    if (offerSaveAs) {
        const int answer =
            MessageBox(text + QStringLiteral("Overwrite it, save under another name, or cancel "
                                             "and save nothing?"),
                       title, MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3,
                       {QStringLiteral("Overwrite"), QStringLiteral("Save As..."), QStringLiteral("Cancel")});
        return answer == IDYES  ? ChangedFileAnswer::Overwrite
               : answer == IDNO ? ChangedFileAnswer::SaveAs
                                : ChangedFileAnswer::Cancel;
    }
    const int answer = MessageBox(text + QStringLiteral("Overwrite it, or cancel and save nothing?"), title,
                                  MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2,
                                  {QStringLiteral("Overwrite"), QStringLiteral("Cancel")});
    return answer == IDOK ? ChangedFileAnswer::Overwrite : ChangedFileAnswer::Cancel;
}

bool NoLinkOnTheWay(const QString& folder, const QString& path) {
    QByteArray from = EncodeFileName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    if (!from.endsWith('/')) from += '/';
    const QByteArray to = EncodeFileName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return !to.startsWith(from) || !RefusedLinkOnTheWay(from, to);
}

void SetReplaceStepHook(ReplaceStepHook hook) {
    replaceStepHook = hook;
}

bool RecoverReplacedFiles(const QString& folder, const QString& base) {
    if (folder.isEmpty()) return true;
    QByteArray bytes = EncodeFileName(folder);
    if (!bytes.endsWith('/')) bytes += '/';
    QByteArray under = EncodeFileName(base);
    if (!under.isEmpty() && !under.endsWith('/')) under += '/';
    bool recovered = true;
    if (!under.isEmpty() && bytes.startsWith(under) &&
        !LinkOnTheWay(under, bytes.mid(under.size()) + kJournalName).isEmpty()) {
        // The folder lies elsewhere: no journal there is carried out or set
        // aside, as no replace puts files through the link.
        const QByteArray path = JournalPath(bytes);
        struct stat st = {};
        if (::lstat(path.constData(), &st) == 0) {
            MessageBox(QStringLiteral("A journal of files replaced together was not carried out: its folder "
                                      "is reached through a link and lies outside the folder it belongs to. "
                                      "The journal was left as it is, and so were the files it replaces."
                                      "\n\n%1")
                           .arg(DecodeFileName(path)),
                       QStringLiteral("File Error!"), MB_OK | MB_ICONWARNING);
            recovered = false;
        }
    } else {
        recovered = RecoverFolder(bytes) == Recovery::Done;
    }
    // The program's own new files that never went in place go wherever the folder lies.
    RemoveLeftoverTemporaries(bytes, {});
    RemoveTemporariesWhereLinksLead(bytes);
    return recovered;
}

// The set is replaced as a journal of it says, written and synced before the
// first target is touched: a replace cut short anywhere (the program killed)
// is carried out by the next start or the next replace in the folder, which
// puts the old set back, or, once every new file was in place, finishes it.
WriteResult ReplaceFilesTogether(const std::vector<std::pair<QString, QByteArray>>& files, LinkTarget links,
                                 const QString& within) {
    using Outcome = WriteResult::Outcome;
    if (files.empty()) return Outcome::Written;
    replaceStep = 0;
    struct Step {
        QByteArray given; // absolute, as the caller named it
        QByteArray target;
        struct stat old = {};
        bool replaces = false;
        const QByteArray* bytes = nullptr;
        Temporary temporary;
    };
    std::vector<Step> steps(files.size());
    std::vector<QByteArray> givenTargets;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].first.isEmpty()) return Outcome::Failed;
        // The journal names each target under its own folder: no "." or "..".
        steps[i].given = EncodeFileName(QDir::cleanPath(QFileInfo(files[i].first).absoluteFilePath()));
        givenTargets.push_back(steps[i].given);
    }
    // No file is put through a link to a folder: a journal acts on no name
    // whose way passes one, so a replace cut short there could be neither
    // undone nor finished.
    const QByteArray journalFolder = CommonFolder(givenTargets);
    QByteArray from = journalFolder;
    if (!within.isEmpty()) {
        const QString folder = QDir::cleanPath(QFileInfo(within).absoluteFilePath());
        from = EncodeFileName(folder);
        if (!from.endsWith('/')) from += '/';
        if (!journalFolder.startsWith(from)) return Outcome::Failed;
        // `within` itself is on the way: its own folder is where the way starts.
        from = EncodeFileName(QFileInfo(folder).path());
        if (!from.endsWith('/')) from += '/';
    }
    for (const QByteArray& given : givenTargets) {
        if (RefusedLinkOnTheWay(from, given)) return Outcome::Refused;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const bool replaceLink = links == LinkTarget::Replace;
        steps[i].target = replaceLink ? steps[i].given : FollowLinks(steps[i].given);
        steps[i].bytes = &files[i].second;
        // The journal's name is the program's own: no file of a set takes it.
        if (NameOf(steps[i].target) == kJournalName) return Outcome::Failed;
        const WriteResult checked =
            CheckTarget(steps[i].target, files[i].first, replaceLink, steps[i].old, steps[i].replaces);
        if (!checked) return checked;
    }
    // A file named twice is written once, with what came last.
    std::vector<Step> unique;
    for (Step& step : steps) {
        const auto same = std::find_if(unique.begin(), unique.end(),
                                       [&step](const Step& u) { return u.target == step.target; });
        if (same != unique.end())
            same->bytes = step.bytes;
        else
            unique.push_back(std::move(step));
    }
    steps = std::move(unique);
    // What a replace cut short left in this folder is carried out first.
    switch (RecoverFolder(journalFolder)) {
    case Recovery::Done:
        break;
    case Recovery::Pending:
        return Outcome::Failed;
    case Recovery::Stuck:
        return Outcome::Refused; // the user has been told what is in the way
    }

    // The folders made here go again when the files do not come.
    std::vector<QString> made;
    const auto makeFolder = [&made](const QString& folder) {
        QStringList missing;
        for (QString at = folder; !at.isEmpty() && !QFileInfo::exists(at); at = QFileInfo(at).path()) {
            if (at == QFileInfo(at).path()) break;
            missing.prepend(at);
        }
        for (const QString& at : missing) {
            if (!QDir().mkdir(at)) return false;
            made.push_back(at);
        }
        return true;
    };
    bool ok = true;
    for (std::size_t i = 0; i < steps.size() && ok; ++i) {
        StepReached();
        ok = makeFolder(QFileInfo(DecodeFileName(steps[i].target)).absolutePath()) &&
             WriteTemporary(steps[i].target, steps[i].replaces ? &steps[i].old : nullptr,
                            NewFileMode::Default, WriteBytes(*steps[i].bytes), steps[i].temporary);
    }

    // The journal: what each target held and gets, and where the old file is
    // kept meanwhile; once it is in place, every state can be undone.
    std::vector<JournalEntry> entries;
    for (std::size_t i = 0; i < steps.size() && ok; ++i) {
        JournalEntry e;
        e.name = steps[i].given.mid(journalFolder.size());
        e.throughLink = steps[i].target != steps[i].given;
        e.target = steps[i].target;
        e.fresh = steps[i].temporary.name;
        struct stat now = {};
        e.present = ::lstat(e.target.constData(), &now) == 0;
        e.oldDevice = now.st_dev;
        e.oldInode = now.st_ino;
        struct stat fresh = {};
        ok = ::fstat(steps[i].temporary.lock, &fresh) == 0;
        e.newDevice = fresh.st_dev;
        e.newInode = fresh.st_ino;
        const QByteArray folder = FolderOf(e.target);
        const QByteArray stem = TemporaryStem(folder, NameOf(e.target));
        struct stat taken = {};
        do
            e.old = folder + '.' + stem + kOldMarker + RandomTail();
        while (::lstat(e.old.constData(), &taken) == 0);
        entries.push_back(std::move(e));
    }
    Temporary journal;
    const QByteArray journalPath = JournalPath(journalFolder);
    bool journaled = false;
    if (ok) {
        const QByteArray bytes = JournalBytes(entries);
        ok = WriteTemporary(journalPath, nullptr, NewFileMode::Private, WriteBytes(bytes), journal);
        if (ok) {
            StepReached();
            ok = journaled = ::rename(journal.name.constData(), journalPath.constData()) == 0;
            if (!ok) ::unlink(journal.name.constData());
            SyncFolder(journalFolder);
        }
    }
    for (std::size_t i = 0; ok && i < entries.size(); ++i) {
        const JournalEntry& e = entries[i];
        if (e.present) {
            // The old file stays under a second name; where the file system
            // has no hard links it is moved there.
            StepReached();
            if (::link(e.target.constData(), e.old.constData()) != 0) {
                ok = errno != EEXIST && ::rename(e.target.constData(), e.old.constData()) == 0;
                if (!ok) break;
            }
        }
        StepReached();
        ok = ::rename(e.fresh.constData(), e.target.constData()) == 0;
    }
    if (ok) {
        SyncFolders(entries);
        StepReached();
        const char committed = kCommitted;
        ok = ::pwrite(journal.lock, &committed, 1, kJournalStateAt) == 1 && ::fdatasync(journal.lock) == 0;
        if (ok) DropOld(entries, true);
    }
    bool settled = true;
    if (!ok && journaled) settled = RollBack(entries);
    if (journaled && settled) {
        StepReached();
        ::unlink(journalPath.constData());
        SyncFolder(journalFolder);
    }
    Release(journal);
    // What is left under the temporaries' names: the new files that never went in place.
    for (Step& step : steps) {
        if (!ok && !step.temporary.name.isEmpty()) ::unlink(step.temporary.name.constData());
        Release(step.temporary);
    }
    if (!ok)
        for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
            QDir().rmdir(*folder);
    return ok ? Outcome::Written : Outcome::Failed;
}

} // namespace platform
