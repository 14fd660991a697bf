#pragma once
// The multi-output FM cards (0x80, 0x82-0x84, 0xDC, 0xDD): a channel search
// over their two input streams lists the programs of tuners A and B, and
// each FM output is switched to one of them. Everything else (program
// slots, RDS data, output blocks, options, levels) the classic card memory
// keeps.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace headend_sim {

struct Card;

struct SeptraProgram {
    QByteArray name;
    uint16_t serviceId = 0;
};

struct SeptraState {
    // What a search finds on tuners A and B.
    std::vector<SeptraProgram> programs[2] = {
        {{"Radio Eins", 0x0101}, {"Radio Zwei", 0x0102}, {"Klassik", 0x0103}},
        {{"Jazz Welle", 0x0201}, {"Info Kanal", 0x0202}}};
    uint16_t streamId[2] = {0x0401, 0x0402};
    bool searched = false;
    int searchPolls = 2; // polls answered "busy" after a start
    int pollsLeft = 0;
    // Selections of sub-command 0x03 as received, one frame each.
    std::vector<QByteArray> selections;
};

bool IsSeptraCard(uint8_t type);

// The card as its sheet programs it while no output has a program chosen:
// every output in stereo at 0,0 dB.
void SetSeptraDefaults(Card& card);

// programs=LIST and programsb=LIST of the head-end description: the names of
// tuner A's and tuner B's programs separated by commas (an empty name is a
// program without one), service ids 0x0101... and 0x0201...; tsid=A,B the
// transport stream ids (hexadecimal). False (with `error`) for a list it
// cannot take.
bool ParseSeptraPrograms(const QString& value, int tuner, SeptraState& state, QString* error);

// outputs=LIST of the head-end description: the program each FM output
// carries, as an earlier programming left it: An or Bn (the n-th program of
// tuner A or B) per output from output 1, separated by commas. The card has
// searched its input streams and keeps each output's program slot, with the
// output taking it from tuner B where the program comes from there. False
// (with `error`) for a list it cannot take.
bool ParseSeptraOutputs(const QString& value, Card& card, QString* error);

// The card's own search and selection sub-commands. `status` is set for a
// busy answer; the data counts the sub-command in its count byte.
struct SeptraReply {
    uint8_t status = 0;
    QByteArray data;
};
std::optional<SeptraReply> SeptraSubAnswer(Card& card, uint8_t sub, const QByteArray& data);

} // namespace headend_sim
