#pragma once
// The card types the program knows. Each card slot stores a one-byte type code
// (and for two families a subtype digit); the catalogue turns it into a
// display name and marks the types offered in the card-type combos.
#include <QString>
#include <array>
#include <cstdint>

namespace project {

inline constexpr int kCardCatalogueRows = 118;
inline constexpr int kCardNameSize = 18; // UTF-16 units including the terminator

struct CardTypeEntry {
    char16_t name[kCardNameSize];
    uint8_t typeCode;
    uint8_t subtype; // '0'-'9' for the families 0x43 and 0x4B, else 0
    uint8_t favoured;
    uint8_t spare;
};

// Row 0 is "unknown" (code 0). After SortCardCatalogue rows 1-117 are in name
// order; row indices are valid only within one run of the program.
extern std::array<CardTypeEntry, kCardCatalogueRows> cardCatalogue;

// Puts rows 1-117 into ascending order of their names (UTF-16 units,
// case-sensitive); row 0 stays first. Done once at start-up.
void SortCardCatalogue();

// Row of a code and subtype; 0 ("unknown") when there is none. The subtype is
// looked at only for the two families that share one code.
int FindCardTypeIndex(uint8_t code, uint8_t subtype);

// True for the codes whose rows are told apart by their subtype digit.
bool CardTypeHasSubtype(uint8_t code);

// Display name of a code and subtype; that of "unknown" when there is no row.
QString CardTypeName(uint8_t code, uint8_t subtype);
QString CardRowName(int row);

// Restores the compiled table (names, codes, favoured flags, order).
void ResetCardCatalogue();

} // namespace project
