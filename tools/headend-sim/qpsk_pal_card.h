#pragma once
// The satellite-to-PAL (0x68) and satellite-to-FM (0x66) cards: beyond the
// classic record they search their transponder for programs and switch
// between the programs found, their audio streams and subtitles, all through
// their own sub-commands.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace headend_sim {

class BaseUnit;
struct Card;

struct QpskPalProgram {
    QByteArray name;
    uint8_t flags = 0; // bit 0 radio, bit 1 scrambled
};

// What one card keeps: the transponder's programs (found by a search), the
// program, audio stream and subtitle it puts out, and its TV norm.
struct QpskPalState {
    // What a search finds.
    std::vector<QpskPalProgram> transponder{{"Alpha TV", 0}, {"Beta TV", 2}, {"Gamma Radio", 1}};
    bool searched = false;
    int found = 0;       // programs of the last search (0 before one)
    int searchPolls = 1; // search-state queries answered "running" after a start
    int pollsLeft = 0;
    int pointed = 0; // program of the last 0x00, 0 for the current one
    int current = 0; // 1-based, 0 none
    int audio = 1;
    int subtitle = 0; // 1-based, 0 subtitles off
    uint8_t tvNorm = 0;
    // Byte 4 of the audio-count answer (a further audio query when it is 1
    // ... the current stream).
    uint8_t audioExtra = 0;
    int audioStreams = 2; // per program
    int subtitles = 2;
};

bool IsQpskPalCard(uint8_t type);

// programs=LIST of the head-end description: NAME[/R][/S] separated by
// commas (radio, scrambled), or a count N for "Program 1" ... "Program N".
// Without it the transponder holds "Alpha TV", "Beta TV" (scrambled) and
// "Gamma Radio".
// False (with `error`) for a list it cannot take.
bool ParseQpskPrograms(const QString& value, QpskPalState& state, QString* error);

// The card's own sub-commands; nothing for the others. The answer's count
// covers the sub-command and the data, which a 0 byte follows: a name is the
// answer from frame byte 2 to the count.
std::optional<QByteArray> QpskPalSubAnswer(Card& card, uint8_t sub, const QByteArray& data);

// Read card (0x00): the parameters as programmed (the fifth symbol-rate digit
// in parameter 8; the TV norm only through its own sub-commands) and the
// status in parameter 14 (the description's status= when set, else 0x02
// after a search that found nothing, 0x04 while no program is put out).
// `answer` is the slot byte, then the parameters from 1 on.
void PatchQpskPalReadAnswer(const Card& card, QByteArray& answer);

// norm= of the head-end description: the TV norm the 0x68 keeps, pal or secam.
QString ConfigureQpskNorm(Card& card, const QString& value);

} // namespace headend_sim
