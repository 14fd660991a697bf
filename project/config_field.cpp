/*
 * Reads bracketed settings files from memory: OpenSettingsFile loads the whole file into a buffer,
 * SeekConfigSection moves behind a tag, and ReadConfigField then takes the fields one after
 * another from there.
 */
#include "project/config_field.h"

#include "platform/files.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <algorithm>

namespace project {

void ReadConfigField(int n, char* destination, QIODevice& file) {
    if (n <= 0) return;
    int i = 0;
    for (; i < n; ++i) {
        char c = 0;
        if (!file.getChar(&c) || c == '#' || c == '\r') {
            destination[i] = 0;
            return;
        }
        destination[i] = c;
    }
    // With n = 4 and "abcde" the field becomes "abc": the "d" is consumed but overwritten, and the
    // next read starts at "e".
    destination[n - 1] = 0;
}

bool OpenSettingsFile(const QString& path, QBuffer& file) {
    QByteArray bytes;
    if (platform::ReadRegularFile(path, platform::kMaxSettingsFileSize, bytes) != platform::FileRead::Ok)
        return false;
    file.close();
    file.setData(bytes);
    return file.open(QIODevice::ReadOnly);
}

bool SeekConfigSection(QIODevice& file, const QByteArray& tag) {
    const qint64 start = file.pos();
    const QByteArray rest = file.readAll();
    const qsizetype at = rest.indexOf(tag);
    if (tag.isEmpty() || at < 0) {
        // readAll has moved the position to the end, so a failed search must restore it.
        file.seek(start);
        return false;
    }
    // A tag at the very end leaves nothing to skip; stay at the end.
    const qint64 behind = std::min<qint64>(start + at + tag.size() + 2, start + rest.size());
    file.seek(behind);
    return true;
}

} // namespace project
