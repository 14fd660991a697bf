#pragma once
// What the satellite input pages of the four-input cards offer: the unit's
// satellite inputs by name and band, and the program packets of the unit's
// satellite program list that reach the card through its wired inputs.
#include <QString>
#include <QStringList>
#include <cstdint>

class QComboBox;

namespace project {
struct SatInputEntry;
}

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

} // namespace quad_inputs
