#pragma once
// What lies below a folder, links not followed: each entry's path, kind,
// identity (device and inode) and, for a regular file, a digest of its
// bytes. Two equal results mean nothing there was written, replaced,
// created or removed.
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <string>
#include <sys/stat.h>

namespace testing_support {

inline std::string FolderIdentities(const QString& root) {
    QStringList seen;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st = {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QByteArray digest;
        QFile file(path);
        if (S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        seen << QStringLiteral("%1 %2 %3:%4 %5")
                    .arg(path)
                    .arg(st.st_mode)
                    .arg(st.st_dev)
                    .arg(st.st_ino)
                    .arg(QString::fromLatin1(digest));
    }
    seen.sort();
    return seen.join(u'\n').toStdString();
}

} // namespace testing_support
