#pragma once
// File names are matched without regard to case, as on the system the
// program comes from; new files are created with the spelling asked for.
#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QFile;
class QIODevice;

namespace platform {

// The path of the entry `name` in `dir` whose name equals `name` ignoring case;
// `dir`/`name` as given when there is none. An exact match wins.
QString ResolveCaseInsensitive(const QString& dir, const QString& name);

// True when `name` is a plain file name: no separator, no drive colon, not
// "." or "..", no control character, not empty.
bool IsPlainFileName(const QString& name);

// File names are bytes. A name that is not UTF-8 keeps each byte that does
// not decode as the lone surrogate U+DC80 + byte, so that it converts back to
// the same bytes and the file opens under the name the system gave.
QString DecodeFileName(const QByteArray& bytes);
QByteArray EncodeFileName(const QString& name);

// True when something exists under `path` (its bytes, as EncodeFileName gives them).
bool FileExists(const QString& path);

// A path chosen from a listing that replaced bytes it could not decode
// (U+FFFD) names an entry of its folder whose name does; that entry's path,
// else `path` as given.
QString ResolveUndecodedName(const QString& path);

// Opens `path` for reading when it names a regular file (through links too).
// A FIFO, a device or a folder is never opened (so nothing blocks) and reads
// as missing.
bool OpenRegularFile(const QString& path, QFile& file);

// No settings or table file beside the program comes near this.
inline constexpr qint64 kMaxSettingsFileSize = 1024 * 1024;

enum class FileRead { Ok, Missing, TooLarge };

// The whole of the regular file `path`, read once, when it holds at most
// `maxSize` bytes.
FileRead ReadRegularFile(const QString& path, qint64 maxSize, QByteArray& bytes);

// As ReadRegularFile, but `path` must itself be a regular file: a link is
// never followed and reads as missing.
FileRead ReadRegularFileNoLink(const QString& path, qint64 maxSize, QByteArray& bytes);

// Who may read a file the writer creates: whoever the umask lets, or the user alone.
enum class NewFileMode { Default, Private };

// What a write below did; true when the file was written. Refused: something
// under the name is no regular file, and the writer has told the user so; a
// caller that reports its failures adds no box of its own then.
// Changed: a file rewritten whole was changed on disk since it was read or
// last written here, and was left as it is (see RewriteKnownFile); where the
// user was asked, nothing more is said.
class WriteResult {
public:
    enum class Outcome { Written, Failed, Refused, Changed };
    WriteResult(Outcome outcome) : outcome_(outcome) {}
    operator bool() const { return outcome_ == Outcome::Written; }
    bool Reported() const { return outcome_ == Outcome::Refused || outcome_ == Outcome::Changed; }
    bool Changed() const { return outcome_ == Outcome::Changed; }

private:
    Outcome outcome_;
};

// Tells the user that `path`, as he named it, leads to no regular file and
// was left as it is: what the writers below say when they refuse a name.
void ReportNoRegularFile(const QString& path);

// Replaces `path` with `bytes` through a temporary file beside it, renamed
// over it once every byte is written and synced; a failure leaves the old file
// as it was. The new file keeps the mode of the one it replaces and its group
// where the user may set it (a private file drops what others may do); a new
// file gets the mode the umask gives, or 0600 when private. A link is followed
// and the regular file it leads to replaced. Anything else under the name (a
// device, a FIFO, a socket) is refused with a message that gives `path` as the
// user named it, and left as it is; a folder is refused without one, since
// every caller reports it. False when refused, when the file is there but not
// writable, or when anything fails. Nothing is created or written before the
// name has passed these checks. The temporary is ".NAME.trimvo-new.XXXXXX"
// (NAME cut short where the folder allows no name that long), created anew
// (never an existing file); those that writes of the same file left when they
// were cut short (the program killed before the rename) are removed first:
// only names with that mark, and of those only regular files of the user's own
// that hold bytes, never a link, a FIFO or a folder (those are not even
// opened), nor the temporary of a write of the same file that is still running
// (locked before its first byte is written). A file of the user's that merely
// looks like a temporary (".NAME.backup") is never touched.
WriteResult WriteFileAtomically(const QString& path, const QByteArray& bytes,
                                NewFileMode newMode = NewFileMode::Default);

// Writes the new contents into the temporary's descriptor (open for reading
// and writing, at its start); false when that failed.
using FileFiller = std::function<bool(int fd)>;

// The same, for contents written piece by piece, never held whole.
WriteResult WriteFileAtomically(const QString& path, const FileFiller& fill,
                                NewFileMode newMode = NewFileMode::Default);

// The same, with the bytes of `source` from its start, block by block: a
// byte copy of a file of any size.
WriteResult WriteFileFrom(const QString& path, QIODevice& source);

// The same, but a link under `path` is itself replaced by the new file and
// never followed: for files unpacked from outside, which must land where
// their name says.
WriteResult ReplaceFileAtomically(const QString& path, const QByteArray& bytes);

// What a file held: its size and a SHA-256 of its bytes. Size and time of
// change alone miss a save within the same tick of the file system's clock
// that leaves the size as it was (a project whose one field changed), so the
// bytes decide.
struct FileStamp {
    qint64 size = -1;
    QByteArray hash;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const QByteArray& bytes);
// The stamp of what is under `path` now (a link followed); false when
// nothing is there. A name that leads to no regular file, or one that cannot
// be read, gets a stamp that matches no file's.
bool StampOfFile(const QString& path, FileStamp& stamp);

// A file a window rewrites whole (the project, its LCN table, a satellite
// database): the path it last read it from or wrote it to, and what the file
// held then.
class KnownFile {
public:
    void Remember(const QString& path, const FileStamp& stamp);
    void Remember(const QString& path, const QByteArray& bytes) { Remember(path, StampOf(bytes)); }
    // What a read of `path` found: the bytes it read when it read them
    // (`bytes`), else what is there now: nothing, so that a file that appears
    // meanwhile counts as changed, or a file the reader did not take whole.
    void RememberRead(const QString& path, const QByteArray* bytes);
    void Forget();
    // What `path` must still hold to be rewritten; null when the window
    // knows nothing of that file.
    const FileStamp* At(const QString& path) const;

private:
    QString path_;
    FileStamp stamp_;
};

// WriteFileAtomically for a file a window rewrites whole. When `known` holds
// what the window read from or last wrote to `path`, the file is replaced
// only while it still holds that: it is looked at right before the rename,
// which every copy of the program takes under a lock on the folder, so that
// two saves cannot both pass the look. Changed on disk since (another copy of
// the program saved it), nothing is replaced and the result is Changed,
// without a box. A file gone since is written anew. Once written, `known`
// holds what was written.
WriteResult RewriteKnownFile(const QString& path, const QByteArray& bytes, KnownFile& known);

enum class ChangedFileAnswer { Overwrite, SaveAs, Cancel };
// Asks what to do with `path`, which was changed on disk since this window
// read or last wrote it; `what` names it ("The project file"). Save As is
// offered when `offerSaveAs`. Escape and Enter cancel.
ChangedFileAnswer AskAboutChangedFile(const QString& what, const QString& path, bool offerSaveAs);

// False, once the user is told which link it is, when the way from `folder`
// to `path` below it passes a link to a folder (`folder` itself not counted):
// no file is put or removed there through such a link.
bool NoLinkOnTheWay(const QString& folder, const QString& path);

// What a link under a path given to ReplaceFilesTogether gets: replaced by the
// new file (files unpacked from outside), or written through as
// WriteFileAtomically does (files the user keeps where his links lead).
enum class LinkTarget { Replace, WriteThrough };

// Replaces each path with its bytes as ReplaceFileAtomically does, all of them
// or none: every name is checked before anything is written (one refusal, one
// message), each new file is written beside its target, and the targets are
// replaced only when every one is complete; one that cannot be put in place
// puts back those replaced before it. A target whose way from `within`'s
// folder (`within` itself a link, too; from the journal's folder, below, when
// not given) passes a link to a folder is refused before anything changes,
// with a message that names the link: a journal acts on no such name. Folders missing on a target's way are
// created once every name has passed. All or none holds also when the program
// is killed at any point: a journal of the swap (".trimvo-replace.journal" in
// the deepest folder that holds every target) is synced before the first
// target is touched, and RecoverReplacedFiles, or the next replace whose
// targets share that folder, puts the old set back, or, when every new file
// was already in place, finishes the swap. A journal left there that cannot
// be carried out refuses the replace, and the user is told what is in the way.
WriteResult ReplaceFilesTogether(const std::vector<std::pair<QString, QByteArray>>& files,
                                 LinkTarget links = LinkTarget::Replace, const QString& within = {});

// Carries out what a ReplaceFilesTogether cut short left in `folder` (see
// there) and removes the temporaries that writes cut short left in it and
// beside the files its links lead to. A
// journal acts only on names under its folder, none of whose folders may be a
// link (and on the files that links there, as the last part of a name, lead to
// now): any other is set aside, not carried out, and the user told; so is
// anything under the journal's name that is no regular file of the user's own
// of a size a journal can have. False when a journal stays: a replace of
// another process still runs there, an old file could not be put back (the
// user is told which file is in the way, and the journal), or `folder`, which
// lies below `base` when that is given, is reached from there through a link
// (the journal there is left alone, and the user told; the temporaries go
// all the same).
bool RecoverReplacedFiles(const QString& folder, const QString& base = {});

// For tests: called with the number of each step of ReplaceFilesTogether
// that changes the files (counted from 1 in each call), before it is taken,
// so that a test can end the process there. None in the program.
using ReplaceStepHook = void (*)(int step);
void SetReplaceStepHook(ReplaceStepHook hook);

} // namespace platform
