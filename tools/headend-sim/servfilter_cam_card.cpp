/*
 * Keeps the two CAM slots of a service-filter card and builds the state item that reports them.
 * ServFilterCamLine turns a description line into slot settings and, if services are named, into a
 * selection stored in card.items. CamState reads that selection back, fills in whole services
 * through StreamsOf and encodes the result, which ServFilterCamQuery wraps in tag and length.
 * Because written selections reach CamState only through the store, both sides depend on the same
 * byte layout and key.
 */
#include "tools/headend-sim/servfilter_cam_card.h"

#include "tools/headend-sim/router_card.h"
#include "tools/headend-sim/tlv_card.h"

#include <QList>

namespace headend_sim {
namespace {

struct Stream {
    int type = 0;
    int pid = 0;
    int ordinal = 0;
    QByteArray language; // four bytes
};

// The elementary streams of a service as the card's stream information
// carries them (PMT, PCR and ECMs aside), with their ordinals by type.
QList<Stream> StreamsOf(const TlvCard& card, int sid) {
    // The first input that carries the service decides, and a service found on neither input gives
    // an empty list.
    QList<Stream> streams;
    const auto add = [&](int type, int pid, const QByteArray& language) {
        // Cut or padded to exactly four bytes, since a stream entry in the state item has a fixed
        // length of eight.
        Stream s{type, pid, 0, language.leftJustified(4, '\0', true)};
        // Counts the earlier streams of the same type: types 2, 4, 4 get the ordinals 0, 0, 1.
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
            // An input set up in the router is looked up there alone, even when it lacks the
            // service.
            continue;
        }
        for (const ReceivedService& s : card.ServicesAt(input))
            if (s.id == sid) {
                // A received service has no component list here, so two streams are derived from
                // its PMT PID: 0x100 gives 0x101 and 0x102.
                add(0x02, s.pmt + 1, "deu");
                add(0x04, s.pmt + 2, "eng");
                return streams;
            }
    }
    return streams;
}

} // namespace

ServFilterCams& CamsOf(TlvCard& card) {
    if (!card.cams) card.cams = std::make_shared<ServFilterCams>();
    return *card.cams;
}

QByteArray CamState(const TlvCard& card, int cam) {
    // The card is const and cannot be given slots here, so one without any reads these defaults.
    static const ServFilterCams kWorking;
    const ServFilterCams& cams = card.cams ? *card.cams : kWorking;
    const bool overlong = cams.overlong;
    QByteArray v;
    v += char(cam);
    v += char(cam);
    // Any other number gets just the two echoed bytes; going on would index outside the two slots.
    if (cam < 1 || cam > 2) return v;
    const CamSlot& slot = cams.slots[size_t(cam - 1)];
    // A working CAM without a fault reports 0x60.
    const int flags = (slot.installed ? 0x40 : 0) | (slot.initialised ? 0x20 : 0) | (slot.fault ? 0x10 : 0);
    v += char(flags);
    v += U16(slot.word1) + U16(slot.word2);
    // What the program selected for this CAM: [n][n][flags][TS-ID][ON-ID][count]
    // and per service its ID, the stream count and 8 bytes per stream.
    const QByteArray selection = card.items.value(QByteArray(1, char(135)) + char(cam) + char(cam));
    const bool working = slot.installed && slot.initialised;
    struct Entry {
        int sid = 0;
        QList<Stream> streams;
    };
    QList<Entry> entries;
    // The service entries start behind the eight-byte head. The bounds in both loops end the
    // reading early when a stored selection is shorter than its counts claim.
    int pos = 8;
    const int services = selection.size() > 7 ? uint8_t(selection[7]) : 0;
    for (int k = 0; k < services && pos + 3 <= selection.size(); ++k) {
        Entry e;
        e.sid = (uint8_t(selection[pos]) << 8) | uint8_t(selection[pos + 1]);
        const int n = uint8_t(selection[pos + 2]) & 0x7F;
        pos += 3;
        // A stream count of 0 stands for the whole service, so its streams come from what the card
        // receives.
        if (n == 0) e.streams = StreamsOf(card, e.sid);
        for (int m = 0; m < n && pos + 8 <= selection.size(); ++m, pos += 8)
            e.streams.append({uint8_t(selection[pos]),
                              (uint8_t(selection[pos + 1]) << 8) | uint8_t(selection[pos + 2]),
                              uint8_t(selection[pos + 3]), selection.mid(pos + 4, 4)});
        entries.append(e);
    }
    // The repetition below takes k modulo the number of entries, so with nothing selected no
    // service may be sent, not even in overlong mode.
    const int sent = overlong && !entries.isEmpty() ? 32 : int(entries.size());
    // In overlong mode the announced count is larger than the number of services that follow.
    v += char(overlong ? 200 : sent);
    for (int k = 0; k < sent; ++k) {
        const Entry& e = entries[k % entries.size()];
        // 200 is 0xC8, and without bit 7 that leaves 0x48, which is 72 streams.
        const int streams = overlong && !e.streams.isEmpty() ? 200 & 0x7F : int(e.streams.size());
        v += U16(e.sid);
        v += char(overlong ? 200 : streams);
        for (int m = 0; m < streams; ++m) {
            const Stream& s = e.streams[m % e.streams.size()];
            v += char(s.type);
            // The PID has 13 bits, which leaves bit 14 free for the mark: PID 0x0101 is sent as
            // 0x4101 by a working CAM and unchanged otherwise.
            v += U16((s.pid & 0x1FFF) | (working ? 0x4000 : 0));
            v += char(s.ordinal);
            v += s.language;
        }
    }
    return v;
}

std::optional<QByteArray> ServFilterCamQuery(const TlvCard& card, uint8_t tag, const QByteArray& params) {
    if (tag != 136) return std::nullopt;
    QByteArray item(1, char(136));
    // Without a parameter the CAM number is 0, for which CamState returns its two-byte short form.
    const QByteArray value = CamState(card, params.isEmpty() ? 0 : uint8_t(params[0]));
    const int n = int(value.size());
    // The length takes one byte below 0x80, two with the prefix 0x81 up to 0xFF, and three with
    // 0x82 beyond: 300 is written 82 01 2C.
    if (n < 0x80) {
        item += char(n);
    } else if (n < 0x100) {
        item += char(0x81);
        item += char(n);
    } else {
        item += char(0x82);
        item += U16(n);
    }
    return item + value;
}

bool ServFilterCamApply(TlvCard&, uint8_t, const QByteArray&) {
    return false; // the selections (135) stay in the parameter store
}

QString ServFilterCamLine(TlvCard& card, const QString& position, const QMap<QString, QString>& options,
                          const QStringList& flags) {
    bool ok = false;
    const int cam = position.toInt(&ok);
    if (!ok || cam < 1 || cam > 2) return QStringLiteral("cam takes 1 or 2");
    // Unknown flags and keys are refused before any state changes; a bad value further down is
    // found only after the slot's flags are set.
    for (const QString& f : flags)
        if (f != QLatin1String("removed") && f != QLatin1String("uninitialised") &&
            f != QLatin1String("fault") && f != QLatin1String("overlong"))
            return QStringLiteral("cam does not know \"%1\"").arg(f);
    static const QStringList kKeys = {"words", "tsid", "onid", "services"};
    for (auto it = options.begin(); it != options.end(); ++it)
        if (!kKeys.contains(it.key())) return QStringLiteral("cam does not know %1=").arg(it.key());
    ServFilterCams& cams = CamsOf(card);
    CamSlot& slot = cams.slots[size_t(cam - 1)];
    slot.installed = !flags.contains(QStringLiteral("removed"));
    // A removed CAM counts as not initialised, whether or not the line says so.
    slot.initialised = slot.installed && !flags.contains(QStringLiteral("uninitialised"));
    slot.fault = flags.contains(QStringLiteral("fault"));
    // This applies to the whole card, not to one slot, and a later cam line without the flag
    // leaves it on.
    if (flags.contains(QStringLiteral("overlong"))) cams.overlong = true;
    if (options.contains(QStringLiteral("words"))) {
        const QStringList words = options.value(QStringLiteral("words")).split(u',');
        if (words.size() != 2) return QStringLiteral("words= takes two numbers");
        for (int k = 0; k < 2; ++k) {
            // Base 0 lets the text choose: 0x10 is 16, and a leading 0 means octal.
            const int w = words[k].toInt(&ok, 0);
            if (!ok || w < 0 || w > 0xFFFF) return QStringLiteral("words= takes two 16-bit numbers");
            (k == 0 ? slot.word1 : slot.word2) = w;
        }
    }
    // What an earlier programming left the CAM to descramble: whole services
    // of one transport stream, kept as item 135 (n, n) holds them.
    if (options.contains(QStringLiteral("services"))) {
        int ids[2] = {0, 0};
        const char* keys[2] = {"tsid", "onid"};
        for (int k = 0; k < 2; ++k) {
            // A missing key yields an empty string, which toInt refuses, so both ids are required.
            ids[k] = options.value(QLatin1String(keys[k])).toInt(&ok, 0);
            if (!ok || ids[k] < 0 || ids[k] > 0xFFFF)
                return QStringLiteral("services= needs tsid= and onid=, 16-bit numbers");
        }
        const QStringList sids = options.value(QStringLiteral("services")).split(u',');
        if (sids.size() > 32) return QStringLiteral("services= takes at most 32 services");
        QByteArray selection;
        selection += char(cam);
        selection += char(cam);
        selection += char(0);
        selection += U16(ids[0]) + U16(ids[1]);
        // The count lands in byte 7, where CamState looks for it, and the entries follow from byte
        // 8.
        selection += char(sids.size());
        for (const QString& text : sids) {
            const int sid = text.toInt(&ok, 0);
            // An empty services= also ends here, because the split yields one empty text.
            if (!ok || sid < 1 || sid > 0xFFFF) return QStringLiteral("\"%1\" is no service ID").arg(text);
            selection += U16(sid);
            selection += char(0); // the whole service
        }
        // Stored only once every id has been accepted, so a mistake in the list keeps the previous
        // selection. CamState looks up the same key: tag, then the CAM number twice.
        card.items[QByteArray(1, char(135)) + char(cam) + char(cam)] = selection;
    } else if (options.contains(QStringLiteral("tsid")) || options.contains(QStringLiteral("onid"))) {
        return QStringLiteral("tsid= and onid= go with services=");
    }
    return {};
}

} // namespace headend_sim
