#pragma once
// The two common-interface slots of the service-filter cards (0xC4,
// 0xF9-0xFC). Each CAM descrambles what its selection (parameter item 135
// with output n and input n) names and reports that in its state (item 136):
// installed, initialised, decryption fault, and the selected services with
// the streams it descrambles marked by bit 14 of their PID. A whole-service
// selection is reported with the service's streams as the card receives them.
#include <QByteArray>
#include <array>
#include <cstdint>

namespace headend_sim {

class TlvCard;

struct CamSlot {
    bool installed = true;
    bool initialised = true;
    bool fault = false; // decryption fault
    int word1 = 0;      // the two words of the state the program does not show
    int word2 = 0;
};

class ServFilterCams {
public:
    static bool Fitted(uint8_t type);

    std::array<CamSlot, 2> slots;
    // Over-long answers: the state announces 200 services of 200 streams each
    // (bit 7 of the stream count set, 72 in its low bits) and carries 32
    // services of 72 streams, repeating what the CAM descrambles.
    bool overlong = false;

    // The value of the state item for CAM 1 or 2.
    QByteArray State(int cam, const TlvCard& card) const;
};

} // namespace headend_sim
