/*
 * Holds what each router input carries and answers the card's queries from it. Description lines
 * fill the `inputs` map first: a tsinput line or a service creates the entry that component and
 * gain lines then require. Query encodes that data on demand, so a change shows in the next
 * answer. OnStatusQuery is the clock: it counts polls, adds a prepared component when its time
 * comes and raises a flag per input, which a tag 65 query for that input takes back.
 */
#include "tools/headend-sim/router_card.h"
#include "tools/headend-sim/tlv_card.h"

#include <QStringList>

namespace headend_sim {
namespace {

// Takes decimal, or hex after a lower-case "0x". Empty text fails, which is how a missing option
// without a default gets rejected. `out` is written only on success.
bool Number(const QString& text, int lo, int hi, int* out) {
    bool ok = false;
    const int v = text.startsWith(QLatin1String("0x")) ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok, 10);
    if (!ok || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// "A:B,C:D" into pairs of numbers.
bool Pairs(const QString& text, QList<std::array<int, 2>>* out) {
    // A missing option arrives as empty text and means no pairs. Results are appended, so a
    // repeated line adds to the list.
    if (text.isEmpty()) return true;
    for (const QString& pair : text.split(u',')) {
        const QStringList parts = pair.split(u':');
        std::array<int, 2> v{};
        if (parts.size() != 2 || !Number(parts[0], 0, 0xFFFF, &v[0]) || !Number(parts[1], 0, 0x1FFF, &v[1]))
            return false;
        out->append(v);
    }
    return true;
}

bool IsVideo(int type) {
    return type == 0x01 || type == 0x02 || type == 0x1B || type == 0x24;
}

} // namespace

// A rate from the description wins, even a rate of 0, hence contains() and not a test of the
// value. Otherwise a PID listed as a component gets 4000 for video or 256, and any other PID 40.
int RouterInputs::RateOf(const RouterInput& in, int pid) const {
    if (in.rates.contains(pid)) return in.rates.value(pid);
    for (const RouterService& s : in.services)
        for (const RouterComponent& c : s.components)
            if (c.pid == pid) return IsVideo(c.type) ? 4000 : 256;
    return 40;
}

QByteArray RouterInputs::StreamInfo(int input, int mask) const {
    const RouterInput& in = inputs[input];
    // Only the upper four bits of the mask choose optional parts, and bit 0 is set regardless:
    // mask 0xC0 gives 0xC1, with CA and ECM lists but no service types or languages. The flags are
    // sent along, so every optional part below must depend on them.
    const int flags = 0x01 | (mask & 0xF0);
    QByteArray v;
    v += char(input);
    v += char(flags);
    v += U16(in.tsId) + U16(in.onId);
    if (flags & 0x40) {
        v += char(in.cat.size());
        for (const auto& ca : in.cat)
            v += U16(ca[0]) + U16(ca[1]);
    }
    v += char(std::min<qsizetype>(in.services.size(), 255));
    for (const RouterService& s : in.services) {
        v += U16(s.id);
        if (flags & 0x10) v += char(s.type);
        v += char(s.name.size()) + s.name;
        v += U16(s.pmt) + U16(s.pcr);
        v += char(s.components.size());
        for (const RouterComponent& c : s.components) {
            v += char(c.type);
            // A PID needs 13 bits, which leaves the top bit free for scrambling: 0x0200 becomes
            // 0x8200.
            v += U16(c.pid | (c.scrambled ? 0x8000 : 0));
            // The field is exactly four bytes, cut or filled with zeros, because no length goes
            // with it; "deu" gets one zero byte.
            if (flags & 0x20) v += c.language.leftJustified(4, '\0', true);
        }
        if (flags & 0x80) {
            v += char(s.ecms.size());
            for (const auto& ecm : s.ecms)
                v += U16(ecm[0]) + U16(ecm[1]);
        }
    }
    return v;
}

QByteArray RouterInputs::TsPids(int input) const {
    const RouterInput& in = inputs[input];
    QList<int> pids = in.pids;
    for (const auto& ca : in.cat)
        pids << ca[1];
    for (const RouterService& s : in.services) {
        pids << s.pmt;
        // A PCR PID of 0 means none was given.
        if (s.pcr && s.pcr != s.pmt) pids << s.pcr;
        for (const RouterComponent& c : s.components)
            pids << c.pid;
        for (const auto& ecm : s.ecms)
            pids << ecm[1];
    }
    QByteArray v;
    v += char(input);
    // The top bit tells that the input has dynamic remaps, which tag 138 then lists.
    v += char(in.dynamicRemaps.isEmpty() ? 0x01 : 0x81);
    // A PID shared by several services is sent once, at the place where it first came up.
    QList<int> seen;
    for (int pid : pids) {
        if (seen.contains(pid)) continue;
        seen << pid;
        v += U16(pid);
    }
    return v;
}

std::optional<QList<QByteArray>> RouterInputs::Query(uint8_t tag, const QByteArray& p,
                                                     const QByteArray& measured) {
    // The first byte is the input for every tag but 138, where it is the output. That is why 138
    // is handled before the check that the input exists.
    const int input = p.isEmpty() ? 0 : uint8_t(p[0]);
    if (tag == 138) {
        // [output][input][count][old, new ...] for every input of the output.
        if (inputs.isEmpty()) return std::nullopt;
        QList<QByteArray> values;
        for (auto it = inputs.begin(); it != inputs.end(); ++it) {
            QByteArray v;
            int count = 0;
            // A remap is output, old PID, new PID. If input 2 holds 1:0x100:0x200, a query for
            // output 1 yields the bytes 1, 2, 1 and then the two PIDs.
            for (const auto& r : it->dynamicRemaps)
                if (r[0] == input && count < 255) {
                    v += U16(r[1]) + U16(r[2]);
                    ++count;
                }
            if (count) values << QByteArray(1, char(input)) + char(it.key()) + char(count) + v;
        }
        // With no remap for this output, one value naming input 1 with count 0 stands in, so the
        // list is not empty.
        if (values.isEmpty()) values << QByteArray(1, char(input)) + char(1) + char(0);
        return values;
    }
    if (!inputs.contains(input)) return std::nullopt;
    switch (tag) {
    case 65:
        // Reading the stream information acknowledges the change: the next status query clears bit
        // 0x04 for this input. The array has five slots, indexed by input number with 0 unused, so
        // keys must stay within 1-4.
        newInformation_[size_t(input)] = false;
        return QList<QByteArray>{StreamInfo(input, p.size() > 1 ? uint8_t(p[1]) : 0xC0)};
    case 66:
        return QList<QByteArray>{TsPids(input)};
    case 68: {
        // The PIDs the last measurement start named for this input.
        QByteArray v(1, char(input));
        // The first byte of `measured` is skipped unchecked, so it must come from a start for this
        // same input. Two-byte PIDs follow, high byte first: 02 00 is PID 0x200. An odd byte at
        // the end is ignored.
        for (int k = 1; k + 1 < measured.size(); k += 2)
            v += U16(RateOf(inputs[input], (uint8_t(measured[k]) << 8 | uint8_t(measured[k + 1])) & 0x1FFF));
        return QList<QByteArray>{v};
    }
    default:
        return std::nullopt;
    }
}

void RouterInputs::OnStatusQuery(std::array<uint8_t, 16>& status) {
    ++statusQueries_;
    for (auto it = inputs.begin(); it != inputs.end(); ++it) {
        RouterInput::Gain& g = it->gain;
        // The count runs over all status queries since construction and the test is strict:
        // after=0 acts on the first query, after=2 on the third. Setting afterQueries to -1 below
        // makes the gain happen once.
        if (g.afterQueries >= 0 && statusQueries_ > g.afterQueries) {
            for (RouterService& s : it->services)
                if (s.id == g.service) s.components.append(g.component);
            g.afterQueries = -1;
            newInformation_[size_t(it.key())] = true;
        }
        // Inputs count from 1, status bytes from 0. Only bit 0x04 is touched, and it is already
        // set in the answer to the query that brought the gain.
        uint8_t& b = status[size_t(it.key() - 1)];
        b = uint8_t(newInformation_[size_t(it.key())] ? (b | 0x04) : (b & ~0x04));
    }
}

QString RouterInputs::TsInputLine(int input, const QMap<QString, QString>& o) {
    // operator[] creates the entry, and its presence is what lets component and gain lines for
    // this input through.
    RouterInput& in = inputs[input];
    if (!Number(o.value("tsid", "0"), 0, 0xFFFF, &in.tsId) ||
        !Number(o.value("onid", "0"), 0, 0xFFFF, &in.onId))
        return QStringLiteral("tsid= and onid= take numbers up to 0xFFFF");
    if (!Pairs(o.value("cat"), &in.cat)) return QStringLiteral("cat= takes CAID:EMMPID,...");
    if (o.contains("pids"))
        for (const QString& t : o.value("pids").split(u',')) {
            int pid = 0;
            if (!Number(t, 0, 0x1FFF, &pid)) return QStringLiteral("pids= takes PIDs up to 0x1FFF");
            in.pids << pid;
        }
    if (o.contains("dynremap"))
        for (const QString& triple : o.value("dynremap").split(u',')) {
            const QStringList parts = triple.split(u':');
            std::array<int, 3> r{};
            if (parts.size() != 3 || !Number(parts[0], 1, 4, &r[0]) || !Number(parts[1], 0, 0x1FFF, &r[1]) ||
                !Number(parts[2], 0, 0x1FFF, &r[2]))
                return QStringLiteral("dynremap= takes OUTPUT:OLD:NEW,...");
            in.dynamicRemaps << r;
        }
    if (o.contains("rates")) {
        for (const QString& pair : o.value("rates").split(u',')) {
            const QStringList parts = pair.split(u':');
            int pid = 0, rate = 0;
            if (parts.size() != 2 || !Number(parts[0], 0, 0x1FFF, &pid) ||
                !Number(parts[1], 0, 0xFFFF, &rate))
                return QStringLiteral("rates= takes PID:UNITS,...");
            // A later rate for the same PID replaces the earlier one, unlike the lists above,
            // which grow.
            in.rates[pid] = rate;
        }
    }
    return {};
}

void RouterInputs::AddService(int input, int id, int type, const QByteArray& name) {
    RouterInput& in = inputs[input];
    RouterService s;
    s.id = id;
    s.type = type;
    s.name = name;
    // A default PMT PID that differs per input and service: the second service of input 2 gets
    // 0x200 + 0x40 = 0x240. The size is read before the append, hence the + 1. A component line's
    // pmt= can replace it.
    s.pmt = 0x100 * input + 0x20 * int(in.services.size() + 1);
    in.services.append(s);
}

QString RouterInputs::ComponentLine(int input, int service, const QMap<QString, QString>& o, bool scrambled) {
    if (!inputs.contains(input)) return QStringLiteral("a component needs a tsinput line for its input");
    // Changes the first service with this id in place, so the service must have been added before.
    for (RouterService& s : inputs[input].services) {
        if (s.id != service) continue;
        if (o.contains("pmt") && !Number(o.value("pmt"), 0, 0x1FFF, &s.pmt))
            return QStringLiteral("pmt= takes a PID");
        if (o.contains("pcr") && !Number(o.value("pcr"), 0, 0x1FFF, &s.pcr))
            return QStringLiteral("pcr= takes a PID");
        if (!Pairs(o.value("ecm"), &s.ecms)) return QStringLiteral("ecm= takes CAID:PID,...");
        // Without type= the line sets only the PIDs and ECMs of the service, and a pid= in it is
        // not looked at.
        if (o.contains("type")) {
            RouterComponent c;
            if (!Number(o.value("type"), 0, 255, &c.type) || !Number(o.value("pid"), 0, 0x1FFF, &c.pid))
                return QStringLiteral("a component takes type= and pid=");
            // At most three letters are kept, so the fourth byte that StreamInfo sends is 0.
            c.language = o.value("lang").toLatin1().left(3);
            c.scrambled = scrambled;
            s.components.append(c);
        }
        return {};
    }
    return QStringLiteral("no service %1 at input %2").arg(service).arg(input);
}

QString RouterInputs::GainLine(int input, int service, const QMap<QString, QString>& o) {
    if (!inputs.contains(input)) return QStringLiteral("a gain line needs a tsinput line for its input");
    // Each input has one gain, so a second line overwrites the first. The service id is first
    // compared when the gain falls due in OnStatusQuery.
    RouterInput::Gain& g = inputs[input].gain;
    g.service = service;
    if (!Number(o.value("after", "0"), 0, 1000, &g.afterQueries) ||
        !Number(o.value("type"), 0, 255, &g.component.type) ||
        !Number(o.value("pid"), 0, 0x1FFF, &g.component.pid))
        return QStringLiteral("gain takes after=N type=T pid=P");
    g.component.language = o.value("lang").toLatin1().left(3);
    return {};
}

} // namespace headend_sim
