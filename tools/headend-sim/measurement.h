#pragma once
// What a card measures at its inputs, as the head-end description sets it
// ("measure" lines below a card), and the answers of the three dialects to
// the measurement requests: sub-commands 0x46/0xC6, parameter-stream items 67
// and 81, and the XML section input_quality.
//
//   measure INPUT key=value ...      INPUT 1-4 (the classic cards: 1 and 2 are
//                                    their first and second receiver)
//     status level snr ber first symbolrate tuning per per2   items 67 and 81;
//                  snr in 0.1 dB (two's complement), ber the word: mantissa in
//                  tenths (high byte) and exponent
//     value1 value2 value3 (and level per pertime for the 0x84 card) the
//                  words of sub-command 0x46/0xC6
//     fm=FLAGS,LEVEL,SNR,OFFSET,BLEND,RDS the six bytes of an FM input
//     berf=TEXT temperature=TEXT uptime=TEXT mod=TEXT sbrate=N
//     transmission=TEXT guard=TEXT  XML input_quality (snr as s_n = snr / 10)
#include <QByteArray>
#include <QMap>
#include <QString>
#include <array>
#include <optional>

namespace headend_sim {

struct Measurements {
    std::array<QMap<QString, QString>, 4> inputs;

    bool Any() const;
    bool Has(int input, const QString& key) const;
    int Number(int input, const QString& key, int fallback) const;
    QString Text(int input, const QString& key, const QString& fallback = QString()) const;
};

// Takes one measure line's input number and keys; an error text on a mistake.
std::optional<QString> SetMeasurements(Measurements& m, const QString& input,
                                       const QMap<QString, QString>& options);

// The reply data of 0x46 (both receivers) or 0xC6 (the second one).
QByteArray ClassicSignalReply(const Measurements& m, uint8_t sub);
// The values of items 67 and 81 for input 1-4.
QByteArray TlvSignalQuality(const Measurements& m, int input);
QByteArray TlvReceptionDetails(const Measurements& m, int input);
// The element <input_quality num="N"> ... </input_quality>.
QByteArray XmlInputQuality(const Measurements& m, int input);

} // namespace headend_sim
