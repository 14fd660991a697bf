#include "tools/headend-sim/modem.h"

namespace headend_sim {

HayesModem::HayesModem(const ModemSettings& settings, QObject* parent)
    : QObject(parent), settings(settings), guard_(this) {
    guard_.setSingleShot(true);
    connect(&guard_, &QTimer::timeout, this, &HayesModem::OnGuardTimeout);
}

void HayesModem::FromLine(const QByteArray& bytes) {
    if (settings.silent) return;
    if (!online_) {
        // The echo of what came in one go leaves before the results it
        // triggers, so a CR LF pair is echoed whole.
        if (echo_ && toLine) toLine(bytes);
        for (int i = 0; i < bytes.size(); ++i) {
            CommandByte(bytes[i]);
            if (online_) // what followed the dial came while dialling and is lost
                break;
        }
        return;
    }
    // Online: '+' after a quiet guard time may start the escape; anything
    // that follows the pluses too soon makes them data again.
    QByteArray data;
    for (char c : bytes) {
        if (pluses_ > 0 && c == '+' && pluses_ < 3) {
            ++pluses_;
            continue;
        }
        if (pluses_ > 0) {
            data += QByteArray(pluses_, '+');
            pluses_ = 0;
            guard_.stop();
        }
        if (c == '+' && data.isEmpty() && lastOnlineByte_.elapsed() >= settings.guardMs) {
            pluses_ = 1;
            continue;
        }
        data += c;
    }
    lastOnlineByte_.start();
    PassToBus(data);
    if (pluses_ > 0) guard_.start(settings.guardMs);
}

void HayesModem::OnGuardTimeout() {
    if (pluses_ == 3) {
        pluses_ = 0;
        online_ = false;
        Result("OK");
        return;
    }
    PassToBus(QByteArray(pluses_, '+'));
    pluses_ = 0;
}

void HayesModem::PassToBus(const QByteArray& bytes) {
    if (!bytes.isEmpty() && toBus) toBus(bytes);
}

void HayesModem::FromBus(const QByteArray& bytes) {
    if (online_ && toLine) toLine(bytes);
}

void HayesModem::CommandByte(char c) {
    if (c == '\r') {
        const QByteArray line = line_;
        line_.clear();
        Execute(line);
    } else if (c == '\b') {
        line_.chop(1);
    } else if (c != '\n' && line_.size() < 80) {
        line_ += c;
    }
}

namespace {
// The digit after a command letter, 0 when none follows.
int Digit(const QByteArray& s, int& i) {
    int value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        value = value * 10 + (s[i++] - '0');
    return value;
}

bool IsDialCharacter(char c) {
    return (c >= '0' && c <= '9') || QByteArray("*#+,WPT ").contains(c);
}
} // namespace

void HayesModem::Execute(const QByteArray& rawLine) {
    // Whatever stands before "AT" (a "+++" sent in command mode, say) is noise.
    const QByteArray upper = rawLine.toUpper();
    const int at = upper.indexOf("AT");
    if (at < 0) return;
    const QByteArray s = upper.mid(at + 2);
    for (int i = 0; i < s.size();) {
        const char c = s[i++];
        switch (c) {
        case ' ':
            break;
        case 'E':
            echo_ = Digit(s, i) != 0;
            break;
        case 'Q':
            quiet_ = Digit(s, i) != 0;
            break;
        case 'X': // result-code set: all sets report CONNECT and NO CARRIER alike here
            Digit(s, i);
            break;
        case 'Z':
            echo_ = true;
            quiet_ = false;
            break;
        case 'H':
            if (Digit(s, i) != 0) return Result("ERROR");
            connected_ = false;
            break;
        case 'O':
            if (!connected_) return Result("NO CARRIER");
            online_ = true;
            lastOnlineByte_.start();
            return Result("CONNECT 19200");
        case 'S': { // Sn=v: the registers change nothing that is simulated
            Digit(s, i);
            if (i >= s.size() || s[i] != '=') return Result("ERROR");
            ++i;
            Digit(s, i);
            break;
        }
        case '&': {
            const char what = i < s.size() ? s[i++] : '\0';
            if (what == 'F') {
                echo_ = true;
                quiet_ = false;
            } else if (what != 'W' && what != 'D') { // store profile, DTR handling
                return Result("ERROR");
            }
            Digit(s, i);
            break;
        }
        case 'D': {
            if (connected_) return Result("ERROR");
            QByteArray dialled;
            for (; i < s.size(); ++i) {
                if (!IsDialCharacter(s[i])) return Result("ERROR");
                if (s[i] >= '0' && s[i] <= '9') dialled += s[i];
            }
            if (settings.busy) return Result("BUSY");
            if (!settings.number.isEmpty() && dialled != settings.number) return Result("NO CARRIER");
            connected_ = true;
            online_ = true;
            lastOnlineByte_.start();
            return Result("CONNECT 19200");
        }
        default:
            return Result("ERROR");
        }
    }
    Result("OK");
}

void HayesModem::DropCall() {
    if (!connected_) return;
    connected_ = false;
    online_ = false;
    pluses_ = 0;
    Result("NO CARRIER");
}

void HayesModem::Result(const QByteArray& text) {
    if (quiet_ || !toLine) return;
    const QByteArray bytes = "\r\n" + text + "\r\n";
    if (settings.delayMs <= 0) {
        toLine(bytes);
        return;
    }
    QTimer::singleShot(settings.delayMs, this, [this, bytes] {
        if (toLine) toLine(bytes);
    });
}

} // namespace headend_sim
