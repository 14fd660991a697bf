#pragma once
// What the satellite input pages of the four-input cards offer: the unit's
// satellite inputs by name and band, and the program packets of the unit's
// satellite program list that reach the card through its wired inputs.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QComboBox;
class QLineEdit;

namespace project {
struct SatInputEntry;
struct UnitProgramEntry;
} // namespace project

namespace quad_inputs {

// The input's name followed by its polarisation and band (" - horz./ Low" ...).
QString SatInputText(const project::SatInputEntry& input);

// The names of the digital packets (DVB-S, DVB-S2) of the current unit's
// program list whose satellite input is wired to one of the card's four
// inputs, sorted. `ext` is the card's extended record: the low five bits of
// the word at 108 + 28 per input hold the satellite input number (0 open).
QStringList ProgramPacketNames(const uint8_t* ext);
// Every combo gets the same list.
void FillProgramPacketCombos(QComboBox* const* combos, int count, const uint8_t* ext);

// Selects `name`; a name the list no longer holds is shown framed ("?name?").
void SelectProgramPacket(QComboBox* combo, const QString& name);
// The chosen packet's name into a 21-byte field; a framed name (one that
// begins or ends with '?') or one longer than 20 characters is not stored.
void StoreProgramPacket(const QComboBox* combo, char* destination);

// The controls of one card input that a chosen program packet fills.
struct PacketControls {
    QComboBox* packet;
    QComboBox* rfInput; // the card input that receives the packet
    QLineEdit* tsId;
    QLineEdit* onId;
    QLineEdit* frequency;
    QComboBox* searchMode;
    QLineEdit* symbolRate;
};
// The packet chosen in input n's list: its identities, frequency, search
// mode and symbol rate into the controls, its stream names into input n's
// names, and as RF input the last of the card inputs whose chosen satellite
// input (`sources`, 0 open) receives it. An empty list, a framed name or a
// name the program list lacks changes nothing.
void ApplyProgramPacket(int n, const PacketControls& c, const int (&sources)[4], const uint8_t* ext);

// The card-input combos: "open", then the named satellite inputs of the
// current unit (inputs 9-16 reach combos 3 and 4 only on units with option
// bit 1). `codes[k]` gets each entry's satellite input number (0 open).
// `skipRepeats`: an input from the fourth on that repeats the name and band
// of one of inputs 3-10 before it is left out.
void FillSatInputCombos(QComboBox* const* combos, std::vector<int>* codes, int count, bool skipRepeats);
// The satellite input number of the combo's entry (0 open or none chosen).
int ChosenSatInput(const QComboBox* combo, const std::vector<int>& codes);

// Where input c (0-3) of the current card keeps its program packet name (21
// bytes), its expected TS-ID and ON-ID (+2) and its nine stream names (21
// bytes each): inputs A and B in the card record, C and D in their blocks of
// the extended record.
char* PacketNameField(int c);
uint8_t* ExpectedIdsField(int c);
char* StreamNameField(int c, int k);

// The first digital packet of the current unit's program list named `name`
// whose satellite input is wired to the card (as for ProgramPacketNames).
const project::UnitProgramEntry* FindProgramPacket(const QString& name, const uint8_t* ext);
// A text field of a program list entry, and the number it starts with.
QString PacketText(const project::UnitProgramEntry& e, int at, int size);
int PacketNumber(const project::UnitProgramEntry& e, int at, int size);
// The entry's symbol rate (kS/s in `size` characters) as MS/s text "27,50".
QString PacketSymbolRateText(const project::UnitProgramEntry& e, int size);
// The entry's nine stream names into input c's names (each cut to 20 characters).
void CopyStreamNames(const project::UnitProgramEntry& e, int c);

} // namespace quad_inputs
