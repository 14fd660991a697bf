#pragma once
// The DVB-T-to-PAL receiver cards (0x69-0x6C) as the card sees its own
// sub-commands: a program list per input channel from the head-end
// description, the channel search, the choice of the program, audio stream
// and subtitle put out, the TV norm and the two 12-byte option blocks.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace headend_sim {

struct TerrProgram {
    int channel = 0; // the four BCD digits of the input frequency, as a number (4740)
    QByteArray name; // empty: the channel carries a signal but no program
    bool radio = false;
    bool scrambled = false;
    std::vector<std::pair<uint16_t, QByteArray>> audio; // PID and language
    QList<QByteArray> subtitles;                        // languages
};

// A status above 0 stands for the base unit's busy answer.
struct TerrReply {
    uint8_t status = 0;
    QByteArray data;
};

class TerrPalCard {
public:
    static bool Speaks(uint8_t type) { return type >= 0x69 && type <= 0x6C; }

    // The reply to one sub-command, or nothing when it is not one of the
    // card's own (the classic blocks answer it then). `parameters` is the
    // card image at its telegram positions (1 the type, 2-3 the input frequency).
    std::optional<TerrReply> Answer(const std::array<uint8_t, 28>& parameters, uint8_t sub,
                                    const QByteArray& data);
    // After program card: a new input channel is tuned and its first program put out.
    void Programmed(const std::array<uint8_t, 28>& parameters);
    // As an earlier programming left it: tuned to the image's input channel,
    // putting out the first program found there.
    void Tune(const std::array<uint8_t, 28>& parameters);
    // Image byte 13: bit 1 no input signal, bit 2 service scrambled or not present.
    uint8_t Status(const std::array<uint8_t, 28>& parameters) const;

    std::vector<TerrProgram> programs;
    int searchBusyPolls = 2; // search polls answered "busy" before the result
    int switchWait = 0;      // switch requests after a search answered "not switched"
    uint8_t tvNorm = 0;
    std::array<uint8_t, 12> block1{0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x12, 0xCA};
    std::array<uint8_t, 12> block2{0, 0, 0, 0xCB, 0, 0, 0, 0, 0, 0, 0, 0};
    int onAir = 0; // program number put out (1-based), 0 none
    int audio = 1; // audio stream put out (1-based)
    int subtitle = 0;
    bool subtitlesOn = false;
    int searches = 0;     // searches started (0x10)
    int programmings = 0; // program-card commands received

private:
    std::vector<const TerrProgram*> Found(int channel) const;
    bool HasSignal(int channel) const;
    const TerrProgram* OnAir(int channel) const;

    int tuned_ = -1;
    int selected_ = 0;
    int pollsLeft_ = 0;
    int switchesLeft_ = 0;
};

// program CHANNEL [name=TEXT] [radio] [scrambled] [audio=PID:LANG,...] [subtitles=LANG,...]
// On a mistake returns false with the reason in `error`.
bool ParseTerrProgram(const QString& channel, const QMap<QString, QString>& options, const QStringList& flags,
                      TerrPalCard& card, QString* error);

} // namespace headend_sim
