/*
 * Keeps the measured values of four inputs as text and builds the measurement replies from them.
 * SetMeasurements checks keys and number syntax when a line is taken; the reply functions convert
 * later, through Number and Text, and put a default where a key was not set. An input without any
 * values therefore still gets a complete reply. Binary words go out high byte first.
 */
#include "tools/headend-sim/measurement.h"

#include <QStringList>

namespace headend_sim {
namespace {

const QStringList kNumberKeys = {"status", "level", "snr",    "ber",    "first",  "symbolrate", "tuning",
                                 "per",    "per2",  "value1", "value2", "value3", "pertime",    "sbrate"};
const QStringList kTextKeys = {"fm", "berf", "temperature", "uptime", "mod", "transmission", "guard"};

// Takes decimal or 0x numbers. The sign is removed before the prefix is looked for, so "-0x10"
// gives -16. Text that is no number returns false and leaves 0 in `value`.
bool ParseNumber(const QString& text, long long* value) {
    bool ok = false;
    const bool negative = text.startsWith(u'-');
    const QString digits = negative ? text.mid(1) : text;
    const long long v = digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                            ? digits.mid(2).toLongLong(&ok, 16)
                            : digits.toLongLong(&ok, 10);
    *value = negative ? -v : v;
    return ok;
}

// Only the low 16 bits are sent, which makes negative values two's complement: -5 becomes FF FB.
void U16(QByteArray& out, int v) {
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}
void U32(QByteArray& out, long long v) {
    U16(out, int((v >> 16) & 0xFFFF));
    U16(out, int(v & 0xFFFF));
}

// status and three words of one receiver (input 1 or 2).
QByteArray Receiver(const Measurements& m, int input) {
    QByteArray r;
    r += char(m.Number(input, "status", 0));
    U16(r, m.Number(input, "value1", 0));
    U16(r, m.Number(input, "value2", 0));
    U16(r, m.Number(input, "value3", 0));
    return r;
}

} // namespace

bool Measurements::Any() const {
    for (const auto& i : inputs)
        if (!i.isEmpty()) return true;
    return false;
}

bool Measurements::Has(int input, const QString& key) const {
    // The range test comes first because it guards the array index; other inputs simply count as
    // having no keys.
    return input >= 1 && input <= 4 && inputs[size_t(input - 1)].contains(key);
}

int Measurements::Number(int input, const QString& key, int fallback) const {
    if (!Has(input, key)) return fallback;
    long long v = 0;
    return ParseNumber(inputs[size_t(input - 1)].value(key), &v) ? int(v) : fallback;
}

QString Measurements::Text(int input, const QString& key, const QString& fallback) const {
    return Has(input, key) ? inputs[size_t(input - 1)].value(key) : fallback;
}

// Stops at the first mistake, in key order rather than the order of the line, and keys already
// passed stay stored. A second line for the same input replaces only the keys it repeats.
std::optional<QString> SetMeasurements(Measurements& m, const QString& input,
                                       const QMap<QString, QString>& options) {
    bool ok = false;
    const int n = input.toInt(&ok);
    if (!ok || n < 1 || n > 4) return QStringLiteral("measure needs an input from 1 to 4");
    for (auto it = options.begin(); it != options.end(); ++it) {
        long long v = 0;
        if (kNumberKeys.contains(it.key())) {
            if (!ParseNumber(it.value(), &v))
                return QStringLiteral("measure %1= takes a number, not \"%2\"").arg(it.key(), it.value());
        } else if (it.key() == "fm") {
            // Only the count is checked here; a byte that is no number is sent as 0.
            if (it.value().split(u',').size() != 6) return QStringLiteral("fm= takes six bytes");
        } else if (!kTextKeys.contains(it.key())) {
            return QStringLiteral("measure takes no %1=").arg(it.key());
        }
        m.inputs[size_t(n - 1)].insert(it.key(), it.value());
    }
    return std::nullopt;
}

QByteArray ClassicSignalReply(const Measurements& m, uint8_t sub) {
    // One FM input is enough to select this form, for 0x46 and 0xC6 alike: 24 bytes, six per
    // input, with zeros for inputs that have no fm=.
    if (m.Has(1, "fm") || m.Has(2, "fm") || m.Has(3, "fm") || m.Has(4, "fm")) {
        QByteArray reply;
        for (int input = 1; input <= 4; ++input) {
            const QStringList bytes = m.Text(input, "fm", "0,0,0,0,0,0").split(u',');
            for (const QString& b : bytes) {
                long long v = 0;
                ParseNumber(b, &v);
                reply += char(v & 0xFF);
            }
        }
        return reply;
    }
    if (sub == 0xC6) return Receiver(m, 2);
    QByteArray reply = Receiver(m, 1);
    // Any of these keys on input 1 replaces the second receiver by the longer tail: 18 bytes
    // instead of 14.
    if (m.Has(1, "level") || m.Has(1, "per") || m.Has(1, "pertime")) {
        // The transport-stream card adds level, packet errors and their time.
        U16(reply, m.Number(1, "level", 0));
        U32(reply, m.Number(1, "per", 0));
        U32(reply, m.Number(1, "pertime", 0));
        return reply + QByteArray(1, '\0');
    }
    return reply + Receiver(m, 2);
}

QByteArray TlvSignalQuality(const Measurements& m, int input) {
    QByteArray v;
    v += char(input);
    v += char(m.Number(input, "first", 0x11));
    v += char(m.Number(input, "status", 0x01 | (9 << 2))); // DVB-S2, MODCOD 9
    v += char(m.Number(input, "level", 62));
    U16(v, m.Number(input, "snr", 123));
    // The default word reads as mantissa 0x15 = 21 tenths, so 2.1, with exponent 5; the S/N
    // default above it is 12.3 dB.
    U16(v, m.Number(input, "ber", 0x1505));
    return v;
}

// Shares the keys "first" and "status" with TlvSignalQuality, so setting one changes both replies,
// while the defaults for "status" differ. The value is 16 bytes long, the last six zero.
QByteArray TlvReceptionDetails(const Measurements& m, int input) {
    QByteArray v;
    v += char(input);
    v += char(m.Number(input, "first", 0x11));
    v += char(m.Number(input, "status", 0x00));
    U16(v, m.Number(input, "symbolrate", 6900));
    v += char(m.Number(input, "tuning", 0x30));
    U16(v, m.Number(input, "per", 7));
    U16(v, m.Number(input, "per2", 2));
    return v + QByteArray(6, '\0');
}

QByteArray XmlInputQuality(const Measurements& m, int input) {
    QByteArray e = "<input_quality num=\"" + QByteArray::number(input) + "\">\n";
    auto add = [&](const char* tag, const QString& value) {
        // An empty value leaves its element out, which is how mod, transmission and guard_iv stay
        // absent until they are set.
        if (!value.isEmpty()) e += QByteArray("<") + tag + ">" + value.toUtf8() + "</" + tag + ">\n";
    };
    add("status", QString::number(m.Number(input, "status", 0)));
    add("s_n", QString::number(m.Number(input, "snr", 0) / 10.0, 'f', 1));
    add("ber", m.Text(input, "berf", QStringLiteral("1.0E-11")));
    add("temperature", m.Text(input, "temperature", QStringLiteral("41.5")));
    add("up_time", m.Text(input, "uptime", QStringLiteral("3d 04:05")));
    // These have no default, so the element appears only when the key was given, even if its value
    // is 0.
    if (m.Has(input, "level")) add("level", QString::number(m.Number(input, "level", 0)));
    if (m.Has(input, "per")) add("per", QString::number(m.Number(input, "per", 0)));
    if (m.Has(input, "sbrate")) add("sb_rate", QString::number(m.Number(input, "sbrate", 0)));
    add("mod", m.Text(input, "mod"));
    add("transmission", m.Text(input, "transmission"));
    add("guard_iv", m.Text(input, "guard"));
    return e + "</input_quality>";
}

} // namespace headend_sim
