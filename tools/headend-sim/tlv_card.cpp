/*
 * Plays a card that is read and written through CRC-protected frames. Frame checks the CRC and
 * dispatches on the control byte: 0x81 opens a read, for which Answer walks the requested items
 * through Query and Block sends the result in pieces of up to 128 bytes; 0x0C asks for the next
 * piece and 0x04 for the last one again. 0x83 and 0x03 collect a written message, which Apply
 * stores in `items`, where later reads find it. The CRC registers run on from frame to frame, so
 * order matters and 0x81 or 0x83 has to come first.
 */
#include "tools/headend-sim/tlv_card.h"

#include "tools/headend-sim/device.h"
#include "tools/headend-sim/quad_sf_card.h"
#include "tools/headend-sim/servfilter_card.h"

#include <algorithm>

namespace headend_sim {

QByteArray U16(int v) {
    QByteArray b(2, '\0');
    b[0] = char(v >> 8);
    b[1] = char(v);
    return b;
}

namespace {

constexpr int kBlock = 128;
constexpr uint8_t kBusy = 2;

// The card's CRC: polynomial 0x8005, register starting at 0, each byte shifted
// in behind the remainder (no augmenting zeros).
void Crc(uint32_t& r, const QByteArray& bytes) {
    for (char ch : bytes) {
        // The remainder sits in bits 8 to 23 and the low byte is 0 here, so OR puts the new byte
        // in without disturbing it. A first byte 0x01 ends as r = 0x100, a CRC of 0x0001.
        r |= uint8_t(ch);
        for (int i = 0; i < 8; ++i) {
            r <<= 1;
            if (r & 0x1000000) r ^= 0x1800500;
        }
    }
}

QByteArray Item(uint8_t tag, const QByteArray& value, int lengthField = -1) {
    QByteArray item(1, char(tag));
    // A given lengthField replaces the announced length while the value still goes out whole.
    // Sizes 5, 200 and 300 are written as 05, 81 C8 and 82 01 2C.
    const int n = lengthField < 0 ? int(value.size()) : lengthField;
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

// How many of an item's first value bytes tell it apart from its siblings.
int KeyBytes(uint8_t tag) {
    // Apply builds the storage key with this count and Query builds the search key with it, so
    // both must agree. With 0 a tag has a single stored item and a new write replaces it.
    if ((tag >= 129 && tag <= 136) || tag == 138) return 2;
    if (tag >= 65 && tag <= 81) return 1;
    if (tag == 137) return 1;
    return 0;
}

// Walks [tag][length][value] items, the length in the short or 0x8k form.
template <typename F> void ForEachItem(const QByteArray& items, F f) {
    int pos = 0;
    while (pos + 2 <= items.size()) {
        const uint8_t tag = uint8_t(items[pos++]);
        int length = uint8_t(items[pos++]);
        if (length & 0x80) {
            const int k = length & 0x7F;
            // At most three length bytes are taken, so `length` cannot overflow an int. A longer
            // field, or one that runs past the end, ends the walk.
            if (k > 3 || pos + k > items.size()) return;
            length = 0;
            for (int i = 0; i < k; ++i)
                length = (length << 8) | uint8_t(items[pos++]);
        }
        // The output-text item says two bytes fewer than it carries.
        const int size = tag == 78 ? length + 2 : length;
        if (pos + size > items.size()) return;
        f(tag, items.mid(pos, size));
        pos += size;
    }
}

QByteArray StreamInfo(const QList<ReceivedService>& services, int input, int tsId, int mask) {
    // The card sends what it has of the parts asked for.
    const int flags = 0x01 | (mask & 0xF0);
    QByteArray v;
    v += char(input);
    v += char(flags);
    v += U16(tsId);
    v += U16(0x0001);
    if (flags & 0x40) {
        v += char(1);
        v += U16(0x0B00) + U16(0x0020);
    }
    v += char(services.size());
    for (const ReceivedService& s : services) {
        v += U16(s.id);
        if (flags & 0x10) v += char(s.type);
        v += char(s.name.size()) + s.name;
        // A radio service (type 2) carries its audio stream alone.
        const bool radio = s.type == 2;
        v += U16(s.pmt) + U16(s.pmt + 1);
        v += char(radio ? 1 : 2);
        if (!radio) {
            // Bit 15 marks a scrambled stream; PIDs need 13 bits and leave it free. With pmt
            // 0x0110 a scrambled service gives 0x8111 here.
            v += char(0x02) + U16((s.pmt + 1) | (s.scrambled ? 0x8000 : 0));
            // Size 4 takes in the literal's closing zero, so the language fills four bytes.
            if (flags & 0x20) v += QByteArray("deu", 4);
        }
        v += char(0x04) + U16((s.pmt + 2) | (s.scrambled ? 0x8000 : 0));
        if (flags & 0x20) v += QByteArray("eng", 4);
        if (flags & 0x80) {
            v += char(s.scrambled ? 1 : 0);
            if (s.scrambled) v += U16(0x0B00) + U16(s.pmt + 5);
        }
    }
    return v;
}

QByteArray InputPids(const QList<ReceivedService>& services, int input) {
    QByteArray v;
    v += char(input);
    v += char(0x01);
    v += U16(0x0000) + U16(0x0010) + U16(0x0011);
    for (const ReceivedService& s : services)
        v += U16(s.pmt) + U16(s.pmt + 1) + U16(s.pmt + 2);
    return v;
}

} // namespace

int TlvCard::TsIdAt(int input) const {
    return streamIds.value(input, 0x0400 + input);
}

QList<ReceivedService> TlvCard::ServicesAt(int input) const {
    QList<ReceivedService> list = received.value(input);
    if (!received.contains(input)) {
        for (int k = 1; k <= 3; ++k)
            list.append({input * 0x100 + k, 1,
                         QByteArray("Service ") + char('0' + input) + '.' + char('0' + k), 0, k == 3});
    }
    // Missing PMT PIDs are spread 0x10 apart, which leaves room for the pmt + 1 to pmt + 5 that
    // StreamInfo derives. The second service at input 2 gets 0x0220.
    for (int k = 0; k < list.size(); ++k)
        if (list[k].pmt == 0) list[k].pmt = 0x100 * input + 0x10 * (k + 1);
    return list;
}

QByteArray TlvCard::ServiceList(int input) const {
    const QList<ReceivedService> services = ServicesAt(input);
    QByteArray body;
    body += char(0x01); // the list is valid
    body += U16(TsIdAt(input)) + U16(networkIds.value(input, 0x0001));
    body += char(services.size());
    for (const ReceivedService& s : services) {
        body += U16(s.id);
        body += char(s.type);
        body += char(s.name.size());
        body += s.name;
    }
    // The leading validity byte is not counted: with no services the body has 6 bytes and the
    // length says 5.
    return U16(int(body.size()) - 1) + body;
}

TlvCard::TlvCard(uint8_t type) : type_(type) {
    // Configuration bytes 0 and 1 tell the kind of inputs 1 and 2 in their low
    // nibble: 5 a cable or terrestrial receiver (its tuner mode in the high
    // nibble, 0 DVB-C), 4 an ASI input.
    const char kind = type == 0x9A || type == 0x9B ? 0x05 : type == 0x9C ? 0x04 : 0;
    if (kind) items[QByteArray(1, char(4))] = QByteArray(1, kind) + kind + QByteArray(4, '\0');
}

bool TlvCard::Speaks(uint8_t type) {
    return type == 0x6E || type == 0x6F || (type >= 0x95 && type <= 0x9C) || (type >= 0xC0 && type <= 0xC4) ||
           (type >= 0xF8 && type <= 0xFC);
}

QByteArray TlvCard::Query(uint8_t tag, const QByteArray& p) const {
    const int first = p.isEmpty() ? 0 : uint8_t(p[0]);
    // The order decides who answers: the service-filter handler, then the hostile answers, then
    // the router, and the card's own data last.
    if (IsServFilterCard(type_))
        if (const auto answer = ServFilterQuery(*this, tag, p)) return *answer;
    if (faults.hostile && (tag == 65 || tag == 68))
        return Item(tag, tag == 65 ? HostileStreamInfo(first) : HostileDataRates(first));
    if (router && tag != 2)
        if (const auto values = router->Query(tag, p, items.value(QByteArray(1, char(68)) + char(first)))) {
            QByteArray answer;
            for (const QByteArray& value : *values)
                answer += Item(tag, value);
            return answer;
        }
    switch (tag) {
    case 2: {
        std::array<uint8_t, 16> s = status;
        if (router) router->OnStatusQuery(s);
        return Item(2, QByteArray(reinterpret_cast<const char*>(s.data()), int(s.size())));
    }
    case 3:
        return Item(3, logBook);
    case 65:
        return Item(65,
                    StreamInfo(ServicesAt(first), first, TsIdAt(first), p.size() > 1 ? uint8_t(p[1]) : 0xC0));
    case 66:
        return Item(66, InputPids(ServicesAt(first), first));
    case 67:
        return Item(67, TlvSignalQuality(measured, first));
    case 68: {
        QByteArray v(1, char(first));
        const QByteArray pids = items.value(QByteArray(1, char(68)) + char(first));
        // The stored item is an input number followed by two-byte PIDs, and each full pair gets a
        // made-up rate. Five bytes hold two PIDs and yield 101 and 103.
        for (int k = 1; k + 1 < pids.size(); k += 2)
            v += U16(100 + k);
        return Item(68, v);
    }
    case 81:
        return Item(81, TlvReceptionDetails(measured, first));
    case 136: // no CAM selection running
    case 138: // no remapping in force
        return Item(tag, p.left(2) + QByteArray(tag == 136 ? 6 : 1, '\0'));
    default:
        break;
    }
    // Parameter blocks: every stored item of this tag and numbers, else the
    // empty form (only the numbers). A read without numbers (all of them 0)
    // asks for every item of the tag.
    const QByteArray numbers = p.left(KeyBytes(tag));
    // Also true when the tag has no key bytes, since 0 equals 0; the key is then the tag alone.
    const bool every = numbers.count('\0') == numbers.size();
    const QByteArray key = QByteArray(1, char(tag)) + (every ? QByteArray() : numbers);
    QByteArray answer;
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it.key().startsWith(key)) // the output-text item keeps its short length field
            answer += Item(tag, it.value(), tag == 78 ? int(it.value().size()) - 2 : -1);
    return answer.isEmpty() ? Item(tag, p.left(KeyBytes(tag))) : answer;
}

QByteArray TlvCard::Answer(const QByteArray& request) const {
    QByteArray items;
    ForEachItem(request.mid(4), [&](uint8_t tag, const QByteArray& value) { items += Query(tag, value); });
    QByteArray message(1, request.isEmpty() ? '\0' : request[0]);
    const int length = faults.endless ? 0xFFFFFF : int(items.size());
    message += char(length >> 16);
    message += char(length >> 8);
    message += char(length);
    return message + items;
}

void TlvCard::Apply(const QByteArray& message) {
    const uint8_t type = uint8_t(message[0]);
    if (type == 3) lastParameterMessage = message;
    ForEachItem(message.mid(4), [&](uint8_t tag, const QByteArray& value) {
        if (type == 6) {
            if (tag == 5) ++resets;
            if (tag == 6 && !value.isEmpty()) configurationMode = uint8_t(value[0]);
            return;
        }
        if (type == 2 && tag == 3) {
            logBook.clear();
            return;
        }
        if (tag == 8 || tag == 9) return; // acted upon, not kept
        if (IsServFilterCard(type_) && ServFilterApply(*this, tag, value)) return;
        if (tag == 76 && value.size() > 45) return;
        items[QByteArray(1, char(tag)) + value.left(KeyBytes(tag))] = value;
    });
}

QByteArray TlvCard::Block(uint8_t card, bool repeat) {
    if (repeat) {
        // Going back to the register and position from before the last block makes the repeat
        // carry the same bytes and CRC.
        tx_ = txBlockStart_;
        sent_ -= lastBlockSize_;
    }
    txBlockStart_ = tx_;
    int n = std::min<int>(kBlock, int(outgoing_.size()) - sent_);
    QByteArray payload = outgoing_.mid(sent_, n);
    if (faults.endless) {
        payload = payload.leftJustified(kBlock, '\0');
        n = kBlock;
    }
    sent_ += n;
    lastBlockSize_ = n;
    QByteArray frame;
    // The CRC covers a length byte (control, payload and two CRC bytes, so 131 for a full block)
    // that is not sent; the card number takes its place in the answer.
    frame += char(n + 3);
    frame += char(0x01);
    frame += payload;
    Crc(tx_, frame);
    QByteArray data(1, char(card));
    data += frame.mid(1);
    data += U16(int((tx_ >> 8) & 0xFFFF));
    return data;
}

std::optional<Reply> TlvCard::Frame(const QByteArray& data) {
    if (data.size() < 4) return std::nullopt;
    const uint8_t card = uint8_t(data[0]);
    const uint8_t control = uint8_t(data[1]);
    const QByteArray body = data.mid(2, data.size() - 4);
    const int crc = (uint8_t(data[data.size() - 2]) << 8) | uint8_t(data[data.size() - 1]);

    const bool first = control == 0x81 || control == 0x83;
    if (first) rx_ = 0;
    // The length byte is not part of `data`, so it is rebuilt from the body size, counted the way
    // Block counts it.
    QByteArray checked(1, char(body.size() + 3));
    checked += char(control);
    checked += body;
    Crc(rx_, checked);
    if (int((rx_ >> 8) & 0xFFFF) != crc) return std::nullopt; // a damaged frame is not answered
    // Tested after the CRC and before the switch, so a damaged frame gets silence and a busy one
    // has no effect on the items or the pending answer.
    if (faults.busy != 0) {
        if (faults.busy > 0) --faults.busy;
        return Reply{kBusy, {}};
    }

    QByteArray answer;
    switch (control) {
    case 0x81:
        outgoing_ = Answer(body);
        sent_ = 0;
        tx_ = 0;
        answer = Block(card, false);
        break;
    case 0x0C:
    case 0x04:
        answer = Block(card, control == 0x04);
        if (faults.badCrc != 0) {
            if (faults.badCrc > 0) --faults.badCrc;
            answer[answer.size() - 1] = char(answer[answer.size() - 1] ^ 0x5A);
        }
        break;
    case 0x83:
    case 0x03: {
        if (first) incoming_.clear();
        incoming_ += body;
        if (incoming_.size() >= 4) {
            const int length =
                (uint8_t(incoming_[1]) << 16) | (uint8_t(incoming_[2]) << 8) | uint8_t(incoming_[3]);
            // Bytes 1 to 3 give the length without the four head bytes: 00 01 2C waits for 304
            // bytes, however many frames they take.
            if (incoming_.size() >= length + 4) Apply(incoming_.left(length + 4));
        }
        if (first) tx_ = 0;
        QByteArray frame(1, char(3));
        frame += char(control);
        // The acknowledgement's CRC comes from a fresh register over 3 and the control byte; it is
        // not carried on in tx_.
        uint32_t r = 0;
        Crc(r, frame);
        answer = QByteArray(1, char(card)) + char(control) + U16(int((r >> 8) & 0xFFFF));
        break;
    }
    default:
        return std::nullopt;
    }
    return Reply{0, answer};
}

} // namespace headend_sim
