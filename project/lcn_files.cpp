#include "project/lcn_files.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "project/import_folder.h"
#include "project/sat_database.h"
#include "project/stream_texts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace project {

namespace {

const char kModeHeader[] = ";Valid values for LCN-Mode: 0 = NorDig, 1 = IEC62216-1\r\n"
                           "[LCN-Mode]\r\n";
const char kTableHeader[] = ";Valid Input format of the IDs: hex or dec\r\n"
                            "[ID-Format]\r\n"
                            "%s\r\n"
                            ";LCN;TS-ID;ON-ID;Service-ID;Type;Program name\r\n"
                            ";Valid values for type: 1 = SD-TV, 2 = HD-TV, 10 = Radio\r\n"
                            "[LCN-Tab]\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

std::string_view View(const QByteArray& field) {
    return std::string_view(field.constData(), size_t(field.size()));
}

bool HasNumber(const QByteArray& field) {
    unsigned short ignored = 0;
    return platform::ScanC16(View(field), 10, ignored);
}

// True when `field` is one number and nothing more (blanks around it aside),
// which is then `value`. The scanner keeps the number a field starts with
// ("11x63" gives 11), so a file with anything else there would not be written
// back as it was. The number reader stops at a NUL as at the field's end:
// "11<NUL>63" is no number, and so no NUL may stand in the field.
bool WholeNumber(const QByteArray& field, int base, long& value) {
    const QByteArray number = field.trimmed();
    if (number.contains('\0')) return false;
    bool ok = false;
    value = number.toLong(&ok, base);
    return ok;
}

// The same, within [min, max].
bool IsWholeNumber(const QByteArray& field, int base, long min, long max) {
    long value = 0;
    return WholeNumber(field, base, value) && value >= min && value <= max;
}

// "number;TS-ID;ON-ID;service id;rest", the rest possibly missing: false when
// the first four do not scan. `partly` is set when a field scans only in part.
bool ScanRow(const QByteArray& line, bool hex, LcnService& row, bool& cut, bool& partly) {
    const QList<QByteArray> fields = line.split(';');
    if (fields.size() < 4 || !HasNumber(fields[0])) return false;
    const int base = hex ? 16 : 10;
    unsigned short tsid = 0, onid = 0, sid = 0;
    if (!platform::ScanC16(View(fields[1]), base, tsid) || !platform::ScanC16(View(fields[2]), base, onid) ||
        !platform::ScanC16(View(fields[3]), base, sid))
        return false;
    // Decimal IDs above 32767 are written as negative numbers.
    const long idMin = hex ? 0 : -32768;
    if (!IsWholeNumber(fields[0], 10, INT_MIN, INT_MAX) || !IsWholeNumber(fields[1], base, idMin, 0xFFFF) ||
        !IsWholeNumber(fields[2], base, idMin, 0xFFFF) || !IsWholeNumber(fields[3], base, idMin, 0xFFFF))
        partly = true;
    row.lcn = int(platform::AtoiC(View(fields[0])));
    row.tsid = tsid;
    row.onid = onid;
    row.serviceId = sid;
    const QByteArray rest = fields.mid(4).join(';');
    const qsizetype semicolon = rest.indexOf(';');
    QByteArray name = rest;
    row.type = 0;
    if (semicolon >= 0) {
        const QByteArray type = rest.left(semicolon);
        row.type = int(platform::AtoiC(View(type.left(4))));
        // Read from its first four characters: the type is written as the
        // number it is read as only when that is the whole field.
        long whole = 0;
        if (!type.trimmed().isEmpty() && !(WholeNumber(type, 10, whole) && whole == row.type)) partly = true;
        name = rest.mid(semicolon + 1);
    }
    if (name.contains('\0')) partly = true; // the name ends there
    row.name = platform::FromCp1252(name.constData(), name.size());
    if (row.name.size() > kLcnNameLength) {
        row.name.truncate(kLcnNameLength);
        cut = true;
    }
    return true;
}

// Types outside the three known ones are written as 0, as the grid shows "?".
int StoredType(int type) {
    return LcnTypeFromText(LcnTypeText(type));
}

QByteArray FormatRows(const std::vector<LcnService>& services, bool hex, bool projectFile) {
    QByteArray out;
    int number = 0;
    for (const LcnService& s : services) {
        const int first = projectFile ? s.lcn : ++number;
        const std::string line =
            hex ? platform::FormatC("%04d;%hx;%hx;%hx;%d;", first, s.tsid, s.onid, s.serviceId,
                                    StoredType(s.type))
                : platform::FormatC("%04d;%hd;%hd;%hd;%d;", first, short(s.tsid), short(s.onid),
                                    short(s.serviceId), StoredType(s.type));
        out += QByteArray::fromStdString(line);
        out += platform::ToCp1252(s.name.left(kLcnNameLength));
        out += "\r\n";
    }
    return out;
}

QByteArray TableHeader(bool hex) {
    return QByteArray::fromStdString(platform::FormatC(kTableHeader, hex ? "hex" : "dec"));
}

} // namespace

QString LcnTypeText(int type) {
    switch (type) {
    case 1:
        return QStringLiteral("SD-TV");
    case 2:
        return QStringLiteral("HD-TV");
    case 10:
        return QStringLiteral("Radio");
    default:
        return QStringLiteral("?");
    }
}

int LcnTypeFromText(const QString& text) {
    if (text == QLatin1String("SD-TV")) return 1;
    if (text == QLatin1String("HD-TV")) return 2;
    if (text == QLatin1String("Radio")) return 10;
    return 0;
}

QString FormatLcnId(uint16_t id, bool hex) {
    return QString::fromStdString(hex ? platform::FormatC("%.4X", unsigned(id))
                                      : platform::FormatC("%d", int(id)));
}

bool ParseLcnId(const QString& text, bool hex, uint16_t& id) {
    const QByteArray bytes = text.toLatin1();
    unsigned short value = 0;
    if (!platform::ScanC16(View(bytes), hex ? 16 : 10, value)) return false;
    id = value;
    return true;
}

QByteArray LcnTextWithCrLf(QByteArray bytes) {
    return bytes.replace("\r\n", "\n").replace("\n", "\r\n");
}

QByteArray LcnTagValue(const QByteArray& bytes, qsizetype tagAt, const char* tag) {
    if (tagAt < 0) return {};
    qsizetype at = tagAt + qsizetype(std::strlen(tag));
    bool lineEnded = false;
    for (; at < bytes.size() && (IsBlank(bytes[at]) || IsLineEnd(bytes[at])); ++at)
        lineEnded = lineEnded || IsLineEnd(bytes[at]);
    if (!lineEnded) return {};
    qsizetype end = at;
    while (end < bytes.size() && !IsLineEnd(bytes[end]))
        ++end;
    const QByteArray value = bytes.mid(at, end - at).trimmed();
    // The value was left out and the next line belongs to the file's frame.
    if (value.startsWith('[') || value.startsWith(';')) return {};
    return value;
}

int LcnModeFromValue(const QByteArray& value) {
    return !value.isEmpty() && value[0] >= '0' && value[0] <= '9' ? value[0] - '0' : -1;
}

LcnFileContents ParseLcnFile(const QByteArray& file, bool projectFile) {
    const QByteArray bytes = LcnTextWithCrLf(file);
    LcnFileContents contents;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Each section is taken where the controller's reading takes it (a second
    // copy close behind the first wins), so that the editor shows what the
    // NIT sends. Written back, a file holding a tag twice would lose the copy
    // not taken; a tag within a line (in a name) is no section the rewrite keeps.
    const auto section = [&](const char* tag, int skipLineEnd, qint64* behind) {
        buffer.seek(0);
        const qsizetype at = qsizetype(FindSection(buffer, tag, 1, skipLineEnd, behind));
        if (at < 0) return at;
        const qsizetype lineStart = bytes.lastIndexOf('\n', at) + 1;
        if (bytes.count(tag) > 1 || !bytes.mid(lineStart, at - lineStart).trimmed().isEmpty())
            contents.unread = true;
        return at;
    };
    // A tag whose value cannot be taken leaves the default, and the file is
    // not read whole; without the tag the default is what the file means.
    // The editor holds modes 0 and 1 only: any other would be written back as 0.
    if (projectFile) {
        const qsizetype modeAt = section("[LCN-Mode]", 0, nullptr);
        if (modeAt >= 0) {
            const QByteArray value = LcnTagValue(bytes, modeAt, "[LCN-Mode]");
            contents.mode = std::max(LcnModeFromValue(value), 0);
            contents.unread = contents.unread || (value != "0" && value != "1");
        }
    }
    const qsizetype formatAt = section("[ID-Format]", 0, nullptr);
    if (formatAt >= 0) {
        const QByteArray value = LcnTagValue(bytes, formatAt, "[ID-Format]");
        contents.hex = value.startsWith('h');
        contents.unread = contents.unread || value.isEmpty();
    }
    qint64 rowsAt = 0;
    const qsizetype tableAt = section("[LCN-Tab]", 1, &rowsAt);
    if (tableAt < 0) {
        // Another spelling of the tag, or none: the rows there are no table.
        contents.unread = contents.unread || !bytes.trimmed().isEmpty();
        return contents;
    }
    // The rows start two bytes behind the tag: anything on the tag's line
    // but blanks is not read as it stands.
    const qsizetype tagEnd = tableAt + qsizetype(std::strlen("[LCN-Tab]"));
    const qsizetype tagLineEnd = bytes.indexOf('\n', tagEnd);
    const QByteArray tagRest = bytes.mid(tagEnd, tagLineEnd < 0 ? -1 : tagLineEnd - tagEnd);
    contents.unread = contents.unread || !tagRest.trimmed().isEmpty();
    for (QByteArray line : bytes.mid(std::min<qsizetype>(rowsAt, bytes.size())).split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        // Blank lines hold nothing; any other line not taken is lost on a rewrite.
        const bool blank = line.trimmed().isEmpty();
        // A CR within a line (lines ended by CR alone) joins what a rewrite splits.
        if (line.contains('\r')) contents.unread = true;
        if (projectFile && line.size() <= 9) {
            contents.unread = contents.unread || !blank;
            continue;
        }
        LcnService row;
        bool cut = false;
        bool partly = false;
        if (!ScanRow(line, contents.hex, row, cut, partly)) {
            contents.unread = contents.unread || !blank;
            continue;
        }
        if (projectFile && int(contents.services.size()) == kLcnMaxServices) {
            contents.cut = true;
            break;
        }
        contents.cut = contents.cut || cut;
        contents.partly = contents.partly || partly;
        contents.services.push_back(row);
    }
    return contents;
}

QByteArray FormatLcnProjectFile(const LcnFileContents& contents) {
    QByteArray out = kModeHeader;
    out += QByteArray::number(contents.mode) + "\r\n";
    out += TableHeader(contents.hex);
    out += FormatRows(contents.services, contents.hex, true);
    return out;
}

QByteArray FormatLcnDatabase(const std::vector<LcnService>& services, bool hex) {
    return TableHeader(hex) + FormatRows(services, hex, false);
}

QString LcnDatabasePath(bool imported) {
    return platform::ResolveCaseInsensitive(SatDatabaseFolder(imported), QStringLiteral("lcn_database.dat"));
}

platform::WriteResult WriteWithOldCopy(const QString& path, const QByteArray& bytes,
                                       platform::KnownFile* known, const QString& what) {
    // The copy lies beside the file: one look at the way serves both.
    if (!ImportWayIsClear(path)) return platform::WriteResult::Outcome::Refused;
    QFile previous;
    // What is no regular file is not copied; the writer below refuses it.
    if (platform::OpenRegularFile(path, previous)) {
        const QFileInfo info(path);
        const QString old = info.dir().filePath(info.completeBaseName() + QStringLiteral(".old"));
        // Copied as bytes, never read whole: the file may be beyond what the editor reads.
        const platform::WriteResult copied = platform::WriteFileFrom(old, previous);
        if (!copied) return copied;
    }
    return known ? RewriteImportFile(path, bytes, *known, what) : WriteImportFile(path, bytes);
}

void InsertPlannedService(std::vector<LcnService>& planned, int at, const LcnService& service) {
    const int n = int(planned.size());
    at = std::clamp(at, 0, n);
    planned.push_back(LcnService{});
    // The services from `at` on move one row down; the LCNs stay with the rows.
    for (int row = n; row > at; --row)
        SwapPlannedServices(planned, row, row - 1);
    const int lcn = planned[at].lcn;
    planned[at] = service;
    planned[at].lcn = lcn;
    if (at == n) {
        planned[at].lcn = n == 0 ? 1 : planned[n - 1].lcn + 1;
        return;
    }
    int end = at; // last row of the run that starts at `at`
    while (end + 1 < n && planned[end + 1].lcn == planned[end].lcn + 1)
        ++end;
    // The run takes its next number at the break, the numbers after it move down.
    for (int row = n; row > end + 1; --row)
        planned[row].lcn = planned[row - 1].lcn;
    planned[end + 1].lcn = planned[end].lcn + 1;
}

void DeletePlannedService(std::vector<LcnService>& planned, int at) {
    const int n = int(planned.size());
    if (at < 0 || at >= n) return;
    for (int row = at; row + 1 < n; ++row)
        SwapPlannedServices(planned, row, row + 1);
    int end = at;
    while (end + 1 < n && planned[end + 1].lcn == planned[end].lcn + 1)
        ++end;
    // The run loses its last number; the numbers after the break move up.
    for (int row = end; row + 1 < n; ++row)
        planned[row].lcn = planned[row + 1].lcn;
    planned.pop_back();
}

void RenumberPlannedRun(std::vector<LcnService>& planned, int at, int lcn) {
    const int n = int(planned.size());
    if (at < 0 || at >= n) return;
    int previousOld = planned[at].lcn;
    planned[at].lcn = lcn;
    for (int row = at + 1; row < n && planned[row].lcn == previousOld + 1; ++row) {
        previousOld = planned[row].lcn;
        planned[row].lcn = planned[row - 1].lcn + 1;
    }
}

void SwapPlannedServices(std::vector<LcnService>& planned, int a, int b) {
    std::swap(planned[a], planned[b]);
    std::swap(planned[a].lcn, planned[b].lcn);
}

void SortLcnSelection(std::vector<LcnService>& selection) {
    std::vector<QByteArray> keys;
    keys.reserve(selection.size());
    for (const LcnService& s : selection)
        keys.push_back(platform::ToCp1252(s.name));
    for (size_t i = 0; i < selection.size(); ++i)
        for (size_t j = i + 1; j < selection.size(); ++j)
            if (keys[j] < keys[i]) {
                std::swap(selection[i], selection[j]);
                std::swap(keys[i], keys[j]);
            }
}

} // namespace project
