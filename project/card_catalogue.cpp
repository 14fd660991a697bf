/*
 * Translates card type codes, with a subtype character for two of them, into model names through a
 * writable table of rows. The table starts as a copy of a constant one in code order;
 * SortCardCatalogue reorders it by name and ResetCardCatalogue brings the first order back.
 * Lookups scan the table as it currently stands, so a row index is good only until the next sort
 * or reset. Row 0, "unknown", keeps its place through the sort because it is the answer to every
 * failed lookup.
 */
#include "project/card_catalogue.h"

#include <string_view>
#include <utility>

namespace project {
namespace {

// Names are the card model names; the order is that of the codes until the
// catalogue is sorted at start-up.
constexpr std::array<CardTypeEntry, kCardCatalogueRows> kCompiledCatalogue = {{
    {u"unknown", 0x00, 0, 1, 0},       {u"no card", 0x01, 0, 0, 0},       {u"Analog 40", 0x40, 0, 0, 0},
    {u"Analog 41", 0x41, 0, 0, 0},     {u"Analog 42", 0x42, 0, 0, 0},     {u"Analog 43-6", 0x43, '6', 0, 0},
    {u"Analog 43-8", 0x43, '8', 0, 0}, {u"Analog 44", 0x44, 0, 0, 0},     {u"Analog 45", 0x45, 0, 0, 0},
    {u"Analog 4A", 0x4A, 0, 0, 0},     {u"Analog 4B-2", 0x4B, '2', 0, 0}, {u"Analog 4B-8", 0x4B, '8', 0, 0},
    {u"Analog 4C", 0x4C, 0, 0, 0},     {u"Analog 4D", 0x4D, 0, 0, 0},     {u"A-Twin 50", 0x50, 0, 0, 0},
    {u"ADR-Twin 51", 0x51, 0, 0, 0},   {u"ADR-Twin 52", 0x52, 0, 0, 0},   {u"A-Twin 53", 0x53, 0, 0, 0},
    {u"ADR-Twin 54", 0x54, 0, 0, 0},   {u"A-Twin 55", 0x55, 0, 0, 0},     {u"A-Twin 56", 0x56, 0, 0, 0},
    {u"A-Twin 57", 0x57, 0, 0, 0},     {u"A-Twin 58", 0x58, 0, 0, 0},     {u"DVB-PAL 5B", 0x5B, 0, 0, 0},
    {u"DVB-PAL 5C", 0x5C, 0, 0, 0},    {u"D-QAM 60", 0x60, 0, 0, 0},      {u"D-QAM 61", 0x61, 0, 0, 0},
    {u"D-Twin 62", 0x62, 0, 0, 0},     {u"QPSK-PAL 66", 0x66, 0, 0, 0},   {u"D-QAM 67", 0x67, 0, 0, 0},
    {u"QPSK-PAL 68", 0x68, 0, 0, 0},   {u"T-PAL 69", 0x69, 0, 0, 0},      {u"T-PAL 6A", 0x6A, 0, 0, 0},
    {u"T-PAL 6B", 0x6B, 0, 0, 0},      {u"T-PAL 6C", 0x6C, 0, 0, 0},      {u"T-Twin 6D", 0x6D, 0, 0, 0},
    {u"AV-QAM 6E", 0x6E, 0, 0, 0},     {u"AV-QAM 6F", 0x6F, 0, 0, 0},     {u"D-Twin 70", 0x70, 0, 0, 0},
    {u"D-Twin 71", 0x71, 0, 0, 0},     {u"D-Twin 72", 0x72, 0, 0, 0},     {u"D-Twin 73", 0x73, 0, 0, 0},
    {u"D-Twin 74", 0x74, 0, 0, 0},     {u"D-Twin4 75", 0x75, 0, 0, 0},    {u"D-Twin4 76", 0x76, 0, 0, 0},
    {u"D-Twin 78", 0x78, 0, 0, 0},     {u"D-Twin 79", 0x79, 0, 0, 0},     {u"D-Twin 7A", 0x7A, 0, 0, 0},
    {u"D-Twin 7B", 0x7B, 0, 0, 0},     {u"D-Twin 7C", 0x7C, 0, 0, 0},     {u"FM-Multi 80", 0x80, 0, 0, 0},
    {u"DVB-PAL 81", 0x81, 0, 0, 0},    {u"FM-Multi 82", 0x82, 0, 0, 0},   {u"FM-Multi 83", 0x83, 0, 0, 0},
    {u"FM-Multi 84", 0x84, 0, 0, 0},   {u"D-Twin 90", 0x90, 0, 0, 0},     {u"D-Twin 91", 0x91, 0, 0, 0},
    {u"D-Twin 92", 0x92, 0, 0, 0},     {u"D-Twin 93", 0x93, 0, 0, 0},     {u"D-Twin 94", 0x94, 0, 0, 0},
    {u"Quad-SF 96", 0x96, 0, 0, 0},    {u"Quad-SF 97", 0x97, 0, 0, 0},    {u"Quad-SF 98", 0x98, 0, 0, 0},
    {u"Quad-SF 99", 0x99, 0, 0, 0},    {u"Quad-SF 9A", 0x9A, 0, 0, 0},    {u"Quad-SF 9B", 0x9B, 0, 0, 0},
    {u"Quad-SF 9C", 0x9C, 0, 0, 0},    {u"T-Twin A0", 0xA0, 0, 0, 0},     {u"T-Twin A1", 0xA1, 0, 0, 0},
    {u"FM-Quad A2", 0xA2, 0, 0, 0},    {u"Quad-SF C0", 0xC0, 0, 0, 0},    {u"Quad-R C1", 0xC1, 0, 0, 0},
    {u"Quad-R C2", 0xC2, 0, 0, 0},     {u"Quad-SF C3", 0xC3, 0, 0, 0},    {u"S-Filter C4", 0xC4, 0, 0, 0},
    {u"Quad-Dec C6", 0xC6, 0, 0, 0},   {u"Quad-Dec C7", 0xC7, 0, 0, 0},   {u"Quad-Dec C8", 0xC8, 0, 0, 0},
    {u"Quad-Dec C9", 0xC9, 0, 0, 0},   {u"Quad-Dec CA", 0xCA, 0, 0, 0},   {u"Quad-Dec CB", 0xCB, 0, 0, 0},
    {u"Quad-Dec CC", 0xCC, 0, 0, 0},   {u"Quad-Dec CD", 0xCD, 0, 0, 0},   {u"Quad-Dec CE", 0xCE, 0, 0, 0},
    {u"D-Twin D0", 0xD0, 0, 0, 0},     {u"DVB-PAL D1", 0xD1, 0, 0, 0},    {u"DVB-PAL D2", 0xD2, 0, 0, 0},
    {u"DVB-PAL D3", 0xD3, 0, 0, 0},    {u"DVB-PAL D4", 0xD4, 0, 0, 0},    {u"DVB-PAL D5", 0xD5, 0, 0, 0},
    {u"DVB-PAL D6", 0xD6, 0, 0, 0},    {u"DVB-PAL D7", 0xD7, 0, 0, 0},    {u"DVB-PAL D8", 0xD8, 0, 0, 0},
    {u"DVB-PAL D9", 0xD9, 0, 0, 0},    {u"DVB-PAL DA", 0xDA, 0, 0, 0},    {u"DVB-PAL DB", 0xDB, 0, 0, 0},
    {u"FM-Multi DC", 0xDC, 0, 0, 0},   {u"FM-Multi DD", 0xDD, 0, 0, 0},   {u"DVB-PAL DE", 0xDE, 0, 0, 0},
    {u"DVB-PAL DF", 0xDF, 0, 0, 0},    {u"DVB-PAL E0", 0xE0, 0, 0, 0},    {u"DVB-PAL E1", 0xE1, 0, 0, 0},
    {u"DVB-PAL E2", 0xE2, 0, 0, 0},    {u"DVB-PAL E3", 0xE3, 0, 0, 0},    {u"DVB-PAL E4", 0xE4, 0, 0, 0},
    {u"DVB-PAL E5", 0xE5, 0, 0, 0},    {u"DVB-PAL E6", 0xE6, 0, 0, 0},    {u"DVB-PAL E7", 0xE7, 0, 0, 0},
    {u"D-Twin F2", 0xF2, 0, 0, 0},     {u"D-Twin4 F4", 0xF4, 0, 0, 0},    {u"D-Twin F5", 0xF5, 0, 0, 0},
    {u"D-Twin F6", 0xF6, 0, 0, 0},     {u"D-Twin4 F7", 0xF7, 0, 0, 0},    {u"TS-Router F8", 0xF8, 0, 0, 0},
    {u"S-Filter F9", 0xF9, 0, 0, 0},   {u"S-Filter FA", 0xFA, 0, 0, 0},   {u"S-Filter FB", 0xFB, 0, 0, 0},
    {u"S-Filter FC", 0xFC, 0, 0, 0},
}};

// Upper-case letters sort before lower-case ones, so "no card" ends up in the last row after
// sorting, and "A-Twin" comes before "ADR-Twin" and "Analog".
bool NameLess(const CardTypeEntry& a, const CardTypeEntry& b) {
    // Plain UTF-16 unit comparison: code-point order, case-sensitive.
    return std::u16string_view(a.name) < std::u16string_view(b.name);
}

} // namespace

// The working table that the lookups read. It is writable because the sort exchanges its rows in
// place.
std::array<CardTypeEntry, kCardCatalogueRows> cardCatalogue = kCompiledCatalogue;

// Copies every row back, which undoes the sort and any other change to the table. Row indices
// taken before the call may then name a different card.
void ResetCardCatalogue() {
    cardCatalogue = kCompiledCatalogue;
}

// Starting at row 1 keeps "unknown" at row 0, which FindCardTypeIndex and CardRowName rely on as
// their fallback. After pass r, row r holds the lowest name of those from r on.
void SortCardCatalogue() {
    // Exchange sort over rows 1-117: row r takes every later row whose name is lower.
    for (int r = 1; r < kCardCatalogueRows; ++r)
        for (int k = r + 1; k < kCardCatalogueRows; ++k)
            if (NameLess(cardCatalogue[k], cardCatalogue[r])) std::swap(cardCatalogue[r], cardCatalogue[k]);
}

// These two codes stand in the table twice, once per subtype ('6' and '8' for 0x43, '2' and '8'
// for 0x4B), so the code alone does not pick a row.
bool CardTypeHasSubtype(uint8_t code) {
    return code == 0x43 || code == 0x4B;
}

// In the compiled order 0x43 with '8' gives row 6, "Analog 43-8". For codes without subtypes the
// second argument is ignored. The result 0 stands both for code 0x00 and for a card that was not
// found, so callers cannot tell the two apart.
int FindCardTypeIndex(uint8_t code, uint8_t subtype) {
    // The subtype is compared as a character, so the number 6 is turned away here while '6'
    // passes. A digit without a row, such as '7' for 0x43, passes too but matches nothing and ends
    // at the final return.
    if (CardTypeHasSubtype(code) && (subtype < '0' || subtype > '9')) return 0;
    for (int r = 0; r < kCardCatalogueRows; ++r) {
        const CardTypeEntry& row = cardCatalogue[r];
        if (row.typeCode != code) continue;
        if (CardTypeHasSubtype(code) && row.subtype != subtype) continue;
        return r;
    }
    return 0;
}

// An index outside the table, negative ones included, falls back to row 0 and reads "unknown", so
// the array is not accessed out of bounds.
QString CardRowName(int row) {
    if (row < 0 || row >= kCardCatalogueRows) row = 0;
    return QString::fromUtf16(cardCatalogue[row].name);
}

// Gives a text for any code: 0x60 yields "D-QAM 60", while 0x95, which has no row, yields
// "unknown".
QString CardTypeName(uint8_t code, uint8_t subtype) {
    return CardRowName(FindCardTypeIndex(code, subtype));
}

} // namespace project
