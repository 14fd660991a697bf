#include "platform/files.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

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

} // namespace platform
