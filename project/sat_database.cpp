#include "project/sat_database.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/import_folder.h"
#include "project/project_state.h"

#include <QDir>
#include <QFile>
#include <cstring>

namespace project {
namespace {

constexpr char kSignature[] = "SAT-Datei ORVAN";
constexpr char kOldSignature[] = "SAT-Datei REF01";
constexpr char kAnalogHeader[] = "***Analoge Programme***";
constexpr char kDigitalHeader[] = "***Digitale Programme***";
constexpr char kDvbS2Header[] = "***DVB-S2 Transponder***";
constexpr qsizetype kFixedWidth = 5; // frequencies, carriers, symbol rates

// Positional reader over a file image; every read fails at the end of the
// data. Record fields never hold a line break: one there is a line that broke
// off, and reading on would take the next line's fields for this one's.
class Cursor {
public:
    explicit Cursor(const QByteArray& bytes) : data_(bytes.constData()), size_(bytes.size()) {}

    bool skip(qsizetype n) {
        if (size_ - pos_ < n) return false;
        pos_ += n;
        return true;
    }
    // The next byte, or -1 at the end (the position then stays).
    int next() { return pos_ < size_ ? static_cast<unsigned char>(data_[pos_++]) : -1; }
    void back() { --pos_; }
    bool expect(const char* text) {
        const auto n = qsizetype(std::strlen(text));
        if (size_ - pos_ < n || std::memcmp(data_ + pos_, text, std::size_t(n)) != 0) return false;
        pos_ += n;
        return true;
    }
    bool character(char& out) {
        const int c = next();
        if (c < 0 || IsLineBreak(c)) return false;
        out = char(c);
        return true;
    }
    // A separator of a fixed field, skipped by its position.
    bool separator() {
        char ignored;
        return character(ignored);
    }
    // Exactly five bytes; the field keeps the text up to the first NUL.
    bool fixed(char (&field)[6]) {
        if (size_ - pos_ < kFixedWidth) return false;
        std::memset(field, 0, sizeof field);
        for (qsizetype i = 0; i < kFixedWidth; ++i)
            if (IsLineBreak(data_[pos_ + i])) return false;
        for (qsizetype i = 0; i < kFixedWidth && data_[pos_ + i] != 0; ++i)
            field[i] = data_[pos_ + i];
        pos_ += kFixedWidth;
        return true;
    }
    // Characters up to the separator, cut to what the field holds. The last
    // field of a line ends with the line instead: at its CR LF, or at the end
    // of the data when the file's last line lacks them.
    template <std::size_t N> bool variable(char (&field)[N], bool lastOfLine = false) {
        std::memset(field, 0, N);
        std::size_t length = 0;
        for (;;) {
            const int c = next();
            if (c < 0) return lastOfLine;
            if (c == '#') return !lastOfLine;
            if (c == '\r' && lastOfLine) return lineFeed();
            if (IsLineBreak(c)) return false;
            if (c == 0) length = N - 1; // the text ends at a NUL, as in the fixed fields
            if (length < N - 1) field[length++] = char(c);
        }
    }
    // The CR LF that ends a record, or the end of the data after the last one.
    bool lineEnd() {
        const int c = next();
        return c < 0 || (c == '\r' && lineFeed());
    }
    // Nothing is left but blank lines and padding (NUL, end-of-file marks).
    bool atEnd() {
        for (; pos_ < size_; ++pos_) {
            const char c = data_[pos_];
            if (c != '\r' && c != '\n' && c != ' ' && c != '\t' && c != '\0' && c != '\x1a') return false;
        }
        return true;
    }

private:
    static bool IsLineBreak(int c) { return c == '\r' || c == '\n'; }
    bool lineFeed() {
        const int c = next();
        return c < 0 || c == '\n';
    }

    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
};

bool ReadAnalogRecord(Cursor& in, AnalogSatProgram& p) {
    if (!in.separator() || !in.variable(p.name) || !in.character(p.polarisation)) return false;
    for (char(*field)[6] : {&p.frequency, &p.soundCarrier1, &p.soundCarrier2}) {
        if (!in.separator() || !in.fixed(*field)) return false;
    }
    for (char* field : {&p.audioMode, &p.audioBandwidth, &p.deemphasis}) {
        if (!in.separator() || !in.character(*field)) return false;
    }
    return in.lineEnd();
}

bool ReadDigitalRecord(Cursor& in, DigitalSatProgram& p, char standard) {
    p.standard = standard;
    if (!in.separator() || !in.variable(p.name) || !in.character(p.polarisation)) return false;
    if (!in.separator() || !in.fixed(p.frequency) || !in.separator()) return false;
    if (!in.variable(p.tsId) || !in.variable(p.onId)) return false;
    if (!in.fixed(p.symbolRate) || !in.separator() || !in.variable(p.codeRate)) return false;
    for (int i = 0; i < kSatStreams; ++i) {
        if (!in.variable(p.streams[i], i == kSatStreams - 1)) return false;
    }
    return true;
}

// Reads the record lines of one digital section into the table from `count` on.
bool ReadDigitalSection(Cursor& in, SatDatabaseTables& tables, int& count, char letter) {
    int c = in.next();
    while (c == letter) {
        DigitalSatProgram dropped;
        DigitalSatProgram& target = count < kSatDigitalPrograms ? tables.digital[count] : dropped;
        std::memset(&target, 0, sizeof target);
        if (!ReadDigitalRecord(in, target, letter == 'D' ? '0' : '2')) {
            std::memset(&target, 0, sizeof target); // a record cut short is no program
            return false;
        }
        if (count < kSatDigitalPrograms) ++count;
        c = in.next();
    }
    if (c >= 0) in.back();
    return true;
}

SatFileResult ParseInto(const QByteArray& bytes, SatDatabaseTables& tables) {
    Cursor in(bytes);
    if (!in.expect(kSignature) && !in.expect(kOldSignature)) return SatFileResult::Invalid;
    if (!in.skip(2) || !in.expect(kAnalogHeader) || !in.skip(2)) return SatFileResult::Invalid;

    int analog = 0;
    int c = in.next();
    while (c == 'A') {
        AnalogSatProgram dropped;
        AnalogSatProgram& target = analog < kSatAnalogPrograms ? tables.analog[analog] : dropped;
        std::memset(&target, 0, sizeof target);
        if (!ReadAnalogRecord(in, target)) {
            std::memset(&target, 0, sizeof target); // a record cut short is no program
            return SatFileResult::Invalid;
        }
        if (analog < kSatAnalogPrograms) ++analog;
        c = in.next();
    }
    if (c >= 0) in.back();

    if (!in.expect(kDigitalHeader)) return SatFileResult::Invalid;
    // A file that ends with the digital header, its line end or not, has no
    // digital programs; the analog ones read so far are the whole file.
    if (!in.skip(2)) return SatFileResult::Ok;
    int digital = 0;
    if (!ReadDigitalSection(in, tables, digital, 'D')) return SatFileResult::Invalid;
    // Files without the DVB-S2 section are complete. Anything else where a
    // record or the next header belongs is a line that broke off: the
    // programs after it were not read.
    if (!in.expect(kDvbS2Header)) return in.atEnd() ? SatFileResult::Ok : SatFileResult::Invalid;
    if (!in.skip(2)) return SatFileResult::Ok;
    if (!ReadDigitalSection(in, tables, digital, '2')) return SatFileResult::Invalid;
    return in.atEnd() ? SatFileResult::Ok : SatFileResult::Invalid;
}

void AppendVariable(QByteArray& out, const char* field, std::size_t size) {
    out.append(field, qsizetype(platform::FieldLength(field, size)));
}
template <std::size_t N> void AppendVariable(QByteArray& out, const char (&field)[N]) {
    AppendVariable(out, field, N);
}

void AppendFixed(QByteArray& out, const char (&field)[6]) {
    const auto length = qsizetype(platform::FieldLength(field, kFixedWidth));
    out.append(field, length);
    out.append(kFixedWidth - length, '\0');
}

void AppendDigitalLine(QByteArray& out, const DigitalSatProgram& p, char letter) {
    out.append("\r\n");
    out.append(letter);
    out.append('#');
    AppendVariable(out, p.name);
    out.append('#');
    out.append(p.polarisation);
    out.append('#');
    AppendFixed(out, p.frequency);
    out.append('#');
    AppendVariable(out, p.tsId);
    out.append('#');
    AppendVariable(out, p.onId);
    out.append('#');
    AppendFixed(out, p.symbolRate);
    out.append('#');
    AppendVariable(out, p.codeRate);
    for (const auto& stream : p.streams) {
        out.append('#');
        AppendVariable(out, stream);
    }
}

// The last three characters become "sat"; a name that ends so in any case
// keeps its spelling, since names on disk are matched without regard to case.
QString WithSatExtension(const QString& path) {
    if (path.size() < 3 || path.endsWith(QLatin1String("sat"), Qt::CaseInsensitive)) return path;
    return path.left(path.size() - 3) + QStringLiteral("sat");
}

} // namespace

void SatDatabaseTables::clear() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

int SatDatabaseTables::analogCount() const {
    int n = 0;
    while (n < kSatAnalogPrograms && analog[n].name[0] != 0)
        ++n;
    return n;
}

int SatDatabaseTables::digitalCount() const {
    int n = 0;
    while (n < kSatDigitalPrograms && digital[n].name[0] != 0)
        ++n;
    return n;
}

QByteArray FormatSatDatabase(const SatDatabaseTables& tables) {
    QByteArray out;
    out.reserve(1024);
    out.append(kSignature).append("\r\n").append(kAnalogHeader);
    const int analog = tables.analogCount();
    for (int i = 0; i < analog; ++i) {
        const AnalogSatProgram& p = tables.analog[i];
        out.append("\r\nA#");
        AppendVariable(out, p.name);
        out.append('#');
        out.append(p.polarisation);
        for (const auto* field : {&p.frequency, &p.soundCarrier1, &p.soundCarrier2}) {
            out.append('#');
            AppendFixed(out, *field);
        }
        for (char c : {p.audioMode, p.audioBandwidth, p.deemphasis}) {
            out.append('#');
            out.append(c);
        }
    }

    const int digital = tables.digitalCount();
    out.append("\r\n").append(kDigitalHeader);
    for (int i = 0; i < digital; ++i) {
        if (tables.digital[i].standard != '2') AppendDigitalLine(out, tables.digital[i], 'D');
    }
    out.append("\r\n").append(kDvbS2Header);
    for (int i = 0; i < digital; ++i) {
        if (tables.digital[i].standard == '2') AppendDigitalLine(out, tables.digital[i], '2');
    }
    out.append("\r\n");
    return out;
}

SatFileResult ParseSatDatabase(const QByteArray& bytes, SatDatabaseTables& tables) {
    // Cleared before anything is read, so that no program of the file read
    // before stays under this file's name.
    tables.clear();
    return ParseInto(bytes, tables);
}

SatFileResult ReadSatDatabase(const QString& path, SatDatabaseTables& tables, platform::KnownFile* known) {
    QByteArray bytes;
    const bool read = platform::ReadRegularFile(path, kMaxSatDatabaseSize, bytes) == platform::FileRead::Ok;
    if (known) known->RememberRead(path, read ? &bytes : nullptr);
    if (!read) {
        tables.clear();
        return SatFileResult::CannotOpen;
    }
    return ParseSatDatabase(bytes, tables);
}

SatFileResult WriteSatDatabase(const QString& path, const SatDatabaseTables& tables) {
    return WriteImportFile(path, FormatSatDatabase(tables)) ? SatFileResult::Ok : SatFileResult::CannotWrite;
}

SatFileResult SerializeSatDatabase(int storing, const QString& path, SatDatabaseTables& tables,
                                   platform::KnownFile* known) {
    const QString file = WithSatExtension(path);
    const QString title = QStringLiteral("File Error!");
    if (storing) {
        const platform::WriteResult written =
            known ? RewriteImportFile(file, FormatSatDatabase(tables), *known, QStringLiteral("The SAT-File"))
                  : WriteImportFile(file, FormatSatDatabase(tables));
        if (written) return SatFileResult::Ok;
        // A refusal has told the user why.
        if (!written.Reported())
            platform::MessageBox(
                QStringLiteral("Unable to open file!\n\n%1\n\n").arg(QDir::toNativeSeparators(file)), title,
                platform::MB_ICONWARNING);
        return SatFileResult::CannotWrite;
    }
    const SatFileResult result = ReadSatDatabase(file, tables, known);
    if (result == SatFileResult::CannotOpen) {
        platform::MessageBox(QStringLiteral("Unable to open file!"), title, platform::MB_ICONWARNING);
    } else if (result == SatFileResult::Invalid) {
        platform::MessageBox(QStringLiteral("The SAT-File is invalid!"), title, platform::MB_ICONWARNING);
    }
    return result;
}

bool IsValidSatelliteName(const QString& name) {
    return name.size() >= 1 && name.size() <= kSatNameLength && !name.contains(QLatin1String("..")) &&
           platform::IsPlainFileName(name);
}

QString SatDatabaseFolder(bool imported) {
    QString base = programDirectory;
    if (imported) base = platform::ResolveCaseInsensitive(base, QStringLiteral("BC_Import"));
    return platform::ResolveCaseInsensitive(base, QStringLiteral("Satelliten"));
}

QString SatDatabasePath(const QString& satelliteName, bool imported) {
    if (!IsValidSatelliteName(satelliteName)) return QString();
    return platform::ResolveCaseInsensitive(SatDatabaseFolder(imported),
                                            satelliteName + QStringLiteral(".sat"));
}

QStringList ListSatDatabases(bool imported) {
    const QDir folder(SatDatabaseFolder(imported));
    QStringList names;
    const QStringList files =
        folder.entryList({QStringLiteral("*.sat")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        if (file.size() < 4 || file.size() > 19) continue;
        // The name is all before the extension: satellite names may hold points.
        const QString name = file.left(file.size() - 4);
        if (IsValidSatelliteName(name)) names.append(name);
    }
    return names;
}

SatFileResult LoadSatDatabase(const QString& satelliteName, SatDatabaseTables& tables, QString* path) {
    const QString file = SatDatabasePath(satelliteName, importedSatDatabaseActive != 0);
    if (path) *path = file;
    if (file.isEmpty()) {
        tables.clear();
        return SatFileResult::CannotOpen;
    }
    return ReadSatDatabase(file, tables);
}

} // namespace project
