#include "platform/files.h"

#include "platform/messagebox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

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

constexpr int kTemporaryTail = 6; // the XXXXXX of the temporary's name

// What of `base` the name of its temporary in `folder` holds: all of it, or,
// when "." base "." and the tail would pass the folder's limit on the length
// of a name, as many of its first bytes as fit. Names that share those bytes
// share the stem; the random tail still makes each temporary a file of its
// own, and the lock keeps a running write's temporary from another's cleanup.
QByteArray TemporaryStem(const QByteArray& folder, const QByteArray& base) {
    long limit = ::pathconf(folder.isEmpty() ? "." : folder.constData(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    const qsizetype room = qsizetype(limit) - 2 - kTemporaryTail;
    return base.size() > room ? base.left(std::max<qsizetype>(room, 1)) : base;
}

// True for the name WriteTarget gives the temporary of a file whose stem is
// `base`: "." base "." and six letters or digits.
bool IsTemporaryOf(const char* name, const QByteArray& base) {
    const std::size_t length = std::strlen(name);
    if (length != std::size_t(base.size()) + 2 + kTemporaryTail || name[0] != '.' ||
        std::memcmp(name + 1, base.constData(), std::size_t(base.size())) != 0 ||
        name[1 + base.size()] != '.')
        return false;
    const char* tail = name + 2 + base.size();
    return std::all_of(tail, tail + kTemporaryTail, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Removes the temporaries that writes of the files of stem `base` in `folder`
// left behind when they were cut short between writing and renaming (the
// program killed).
// Only our own regular files of that name go; a link, a folder, anything of
// another user's and the temporary of a write still running stay. A write
// locks its temporary before it writes the first byte and holds the lock
// until the rename, so a temporary that is unlocked and not empty was
// abandoned; an empty one may belong to a write that has not yet locked it,
// and is left.
void RemoveLeftoverTemporaries(const QByteArray& folder, const QByteArray& base) {
    DIR* dir = opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    const auto ownRegular = [](const struct stat& st) {
        return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    };
    while (const dirent* entry = readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, base)) continue;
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
    QByteArray name;     // empty unless written
    QByteArray previous; // what the target held, once it is in place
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
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? target.left(slash + 1) : QByteArray();
    const QByteArray base = TemporaryStem(folder, target.mid(slash + 1));
    RemoveLeftoverTemporaries(folder, base);
    temporary.target = target;
    temporary.name = folder + '.' + base + '.' + QByteArray(kTemporaryTail, 'X');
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

// Replaces `target`, which is no link unless `replaceLink`, as the writers below promise.
WriteResult WriteTarget(const QByteArray& target, const QString& shown, const FileFiller& fill,
                        NewFileMode newMode, bool replaceLink) {
    using Outcome = WriteResult::Outcome;
    struct stat old = {};
    bool replaces = false;
    const WriteResult checked = CheckTarget(target, shown, replaceLink, old, replaces);
    if (!checked) return checked;
    Temporary temporary;
    if (!WriteTemporary(target, replaces ? &old : nullptr, newMode, fill, temporary)) return Outcome::Failed;
    const bool ok = ::rename(temporary.name.constData(), target.constData()) == 0;
    if (!ok) ::unlink(temporary.name.constData());
    Release(temporary);
    return ok ? Outcome::Written : Outcome::Failed;
}

FileFiller WriteBytes(const QByteArray& bytes) {
    return [&bytes](int fd) { return WriteAll(fd, bytes.constData(), bytes.size()); };
}

// Puts the temporary in place, keeping what the target held under a name of
// its own (`previous`) until the caller drops it or Undo puts it back.
bool PutInPlace(Temporary& temporary, bool present) {
    const char* target = temporary.target.constData();
    if (!present) return ::rename(temporary.name.constData(), target) == 0;
    if (::renameat2(AT_FDCWD, temporary.name.constData(), AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
        temporary.previous = temporary.name;
        return true;
    }
    if (errno != EINVAL) return false;
    // A file system that cannot swap two names: the old file is moved aside
    // first, onto a name reserved beside it.
    QByteArray aside = temporary.name;
    aside.chop(kTemporaryTail);
    aside += QByteArray(kTemporaryTail, 'X');
    const int fd = ::mkostemp(aside.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    if (::rename(target, aside.constData()) != 0) {
        ::unlink(aside.constData());
        return false;
    }
    if (::rename(temporary.name.constData(), target) != 0) {
        ::rename(aside.constData(), target);
        return false;
    }
    temporary.previous = aside;
    return true;
}

void Undo(const Temporary& temporary, bool present) {
    if (present)
        ::rename(temporary.previous.constData(), temporary.target.constData());
    else
        ::unlink(temporary.target.constData());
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

WriteResult ReplaceFileAtomically(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) return WriteResult::Outcome::Failed;
    return WriteTarget(EncodeFileName(path), path, WriteBytes(bytes), NewFileMode::Default, true);
}

WriteResult ReplaceFilesTogether(const std::vector<std::pair<QString, QByteArray>>& files, LinkTarget links) {
    using Outcome = WriteResult::Outcome;
    struct Step {
        QByteArray target;
        struct stat old = {};
        bool replaces = false;
        bool present = false; // something under the name, also a link that goes
        Temporary temporary;
    };
    std::vector<Step> steps(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].first.isEmpty()) return Outcome::Failed;
        const bool replaceLink = links == LinkTarget::Replace;
        steps[i].target = EncodeFileName(files[i].first);
        if (!replaceLink) steps[i].target = FollowLinks(steps[i].target);
        struct stat any = {};
        steps[i].present = ::lstat(steps[i].target.constData(), &any) == 0;
        const WriteResult checked =
            CheckTarget(steps[i].target, files[i].first, replaceLink, steps[i].old, steps[i].replaces);
        if (!checked) return checked;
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
    for (std::size_t i = 0; i < files.size() && ok; ++i) {
        ok = makeFolder(QFileInfo(DecodeFileName(steps[i].target)).absolutePath()) &&
             WriteTemporary(steps[i].target, steps[i].replaces ? &steps[i].old : nullptr,
                            NewFileMode::Default, WriteBytes(files[i].second), steps[i].temporary);
    }
    std::size_t placed = 0;
    for (; ok && placed < steps.size(); ++placed)
        ok = PutInPlace(steps[placed].temporary, steps[placed].present);
    if (!ok) {
        if (placed > 0) --placed; // the step that failed left its target as it was
        while (placed-- > 0)
            Undo(steps[placed].temporary, steps[placed].present);
    }
    // What is left under the temporaries' names: the files replaced, or the
    // new ones that never went in place.
    for (Step& step : steps) {
        if (!step.temporary.name.isEmpty()) ::unlink(step.temporary.name.constData());
        if (ok && !step.temporary.previous.isEmpty()) ::unlink(step.temporary.previous.constData());
        Release(step.temporary);
    }
    if (!ok)
        for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
            QDir().rmdir(*folder);
    return ok ? Outcome::Written : Outcome::Failed;
}

} // namespace platform
