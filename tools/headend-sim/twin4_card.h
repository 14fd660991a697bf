#pragma once
// What a twin-4 QAM card (0x75, 0x76, 0xF4, 0xF7) reports of the streams it
// receives: the services of channel A with their PIDs, the PID lists of
// channel A and of channel B (the barker), the lock identifiers, the data-rate
// shares, the FIFO and the tuning state. Its other sub-commands (filter
// lists, option lists, CA descriptor ...) are the classic card memory's.
//
// Description lines below a card line of these types (keys may be combined,
// lines add up):
//   stream service=ID name=TEXT [pids=TYPE/PID,...]
//       one more service of channel A; its PIDs as the card lists them (the
//       first is the PMT PID, the second the PCR PID)
//   stream pidsA=PID,... pidsB=PID,...   the flat PID lists of channels A and B
//   stream ids=TSID,ONID                 the lock identifiers of channel A
//   stream [nosignal] [nosignalB] [newinfo]
//       channel A or B reports no input signal; new stream information is
//       announced (bit 2 of the lock answer)
//   stream fifo=BYTES maxfill=BYTES lost=N output=Y,X
//       FIFO fill (0x7A, 0x48), its maximum, lost packets and the two output
//       values of 0x7A
//   stream shares=A,B pidshares=A,B mode=A,B
//       data-rate shares of channels A and B (of 1024), the measured PID's
//       share and the tuning-state byte of each channel (bit 0 DVB-S2 with
//       the MODCOD in bits 2-6, else a DVB-S code-rate index there)
//   stream notready=N announce=SERVICES,PIDSA,PIDSB
//       the next N stream-information requests are answered "not ready"
//       (sub-command 0xFF with data); announce= makes the card announce these
//       counts whatever its lists hold (-1 keeps the true count)
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace headend_sim {

class ClassicCardMemory;

class Twin4Card {
public:
    static bool Speaks(uint8_t type) { return type == 0x75 || type == 0x76 || type == 0xF4 || type == 0xF7; }

    // The reply data to one sub-command; `answeredSub` is the sub-command the
    // reply carries (0xFF: not ready). What the card does not take itself goes
    // to its classic memory.
    std::optional<QByteArray> Answer(uint8_t sub, const QByteArray& data, ClassicCardMemory& classic,
                                     uint8_t* answeredSub);
    // One "stream" line; an error text or empty.
    QString ParseLine(const QStringList& flags, const QMap<QString, QString>& options);

    struct Service {
        uint16_t id = 0;
        QByteArray name;
        std::vector<std::pair<uint8_t, uint16_t>> pids; // stream type, PID
    };
    std::vector<Service> services;
    std::vector<uint16_t> pids[2]; // channel A, channel B
    bool described = false;        // a stream line was given: channel A has a signal
    bool noSignal[2] = {false, false};
    bool newInfo = false;
    uint16_t tsId = 0, onId = 0;
    uint16_t tsIdB = 0, onIdB = 0; // what channel B receives (the lock identifiers of locks=)
    uint32_t fifo = 0, maxFill = 0, lost = 0;
    uint16_t outputY = 0, outputX = 0;
    uint16_t shares[2] = {0, 0};
    uint16_t pidShares[2] = {0, 0};
    std::optional<uint8_t> mode[2];
    int notReady = 0;
    int announce[3] = {-1, -1, -1};
    // What the program asked to measure: channel byte and PID of 0x6F.
    int measuredChannel = -1;
    uint16_t measuredPid = 0;

private:
    bool takeNotReady();
};

} // namespace headend_sim
