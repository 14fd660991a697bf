#pragma once
// The card and extended records of the current four-input service-filter
// card, as its pages reach them (16-bit words little-endian).
#include "cards/current_card.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class QLineEdit;
class QPushButton;
class QString;
class QVBoxLayout;
class QWidget;

namespace quad_sf {

using cards::current::Type;
inline project::CardRecord& Rec() {
    return cards::current::Current();
}
inline uint8_t* R() {
    return cards::current::Bytes();
}
inline project::ExtendedCardRecord& ExtRec() {
    return project::Extended(project::currentUnit, project::currentSlot);
}
inline uint8_t* E() {
    return ExtRec().bytes();
}
inline uint16_t RWord(std::size_t at) {
    return project::Word(R() + at);
}
inline void SetRWord(std::size_t at, uint16_t v) {
    project::SetWord(R() + at, v);
}
inline uint16_t EWord(std::size_t at) {
    return project::Word(E() + at);
}
inline void SetEWord(std::size_t at, uint16_t v) {
    project::SetWord(E() + at, v);
}

// Mode word of input channel c (0-3).
inline constexpr std::size_t ModeWord(int c) {
    return 78 + 2 * std::size_t(c);
}
// The 28-byte block of channel c: name, satellite input number (+22), TS-ID
// (+24), ON-ID (+26).
inline constexpr std::size_t ChannelBlock(int c) {
    return 86 + 28 * std::size_t(c);
}
// Output k (0-3): 32-bit manual TS-ID/ON-ID flag, TS-ID (+4), ON-ID (+6).
inline constexpr std::size_t OutputIds(int k) {
    return 36 + 8 * std::size_t(k);
}
// Received TS-ID/ON-ID of input i (0-3).
inline constexpr std::size_t ReceivedIds(int i) {
    return 8 + 8 * std::size_t(i);
}

// Types whose outputs A1/A2 only exist (two outputs), and the terrestrial,
// cable and ASI types.
inline bool TwoOutputs(uint8_t t) {
    return t >= 0x98 && t <= 0x9C;
}
inline bool CableInputs(uint8_t t) {
    return t >= 0x9A && t <= 0x9C;
}
inline bool OnlineType(uint8_t t) {
    return t == 0xC0 || t == 0xC3;
}

// Copies channel c's expected TS-ID/ON-ID into output c when that output has
// neither a manual flag nor IDs of its own.
inline void FillOutputIdsFrom(int c, uint16_t tsId, uint16_t onId) {
    uint32_t manual;
    std::memcpy(&manual, E() + OutputIds(c), 4);
    if (manual == 0 && EWord(OutputIds(c) + 4) == 0 && EWord(OutputIds(c) + 6) == 0) {
        SetEWord(OutputIds(c) + 4, tsId);
        SetEWord(OutputIds(c) + 6, onId);
    }
}

// True when input i has filters, remaps or a selection on any of `outputs`
// outputs; with `clear` they are dropped (filters off, counts 0).
bool InputHasFilters(int input, int outputs);
void ClearInputFilters(int input, int outputs);

// "All PID-Filter for Input %X will be deleted!": false when the user
// cancelled; true when there was nothing to delete or the user agreed (the
// filters are then gone). `icon` adds to the message's OK/Cancel buttons.
bool ConfirmFrontendOff(int input, int outputs, unsigned icon = 0);

// Channel c's expected TS-ID and ON-ID in the page's edits, and back (a
// text without a number keeps the stored identity; ParseIdText says so).
// With `copies` they also go into channel A's and B's input blocks and into
// output c where it has none.
void ShowChannelIds(int c, QLineEdit* ts, QLineEdit* on);
void StoreChannelIds(int c, const QLineEdit* ts, const QLineEdit* on, bool copies);

// The tuner and modulator range of the cable and terrestrial types, 47,0 to
// 870,0 MHz: outside it "The entered output (input) frequency is invalid!"
// under "Ouput X" ("Input X", X = A + index) and false.
bool FrequencyInRange(double megahertz, bool output, int index);

// The channel label (5 characters) of output k (0-3): A1 and A2 in the card
// record, B1 and B2 in the extended record.
QString OutputLabel(int k);

// The pages' last row: the hidden "Error info" button at the right, for the
// card's input errors or (`outputs`) its output errors; then the stretch.
QPushButton* AddErrorInfoRow(QWidget* page, QVBoxLayout* layout, bool outputs);

} // namespace quad_sf
