#include "tools/headend-sim/configured_state.h"

#include "tools/headend-sim/analog_card.h"
#include "tools/headend-sim/decoder_card.h"
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/qpsk_pal_card.h"
#include "tools/headend-sim/router_card.h"
#include "tools/headend-sim/servfilter_card.h"
#include "tools/headend-sim/tlv_card.h"

#include <QStringList>
#include <cmath>

namespace headend_sim {
namespace {

QByteArray U32(uint32_t v) {
    return U16(int(v >> 16)) + U16(int(v & 0xFFFF));
}

uint8_t Bcd(int v) {
    return uint8_t((v / 10) << 4 | v % 10);
}

void PutItem(TlvCard& tlv, uint8_t tag, const QByteArray& value, int keyBytes) {
    tlv.items[QByteArray(1, char(tag)) + value.left(keyBytes)] = value;
}

// Frequencies in MHz with one decimal, 47.0 to 999.9, as tenths.
bool Frequencies(const QString& value, QList<int>* tenths, QString* error) {
    for (const QString& f : value.split(u',')) {
        bool ok = false;
        const double mhz = f.toDouble(&ok);
        const int t = int(std::lround(mhz * 10));
        if (!ok || t < 470 || t > 9999 || std::abs(mhz * 10 - t) > 1e-6) {
            *error = QStringLiteral("\"%1\" is no output frequency from 47.0 to 999.9 MHz").arg(f);
            return false;
        }
        tenths->append(t);
    }
    return true;
}

// The four-input service filters with four QAM outputs (3 and 4 outside the card image).
bool FourOutputFilter(uint8_t type) {
    return (type >= 0x95 && type <= 0x97) || type == 0xC0 || type == 0xC3;
}

bool IsDecoderCard(const Card& card) {
    return card.xml != nullptr;
}

// The cable/terrestrial variants of the four-input decoder cards.
bool IsTerrestrialDecoder(uint8_t type) {
    return type == 0xCC || type == 0xCD;
}

int DecoderOutputs(uint8_t type) {
    return type >= 0xCA && type <= 0xCD ? 2 : 4;
}

// The modulator section a decoder card answers for output `n` (1-4).
QByteArray ModulatorSection(int n, int tenths) {
    return QStringLiteral("<modulator num=\"%1\">\n"
                          "<rf_on>on</rf_on>\n"
                          "<audio1_modulation>0</audio1_modulation>\n"
                          "<audio1_carrier_frequency>5.5000000</audio1_carrier_frequency>\n"
                          "<audio1_carrier_level>-13.0</audio1_carrier_level>\n"
                          "<audio1_deviation>0.0</audio1_deviation>\n"
                          "<audio2_modulation>0</audio2_modulation>\n"
                          "<audio2_carrier_frequency>5.7421875</audio2_carrier_frequency>\n"
                          "<audio2_carrier_level>-20.0</audio2_carrier_level>\n"
                          "<audio2_deviation>0.0</audio2_deviation>\n"
                          "<audio_dual_mode>normal</audio_dual_mode>\n"
                          "<picture_carrier_frequency>%2.%3500000</picture_carrier_frequency>\n"
                          "<picture_carrier_level>0.0</picture_carrier_level>\n"
                          "<rf_filter>on</rf_filter>\n"
                          "<modulation>on</modulation>\n"
                          "</modulator>")
        .arg(n)
        .arg(tenths / 10)
        .arg(tenths % 10)
        .toLatin1();
}

// The input tuning of channel A (c = 0) or B in the card image of read card:
// the SAT IF in MHz (parameters 2-3, or 15-16) and the symbol rate in
// 10 kS/s (parameters 5-6, or 18-19), as BCD pairs, low pair first.
void PutTuning(Card& card, int c, int ifMhz, int rate10k) {
    const int frequencyAt = c == 0 ? 2 : 15;
    const int rateAt = c == 0 ? 5 : 18;
    card.parameters[size_t(frequencyAt)] = Bcd(ifMhz % 100);
    card.parameters[size_t(frequencyAt + 1)] = Bcd(ifMhz / 100);
    card.parameters[size_t(rateAt)] = Bcd(rate10k % 100);
    card.parameters[size_t(rateAt + 1)] = Bcd(rate10k / 100);
}

// The tuning PutTuning left on channel c, if any.
void TunedTo(const Card& card, int c, int* ifMhz, int* rate10k) {
    const auto value = [&](int at) {
        const auto digits = [](uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); };
        return digits(uint8_t(card.parameters[size_t(at + 1)])) * 100 +
               digits(uint8_t(card.parameters[size_t(at)]));
    };
    const int frequency = value(c == 0 ? 2 : 15);
    if (frequency == 0) return;
    *ifMhz = frequency;
    *rate10k = value(c == 0 ? 5 : 18);
}

// The SAT IF (MHz) of the analog satellite cards, on channel A and B.
QString ConfigureAnalogTuning(Card& card, const QString& value) {
    const QStringList channels = value.split(u',');
    const bool twin = card.type >= 0x50;
    if (channels.size() > (twin ? 2 : 1))
        return QStringLiteral("tuning= takes the SAT IF of channel A, and of B on twin cards");
    for (int c = 0; c < int(channels.size()); ++c) {
        bool ok = false;
        const int ifMhz = channels[c].toInt(&ok);
        if (!ok || ifMhz < 950 || ifMhz > 2999)
            return QStringLiteral("tuning= takes the SAT IF (950-2999 MHz) on analog cards: %1")
                .arg(channels[c]);
        const int at = c == 0 ? 2 : 15;
        card.parameters[size_t(at)] = Bcd(ifMhz % 100);
        card.parameters[size_t(at + 1)] = Bcd(ifMhz / 100);
    }
    return {};
}

// The network-information answer (sub-command 0x42) as a card keeps it:
// channels not reported yet say "no signal".
QByteArray& NetworkIds(Card& card) {
    QByteArray& ids = card.classic.networkIds;
    if (ids.size() != 20) {
        ids = QByteArray(20, '\0');
        for (int channel = 0; channel < 4; ++channel)
            ids[5 * channel + 4] = 0x02;
    }
    return ids;
}

// Channel c (0-3) receives the stream TS-ID `ts`, ON-ID `on`: valid.
void PutNetworkIds(Card& card, int c, uint16_t ts, uint16_t on) {
    QByteArray& ids = NetworkIds(card);
    ids.replace(5 * c, 5, U16(ts) + U16(on) + char(0x01));
}

// The twin QAM cards whose channel B follows channel A on a channel grid keep
// the grid in bits 0-1 of channel A's output parameters, as their dialog
// stores it: B 2, 4 or 6 MHz above A gives 0, 1 or 2, any other spacing (or
// no channel B) 3.
int ClassicQamGridIndex(uint8_t t, const QList<int>& tenths) {
    const bool grid = t == 0x71 || (t >= 0x78 && t <= 0x7C) || (t >= 0x90 && t <= 0x94) || t == 0xD0 ||
                      t == 0xF2 || t == 0xF5 || t == 0xF6;
    if (!grid) return 0;
    const int spacing = tenths.size() < 2 ? 0 : tenths[1] - tenths[0];
    return spacing == 20 ? 0 : spacing == 40 ? 1 : spacing == 60 ? 2 : 3;
}

// TSID:ONID in hexadecimal, both 16-bit.
bool IdPair(const QString& text, uint16_t* ts, uint16_t* on) {
    const QStringList ids = text.split(u':');
    bool okTs = false, okOn = ids.size() == 2;
    const uint t = ids[0].toUInt(&okTs, 16);
    const uint o = okOn ? ids[1].toUInt(&okOn, 16) : 0;
    if (!okTs || !okOn || t > 0xFFFF || o > 0xFFFF) return false;
    *ts = uint16_t(t);
    *on = uint16_t(o);
    return true;
}

} // namespace

// The satellite inputs of a four-input service-filter card (0 for other cards).
static int FourInputSatInputs(const Card& card) {
    if (!card.tlv) return 0;
    const uint8_t t = card.type;
    if ((t >= 0x95 && t <= 0x97) || (t >= 0xC0 && t <= 0xC3 && t != 0xC1 && t != 0xC2)) return 4;
    return t == 0x98 || t == 0x99 ? 2 : 0;
}

QString ConfigureAsiInputs(Card& card, const QString& value) {
    if (!card.tlv || card.type != 0x9C)
        return QStringLiteral("asi= belongs to the four-input service filter 0x9C");
    for (const QString& number : value.split(u',')) {
        bool ok = false;
        const int d = number.toInt(&ok);
        if (!ok || d < 1 || d > 2) return QStringLiteral("asi= takes the inputs 1 and 2");
        // [d][TS-ID][ON-ID][settings: switched on]
        PutItem(*card.tlv, 75, QByteArray(1, char(d)) + U16(0) + U16(0) + U16(0x01), 1);
    }
    return {};
}

QString ConfigureStreamIds(Card& card, const QString& value) {
    if (!card.tlv || card.tlv->router)
        return QStringLiteral("tsids= belongs to parameter-stream cards without tsinput lines");
    const QStringList ids = value.split(u',');
    if (ids.size() > 4) return QStringLiteral("tsids= takes the TS-IDs of inputs 1 to 4");
    for (int d = 0; d < ids.size(); ++d) {
        bool ok = false;
        const uint id = ids[d].toUInt(&ok, 16);
        if (!ok || id > 0xFFFF) return QStringLiteral("tsids= takes hexadecimal TS-IDs");
        card.tlv->streamIds[d + 1] = int(id);
    }
    return {};
}

QString ConfigureTuning(Card& card, const QString& value) {
    // The analog satellite cards keep sound carriers where the symbol rate stands.
    if (HasSatelliteInput(card.type)) return ConfigureAnalogTuning(card, value);
    if (card.type < 0x60)
        return QStringLiteral(
            "tuning= belongs to the digital and analog satellite cards that read card answers");
    if (card.xml && IsTerrestrialDecoder(card.type))
        return QStringLiteral("tuning= belongs to the satellite inputs of the four-input decoder cards");
    const QStringList channels = value.split(u',');
    const int inputs = FourInputSatInputs(card);
    const bool fourSatDecoder = card.xml && (card.type == 0xC8 || card.type == 0xC9);
    // The satellite-to-PAL and -FM cards keep a fifth digit of the rate apart.
    const bool fifthDigit = IsQpskPalCard(card.type);
    if (channels.size() > (inputs ? inputs : fourSatDecoder ? 4 : card.type >= 0x70 ? 2 : 1))
        return QStringLiteral("tuning= takes IF/RATE of channel A, and of B on twin cards (of inputs 1-4 "
                              "on the four-input service filters and the decoders 0xC8, 0xC9)");
    for (int c = 0; c < int(channels.size()); ++c) {
        const QStringList parts = channels[c].split(u'/');
        bool okF = false, okR = parts.size() == 2;
        const int ifMhz = parts[0].toInt(&okF);
        const int rate = okR ? parts[1].toInt(&okR) : 0;
        if (!okF || !okR || ifMhz < 950 || ifMhz > 2999 || rate < 1000 || rate > 45000 ||
            (rate % 10 && !fifthDigit))
            return QStringLiteral("tuning= takes the SAT IF (950-2999 MHz) and the symbol rate (kS/s): %1")
                .arg(channels[c]);
        if (c < 2) {
            PutTuning(card, c, ifMhz, rate / 10);
            if (fifthDigit) card.parameters[8] = uint8_t(rate % 10 << 4);
            // 0xF2 and 0xF4-0xF7 keep their search mode where the code rate
            // stands: tuned by the installer, they search DVB-S and DVB-S2 alike
            // (0x80), whichever the transponder sends.
            if (card.type == 0xF2 || (card.type >= 0xF4 && card.type <= 0xF7))
                card.parameters[c == 0 ? 7 : 20] = 0x80;
            if (card.terrPal) card.terrPal->Tune(card.parameters);
        }
        if (inputs) {
            // The input's frontend is on; the four-channel cards take channel
            // c from their RF input c, wired to the unit's first satellite input.
            QByteArray input(1, char(c + 1));
            input += U16(0) + U16(0) + U16(inputs == 4 ? (c << 8 | 0x01) : 0x01) + U16(ifMhz) + U16(rate);
            input += char(0);
            PutItem(*card.tlv, 72, input, 1);
            if (inputs == 4) {
                auto it = card.tlv->items.find(QByteArray(1, char(16)));
                QByteArray kinds = it == card.tlv->items.end() ? QByteArray(4, '\0') : *it;
                kinds[c] = 1;
                PutItem(*card.tlv, 16, kinds, 0);
            }
        }
        // A four-input decoder card tells the same in its document: input c + 1
        // switched on, on the unit's first satellite input.
        // The cards with four satellite inputs tell which satellite input each
        // card input is wired to and which card input feeds the channel.
        const QString wiring = card.type == 0xC8 || card.type == 0xC9
                                   ? QStringLiteral("<card_connect_info>1</card_connect_info>\n"
                                                    "<card_in_sel>%1</card_in_sel>\n")
                                         .arg(c + 1)
                                   : QString();
        if (card.xml)
            card.xml->SetSection(
                QStringLiteral("input %1").arg(c + 1),
                QStringLiteral("<input num=\"%1\">\n<in_on>on</in_on>\n%4<in_num>1</in_num>\n"
                               "<search_mode>dvbs</search_mode>\n<freq>%2</freq>\n"
                               "<symrate>%3</symrate>\n</input>")
                    .arg(c + 1)
                    .arg(ifMhz)
                    .arg(rate)
                    .arg(wiring)
                    .toLatin1());
    }
    return {};
}

QString ConfigureRfInputs(Card& card, const QString& value) {
    const uint8_t t = card.type;
    // The cards whose input is a TV channel: terrestrial and cable receivers,
    // and those taking a picture carrier.
    const bool carrier =
        t == 0x4A || t == 0x4C || t == 0x4D || t == 0x56 || t == 0x6D || t == 0xA0 || t == 0xA1;
    const bool digital = t == 0x69 || t == 0x6A || (t >= 0x90 && t <= 0x94) || t == 0xD0 ||
                         (t >= 0xD4 && t <= 0xD7) || t == 0xDA || (t >= 0xDE && t <= 0xE1) || t == 0xE3 ||
                         t == 0xE7 || t == 0x84;
    if (!carrier && !digital)
        return QStringLiteral("rfin= belongs to the cards with terrestrial or cable inputs");
    const bool cable = t == 0x6A || (t >= 0x92 && t <= 0x94) || t == 0xD5 || t == 0xD7 || t == 0xDA ||
                       t == 0xDE || t == 0xE1 || t == 0xE7 || t == 0x84;
    QList<int> tenths;
    QString error;
    if (!Frequencies(value, &tenths, &error)) return error;
    if (tenths.size() > (ReadCardParameterCount(t) == 27 ? 2 : 1))
        return QStringLiteral("rfin= takes the input of channel A, and of B on twin cards");
    for (int c = 0; c < tenths.size(); ++c) {
        const int at = c == 0 ? 2 : 15;
        card.parameters[size_t(at)] = Bcd(tenths[c] % 100);
        card.parameters[size_t(at + 1)] = Bcd(tenths[c] / 100);
        // DVB-C: 6900 kS/s (parameters 5-6, or 18-19).
        if (cable) {
            card.parameters[size_t(at + 3)] = Bcd(6900 % 100);
            card.parameters[size_t(at + 4)] = Bcd(6900 / 100);
        }
        // The terrestrial converters keep the bandwidth their dialog gives the
        // channel (bits 4-5: 1 for 7 MHz, 2 for 8 MHz from 300 MHz on) with
        // automatic gain control (bit 0 clear) in parameter 6 (19).
        if (t == 0x6D || t == 0xA0 || t == 0xA1)
            card.parameters[size_t(at + 4)] = tenths[c] < 3000 ? 0x10 : 0x20;
    }
    if (card.terrPal) card.terrPal->Tune(card.parameters);
    return {};
}

QString ConfigureNetworkIds(Card& card, const QString& value) {
    const QStringList pairs = value.split(u',');
    if (pairs.size() > 4) return QStringLiteral("netids= takes TSID:ONID of at most four channels");
    for (int c = 0; c < int(pairs.size()); ++c) {
        const QStringList ids = pairs[c].split(u':');
        bool okTs = false, okOn = ids.size() == 2;
        const uint ts = ids[0].toUInt(&okTs, 16);
        const uint on = okOn ? ids[1].toUInt(&okOn, 16) : 0;
        if (!okTs || !okOn || ts > 0xFFFF || on > 0xFFFF)
            return QStringLiteral("netids= takes TSID:ONID in hexadecimal: %1").arg(pairs[c]);
        PutNetworkIds(card, c, uint16_t(ts), uint16_t(on));
    }
    return {};
}

QString ConfigureCableInputs(Card& card, const QString& value) {
    const bool serviceFilter = card.tlv && (card.type == 0x9A || card.type == 0x9B);
    if (!serviceFilter && (!card.xml || !IsTerrestrialDecoder(card.type)))
        return QStringLiteral("cable= belongs to the cable/terrestrial four-input decoder and "
                              "service-filter cards");
    QList<int> tenths;
    QString error;
    if (!Frequencies(value, &tenths, &error)) return error;
    if (tenths.size() > 2) return QStringLiteral("cable= takes the frequencies of inputs 1 and 2");
    for (int c = 0; c < tenths.size(); ++c) {
        // The card image of read card tells the frequency (in 0.1 MHz) too.
        PutTuning(card, c, tenths[c], 0);
        if (serviceFilter) {
            // The service filter's input page programs a cable tuner to find
            // symbol rate and modulation itself: both 0. Switched on.
            QByteArray input(1, char(c + 1));
            input += U16(0) + U16(0) + U16(0x01) + U16(tenths[c]) + U16(0) + char(0);
            PutItem(*card.tlv, 73, input, 1);
            continue;
        }
        card.xml->SetSection(QStringLiteral("input %1").arg(c + 1),
                             QStringLiteral("<input num=\"%1\">\n<in_on>on</in_on>\n<in_num>1</in_num>\n"
                                            "<freq>%2</freq>\n<search_mode>dvbc</search_mode>\n</input>")
                                 .arg(c + 1)
                                 .arg(tenths[c])
                                 .toLatin1());
    }
    return {};
}

QString ConfigureRfOutputs(Card& card, const QString& value) {
    QList<int> tenths;
    QString error;
    if (!Frequencies(value, &tenths, &error)) return error;
    // The classic digital cards with QAM outputs (from 0x60) keep them in the image alone.
    const bool classicQam = card.type >= 0x60 && !card.qpsk && !card.dvbPal && !card.terrPal && !card.septra;
    // The satellite- and DVB-T-to-PAL cards, the twin decoders and the analog
    // modulators (not the FM cards): their picture carriers.
    const bool analogModulator =
        IsAnalogCard(card.type) && card.type != 0x51 && card.type != 0x52 && card.type != 0x54;
    const bool palOutput = (card.qpsk && card.type == 0x68) || card.dvbPal || card.terrPal || analogModulator;
    if (!card.tlv && !IsDecoderCard(card) && !classicQam && !palOutput)
        return QStringLiteral(
            "rfout= belongs to parameter-stream, QAM, modulator and four-input decoder cards");
    const int most = IsDecoderCard(card)                                ? DecoderOutputs(card.type)
                     : FourOutputFilter(card.type) || card.type == 0x58 ? 4
                                                                        : 2;
    if (tenths.size() > most)
        return QStringLiteral("rfout= takes at most %1 frequencies on this card type").arg(most);
    // Outputs 1 and 2 are in the card image of read card too (channel A from
    // parameter 1 on, channel B from 14 on): switched on with their RF filter,
    // on the same frequency.
    for (int k = 0; k < tenths.size() && k < 2; ++k) {
        card.parameters[size_t(k == 0 ? 4 : 17)] = 0;
        card.parameters[size_t(k == 0 ? 11 : 24)] = Bcd(tenths[k] % 100);
        card.parameters[size_t(k == 0 ? 12 : 25)] = Bcd(tenths[k] / 100);
    }
    // The four-channel modulator 0x58: channels 1B and 2B (parameters 7-8 and
    // 20-21, switched on in parameters 5 and 18) after 1A and 2A.
    for (int k = 2; k < tenths.size() && card.type == 0x58; ++k) {
        card.parameters[size_t(k == 2 ? 5 : 18)] = 0;
        card.parameters[size_t(k == 2 ? 7 : 20)] = Bcd(tenths[k] % 100);
        card.parameters[size_t(k == 2 ? 8 : 21)] = Bcd(tenths[k] / 100);
    }
    if (palOutput) return {};
    if (!card.tlv && !IsDecoderCard(card)) {
        for (int k = 0; k < tenths.size() && k < 2; ++k) {
            const int at = k == 0 ? 8 : 21;
            card.parameters[size_t(at)] =
                k == 0 ? uint8_t(0x50 | ClassicQamGridIndex(card.type, tenths)) : 0x50;
            card.parameters[size_t(at + 1)] = Bcd(6900 % 100);
            card.parameters[size_t(at + 2)] = Bcd(6900 / 100);
        }
        const uint8_t t = card.type;
        // The twin-4 card 0xF7 keeps channel A's output + 8 MHz as channel B's
        // output frequency (its unit overview row sets it so; B stays off).
        if (t == 0xF7 && tenths.size() == 1) {
            card.parameters[24] = Bcd((tenths[0] + 80) % 100);
            card.parameters[25] = Bcd((tenths[0] + 80) / 100);
        }
        // Their output options (0x44) carry the mark of the block's form.
        const bool shortBlock = t == 0x73 || t == 0x74 || t == 0x7C || t == 0xF4 || t == 0xF7 ||
                                (t == 0x76 && card.software > 22);
        const bool longBlock = (t >= 0x79 && t <= 0x7B) || t == 0x90 || t == 0x91 || t == 0x93 || t == 0x94 ||
                               t == 0xF2 || t == 0xF6;
        if (shortBlock || longBlock)
            card.classic.SetBlock(0x44, QByteArray(1, char(shortBlock ? 0x01 : 0x02)) + QByteArray(8, '\0'));
        return {};
    }
    if (IsDecoderCard(card)) {
        for (int k = 0; k < tenths.size(); ++k)
            card.xml->SetSection(QStringLiteral("modulator %1").arg(k + 1),
                                 ModulatorSection(k + 1, tenths[k]));
        return {};
    }
    // Switched on, with the RF filter on where the card has one to switch
    // (0xF9 and 0xFB have a fixed filter, the two-output router 0xC2 none).
    // Of the four-input service filters only 0x95, 0x99, 0x9B, 0x9C and 0xC0 switch one.
    const bool fixedFourInputFilter =
        card.type == 0x96 || card.type == 0x97 || card.type == 0x98 || card.type == 0x9A || card.type == 0xC3;
    const bool encoder = card.type == 0x6E || card.type == 0x6F;
    const bool switchedFilter =
        card.type != 0xF9 && card.type != 0xFB && card.type != 0xC2 && !fixedFourInputFilter && !encoder;
    const int rfFilterFlags = switchedFilter ? 0x05 : 0x01;
    // A card without one tells it in the image too, as in its output items:
    // bit 6 of the channel flags, the RF filter not switched on.
    if (!switchedFilter)
        for (int k = 0; k < tenths.size() && k < 2; ++k)
            card.parameters[size_t(k == 0 ? 4 : 17)] |= 0x40;
    if (card.type == 0xFB || card.type == 0xFC || card.type == 0x6F) {
        for (int k = 0; k < tenths.size(); ++k) {
            // 64 QAM in an 8 MHz channel, guard interval 1/32, code rate 2/3,
            // in the image as well: constellation (bits 0-1) and bandwidth,
            // then code rate (bits 0-2) and guard interval.
            const int at = k == 0 ? 8 : 21;
            card.parameters[size_t(at)] = 0x02;
            card.parameters[size_t(at + 1)] = 0;
            card.parameters[size_t(at + 2)] = 0x01;
            // [c][TS-ID][ON-ID][0][flags: on, RF filter on][frequency x 100 in 0.1 MHz]
            // [bandwidth][constellation][code rate, twice][guard][level]
            QByteArray v(1, char(k + 1));
            v += U16(0) + U16(0);
            v += char(0);
            v += char(rfFilterFlags);
            v += U32(uint32_t(tenths[k]) * 100);
            v += char(0);
            v += char(0x02);
            v += char(0x11);
            v += char(0);
            v += char(0);
            PutItem(*card.tlv, 77, v, 1);
        }
        return {};
    }
    // The four-input service filters and the two-output routers keep the
    // channel-grid index the program gives their outputs (3: none of the 20,
    // 40 and 60 grids) beside the modulation.
    const bool fourInput = (card.type >= 0x95 && card.type <= 0x9C) || card.type == 0xC0 || card.type == 0xC3;
    const bool twoOutputRouter = card.type == 0xC1 || card.type == 0xC2;
    for (int k = 0; k < tenths.size(); ++k) {
        // The modulation (high nibble) and the symbol rate in the image as well.
        if (k < 2) {
            const int at = k == 0 ? 8 : 21;
            card.parameters[size_t(at)] = k == 0 && (fourInput || twoOutputRouter) ? 0x53 : 0x50;
            card.parameters[size_t(at + 1)] = Bcd(6900 % 100);
            card.parameters[size_t(at + 2)] = Bcd(6900 / 100);
        }
        // [c][TS-ID][ON-ID][tilt][flags: on, RF filter on][frequency x 100 in
        // 0.1 MHz][symbol rate][modulation][level]
        QByteArray v(1, char(k + 1));
        v += U16(0) + U16(0);
        v += char(0);
        v += char(rfFilterFlags);
        v += U32(uint32_t(tenths[k]) * 100);
        v += U16(6900);
        v += char(5);
        v += char(0);
        PutItem(*card.tlv, 69, v, 1);
    }
    return {};
}

// The two-output routers tell the satellite input (1-16) each of their
// inputs is wired to in item 16: input d on the unit's first.
static void WireToFirstSatInput(TlvCard& tlv, int d) {
    const auto it = tlv.items.constFind(QByteArray(1, char(16)));
    QByteArray codes = it == tlv.items.constEnd() ? QByteArray(4, '\0') : *it;
    codes[d - 1] = 1;
    PutItem(tlv, 16, codes, 0);
}

QString ConfigureRoutes(Card& card, const QString& value) {
    const bool routing = card.type == 0xF8 || card.type == 0xC1 || card.type == 0xC2 || card.type == 0xC4 ||
                         (card.type >= 0xF9 && card.type <= 0xFC);
    if (!card.tlv || !card.tlv->router || !routing)
        return QStringLiteral("routes= belongs to router and service-filter cards with tsinput lines");
    TlvCard& tlv = *card.tlv;
    const RouterInputs& router = *tlv.router;
    for (const QString& route : value.split(u',')) {
        const QStringList parts = route.split(u':');
        bool okC = false, okD = parts.size() == 2;
        const int c = parts[0].toInt(&okC);
        const int d = okD ? parts[1].toInt(&okD) : 0;
        if (!okC || !okD || c < 1 || c > 4 || d < 1 || d > 4)
            return QStringLiteral("routes= takes OUTPUT:INPUT pairs of 1 to 4");
        if (!router.inputs.contains(d))
            return QStringLiteral("routes= names input %1 without a tsinput line").arg(d);
        const RouterInput& in = router.inputs[d];
        // The input's tuner: frontend active on the transponder tuning= gave
        // inputs 1 and 2, else on 11494 MHz (IF 1744), 27.5 MS/s.
        int ifMhz = 1744;
        int rate10k = 2750;
        if (d <= 2) TunedTo(card, d - 1, &ifMhz, &rate10k);
        QByteArray input(1, char(d));
        input += U16(in.tsId) + U16(in.onId) + U16(0x0001) + U16(ifMhz) + U16(rate10k * 10);
        input += char(0);
        PutItem(tlv, 72, input, 1);
        // Inputs 1 and 2 in the card image of read card as well.
        if (d <= 2) PutTuning(card, d - 1, ifMhz, rate10k);
        // The service filter routes the input (mode bit 0) and drops none of
        // its services (the services it lists are the ones it drops); the PID
        // filter follows its mode.
        QByteArray filter;
        filter += char(c);
        filter += char(d);
        filter += char(1);
        filter += U16(in.tsId) + U16(in.onId);
        filter += char(0);
        PutItem(tlv, 129, filter, 2);
        // Asked for its network information, the card tells what the output carries.
        PutNetworkIds(card, c - 1, in.tsId, in.onId);
        QByteArray pids;
        pids += char(c);
        pids += char(d);
        pids += char(1);
        pids += char(0);
        PutItem(tlv, 130, pids, 2);
        // The output puts the services out under the input's identities,
        // which its RF outputs tell as their own (bit 3 of their flags).
        bool identified = false;
        for (const uint8_t tag : {69, 77, 70}) {
            const auto it = tlv.items.find(QByteArray(1, char(tag)) + char(c));
            if (it == tlv.items.end() || it->size() < 5) continue;
            it->replace(1, 4, U16(in.tsId) + U16(in.onId));
            if (tag != 70 && it->size() > 6) (*it)[6] = char((*it)[6] | 0x08);
            identified = true;
        }
        if (!identified && card.type == 0xC4) {
            // An ASI output: [c][TS-ID][ON-ID][flags word][32-bit value], on
            // (bit 0), putting out transport stream A or B (bit 14) of the
            // input routed there at 38 Mbit/s.
            QByteArray asi(1, char(c));
            asi += U16(in.tsId) + U16(in.onId) + U16(0x0001 | (d == 2 ? 0x4000 : 0)) + U32(38000);
            PutItem(tlv, 70, asi, 1);
        }
    }
    // Both inputs of the two-output routers are wired.
    if (card.type == 0xC1 || card.type == 0xC2)
        for (const int d : {1, 2})
            WireToFirstSatInput(tlv, d);
    return {};
}

QString ConfigureEncoder(Card& card, const QString& value) {
    if (!card.tlv || (card.type != 0x6E && card.type != 0x6F))
        return QStringLiteral("encoder= belongs to the audio/video encoders 0x6E and 0x6F");
    // TSID:ONID, then the service name the installer typed, if any.
    const qsizetype nameAt = value.indexOf(u':', value.indexOf(u':') + 1);
    const QByteArray name = nameAt < 0 ? QByteArray() : value.mid(nameAt + 1).toLatin1();
    uint16_t ts = 0, on = 0;
    if (!IdPair(value.left(nameAt), &ts, &on) || name.size() > 32)
        return QStringLiteral(
            "encoder= takes TSID:ONID in hexadecimal and a service name of up to 32 characters");
    TlvCard& tlv = *card.tlv;
    // The encoder block as the program stores it for a card never set before:
    // [index][flags: stereo, bit 6][HDMI][0 dB][system and audio bit rate]
    // [PMT, video, audio and PCR PID][service ID][no provider][service name].
    QByteArray block(1, '\0');
    block += U16(0x0060);
    block += char(2);
    block += char(0);
    for (const int word : {5000, 128, 257, 258, 259, 258, 256})
        block += U16(word);
    block += char(0);
    block += char(name.size());
    block += name;
    PutItem(tlv, 80, block, 1);
    // The stream goes out under its identifiers on the RF output and on ASI,
    // the ASI output on at 10000 kbit/s.
    const QByteArray identity = U16(ts) + U16(on);
    const auto rf = tlv.items.find(QByteArray(1, char(card.type == 0x6E ? 69 : 77)) + char(1));
    if (rf != tlv.items.end() && rf->size() >= 5) rf->replace(1, 4, identity);
    PutItem(tlv, 70, QByteArray(1, char(1)) + identity + U16(0x0001) + U32(10000), 1);
    // Asked for its service list, the card tells the one service it makes;
    // asked for its network information, the identifiers it puts out.
    tlv.received[1] = {{256, 1, name, 257, false}};
    tlv.streamIds[1] = ts;
    tlv.networkIds[1] = on;
    PutNetworkIds(card, 0, ts, on);
    return {};
}

QString ConfigureInputLocks(Card& card, const QString& value) {
    const uint8_t t = card.type;
    const bool fourInputs = (t >= 0x95 && t <= 0x9C) || t == 0xC0 || t == 0xC3;
    if (!card.tlv || (!IsServFilterCard(card.type) && !fourInputs))
        return QStringLiteral("locks= belongs to the service-filter cards on card lines");
    const QStringList pairs = value.split(u',');
    const int inputs = FourInputSatInputs(card) == 4 ? 4 : 2;
    if (pairs.size() > inputs) return QStringLiteral("locks= takes TSID:ONID of inputs 1 to %1").arg(inputs);
    for (int d = 1; d <= int(pairs.size()); ++d) {
        uint16_t ts = 0, on = 0;
        if (!IdPair(pairs[d - 1], &ts, &on))
            return QStringLiteral("locks= takes TSID:ONID in hexadecimal: %1").arg(pairs[d - 1]);
        // The input as routes=, tuning=, cable= or asi= switched it on
        // (satellite, cable, terrestrial or ASI): [d][TS-ID][ON-ID]...
        auto it = card.tlv->items.end();
        for (int tag = 72; tag <= 75 && it == card.tlv->items.end(); ++tag)
            it = card.tlv->items.find(QByteArray(1, char(tag)) + char(d));
        if (it == card.tlv->items.end() || it->size() < 5)
            return QStringLiteral("locks= names input %1, which is not switched on").arg(d);
        it->replace(1, 4, U16(ts) + U16(on));
        // A four-input filter puts channel d out under the identifiers its
        // input d locks on, as its dialog fills an output's unset identifiers.
        if (!fourInputs) continue;
        for (const uint8_t tag : {69, 77}) {
            const auto out = card.tlv->items.find(QByteArray(1, char(tag)) + char(d));
            if (out != card.tlv->items.end() && out->size() >= 5) out->replace(1, 4, U16(ts) + U16(on));
        }
    }
    return {};
}

QString ConfigureTuned(Card& card, const QString& value) {
    if (!card.qpsk) return QStringLiteral("tuned= belongs to the satellite-to-PAL and -FM cards");
    bool ok = false;
    const int n = value.toInt(&ok);
    QpskPalState& s = *card.qpsk;
    if (!ok || n < 1 || n > int(s.transponder.size()))
        return QStringLiteral("tuned= names one of the card's %1 programs").arg(s.transponder.size());
    s.searched = true;
    s.found = int(s.transponder.size());
    s.current = n;
    s.audio = 1;
    return {};
}

QString ConfigureRds(Card& card, const QString& value) {
    if (card.type != 0x51) return QStringLiteral("rds= belongs to the FM card 0x51");
    const QStringList channels = value.split(u',');
    if (channels.size() > 2) return QStringLiteral("rds= takes one or two PI:NAME");
    for (int k = 0; k < channels.size(); ++k) {
        const int colon = channels[k].indexOf(u':');
        bool ok = colon > 0;
        const uint pi = ok ? channels[k].left(colon).toUInt(&ok, 16) : 0;
        const QByteArray name = channels[k].mid(colon + 1).toLatin1();
        if (!ok || pi == 0 || pi > 0xFFFF || name.size() > 8)
            return QStringLiteral("rds= takes PI:NAME, a PI code of 1 to FFFF and up to 8 characters");
        // [PI code][RDS word][name, 8 bytes], as the card keeps a write.
        QByteArray block = U16(int(pi)) + U16(0);
        block += name.leftJustified(8, ' ');
        card.classic.SetBlock(k == 0 ? 0xB0 : 0xB1, block);
    }
    return {};
}

QString ConfigureBarker(Card& card, const QString& value) {
    if (!card.twin4) return QStringLiteral("barker= belongs to the twin-4 cards");
    QByteArray pids;
    int count = 0;
    for (const QString& p : value.split(u',')) {
        bool ok = false;
        const uint pid =
            p.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? p.mid(2).toUInt(&ok, 16) : p.toUInt(&ok);
        // The tables of PIDs 0, 1, 16 and 17 are the card's own business.
        if (!ok || pid > 0x1FFF || pid == 0 || pid == 1 || pid == 16 || pid == 17)
            return QStringLiteral("barker= takes PIDs other than 0, 1, 16 and 17");
        pids += U16(int(pid));
        ++count;
    }
    if (count > 8) return QStringLiteral("barker= takes at most eight PIDs");
    // Written as the program writes them: page 0 of the drop list (channel A)
    // and of the pass list (channel B, page bit 7).
    for (const char page : {char(0x00), char(0x80)}) {
        QByteArray frame(1, page);
        frame += char(count);
        card.classic.Answer(0x6B, frame + pids);
    }
    return {};
}

QString ConfigureLockIds(Card& card, const QString& value) {
    if (!card.twin4) return QStringLiteral("locks= belongs to the twin-4 cards");
    const QStringList pairs = value.split(u',');
    if (pairs.size() != 2) return QStringLiteral("locks= takes TSID:ONID of channels A and B");
    uint16_t ts[2] = {}, on[2] = {};
    for (int c = 0; c < 2; ++c) {
        const QStringList ids = pairs[c].split(u':');
        bool okTs = false, okOn = ids.size() == 2;
        const uint t = ids[0].toUInt(&okTs, 16);
        const uint o = okOn ? ids[1].toUInt(&okOn, 16) : 0;
        if (!okTs || !okOn || t == 0 || o == 0 || t > 0xFFFF || o > 0xFFFF)
            return QStringLiteral("locks= takes TSID:ONID of channels A and B in hexadecimal");
        ts[c] = uint16_t(t);
        on[c] = uint16_t(o);
    }
    // As the card keeps the program's write: channel A's identifiers, its
    // status, channel B's and the channels whose lock is checked (B).
    const QByteArray block = U16(ts[0]) + U16(on[0]) + char(0) + U16(ts[1]) + U16(on[1]) + char(1);
    card.classic.Answer(0x49, block);
    // Channel B receives the stream it is locked to.
    card.twin4->tsIdB = ts[1];
    card.twin4->onIdB = on[1];
    return {};
}

QString ConfigureDecoders(Card& card, const QString& value) {
    if (!card.xml) return QStringLiteral("decoders= belongs to the four-input decoder cards");
    const QStringList ids = value.split(u',');
    if (ids.size() > DecoderOutputs(card.type))
        return QStringLiteral("decoders= takes %1 services on this card type").arg(DecoderOutputs(card.type));
    for (int k = 0; k < ids.size(); ++k) {
        // INPUT:SID takes the service of that input (1 or 2; 1-4 on the cards
        // with four satellite inputs), SID alone that of input 1.
        const QStringList parts = ids[k].split(u':');
        bool okInput = true;
        const int input = parts.size() == 2 ? parts[0].toInt(&okInput) : 1;
        const int inputs = card.type == 0xC8 || card.type == 0xC9 ? 4 : 2;
        bool ok = false;
        const int sid = parts.size() <= 2 ? int(parts.last().toUInt(&ok, 16)) : 0;
        const DecoderService* service = nullptr;
        if (okInput && input >= 1 && input <= inputs)
            for (const DecoderService& s : card.xml->decoder.Services(input))
                if (s.id == sid) service = &s;
        if (!ok || !service)
            return QStringLiteral("decoders= names no service of the card's inputs: %1").arg(ids[k]);
        QByteArray section =
            QStringLiteral("<decoder num=\"%1\">\n<input_sel>%2</input_sel>\n<cam_sel>0</cam_sel>\n"
                           "<mode>auto</mode>\n<audio_mode>stereo</audio_mode>\n<serv_name>")
                .arg(k + 1)
                .arg(input)
                .toLatin1();
        section += Escaped(service->name);
        section += "</serv_name>\n<sid>" + QByteArray::number(sid) + "</sid>\n";
        // Its first two audio streams.
        for (int n = 0; n < int(service->audio.size()) && n < 2; ++n) {
            const DecoderAudio& a = service->audio[size_t(n)];
            section += "<audio num=\"" + QByteArray::number(n + 1) + "\">\n<lang>" +
                       (a.language.isEmpty() ? QByteArray("???") : a.language) + "</lang>\n<type>" + a.type +
                       "</type>\n<lang_2></lang_2>\n<pid>" + QByteArray::number(a.pid) +
                       "</pid>\n<pid_type>" + a.type + "</pid_type>\n</audio>\n";
        }
        section += "</decoder>";
        card.xml->SetSection(QStringLiteral("decoder %1").arg(k + 1), section);
    }
    for (int input = 1; input <= 2; ++input)
        if (!card.xml->Sections().count(QStringLiteral("input %1").arg(input)))
            card.xml->SetSection(
                QStringLiteral("input %1").arg(input),
                QStringLiteral("<input num=\"%1\">\n<in_on>on</in_on>\n</input>").arg(input).toLatin1());
    return {};
}

QString ConfigureInputNames(Card& card, const QString& value) {
    if (!card.xml) return QStringLiteral("tpnames= belongs to the four-input decoder cards");
    const QStringList names = value.split(u',');
    if (names.size() > 4) return QStringLiteral("tpnames= takes the names of inputs 1 to 4");
    for (int c = 0; c < int(names.size()); ++c) {
        const QString key = QStringLiteral("input %1").arg(c + 1);
        const auto it = card.xml->Sections().find(key);
        if (it == card.xml->Sections().end() || !it->second.contains("</input>"))
            return QStringLiteral("tpnames= names inputs that tuning= or cable= tuned");
        QByteArray section = it->second;
        section.replace("</input>", "<tp_name>" + Escaped(names[c].toLatin1()) + "</tp_name>\n</input>");
        card.xml->SetSection(key, section);
    }
    return {};
}

QString ConfigureLevel(Card& card, const QString& value) {
    bool ok = false;
    const int level = value.toInt(&ok);
    if (card.type != 0x68 || !ok || level < 0 || level > 255)
        return QStringLiteral("level= belongs to the satellite-to-PAL card 0x68 and takes 0 to 255");
    card.parameters[10] = uint8_t(level);
    return {};
}

void ConfigureCiOption(Card& card) {
    QByteArray configuration(6, '\0');
    const auto it = card.tlv->items.constFind(QByteArray(1, char(4)));
    if (it != card.tlv->items.constEnd() && it->size() == 6) configuration = *it;
    configuration[2] = char(uint8_t(configuration[2]) | 0x80);
    PutItem(*card.tlv, 4, configuration, 0);
}

// The repetition rates (ms) a programming leaves in a router's outputs: the
// standard ones of the PAT, PMT, CAT, NIT, SDT, BAT and EIT tables (mode word
// 0, then word 1 to 11), as the router's SI page sets them.
static void PutStandardRepetitionRates(Card& card) {
    const bool router = card.type == 0xF8 || card.type == 0xC1 || card.type == 0xC2;
    if (!router || !card.tlv || !card.tlv->router) return;
    constexpr int kStandard[12] = {0, 200, 200, 200, 5000, 5000, 1000, 5000, 1000, 5000, 5000, 5000};
    for (int o = 1; o <= 4; ++o) {
        QByteArray rates(1, char(o));
        for (const int ms : kStandard)
            rates += U16(ms);
        PutItem(*card.tlv, 71, rates, 1);
    }
}

// The router 0xF8 puts out its ASI outputs 3 and 4 switched on (flags word
// bit 0, item 70).
static void PutAsiOutputsOn(Card& card) {
    if (card.type != 0xF8 || !card.tlv || !card.tlv->router) return;
    for (const int c : {3, 4}) {
        QByteArray asi(1, char(c));
        asi += U16(0) + U16(0) + U16(0x0001) + QByteArray(4, '\0');
        if (!card.tlv->items.contains(QByteArray(1, char(70)) + char(c))) PutItem(*card.tlv, 70, asi, 1);
    }
}

// The sources and PIDs of the SI tables that the router's SI page stores
// with SI processing off (22 words of item 76, output o): PAT, SDT, BAT and
// EIT from input A, the CAT from input A (8 marks a CAT source) on PID 1, SDT
// and BAT on PID 0x11, EIT other from input A at priority 1 (high nibble).
// The two-output routers have that page for outputs 1 and 2 only.
static void PutRouterSiSources(uint8_t type, int o, std::array<int, 22>& words) {
    const bool router = type == 0xF8 || ((type == 0xC1 || type == 0xC2) && o <= 2);
    if (!router) return;
    for (const int w : {1, 7, 9, 11, 13, 18})
        words[size_t(w)] = 1;
    words[3] = 9;
    words[4] = 1;
    words[8] = words[10] = words[12] = 0x11;
    words[15] = words[20] = 0x11;
}

void FinishConfiguredCard(Card& card) {
    PutStandardRepetitionRates(card);
    PutAsiOutputsOn(card);
}

void ConfigureNetwork(Card& card, const NetworkSettings& n) {
    // Classic cards: the options block of 0x35 and the network_name_descriptor of 0x39.
    card.classic.SetBlock(0x36, QByteArray(1, char(n.options)) + QByteArray(1, '\0') + U16(n.networkId));
    const QByteArray descriptor = QByteArray(1, char(0x40)) + char(n.name.size()) + n.name;
    for (int page = 0; 16 * page < descriptor.size(); ++page)
        card.classic.Answer(0x39, QByteArray(1, char(page)) +
                                      descriptor.mid(16 * page, 16).leftJustified(16, '\0'));
    if (!card.tlv) return;
    TlvCard& tlv = *card.tlv;
    QByteArray settings(1, char((n.options >> 1) & 3));
    settings += U16(n.networkId) + char(n.name.size()) + n.name + char(0);
    PutItem(tlv, 32, settings, 0);
    const bool generated = n.options & 0x01;
    const bool dynamic = n.options & 0x08;
    const bool fromTransponder = n.options & 0x10;
    for (int o = 1; o <= 4; ++o) {
        std::array<int, 22> words{};
        if (generated) {
            // The four-input service filters with SI/PSI processing on as well.
            words[0] = card.type >= 0x95 && card.type <= 0x9C ? 0x55 : 0x44;
            words[5] = dynamic ? (fromTransponder ? 9 : 8) : 16;
            words[6] = fromTransponder ? n.nitPid : 16;
        }
        words[14] = words[16] = words[19] = words[21] = 0x12;
        words[17] = o;
        PutRouterSiSources(card.type, o, words);
        QByteArray si(1, char(o));
        for (const int w : words)
            si += U16(w);
        PutItem(tlv, 76, si, 1);
    }
}

} // namespace headend_sim
