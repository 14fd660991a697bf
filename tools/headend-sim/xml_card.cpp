/*
 * Plays the card's side of a framed XML exchange. Handle checks a frame's CRC and then either
 * serves a poll or adds the text to incoming_. Once the closing root tag has arrived, a write
 * fills sections_, while another root gets an answer built in outgoing_. NextPiece hands that
 * answer out, with sent_ and lastPiece_ as the position that a poll moves on or steps back. Every
 * reply goes through Frame, so the CRC fault reaches acknowledgements as well.
 */
#include "tools/headend-sim/xml_card.h"

#include <QList>
#include <vector>

namespace headend_sim {

namespace {

constexpr int kPiece = 128;

struct Element {
    QString key;
    QByteArray text;
};

// The elements directly below the root element, found by their tags.
std::vector<Element> TopElements(const QByteArray& doc, QByteArray* rootName) {
    // depth is 0 outside the root and 1 directly inside it. start is the offset of the top element
    // still open, or -1, so tags nested deeper change nothing but depth.
    std::vector<Element> found;
    int depth = 0;
    int start = -1;
    QString key;
    for (int i = doc.indexOf('<'); i >= 0; i = doc.indexOf('<', i + 1)) {
        const int end = doc.indexOf('>', i);
        if (end < 0) break;
        const QByteArray tag = doc.mid(i + 1, end - i - 1);
        if (tag.startsWith('?') || tag.startsWith('!')) continue;
        const bool closing = tag.startsWith('/');
        const bool empty = tag.endsWith('/');
        if (closing) {
            --depth;
            if (depth == 1 && start >= 0) {
                found.push_back({key, doc.mid(start, end + 1 - start)});
                start = -1;
            }
            continue;
        }
        if (depth == 0 && rootName) *rootName = tag.split(' ').first();
        if (depth == 1) {
            const QList<QByteArray> parts = tag.split(' ');
            key = QString::fromLatin1(parts.first());
            // The number keeps sections of the same tag apart: decoder num="1" gives the key
            // "decoder 1".
            const int num = tag.indexOf("num=\"");
            if (num >= 0)
                key += ' ' + QString::fromLatin1(tag.mid(num + 5, tag.indexOf('"', num + 5) - num - 5));
            start = i;
            if (empty) {
                found.push_back({key, doc.mid(start, end + 1 - start)});
                start = -1;
                continue;
            }
        }
        if (!empty) ++depth;
    }
    return found;
}

} // namespace

// The reflected CRC-32 with inverted start and end values: "123456789" gives 0xCBF43926, and empty
// input gives 0.
uint32_t XmlCard::Crc32(const QByteArray& bytes) {
    // Bit by bit, as the card's firmware does it.
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

QByteArray XmlCard::Frame(const QByteArray& text) {
    uint32_t crc = Crc32(text);
    // A negative count is never decremented, so -1 spoils every frame.
    if (faults.badCrcCount != 0) {
        crc ^= 1;
        if (faults.badCrcCount > 0) --faults.badCrcCount;
    }
    QByteArray frame = text;
    for (int shift = 24; shift >= 0; shift -= 8)
        frame += char(crc >> shift);
    return frame;
}

QByteArray XmlCard::NextPiece(bool repeat) {
    // The filler is 6 + 114 + 8 = 128 bytes, exactly one piece, so an unclosed answer never runs
    // dry.
    if (faults.unclosed && sent_ >= outgoing_.size())
        outgoing_ += "<more>" + QByteArray(114, '.') + "</more>\n";
    if (repeat) {
        // Stepping back by the last length cuts the same piece again.
        sent_ -= lastPiece_;
    }
    lastPiece_ = int(std::min<qsizetype>(kPiece, outgoing_.size() - sent_));
    const QByteArray piece = outgoing_.mid(sent_, lastPiece_);
    sent_ += lastPiece_;
    // lastPiece_ outlives the end of the answer so that its last piece can still be repeated. An
    // answer of 300 bytes goes out as 128, 128 and 44; after that poll 0 gets an empty frame and
    // poll 1 the 44 bytes again.
    if (!faults.unclosed && sent_ >= outgoing_.size()) answering_ = false;
    return Frame(piece);
}

QByteArray XmlCard::Handle(const QByteArray& frame) {
    if (frame.size() < 5) return Acknowledge(1);
    const QByteArray text = frame.left(frame.size() - 4);
    uint32_t crc = 0;
    for (int i = frame.size() - 4; i < frame.size(); ++i)
        crc = crc << 8 | uint8_t(frame[i]);
    if (crc != Crc32(text)) return Acknowledge(1);

    if (text.size() == 1 && (answering_ || lastPiece_ > 0) && (text[0] == 0 || text[0] == 1)) {
        ++polls_;
        if (!answering_ && text[0] == 0) return Frame(QByteArray()); // nothing more to say
        return NextPiece(text[0] == 1);
    }
    // Refusing comes before any state changes, so the sender can repeat the same frame. Polls were
    // served above and are never refused.
    if (faults.busyCount != 0) {
        if (faults.busyCount > 0) --faults.busyCount;
        return Acknowledge(2);
    }
    answering_ = false;
    // With both values reset, a single byte 0 or 1 no longer counts as a poll until a new answer
    // starts.
    lastPiece_ = 0;
    if (text.startsWith("<?xml")) incoming_.clear(); // a new document begins
    incoming_ += text;
    if (incoming_.size() > 64000) incoming_.clear(); // a card's buffer is not endless
    QByteArray root;
    TopElements(incoming_, &root);
    // Code 0 also acknowledges a part of a document; the next frame is appended to it.
    if (root.isEmpty() || !incoming_.contains("</" + root + ">")) return Acknowledge(0);

    const QByteArray document = incoming_;
    incoming_.clear();
    ++documents_;
    if (root == "write") {
        TakeDocument(document);
        return Acknowledge(0);
    }
    outgoing_ = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<read>\n";
    for (const Element& e : TopElements(document, nullptr))
        outgoing_ += Answer(e.text, e.key);
    if (!faults.unclosed) outgoing_ += "</read>\n";
    sent_ = 0;
    answering_ = true;
    return NextPiece(false);
}

void XmlCard::TakeDocument(const QByteArray& document) {
    // A section replaces the one kept under its key; sections the document does not name stay as
    // they were.
    for (const Element& e : TopElements(document, nullptr))
        sections_[e.key] = e.text;
}

// The first source that knows the key wins: hardware data from the card type, measurements, the
// decoder state, then the kept section. Type 0xCC, for example, reports dvb_ct2 with a CI, 0xCA
// dvb_s2 with a CI.
QByteArray XmlCard::Answer(const QByteArray& element, const QString& key) const {
    if (key == QLatin1String("hardware_info")) {
        const bool cableTerrestrial = type_ == 0xCC || type_ == 0xCD;
        const bool ci = type_ >= 0xCA && type_ <= 0xCD;
        return QByteArray("<hardware_info>\n<tuner_type>") + (cableTerrestrial ? "dvb_ct2" : "dvb_s2") +
               "</tuner_type>\n<ci_interface>" + (ci ? "yes" : "no") + "</ci_interface>\n<decoder>" +
               (ac3 ? "h61_ac3" : "h61") + "</decoder>\n</hardware_info>\n";
    }
    if (key.startsWith(QLatin1String("input_quality ")) && measured.Any())
        return XmlInputQuality(measured, key.mid(14).toInt()) + '\n';
    if (const auto reported = decoder.Answer(key)) return *reported;
    const auto kept = sections_.find(key);
    if (kept != sections_.end()) return kept->second + '\n';
    return element + '\n'; // nothing kept: the empty section
}

} // namespace headend_sim
