#pragma once
// A four-input decoder card as it hears its XML documents over command 0x05.
// Every frame is L, text, CRC-32 (big-endian); the card collects a request
// until its closing root tag, keeps the sections of a <write> and answers a
// <read> from what it keeps, piece by piece as the polls ask.
#include "tools/headend-sim/decoder_card.h"
#include "tools/headend-sim/measurement.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

namespace headend_sim {

struct XmlCardFaults {
    int badCrcCount = 0;   // this many answers carry a wrong CRC; -1 = all
    int busyCount = 0;     // this many text frames are refused (busy); -1 = all
    bool unclosed = false; // answers to a read never close
};

class XmlCard {
public:
    explicit XmlCard(uint8_t type) : type_(type) {}

    // `frame` is the request after the slot byte: text (or poll flag) and
    // CRC. Returns the answer frame in the same form.
    QByteArray Handle(const QByteArray& frame);

    // The sections kept, keyed "decoder 1", "cam_info", ... with the whole
    // element text as received.
    const std::map<QString, QByteArray>& Sections() const { return sections_; }
    void SetSection(const QString& key, const QByteArray& element) { sections_[key] = element; }
    // Whole documents received, the last one last.
    int DocumentsReceived() const { return documents_; }
    int PollsReceived() const { return polls_; }

    XmlCardFaults faults;
    Measurements measured;    // input_quality, once the description sets any
    bool ac3 = true;          // the decoder reports AC-3 sound
    DecoderCardState decoder; // services, decoder errors and CAM slots it reports

    static uint32_t Crc32(const QByteArray& bytes);

private:
    QByteArray Frame(const QByteArray& text);
    QByteArray Acknowledge(uint8_t code) { return Frame(QByteArray(1, char(code))); }
    QByteArray NextPiece(bool repeat);
    void TakeDocument(const QByteArray& document);
    QByteArray Answer(const QByteArray& element, const QString& key) const;

    uint8_t type_;
    std::map<QString, QByteArray> sections_;
    QByteArray incoming_;
    QByteArray outgoing_;
    int sent_ = 0;
    int lastPiece_ = 0;
    bool answering_ = false;
    int documents_ = 0;
    int polls_ = 0;
};

} // namespace headend_sim
