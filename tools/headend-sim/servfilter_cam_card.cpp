#include "tools/headend-sim/servfilter_cam_card.h"

#include "tools/headend-sim/router_card.h"
#include "tools/headend-sim/tlv_card.h"

#include <QList>

namespace headend_sim {
namespace {

QByteArray U16(int v) {
    QByteArray b(2, '\0');
    b[0] = char(v >> 8);
    b[1] = char(v);
    return b;
}

struct Stream {
    int type = 0;
    int pid = 0;
    int ordinal = 0;
    QByteArray language; // four bytes
};

// The elementary streams of a service as the card's stream information
// carries them (PMT, PCR and ECMs aside), with their ordinals by type.
QList<Stream> StreamsOf(const TlvCard& card, int sid) {
    QList<Stream> streams;
    const auto add = [&](int type, int pid, const QByteArray& language) {
        Stream s{type, pid, 0, language.leftJustified(4, '\0', true)};
        for (const Stream& before : streams)
            if (before.type == type) ++s.ordinal;
        streams.append(s);
    };
    for (int input = 1; input <= 2; ++input) {
        if (card.router && card.router->inputs.contains(input)) {
            for (const RouterService& s : card.router->inputs[input].services)
                if (s.id == sid) {
                    for (const RouterComponent& c : s.components)
                        add(c.type, c.pid, c.language);
                    return streams;
                }
            continue;
        }
        for (const ReceivedService& s : card.ServicesAt(input))
            if (s.id == sid) {
                add(0x02, s.pmt + 1, "deu");
                add(0x04, s.pmt + 2, "eng");
                return streams;
            }
    }
    return streams;
}

} // namespace

bool ServFilterCams::Fitted(uint8_t type) {
    return type == 0xC4 || (type >= 0xF9 && type <= 0xFC);
}

QByteArray ServFilterCams::State(int cam, const TlvCard& card) const {
    QByteArray v;
    v += char(cam);
    v += char(cam);
    if (cam < 1 || cam > 2) return v;
    const CamSlot& slot = slots[size_t(cam - 1)];
    const int flags = (slot.installed ? 0x40 : 0) | (slot.initialised ? 0x20 : 0) | (slot.fault ? 0x10 : 0);
    v += char(flags);
    v += U16(slot.word1) + U16(slot.word2);
    // What the program selected for this CAM: [n][n][flags][TS-ID][ON-ID][count]
    // and per service its ID, the stream count and 8 bytes per stream.
    const QByteArray selection = card.items.value(QByteArray(1, char(135)) + char(cam) + char(cam));
    const bool working = slot.installed && slot.initialised;
    QByteArray entries;
    int count = 0;
    int pos = 8;
    const int services = selection.size() > 7 ? uint8_t(selection[7]) : 0;
    for (int k = 0; k < services && pos + 3 <= selection.size(); ++k) {
        const int sid = (uint8_t(selection[pos]) << 8) | uint8_t(selection[pos + 1]);
        const int n = uint8_t(selection[pos + 2]) & 0x7F;
        pos += 3;
        QList<Stream> streams;
        if (n == 0) {
            streams = StreamsOf(card, sid);
        } else {
            for (int m = 0; m < n && pos + 8 <= selection.size(); ++m, pos += 8)
                streams.append({uint8_t(selection[pos]),
                                (uint8_t(selection[pos + 1]) << 8) | uint8_t(selection[pos + 2]),
                                uint8_t(selection[pos + 3]), selection.mid(pos + 4, 4)});
        }
        entries += U16(sid);
        entries += char(announcedStreams >= 0 && n > 0 ? announcedStreams : int(streams.size()));
        for (const Stream& s : streams) {
            entries += char(s.type);
            entries += U16((s.pid & 0x1FFF) | (working ? 0x4000 : 0));
            entries += char(s.ordinal);
            entries += s.language;
        }
        ++count;
    }
    v += char(announcedServices >= 0 ? announcedServices : count);
    return v + entries;
}

} // namespace headend_sim
