#include "project/project_file_info.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "project/config_field.h"
#include "project/lcn_files.h"
#include "project/project_document.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/stream_texts.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace project {
namespace {

constexpr int kSatelliteCountAt = 52;
constexpr int kSatellitesAt = 56;
constexpr int kFileCountAt = 536;
constexpr int kFilesAt = 540;
static_assert(kSatellitesAt + ProjectFileInfo::kMaxSatellites * ProjectFileInfo::kSatelliteNameSize ==
              kFileCountAt);
static_assert(kFilesAt + ProjectFileInfo::kMaxFiles * ProjectFileInfo::kFileNameSize + 2 ==
              ProjectFileInfo::kSize);

void PutText(QByteArray& bytes, int at, int size, const QString& text) {
    const QByteArray narrow = platform::ToCp1252(text).left(size - 1);
    std::memcpy(bytes.data() + at, narrow.constData(), size_t(narrow.size()));
}

void PutInt(QByteArray& bytes, int at, int32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

int32_t GetInt(const QByteArray& bytes, int at) {
    int32_t value;
    std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}

// A terminated plain name inside its field, or nothing.
bool GetName(const QByteArray& bytes, int at, int size, QString* name) {
    const QByteArray field = bytes.mid(at, size);
    const qsizetype end = field.indexOf('\0');
    if (end < 0) return false;
    *name = platform::FromCp1252(field.left(end));
    return platform::IsPlainFileName(*name);
}

} // namespace

QByteArray ProjectFileInfo::ToBytes() const {
    QByteArray bytes(kSize, '\0');
    PutText(bytes, 0, kProjectNameSize - 1, projectFileName);
    const int satellites = int(std::min<qsizetype>(satelliteNames.size(), kMaxSatellites));
    PutInt(bytes, kSatelliteCountAt, satellites);
    for (int i = 0; i < satellites; ++i)
        PutText(bytes, kSatellitesAt + i * kSatelliteNameSize, kSatelliteNameSize, satelliteNames[i]);
    const int files = int(std::min<qsizetype>(fileNames.size(), kMaxFiles));
    PutInt(bytes, kFileCountAt, files);
    for (int i = 0; i < files; ++i)
        PutText(bytes, kFilesAt + i * kFileNameSize, kFileNameSize, fileNames[i]);
    return bytes;
}

bool ProjectFileInfo::FromBytes(const QByteArray& bytes, ProjectFileInfo* info) {
    if (bytes.size() < kSize) return false;
    ProjectFileInfo result;
    if (!GetName(bytes, 0, kProjectNameSize, &result.projectFileName)) return false;
    // Counts beyond the fields are cut to what the fields hold.
    const int32_t satellites = std::clamp<int32_t>(GetInt(bytes, kSatelliteCountAt), 0, kMaxSatellites);
    const int32_t files = std::clamp<int32_t>(GetInt(bytes, kFileCountAt), 0, kMaxFiles);
    for (int i = 0; i < satellites; ++i) {
        QString name;
        // ".sat" is appended: the name itself may not be empty.
        if (!GetName(bytes, kSatellitesAt + i * kSatelliteNameSize, kSatelliteNameSize, &name)) return false;
        result.satelliteNames << name;
    }
    for (int i = 0; i < files; ++i) {
        QString name;
        if (!GetName(bytes, kFilesAt + i * kFileNameSize, kFileNameSize, &name)) return false;
        result.fileNames << name;
    }
    *info = result;
    return true;
}

QStringList ProjectSatelliteNames() {
    QStringList names;
    for (int u = 0; u < Header().unitCount && u < kMaxUnits; ++u) {
        for (const SatInputEntry& input : Unit(u).satInputs) {
            const QString name = platform::FieldText(input.satelliteName);
            if (name.isEmpty() || name == QLatin1String("open") || names.contains(name)) continue;
            // A name that is no plain file name is treated like a missing database.
            if (!platform::IsPlainFileName(name)) continue;
            if (names.size() == ProjectFileInfo::kMaxSatellites) return names;
            names << name;
        }
    }
    return names;
}

int LoadLcnFile() {
    std::memset(&lcnTable, 0, sizeof lcnTable);
    QBuffer file;
    if (!OpenSettingsFile(LcnSidecarPath(projectPath), file)) return 0;
    const QByteArray text = LcnTextWithCrLf(file.data());
    file.close();
    file.setData(text);
    file.open(QIODevice::ReadOnly);
    // The value of the tag copy SeekSection chose: the last copy that starts
    // before where it stands. Without a value the mode stays 0 and the IDs decimal.
    const auto value = [&](const char* tag) {
        file.seek(0);
        if (!SeekSection(file, tag, 1, 0)) return QByteArray();
        return LcnTagValue(text, text.lastIndexOf(tag, file.pos() - 1), tag);
    };
    lcnTable.mode = uint8_t(std::max(LcnModeFromValue(value("[LCN-Mode]")), 0));
    const bool hex = value("[ID-Format]").startsWith('h');
    file.seek(0);
    if (!SeekSection(file, "[LCN-Tab]", 1, 1)) return 0;
    const char* format = hex ? "%hd;%hx;%hx;%hx;%255[^\n]" : "%hd;%hu;%hu;%hu;%255[^\n]";
    int count = 0;
    while (!file.atEnd() && count < kLcnRows) {
        QByteArray line = file.readLine(4096);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.size() <= 9) continue; // too short for a row
        short lcn = 0;
        unsigned short tsid = 0, onid = 0, sid = 0;
        char rest[256] = {};
        if (std::sscanf(line.constData(), format, &lcn, &tsid, &onid, &sid, rest) < 4) continue;
        LcnRow& row = lcnTable.rows[count++];
        row.lcn = uint16_t(lcn);
        row.tsid = tsid;
        row.onid = onid;
        row.serviceId = sid;
        const char* semicolon = std::strchr(rest, ';');
        row.type = semicolon
                       ? uint8_t(std::atoi(
                             QByteArray(rest, int(std::min<qsizetype>(semicolon - rest, 4))).constData()))
                       : 0;
    }
    lcnTable.count = count;
    return count;
}

} // namespace project
