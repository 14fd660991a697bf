#include "project/project_file.h"
#include "project/collected_service_filters.h"
#include "project/extended_sections.h"
#include "project/import_folder.h"
#include "project/project_document.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messagebox.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string.h>
#include <string_view>
#include <vector>

namespace project {

QString programVersionText = QStringLiteral("Version 7.10");

ProjectFileHooks& FileHooks() {
    static ProjectFileHooks hooks;
    return hooks;
}

namespace {

const char kFileErrorTitle[] = "File Error!";
const char kNotAProjectText[] = "This software version does not support\n\n!the selected configuration file!";
const char kOldVersionText[] = "This software version does not support\n\nthe selected configuration file!";
const char kDamagedText[] = "The project file is damaged!";
const char kSaveFailedText[] = "The file can not be saved!\n\nPerhaps the file is write protected!";

// No project file comes near this; anything larger is not one.

constexpr uint8_t kSegmentOptionBit = 0x08;

template <typename... Args> QByteArray Format(const char* format, Args... args) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, format, args...);
    return QByteArray(text, std::clamp(n, 0, int(sizeof text) - 1));
}

// The section tags, built for every section of every save and load, as
// "%d" writes the numbers but without printf's cost.
class TagText {
public:
    TagText& operator<<(std::string_view text) {
        std::memcpy(text_ + size_, text.data(), std::min(text.size(), sizeof text_ - size_));
        size_ += std::min(text.size(), sizeof text_ - size_);
        return *this;
    }
    TagText& operator<<(int number) {
        char digits[16];
        return *this << std::string_view(
                   digits, std::size_t(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
    }
    operator QByteArray() const { return QByteArray(text_, qsizetype(size_)); }

private:
    char text_[63];
    std::size_t size_ = 0;
};

QByteArray UnitTag(int u) {
    return TagText() << "[" << u << ". Einheit]";
}
QByteArray CardTag(int u, int s, const char* suffix) {
    return TagText() << "[" << u << ". Einheit / " << s << ". Karte" << suffix << "]";
}
QByteArray MultiswitchTag(int u) {
    return TagText() << "[" << u << ". Einheit / Multischalterdaten]";
}

// ---------------------------------------------------------------- writing

class ImageWriter {
public:
    explicit ImageWriter(QByteArray& out) : out_(out) {}
    void Section(const QByteArray& tag, bool leadingLineEnd = true) {
        Room(tag.size() + 4);
        if (leadingLineEnd) out_ += "\r\n";
        out_ += tag;
        out_ += "\r\n";
    }
    void Bytes(const void* data, std::size_t size) {
        Room(qsizetype(size));
        out_.append(static_cast<const char*>(data), qsizetype(size));
    }
    void Int32(int32_t value) { Bytes(&value, sizeof value); }

private:
    // A buffer with reserved room grows by what each append needs, which
    // copies the whole image again and again: it grows by doubling here.
    void Room(qsizetype more) {
        const qsizetype needed = out_.size() + more + 64;
        if (needed > out_.capacity()) out_.reserve(std::max(needed, 2 * out_.capacity()));
    }

    QByteArray& out_;
};

QByteArray VersionTextFromFirstDigit() {
    const QByteArray text = programVersionText.toLatin1();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') return text.mid(i);
    }
    return QByteArray();
}

// ---------------------------------------------------------------- reading

// A read position in the file image with the file-stream behaviour the format
// relies on: reads stop at the end and fill what they can, a step back before
// the start leaves the position where it was.
class SectionReader {
public:
    explicit SectionReader(const QByteArray& data) : data_(data) {}

    qsizetype Position() const { return pos_; }
    void Rewind() { pos_ = 0; }
    // The next section is looked for first at `at`.
    void ExpectSectionAt(qsizetype at) { sectionEnd_ = at; }

    // True when `tag` stands where the next section belongs and `size` bytes
    // behind it `next` follows, as the writer puts them.
    bool WrittenInPlace(const QByteArray& tag, qsizetype size, const QByteArray& next) const {
        const qsizetype behind = TagLineAt(sectionEnd_, tag);
        return behind >= 0 && TagLineAt(behind + size, next) >= 0;
    }

    // Finds the last line that holds only `tag` (the writer ends the file with
    // it) and stands behind it; else searches as Seek does.
    bool SeekLastLine(const QByteArray& tag) {
        const QByteArray line = "\r\n" + tag + "\r\n";
        // The library's backward search must not be given an image shorter
        // than the line: it would start before the first byte.
        const qsizetype found = data_.size() >= line.size() ? data_.lastIndexOf(line) : -1;
        if (found >= 0) {
            pos_ = found + line.size();
            return true;
        }
        return Seek(tag);
    }
    void StepBack(qsizetype n) {
        if (pos_ >= n) pos_ -= n;
    }
    void Skip(qsizetype n) { pos_ += n; }

    qsizetype Read(void* dest, qsizetype n) {
        const qsizetype available = std::max<qsizetype>(0, data_.size() - pos_);
        const qsizetype count = std::min(n, available);
        if (count > 0) std::memcpy(dest, data_.constData() + pos_, std::size_t(count));
        pos_ += count;
        sectionEnd_ = pos_;
        return count;
    }
    QByteArray ReadBytes(qsizetype n) {
        const qsizetype available = std::max<qsizetype>(0, data_.size() - pos_);
        const qsizetype count = std::min(n, available);
        // A copy: the image may be a mapping that ends with the load.
        QByteArray bytes = count > 0 ? QByteArray(data_.constData() + pos_, count) : QByteArray();
        pos_ += count;
        sectionEnd_ = pos_;
        return bytes;
    }

    // Finds `tag` and stands behind it and the line end that follows. The
    // writer puts every section right behind the bytes of the one before, on a
    // line of its own; a tag there is taken first, so that tag texts inside
    // customer names or card data are never taken for a section. Older and
    // hand-made files are searched from the current position on. With
    // `preferSecond` a second occurrence within the next 1000 bytes wins
    // unless the fifth byte behind it opens a section.
    bool Seek(const QByteArray& tag, bool preferSecond = false) {
        qsizetype end = TagLineAt(sectionEnd_, tag);
        if (end < 0) {
            const qsizetype found = Find(tag, pos_, data_.size());
            if (found < 0) return false;
            end = found + tag.size() + 2;
        }
        pos_ = end;
        if (preferSecond) {
            const qsizetype second = Find(tag, end + 1, std::min(data_.size(), end + 1000 + tag.size()));
            if (second >= 0) {
                const qsizetype fifth = second + tag.size() + 4;
                if (fifth >= data_.size() || data_[fifth] != '[') pos_ = second + tag.size() + 2;
            }
        }
        return true;
    }

    // One text line as read from the file, line feed included, at most
    // `max` bytes.
    QByteArray ReadLine(qsizetype max) {
        QByteArray line;
        while (pos_ < data_.size() && line.size() < max) {
            const char c = data_[pos_++];
            line += c;
            if (c == '\n') break;
        }
        return line;
    }

private:
    bool Matches(qsizetype at, const QByteArray& text) const {
        return at >= 0 && at + text.size() <= data_.size() &&
               std::memcmp(data_.constData() + at, text.constData(), std::size_t(text.size())) == 0;
    }

    // The position behind `tag` and its CR LF when the tag stands at `at` as
    // the writer puts it (most sections with a CR LF before the tag, a few
    // without), else -1.
    qsizetype TagLineAt(qsizetype at, const QByteArray& tag) const {
        const qsizetype start = Matches(at, "\r\n") ? at + 2 : at;
        if (!Matches(start, tag) || !Matches(start + tag.size(), "\r\n")) return -1;
        return start + tag.size() + 2;
    }

    // First start position in [from, limit - tag size] where the tag matches.
    qsizetype Find(const QByteArray& tag, qsizetype from, qsizetype limit) const {
        if (from < 0 || limit - from < tag.size()) return -1;
        const void* hit = memmem(data_.constData() + from, std::size_t(limit - from), tag.constData(),
                                 std::size_t(tag.size()));
        return hit ? static_cast<const char*>(hit) - data_.constData() : -1;
    }

    const QByteArray& data_;
    qsizetype pos_ = 0;
    // Where the bytes of the last section read end: the next section's place.
    qsizetype sectionEnd_ = 0;
};

struct VersionText {
    int major = 0;
    int minor = 0;
    char suffix[5] = {};
};

// `format` takes major, minor and a suffix of at most 4 characters; the suffix
// counts only `withSuffix`.
bool ParseVersion(const QByteArray& text, const char* format, bool withSuffix, VersionText& version) {
    const QByteArray line = text.left(200); // terminated copy for sscanf
    char suffix[5] = {};
    int major = 0;
    int minor = 0;
    const int fields = std::sscanf(line.constData(), format, &major, &minor, suffix);
    if (fields < 2) return false;
    version.major = major;
    version.minor = minor;
    if (withSuffix && fields == 3) std::memcpy(version.suffix, suffix, sizeof suffix);
    return true;
}

// The extended sections of one card as found in the file.
struct CardSections {
    int unit = 0;
    int slot = 0;
    uint8_t cardType = 0;
    bool hasHeader = false;
    QByteArray header;
    bool hasTlv = false;
    QByteArray tlv;
    bool hasCam = false;
    QByteArray cam;
    bool hasXml = false;
    QByteArray xml;
};

// Everything a load changes, gathered before any of it is taken over.
struct ScratchProject {
    ProjectHeader header;
    BaseUnitRecord units[kMaxUnits];
    BusControllerRecord busController;
    SplitterRecord splitters[kMaxSplitters];
    OutputSegmentNames segmentNames;
    OutputSegmentAssignment segmentAssignment;
    UnitIdentRecord unitIdent[kMaxUnits];
    bool segmentOptionFound = false;
    std::vector<CardSections> extended;
    QString path;
    QStringList damage;
};

template <std::size_t N> void Terminate(char (&field)[N]) {
    field[N - 1] = 0;
}

// Text fields the program reads as zero-terminated texts always end inside
// their field, whatever the file held.
void TerminateTexts(ScratchProject& p) {
    ProjectHeader& h = p.header;
    Terminate(h.customerName1);
    Terminate(h.customerName2);
    Terminate(h.customerStreet);
    Terminate(h.customerCity);
    Terminate(h.modemCallNumber);
    Terminate(h.identificationCode);
    Terminate(h.networkName);
    Terminate(h.controllerIp);
    Terminate(h.tvNormName);
    Terminate(h.controllerUser);
    Terminate(h.controllerPasswordSaved);
    for (BaseUnitRecord& unit : p.units) {
        for (SatInputEntry& input : unit.satInputs)
            Terminate(input.satelliteName);
        Terminate(unit.unitDescription);
        for (CardRecord& card : unit.cards) {
            Terminate(card.programNameA);
            Terminate(card.outputChannel);
            Terminate(card.programNameB);
            Terminate(card.outputChannelB);
        }
    }
    for (auto& name : p.segmentNames.names)
        name[sizeof name - 1] = 0;
}

// Reads the record behind the section tag just found. A record the file ends
// inside is damage: what there was of it is dropped and the record keeps what
// it held. `needed` is what the section itself holds where an older version
// reads on into the next section.
bool ReadRecord(ScratchProject& p, SectionReader& reader, const QByteArray& tag, void* record, qsizetype size,
                qsizetype needed) {
    const QByteArray bytes = reader.ReadBytes(size);
    if (bytes.size() < needed) {
        p.damage << QStringLiteral("%1 is cut short.").arg(QString::fromLatin1(tag));
        return false;
    }
    std::memcpy(record, bytes.constData(), std::size_t(bytes.size()));
    return true;
}
bool ReadRecord(ScratchProject& p, SectionReader& reader, const QByteArray& tag, void* record,
                qsizetype size) {
    return ReadRecord(p, reader, tag, record, size, size);
}

// The bytes of a card section: older versions wrote shorter ones.
qsizetype CardSectionSize(uint8_t version) {
    if (version >= 53 && version <= 63) return qsizetype(sizeof(CardRecord)) - 900;
    if (version >= 64 && version <= 70) return qsizetype(sizeof(CardRecord)) - 1200;
    return sizeof(CardRecord);
}

void ConvertCardRecord(uint8_t version, CardRecord& card, SectionReader& reader) {
    uint8_t* b = card.bytes();
    if (version >= 53 && version <= 63) {
        std::memmove(b + 806, b + 257, 727 - 257 + 1);
        std::memset(b + 257, 0, 575 - 257 + 1);
        std::memset(b + 1054, 0, 1387 - 1054 + 1);
        reader.StepBack(900);
    } else if (version >= 64 && version <= 70) {
        // Both blocks move from where the old layout had them.
        uint8_t old[sizeof(CardRecord)];
        std::memcpy(old, b, sizeof old);
        std::memcpy(b + 806, old + 489, 723 - 489 + 1);
        std::memcpy(b + 1042, old + 724, 940 - 724 + 1);
        std::memset(b + 554, 0, 805 - 554 + 1);
        std::memset(b + 1364, 0, 1615 - 1364 + 1);
        reader.StepBack(1200);
    }
}

void ReadBusController(ScratchProject& p, uint8_t version, SectionReader& reader) {
    const QByteArray tag("[Buscontroller]");
    uint8_t* b = p.busController.bytes();
    if (version < 67) {
        ReadRecord(p, reader, tag, b, 71);
    } else if (version <= 70) {
        if (ReadRecord(p, reader, tag, b, 366)) std::memset(b + 214, 0, 357 - 214 + 1);
    } else if (version <= 72) {
        if (!ReadRecord(p, reader, tag, b, 510, 510 - 160)) return;
        std::memset(b + 358, 0, 508 - 358 + 1);
        reader.StepBack(160);
    } else {
        ReadRecord(p, reader, tag, b, 510);
    }
}

void ReadCard(ScratchProject& p, uint8_t version, int u, int s, SectionReader& reader) {
    CardRecord& card = p.units[u].cards[s];
    const QByteArray cardTag = CardTag(u + 1, s + 1, "");
    if (!reader.Seek(cardTag)) {
        p.damage << QStringLiteral("%1 is missing.").arg(QString::fromLatin1(cardTag));
        return;
    }
    // A card cut short is left as a missing one.
    if (!ReadRecord(p, reader, cardTag, &card, sizeof card, CardSectionSize(version))) return;
    const uint8_t type = card.cardType;

    CardSections sections;
    sections.unit = u;
    sections.slot = s;
    sections.cardType = type;
    if (IsExtendedCardType(type)) {
        if (reader.Seek(CardTag(u + 1, s + 1, "-R"))) {
            const qsizetype behindTag = reader.Position();
            sections.hasHeader = true;
            sections.header = reader.ReadBytes(kExtendedHeaderSize);
            reader.StepBack(reader.Position() - behindTag);
        }
        const QByteArray tabTag = CardTag(u + 1, s + 1, "-R_Tab");
        if (reader.Seek(tabTag)) {
            uint8_t head[4] = {};
            reader.Read(head, 4);
            const uint32_t n = uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
            if (n > kTlvTablesLimit) {
                p.damage << QStringLiteral("%1: length %2 is above %3, section skipped.")
                                .arg(QString::fromLatin1(tabTag))
                                .arg(n)
                                .arg(kTlvTablesLimit);
            } else {
                // A table cut short by the file's end keeps the length of what
                // is there, so that no later save announces bytes it lacks.
                const QByteArray table = reader.ReadBytes(n);
                const uint32_t present = uint32_t(table.size());
                head[1] = uint8_t(present >> 16);
                head[2] = uint8_t(present >> 8);
                head[3] = uint8_t(present);
                sections.hasTlv = true;
                sections.tlv = QByteArray(reinterpret_cast<const char*>(head), 4) + table;
            }
        }
    }
    if (IsCamCardType(type) && reader.Seek(CardTag(u + 1, s + 1, "-R_CAM_Info"))) {
        sections.hasCam = true;
        sections.cam = reader.ReadBytes(kCamInfoSize);
    }
    if (IsXmlCardType(type)) {
        const QByteArray xmlTag = CardTag(u + 1, s + 1, "-XML_Tab");
        if (reader.Seek(xmlTag)) {
            uint32_t n = 0;
            uint8_t length[4] = {};
            reader.Read(length, 4);
            n = uint32_t(length[0]) | uint32_t(length[1]) << 8 | uint32_t(length[2]) << 16 |
                uint32_t(length[3]) << 24;
            if (n >= kXmlDocumentLimit) {
                p.damage << QStringLiteral("%1: length %2 is not below %3, section skipped.")
                                .arg(QString::fromLatin1(xmlTag))
                                .arg(n)
                                .arg(kXmlDocumentLimit);
            } else {
                sections.hasXml = true;
                sections.xml = reader.ReadBytes(n);
            }
        }
    }
    if (IsExtendedCardType(type) || IsCamCardType(type) || IsXmlCardType(type))
        p.extended.push_back(std::move(sections));

    ConvertCardRecord(version, card, reader);
}

enum class ParseResult { Accepted, Refused };

ParseResult Refuse(const char* text) {
    platform::MessageBox(QString::fromLatin1(text), QString::fromLatin1(kFileErrorTitle),
                         platform::MB_OK | platform::MB_ICONWARNING);
    return ParseResult::Refused;
}

ParseResult RefuseDamaged(const QString& reason) {
    platform::MessageBox(QString::fromLatin1(kDamagedText) + QStringLiteral("\n\n") + reason,
                         QString::fromLatin1(kFileErrorTitle), platform::MB_OK | platform::MB_ICONWARNING);
    return ParseResult::Refused;
}

// Asks when the file was written by a newer program. false: declined.
bool AcceptFileVersion(SectionReader& reader) {
    if (!reader.SeekLastLine("[Store information]")) return true;
    VersionText program;
    ParseVersion(programVersionText.toLatin1(), "Version %d.%d%4s", true, program);
    const QByteArray line = reader.ReadLine(99);
    VersionText file;
    if (!ParseVersion(line, "Version: %d.%d%4s", line.size() >= 16, file)) return true;
    const int64_t fileNumber = int64_t(file.major) * 100 + file.minor;
    const int64_t programNumber = int64_t(program.major) * 100 + program.minor;
    const bool newer = fileNumber > programNumber ||
                       (fileNumber == programNumber && uint8_t(file.suffix[0]) > uint8_t(program.suffix[0]));
    if (!newer) return true;
    char text[400];
    std::snprintf(
        text, sizeof text,
        "The selected configuration file was store with a newer\nversion of the Trimvo Software (Ver. "
        "%d.%02d%s)!\n\nAttention, configuration parameter can go lost!\n\nLoad configuration file "
        "nevertheless?",
        file.major, file.minor, file.suffix);
    return platform::MessageBox(QString::fromLatin1(text), QStringLiteral("Version conflict!"),
                                platform::MB_YESNO) == platform::IDYES;
}

ParseResult ParseProject(const QByteArray& image, ScratchProject& p) {
    SectionReader reader(image);
    char first = 0;
    if (reader.Read(&first, 1) != 1 || first != '[') return Refuse(kNotAProjectText);
    if (!AcceptFileVersion(reader)) return ParseResult::Refused;

    // The parts the file fills start cleared; the bus controller and the
    // splitters keep what they hold unless the file has them.
    std::memset(p.units, 0, sizeof p.units);
    std::memset(&p.segmentNames, 0, sizeof p.segmentNames);
    std::memset(&p.segmentAssignment, 0, sizeof p.segmentAssignment);
    std::memset(p.unitIdent, 0, sizeof p.unitIdent);
    p.busController = g_project.busController;
    std::memcpy(p.splitters, g_project.splitters, sizeof p.splitters);

    reader.Rewind();
    reader.ExpectSectionAt(0);
    if (!reader.Seek("[Projektdaten]")) return Refuse(kNotAProjectText);
    if (reader.Read(&p.header, sizeof p.header) != qsizetype(sizeof p.header))
        return RefuseDamaged(QStringLiteral("[Projektdaten] is cut short."));
    ProjectHeader& h = p.header;
    const uint8_t version = h.formatVersion;
    if (version < 64 && version != 53) return Refuse(kOldVersionText);

    uint8_t* hb = reinterpret_cast<uint8_t*>(&h);
    if (version == 53) {
        std::memmove(hb + 247, hb + 227, 289 - 227 + 1);
        for (int u = 10; u < kMaxUnits; ++u)
            h.busAddress[u] = kNoOwnBusAddress;
        p.path.chop(std::min<qsizetype>(3, p.path.size()));
        p.path += QStringLiteral("w16");
        h.unitWindowRect[2] = uint16_t(h.unitWindowRect[2] + 16);
    }
    if (version == 83) {
        std::memset(h.controllerUser, 0, sizeof h.controllerUser);
        std::memset(h.controllerPasswordSaved, 0, sizeof h.controllerPasswordSaved);
    }
    if (h.savePassword > 1) h.savePassword = 0;
    if (h.unitCount < 0 || h.unitCount > kMaxUnits)
        return RefuseDamaged(QStringLiteral("The number of base units (%1) is outside 0 to %2.")
                                 .arg(h.unitCount)
                                 .arg(kMaxUnits));
    if (h.splitterCount > kMaxSplitters)
        return RefuseDamaged(QStringLiteral("The number of SAT IF splitters (%1) is outside 0 to %2.")
                                 .arg(h.splitterCount)
                                 .arg(kMaxSplitters));

    reader.Rewind();
    const qsizetype unitHead = version >= 85 ? qsizetype(kUnitSavedHead) : version >= 64 ? 456 : 520;
    for (int u = 0; u < h.unitCount; ++u) {
        // A repeated unit header nearby wins, as in older files, unless the
        // unit stands as the writer puts it (its bytes may hold the tag text).
        const bool inPlace = reader.WrittenInPlace(UnitTag(u + 1), unitHead, CardTag(u + 1, 1, ""));
        if (reader.Seek(UnitTag(u + 1), !inPlace))
            ReadRecord(p, reader, UnitTag(u + 1), &p.units[u], unitHead);
        else
            p.damage << QStringLiteral("%1 is missing.").arg(QString::fromLatin1(UnitTag(u + 1)));
        for (int s = 0; s < kSlotsPerUnit; ++s)
            ReadCard(p, version, u, s, reader);
        // Every unit's section ends with its multiswitch data.
        const QByteArray multiswitch = MultiswitchTag(u + 1);
        if (reader.Seek(multiswitch))
            ReadRecord(p, reader, multiswitch, p.units[u].multiswitchData, sizeof p.units[u].multiswitchData);
        else
            p.damage << QStringLiteral("%1 is missing.").arg(QString::fromLatin1(multiswitch));
        if (reader.Seek("[Buscontroller]")) ReadBusController(p, version, reader);
    }

    reader.StepBack(1000);
    if (version >= 69) {
        if (reader.Seek("[P911]")) ReadRecord(p, reader, "[P911]", p.splitters, sizeof p.splitters);
        if (reader.Seek("[Netzsegmentnamen]")) {
            p.segmentOptionFound = true;
            int32_t count = 0;
            reader.Read(&count, sizeof count);
            if (count < 0 || count > kOutputSegmentCount)
                p.damage << QStringLiteral("[Netzsegmentnamen]: %1 names, only %2 read.")
                                .arg(count)
                                .arg(std::clamp(count, 0, kOutputSegmentCount));
            for (int i = 0; i < std::clamp(count, 0, kOutputSegmentCount); ++i) {
                reader.Skip(2);
                if (!ReadRecord(p, reader, "[Netzsegmentnamen]", p.segmentNames.names[i],
                                sizeof p.segmentNames.names[i]))
                    break;
            }
            reader.StepBack(100);
        }
        if (reader.Seek("[Netzsegmentzuordnung]"))
            ReadRecord(p, reader, "[Netzsegmentzuordnung]", &p.segmentAssignment, sizeof p.segmentAssignment);
    }
    if (version >= 85) {
        reader.StepBack(2000);
        if (reader.Seek("[SW-Informationen]"))
            ReadRecord(p, reader, "[SW-Informationen]", p.unitIdent, sizeof p.unitIdent);
    }
    TerminateTexts(p);
    return ParseResult::Accepted;
}

void RenamePlaceholder(char* field, std::size_t size, const char* from, const char* to) {
    if (platform::FieldLength(field, size) == std::strlen(from) &&
        std::memcmp(field, from, std::strlen(from)) == 0)
        platform::SetFieldText(field, size, QByteArray(to));
}

// The extended records used since they were last cleared are marked stale:
// each is cleared when the new project first reaches it, and the others are
// still zero. A used record is read through whole to find what it holds
// (480 KB), and most of a large project's records are never reached by the
// next one until it is used; its pages stay, as the next project fills the
// same records again and a page handed back costs a fault on each touch.
void ClearExtendedRecords() {
    for (int position = 0; position < kCardPositions; ++position) {
        if (!extendedRecordUsed[position]) continue;
        extendedRecordUsed[position] = false;
        extendedRecordStale[position] = true;
    }
}

// A card's parameter tables carry the network settings too, which a card's
// own answer puts into the header. The file's header is the project's: what
// a card stored in the file once reported does not change it.
bool ParseStoredTables(ExtendedSectionCodec& codec, int unit, int slot, const QByteArray& message) {
    const ProjectHeader header = g_project.header;
    const bool read = codec.ParseTlvTables(unit, slot, message);
    g_project.header = header;
    return read;
}

void TakeOver(ScratchProject& p) {
    // What a load clears before it fills.
    ClearExtendedRecords();
    ExtendedSections().ProjectCleared();
    std::memset(g_project.unitStatus, 0, sizeof g_project.unitStatus);
    std::memset(g_project.outputStreams, 0, sizeof g_project.outputStreams);
    g_project.outputStreamCount = 0;
    projectIsNew = 0;

    g_project.header = p.header;
    std::memcpy(g_project.units, p.units, sizeof g_project.units);
    g_project.busController = p.busController;
    std::memcpy(g_project.splitters, p.splitters, sizeof g_project.splitters);
    g_project.segmentNames = p.segmentNames;
    g_project.segmentAssignment = p.segmentAssignment;
    std::memcpy(g_project.unitIdent, p.unitIdent, sizeof g_project.unitIdent);
    if (p.segmentOptionFound) cardSetupOptions |= kSegmentOptionBit;

    const QString norm = PlainNameField(g_project.header.tvNormName, sizeof g_project.header.tvNormName);
    if (!norm.isEmpty() && FileHooks().applyTvNorm) FileHooks().applyTvNorm(norm);

    ExtendedSectionCodec& codec = ExtendedSections();
    for (const CardSections& card : p.extended) {
        ExtendedCardRecord& extended = Extended(card.unit, card.slot);
        if (IsExtendedCardType(card.cardType)) hasExtendedCards = 1;
        if (card.hasHeader)
            std::memcpy(extended.header, card.header.constData(), std::size_t(card.header.size()));
        if (card.hasTlv && !ParseStoredTables(codec, card.unit, card.slot, card.tlv))
            p.damage << QStringLiteral("%1: the parameter tables could not be read.")
                            .arg(QString::fromLatin1(CardTag(card.unit + 1, card.slot + 1, "-R_Tab")));
        if (card.hasCam) std::memcpy(extended.camInfo, card.cam.constData(), std::size_t(card.cam.size()));
        if (card.hasXml) codec.LoadXmlDocument(card.unit, card.slot, card.cardType, card.xml);
    }

    projectModified = 0;
    untitled = 0;
    writePasswordEntered = 0;
    projectPath = p.path;

    const int unitCount = g_project.header.unitCount;
    for (int u = 0; u < unitCount; ++u) {
        BaseUnitRecord& unit = Unit(u);
        for (SatInputEntry& input : unit.satInputs)
            RenamePlaceholder(input.satelliteName, sizeof input.satelliteName, "unbelegt", "open");
        for (CardRecord& card : unit.cards) {
            RenamePlaceholder(card.outputChannel, sizeof card.outputChannel, "frei", "free");
            RenamePlaceholder(card.outputChannelB, sizeof card.outputChannelB, "frei", "free");
        }
    }

    displayFlags.fill(0);
    displayFlags[1] = 1;
    std::memset(g_project.unitStatus, 0, sizeof g_project.unitStatus);

    const uint8_t placement = g_project.header.unitWindowPlacement;
    if (placement & 0x80) {
        currentUnit = placement & 0x7F;
        if (currentUnit > kMaxUnits - 1) currentUnit = 0;
        displayFlags.fill(0);
        displayFlags[currentUnit + 1] = 1;
    } else {
        currentUnit = 0;
    }

    deviceParamsPromptPending = 0;
    deviceParamsPromptTicks = 0;
    for (int u = 0; u < kMaxUnits; ++u) {
        const BaseUnitRecord& unit = Unit(u);
        if (unit.unitType == kUnitTypeExternal) continue;
        for (int s = 0; s < SlotsOfUnitType(unit.unitType); ++s) {
            if (IsDeviceParamCardType(unit.cards[s].cardType) && unit.cards[s].deviceParamsStored != 1)
                deviceParamsPromptPending = 1;
        }
    }
    if (unitCount == 0)
        displayFlags[1] = 0;
    else
        unitSettingsChanged = 1;
}

// 0 tells the controller's identity check that the project has no id.
uint32_t StoredProjectId(uint32_t tick) {
    return tick != 0 ? tick : 1;
}

} // namespace

QString PlainNameField(const char* field, std::size_t size) {
    const QString name = platform::FieldText(field, size);
    return platform::IsPlainFileName(name) ? name : QString();
}

bool IsDeviceParamCardType(uint8_t t) {
    static const uint8_t kTypes[] = {0x57, 0x58, 0x62, 0x6C, 0x71, 0x78, 0x79, 0x7A, 0x7B, 0x80, 0x82,
                                     0x83, 0x84, 0x90, 0x91, 0x92, 0x93, 0x94, 0xD0, 0xD1, 0xD2, 0xD3,
                                     0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xDA, 0xDB, 0xDC, 0xDD, 0xE0, 0xE1,
                                     0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xF2, 0xF4, 0xF5, 0xF6, 0xF7};
    return std::find(std::begin(kTypes), std::end(kTypes), t) != std::end(kTypes);
}

namespace {

// One card's sections as a save writes them. The card record and the header
// of the extended record are those that loading the card's messages leaves:
// reading a message sets fields (the stored-parameters mark, defaults, flags
// of outputs the card type does not have) that building it does not take
// from the records, and a file whose records disagree with its own messages
// would load differently from what it saved. The project itself is left as
// it was.
struct CardSectionsToSave {
    CardRecord record;
    QByteArray header;
    QByteArray message;
    QByteArray document;
};

// The extended record a reload fills for one card, standing in for the
// project's while a save reads the card's sections back: zero but for what
// the file brings. One record serves every card of every save.
class ReloadedRecord {
public:
    ReloadedRecord(int unit, int slot) : record_(Record()) {
        extendedStandIn = {unit * kSlotsPerUnit + slot, &record_};
    }
    ~ReloadedRecord() {
        Clear();
        extendedStandIn = ExtendedStandIn();
    }
    ReloadedRecord(const ReloadedRecord&) = delete;
    ReloadedRecord& operator=(const ReloadedRecord&) = delete;

    ExtendedCardRecord& operator*() { return record_; }
    // Only what the last use wrote is cleared; the pages stay.
    void Clear() { ClearWrittenMemory(&record_, sizeof record_); }

private:
    static ExtendedCardRecord& Record() {
        static const auto record = std::make_unique<ExtendedCardRecord>();
        return *record;
    }
    ExtendedCardRecord& record_;
};

bool BuildMessages(ExtendedSectionCodec& codec, int u, int s, uint8_t type, QByteArray& message,
                   QByteArray& document) {
    if (IsExtendedCardType(type) && !(codec.BuildTlvTables(u, s, message) && message.size() >= 4 &&
                                      message.size() <= qsizetype(4 + kTlvTablesLimit)))
        return false;
    return !IsXmlCardType(type) ||
           (codec.BuildXmlDocument(u, s, document) && document.size() < qsizetype(kXmlDocumentLimit));
}

bool BuildCardSections(ExtendedSectionCodec& codec, int u, int s, CardSectionsToSave& out) {
    const uint8_t type = Card(u, s).cardType;
    out.record = Card(u, s);
    if (!IsExtendedCardType(type) && !IsXmlCardType(type)) return true;
    // The first messages come from the project's records (the codec gives
    // back what a build writes), the later ones from what a reload of the
    // last would leave, until the messages no longer change: one message can
    // change what the other is built from (the document sets flags the
    // parameter tables carry).
    if (!BuildMessages(codec, u, s, type, out.message, out.document)) return false;
    const ExtendedCardRecord& own = g_project.extendedFor(u, s);
    const CardRecord keptCard = Card(u, s);
    ReloadedRecord reloaded(u, s);
    bool built = true;
    // Each round reads the messages over what the last one left, as they
    // would be read over the card's own records.
    std::memcpy((*reloaded).header, own.header, kExtendedHeaderSize);
    std::memcpy((*reloaded).camInfo, own.camInfo, kCamInfoSize);
    for (int round = 0;; ++round) {
        if (IsExtendedCardType(type)) ParseStoredTables(codec, u, s, out.message);
        if (IsXmlCardType(type)) codec.LoadXmlDocument(u, s, type, out.document);
        out.record = Card(u, s);
        out.header = QByteArray(reinterpret_cast<const char*>((*reloaded).header), kExtendedHeaderSize);
        if (round == 3) break;
        QByteArray message;
        QByteArray document;
        built = BuildMessages(codec, u, s, type, message, document);
        if (!built || (message == out.message && document == out.document)) break;
        out.message = message;
        out.document = document;
    }
    Card(u, s) = keptCard;
    return built;
}

} // namespace

bool BuildProjectImage(QByteArray& image, uint32_t projectId) {
    image.resize(0); // a buffer the caller keeps keeps its room
    const int unitCount = std::clamp(g_project.header.unitCount, 0, kMaxUnits);
    ImageWriter w(image);

    // The header saved is the project's own, which loading the cards'
    // messages leaves alone; it is kept in case building them touches it.
    ExtendedSectionCodec& codec = ExtendedSections();
    const ProjectHeader keptHeader = g_project.header;
    // One table serves every save (a fresh one cost each save a large
    // allocation); its messages are let go when the save ends.
    static std::vector<CardSectionsToSave> cards;
    cards.assign(std::size_t(unitCount) * kSlotsPerUnit, CardSectionsToSave());
    struct Release {
        ~Release() { cards.clear(); }
    } release;
    bool built = true;
    // Every filter card's tables carry the other cards' service filters:
    // gathered once for the whole save. Building a card leaves the project's
    // records as they were.
    const ServiceFiltersGatheredOnce serviceFilters;
    for (int u = 0; built && u < unitCount; ++u) {
        for (int s = 0; built && s < kSlotsPerUnit; ++s)
            built = BuildCardSections(codec, u, s, cards[std::size_t(u) * kSlotsPerUnit + std::size_t(s)]);
    }
    g_project.header = keptHeader;
    ProjectHeader header = keptHeader;
    if (!built) return false;
    // Room for the whole image at once: the fixed sections and every card's.
    qsizetype bytes =
        qsizetype(4096 + sizeof(ProjectHeader) + sizeof g_project.splitters + sizeof g_project.unitIdent +
                  sizeof g_project.segmentNames + sizeof(OutputSegmentAssignment) +
                  unitCount * (sizeof(BaseUnitRecord) + 1024));
    for (const CardSectionsToSave& card : cards)
        bytes += 256 + qsizetype(sizeof card.record) + kExtendedHeaderSize + kCamInfoSize +
                 card.message.size() + card.document.size();
    image.reserve(bytes);

    header.formatVersion = kFormatVersion;
    header.projectId = StoredProjectId(projectId);
    // The controller password is not kept in a file that travels.
    std::memset(header.controllerPasswordSaved, 0, sizeof header.controllerPasswordSaved);
    w.Section("[Projektdaten]", false);
    w.Bytes(&header, sizeof header);

    // The unit's saved bytes reach into its first card's record. They are
    // written as that card's own section has them: a load reads them first
    // and the card's section over them, and a card left out of the file
    // keeps them.
    constexpr std::size_t kFirstCard = offsetof(BaseUnitRecord, cards);
    static_assert(kUnitSavedHead > kFirstCard && kUnitSavedHead - kFirstCard <= sizeof(CardRecord));
    for (int u = 0; u < unitCount; ++u) {
        const BaseUnitRecord& unit = Unit(u);
        w.Section(UnitTag(u + 1));
        w.Bytes(&unit, kFirstCard);
        w.Bytes(&cards[std::size_t(u) * kSlotsPerUnit].record, kUnitSavedHead - kFirstCard);
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            const uint8_t type = unit.cards[s].cardType;
            const CardSectionsToSave& card = cards[std::size_t(u) * kSlotsPerUnit + std::size_t(s)];
            w.Section(CardTag(u + 1, s + 1, ""));
            w.Bytes(&card.record, sizeof card.record);
            if (IsExtendedCardType(type)) {
                w.Section(CardTag(u + 1, s + 1, "-R"));
                w.Bytes(card.header.constData(), kExtendedHeaderSize);
                w.Section(CardTag(u + 1, s + 1, "-R_Tab"));
                w.Bytes(card.message.constData(), std::size_t(card.message.size()));
            }
            if (IsCamCardType(type)) {
                w.Section(CardTag(u + 1, s + 1, "-R_CAM_Info"), false);
                w.Bytes(Extended(u, s).camInfo, kCamInfoSize);
            }
            if (IsXmlCardType(type)) {
                w.Section(CardTag(u + 1, s + 1, "-XML_Tab"));
                w.Int32(int32_t(card.document.size()));
                w.Bytes(card.document.constData(), std::size_t(card.document.size()));
            }
        }
        w.Section(MultiswitchTag(u + 1));
        w.Bytes(unit.multiswitchData, sizeof unit.multiswitchData);
        w.Section("[Buscontroller]");
        w.Bytes(&g_project.busController, sizeof g_project.busController);
    }

    w.Section("[P911]");
    w.Bytes(g_project.splitters, sizeof g_project.splitters);

    if (cardSetupOptions & kSegmentOptionBit) {
        w.Section("[Netzsegmentnamen]");
        w.Int32(kOutputSegmentCount);
        for (const auto& name : g_project.segmentNames.names) {
            image += "\r\n";
            w.Bytes(name, sizeof name);
        }
        w.Section("[Netzsegmentzuordnung]");
        w.Bytes(&g_project.segmentAssignment, sizeof g_project.segmentAssignment);
    }

    w.Section("[SW-Informationen]");
    w.Bytes(g_project.unitIdent, sizeof g_project.unitIdent);

    w.Section("[Store information]");
    image += "Version: " + VersionTextFromFirstDigit() + "\r\n";
    const QDateTime now = FileHooks().now ? FileHooks().now() : QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    image += Format("Date: %02d.%02d.%04d - %02d:%02d:%02d\r\n", d.day(), d.month(), d.year(), t.hour(),
                    t.minute(), t.second());
    return true;
}

namespace {

// The save of SaveProjectFile, saying whether the user has been told why it
// failed; `tell` lets a path too long be said. `saveAs` is set when the file
// had changed on disk and the user chose to save under another name.
platform::WriteResult SaveImage(bool tell, bool& saveAs) {
    using Outcome = platform::WriteResult::Outcome;
    if (!CheckPathLength(projectPath, PathUse::Project, tell))
        return tell ? Outcome::Refused : Outcome::Failed;
    ProjectFileHooks& hooks = FileHooks();
    const bool replacements = webReplacementsActive != 0;
    if (replacements && hooks.revertReplacements) hooks.revertReplacements();

    const uint32_t projectId = platform::TickCount();
    QByteArray image;
    const platform::WriteResult written =
        BuildProjectImage(image, projectId)
            ? RewriteImportFile(projectPath, image, ProjectFileKnown(), QStringLiteral("The project file"),
                                hooks.saveAs ? &saveAs : nullptr)
            : platform::WriteResult(Outcome::Failed);
    if (written) {
        g_project.header.formatVersion = kFormatVersion;
        g_project.header.projectId = StoredProjectId(projectId);
    }

    if (replacements && hooks.applyReplaceStatusFile) hooks.applyReplaceStatusFile();
    return written;
}

} // namespace

platform::KnownFile& ProjectFileKnown() {
    static platform::KnownFile known;
    return known;
}

int SaveProjectFile() {
    bool saveAs = false;
    const bool written = SaveImage(false, saveAs);
    if (saveAs) return FileHooks().saveAs() ? 1 : 0;
    return written ? 1 : 0;
}

int SaveToCurrentPath() {
    bool saveAs = false;
    const platform::WriteResult written = SaveImage(true, saveAs);
    // Save as saves, and says, on its own.
    if (saveAs) return FileHooks().saveAs() ? 1 : 0;
    if (!written) {
        // A target that is no file has been refused with a box of its own.
        if (!written.Reported())
            platform::MessageBox(QString::fromLatin1(kSaveFailedText), QString::fromLatin1(kFileErrorTitle),
                                 platform::MB_OK | platform::MB_ICONWARNING);
        return 0;
    }
    if (!sessionOpen) projectModified = 0;
    if (FileHooks().projectSaved) FileHooks().projectSaved();
    return 1;
}

int LoadProjectImage(const QByteArray& image, const QString& path) {
    // One scratch record serves every load: its pages stay mapped, so a load
    // costs what the file holds rather than a fresh 300 kB each time. Every
    // part a load reads is set by the parse before use.
    static ScratchProject* const kept = new ScratchProject();
    ScratchProject* scratch = kept;
    scratch->extended.clear();
    scratch->damage.clear();
    scratch->segmentOptionFound = false;
    scratch->path = path;
    if (ParseProject(image, *scratch) != ParseResult::Accepted) return 0;
    TakeOver(*scratch);
    // Before the frame hears of the load: whatever it does then starts from the file as read.
    ProjectFileKnown().Remember(path, image);
    if (FileHooks().projectLoaded) FileHooks().projectLoaded();
    if (FileHooks().updateInterfacePane) FileHooks().updateInterfacePane();
    if (!scratch->damage.isEmpty()) {
        QStringList shown = scratch->damage.mid(0, 10);
        if (scratch->damage.size() > shown.size())
            shown << QStringLiteral("(%1 more)").arg(scratch->damage.size() - shown.size());
        platform::MessageBox(QString::fromLatin1(kDamagedText) + QStringLiteral("\n\n") + shown.join(u'\n') +
                                 QStringLiteral("\n\nThe damaged parts were left empty."),
                             QString::fromLatin1(kFileErrorTitle),
                             platform::MB_OK | platform::MB_ICONWARNING);
    }
    return 1;
}

// The largest read buffer kept between loads.
constexpr qsizetype kKeptReadBuffer = 8 * 1024 * 1024;

int LoadProjectFile(const QString& path) {
    // A path the recent-project list cannot hold is said to be too long.
    if (!CheckPathLength(path, PathUse::Project)) {
        if (FileHooks().updateInterfacePane) FileHooks().updateInterfacePane();
        return 0;
    }
    QFile file;
    // A FIFO or a device is no project file and must not block the start.
    if (platform::OpenRegularFile(path, file)) {
        const qint64 size = file.size();
        if (size > kMaxProjectFileSize) {
            RefuseDamaged(QStringLiteral("The file is larger than any project file."));
            return 0;
        }
        // Read into a buffer kept from the last load rather than mapped:
        // handing a mapping back cost more than reading the whole file. A load
        // started while this one shows a box takes a buffer of its own.
        static QByteArray kept;
        QByteArray image = std::move(kept);
        image.resize(qsizetype(size));
        const bool read = file.read(image.data(), size) == size;
        file.close();
        const int loaded = read ? LoadProjectImage(image, path) : 0;
        if (image.capacity() <= kKeptReadBuffer) kept = std::move(image);
        if (read) return loaded;
    }
    platform::MessageBox(QStringLiteral("Cannot open project file!"), QString::fromLatin1(kFileErrorTitle),
                         platform::MB_OK | platform::MB_ICONWARNING);
    if (FileHooks().updateInterfacePane) FileHooks().updateInterfacePane();
    return 0;
}

int LoadProjectFile() {
    return LoadProjectFile(projectPath);
}

} // namespace project
