/*
 * Turns bytes from the line into requests and sends back what the addressed device, or the fault
 * set on it, produces. Receive feeds the framer and passes each complete request to Dispatch,
 * which records it, finds the devices it addresses and picks one outcome: silence, an echo, a busy
 * or refusal status, or the device's own reply. Send puts the result out through the transmit
 * callback, at once or after the device's delay.
 */
#include "tools/headend-sim/bus.h"

#include <QTimer>

namespace headend_sim {

QString Hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

Bus::Bus(QObject* parent) : QObject(parent) {}
Bus::~Bus() = default;

void Bus::Add(std::unique_ptr<Device> device) {
    devices_.push_back(std::move(device));
}

Device* Bus::At(uint8_t address) const {
    for (const auto& d : devices_)
        if (d->address == address) return d.get();
    return nullptr;
}

void Bus::Receive(const QByteArray& bytes) {
    // The gap is measured before the timer restarts. A stale partial request is dropped here, or
    // its bytes would be joined to the new ones.
    if (framer_.HasPartial() && lastByte_.isValid() && lastByte_.elapsed() > kInterByteGapMs) framer_.Clear();
    lastByte_.start();
    framer_.Feed(bytes);
    // One chunk may complete several requests, so the framer is drained.
    while (auto request = framer_.Next())
        Dispatch(*request);
}

void Bus::Dispatch(const Request& request) {
    if (received_.size() == kKeptRequests) received_.removeFirst();
    received_.append(request.raw);
    Log(QStringLiteral("-> %1").arg(Hex(request.raw)));

    // Address 0 is answered by whatever device is alone on the bus. Two devices
    // answering at once garble each other; the line stays without an answer.
    std::vector<Device*> addressed;
    for (const auto& d : devices_)
        if (request.address == 0 || d->address == request.address) addressed.push_back(d.get());
    // When this returns true, SameAnswer has already sent the common answer.
    if (addressed.size() > 1 && SameAnswer(addressed, request)) return;
    if (addressed.size() != 1) {
        Log(addressed.empty() ? QStringLiteral("   nobody at address %1").arg(request.address)
                              : QStringLiteral("   %1 devices answer at once").arg(addressed.size()));
        return;
    }
    Device& device = *addressed.front();
    Faults& f = device.faults;
    const uint8_t from = device.address; // before a 0x11 moves it

    if (f.silent) {
        Log(QStringLiteral("   %1 %2 is silent").arg(device.Kind()).arg(from));
        return;
    }
    if (f.echoOnly) {
        Send(request.raw, f.delayMs);
        return;
    }

    QByteArray answer;
    // Busy goes before refusal, and neither reaches Handle, so the device does not act on the
    // request. A positive count runs down by one per request, while a negative one stays busy
    // until changed.
    if (f.busyCount != 0) {
        if (f.busyCount > 0) --f.busyCount;
        answer = BuildAnswer(from, request.command, f.busyStatus);
    } else if (f.refusal && (f.refusalCommand < 0 || f.refusalCommand == request.command) &&
               (f.refusalSub < 0 || (request.data.size() > 2 && uint8_t(request.data[2]) == f.refusalSub))) {
        answer = BuildAnswer(from, request.command, f.refusal);
    } else if (auto reply = device.Handle(request)) {
        answer = BuildAnswer(from, request.command, reply->status, reply->data);
    } else {
        Log(QStringLiteral("   %1 %2 does not take command 0x%3 with %4 data bytes")
                .arg(device.Kind())
                .arg(from)
                .arg(request.command, 2, 16, QLatin1Char('0'))
                .arg(request.data.size()));
        return;
    }
    if (f.badChecksum) answer[answer.size() - 1] = char(answer.back() + 1);
    // A 9-byte answer is cut to 3 + 6 / 2 = 6 bytes.
    if (f.fragments) // the header and half the rest
        answer.truncate(3 + (answer.size() - 3) / 2);
    Send(answer, f.delayMs);
}

// Devices that share an address and send the very same bytes to a common
// read (the same model asked for its code) overlay into one readable answer.
bool Bus::SameAnswer(const std::vector<Device*>& addressed, const Request& request) {
    // Every device's Handle may run here, so only these two commands get this far.
    if (request.address == 0 || (request.command != 0x40 && request.command != 0x42)) return false;
    std::optional<Reply> first;
    for (Device* d : addressed) {
        const Faults& f = d->faults;
        if (f.silent || f.echoOnly || f.badChecksum || f.fragments || f.busyCount != 0 || f.refusal ||
            f.delayMs)
            return false;
        const std::optional<Reply> reply = d->Handle(request);
        if (!reply || (first && (reply->status != first->status || reply->data != first->data))) return false;
        first = reply;
    }
    Log(QStringLiteral("   %1 devices answer alike").arg(addressed.size()));
    Send(BuildAnswer(request.address, request.command, first->status, first->data), 0);
    return true;
}

void Bus::Send(const QByteArray& bytes, int delayMs) {
    if (delayMs <= 0) {
        Log(QStringLiteral("<- %1").arg(Hex(bytes)));
        if (transmit) transmit(bytes);
        return;
    }
    // The bus is the timer's context object, so a pending answer is dropped if the bus is
    // destroyed first. The lambda holds its own copy of the bytes.
    QTimer::singleShot(delayMs, this, [this, bytes] { Send(bytes, 0); });
}

void Bus::Log(const QString& text) const {
    if (log) log(text);
}

} // namespace headend_sim
