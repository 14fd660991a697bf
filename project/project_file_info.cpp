/*
 * Converts the project's file list between its fixed 1052-byte record and Qt strings, and gathers
 * two kinds of project data from shared state. ToBytes and FromBytes use the same offsets, so a
 * layout change must reach both. ProjectSatelliteNames reads the unit records in memory, while
 * LoadLcnFile replaces the global lcnTable from the sidecar that belongs to projectPath, which
 * must therefore be set first.
 */
#include "project/project_file_info.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "project/lcn_files.h"
#include "project/project_document.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <algorithm>
#include <cstring>

namespace project {
namespace {

// Byte offsets in the record: each count is a 4-byte integer directly before its array. Satellite
// entry 2, for example, starts at 56 + 2 * 16 = 88.
constexpr int kSatelliteCountAt = 52;
constexpr int kSatellitesAt = 56;
constexpr int kFileCountAt = 536;
constexpr int kFilesAt = 540;
static_assert(kSatellitesAt + ProjectFileInfo::kMaxSatellites * ProjectFileInfo::kSatelliteNameSize ==
              kFileCountAt);
// The ten file names end at 540 + 10 * 51 = 1050; the last two bytes belong to no field and stay
// 0.
static_assert(kFilesAt + ProjectFileInfo::kMaxFiles * ProjectFileInfo::kFileNameSize + 2 ==
              ProjectFileInfo::kSize);

// Writes no terminator itself: it cuts the text to size - 1 bytes and relies on the buffer being
// zero-filled beforehand.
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
    // Passing 51 for the 52-byte field limits the name to 50 characters.
    PutText(bytes, 0, kProjectNameSize - 1, projectFileName);
    // The stored count is the capped one, so it matches the entries written; names past the limit
    // are dropped.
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
    // A longer buffer is accepted and its excess ignored.
    if (bytes.size() < kSize) return false;
    // Filled separately so that a refusal halfway leaves the caller's info unchanged.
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
            // Tested only after the filters, so a repeat or skipped name never ends the search;
            // only a 31st distinct usable name does.
            if (names.size() == ProjectFileInfo::kMaxSatellites) return names;
            names << name;
        }
    }
    return names;
}

int LoadLcnFile() {
    // Cleared before reading, so a failed read leaves an empty table rather than the previous
    // project's rows.
    std::memset(&lcnTable, 0, sizeof lcnTable);
    QByteArray bytes;
    if (platform::ReadRegularFile(LcnSidecarPath(projectPath), platform::kMaxSettingsFileSize, bytes) !=
        platform::FileRead::Ok)
        return 0;
    // The editor's reading: what it shows is what is sent.
    const LcnFileContents contents = ParseLcnFile(bytes, true);
    lcnTable.mode = uint8_t(contents.mode);
    // Services beyond kLcnRows are dropped, and the count returned is that of the rows kept.
    const int count = int(std::min<size_t>(contents.services.size(), kLcnRows));
    for (int i = 0; i < count; ++i) {
        const LcnService& s = contents.services[size_t(i)];
        LcnRow& row = lcnTable.rows[i];
        row.lcn = uint16_t(s.lcn);
        row.tsid = s.tsid;
        row.onid = s.onid;
        row.serviceId = s.serviceId;
        row.type = uint8_t(s.type);
    }
    lcnTable.count = count;
    return count;
}

} // namespace project
