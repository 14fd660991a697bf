#pragma once
// The twin decoder cards (0x5B, 0x5C, 0x81, 0xD1-0xDB, 0xDE-0xE7): each of
// the two channels receives the programs of its input, searches them on
// request and decodes the one chosen, with its audio and subtitle streams.
// Channel sub-commands carry bit 7 for channel B. What these cards keep
// beyond (option and sound-standard blocks, RDS data, information block) is
// the classic card memory's.
#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace headend_sim {

class ClassicCardMemory;

// What the card dialog programs into a channel it finds empty: on the
// baseband cards video level 100 %, on the terrestrial cards 8 MHz, 8k and
// guard interval 1/4; on both audio mode 1 (0 on channel A of 0xDF) and
// deviation 20. Parameters 5-10 and 18-23 of `parameters` (at their
// telegram positions).
void SetDvbPalDefaults(uint8_t type, std::array<uint8_t, 28>& parameters);

struct DvbPalProgram {
    QByteArray name;
    bool radio = false;
    bool scrambled = false;
    std::vector<std::pair<QByteArray, uint16_t>> audios; // language, PID
    std::vector<QByteArray> subtitles;                   // languages
};

class DvbPalCard {
public:
    static bool Speaks(uint8_t type);
    explicit DvbPalCard(uint8_t type) : type_(type) {}

    // The reply frame ([n][sub-command][data]) to a channel sub-command, or
    // nothing when the classic memory answers it.
    std::optional<QByteArray> Frame(uint8_t sub, const QByteArray& data, ClassicCardMemory& classic);
    // After the description: sample programs for inputs that got none, and
    // the channels' status unless the description fixed it.
    void Finish(ClassicCardMemory& classic);

    std::array<std::vector<DvbPalProgram>, 2> programs; // what inputs A and B receive
    std::array<int, 2> generated{-1, -1};               // programs=A,B: that many named "Program n"; -1 none
    int searchBusy = 2;                                 // polls answered "busy" after a search starts
    int searchRunning = 1;                              // then polls answered "running" (0)
    bool searchZero = false;                            // after its first report the search says 0 programs
    int nameDelay = 0;        // name reads of a program answered "???" after a search
    bool fixedStatus = false; // status= of the description holds
    bool ciExpansion = false; // a CI expansion is fitted

    // Per channel.
    struct Channel {
        int selected = 0; // program decoded, 1-based; 0 none
        int queried = 0;  // program whose name the next 0x05 gives
        int found = 0;    // programs of the last search
        bool searching = false;
        int polls = 0;       // 0x02 polls since the search started
        int zeroReports = 0; // reports of the search so far (searchZero)
        int decodeWait = 0;  // 0x08 polls that still answer 0 after a selection
        uint8_t audio = 1, audio2 = 1, subtitle = 0;
        bool subtitlesOn = false;
        uint8_t tvNorm = 0;
        std::vector<int> nameReads; // per program, reads since the search
    };
    std::array<Channel, 2> channels;
    int searches = 0; // 0x10 received, both channels

private:
    const DvbPalProgram* Selected(int channel) const;
    void UpdateStatus(ClassicCardMemory& classic);
    QByteArray StreamInfo(int channel) const;

    uint8_t type_;
};

} // namespace headend_sim
