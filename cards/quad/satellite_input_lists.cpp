/*
 * Connects the satellite input pages to the unit's inputs, its program packet list and the card's
 * stored fields. Satellite input combos keep a parallel list of numbers, while packets are found
 * again by name. A packet counts just when its satellite input is wired to the card according to
 * the extended record, so changed wiring has to be stored there before the packet lists are
 * filled. Applying a packet fills the page's controls but writes the stream names directly to the
 * record.
 */
#include "cards/quad/satellite_input_lists.h"

#include "cards/card_helpers.h"
#include "cards/field_binding.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "project/project_state.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cstring>

using namespace project;

namespace quad_inputs {

QString SatInputText(const SatInputEntry& input) {
    QString text = platform::FieldText(input.satelliteName);
    switch (input.polarisation) {
    case 'H':
        text += QStringLiteral(" - horz./ High");
        break;
    case 'V':
        text += QStringLiteral(" - vert./ High");
        break;
    case 'h':
        text += QStringLiteral(" - horz./ Low");
        break;
    case 'v':
        text += QStringLiteral(" - vert./ Low");
        break;
    default:
        break;
    }
    return text;
}

namespace {

// A DVB-S or DVB-S2 packet received through one of the card's wired inputs.
bool ReachesCard(const UnitProgramEntry* e, const uint8_t* ext) {
    if (!e || (e->bytes[1] != 1 && e->bytes[1] != 2)) return false;
    // Byte 0 counts satellite inputs from 0 and the record counts them from 1, hence the + 1: a
    // packet with byte 0 = 4 matches wiring number 5. An open input (0) can't match, since the
    // left side is at least 1.
    for (int i = 0; i < 4; ++i)
        if (e->bytes[0] + 1 == (ext[108 + 28 * i] & 0x1F)) return true;
    return false;
}

uint8_t* CardBytes() {
    return Card(currentUnit, currentSlot).bytes();
}
uint8_t* ExtBytes() {
    return Extended(currentUnit, currentSlot).bytes();
}

} // namespace

QStringList ProgramPacketNames(const uint8_t* ext) {
    QStringList names;
    const UnitProgramList& list = unitProgramLists[currentUnit];
    for (int k = 0; k < list.count && k < kMaxUnitPrograms; ++k)
        if (ReachesCard(list.entries[k], ext)) names << PacketText(*list.entries[k], 2, 21);
    std::sort(names.begin(), names.end());
    return names;
}

const UnitProgramEntry* FindProgramPacket(const QString& name, const uint8_t* ext) {
    const UnitProgramList& list = unitProgramLists[currentUnit];
    for (int k = 0; k < list.count && k < kMaxUnitPrograms; ++k)
        if (ReachesCard(list.entries[k], ext) && PacketText(*list.entries[k], 2, 21) == name)
            return list.entries[k];
    return nullptr;
}

QString PacketText(const UnitProgramEntry& e, int at, int size) {
    return platform::FieldText(reinterpret_cast<const char*>(e.bytes + at), std::size_t(size));
}

int PacketNumber(const UnitProgramEntry& e, int at, int size) {
    return int(platform::AtoiC(PacketText(e, at, size).toStdString()));
}

QString PacketSymbolRateText(const UnitProgramEntry& e, int size) {
    // asprintf writes a dot whatever the locale, so one replace is enough: 27500 becomes 27.50,
    // then 27,50.
    return QString::asprintf("%.2f", double(PacketNumber(e, 233, size)) / 1000.0)
        .replace(QLatin1Char('.'), QLatin1Char(','));
}

void CopyStreamNames(const UnitProgramEntry& e, int c) {
    for (int k = 0; k < 9; ++k) {
        char* to = StreamNameField(c, k);
        // The nine 21-byte names start at 44 and end just before 233, where the symbol rate
        // begins. Clearing all 21 bytes and copying at most 20 leaves a closing zero even when the
        // source has none.
        const char* from = reinterpret_cast<const char*>(e.bytes + 44 + 21 * k);
        std::memset(to, 0, 21);
        std::memcpy(to, from, qstrnlen(from, 20));
    }
}

char* PacketNameField(int c) {
    static constexpr int kCard[2] = {0, 806};
    return reinterpret_cast<char*>(c < 2 ? CardBytes() + kCard[c] : ExtBytes() + 86 + 28 * c);
}

uint8_t* ExpectedIdsField(int c) {
    static constexpr int kCard[2] = {244, 1050};
    return c < 2 ? CardBytes() + kCard[c] : ExtBytes() + 86 + 28 * c + 24;
}

char* StreamNameField(int c, int k) {
    static constexpr int kCard[2] = {46, 852};
    // The blocks of C and D lie 194 bytes apart, of which nine names take 189; C starts at 305389
    // + 388 = 305777.
    uint8_t* first = c < 2 ? CardBytes() + kCard[c] : ExtBytes() + 305389 + 194 * std::size_t(c);
    return reinterpret_cast<char*>(first + 21 * k);
}

void FillSatInputCombos(QComboBox* const* combos, std::vector<int>* codes, int count, bool skipRepeats) {
    const BaseUnitRecord& unit = Unit(currentUnit);
    for (int k = 0; k < count; ++k) {
        combos[k]->clear();
        combos[k]->addItem(QStringLiteral("open"));
        // Entry 0 of each code list stands for "open". From here on an item and its number are
        // added together, so combo index and code index stay equal.
        codes[k].assign(1, 0);
    }
    for (int i = 0; i < 16; ++i) {
        const SatInputEntry& s = unit.satInputs[i];
        const QString name = platform::FieldText(s.satelliteName);
        if (name.isEmpty() || name == QLatin1String("open")) continue;
        bool repeated = false;
        for (int j = 2; skipRepeats && j < i && j < 10; ++j)
            if (platform::FieldText(unit.satInputs[j].satelliteName) == name &&
                unit.satInputs[j].polarisation == s.polarisation)
                repeated = true;
        if (repeated) continue;
        const QString text = SatInputText(s);
        for (int k = 0; k < count; ++k) {
            // The third and fourth combos may lack inputs 9-16, so the lists can differ in length
            // and each combo needs its own codes.
            if (k >= 2 && i >= 8 && !(unit.unitOptionFlags & 0x02)) continue;
            combos[k]->addItem(text);
            codes[k].push_back(i + 1);
        }
    }
}

int ChosenSatInput(const QComboBox* combo, const std::vector<int>& codes) {
    const int index = combo->currentIndex();
    return index >= 0 && index < int(codes.size()) ? codes[std::size_t(index)] : 0;
}

void FillProgramPacketCombos(QComboBox* const* combos, int count, const uint8_t* ext) {
    const QStringList names = ProgramPacketNames(ext);
    for (int i = 0; i < count; ++i) {
        combos[i]->clear();
        combos[i]->addItems(names);
    }
}

void SelectProgramPacket(QComboBox* combo, const QString& name) {
    int index = combo->findText(name, Qt::MatchExactly);
    if (index < 0 && !name.isEmpty()) {
        const QString framed = QLatin1Char('?') + name + QLatin1Char('?');
        index = combo->findText(framed, Qt::MatchExactly);
        if (index < 0) {
            combo->addItem(framed);
            index = combo->count() - 1;
        }
    }
    combo->setCurrentIndex(index);
}

void StoreProgramPacket(const QComboBox* combo, char* destination) {
    const QString text = combo->currentText();
    // Returning here leaves the destination as it was, so a framed name shown for a missing packet
    // doesn't overwrite the stored one.
    if (text.startsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('?')) || text.size() > 20) return;
    platform::SetFieldText(destination, 21, text);
}

void ApplyProgramPacket(int n, const PacketControls& c, const int (&sources)[4], const uint8_t* ext) {
    const QString name = c.packet->currentText();
    if (c.packet->count() == 0 || (name.startsWith(QLatin1Char('?')) && name.endsWith(QLatin1Char('?'))))
        return;
    const UnitProgramEntry* packet = FindProgramPacket(name, ext);
    if (!packet) return;
    // Runs from the last input down, so with sources {5, 5, 0, 0} and packet byte 0 = 4 index 1 is
    // chosen. Without a match the RF input stays as it is.
    for (int i = 3; i >= 0; --i)
        if (sources[i] == packet->bytes[0] + 1) {
            c.rfInput->setCurrentIndex(i);
            break;
        }
    cards::ShowIdField(c.tsId, uint16_t(PacketNumber(*packet, 244, 6)));
    cards::ShowIdField(c.onId, uint16_t(PacketNumber(*packet, 250, 6)));
    c.frequency->setText(PacketText(*packet, 24, 5));
    // FindProgramPacket returns just packets whose byte 1 is 1 or 2, so the byte serves directly
    // as the search mode index.
    c.searchMode->setCurrentIndex(packet->bytes[1]);
    c.symbolRate->setText(PacketSymbolRateText(*packet, 5));
    CopyStreamNames(*packet, n);
}

} // namespace quad_inputs
