#pragma once
// The CI slots of the service-filter cards with the CI option: the CAMs and
// what they report. The parameter-stream card asks here first for the items
// of a service-filter card (servfilter_card.h).
//
// Each CAM descrambles what its selection (parameter item 135 with output n
// and input n, kept by the card's parameter store) names and reports that in
// its state (item 136): installed, initialised, decryption fault, and the
// selected services with the streams it descrambles marked by bit 14 of their
// PID. A whole-service selection is reported with the service's streams as
// the card receives them.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace headend_sim {

class TlvCard;

struct CamSlot {
    bool installed = true;
    bool initialised = true;
    bool fault = false; // decryption fault
    int word1 = 0;      // the two words of the state the program does not show
    int word2 = 0;
};

// The state of a card's CI slots (TlvCard::cams); a card without a "cam"
// line has two working CAMs.
struct ServFilterCams {
    std::array<CamSlot, 2> slots;
    // Over-long answers: the state announces 200 services of 200 streams each
    // (bit 7 of the stream count set, 72 in its low bits) and carries 32
    // services of 72 streams, repeating what the CAM descrambles.
    bool overlong = false;
};

// The card's CI slots, made on first use.
ServFilterCams& CamsOf(TlvCard& card);
// The value of the state item for CAM 1 or 2.
QByteArray CamState(const TlvCard& card, int cam);

// The answer to one queried item, or nothing to leave it to the plain store.
std::optional<QByteArray> ServFilterCamQuery(const TlvCard& card, uint8_t tag, const QByteArray& params);
// A written item; true when it was taken here.
bool ServFilterCamApply(TlvCard& card, uint8_t tag, const QByteArray& value);
// A description line "cam" after a service-filter card; empty when taken,
// else the mistake.
QString ServFilterCamLine(TlvCard& card, const QString& position, const QMap<QString, QString>& options,
                          const QStringList& flags);

} // namespace headend_sim
