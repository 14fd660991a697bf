#pragma once
// The KXP filter file of a twin-4 QAM card: bracketed section names, each
// followed by its list of 16-bit little-endian values, from "[KXP_Header]"
// to "[END]". A file with all lists empty is 135 bytes.
#include "platform/files.h"

#include <QByteArray>
#include <QString>

class QIODevice;
class QPainter;
class PageCanvas;

namespace project {
struct CardRecord;
}

namespace kxp {

inline constexpr int kEmptyFileSize = 135;
// Every list full: 64 service IDs, 32 + 32 PIDs, 8 remapping pairs, 10 CA IDs.
inline constexpr int kMaxFileSize = kEmptyFileSize + 2 * (64 + 32 + 32 + 2 * 8 + 10);

// The file as Save writes it from the card's record.
QByteArray FileBytes(const project::CardRecord& card);

// Unreadable: a file that cannot be opened, or no regular file of at most
// kMaxFileSize bytes.
enum class LoadResult { Loaded, NoHeader, Damaged, Unreadable };
// Reads a file into the card's filter lists. The lists are read into a
// scratch copy first: a count above a list's capacity or a section that ends
// early refuses the file (Damaged) and the record stays as it was. Sections
// that are missing keep their lists. The CA descriptor parameters ("[OP_ID]")
// are taken only with `opIdProcessing`.
LoadResult Load(QIODevice& file, project::CardRecord& card, bool opIdProcessing);

// Load from the file the user chose: nothing waits on a FIFO or a device,
// and nothing larger than a full filter file is read.
LoadResult LoadFile(const QString& path, project::CardRecord& card, bool opIdProcessing);

// Writes the file as every file of the program is written
// (platform::WriteFileAtomically): false, and the old file untouched, when
// anything failed; a name that leads to no regular file, or one below
// BC_Import behind a link, is refused with the writer's message (Reported).
platform::WriteResult Save(const QString& path, const project::CardRecord& card);

// The printed filter page of card `slot` of `unit`.
void PrintFilterPage(PageCanvas& canvas, int unit, int slot);

} // namespace kxp
