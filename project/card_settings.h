#pragma once
// Karten.cfg beside the program: the favoured card types, the card-setup
// option byte and the last project directory. orvan.ini, an older name of the
// same file, is read when Karten.cfg is missing.
#include <cstdint>

namespace project {

// Bits of cardSetupOptions (project_state.h).
inline constexpr uint8_t kSetupOpIdProcessing = 0x01;
inline constexpr uint8_t kSetupDifferentOutputParameters = 0x02;
inline constexpr uint8_t kSetupAdaptiveSymbolRate = 0x04;
inline constexpr uint8_t kSetupOutputSegments = 0x08;

// Start-up: notes the marker file Q8_vx12.dat and reads the settings file.
// Without a file, or without its favourites section, every type but 0x40 and
// 0x41 is favoured.
void ReadCardSettings();

// Writes Karten.cfg whole; silent when it cannot be written.
void SaveCardFavourites();

// The check boxes of the favourites dialogs work on every row of a code and
// subtype (a code without a row, such as 0x95, changes nothing).
bool IsCardTypeFavoured(uint8_t code, uint8_t subtype);
void StoreFavouredFromCheckBox(uint8_t code, uint8_t subtype, bool favoured);

// True when a card of the project's units uses the type, so that it cannot be
// unfavoured. 0x43 cards must match the subtype too; either 0x4B subtype
// counts for both.
bool CardTypeInProject(uint8_t code, uint8_t subtype);

} // namespace project
