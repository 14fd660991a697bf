// Reads one input as the project's LCN table and as the LCN selection. A
// file the reader takes as read whole is rewritten on Close, so it must hold
// nothing the rewrite loses: it writes back to bytes that read whole to the
// same mode and rows, with CR LF as with LF alone and with its tag lines
// closed by other blanks and line ends, but not whole once a tag's value is
// taken out; and a NUL in it reads as any other byte that is no digit would.
#include "project/lcn_files.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lcn_files_fuzz {

inline bool Whole(const project::LcnFileContents& c) {
    return !c.unread && !c.partly && !c.cut;
}

// The rows as the rewrite gives them: types outside the known ones as 0,
// and the selection numbered anew from 1.
inline std::vector<project::LcnService> Written(std::vector<project::LcnService> rows, bool projectFile) {
    int number = 0;
    for (project::LcnService& row : rows) {
        row.type = project::LcnTypeFromText(project::LcnTypeText(row.type));
        if (!projectFile) row.lcn = ++number;
    }
    return rows;
}

// `bytes` with the first "tag CR LF" closed by `close` instead.
inline QByteArray WithTagLineClosedBy(QByteArray bytes, const char* tag, const char* close) {
    const QByteArray line = QByteArray(tag) + "\r\n";
    const qsizetype at = bytes.indexOf(line);
    return at < 0 ? bytes : bytes.replace(at, line.size(), QByteArray(tag) + close);
}

// `bytes` without the line after the first "tag CR LF"; empty without one.
inline QByteArray WithoutValue(QByteArray bytes, const char* tag) {
    const QByteArray line = QByteArray(tag) + "\r\n";
    const qsizetype at = bytes.indexOf(line);
    const qsizetype end = at < 0 ? -1 : bytes.indexOf("\r\n", at + line.size());
    return end < 0 ? QByteArray() : bytes.remove(at + line.size(), end + 2 - (at + line.size()));
}

inline void Check(const QByteArray& bytes, bool projectFile) {
    using namespace project;
    const LcnFileContents read = ParseLcnFile(bytes, projectFile);
    if (projectFile && int(read.services.size()) > kLcnMaxServices) __builtin_trap();
    for (const LcnService& row : read.services)
        if (row.name.size() > kLcnNameLength) __builtin_trap();
    if (!Whole(read)) return;

    const QByteArray written =
        projectFile ? FormatLcnProjectFile(read) : FormatLcnDatabase(read.services, read.hex);
    const LcnFileContents again = ParseLcnFile(written, projectFile);
    if (!Whole(again) || again.mode != read.mode || again.hex != read.hex ||
        again.services != Written(read.services, projectFile))
        __builtin_trap();

    // The selection has no mode: there the tag could only stand in a name.
    std::vector<const char*> tags = {"[ID-Format]", "[LCN-Tab]"};
    if (projectFile) tags.insert(tags.begin(), "[LCN-Mode]");
    for (const char* close : {" \r\n", "\r\r\n", "\n", "\t\t\r\n", "\r\n \r\n"}) {
        QByteArray other = written;
        for (const char* tag : tags)
            other = WithTagLineClosedBy(other, tag, close);
        const LcnFileContents same = ParseLcnFile(other, projectFile);
        if (!Whole(same) || same.mode != again.mode || same.hex != again.hex ||
            same.services != again.services)
            __builtin_trap();
    }
    for (size_t i = 0; i + 1 < tags.size(); ++i) { // those with a value
        const QByteArray without = WithoutValue(written, tags[i]);
        if (!without.isEmpty() && Whole(ParseLcnFile(without, projectFile))) __builtin_trap();
    }

    // Saved again by an editor on Linux, with LF alone and perhaps without the
    // last line's end, the written file reads as it does with CR LF. (A name
    // that ends in CR cannot keep it there.)
    for (const LcnService& row : again.services)
        if (row.name.endsWith(u'\r')) return;
    QByteArray lf = written;
    lf.replace("\r\n", "\n");
    for (const QByteArray& saved : {lf, lf.chopped(1)}) {
        const LcnFileContents same = ParseLcnFile(saved, projectFile);
        if (!Whole(same) || same.mode != again.mode || same.hex != again.hex ||
            same.services != again.services)
            __builtin_trap();
    }

    if (!bytes.contains('\0')) return;
    QByteArray other = bytes;
    other.replace('\0', 'x');
    const LcnFileContents plain = ParseLcnFile(other, projectFile);
    if (!Whole(plain) || plain.services != read.services) __builtin_trap();
}

inline int Run(const uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Check(bytes, true);
    Check(bytes, false);
    return 0;
}

} // namespace lcn_files_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return lcn_files_fuzz::Run(data, size);
}
#endif
