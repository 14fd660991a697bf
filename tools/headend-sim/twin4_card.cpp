/*
 * Answers the stream queries of a card from what description lines said about it. ParseLine takes
 * the flags and options of one line at a time and adds to the card's state; Answer builds its
 * replies from that state and passes other sub-commands, and some that the description left out,
 * to the classic memory. Queries that page through services and PIDs can be refused through
 * notReady, and reading the service list clears the new-information flag that 0x42 reports.
 * Multi-byte numbers are written high byte first.
 */
#include "tools/headend-sim/twin4_card.h"

#include "tools/headend-sim/classic_card.h"

#include <algorithm>

namespace headend_sim {
namespace {

void Put16(QByteArray& b, uint16_t v) {
    b += char(v >> 8);
    b += char(v);
}

void Put24(QByteArray& b, uint32_t v) {
    b += char(v >> 16);
    b += char(v >> 8);
    b += char(v);
}

bool Number(const QString& text, long max, long* value) {
    bool ok = false;
    const QString t = text.trimmed();
    const long v =
        t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLong(&ok, 16) : t.toLong(&ok, 10);
    // -1 is let through for announce=, where it has a meaning; the other callers refuse negative
    // values themselves.
    if (!ok || v < -1 || v > max) return false;
    *value = v;
    return true;
}

// "A,B" of numbers up to `max` into `out`; false when malformed.
template <typename T> bool Numbers(const QString& text, long max, std::vector<T>* out, int count = -1) {
    // Empty parts are dropped before the count is checked, so "1,,2" has two numbers.
    const QStringList parts = text.split(u',', Qt::SkipEmptyParts);
    if (count >= 0 && parts.size() != count) return false;
    for (const QString& p : parts) {
        long v = 0;
        if (!Number(p, max, &v) || v < 0) return false;
        out->push_back(T(v));
    }
    return true;
}

// \xNN stands for any byte.
QByteArray NameBytes(const QString& text) {
    QByteArray name;
    for (int k = 0; k < text.size(); ++k) {
        bool ok = false;
        // Worked out at every position but used just behind a \x: A\x8A gives the bytes 41 8A. An
        // escape cut short by the end of the text is copied character by character.
        const int byte = text.mid(k + 2, 2).toInt(&ok, 16);
        if (text.mid(k, 2) == QLatin1String("\\x") && ok && k + 3 < text.size()) {
            name += char(byte);
            k += 3;
        } else {
            name += char(text[k].toLatin1());
        }
    }
    return name;
}

} // namespace

bool Twin4Card::takeNotReady() {
    // With notReady = 2 the next two calls return true and the third lets the answer through.
    if (notReady <= 0) return false;
    --notReady;
    return true;
}

QString Twin4Card::ParseLine(const QStringList& flags, const QMap<QString, QString>& options) {
    static const QStringList kKeys = {"service", "name",      "pids",    "pidsA",    "pidsB",
                                      "ids",     "fifo",      "maxfill", "lost",     "output",
                                      "shares",  "pidshares", "mode",    "notready", "announce"};
    static const QStringList kFlags = {"nosignal", "nosignalB", "newinfo"};
    // Unknown keys and flags are refused before the first assignment; mistakes found further down
    // leave what was set before them.
    for (auto it = options.begin(); it != options.end(); ++it)
        if (!kKeys.contains(it.key())) return QStringLiteral("stream takes no %1=").arg(it.key());
    for (const QString& f : flags)
        if (!kFlags.contains(f)) return QStringLiteral("stream takes no \"%1\"").arg(f);
    described = true;
    // Flags add up over several lines: one that is set stays set whatever a later line says.
    noSignal[0] = noSignal[0] || flags.contains(QStringLiteral("nosignal"));
    noSignal[1] = noSignal[1] || flags.contains(QStringLiteral("nosignalB"));
    newInfo = newInfo || flags.contains(QStringLiteral("newinfo"));
    // A missing key counts as success and leaves the field alone, so a line may give just some of
    // the values. The cast to the field's own type comes after the range check.
    const auto one = [&](const char* key, long max, auto* target) {
        if (!options.contains(QLatin1String(key))) return true;
        long v = 0;
        if (!Number(options[QLatin1String(key)], max, &v) || v < 0) return false;
        *target = std::remove_pointer_t<decltype(target)>(v);
        return true;
    };
    if (!one("fifo", 0xFFFFFF, &fifo) || !one("maxfill", 0xFFFFFF, &maxFill) ||
        !one("lost", 0xFFFFFF, &lost) || !one("notready", 1000, &notReady))
        return QStringLiteral("fifo=, maxfill=, lost= take 24-bit numbers, notready= up to 1000");
    const auto pair = [&](const char* key, long max, auto* a, auto* b) {
        if (!options.contains(QLatin1String(key))) return true;
        std::vector<long> v;
        if (!Numbers(options[QLatin1String(key)], max, &v, 2)) return false;
        *a = std::remove_pointer_t<decltype(a)>(v[0]);
        *b = std::remove_pointer_t<decltype(b)>(v[1]);
        return true;
    };
    uint8_t modes[2] = {};
    if (!pair("ids", 0xFFFF, &tsId, &onId) || !pair("output", 0xFFFF, &outputY, &outputX) ||
        !pair("shares", 0xFFFF, &shares[0], &shares[1]) ||
        !pair("pidshares", 0xFFFF, &pidShares[0], &pidShares[1]))
        return QStringLiteral("ids=, output=, shares= and pidshares= take two 16-bit numbers");
    // Assigned just when mode= is given, because Answer sends 0x46 to the classic memory while
    // both entries have no value.
    if (options.contains(QStringLiteral("mode"))) {
        if (!pair("mode", 255, &modes[0], &modes[1])) return QStringLiteral("mode= takes two bytes");
        mode[0] = modes[0];
        mode[1] = modes[1];
    }
    if (options.contains(QStringLiteral("announce"))) {
        const QStringList parts = options[QStringLiteral("announce")].split(u',');
        // Announced counts may differ from the real ones: -1,300,-1 makes 0x66 report 300 PIDs for
        // A while the others stay true.
        long v[3] = {};
        if (parts.size() != 3 || !Number(parts[0], 255, &v[0]) || !Number(parts[1], 0xFFFF, &v[1]) ||
            !Number(parts[2], 0xFFFF, &v[2]))
            return QStringLiteral("announce= takes SERVICES,PIDSA,PIDSB (-1 keeps a true count)");
        for (int k = 0; k < 3; ++k)
            announce[k] = int(v[k]);
    }
    for (int c = 0; c < 2; ++c) {
        const QString key = c ? QStringLiteral("pidsB") : QStringLiteral("pidsA");
        if (options.contains(key) && !Numbers(options[key], 0x1FFF, &pids[c]))
            return QStringLiteral("%1= takes PIDs 0 to 0x1FFF").arg(key);
    }
    if (options.contains(QStringLiteral("service"))) {
        Service s;
        long id = 0;
        if (!Number(options[QStringLiteral("service")], 0xFFFF, &id) || id < 0)
            return QStringLiteral("service= takes a service_id");
        s.id = uint16_t(id);
        s.name = NameBytes(options.value(QStringLiteral("name")));
        if (s.name.size() > 255) return QStringLiteral("a service name holds at most 255 bytes");
        for (const QString& entry : options.value(QStringLiteral("pids")).split(u',', Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split(u'/');
            long type = 0, pid = 0;
            // The size test comes first and keeps parts[1] valid. 2/0x100 means type 2 on PID 256.
            if (parts.size() != 2 || !Number(parts[0], 255, &type) || !Number(parts[1], 0x1FFF, &pid) ||
                type < 0 || pid < 0)
                return QStringLiteral("pids= takes TYPE/PID entries");
            s.pids.emplace_back(uint8_t(type), uint16_t(pid));
        }
        services.push_back(s);
    } else if (options.contains(QStringLiteral("name")) || options.contains(QStringLiteral("pids"))) {
        return QStringLiteral("name= and pids= belong to a service=");
    }
    return {};
}

std::optional<QByteArray> Twin4Card::Answer(uint8_t sub, const QByteArray& d, ClassicCardMemory& classic,
                                            uint8_t* answeredSub) {
    *answeredSub = sub;
    const int size = int(d.size());
    const auto notReadyAnswer = [&] {
        *answeredSub = 0xFF;
        // The caller learns of the refusal through sub-command 0xFF, with the request's data
        // repeated and a zero added: page 05 comes back as 05 00.
        return d.isEmpty() ? QByteArray(2, '\0') : d + QByteArray(1, '\0');
    };
    switch (sub) {
    case 0x42: {
        // Leaving the switch hands the query to the classic memory below, whereas returning
        // nullopt bypasses it.
        if (!described) break;
        QByteArray b;
        Put16(b, tsId);
        Put16(b, onId);
        // 1 is signal, 2 is no signal, and 4 is added for new information, which therefore shows
        // just together with a signal, as 5.
        b += char(noSignal[0] ? 0x02 : (0x01 | (newInfo ? 0x04 : 0)));
        Put16(b, tsIdB);
        Put16(b, onIdB);
        b += char(noSignal[1] ? 0x02 : 0x01);
        b += QByteArray(10, '\0');
        return b;
    }
    case 0x60: { // [page] -> [page][count][8 service_ids]
        if (size != 1) return std::nullopt;
        // The length is checked first, so a malformed request does not use up a refusal.
        if (takeNotReady()) return notReadyAnswer();
        // Any page of the list, even one past the end, clears the flag, and the next 0x42 answers
        // without the 4.
        newInfo = false;
        const int page = uint8_t(d[0]);
        QByteArray b = d;
        b += char(announce[0] >= 0 ? announce[0] : int(services.size()));
        // Page 1 covers services 8 to 15, and places past the end are filled with 0 to keep the
        // answer at 18 bytes.
        for (int i = 8 * page; i < 8 * page + 8; ++i)
            Put16(b, i < int(services.size()) ? services[size_t(i)].id : uint16_t(0));
        return b;
    }
    case 0x62: { // [id high][id low][0] -> the same, then the name bytes
        if (size != 3) return std::nullopt;
        if (takeNotReady()) return notReadyAnswer();
        const uint16_t id = uint16_t(uint8_t(d[0]) << 8 | uint8_t(d[1]));
        for (const Service& s : services)
            if (s.id == id) return d + s.name.left(130);
        // An unknown id gets the request back without a name, the same as a service whose name is
        // empty.
        return d;
    }
    case 0x64: { // [page][id high][id low] -> the same, count, five entries of type, PID
        if (size != 3) return std::nullopt;
        if (takeNotReady()) return notReadyAnswer();
        const int page = uint8_t(d[0]);
        const uint16_t id = uint16_t(uint8_t(d[1]) << 8 | uint8_t(d[2]));
        const Service* service = nullptr;
        for (const Service& s : services)
            if (s.id == id) service = &s;
        QByteArray b = d;
        const int count = service ? int(service->pids.size()) : 0;
        b += char(count);
        // Five entries of three bytes always follow, zeros for an unknown id or past the end; page
        // 1 starts at entry 5.
        for (int i = 5 * page; i < 5 * page + 5; ++i) {
            const bool there = service && i < count;
            b += char(there ? service->pids[size_t(i)].first : 0);
            Put16(b, there ? service->pids[size_t(i)].second : uint16_t(0));
        }
        return b;
    }
    case 0x66: { // [page | 0x80 for B] -> [page][count (16)][8 PIDs]
        if (size != 1) return std::nullopt;
        if (takeNotReady()) return notReadyAnswer();
        // Bit 7 picks the channel and the rest is the page: 0x81 asks for B, PIDs 8 to 15.
        const int c = (uint8_t(d[0]) & 0x80) ? 1 : 0;
        const int page = uint8_t(d[0]) & 0x7F;
        const std::vector<uint16_t>& list = pids[c];
        QByteArray b = d;
        Put16(b, uint16_t(announce[1 + c] >= 0 ? announce[1 + c] : int(list.size())));
        for (int i = 8 * page; i < 8 * page + 8; ++i)
            Put16(b, i < int(list.size()) ? list[size_t(i)] : uint16_t(0));
        return b;
    }
    case 0x6E: { // [page | 0x80] -> [page][n][share][0 0][values]
        if (size != 1) return std::nullopt;
        const int c = (uint8_t(d[0]) & 0x80) ? 1 : 0;
        QByteArray b = d;
        b += char(1);
        Put16(b, shares[c]);
        Put16(b, 0);
        Put16(b, pidShares[c]);
        b += QByteArray(10, '\0');
        return b;
    }
    case 0x6F: // [0 or 0x80][1][PID high][PID low]
        if (size != 4) return std::nullopt;
        if (takeNotReady()) return notReadyAnswer();
        // What is to be measured is just remembered; d[1] is not looked at and the request is
        // echoed.
        measuredChannel = uint8_t(d[0]);
        measuredPid = uint16_t(uint8_t(d[2]) << 8 | uint8_t(d[3]));
        return d;
    case 0x7A: { // [0x80] -> [0x80][fill (24)][y][x]
        if (size != 1) return std::nullopt;
        QByteArray b = d;
        Put24(b, fifo);
        Put16(b, outputY);
        Put16(b, outputX);
        return b;
    }
    case 0x48: { // maximum fill, lost packets, actual fill
        if (size != 0) return std::nullopt;
        QByteArray b;
        Put24(b, maxFill);
        Put24(b, lost);
        Put24(b, fifo);
        return b;
    }
    case 0x46: {
        // These are tests for a missing value, so mode=0,0 still gets its own answer here.
        if (!mode[0] && !mode[1]) break;
        QByteArray b(14, '\0');
        b[0] = char(mode[0].value_or(0));
        b[7] = char(mode[1].value_or(0));
        return b;
    }
    default:
        break;
    }
    return classic.Answer(sub, d);
}

} // namespace headend_sim
