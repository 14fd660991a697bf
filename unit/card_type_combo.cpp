/*
 * Builds the list of card types a unit may hold and maps between combo entries and catalogue rows.
 * A filter on unit type, project use and the favoured bit drops rows, so an entry's position can
 * differ from its row number and the name is the link in both directions. Selecting a type first
 * marks the project's types in the shared catalogue, then refills the combo, then looks the name
 * up.
 */
#include "unit/card_type_combo.h"

#include "project/card_catalogue.h"
#include "project/card_settings.h"
#include "project/card_type_set.h"
#include "project/project_state.h"

#include <QComboBox>

using namespace project;

namespace {

constexpr TypeSet kNotOnSmallUnits{0x4D,         0x57, 0x5C, 0x6C, 0x79, 0x7A,         0x80, 0x81, 0x90,
                                   0x94,         0x95, 0x99, 0x9B, 0x9C, 0xA1,         0xC0, 0xC1, 0xC4,
                                   0xC7,         0xC9, 0xCB, 0xCD, 0xD1, {0xD3, 0xD5}, 0xD8, 0xD9, 0xDC,
                                   {0xDE, 0xE1}, 0xF2, 0xF7, 0xF8, 0xFA, 0xFC};
constexpr TypeSet kMarkerTypes{0xD3, 0xD8, 0xE0, 0xE1, 0xFC};
constexpr TypeSet kNotOnFiveSlots{0x96, 0x97, 0xC2, 0xC3,         0xC6, 0xC8,
                                  0xCA, 0xCC, 0xCE, {0xF4, 0xF6}, 0xF9, 0xFB};
constexpr TypeSet kNeverFound{0x00,         {0x02, 0x3F}, {0x46, 0x49}, 0x4E,         0x4F,
                              0x59,         0x5A,         {0x5D, 0x5F}, {0x63, 0x65}, 0x77,
                              {0x7D, 0x7F}, {0x85, 0x8F}, {0x9D, 0x9F}, {0xA3, 0xBF}, 0xC5,
                              0xCF,         {0xE8, 0xF1}, 0xF3,         {0xFD, 0xFF}};

bool Offered(int unit, const CardTypeEntry& e) {
    const uint8_t unitType = Unit(unit).unitType;
    const uint8_t t = e.typeCode;
    // An external unit is decided here alone: neither project use nor the favoured bit adds a type
    // to these two.
    if (unitType == kUnitTypeExternal) return t == 0 || t == 0x67;
    // A type the project uses stays offered, so that the row can show it.
    if (CardTypeInProject(t, e.subtype)) return true;
    // On a kUnitTypeQ8 unit the marker file lifts the exclusion for kMarkerTypes: 0xD3 then passes
    // this test but still needs the favoured bit below.
    const bool small = unitType == kUnitTypeQ5 || unitType == kUnitTypeQ8 || unitType == kUnitTypeQ2Twin;
    if (small && !allCardTypes && kNotOnSmallUnits.Has(t) &&
        !(unitType == kUnitTypeQ8 && markerFilePresent && kMarkerTypes.Has(t)))
        return false;
    if (unitType == kUnitTypeQ5 && !allCardTypes && kNotOnFiveSlots.Has(t)) return false;
    return (e.favoured & 1) != 0;
}

} // namespace

void FillCardTypeCombo(int unit, QComboBox* combo) {
    combo->clear();
    for (int row = 0; row < kCardCatalogueRows; ++row)
        if (Offered(unit, cardCatalogue[size_t(row)])) combo->addItem(CardRowName(row));
}

void MarkProjectCardTypes() {
    const int units = std::clamp<int>(Header().unitCount, 0, kMaxUnits);
    // Matching goes by type code only, so a used type marks its rows of every subtype.
    for (int unit = 0; unit < units; ++unit)
        for (int slot = 0; slot < kSlotsPerUnit; ++slot)
            for (CardTypeEntry& e : cardCatalogue)
                if (e.typeCode == Card(unit, slot).cardType) e.favoured = 1;
}

int GetSelectedCardTypeIndex(QComboBox* combo) {
    const QString name = combo->currentText();
    if (name.isEmpty()) return 0;
    for (int row = 0; row < kCardCatalogueRows; ++row)
        if (CardRowName(row) == name) return row;
    // An unknown name gives the same result as row 0, so the caller cannot tell them apart.
    return 0;
}

void SelectCardTypeInCombo(QComboBox* combo, uint8_t type, uint8_t subtype) {
    MarkProjectCardTypes();
    FillCardTypeCombo(currentUnit, combo);
    int row = -1;
    if (!kNeverFound.Has(type)) {
        for (int r = 0; r < kCardCatalogueRows; ++r) {
            const CardTypeEntry& e = cardCatalogue[size_t(r)];
            if (e.typeCode != type) continue;
            // For a type with subtypes, a value outside '0' to '9' matches no row, and the first
            // entry gets selected.
            if (CardTypeHasSubtype(type) && (subtype < '0' || subtype > '9' || e.subtype != subtype))
                continue;
            row = r;
            break;
        }
    }
    const int index = row >= 0 ? combo->findText(CardRowName(row)) : -1;
    combo->setCurrentIndex(index >= 0 ? index : 0);
}
