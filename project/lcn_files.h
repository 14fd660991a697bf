#pragma once
// The planned LCN table of a project (the ".lcn" file beside the project
// file) and the LCN selection (lcn_database.dat): both text files, their rows
// in memory, and the rules that renumber the planned table when services are
// inserted, deleted or given a new LCN.
#include "platform/files.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace project {

inline constexpr int kLcnMaxServices = 1000; // rows the project's table record holds
inline constexpr int kLcnNameLength = 30;

// One service. In the planned table `lcn` belongs to the row position, the
// other fields to the service; in the selection it is unused.
struct LcnService {
    int lcn = 0;
    QString name;
    int type = 0; // 1 SD-TV, 2 HD-TV, 10 Radio, anything else unknown
    uint16_t serviceId = 0;
    uint16_t tsid = 0;
    uint16_t onid = 0;
    bool operator==(const LcnService&) const = default;
};

struct LcnFileContents {
    int mode = 0;     // 0 NorDig v1, 1 IEC 62216-1
    bool hex = false; // IDs written in hexadecimal
    std::vector<LcnService> services;
    bool cut = false; // rows beyond the capacity or names beyond 30 characters were dropped
    // Lines that could not be read as rows and are left out: written back,
    // the file would lose them.
    bool unread = false;
    // Rows kept with what of them could be read: a number field with more
    // than its number (taken as far as the number goes, an ID to its last 16
    // bits), a name with a NUL (taken up to it). Written back, the rest is lost.
    bool partly = false;
};

// "SD-TV", "HD-TV", "Radio" or "?", and back (1, 2, 10 or 0).
QString LcnTypeText(int type);
int LcnTypeFromText(const QString& text);

// An ID as the grids show it: "%.4X" in hexadecimal, else "%d".
QString FormatLcnId(uint16_t id, bool hex);
// Reads an ID text the way "%hx"/"%hd" does; false when it holds no number.
bool ParseLcnId(const QString& text, bool hex, uint16_t& id);

// Parses either file; the one reading of the editor, the NIT transfer and
// the printout. Each section is taken as the transfer takes it (of two copies
// of a tag, the second when it lies close behind the first). The project's
// file gives the LCN of each row and skips rows of 9 characters or fewer; the
// selection's running number is ignored. Rows that do not scan are skipped
// and set `unread`, as do a mode or ID format tag without a value (or a mode
// other than 0 or 1), a tag present twice, and content without the table
// tag; fields that scan only in part set `partly`.
LcnFileContents ParseLcnFile(const QByteArray& bytes, bool projectFile);
// The text of either file with every line ended by CR LF, as the readers
// expect it: a file saved with LF alone (as editors on Linux do) reads as the
// one it stands for.
QByteArray LcnTextWithCrLf(QByteArray bytes);
// The value a tag such as "[LCN-Mode]" or "[ID-Format]" gives: the line after
// the tag, whatever blanks and line ends close the tag's line (a blank line
// between them too), without its blanks. Empty when no value can be taken:
// the tag at `tagAt` is followed by anything else on its line or by no
// further line, or the line after it is another section or a comment.
QByteArray LcnTagValue(const QByteArray& bytes, qsizetype tagAt, const char* tag);
// The mode a "[LCN-Mode]" value gives: its first digit; -1 when it starts
// with none.
int LcnModeFromValue(const QByteArray& value);
QByteArray FormatLcnProjectFile(const LcnFileContents& contents);
QByteArray FormatLcnDatabase(const std::vector<LcnService>& services, bool hex);

// Orders the LCN selection by name, ordinal and case-sensitive on the stored
// (Windows-1252) bytes, by exchanging rows.
void SortLcnSelection(std::vector<LcnService>& selection);

// lcn_database.dat in the satellite folder the project uses.
QString LcnDatabasePath(bool imported);
// Copies an existing `path`, byte for byte and whatever its size, to the same
// name with the extension "old", then replaces it with `bytes`. False when
// either step fails; refused, the user told, when the way to it passes a
// link to a folder below BC_Import. With `known`, the file is rewritten as
// RewriteImportFile rewrites it (`what` names it in the question).
platform::WriteResult WriteWithOldCopy(const QString& path, const QByteArray& bytes,
                                       platform::KnownFile* known = nullptr, const QString& what = {});

// Planned-table edits. `at` is a row index; inserting at services.size()
// appends. Each keeps the LCNs with the row positions and extends or shortens
// the run of consecutive LCNs that starts at `at`.
void InsertPlannedService(std::vector<LcnService>& planned, int at, const LcnService& service);
void DeletePlannedService(std::vector<LcnService>& planned, int at);
// Gives row `at` the LCN `lcn` and renumbers the consecutive run after it.
void RenumberPlannedRun(std::vector<LcnService>& planned, int at, int lcn);
// Exchanges the services of two rows; the LCNs stay where they are.
void SwapPlannedServices(std::vector<LcnService>& planned, int a, int b);

} // namespace project
