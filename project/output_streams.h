#pragma once
// Names and lists derived from the project record: the output channel label
// of a card output from its frequency, program names from the unit's
// satellite program list, default transport-stream names, and the project's
// list of output transport streams.
#include "project/field_store.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace project {

// Output text blocks of the extended record (outputs 1-4): five setting
// bytes, of which the first hold the output channel label, then nine texts.
inline constexpr std::size_t kExtOutputTextOffset = 305360 + 4 * 6;
inline constexpr std::size_t kExtOutputTextSize = 194;
inline constexpr std::size_t ExtOutputLabelOffset(int output) {
    return kExtOutputTextOffset + kExtOutputTextSize * std::size_t(output);
}
// Output flags word of outputs 1-4 in the extended header; bit 0 RF on.
inline constexpr std::size_t ExtOutputFlagsOffset(int output) {
    return 200 + 8 * std::size_t(output);
}

// Writes the channel-table label of a channel's output frequency into its
// label field ("free" when no loaded row has that frequency). Channel 0 A,
// 1 B, 2 and 3 outputs 3 and 4; centre: search the centre-frequency column.
// A read stores the label through the noting store.
void GetChannelName(int unit, int slot, int channel, int centre, FieldStore store = StorePlain);

// Takes the program name (and for digital channels TS-ID and ON-ID) of the
// current card's channel from the unit's program list, by input and
// frequency. Nothing changes without a matching entry. A read stores them
// through the noting store.
void TakeProgramNameFromSatDatabase(int channel, int digital, FieldStore store = StorePlain);

// "TP_<bus address>_<slot + 1>_<A|B>" into an empty name of the card types
// whose outputs have no program name of their own.
void MakeDefaultStreamName(char* name, int unit, int slot, int output);

// 1 when PID 0x0010 is in one of the card's two PID lists.
int FindNitPidInCard(int unit, int slot);

// Rebuilds g_project.outputStreams from every card whose output carries a
// transport stream, in the order of the static NIT frequency list; channels
// whose RF is on get their default names. The table holds 120 streams;
// further ones are left out with one warning. Quiet: the same list, but the
// default names go into the list alone and nothing is shown, for building
// messages and files, which change no card and ask nothing.
enum class StreamCollection { Naming, Quiet };
void CollectOutputTransportStreams(StreamCollection how = StreamCollection::Naming);

// Channel-grid combo index of an output pair of the current card (0 outputs
// A1/A2, 2 outputs B1/B2); stored in the card for the filter card types.
int GetChannelGridIndex(int pair);
// The spacing of the pair's two outputs as an index of the plain raster
// (0-3: 2, 4, 6, 8 MHz) or of the wide one (0-9: 7,00 ... 10,00 MHz); an
// unset second output counts as 8 MHz. Stores nothing.
int ChannelGridSpacingIndex(int pair, bool wide);

// The label column a card output is looked up in: 0 first, 1 second.
int ChannelLabelColumn(uint8_t cardType, uint8_t channelFlags);

// "K 21 / 471,25 MHz", "free / 0000,0 MHz", "FM / 87,50 MHz" or empty; output 0
// A, 1 B, 2 output 3.
QString FormatOutputChannelText(int unit, int slot, int output);

// Two names in one text of at most 24 characters: "Das Erste | ZDF".
QByteArray FormatTwinProgramNames(const QByteArray& first, const QByteArray& second);

} // namespace project
