#pragma once
// Journals of files replaced together, byte for byte as the format lays them
// out, so that a test can plant one the program never wrote. Version 1 held
// full paths; version 2 holds the target as a name under the journal's
// folder and the new and old files as names beside it.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <sys/stat.h>
#include <vector>

namespace testing_support {

struct PlantedJournalEntry {
    quint8 flags = 0; // 1: something was under the target; 2: written through a link
    quint64 oldDevice = 0, oldInode = 0, newDevice = 0, newInode = 0;
    QByteArray target, fresh, old;
};

inline void UseIdentityOf(const QString& path, quint64& device, quint64& inode) {
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        device = st.st_dev;
        inode = st.st_ino;
    }
}

// state 'P': the old set is put back; 'C': every new file is in place.
inline QByteArray PlantedJournal(int version, char state, const std::vector<PlantedJournalEntry>& entries) {
    const auto put = [](QByteArray& out, const void* value, int size) {
        out.append(static_cast<const char*>(value), size);
    };
    QByteArray out = "TRIMVO-REPLACE-JOURNAL " + QByteArray::number(version) + "\n";
    out.append(state);
    const qsizetype body = out.size();
    const quint32 count = quint32(entries.size());
    put(out, &count, 4);
    for (const PlantedJournalEntry& e : entries) {
        put(out, &e.flags, 1);
        for (const quint64* v : {&e.oldDevice, &e.oldInode, &e.newDevice, &e.newInode})
            put(out, v, 8);
        for (const QByteArray* name : {&e.target, &e.fresh, &e.old}) {
            const quint32 n = quint32(name->size());
            put(out, &n, 4);
            out.append(*name);
        }
    }
    quint32 h = 2166136261u; // FNV-1a of all after the state byte
    for (qsizetype i = body; i < out.size(); ++i)
        h = (h ^ quint8(out[i])) * 16777619u;
    put(out, &h, 4);
    return out;
}

} // namespace testing_support
