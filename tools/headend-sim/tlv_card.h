#pragma once
// A card that speaks the parameter-stream dialect (bus command 0x04): it keeps
// the parameter items it is programmed with and answers reads from them, and
// answers status, stream and measurement queries from what it "receives".
// Written from the card's side of the frame and item tables.
#include "tools/headend-sim/measurement.h"
#include "tools/headend-sim/router_card.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace headend_sim {

// A 16-bit value as the parameter items carry it, high byte first.
QByteArray U16(int v);

struct Reply;
struct ServFilterCams;

// A service the card receives at one of its inputs.
struct ReceivedService {
    int id = 0;
    int type = 1;    // service_type
    QByteArray name; // as broadcast: any bytes, up to 255
    int pmt = 0;     // PMT PID; the elementary streams follow it
    bool scrambled = false;
};

struct TlvFaults {
    bool endless = false; // the answer announces more than any buffer and never ends
    int badCrc = 0;       // this many further answer blocks carry a wrong CRC; -1 = all
    int busy = 0;         // this many frames are answered "busy" first; -1 = always
    bool hostile = false; // stream-information and measurement answers beyond every bound
};

class TlvCard {
public:
    explicit TlvCard(uint8_t type);
    static bool Speaks(uint8_t type);

    // One frame: [card number][control][data][CRC hi][CRC lo]. No value when
    // the card does not answer (a damaged frame).
    std::optional<Reply> Frame(const QByteArray& data);

    // Stored parameter items by key (tag and the item's first numbers).
    QMap<QByteArray, QByteArray> items;
    QByteArray logBook; // 8-byte entries
    TlvFaults faults;
    Measurements measured; // items 67 and 81
    // What inputs 1-4 carry; an input without an entry carries three sample
    // services, the last one scrambled.
    QMap<int, QList<ReceivedService>> received;
    QList<ReceivedService> ServicesAt(int input) const;
    // The TS-ID of the stream at an input; 0x0400 + input when not given.
    QMap<int, int> streamIds;
    int TsIdAt(int input) const;
    // Its ON-ID; 1 when not given.
    QMap<int, int> networkIds;
    // The service list of an input as sub-command 0x50 pages it: total length
    // after the first three bytes (high first), status, TS-ID, ON-ID, count,
    // then per service id, type, name length and name.
    QByteArray ServiceList(int input) const;
    // The card-status item (2): module status 0-3 (bit 7 no signal), the
    // inputs' extra bytes, the outputs' status bytes, the input and the
    // module error pairs. At first input 2 has no signal.
    std::array<uint8_t, 16> status{0, 0x80};
    int resets = 0;
    int configurationMode = 0;
    // Router cards whose inputs the description gives answer their stream
    // queries from here.
    std::shared_ptr<RouterInputs> router;
    // The CI slots of a service-filter card (servfilter_cam_card.h).
    std::shared_ptr<ServFilterCams> cams;
    uint8_t Type() const { return type_; }
    // The last parameter message (type 3) as it arrived, head included.
    QByteArray lastParameterMessage;

private:
    void Apply(const QByteArray& message);
    QByteArray Answer(const QByteArray& request) const;
    QByteArray Block(uint8_t card, bool repeat);
    QByteArray Query(uint8_t tag, const QByteArray& params) const;

    uint8_t type_;
    uint32_t rx_ = 0; // CRC registers of the card's receive and send sides
    uint32_t tx_ = 0;
    uint32_t txBlockStart_ = 0;
    QByteArray incoming_;
    QByteArray outgoing_;
    int sent_ = 0;
    int lastBlockSize_ = 0;
};

} // namespace headend_sim
