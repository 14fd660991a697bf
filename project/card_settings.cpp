/*
 * Keeps the favoured flags of the card catalogue, the card-setup option byte and the project
 * directory on disk between runs. Reading loads the whole file, looks for each bracketed tag and
 * takes the data from the position behind it; writing builds the same layout in memory and hands
 * it over as one block. Favourites are stored by code and subtype, not by row, because row numbers
 * change with sorting. The results land in globals.
 */
#include "project/card_settings.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "project/card_catalogue.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <QFile>
#include <algorithm>

namespace project {
namespace {

const QByteArray kFavouritesTag = QByteArrayLiteral("[Kartentypen]");
const QByteArray kSetupTag = QByteArrayLiteral("[Kartensetup]");
const QByteArray kDirectoryTag = QByteArrayLiteral("[Projektverzeichnis]");
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// Position behind the tag and the line end after it, or -1.
qsizetype SeekSection(const QByteArray& data, const QByteArray& tag) {
    // The two bytes of the line end are skipped without a look, so the position can lie past the
    // data when the tag ends the file; callers compare it with the size first.
    const qsizetype at = data.indexOf(tag);
    return at < 0 ? -1 : at + tag.size() + 2;
}

void ReadFavourites(const QByteArray& data, qsizetype pos) {
    // An entry takes four bytes: code, subtype, CR and LF, hence the step of 4. Code 0x43 with
    // subtype '1' is 43 31 0D 0A. Flags are only set here, so a row the file does not name keeps
    // the flag it had.
    while (pos + 2 <= data.size()) {
        const auto code = static_cast<uint8_t>(data[pos]);
        const auto subtype = static_cast<uint8_t>(data[pos + 1]);
        if (code == 0xFF || subtype == 0xFF) break;
        for (auto& row : cardCatalogue)
            if (row.typeCode == code && row.subtype == subtype) row.favoured = 1;
        pos += 4;
    }
}

void ReadProjectDirectory(const QByteArray& data, qsizetype pos) {
    QByteArray bytes;
    // The directory ends at the carriage return, at the end of the data or after kMaxPath - 1
    // bytes, whichever comes first.
    while (pos < data.size() && data[pos] != '\r' && bytes.size() < kMaxPath - 1)
        bytes.append(data[pos++]);
    // The writer stores the directory in the 1252 page; read it back the same way.
    projectDirectory = platform::FromCp1252(bytes.constData(), bytes.size());
}

void FavourAllButOldestTypes() {
    for (auto& row : cardCatalogue)
        if (row.typeCode != 0x40 && row.typeCode != 0x41) row.favoured = 1;
}

// Read once; a FIFO, a device or an oversized file counts as missing.
bool ReadFile(const QString& name, QByteArray* data) {
    return platform::ReadRegularFile(platform::ResolveCaseInsensitive(programDirectory, name),
                                     platform::kMaxSettingsFileSize, *data) == platform::FileRead::Ok;
}

} // namespace

void ReadCardSettings() {
    {
        QFile marker;
        if (platform::OpenRegularFile(
                platform::ResolveCaseInsensitive(programDirectory, QStringLiteral("Q8_vx12.dat")), marker))
            markerFilePresent = 1;
    }

    QByteArray data;
    if (!ReadFile(QStringLiteral("Karten.cfg"), &data) && !ReadFile(QStringLiteral("orvan.ini"), &data)) {
        FavourAllButOldestTypes();
        return;
    }
    const qsizetype favourites = SeekSection(data, kFavouritesTag);
    // Without this section the other two are not read either, so cardSetupOptions and
    // projectDirectory keep their values.
    if (favourites < 0) {
        FavourAllButOldestTypes();
        return;
    }
    ReadFavourites(data, favourites);

    const qsizetype setup = SeekSection(data, kSetupTag);
    if (setup >= 0 && setup < data.size()) cardSetupOptions = static_cast<uint8_t>(data[setup]);

    const qsizetype directory = SeekSection(data, kDirectoryTag);
    if (directory >= 0) ReadProjectDirectory(data, directory);
}

void SaveCardFavourites() {
    QByteArray out;
    out += kFavouritesTag + kLineEnd;
    for (const auto& row : cardCatalogue) {
        if (!row.favoured) continue;
        out += char(row.typeCode);
        out += char(row.subtype);
        out += kLineEnd;
    }
    // This pair stops ReadFavourites; without it the reader would take the bytes of the next tag
    // for type codes.
    out += QByteArray("\xFF\xFF", 2) + kLineEnd;
    out += kSetupTag + kLineEnd;
    out += char(cardSetupOptions);
    out += kLineEnd;
    out += kDirectoryTag + kLineEnd;
    out += platform::ToCp1252(projectDirectory);
    out += kLineEnd;

    platform::WriteFileAtomically(
        platform::ResolveCaseInsensitive(programDirectory, QStringLiteral("Karten.cfg")), out);
}

bool IsCardTypeFavoured(uint8_t code, uint8_t subtype) {
    for (const auto& row : cardCatalogue)
        if (row.typeCode == code && row.subtype == subtype) return row.favoured != 0;
    return false;
}

void StoreFavouredFromCheckBox(uint8_t code, uint8_t subtype, bool favoured) {
    for (auto& row : cardCatalogue)
        if (row.typeCode == code && row.subtype == subtype) row.favoured = favoured ? 1 : 0;
}

bool CardTypeInProject(uint8_t code, uint8_t subtype) {
    // The count comes from the project header, so it is clamped to keep the loop within kMaxUnits.
    const int units = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    for (int u = 0; u < units; ++u)
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            const CardRecord& card = Card(u, s);
            if (card.cardType != code) continue;
            if (code == 0x43 && card.cardSubtype != subtype) continue;
            return true;
        }
    return false;
}

} // namespace project
