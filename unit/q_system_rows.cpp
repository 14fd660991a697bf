// The card rows of the unit overview: card type, programs and output channels
// of each slot, and the device type of the unit.
#include "unit/q_system_dlg.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/card_catalogue.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/card_settings.h"
#include "project/channel_table.h"
#include "project/output_segments.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/unit_program_list.h"
#include "project/unit_status.h"
#include "unit/card_type_combo.h"
#include "widgets/card_dialog_combos.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <cstring>

using namespace project;
using namespace project::unit_status;
namespace field = project::card_field;

namespace {

// Program combos by card type.
constexpr TypeSet kProgramsFromDatabaseA{{0x02, 0x49}, 0x4E, 0x4F, 0x59,         0x5A,         {0x5D, 0x68},
                                         0x6B,         0x6C, 0x77, {0x7D, 0x7F}, {0x85, 0x8F}, {0x9D, 0x9F},
                                         {0xA3, 0xBF}, 0xC5, 0xCF, {0xE8, 0xF1}, 0xF3,         {0xFD, 0xFF}};
// Types that show just the stored name in combo A, without a list from the database. Combo B stays
// empty unless the type is also in kStoredNameOnlyB.
constexpr TypeSet kStoredNameOnly{0x4A, 0x4C,         0x4D, 0x69,         0x6A,         {0x6D, 0x6F},
                                  0x7A, 0x80,         0x84, {0x90, 0x94}, {0x9A, 0x9C}, 0xA0,
                                  0xA1, 0xCC,         0xCD, 0xD0,         {0xD4, 0xD8}, 0xDA,
                                  0xDC, {0xDE, 0xE1}, 0xE3, 0xE5,         0xE7};
// Has to stay a subset of kStoredNameOnly, because it is tested only inside that branch: 0x7A
// shows both stored names, 0x6D just the one of A.
constexpr TypeSet kStoredNameOnlyB{0x7A, 0x80,         0x84, {0x90, 0x94}, {0x9A, 0x9C}, 0xA0,
                                   0xA1, 0xCC,         0xCD, 0xD0,         {0xD4, 0xD8}, 0xDA,
                                   0xDC, {0xDE, 0xE1}, 0xE3, 0xE5,         0xE7};
// Here B shows its stored name too, except for 0x4B, which leaves B empty.
constexpr TypeSet kStoredNameAOnly{0x4B, {0x52, 0x54}, 0x56, 0x5B, 0x5C};
// Both combos offer the database list. ApplyCardTypeSelection tests this set last, so a type that
// also stands in an earlier set would not get here.
constexpr TypeSet kProgramsFromDatabaseAB{
    0x50, 0x51, 0x55, 0x57, {0x70, 0x76}, 0x78, 0x79, 0x7B, 0x7C, {0x81, 0x83}, 0x98, 0x99, 0xC4,        0xC6,
    0xC7, 0xCA, 0xCB, 0xCE, {0xD1, 0xD3}, 0xD9, 0xDB, 0xDD, 0xE2, 0xE4,         0xE6, 0xF2, {0xF4, 0xFC}};
// For these types the low four bits of extended record bytes 72 (A) and 73 (B) hold a mode per
// channel. Modes 4 and 5 take the choice of program away from the row.
constexpr TypeSet kInputModeTypes = kServiceFilterTypes | kRouterSheetTypes;

// Output channels.
constexpr TypeSet kRfBTypes{0x58,         0x95,         0x96, 0xA0, 0xA1,
                            {0xC0, 0xC3}, {0xC6, 0xCE}, 0xE4, 0xE5, {0xF8, 0xFC}};
// The next four sets choose the channel lists in FillRowChannelCombo: this one fills A and B over
// all table rows with the centre flag off.
constexpr TypeSet kAllRowsAB{0x50, 0x53, 0x55, 0x57,         0x58,         0x5B,
                             0x5C, 0xA0, 0xA1, {0xC6, 0xCE}, {0xD1, 0xD8}, {0xE0, 0xE7}};
// All table rows with the centre flag on, for A alone.
constexpr TypeSet kAllRowsSecond{0x61, 0x62, 0x67, 0x6E, 0x6F, 0x75, 0x76, 0x97, 0xF4, 0xF7};
// All table rows with the centre flag on, for both A and B.
constexpr TypeSet kAllRowsABSecond{0x70,         0x71, 0x73, 0x74, {0x78, 0x7C}, {0x90, 0x96}, {0x98, 0x9C},
                                   {0xC0, 0xC3}, 0xD0, 0xF2, 0xF5, 0xF6,         {0xF8, 0xFC}};
// Combo A is disabled and both lists are requested with the row range 0 to -1, which holds no
// table row.
constexpr TypeSet kClosingOnly{0x51, 0x52, 0x54, 0x72, 0x80, {0x82, 0x84}, 0xA2, {0xDA, 0xDD}};
// Combo B of these types selects output 3, whose label is kept in the extended record and not in
// outputChannelB. Output 4 is taken to lie one table row above it.
constexpr TypeSet kFourInputOutputs{0x95, 0x96, 0xC0, 0xC3, {0xC6, 0xC9}, 0xCE};
// Types whose combo B gets its stored selection back, or a free channel proposed, while the row is
// filled. For other types FillRowChannelCombo leaves B unselected, apart from the FM case.
constexpr TypeSet kRfBProposalTypes{0x95, 0x96, 0xC0, 0xC3, {0xC6, 0xCE}, 0xE4, 0xE5, {0xF9, 0xFC}};
// B has a channel of its own here, so it is checked as a separate channel and is not filled in as
// the neighbour of A.
constexpr TypeSet kSeparatelyTuned{0xA0, 0xA1, 0xC1, 0xC2, 0xE4, 0xE5, {0xF8, 0xFC}};
// AssignOutputChannel does nothing for these types, and their cards do not count as users of a
// channel when an assignment is checked.
constexpr TypeSet kNotAssigned{0x51, 0x52, 0x54, 0x56, 0x66, {0x80, 0x84}, 0xA2, 0xC4, {0xD9, 0xDF}};
// Cards that also block the table row after their own when a free channel is looked for. Used with
// assignment off; kAssignTwins is the counterpart for checking a choice, and the two sets differ.
constexpr TypeSet kListTwins{0x50, 0x53, 0x55,         0x57,         0x58,         0x5B,         0x5C,
                             0x70, 0x71, 0x73,         0x74,         {0x78, 0x7C}, {0x90, 0x96}, {0x98, 0x9C},
                             0xC0, 0xC3, {0xD0, 0xD8}, {0xE0, 0xE7}, 0xF2,         0xF5,         0xF6};
// Cards that block the next row when a choice is checked, provided that their B output is on. 0x58
// is absent because its second pair is marked from its B label.
constexpr TypeSet kAssignTwins{0x50,         0x53, 0x55, 0x57,         0x5B,         0x5C, 0x70, 0x71,
                               0x73,         0x74, 0x76, {0x78, 0x7C}, {0x90, 0x9C}, 0xC0, 0xC3, {0xD0, 0xD8},
                               {0xE0, 0xE3}, 0xE6, 0xE7, 0xF2,         {0xF4, 0xF7}};

// These cards also occupy the table row below their own. The subtype is a character, so the range
// is '1' to '4' and not the numbers 1 to 4.
bool NeedsLowerNeighbour(const CardRecord& card) {
    const uint8_t t = card.cardType;
    return t == 0x40 || t == 0x41 || t == 0x44 || t == 0x45 ||
           (t == 0x4B && card.cardSubtype >= '1' && card.cardSubtype <= '4');
}

// Record fields may fill their whole size without a terminator, so the length is bounded by size.
// The result is a copy and stays valid when the field is overwritten afterwards.
QByteArray Field(const char* field, int size) {
    return QByteArray(field, int(qstrnlen(field, size)));
}

// Clears the whole field first, so no rest of a longer old text remains, and copies at most size -
// 1 bytes to keep a terminator. A label field of 5 bytes therefore holds four characters, such as
// "K 21".
void SetField(char* field, int size, const QByteArray& text) {
    std::memset(field, 0, size_t(size));
    std::memcpy(field, text.constData(), size_t(std::min<qsizetype>(text.size(), size - 1)));
}

// The label of a combo entry "K 21 / 471,2 MHz": the characters before "/"
// less the blank in front of it, at most four.
QByteArray EntryLabel(const QString& text) {
    // For "K 21 / 471,2 MHz" the slash is at 5, left(5) gives "K 21 " and chop(1) leaves "K 21".
    // The chop also happens without a slash, so an entry without a frequency needs a trailing
    // blank: "free " gives "free".
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    QString label = slash >= 0 ? text.left(slash) : text;
    label.chop(1);
    return platform::ToCp1252(label).left(4);
}

// Outputs are counted from 0 in the extended record, so output 3 has index 2. Bit 0 of its flags
// word switches it on.
bool Output3On(int unit, int slot) {
    return Word(Extended(unit, slot).bytes() + ExtOutputFlagsOffset(2)) & 1;
}
bool Output4On(int unit, int slot) {
    return Word(Extended(unit, slot).bytes() + ExtOutputFlagsOffset(3)) & 1;
}
// Points into the extended record itself: writing through it changes the stored label.
char* Output3Label(int unit, int slot) {
    return reinterpret_cast<char*>(Extended(unit, slot).bytes() + ExtOutputLabelOffset(2));
}

// Looks the label up in the first label column for column 0, otherwise in the second. Labels may
// repeat in the table, so lastMatch picks which row wins; -1 means that none matched.
int RowLabelIndex(const QByteArray& label, int column, bool lastMatch) {
    int found = -1;
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        if (Field(column == 0 ? row.label : row.label2, 6) == label) {
            found = i;
            if (!lastMatch) break;
        }
    }
    return found;
}

// Frequency of the row with this first-column vision frequency, and its label.
int RowByVision(int tenths) {
    // Compares the packed digits and not numbers, so just an exact hit counts: 2942 is searched as
    // the bytes 0x29 and 0x42. A frequency between two rows gives -1, and the callers must test
    // for it.
    uint8_t high, low;
    IntToBcdBytes(tenths, &high, &low);
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i)
        if (channelTable[size_t(i)].visionBcd[0] == high && channelTable[size_t(i)].visionBcd[1] == low)
            return i;
    return -1;
}

// Card records keep the low byte first: offset 36 means low byte 36 and high byte 37. The channel
// table has the high byte first, so bytes cannot be copied across in the same order.
int CardFrequency(const uint8_t* b, std::size_t low) {
    return BcdBytesToInt(b[low + 1], b[low]);
}
void SetCardFrequency(uint8_t* b, std::size_t low, int tenths) {
    IntToBcdBytes(tenths, &b[low + 1], &b[low]);
}
// Output is counted from 0, so 2 and 3 are the third and fourth output. Each has an entry of
// kExtTableEntrySize bytes that begins with the frequency as a BCD word.
int TableFrequency(int unit, int slot, int output) {
    return BcdWordToInt(Word(Extended(unit, slot).bytes() + kExtOutputTableOffset +
                             kExtTableEntrySize * std::size_t(output)));
}
void SetTableFrequency(int unit, int slot, int output, int tenths) {
    uint16_t word = 0;
    IntToBcdWord(tenths, &word);
    SetWord(Extended(unit, slot).bytes() + kExtOutputTableOffset + kExtTableEntrySize * std::size_t(output),
            word);
}

// The limit itself already belongs to the upper range, because the comparison is strict.
int Spacing(int frequency) {
    return frequency < channelSpacingLimit ? channelSpacing1 : channelSpacing2;
}

} // namespace

// ---------------------------------------------------------------- card type

void Q_SystemDlg::ApplyCardTypeSelection(int row) {
    // Brings the card record to the type shown in the combo and then rebuilds both program combos
    // for it. It serves a choice by the user, with userChoice_ set, as well as a plain redisplay;
    // the defaults and clearing steps below are skipped when the stored type is kept.
    Row& r = rows_[size_t(row)];
    currentSlot = row;
    CardRecord& card = Card(currentUnit, row);
    // Read before the record is changed, since the defaults below depend on which type the card
    // had before.
    const uint8_t old = card.cardType;
    const CardTypeEntry& entry = cardCatalogue[size_t(GetSelectedCardTypeIndex(r.cardType))];
    // Redisplaying the rows changes no card: a stored type the combo cannot
    // show (no catalogue row, or not offered for this unit type, as on an
    // external unit) stays as it is.
    const bool keepStored =
        !userChoice_ && old != 0 && (entry.typeCode != old || FindCardTypeIndex(old, card.cardSubtype) == 0);
    // On a redisplay of an occupied slot this branch is reached only if the entry has the stored
    // type, so the type code itself does not change. An empty slot takes whatever the combo shows.
    if (!keepStored) {
        card.cardType = entry.typeCode;
        card.cardSubtype = entry.subtype;
    }
    const uint8_t t = card.cardType;
    if (!keepStored) {
        // The comparison with old restricts these defaults to a real change of type; otherwise
        // each redisplay would overwrite the user's audio settings.
        if ((t == 0x69 || t == 0x6A) && t != old) {
            card.byte(field::kSoundCarrier2, Channel::A, 1) = 0x01;
            card.byte(field::kAudioMode) = 0x01;
            card.byte(field::kAudioDeviation) = 0x14;
        }
        constexpr TypeSet kKeepsStreamNames{{0x00, 0x60}, 0x66, {0x68, 0x6C}, {0x80, 0x84},
                                            0xA2,         0xC4, {0xD1, 0xE7}};
        // Depends on the old type and on the new type being below 0x70, not on a change between
        // them: a card that stays 0x61 passes this test on a redisplay too.
        if (!kKeepsStreamNames.Has(old) && t < 0x70)
            std::memset(card.area(field::kServiceNames, Channel::B), 0, 181);
        // None of the types in kQamTypes counts as "not QAM" here, so the defaults below run only
        // on a change into that group. Going from 0x50 to 0x71 sets them, going from 0x72 to 0x78
        // keeps what the card had.
        const bool oldNotQam =
            old < 0x60 || (old >= 0x80 && old <= 0x8F) || (old >= 0xA0 && old <= 0xEF && old != 0xD0);
        constexpr TypeSet kQamTypes{{0x70, 0x7E}, {0x90, 0x94}, 0xD0, {0xF0, 0xFE}};
        if (oldNotQam && kQamTypes.Has(t)) {
            // The values are the characters '3' and '0', not numbers. 0x78 gets '3' for both
            // channels, 0x70 gets '0'. The rate bytes are low byte first, so 0x00 and 0x69 read as
            // the digits 6900.
            const bool three = t == 0x71 || (t >= 0x78 && t <= 0x7B) || (t >= 0x90 && t <= 0x94) || t >= 0xD0;
            card.byte(field::kModulation) = card.byte(field::kModulation, Channel::B) = three ? '3' : '0';
            card.byte(field::kOutputSymbolRate) = card.byte(field::kOutputSymbolRate, Channel::B) = 0x00;
            card.byte(field::kOutputSymbolRate, Channel::A, 1) =
                card.byte(field::kOutputSymbolRate, Channel::B, 1) = 0x69;
        }
    }

    QComboBox* a = r.programA;
    QComboBox* bCombo = r.programB;
    const uint8_t* ext = Extended(currentUnit, row).bytes();
    auto& emptied = emptied_[size_t(row)];
    // Remembers per channel whether a blank combo means that the row has no name there.
    // StoreRowTexts needs this to tell an emptied channel from a stored name that was not found in
    // the list.
    const auto mark = [&](QComboBox* combo, bool noName) { emptied[combo == a ? 0 : 1] = noName; };
    emptied = {false, false};
    // Shows one fixed text as the sole entry of the combo, so there is nothing else to pick even
    // when it is enabled.
    auto single = [&](QComboBox* combo, const QByteArray& text, bool enabled) {
        combo->clear();
        combo->addItem(platform::FromCp1252(text.constData(), text.size()));
        combo->setCurrentIndex(0);
        combo->setEnabled(enabled);
        mark(combo, false);
    };
    auto empty = [&](QComboBox* combo) {
        combo->clear();
        combo->setEnabled(false);
        mark(combo, true);
    };
    // FillProgramCombos clears both combos and their selections. For types with two lists, the
    // call for B finds filledFor_ already at t after the call for A, so it does not refill and the
    // selection of A survives.
    auto fromDatabase = [&](QComboBox* combo, const char* name) {
        if (filledFor_[size_t(row)] != t) FillProgramCombos(row);
        combo->setEnabled(true);
        selectStoredProgram(combo, name);
        mark(combo, false);
    };
    // The name fields are 21 bytes, which is 20 characters and a terminator.
    const QByteArray nameA = Field(card.programNameA, 21);
    const QByteArray nameB = Field(card.programNameB, 21);

    // No program can be shown for these two types. Combo A of an empty slot is enabled again, but
    // just in the rows that are displayed.
    if (t == 0x00 || t == 0x01) {
        empty(a);
        if (t == 0 && row < identifiedSlotCount) a->setEnabled(true);
        empty(bCombo);
        if (t == 0 && !keepStored) {
            // An empty slot must not keep data of the former card, so both the card record and its
            // extended record are zeroed.
            std::memset(&card, 0, sizeof card);
            ClearMemory(&Extended(currentUnit, row), sizeof(ExtendedCardRecord));
        }
        SetSlotRead(currentUnit, row, false, 0);
        filledFor_[size_t(row)] = -1;
    } else if (kProgramsFromDatabaseA.Has(t)) {
        fromDatabase(a, card.programNameA);
        empty(bCombo);
        // The B half is cleared from the program name on. The four short types lose just the first
        // 30 bytes of it, so whatever they keep further on in that half survives; the others lose
        // 808 bytes.
        const bool shortHalf = t == 0x66 || t == 0x68 || t == 0x6B || t == 0x6C;
        if (!keepStored) std::memset(card.area(field::kProgramName, Channel::B), 0, shortHalf ? 30 : 808);
    } else if (kStoredNameOnly.Has(t)) {
        single(a, nameA, true);
        if (kStoredNameOnlyB.Has(t))
            single(bCombo, nameB, true);
        else
            empty(bCombo);
        if (t == 0x4A) SetSlotRead(currentUnit, row, false, 0);
        // single() has just enabled the combos, so the disabling has to come after it.
        if (kTransportStreamNameTypes.Has(t)) {
            a->setEnabled(false);
            bCombo->setEnabled(false);
        }
        filledFor_[size_t(row)] = -1;
    } else if (kStoredNameAOnly.Has(t)) {
        single(a, nameA, true);
        if (t == 0x4B)
            empty(bCombo);
        else
            single(bCombo, nameB, true);
        if (t == 0x4B) SetSlotRead(currentUnit, row, false, 0);
        filledFor_[size_t(row)] = -1;
    } else if (t == 0x58) {
        // Four programs in two combos: each combo joins the channel's own name with the first
        // entry of that channel's service names. The second entry of those names holds a channel
        // label, written when an output channel is applied.
        single(a, FormatTwinProgramNames(nameA, Field(card.text(field::kServiceNames, Channel::A, 0), 21)),
               false);
        single(bCombo, FormatTwinProgramNames(nameB, Field(card.text(field::kServiceNames, Channel::B), 21)),
               false);
        filledFor_[size_t(row)] = -1;
    } else if (kJoinedNameTypes.Has(t)) {
        single(a, FormatTwinProgramNames(nameA, nameB), false);
        // Programs 3 and 4 come from the extended record, in entries of 28 bytes starting at 86:
        // entry 2 is at 142 and entry 3 at 170.
        single(bCombo,
               FormatTwinProgramNames(Field(reinterpret_cast<const char*>(ext + 86 + 28 * 2), 22),
                                      Field(reinterpret_cast<const char*>(ext + 86 + 28 * 3), 22)),
               false);
        filledFor_[size_t(row)] = -1;
    } else if (t == 0xA2) {
        // All four names are in the service names of A here, entries 0 and 1 in the first combo, 2
        // and 3 in the second.
        single(a,
               FormatTwinProgramNames(Field(card.text(field::kServiceNames, Channel::A, 0), 21),
                                      Field(card.text(field::kServiceNames, Channel::A, 1), 21)),
               false);
        single(bCombo,
               FormatTwinProgramNames(Field(card.text(field::kServiceNames, Channel::A, 2), 21),
                                      Field(card.text(field::kServiceNames, Channel::A, 3), 21)),
               false);
        filledFor_[size_t(row)] = -1;
    } else if (kProgramsFromDatabaseAB.Has(t)) {
        const int modeA = ext[72] & 0x0F;
        const int modeB = ext[73] & 0x0F;
        if (kInputModeTypes.Has(t) && (modeA == 4 || modeA == 5)) {
            filledFor_[size_t(row)] = -1;
            single(a, nameA, false);
        } else {
            fromDatabase(a, card.programNameA);
        }
        // B is treated after A because filling the list for A clears both combos; a stored name
        // placed in B here is not wiped by it.
        if (kInputModeTypes.Has(t) && (modeB == 4 || modeB == 5)) {
            single(bCombo, nameB, false);
        } else {
            fromDatabase(bCombo, card.programNameB);
        }
    }

    constexpr TypeSet kChannelBSwitch{{0xD1, 0xD7}, 0xDA, 0xDB, {0xE0, 0xE7}};
    // Has to follow the chain above, since it overrides what was put into B. Bit 0x20 in the flags
    // of B empties that combo and marks it as having no name.
    if (kChannelBSwitch.Has(t) && (card.byte(field::kChannelFlags, Channel::B) & 0x20)) empty(bCombo);
}

void Q_SystemDlg::selectStoredProgram(QComboBox* combo, const char* name) {
    const QString text = platform::FromCp1252(name, 21);
    // MatchFixedString ignores upper and lower case, so a stored name still finds its program if
    // the database spells it with other capitals. An empty name is not searched at all.
    const int index = text.isEmpty() ? -1 : combo->findText(text, Qt::MatchFixedString);
    if (index >= 0) {
        combo->setCurrentIndex(index);
        return;
    }
    // A list with fewer than two entries is not marked with a "?name?" entry; the combo stays
    // without a selection and the record keeps its name.
    if (combo->count() < 2 || text.isEmpty()) {
        combo->setCurrentIndex(-1);
        return;
    }
    combo->addItem(QStringLiteral("?%1?").arg(text));
    // Sorting moves the new entry, so its index has to be looked up again afterwards.
    combo->model()->sort(0);
    combo->setCurrentIndex(combo->findText(QStringLiteral("?%1?").arg(text), Qt::MatchExactly));
    // Counts the marked names, which decides whether the legend for them is visible.
    ++m_missingNames;
}

void Q_SystemDlg::ApplyAllRowCardTypes() {
    // Each row adds its missing names to the counter, so it starts at zero before the loop and is
    // read only after it.
    m_missingNames = 0;
    for (int r = 0; r < identifiedSlotCount; ++r)
        ApplyCardTypeSelection(r);
    legend_->setVisible(m_missingNames > 0);
}

void Q_SystemDlg::FillAllProgramCombos() {
    LoadUnitSatelliteDatabases(currentUnit);
    // Forgets all former fillings. FillProgramCombos then records the type of each row, so
    // ApplyAllRowCardTypes does not fill the lists a second time but only restores selections and
    // stored names.
    filledFor_.fill(-1);
    for (int r = 0; r < identifiedSlotCount; ++r)
        FillProgramCombos(r);
    ApplyAllRowCardTypes();
}

void Q_SystemDlg::FillProgramCombos(int row) {
    // Offers the programs of the unit that this row can receive and that suit the card type. An
    // entry starts with its input number and its kind, followed by the name from byte 2 on. Both
    // combos end without a selection; the caller restores it.
    Row& r = rows_[size_t(row)];
    const CardRecord& card = Card(currentUnit, row);
    const BaseUnitRecord& unit = Unit(currentUnit);
    const uint8_t t = card.cardType;
    const uint8_t* ext = Extended(currentUnit, row).bytes();
    QStringList namesA, namesB;
    const UnitProgramList& list = unitProgramLists[currentUnit];
    constexpr TypeSet kDigital1{0x60, 0x61, 0x66, 0x68,         0x6B, 0x6C, {0x70, 0x76}, 0x78, 0x79, 0x7B,
                                0x7C, 0x82, 0x83, {0xD1, 0xD3}, 0xD9, 0xDB, 0xDD,         0xE2, 0xE4, 0xE6};
    constexpr TypeSet kDigital12{0x62, 0x67, 0x81, 0x98, 0x99, 0xF2, {0xF4, 0xF7}};
    constexpr TypeSet kDecoderInputs{0xC6, 0xC7, 0xCA, 0xCB, 0xCE};
    for (int k = 0; k < list.count && k < kMaxUnitPrograms; ++k) {
        const UnitProgramEntry* e = list.entries[k];
        if (!e) continue;
        const int input = e->bytes[0];
        const int kind = e->bytes[1];
        // Filters by input. The first two unit types take inputs up to 2, kUnitTypeQ5 up to 12.
        // For other units the option flags decide, and bit 0x02 lifts the limits altogether.
        if (unit.unitType == kUnitTypeP1 || unit.unitType == kUnitTypeQ2Twin) {
            if (input > 2) continue;
        } else if (unit.unitType == kUnitTypeQ5) {
            if (input > 12) continue;
        } else if (!(unit.unitOptionFlags & 0x02)) {
            if (input >= 7 && input <= 9) continue;
            if (!(unit.unitOptionFlags & 0x01)) {
                if (input > 13) continue;
            } else if (row <= 1 ? (input == 12 || input == 13) : input > 13) {
                continue;
            }
        }
        const QString name = platform::FromCp1252(reinterpret_cast<const char*>(e->bytes + 2), 21);
        if (kDigital1.Has(t) || kDigital12.Has(t)) {
            // Kind 1 suits both sets, kind 2 just those in kDigital12. Types below 0x70 have no
            // list for B.
            if (kind != 1 && !(kDigital12.Has(t) && kind == 2)) continue;
            namesA << name;
            if (t >= 0x70) namesB << name;
        } else if (kInputModeTypes.Has(t)) {
            if (kind != 1 && kind != 2) continue;
            // Any mode other than 0 leaves the list of that channel empty.
            if (!(ext[72] & 0x0F)) namesA << name;
            if (!(ext[73] & 0x0F)) namesB << name;
        } else if (kDecoderInputs.Has(t)) {
            if (kind != 1 && kind != 2) continue;
            namesA << name;
            namesB << name;
        } else {
            // The remaining card types take kind 0 only, and just five of them have a list for B.
            if (kind != 0) continue;
            namesA << name;
            if (t == 0x50 || t == 0x51 || t == 0x52 || t == 0x55 || t == 0x57) namesB << name;
        }
    }
    namesA.sort();
    namesB.sort();
    r.programA->clear();
    r.programA->addItems(namesA);
    r.programB->clear();
    r.programB->addItems(namesB);
    // Adding entries to an empty combo selects the first one. Without this reset a row would seem
    // to have chosen a program, and StoreRowTexts would write that name into the card.
    r.programA->setCurrentIndex(-1);
    r.programB->setCurrentIndex(-1);
    // Tells ApplyCardTypeSelection that the lists fit this type and need no refill.
    filledFor_[size_t(row)] = t;
}

// ---------------------------------------------------------- output channels

void Q_SystemDlg::buildChannelUse(bool assignment, int unitOf, int slotOf) {
    // Marks the table rows that cards of all units occupy. With assignment off it serves the
    // search for a free channel and is broad; with it on it checks one choice and respects
    // switched-off outputs and, if set up, output segments. Table row i is kept in element i + 1.
    channelUse.fill(0);
    const bool segments = assignment && (cardSetupOptions & kSetupOutputSegments);
    const int last = std::min(channelRowCount, kChannelTableSize) - 1;
    auto mark = [&](int i) {
        // The shift by one lets a lower neighbour of row 0, index -1, land in element 0 instead of
        // outside the array.
        if (i >= -1 && i + 1 < int(channelUse.size())) channelUse[size_t(i + 1)] = 1;
    };
    // When a choice is checked, a card on one of these two rows does not block the rows after it.
    auto restricted = [&](int i) {
        const QByteArray l = Field(channelTable[size_t(i)].label, 6);
        return l == "K 4" || l == "S 38";
    };
    for (int u = 0; u < kMaxUnits; ++u) {
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            const CardRecord& card = Card(u, s);
            const uint8_t t = card.cardType;
            if (t == 0) continue;
            if (assignment && kNotAssigned.Has(t)) continue;
            if (segments && !SharesSegment(u, s, unitOf, slotOf)) continue;
            // Bit 0x10 in the channel flags means that the output is off. For A this counts just
            // in the assignment check; a separately tuned B is left out in both modes.
            const bool onA = !(card.byte(field::kChannelFlags) & 0x10);
            const bool onB = !(card.byte(field::kChannelFlags, Channel::B) & 0x10);
            const QByteArray labelA = Field(card.outputChannel, 5);
            const QByteArray labelB = Field(card.outputChannelB, 5);
            const QByteArray label3 = Field(Output3Label(u, s), 5);
            const int column = assignment ? ChannelLabelColumn(t, card.byte(field::kChannelFlags)) : 0;
            for (int i = 0; i <= last; ++i) {
                const ChannelTableRow& row = channelTable[size_t(i)];
                const QByteArray rowLabel = Field(column == 0 ? row.label : row.label2, 6);
                // The test for an empty label keeps a card without a channel from matching a table
                // row that has no label.
                if (!labelA.isEmpty() && labelA == rowLabel && (!assignment || onA)) {
                    mark(i);
                    if (NeedsLowerNeighbour(card)) mark(i - 1);
                    if (!assignment) {
                        // Type 0x97 uses four rows in succession. On row 10 it blocks 10 to 13
                        // when a free channel is sought; in the assignment check rows 11, 12 and
                        // 13 count only if the matching output is on.
                        if (t == 0x97) {
                            for (int k = 1; k <= 3; ++k)
                                if (i + k <= last) mark(i + k);
                        } else if (kListTwins.Has(t) && i < last) {
                            mark(i + 1);
                        }
                    } else if (!restricted(i)) {
                        if (kAssignTwins.Has(t) && onB && i < last) mark(i + 1);
                        if (t == 0x97) {
                            if (Output3On(u, s) && i + 2 <= last) mark(i + 2);
                            if (Output4On(u, s) && i + 3 <= last) mark(i + 3);
                        }
                    }
                }
                // The B label of 0x58 starts a second pair of channels, so it blocks its own row
                // and the next one.
                if (t == 0x58 && !labelB.isEmpty() && labelB == rowLabel && (!assignment || onB)) {
                    mark(i);
                    if (i < last && (!assignment || !restricted(i))) mark(i + 1);
                }
                const bool separateB = assignment ? kSeparatelyTuned.Has(t) : kSeparateChannelBTypes.Has(t);
                if (separateB && onB && !labelB.isEmpty() && labelB == rowLabel) mark(i);
                if (kFourInputOutputs.Has(t) && !label3.isEmpty()) {
                    // For these four types the label of output 3 is compared with the second label
                    // column while a free channel is sought, because the general column is fixed
                    // to the first one in that mode.
                    const bool second = !assignment && (t == 0x95 || t == 0x96 || t == 0xC0 || t == 0xC3);
                    const QByteArray compare = second ? Field(row.label2, 6) : rowLabel;
                    if (label3 == compare) {
                        if (!assignment || Output3On(u, s)) mark(i);
                        // Output 4 has no label test of its own here: it counts as the row after
                        // output 3.
                        if (!assignment || Output4On(u, s)) mark(i + 1);
                    }
                }
            }
        }
    }
}

void Q_SystemDlg::FillChannelCombos(int row) {
    rows_[size_t(row)].rfA->clear();
    rows_[size_t(row)].rfB->clear();
    // A result of 0 means that no channel could be restored or proposed, and then nothing is
    // written to the card. A is applied before B, because applying A may derive values for B which
    // the selection in B then replaces.
    if (FillRowChannelCombo(row) == 1) {
        ApplyOutputChannelA(row);
        ApplyOutputChannelB(row);
        RefreshRows();
    }
}

int Q_SystemDlg::FillRowChannelCombo(int row) {
    // Fills the channel lists for the card type and selects the stored channel, or proposes the
    // first unused one. Returns 0 if a proposal was needed but none was possible, otherwise 1.
    Row& r = rows_[size_t(row)];
    CardRecord& card = Card(currentUnit, row);
    const uint8_t t = card.cardType;
    r.rfA->clear();
    r.rfB->clear();
    r.rfA->setEnabled(t != 1);
    r.rfB->setEnabled(kRfBTypes.Has(t));
    // Returns before any list is filled, so both combos stay empty for these types.
    if (kWithoutOutputChannelTypes.Has(t)) {
        r.rfA->setEnabled(false);
        return 1;
    }
    currentSlot = row;
    const int last = std::min(channelRowCount, kChannelTableSize) - 1;
    const uint8_t sub = card.cardSubtype;
    auto fill = [&](int first, int to, bool both, bool centre) {
        FillOutputChannelList(first, to, 0, r.rfA, centre, 1);
        if (both) FillOutputChannelList(first, to, 1, r.rfB, centre, 1);
    };
    if (t == 0x41 || t == 0x45)
        fill(53, 101, false, false);
    else if (t == 0x42 || t == 0x4A)
        fill(8, 34, false, false);
    else if (t == 0x43)
        sub == '6' ? fill(53, 72, false, false) : fill(73, channelRowCount, false, false);
    else if (t == 0x4B) {
        // The subtypes are characters. One that is not listed here leaves the combo empty;
        // propose() then finds no entry and the method returns 0 unless the output is free.
        if (sub == '1' || sub == '3' || sub == '7')
            fill(10, 37, false, false);
        else if (sub == '2' || sub == '4')
            fill(53, last, false, false);
        else if (sub == '8')
            fill(53, 72, false, false);
        else if (sub == '9')
            fill(73, last, false, false);
    } else if (t == 0x40 || t == 0x44)
        fill(10, 37, false, false);
    else if (t == 0x4C || t == 0x4D || (t >= 0x68 && t <= 0x6D))
        fill(0, last, false, false);
    else if (kAllRowsAB.Has(t))
        fill(0, last, true, false);
    else if (t == 0x60)
        fill(31, 49, false, true);
    else if (kAllRowsSecond.Has(t))
        fill(0, last, false, true);
    else if (kAllRowsABSecond.Has(t))
        fill(0, last, true, true);
    else if (kClosingOnly.Has(t)) {
        r.rfA->setEnabled(false);
        fill(0, -1, true, false);
    } else if (t == 0x66)
        fill(0, -1, false, false);

    // A filled list starts without a selection, as the stored choice decides.
    r.rfA->setCurrentIndex(-1);
    r.rfB->setCurrentIndex(-1);
    // Has to be built before propose() reads it.
    buildChannelUse(false, currentUnit, row);

    const QString textA = FormatOutputChannelText(currentUnit, row, 0);
    const bool freeA = textA.startsWith(QLatin1Char('f'));
    // FM cards have one fixed entry, and both labels in the record are set to "FM", also for 0x66,
    // which shows no B. An output that is stored as free stays free.
    if (kFmOutputTypes.Has(t) && !freeA) {
        std::strcpy(card.outputChannel, "FM");
        std::strcpy(card.outputChannelB, "FM");
        r.rfA->clear();
        r.rfA->addItem(FormatOutputChannelText(currentUnit, row, 0));
        r.rfA->setCurrentIndex(0);
        if (t != 0x66) {
            r.rfB->clear();
            r.rfB->addItem(FormatOutputChannelText(currentUnit, row, 1));
            r.rfB->setCurrentIndex(0);
        }
        return 1;
    }
    auto propose = [&](QComboBox* combo, bool lowerNeighbour, bool markUse) {
        // A row without channels (no card, or a type without an output
        // channel) has nothing to propose and nothing to complain about.
        if (combo->count() == 0) return false;
        // Lets AssignOutputChannel accept the selection without being forced. That method sets it
        // back to 0 once it checks a channel.
        suggestionPending = 1;
        for (int e = 0; e < combo->count(); ++e) {
            const QByteArray label = EntryLabel(combo->itemText(e));
            bool used = false;
            for (int i = 0; i <= last && !used; ++i) {
                if (Field(channelTable[size_t(i)].label, 6) != label) continue;
                // Element i + 1 is row i itself and element i is the row below it: for row 12 the
                // elements 13 and 12 are tested.
                used = channelUse[size_t(i + 1)] || (lowerNeighbour && channelUse[size_t(i)]);
            }
            if (used) continue;
            combo->setCurrentIndex(e);
            // Reserves the proposal for A so that a proposal for B of the same card does not pick
            // it too. Types with such a B list start at table row 0. Type 0x97 takes three further
            // rows: entry 4 marks the elements 5 to 8.
            if (markUse) {
                int extra = 0;
                if (kFourInputOutputs.Has(t)) extra = 1;
                if (t == 0x97) extra = 3;
                for (int k = 0; k <= extra; ++k)
                    if (e + k < 120) channelUse[size_t(e + k + 1)] = 1;
            }
            return true;
        }
        platform::MessageBox(QStringLiteral("In this frequency range all output channels are in use!"),
                             QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    };
    if (freeA) {
        r.rfA->setCurrentIndex(-1);
    } else {
        const int index = textA.isEmpty() ? -1 : r.rfA->findText(textA, Qt::MatchExactly);
        if (index >= 0) {
            r.rfA->setCurrentIndex(index);
        } else {
            // The stored text is missing or not in the list, so a free channel is selected
            // instead. The old label is then cleared, and FillChannelCombos writes the new one
            // from the combo.
            if (!propose(r.rfA, NeedsLowerNeighbour(card), true)) return 0;
            std::memset(card.outputChannel, 0, sizeof card.outputChannel);
        }
    }
    // Runs after A so that the marks of a proposal for A are respected. If B finds nothing the
    // result is 0, even though A has a selection.
    if (kRfBProposalTypes.Has(t)) {
        const QString textB = FormatOutputChannelText(currentUnit, row, 1);
        if (textB.startsWith(QLatin1Char('f'))) {
            r.rfB->setCurrentIndex(-1);
        } else {
            const int index = textB.isEmpty() ? -1 : r.rfB->findText(textB, Qt::MatchExactly);
            if (index >= 0) {
                r.rfB->setCurrentIndex(index);
            } else {
                if (!propose(r.rfB, false, false)) return 0;
                std::memset(card.outputChannelB, 0, sizeof card.outputChannelB);
            }
        }
    }
    return 1;
}

int Q_SystemDlg::AssignOutputChannel(int row, int channel, bool forced) {
    // Checks the selected channel against the other cards and stores its label. Returns 1 if the
    // caller may go on and apply the frequencies, 0 if there was nothing to assign or the user
    // declined.
    Row& r = rows_[size_t(row)];
    QComboBox* combo = channel == 0 ? r.rfA : r.rfB;
    CardRecord& card = Card(currentUnit, row);
    const uint8_t t = card.cardType;
    if (kNotAssigned.Has(t) || (!forced && !suggestionPending) || combo->currentIndex() < 0) return 0;
    const bool output3 = channel == 1 && kFourInputOutputs.Has(t);
    char* field = channel == 0 ? card.outputChannel
                  : output3    ? Output3Label(currentUnit, row)
                               : card.outputChannelB;
    // Kept so that the label can be put back if the user declines.
    const QByteArray old = Field(field, 5);
    const QByteArray label = EntryLabel(combo->currentText());
    // A free output cannot clash with another card, so it passes without a check; the label is
    // written later, when the output is applied.
    if (label == "free" || label == "frei") return 1;
    // Cleared before buildChannelUse, otherwise this output would be found in use by its own old
    // channel.
    std::memset(field, 0, 5);

    QByteArray companion;
    const bool twin =
        t == 0x50 || t == 0x53 || t == 0x55 || t == 0x57 || t == 0x58 || t == 0x5B || t == 0x5C || t >= 0x70;
    // The companion is the label that B may receive along with A: with "K 21" selected and "K 22"
    // next in the list it is "K 22". On the last entry it stays empty.
    if (channel == 0 && twin) {
        if (kSeparatelyTuned.Has(t))
            companion = Field(card.outputChannelB, 5);
        else if (combo->currentIndex() + 1 < combo->count())
            companion = EntryLabel(combo->itemText(combo->currentIndex() + 1));
    }

    buildChannelUse(true, currentUnit, row);
    const int column = ChannelLabelColumn(t, card.bytes()[channel == 0 ? 29 : 835]);
    const int at = RowLabelIndex(label, column, false);
    suggestionPending = 0;

    // With the warnings switched off, or a label that is not in the table, the choice is stored
    // without questions.
    if (channelDuplicateWarnings && at >= 0) {
        auto used = [&](int i) {
            return i >= -1 && i + 1 < int(channelUse.size()) && channelUse[size_t(i + 1)];
        };
        auto refuse = [&] {
            SetField(field, 5, old);
            combo->setCurrentIndex(-1);
            // Texts of up to two characters, such as "FM" or no label, are not looked up, so the
            // combo stays without a selection.
            if (old.size() > 2) {
                for (int e = 0; e < combo->count(); ++e)
                    if (EntryLabel(combo->itemText(e)) == old) combo->setCurrentIndex(e);
            }
            combo->setFocus();
            if (isVisible()) combo->showPopup();
            return 0;
        };
        auto askFurther = [] {
            if (platform::MessageBox(QStringLiteral("Indicate further output channel duplicates?"),
                                     QStringLiteral("Information!"),
                                     platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDNO)
                channelDuplicateWarnings = 0;
        };
        const QString caption = QStringLiteral("Error by the channel assignment!");
        // The first question is about the channel itself, and for cards that need it the row
        // below.
        if (used(at) || (NeedsLowerNeighbour(card) && used(at - 1))) {
            if (platform::MessageBox(
                    QStringLiteral("The output channel %1 is already in use or\nis blocked by the use "
                                   "of a non adjacent channel card!\n\nAssign output channel?")
                        .arg(QString::fromLatin1(label)),
                    caption, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
                return refuse();
            askFurther();
        }
        constexpr TypeSet kSecondChannelTwins{0x50, 0x53, 0x55, 0x57, 0x58, 0x5B, 0x5C};
        constexpr TypeSet kNotSecondChannel{0x75, 0x76, 0xA0, 0xA1, 0xC1,
                                            0xC2, 0xE4, 0xE5, 0xF4, {0xF7, 0xFC}};
        // The second question is about the further outputs of the same card. For a twin type the
        // next row counts only if the B output is on and the channel is not "K 4".
        bool second = false;
        if (channel == 0 && (kSecondChannelTwins.Has(t) || (t >= 0x70 && !kNotSecondChannel.Has(t))) &&
            label != "K 4" && !(card.byte(field::kChannelFlags, Channel::B) & 0x10) && used(at + 1))
            second = true;
        // Outputs 3 and 4 lie two and three rows above A: with A on row 20 these are rows 22 and
        // 23.
        if (t == 0x97 &&
            ((Output3On(currentUnit, row) && used(at + 2)) || (Output4On(currentUnit, row) && used(at + 3))))
            second = true;
        // Combo B stands for output 3 here, so output 4 is one row further and not three.
        if (channel == 1 && kFourInputOutputs.Has(t) && Output4On(currentUnit, row) && used(at + 1))
            second = true;
        if (second) {
            if (platform::MessageBox(
                    QStringLiteral("One output channel of the plug-in card is already in use or\nis "
                                   "blocked by the use of a non adjacent channel card!\n\nAssign "
                                   "output channel?"),
                    caption, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
                return refuse();
            askFurther();
        }
    }

    SetField(field, 5, label);
    // B is filled in just when it has no label yet, so an existing one is not overwritten here.
    if (channel == 0 && !kSeparatelyTuned.Has(t) && card.outputChannelB[0] == 0)
        SetField(card.outputChannelB, 5, companion);
    return 1;
}

void Q_SystemDlg::ApplyOutputChannelA(int row) {
    // Writes the selected channel of A into the card and derives the frequencies of the outputs
    // that follow it: B for twin types, and outputs 3 and 4 as well for 0x97.
    Row& r = rows_[size_t(row)];
    currentSlot = row;
    if (r.rfA->currentIndex() < 0) return;
    CardRecord& card = Card(currentUnit, row);
    uint8_t* b = card.bytes();
    const uint8_t t = card.cardType;
    // Both are read before A is overwritten, because the distance between them may be carried over
    // to the new channel.
    const int oldA = CardFrequency(b, 36);
    const int oldB = CardFrequency(b, 848);
    const QString text = r.rfA->currentText();
    const QByteArray label = EntryLabel(text);
    SetField(card.outputChannel, 5, label);

    if (t != 0x72) {
        // Decides between the first label column with the vision frequency and the second with the
        // centre frequency. Label column and frequency have to be taken from the same pair.
        const bool first =
            t < 0x60 || (t >= 0x68 && t <= 0x6C) || (t >= 0xC6 && t <= 0xCE) || (t >= 0xD1 && t <= 0xD8) ||
            (t >= 0xE0 && t <= 0xE7) ||
            ((t == 0x6D || t == 0xA0 || t == 0xA1) && (card.byte(field::kChannelFlags) & 0x20));
        const int at = RowLabelIndex(label, first ? 0 : 1, true);
        // A label that is not in the table, such as "free", leaves the frequency of A as it was.
        if (at >= 0) {
            const uint8_t* bcd =
                first ? channelTable[size_t(at)].visionBcd : channelTable[size_t(at)].centreBcd;
            card.byte(field::kOutputFrequency, Channel::A, 1) = bcd[0];
            card.byte(field::kOutputFrequency) = bcd[1];
        }
    }
    // Removes the request to assign a channel that PromptOutputChannel may have left.
    setStatus(QString());

    if (label == "free" || kSeparateChannelBTypes.Has(t)) {
        // The length shows whether a frequency follows the label: "free " has five characters and
        // resets the frequencies to 0, while an entry with a frequency is longer and keeps the
        // stored values.
        if (text.size() <= 5) {
            if (t != 0x58) SetCardFrequency(b, 36, 0);
            if (!kSeparateChannelBTypes.Has(t) && t != 0x58) {
                std::strcpy(card.outputChannelB, "free");
                SetCardFrequency(b, 848, 0);
            }
            if (t == 0x97)
                for (int output = 2; output <= 3; ++output) {
                    SetField(reinterpret_cast<char*>(Extended(currentUnit, row).bytes() +
                                                     ExtOutputLabelOffset(output)),
                             5, "free");
                    SetTableFrequency(currentUnit, row, output, 0);
                }
        }
        return;
    }
    if (label == "FM") {
        // The same test on length as for "free", with a label that is two characters shorter.
        if (text.size() <= 4) {
            SetCardFrequency(b, 36, 0);
            std::strcpy(card.outputChannelB, "free");
            SetCardFrequency(b, 848, 0);
        }
        return;
    }
    const bool twinBelow70 =
        t == 0x50 || t == 0x53 || t == 0x55 || t == 0x57 || t == 0x58 || t == 0x5B || t == 0x5C;
    // Other types below 0x70 have no output that follows A, so they are finished here.
    if (t < 0x70 && !twinBelow70) return;

    const int fA = CardFrequency(b, 36);
    const int s = Spacing(fA);
    // From 2942 the next channel is 3032, a fixed step of 90 that does not depend on the spacing.
    // Elsewhere the spacing for the range of A is added.
    auto adjacent = [&] { return fA == 2942 ? 3032 : fA + s; };
    const bool dExtras = (t >= 0xD1 && t <= 0xD8) || (t >= 0xE0 && t <= 0xE7);
    int fB;
    if (t == 0x50 || t == 0x53 || t == 0x5B || t == 0x5C) {
        fB = fA + s;
    } else if (t == 0x55 || t == 0x57 || (t >= 0xC6 && t <= 0xCE) ||
               (dExtras && !(card.byte(field::kChannelFlags) & 0xA0))) {
        // With neither of the bits 0x80 and 0x20 set in the flags of A, B is the adjacent channel.
        // If one is set, B gets the same frequency as A in the branch below.
        fB = adjacent();
    } else if (dExtras) {
        fB = fA;
    } else if (t == 0x58) {
        // For 0x58 the neighbour of A is not B but a second channel of the first pair. Its
        // frequency goes to bytes 32 and 33, its label into entry 1 of the service names of A; B
        // is applied separately.
        const int second = adjacent();
        SetCardFrequency(b, 32, second);
        const int at = RowByVision(second);
        std::memset(card.text(field::kServiceNames, Channel::A, 1), 0, 21);
        if (at >= 0)
            std::strncpy(card.text(field::kServiceNames, Channel::A, 1), channelTable[size_t(at)].label, 4);
        return;
    } else if (TypeSet{0x71, {0x78, 0x7B}, {0x90, 0x96}, {0x98, 0x9C}, 0xC0, 0xC3, 0xD0, 0xF2, 0xF5, 0xF6}
                   .Has(t)) {
        // A distance from 1 to 100 set on the card is kept, anything else becomes 80. With the old
        // values 4740 and 4810 and a new A of 5000, B becomes 5070; with both old values 0 it
        // becomes 5080.
        const int distance = oldB - oldA;
        fB = fA + (distance >= 1 && distance <= 100 ? distance : 80);
    } else if (TypeSet{0x70, {0x72, 0x74}, 0x7C, 0x97, 0xC1, 0xC2, {0xF7, 0xFC}}.Has(t)) {
        fB = fA + 80 + (t == 0x72 ? 2 : 0);
    } else if (t == 0x75 || t == 0x76 || t == 0xF4) {
        // These types get no frequency for B.
        fB = 0;
    } else {
        fB = fA;
    }
    if (TypeSet{0x70,
                {0x72, 0x74},
                0x7C,
                0x97,
                0xC1,
                0xC2,
                {0xF7, 0xFC},
                0x71,
                {0x78, 0x7B},
                {0x90, 0x96},
                {0x98, 0x9C},
                0xC0,
                0xC3,
                0xD0,
                0xF2,
                0xF5,
                0xF6}
            .Has(t) &&
        t != 0x7A && t != 0x9C && card.byte(field::kInputFrequency, Channel::B) == 0 &&
        card.byte(field::kInputFrequency, Channel::B, 1) == 0) {
        card.byte(field::kModulation, Channel::B) = 0x30;
        card.byte(field::kOutputSymbolRate, Channel::B) = t == 0x72 ? 0x46 : 0x00;
        card.byte(field::kOutputSymbolRate, Channel::B, 1) = t == 0x72 ? 0x71 : 0x69;
    }
    SetCardFrequency(b, 848, fB);
    if (t != 0x72) {
        const bool vision = t < 0x60 || (t >= 0xC6 && t <= 0xCE) || dExtras;
        GetChannelName(currentUnit, row, 1, vision ? 0 : 1);
    }
    // The four outputs are 80 apart: A at 4740 gives B 4820, output 3 at 4900 and output 4 at
    // 4980.
    if (t == 0x97) {
        SetTableFrequency(currentUnit, row, 2, fB + 80);
        SetTableFrequency(currentUnit, row, 3, fB + 160);
        GetChannelName(currentUnit, row, 2, 1);
        GetChannelName(currentUnit, row, 3, 1);
    }
}

void Q_SystemDlg::ApplyOutputChannelB(int row) {
    // Writes the selection of combo B, which is output 3 for the types with four outputs and the B
    // output otherwise. Type 0x97 is left out because its further outputs follow A.
    Row& r = rows_[size_t(row)];
    currentSlot = row;
    CardRecord& card = Card(currentUnit, row);
    uint8_t* b = card.bytes();
    const uint8_t t = card.cardType;
    if (r.rfB->currentIndex() < 0 || t == 0x97) return;
    const QByteArray label = EntryLabel(r.rfB->currentText());
    const bool fourInput = TypeSet{0xC0, 0xC3, 0x95, 0x96}.Has(t);
    const bool decoder = kFourOutputDecoderTypes.Has(t);
    // Read before output 3 is changed, since the distance to output 4 is worked out from the old
    // values.
    const int old3 = TableFrequency(currentUnit, row, 2);
    const int old4 = TableFrequency(currentUnit, row, 3);
    SetField(fourInput || decoder ? Output3Label(currentUnit, row) : card.outputChannelB, 5, label);
    if (t == 0x72) return;
    const bool first =
        t < 0x60 || (t >= 0x68 && t <= 0x6C) || (t >= 0xCA && t <= 0xCD) || (t >= 0xD1 && t <= 0xD8) ||
        (t >= 0xE0 && t <= 0xE7) ||
        ((t == 0x6D || t == 0xA0 || t == 0xA1) && (card.byte(field::kChannelFlags, Channel::B) & 0x20));
    const int at = RowLabelIndex(label, (first || decoder) ? 0 : 1, true);
    // A label outside the table, such as "free", has been stored by now, but the frequencies stay.
    if (at < 0) return;
    const ChannelTableRow& tableRow = channelTable[size_t(at)];
    const int vision = BcdBytesToInt(tableRow.visionBcd[0], tableRow.visionBcd[1]);
    const int centre = BcdBytesToInt(tableRow.centreBcd[0], tableRow.centreBcd[1]);
    if (fourInput) {
        SetTableFrequency(currentUnit, row, 2, centre);
        // The same rule as for A and B: a distance from 1 to 100 is kept, otherwise output 4 lies
        // 80 above output 3.
        const int distance = old4 - old3;
        SetTableFrequency(currentUnit, row, 3, centre + (distance >= 1 && distance <= 100 ? distance : 80));
        GetChannelName(currentUnit, row, 3, 1);
    } else if (decoder) {
        SetTableFrequency(currentUnit, row, 2, vision);
        // Output 4 takes the adjacent channel, with the same exception at 2942. Its label comes
        // from the row with exactly that vision frequency, or becomes "free" if there is none.
        const int four = vision == 2942 ? 3032 : vision + Spacing(vision);
        SetTableFrequency(currentUnit, row, 3, four);
        const int at4 = RowByVision(four);
        SetField(reinterpret_cast<char*>(Extended(currentUnit, row).bytes() + ExtOutputLabelOffset(3)), 5,
                 at4 >= 0 ? Field(channelTable[size_t(at4)].label, 6).left(4) : QByteArray("free"));
    } else if (first) {
        SetCardFrequency(b, 848, vision);
        // The second pair of 0x58 works like the first: the neighbour of B goes to bytes 838 and
        // 839, its label into entry 1 of the service names of B. The entry is cleared first, so
        // the four copied characters stay terminated.
        if (t == 0x58) {
            const int third = vision == 2942 ? 3032 : vision + Spacing(vision);
            SetCardFrequency(b, 838, third);
            const int at3 = RowByVision(third);
            std::memset(card.text(field::kServiceNames, Channel::B, 1), 0, 21);
            if (at3 >= 0)
                std::strncpy(card.text(field::kServiceNames, Channel::B, 1), channelTable[size_t(at3)].label,
                             4);
        }
    } else {
        SetCardFrequency(b, 848, centre);
    }
}

void Q_SystemDlg::PromptOutputChannel(int row) {
    // Asks for a channel only if the card has no label stored. In onCardTypeChanged it therefore
    // follows FillChannelCombos, which may already have written a proposal.
    const CardRecord& card = Card(currentUnit, row);
    if (card.outputChannel[0] != 0 ||
        TypeSet{0x00, 0x01, 0x56, 0x58, 0x81, 0xC4, 0xD9, 0xDE, 0xDF}.Has(card.cardType))
        return;
    setStatus(QStringLiteral("Please assign an output channel to the %1. Plug-in card!").arg(row + 1));
    rows_[size_t(row)].rfA->setFocus();
    // A popup is opened just on a visible dialog, so rows can be prepared before it is shown.
    if (isVisible()) rows_[size_t(row)].rfA->showPopup();
}

// ------------------------------------------------------------------ programs

void Q_SystemDlg::SelectProgram(int row, int channel) {
    // Takes the program selected in the combo into the card: it drops an outdated "?name?" entry,
    // asks about duplicates, finds the database entry and hands it to TakeProgramEntry. Until then
    // the stored name is still the old one, which several steps rely on.
    Row& r = rows_[size_t(row)];
    QComboBox* combo = channel == 0 ? r.programA : r.programB;
    CardRecord& card = Card(currentUnit, row);
    const uint8_t t = card.cardType;
    const uint8_t* ext = Extended(currentUnit, row).bytes();
    constexpr TypeSet kNotChosenHere{0x4A, 0x4C, 0x4D,         0x5B,         0x5C, 0x69, 0x6A, {0x6D, 0x6F},
                                     0x7A, 0x80, 0x84,         {0x90, 0x94}, 0xA0, 0xA1, 0xD0, {0xD4, 0xD8},
                                     0xDA, 0xDC, {0xDE, 0xE1}, 0xE3,         0xE5, 0xE7};
    if (kNotChosenHere.Has(t)) return;
    const int mode = ext[channel == 0 ? 72 : 73] & 0x0F;
    if (kInputModeTypes.Has(t) && (mode == 4 || mode == 5)) return;
    currentSlot = row;
    Q_EMIT projectChanged();

    // Without a program in A both channels get the same six default bytes; the stored names are
    // not touched here.
    if (channel == 0 && combo->currentIndex() < 0) {
        const uint8_t defaults[6] = {0x20, 0x70, 0x00, 0x72, 0xD9, 0x70};
        std::memcpy(card.area(field::kChannelSettings), defaults, 6);
        std::memcpy(card.area(field::kChannelSettings, Channel::B), defaults, 6);
        return;
    }
    const QString text = combo->currentText();
    // Picking the marked missing name changes nothing, since the card already has it.
    if (text.startsWith(QLatin1Char('?')) && text.endsWith(QLatin1Char('?'))) return;

    const char* stored = channel == 0 ? card.programNameA : card.programNameB;
    if (combo->count() > 1) {
        const int placeholder =
            combo->findText(QStringLiteral("?%1?").arg(platform::FromCp1252(stored, 21)), Qt::MatchExactly);
        // The entry is found through the old stored name. Removing it moves the entries behind it,
        // so the selection is set again by text.
        if (placeholder >= 0) {
            combo->removeItem(placeholder);
            combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
            if (m_missingNames > 0) --m_missingNames;
        }
    }
    legend_->setVisible(m_missingNames > 0);

    // Cut to 20 bytes, the most that a name field holds, so that it can equal a stored name.
    const QByteArray name = platform::ToCp1252(text).left(20);
    constexpr TypeSet kNoDuplicateSearch{0x68,         0x6B, 0x6C,         {0x80, 0x84}, 0xA2, 0xC4,
                                         {0xC6, 0xCB}, 0xCE, {0xD1, 0xD3}, {0xD8, 0xDF}, 0xE2, {0xE4, 0xE6}};
    if (!kNoDuplicateSearch.Has(t) && !(channel == 1 && kTwin4SheetTypes.Has(t))) {
        for (int u = 0; u < kMaxUnits; ++u) {
            for (int s = 0; s < kSlotsPerUnit; ++s) {
                // The whole slot is skipped, so the same program on both channels of one card
                // raises no question.
                if (u == currentUnit && s == row) continue;
                const CardRecord& other = Card(u, s);
                if (other.cardType == 0 || kNoDuplicateSearch.Has(other.cardType)) continue;
                const bool onA = Field(other.programNameA, 21) == name;
                const bool onB = Field(other.programNameB, 21) == name &&
                                 !(channel == 0 && kTwin4SheetTypes.Has(other.cardType));
                // Tested for each card, because the answer below can switch the warnings off in
                // the middle of the search.
                if (!(onA || onB) || !duplicateWarnings) continue;
                const QString message =
                    QStringLiteral("The program '") + text +
                    QStringLiteral("' is already transmitted\n\nby the %1. card of the %2. "
                                   "Base-unit!\n\nDo assign the program?")
                        .arg(s + 1)
                        .arg(u + 1);
                if (platform::MessageBox(message, QStringLiteral("Information!"),
                                         platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
                    // The record is still unchanged, so going back means just selecting the stored
                    // name; if the list lacks it, findText gives -1 and nothing is selected.
                    const int back = combo->findText(platform::FromCp1252(stored, 21), Qt::MatchExactly);
                    combo->setCurrentIndex(back);
                    return;
                }
                if (platform::MessageBox(QStringLiteral("Indicate further program duplicates?"),
                                         QStringLiteral("Information!"),
                                         platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDNO)
                    duplicateWarnings = 0;
            }
        }
    }

    const UnitProgramList& list = unitProgramLists[currentUnit];
    const BaseUnitRecord& unit = Unit(currentUnit);
    const UnitProgramEntry* entry = nullptr;
    // The first entry with this name wins. Types from 0x60 on skip entries of kind 0, so a name
    // that exists in both kinds leads to the digital data.
    for (int k = 0; k < list.count && k < kMaxUnitPrograms && !entry; ++k) {
        const UnitProgramEntry* e = list.entries[k];
        if (!e || Field(reinterpret_cast<const char*>(e->bytes + 2), 21) != name) continue;
        if (t >= 0x60 && e->bytes[1] == 0) continue;
        if (row <= 1 && (e->bytes[0] == 12 || e->bytes[0] == 13) &&
            !((unit.unitOptionFlags & 0x01) && !(unit.unitOptionFlags & 0x02)))
            continue;
        entry = e;
    }
    // Without a matching entry the card keeps its old program data.
    if (!entry) return;
    TakeProgramEntry(row, channel, *entry);
}

// Copies one database entry into channel A or B of the card. The fields of the entry stand at
// fixed byte positions, and its kind decides whether sound carriers or symbol rate and code rate
// are taken.
void Q_SystemDlg::TakeProgramEntry(int row, int channel, const UnitProgramEntry& entry) {
    CardRecord& card = Card(currentUnit, row);
    const uint8_t t = card.cardType;
    const uint8_t* e = entry.bytes;
    const int input = e[0];
    const Channel ch = channel == 0 ? Channel::A : Channel::B;
    const bool xy = HasXyInputs(Unit(currentUnit).unitType);

    if (xy && (t == 0x50 || t == 0x51 || t == 0x55 || t == 0x57 || t >= 0x70) && input <= 1) {
        const uint8_t otherFlags = card.byte(field::kChannelFlags, channel == 0 ? Channel::B : Channel::A);
        const char* otherName = channel == 0 ? card.programNameB : card.programNameA;
        // Bits 0 and 1 of the flags hold the input of the other channel. The message appears if
        // that is the other one of inputs 0 and 1 and a program is set there; it is only a warning
        // and the program is taken all the same.
        if ((otherFlags & 0x03) < 2 && (otherFlags & 0x03) != input && otherName[0])
            platform::MessageBox(
                QStringLiteral(
                    "Both channel have to be received from\nthe same selectable X/Y-Input!\n\nPlease feed "
                    "this program via a external\ninput or choose another progam!"),
                QStringLiteral("Conflict by the SAT-Inputs (X/Y)!"),
                platform::MB_OK | platform::MB_ICONWARNING);
    }

    auto text = [&](int at, int size) {
        return QByteArray(reinterpret_cast<const char*>(e + at),
                          int(qstrnlen(reinterpret_cast<const char*>(e + at), size_t(size))));
    };
    // Turns four digits into two bytes with the high pair in byte 1: "1234" is stored as 0x12 in
    // byte 1 and 0x34 in byte 0.
    auto packInto = [&](QByteArray digits, ByteField pair) {
        uint8_t packed[2] = {};
        DigitsToBcd(digits, packed);
        card.byte(pair, ch, 1) = packed[0];
        card.byte(pair, ch, 0) = packed[1];
    };

    SetField(channel == 0 ? card.programNameA : card.programNameB, 21, text(2, 21));
    QByteArray frequency = text(24, 5);
    const long f = platform::AtoiC(frequency.toStdString());
    // A three-digit frequency needs a leading zero, or its digits would be packed in the wrong
    // places: "950" becomes "0950".
    if (f >= 1 && f <= 999) frequency.prepend('0');
    packInto(frequency.left(4), field::kInputFrequency);

    uint8_t& flags = card.byte(field::kChannelFlags, ch);
    // Replaces all flags of B at once, leaving just bit 0x10, which marks the output as off. It
    // has to come before the input bits are set.
    if (channel == 1 && kTwin4SheetTypes.Has(t)) flags = 0x10;
    flags &= uint8_t(~0x03);
    // Units with X/Y inputs keep the input in the two low flag bits, where 3 is the largest value.
    // Others have a byte for it and leave these bits at 0.
    if (xy)
        flags |= uint8_t(std::min(input, 3));
    else
        card.byte(field::kInputIndex, ch) = uint8_t(input);

    const int kind = e[1];
    if (kind == 0) {
        // The comma is removed before four digits are taken: "07,02" becomes "0702".
        QByteArray carrier1 = text(29, 5).replace(",", "");
        QByteArray carrier2 = text(35, 5).replace(",", "");
        packInto(carrier1.left(4), field::kSoundCarrier1);
        packInto(carrier2.left(4), field::kSoundCarrier2);
        // Three characters of the entry are merged into one byte. For type 0x50 the characters
        // '2', '5' and 'J' at 41 to 43 give 0x02, 0x40 and 0x30, together 0x72.
        uint8_t modeByte = e[42] == '5' ? 0x40 : e[42] == 'P' ? 0xC0 : 0;
        modeByte |= e[43] == 'J' ? 0x30 : e[43] == 'P' ? 0x10 : 0;
        if (t < 0x50 && channel == 0) modeByte |= 8;
        // These two types code the character at 41 differently: '2' is 0x01 here and 0x02
        // elsewhere. 'A' and 'S' share 0x02 and are told apart by flag 0x40, which is why that
        // flag is cleared first.
        if (t == 0x51 || t == 0x52) {
            flags &= uint8_t(~0x40);
            if (e[41] == '2') modeByte |= 0x01;
            if (e[41] == 'A') {
                modeByte |= 0x02;
                flags |= 0x40;
            }
            if (e[41] == 'S') modeByte |= 0x02;
        } else {
            if (e[41] == '2') modeByte |= 0x02;
            if (e[41] == 'A') modeByte |= 0x04;
            if (e[41] == 'S') modeByte |= 0x01;
        }
        card.byte(field::kAudioMode, ch) = modeByte;
        uint8_t& deviation = card.byte(field::kAudioDeviation, ch);
        // A deviation from 0x67 to 0x73 is kept as set on the card, any other value is replaced.
        if (deviation < 0x67 || deviation > 0x73) deviation = 0x70;
        // Clears symbol rate and code rate, so values of an earlier program do not stay behind.
        card.byte(field::kInputSymbolRate, ch, 0) = card.byte(field::kInputSymbolRate, ch, 1) =
            card.byte(field::kCodeRate, ch) = 0;
    } else {
        QByteArray rate = text(233, 5);
        long value = platform::AtoiC(rate.toStdString());
        constexpr TypeSet kExactRate{0x66,         0x68, 0x6B, 0x6C,         {0x80, 0x84}, 0xA2,
                                     {0xD1, 0xD3}, 0xD8, 0xD9, {0xDB, 0xDD}, 0xE2,         {0xE4, 0xE6}};
        // Just four digits are stored, so the last of five is rounded: 27505 becomes 27515 and is
        // cut to 2751, while 27504 gives 2750. Types in kExactRate skip the rounding and are
        // merely cut.
        if (!kExactRate.Has(t) && value % 10 > 4) value += 10;
        rate = QByteArray::number(qlonglong(value));
        // Brings rates below 10000 to five digits, so that cutting to four drops the last digit:
        // 6875 is rounded to 6885, written as "06885" and stored as 0688.
        if (value < 10000) rate.prepend('0');
        packInto(rate.left(4), field::kInputSymbolRate);
        card.setWord(field::kLockTsId, uint16_t(platform::AtoiC(text(244, 6).toStdString())), ch);
        card.setWord(field::kLockOnId, uint16_t(platform::AtoiC(text(250, 6).toStdString())), ch);
        const bool s2 = kind == 2;
        if (TypeSet{0x62, 0x81, 0xF2, {0xF4, 0xF7}}.Has(t)) {
            card.byte(field::kCodeRate, ch) = s2 ? 0xFF : 0x00;
        } else if (TypeSet{0xC4, 0xC6, 0xC7, 0xCA, 0xCB, {0xF8, 0xFC}}.Has(t)) {
            // Byte 78 is for A and 80 for B. Only the two bits 0x0C are replaced: 0xF5 with kind 2
            // becomes 0xF9.
            uint8_t* word = Extended(currentUnit, row).bytes() + 78 + 2 * channel;
            *word = uint8_t((*word & ~0x0C) | (s2 ? 0x08 : 0x04));
        } else {
            // The character is the first digit of the code rate, so '3' is stored as 0x34. Any
            // character not listed leaves the stored rate as it was.
            switch (e[239]) {
            case '1':
                card.byte(field::kCodeRate, ch) = 0x12;
                break;
            case '2':
                card.byte(field::kCodeRate, ch) = 0x23;
                break;
            case '3':
                card.byte(field::kCodeRate, ch) = 0x34;
                break;
            case '5':
                card.byte(field::kCodeRate, ch) = 0x56;
                break;
            case '7':
                card.byte(field::kCodeRate, ch) = 0x78;
                break;
            case 'a':
                card.byte(field::kCodeRate, ch) = 0x00;
                break;
            default:
                break;
            }
        }
    }

    const bool tunedA =
        channel == 0 &&
        TypeSet{0x66, 0x68, 0x6B, 0x6C, {0xD1, 0xD3}, 0xD8, 0xDA, 0xDB, 0xE2, 0xE4, 0xE6}.Has(t);
    const bool tunedB = channel == 1 && kTransmodulatorBTypes.Has(t);
    // The zero test limits these defaults to a channel that has no value there yet, so settings
    // made on the card survive a change of program.
    if ((tunedA || tunedB) && card.byte(field::kSoundCarrier2, ch, 1) == 0) {
        card.byte(field::kSoundCarrier2, ch, 1) = 0x01;
        card.byte(field::kAudioMode, ch) = 0x01;
        card.byte(field::kAudioDeviation, ch) = (t == 0xDA || t == 0xDB) ? 0x12 : 0x14;
    }
    constexpr TypeSet kNoOutputDefaults{{0xD1, 0xD3}, {0xD8, 0xDD}, {0x80, 0x84}, 0xA2, 0xE2, 0xE4, 0xE6};
    // A high rate byte of 0 means that no output rate is set; only then are modulation and rate
    // filled in.
    if (card.byte(field::kOutputSymbolRate, ch, 1) == 0 && !kNoOutputDefaults.Has(t) &&
        !(channel == 1 && t == 0xC4)) {
        card.byte(field::kModulation, ch) = 0x30;
        card.byte(field::kOutputSymbolRate, ch, 0) = t == 0x72 ? 0x46 : 0x00;
        card.byte(field::kOutputSymbolRate, ch, 1) = t == 0x72 ? 0x71 : 0x69;
    }
    // Each of the eight FM programs without a name gets default bytes. The first nameless one also
    // sets the audio bytes of A, the second those of B: with names in entries 0 to 2, these are
    // entries 3 and 4.
    if (channel == 1 && kFmProgramCardTypes.Has(t)) {
        int emptied = 0;
        for (int k = 0; k < 8; ++k) {
            if (card.text(field::kServiceNames, Channel::A, k)[0] != 0) continue;
            card.byte(field::kFmProgram, Channel::A, k) = 0x01;
            card.area(field::kFmProgram, Channel::A, k)[1] = 0x28;
            if (emptied == 0) {
                card.byte(field::kAudioMode) = 0x01;
                card.byte(field::kAudioDeviation) = 0x28;
            } else if (emptied == 1) {
                card.byte(field::kAudioMode, Channel::B) = 0x01;
                card.byte(field::kAudioDeviation, Channel::B) = 0x28;
            }
            ++emptied;
        }
    }
    constexpr TypeSet kNoStreamsA{0x80, {0x82, 0x84}, 0xA2, 0xC1, 0xC2, 0xDC, 0xDD, 0xF8};
    constexpr TypeSet kNoStreamsB{{0xD1, 0xD8}, {0xDA, 0xDD}, {0xE0, 0xE7}, {0x80, 0x84}, 0xA2,
                                  0xC1,         0xC2,         0xC4,         0xF8};
    // Copies nine names of 21 bytes, 189 bytes from position 44 up to the rate field at 233. The
    // excluded types keep their own contents in that area.
    if (!(channel == 0 ? kNoStreamsA : kNoStreamsB).Has(t))
        std::memcpy(card.text(field::kServiceNames, ch), e + 44, 9 * 21);
}

// ------------------------------------------------------------ row handlers

void Q_SystemDlg::onCardTypeChanged(int row) {
    // While the rows are being updated by code, a change of the combo must not be taken for a
    // choice by the user.
    if (updating_) return;
    Row& r = rows_[size_t(row)];
    const CardRecord& card = Card(currentUnit, row);
    const uint8_t chosen = cardCatalogue[size_t(GetSelectedCardTypeIndex(r.cardType))].typeCode;
    // A card that becomes a four-output type starts with outputs 1 and 2 switched on; the flags of
    // 3 and 4 are not touched. The old type is needed for the comparison, so this comes before the
    // type is applied.
    if (chosen != card.cardType && kFourOutputTypes.Has(chosen)) {
        uint8_t* ext = Extended(currentUnit, row).bytes();
        ext[ExtOutputFlagsOffset(0)] |= 1;
        ext[ExtOutputFlagsOffset(1)] |= 1;
    }
    // Set for this one call only. It makes ApplyCardTypeSelection write the chosen type even where
    // a redisplay would keep the stored one.
    userChoice_ = true;
    ApplyCardTypeSelection(row);
    userChoice_ = false;
    legend_->setVisible(m_missingNames > 0);
    // The order matters: the channel lists depend on the new type in the record, and the prompt
    // depends on whether filling them stored a channel.
    FillChannelCombos(row);
    PromptOutputChannel(row);
    ShowRowStatus(row);
    Q_EMIT projectChanged();
}

void Q_SystemDlg::onOutputChannelAChanged(int row) {
    if (updating_) return;
    // If the user declines, AssignOutputChannel has restored the old label, and the frequencies
    // must stay with it.
    if (!AssignOutputChannel(row, 0, true)) return;
    ApplyOutputChannelA(row);
    showRowOutputChannels(row);
    Q_EMIT projectChanged();
}

void Q_SystemDlg::onOutputChannelBChanged(int row) {
    if (updating_) return;
    if (!AssignOutputChannel(row, 1, true)) return;
    ApplyOutputChannelB(row);
    Q_EMIT projectChanged();
}

void Q_SystemDlg::RefreshRows() {
    for (int r = 0; r < identifiedSlotCount; ++r)
        showRowOutputChannels(r);
}

void Q_SystemDlg::showRowOutputChannels(int row) {
    // Brings both combos in line with the card record without changing the record itself.
    Row& r = rows_[size_t(row)];
    const CardRecord& card = Card(currentUnit, row);
    const uint8_t t = card.cardType;
    auto show = [&](QComboBox* combo, const QString& text, bool freeRule) {
        if (text.isEmpty()) return;
        // The last entry of the list stands for the free output. Its text is replaced by the
        // current one, which may contain a frequency, so that the search below can find it.
        if (freeRule && (text.startsWith(QLatin1Char('f')) || text.startsWith(QLatin1Char('F'))) &&
            combo->count() > 0)
            combo->setItemText(combo->count() - 1, text);
        const int index = combo->findText(text, Qt::MatchStartsWith);
        if (index >= 0) combo->setCurrentIndex(index);
    };
    show(r.rfA, FormatOutputChannelText(currentUnit, row, 0), true);
    // With one of these flag bits set B is not given by a single channel, so the list is replaced
    // by a fixed note.
    if (((t >= 0xD1 && t <= 0xD8) || (t >= 0xE0 && t <= 0xE7)) && (card.channelFlagsA & 0xA0)) {
        r.rfB->clear();
        r.rfB->addItem(QStringLiteral("see details"));
        r.rfB->setCurrentIndex(0);
        return;
    }
    show(r.rfB, FormatOutputChannelText(currentUnit, row, 1), t != 0x97);
}

void Q_SystemDlg::StoreRowTexts() {
    // Combos of these types show two names joined in one text; writing that into a single name
    // field would destroy the stored names.
    constexpr TypeSet kJoined = TypeSet{0x58, 0xA2} | kJoinedNameTypes;
    for (int r = 0; r < identifiedSlotCount; ++r) {
        CardRecord& card = Card(currentUnit, r);
        if (kJoined.Has(card.cardType)) continue;
        // The row's text is the name, the empty text of a channel the row
        // emptied included. A name the database does not offer ("?name?", or
        // no choice in a list too short to mark it) stays as it is.
        for (int channel = 0; channel < 2; ++channel) {
            QComboBox* combo = channel == 0 ? rows_[size_t(r)].programA : rows_[size_t(r)].programB;
            const QString text = combo->currentText();
            if (combo->currentIndex() < 0 && !emptied_[size_t(r)][size_t(channel)]) continue;
            // Names longer than 20 characters do not fit the field and are left out instead of
            // being cut.
            if (text.startsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('?')) || text.size() > 20)
                continue;
            SetField(channel == 0 ? card.programNameA : card.programNameB, 21, platform::ToCp1252(text));
        }
    }
    storeRowOutputChannels();
}

// ---------------------------------------------------------------- device type

void Q_SystemDlg::ChangeDeviceType(int index) {
    // The order has to match the entries of the device type combo, since the index selects from
    // it.
    static const uint8_t kTypes[6] = {kUnitTypeQ5, kUnitTypeQ8,     kUnitTypeW16,
                                      kUnitTypeP1, kUnitTypeQ2Twin, kUnitTypeExternal};
    if (index < 0 || index > 5) return;
    const uint8_t newType = kTypes[index];
    // These three types keep all slots, so no card is lost and no question is needed; only the
    // lists are rebuilt.
    if (index == 1 || index == 2 || index == 5) {
        setLayoutForType(newType, true);
        FillAllProgramCombos();
        for (int r = 0; r < identifiedSlotCount; ++r)
            FillRowChannelCombo(r);
        RefreshRows();
        return;
    }
    // Number of slots that remain: 5, 1 or 2. With one slot left, the message names the cards 2-8.
    const int kept = index == 0 ? 5 : index == 3 ? 1 : 2;
    bool present = false;
    for (int s = kept; s < kSlotsPerUnit; ++s)
        present = present || Card(currentUnit, s).cardType != 0;
    // The question comes before anything is changed, so declining leaves the cards as they are and
    // just resets the displayed device type.
    if (present) {
        const QString range = QStringLiteral("%1-8").arg(kept + 1);
        if (platform::MessageBox(
                QStringLiteral("Attention, the data of the cards %1 will be deleted!\n\nDo continue?")
                    .arg(range),
                QStringLiteral("Possible loss of data!"),
                platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
            if (index == 0) identifiedSlotCount = 8;
            selectDeviceType();
            return;
        }
    }
    for (int s = kept; s < kSlotsPerUnit; ++s)
        Card(currentUnit, s).cardType = 0;
    const int firstFollower = index == 4 ? 1 : 0;
    // Looks at slots k up to 2 and clears the record five places further on, at most slot 7. Slots
    // dropped above already have type 0 and so pass the test.
    for (int k = firstFollower; k <= 2; ++k)
        if (Card(currentUnit, k).cardType <= 0x70)
            std::memset(&Card(currentUnit, k + 5), 0, sizeof(CardRecord));
    setLayoutForType(newType, true);
    // The dropped rows are re-applied as empty slots.
    for (int s = kept; s < kSlotsPerUnit; ++s) {
        Row& r = rows_[size_t(s)];
        FillCardTypeCombo(currentUnit, r.cardType);
        SelectCardTypeInCombo(r.cardType, 0, 0);
        // The row count is put back after the call, so the loops that follow run over the same
        // rows as before it.
        const int saved = identifiedSlotCount;
        userChoice_ = true;
        ApplyCardTypeSelection(s);
        userChoice_ = false;
        identifiedSlotCount = saved;
        ShowRowStatus(s);
        r.programA->clear();
        Q_EMIT projectChanged();
    }
    // Filled only after the dropped slots are empty, so that the lists and the search for free
    // channels no longer see the removed cards.
    FillAllProgramCombos();
    for (int r = 0; r < identifiedSlotCount; ++r)
        FillRowChannelCombo(r);
    RefreshRows();
}
