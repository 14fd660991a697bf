// The reader of the card document: one section back into the records.
#include "link/card_xml.h"

#include "link/xml_dom.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "project/card_record_fields.h"
#include "project/decoder_record.h"
#include "project/record_words.h"

#include <QByteArray>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace bus {

namespace field = project::card_field;
using project::Card;
using project::Channel;
using project::DecoderBlock;
using project::Extended;
using project::ModulatorBlock;

namespace {

// The document's bytes become wide characters one to one, so that the texts
// come back as the bytes the card sent (UTF-8).
std::u16string Widen(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return std::u16string(bytes, bytes + text.size());
}

// Characters from numeric references above 0xFF go back as UTF-8.
std::string Narrow(const std::u16string& wide) {
    std::string out;
    out.reserve(wide.size());
    for (char16_t c : wide) {
        if (c <= 0xFF)
            out += char(c);
        else
            out += QString(QChar(c)).toUtf8().toStdString();
    }
    return out;
}

std::u16string Wide(const char* ascii) {
    return Widen(ascii);
}

// A child's text: present only when the child exists and has one.
std::optional<std::string> Text(const XmlNode& parent, const char* name) {
    const XmlNode child = FindXmlChild(parent, Wide(name));
    const std::u16string* text = GetXmlTextAt(child, 0);
    if (!text) return std::nullopt;
    return Narrow(*text);
}

// Numbers are kept within 32 bits, so that the arithmetic on them never overflows.
std::optional<long> Number(const XmlNode& parent, const char* name) {
    const auto text = Text(parent, name);
    if (!text) return std::nullopt;
    return std::clamp<long>(platform::AtoiC(*text), INT32_MIN, INT32_MAX);
}

float ToFloat(double v) {
    if (!(v == v)) return 0;
    return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
}

// A received real truncated to a whole number (a value beyond 32 bits, or not
// a number, would make the conversion undefined).
long Truncate(double v) {
    if (!(v == v)) return 0;
    return long(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

std::optional<double> Real(const XmlNode& parent, const char* name) {
    const auto text = Text(parent, name);
    if (!text) return std::nullopt;
    return platform::AtofC(*text);
}

template <typename T> void Store(T& field, std::optional<long> value) {
    if (value) field = T(*value);
}

void SetBit(uint32_t& flags, uint32_t bit, bool on) {
    flags = on ? flags | bit : flags & ~bit;
}
void SetBit16(uint8_t* bytes, std::size_t at, uint16_t bit, bool on) {
    const uint16_t w = project::Word(bytes + at);
    project::SetWord(bytes + at, on ? uint16_t(w | bit) : uint16_t(w & ~bit));
}
// Short received texts are cut to their field; every text arrives in UTF-8.
void StoreText(char* field, std::size_t size, const std::string& utf8) {
    platform::SetFieldText(field, size, QByteArray::fromStdString(Utf8ToAnsi(utf8)));
}
template <std::size_t N> void StoreText(char (&field)[N], const std::optional<std::string>& utf8) {
    if (utf8) StoreText(field, N, *utf8);
}
// Free texts go through the unescaping (a second decode, as the card escapes them).
void StoreFreeText(char* field, std::size_t size, const std::optional<std::string>& utf8) {
    if (!utf8) return;
    platform::SetFieldText(field, size, QByteArray::fromStdString(UnescapeXmlText(utf8->c_str())));
}

void PutBcd(uint8_t* low, uint8_t* high, long value) {
    project::IntToBcdBytes(int(value), high, low);
}
uint16_t BcdWord(long value) {
    uint16_t w = 0;
    project::IntToBcdWord(int(value), &w);
    return w;
}

bool Is(const std::optional<std::string>& text, const char* value) {
    return text && *text == value;
}

// "d.m.y" and "h:m": as many numbers as stand there.
void ParseDate(const std::string& text, project::XmlDate& date) {
    int v[3] = {};
    int n = std::sscanf(text.c_str(), "%d.%d.%d", &v[0], &v[1], &v[2]);
    if (n >= 1) date.day = uint8_t(v[0]);
    if (n >= 2) date.month = uint8_t(v[1]);
    if (n >= 3) date.year = uint16_t(v[2]);
}
void ParseTime(const std::string& text, project::XmlTime& time) {
    int v[2] = {};
    int n = std::sscanf(text.c_str(), "%d:%d", &v[0], &v[1]);
    if (n >= 1) time.hour = uint8_t(v[0]);
    if (n >= 2) time.minute = uint8_t(v[1]);
}

void ReadDecoder(const XmlNode& s, int unit, int slot, int index) {
    project::ExtendedCardRecord& ext = Extended(unit, slot);
    DecoderBlock& d = project::Decoder(ext, index);
    ModulatorBlock& m = project::Modulator(ext, index);
    uint32_t& f = d.flags;

    if (const auto v = Number(s, "input_sel"))
        f = (f & ~(7u << project::kDecInputShift)) | (uint32_t(*v) & 7) << project::kDecInputShift;
    if (const auto v = Number(s, "cam_sel"))
        f = (f & ~(3u << project::kDecCamShift)) | (uint32_t(*v) & 3) << project::kDecCamShift;
    if (const auto v = Text(s, "mode")) SetBit(f, project::kDecByPids, *v == "pid");

    const auto audioMode = Text(s, "audio_mode");
    int mode = m.audioMode & 0x80;
    if (Is(audioMode, "stereo")) mode += 1;
    if (Is(audioMode, "dual")) mode += 2;
    if (Is(audioMode, "auto")) mode += 4;
    if (Is(audioMode, "2pid_fixed")) mode += 5;
    if (Is(audioMode, "2pid_auto")) mode += 6;
    if (mode == (0x80 | 2)) mode = 3; // the modulator section reported "switched"
    m.audioMode = uint8_t(mode & 0x7F);

    StoreFreeText(d.serviceName, sizeof d.serviceName, Text(s, "serv_name"));
    Store(d.sid, Number(s, "sid"));
    Store(d.pcrPid, Number(s, "pcr"));

    const XmlNode video = FindXmlChild(s, u"video");
    if (!video.IsEmpty()) {
        Store(d.videoPid, Number(video, "pid"));
        StoreText(d.videoType, Text(video, "pid_type"));
        if (const auto v = Text(video, "norm")) m.norm = *v == "secam" ? 1 : 0;
    }
    for (int k = 1; k <= 2; ++k) {
        const std::u16string_view num = k == 1 ? u"1" : u"2";
        const XmlNode audio = FindXmlChildWithAttribute(s, u"audio", u"num", &num);
        char(&lang)[4] = k == 1 ? d.audio1Lang : d.audio2Lang;
        if (audio.IsEmpty()) {
            std::memcpy(lang, "   ", 4);
            continue;
        }
        StoreText(lang, Text(audio, "lang"));
        StoreText(k == 1 ? d.audio1Type : d.audio2Type, Text(audio, "type"));
        Store(k == 1 ? d.audio1Pid : d.audio2Pid, Number(audio, "pid"));
        StoreText(k == 1 ? d.audio1PidType : d.audio2PidType, Text(audio, "pid_type"));
    }
    const XmlNode teletext = FindXmlChild(s, u"teletext");
    if (const auto v = Text(teletext, "ena")) SetBit(f, project::kDecTeletextOn, *v == "on");
    Store(d.teletextPid, Number(teletext, "pid"));
    const XmlNode subtitle = FindXmlChild(s, u"subtitle");
    if (const auto v = Text(subtitle, "ena")) SetBit(f, project::kDecSubtitleOn, *v == "on");
    StoreText(d.subtitleLang, Text(subtitle, "lang"));

    if (const auto v = Text(FindXmlChild(s, u"wss"), "mode")) {
        const char c = v->empty() ? 0 : (*v)[0];
        const int wss = c == '1' || c == 'c' ? 3 : c == '4' ? 2 : c == 'd' ? 1 : c == 'o' ? 4 : 0;
        d.wssConv = uint8_t((d.wssConv & 0xF0) | wss);
    }
    const XmlNode conv = FindXmlChild(s, u"conv");
    if (const auto v = Text(conv, "mode")) {
        const char c = v->size() < 2 ? 0 : (*v)[1];
        const int mode2 = c == '4' ? 1 : c == 'n' ? 2 : 0;
        d.wssConv = uint8_t((d.wssConv & 0x0F) | mode2 << 4);
    }
    d.quality = uint8_t(Number(conv, "quality").value_or(0));

    const XmlNode vps = FindXmlChild(s, u"vps");
    if (const auto v = Text(vps, "ena")) SetBit(f, project::kDecVpsOn, *v == "on");
    if (const auto v = Text(vps, "mode")) SetBit(f, project::kDecCniManual, *v == "man");
    Store(d.cni, Number(vps, "cni"));

    static const char* const kLines[] = {"ccir17", "ccir18", "ccir330", "ccir331", "ramp", "sinxx"};
    const XmlNode lines = FindXmlChild(s, u"testlines");
    for (int k = 0; k < 6; ++k)
        if (const auto v = Number(lines, kLines[k])) {
            d.testLineValue[k] = uint16_t(*v);
            SetBit(f, project::kDecTestLine0 << k, uint16_t(*v) != 0);
        }

    const XmlNode osd = FindXmlChild(s, u"osd");
    if (const auto v = Text(osd, "ena")) {
        SetBit(f, project::kDecOsdOn, *v == "timer" || *v == "on");
        SetBit(f, project::kDecOsdTimer, *v == "timer");
    }
    Store(project::Decoder(ext, 0).timeSyncSource, Number(osd, "time_sync_source"));
    Store(d.period, Number(osd, "period"));
    Store(d.duration, Number(osd, "duration"));
    if (const auto v = Text(osd, "date_on")) ParseDate(*v, d.dateOn);
    if (const auto v = Text(osd, "time_on")) ParseTime(*v, d.timeOn);
    if (const auto v = Text(osd, "date_off")) ParseDate(*v, d.dateOff);
    if (const auto v = Text(osd, "time_off")) ParseTime(*v, d.timeOff);
    StoreFreeText(d.osdText, sizeof d.osdText, Text(osd, "text"));
    StoreFreeText(d.errorText, sizeof d.errorText, Text(osd, "error_text"));
    if (const auto v = Text(osd, "error_text_ena")) SetBit(f, project::kDecErrorTextOn, *v == "on");
    Store(d.errorTime, Number(osd, "error_time"));
    Store(d.osdDirection, Number(osd, "dir"));
    if (const auto v = Number(osd, "y_pos_4_3"))
        d.osdYPos = uint8_t(FindCodeIndex(kOsdYPositions, uint32_t(*v), 5));
    auto colour = [&](const char* name, uint8_t& colourIndex, uint8_t& alphaIndex,
                      const uint32_t(&alphas)[5]) {
        const auto v = Text(osd, name);
        if (!v) return;
        const uint32_t value = uint32_t(std::strtoul(v->c_str(), nullptr, 16));
        colourIndex = uint8_t(FindCodeIndex(kOsdColours, value >> 8, 9));
        alphaIndex = uint8_t(FindCodeIndex(alphas, value & 0xFF, 5));
    };
    colour("bkg_color", d.bkgColour, d.bkgAlpha, kOsdBackgroundAlpha);
    colour("txt_color", d.txtColour, d.txtAlpha, kOsdTextAlpha);
    colour("brd_color", d.borderColour, d.borderAlpha, kOsdBorderAlpha);
    Store(d.borderThickness, Number(osd, "brd_thickn"));
    Store(d.osdSpeed, Number(osd, "speed"));
}

void ReadInput(const XmlNode& s, int unit, int slot, int i) {
    project::CardRecord& card = Card(unit, slot);
    uint8_t* x = Extended(unit, slot).bytes();
    const uint8_t type = card.cardType;
    const Channel ch = i == 0 ? Channel::A : Channel::B; // inputs 1 and 2
    const std::size_t flagsAt = project::ExtInputFlagsWord(i);
    uint8_t* table = x + project::kExtInputTableOffset + project::kExtTableEntrySize * std::size_t(i);

    if (const auto v = Text(s, "in_on")) SetBit16(x, flagsAt, 1, *v == "on");
    if (type == 0xC8 || type == 0xC9) {
        if (const auto v = Number(s, "card_connect_info"))
            project::SetWord(x + project::ExtInputConnectionWord(i), uint16_t(*v));
        if (const auto v = Number(s, "card_in_sel"))
            project::SetWord(x + flagsAt,
                             uint16_t((project::Word(x + flagsAt) & 0xFF) | ((*v - 1) & 0xFF) << 8));
    }
    if (const auto v = Number(s, "in_num"); v && i < 2)
        card.byte(field::kInputIndex, ch) = uint8_t(*v == 0 ? 0 : *v - 1);
    const std::string name = Text(s, "tp_name").value_or(std::string());
    if (i < 2)
        StoreText(card.text(field::kProgramName, ch), 21, name);
    else
        StoreText(reinterpret_cast<char*>(x + project::ExtInputEntryNameOffset(i)),
                  project::kExtInputEntryNameSize, name);
    const long freq = Number(s, "freq").value_or(0);
    if (i < 2)
        PutBcd(&card.byte(field::kInputFrequency, ch, 0), &card.byte(field::kInputFrequency, ch, 1), freq);
    else
        project::SetWord(table, BcdWord(freq));

    const auto search = Text(s, "search_mode");
    if (project::IsTerrestrialDecoderType(type)) {
        if (const auto v = Number(s, "bandwidth"); v && i < 2) {
            const int code = *v == 5 ? 5 : *v == 6 ? 4 : *v == 7 ? 3 : 2;
            uint8_t& bandwidth = card.byte(field::kInputSymbolRate, ch, 1);
            bandwidth = uint8_t((bandwidth & ~0x38) | code << 3);
        }
        if (const auto v = Text(s, "remotepower")) SetBit16(x, flagsAt, 4, *v == "on");
        const int mode = Is(search, "dvbt") ? 1 : Is(search, "dvbt2") ? 2 : 0;
        uint8_t& b = x[project::ExtSearchModeByte(i)];
        b = uint8_t((b & 0x0F) | mode << 4);
    } else {
        const long rate = Number(s, "symrate").value_or(0) / 10;
        if (i < 2)
            PutBcd(&card.byte(field::kInputSymbolRate, ch, 0), &card.byte(field::kInputSymbolRate, ch, 1),
                   rate);
        else
            project::SetWord(table + 2, BcdWord(rate));
        const int mode = Is(search, "dvbs") ? 1 : Is(search, "dvbs2") ? 2 : 0;
        project::SetWord(x + flagsAt, uint16_t((project::Word(x + flagsAt) & ~0x0C) | mode << 2));
    }
    const uint16_t tsid = uint16_t(Number(s, "ts_id").value_or(0));
    const uint16_t onid = uint16_t(Number(s, "on_id").value_or(0));
    if (i < 2) {
        card.setWord(field::kLockTsId, tsid, ch);
        card.setWord(field::kLockOnId, onid, ch);
    } else {
        project::SetWord(x + project::ExtInputTsIdWord(i), tsid);
        project::SetWord(x + project::ExtInputOnIdWord(i), onid);
    }
}

void ReadModulator(const XmlNode& s, int unit, int slot, int o) {
    project::CardRecord& card = Card(unit, slot);
    project::ExtendedCardRecord& ext = Extended(unit, slot);
    uint8_t* x = ext.bytes();
    ModulatorBlock& m = project::Modulator(ext, o);
    const uint8_t type = card.cardType;
    const Channel ch = o == 0 ? Channel::A : Channel::B; // outputs 1 and 2
    const std::size_t outFlags = project::ExtOutputFlagsWord(o);

    if (const auto v = Text(s, "rf_on")) {
        const bool on = *v == "on";
        uint8_t& flags = card.byte(field::kChannelFlags, ch);
        if (o < 2)
            flags = uint8_t(on ? flags & ~0x10 : flags | 0x10);
        else
            SetBit16(x, outFlags, 1, on);
    }
    Store(m.audioModulation, Number(s, "audio1_modulation"));
    if (const auto v = Real(s, "audio1_carrier_frequency")) m.audio1Carrier = double(ToFloat(*v));
    if (const auto v = Real(s, "audio2_carrier_frequency")) m.audio2Carrier = double(ToFloat(*v));
    if (const auto v = Real(s, "audio1_carrier_level")) m.audio1Level = int32_t(Truncate(*v * 10));
    if (const auto v = Real(s, "audio2_carrier_level")) m.audio2Level = int32_t(Truncate(*v * 10));
    if (const auto v = Number(s, "audio1_deviation")) m.audio1Deviation = uint8_t(*v + 20);
    if (const auto v = Number(s, "audio2_deviation")) m.audio2Deviation = uint8_t(*v + 20);
    if (const auto v = Text(s, "audio_dual_mode"))
        m.audioMode = uint8_t(*v == "switched" ? m.audioMode | 0x80 : m.audioMode & 0x7F);
    if (const auto v = Real(s, "picture_carrier_frequency")) {
        const long frequency = Truncate(*v * 10);
        if (o < 2)
            PutBcd(&card.byte(field::kOutputFrequency, ch, 0), &card.byte(field::kOutputFrequency, ch, 1),
                   frequency);
        else
            m.outFrequency = BcdWord(frequency);
    }
    if (const auto v = Text(s, "rf_chan")) {
        char* label = o < 2 ? card.text(field::kOutputChannel, ch)
                            : reinterpret_cast<char*>(x + project::kExtOutputTextBlockOffset +
                                                      project::kExtOutputTextBlockSize * std::size_t(o));
        StoreText(label, 5, *v);
    }
    // Outputs 1-4: the first two level bytes of each channel.
    if (const auto v = Real(s, "picture_carrier_level"))
        card.byte(field::kLevels, o < 2 ? Channel::A : Channel::B, o % 2) = uint8_t(Truncate(*v * -2));
    if (const auto v = Text(s, "rf_filter")) {
        const bool filterType = type == 0xC7 || type == 0xC9 || type == 0xCB || type == 0xCD;
        const bool on = filterType && *v == "on";
        uint8_t& flags = card.byte(field::kChannelFlags, ch);
        if (o < 2)
            flags = uint8_t(on ? flags & ~0x40 : flags | 0x40);
        else
            SetBit16(x, outFlags, 4, on);
    }
}

std::u16string Decimal(long value) {
    return Widen(platform::FormatC("%ld", value));
}

void ReadStreamInfo(const XmlNode& s, int index) {
    project::StreamInfoTable* t = project::g_streamInfoTable;
    if (!t) return;
    Store(t->tsId, Number(s, "ts_id"));
    Store(t->onId, Number(s, "on_id"));
    for (int n = 1; n <= 128 && t->serviceCount < 128; ++n) {
        const std::u16string num = Decimal(n);
        const std::u16string_view numView = num;
        const XmlNode serv = FindXmlChildWithAttribute(s, u"serv", u"num", &numView);
        if (serv.IsEmpty()) break;
        project::StreamServiceEntry& e = t->services[t->serviceCount];
        e.flags = uint16_t((e.flags & ~3) | ((index + 1) & 3));
        Store(e.serviceId, Number(serv, "serv_id"));
        StoreFreeText(e.name, sizeof e.name, Text(serv, "serv_name"));
        if (const auto v = Text(serv, "serv_type"))
            e.flags = uint16_t(*v == "tv" ? e.flags & ~0x80 : e.flags | 0x80);
        if (Is(Text(serv, "serv_scrambled"), "yes")) e.flags |= 0x40;
        for (int a = 1; a <= 16; ++a) {
            const std::u16string an = Decimal(a);
            const std::u16string_view anView = an;
            const XmlNode audio = FindXmlChildWithAttribute(serv, u"audio", u"num", &anView);
            if (audio.IsEmpty()) break;
            project::StreamAudioEntry& ae = e.audio[e.audioCount < 16 ? e.audioCount : 15];
            StoreText(ae.type, Text(audio, "aud_type"));
            StoreText(ae.language, Text(audio, "aud_lang").value_or("???"));
            if (const auto v = Number(audio, "aud_pid")) ae.pid = uint16_t(*v & 0x1FFF);
            if (e.audioCount < 16) ++e.audioCount;
        }
        for (int k = 1; k <= 16; ++k) {
            const std::u16string sn = Decimal(k);
            const std::u16string_view snView = sn;
            const XmlNode sub = FindXmlChildWithAttribute(serv, u"subtitle", u"num", &snView);
            if (sub.IsEmpty()) break;
            project::StreamSubtitleEntry& se = e.subtitles[e.subtitleCount < 16 ? e.subtitleCount : 15];
            StoreText(se.language, Text(sub, "sub_lang"));
            if (e.subtitleCount < 16) ++e.subtitleCount;
        }
        ++t->serviceCount;
    }
}

void ReadInputQuality(const XmlNode& s, int unit, int slot, int i) {
    project::SignalQualityRecord& q = project::g_signalQuality;
    uint8_t* status = project::g_project.unitStatus[unit].bytes;
    const uint8_t type = Card(unit, slot).cardType;
    if (const auto v = Number(s, "status")) {
        q.status = uint8_t(*v);
        const uint32_t one = 1;
        std::memcpy(status + project::StatusValidMark(slot, i), &one, 4);
        uint8_t& b = status[project::StatusByte(slot, i)];
        b = uint8_t((b & ~2) | (*v & 2));
    }
    if (const auto v = Real(s, "s_n")) q.snr = int16_t(Truncate(*v * 10));
    if (const auto v = Real(s, "ber")) q.ber = *v;
    if (const auto v = Real(s, "temperature")) q.temperature = ToFloat(*v);
    StoreText(q.upTime, Text(s, "up_time"));
    if (!project::IsTerrestrialDecoderType(type)) return;
    Store(q.level, Number(s, "level"));
    Store(q.per, Number(s, "per"));
    const int mode = (Extended(unit, slot).header[project::ExtSearchModeByte(i)] >> 4) & 3;
    const auto mod = Text(s, "mod");
    if (mode == 0) {
        Store(q.symbolRate, Number(s, "sb_rate"));
        static const char* const kQam[] = {"QPSK", "16QAM", "32QAM", "64QAM", "128QAM", "256QAM"};
        int code = 7;
        for (int k = 0; k < 6; ++k)
            if (Is(mod, kQam[k])) code = k;
        q.tuning = uint8_t(code << 4);
    } else if (mode == 1) {
        const auto transmission = Text(s, "transmission");
        int tuning = Is(transmission, "2K") ? 0x00 : Is(transmission, "8K") ? 0x10 : 0x30;
        tuning += (Is(mod, "QPSK") ? 1 : Is(mod, "16QAM") ? 2 : Is(mod, "64QAM") ? 3 : 0) << 6;
        const auto guard = Text(s, "guard_iv");
        tuning += Is(guard, "1/32")   ? 1
                  : Is(guard, "1/16") ? 2
                  : Is(guard, "1/8")  ? 3
                  : Is(guard, "1/4")  ? 4
                                      : 0;
        q.tuning = uint8_t(tuning);
    }
}

void ReadDecoderInfo(const XmlNode& s, int unit, int slot, int index) {
    uint8_t* status = project::g_project.unitStatus[unit].bytes;
    if (const auto v = Number(s, "status")) {
        const uint32_t word = uint32_t(*v);
        std::memcpy(status + project::DecoderStatusWord(slot, index), &word, 4);
        status[project::DecoderStatusValid(slot, index)] = 1;
    }
    auto put = [&](std::size_t at, std::size_t size, const std::string& text) {
        StoreText(reinterpret_cast<char*>(status + at), size, text);
    };
    if (const auto date = Text(s, "date_act")) {
        put(project::kDecoderActivationDate, 12, *date);
        put(project::kDecoderActivationTime, 6, Text(s, "time_act").value_or(std::string()));
    } else {
        put(project::kDecoderActivationDate, 12, "??.??.????");
        put(project::kDecoderActivationTime, 6, "??:??");
    }
    if (const auto v = Text(s, "date_last_sync")) put(project::kDecoderSyncDate, 12, *v);
    if (const auto v = Text(s, "time_last_sync")) put(project::kDecoderSyncTime, 6, *v);
}

void ReadCamInfo(const XmlNode& s, int unit, int slot) {
    const XmlNode status = FindXmlChild(s, u"status");
    project::ExtendedCardRecord& ext = Extended(unit, slot);
    for (int n = 1; n <= 2; ++n) {
        const std::u16string_view num = n == 1 ? u"1" : u"2";
        const XmlNode cam = FindXmlChildWithAttribute(status, u"cam", u"num", &num);
        if (cam.IsEmpty()) continue;
        project::CamStateRecord& state = project::g_camState[n - 1];
        std::memset(state.moduleName(), 0, project::CamStateRecord::kModuleNameSize);
        if (const auto v = Text(cam, "module_name"))
            StoreText(state.moduleName(), project::CamStateRecord::kModuleNameSize, *v);
        state.flags() =
            uint8_t(Is(Text(cam, "installed"), "1") ? state.flags() | 0x40 : state.flags() & ~0x40);
        state.flags() =
            uint8_t(Is(Text(cam, "status"), "running") ? state.flags() | 0x20 : state.flags() & ~0x20);
        for (int k = 0; k < 2; ++k) {
            const std::u16string sid = Decimal(project::Decoder(ext, k).sid);
            const std::u16string_view sidView = sid;
            const XmlNode service = FindXmlChildWithAttribute(cam, u"service", u"sid", &sidView);
            if (service.IsEmpty() || service.ChildCount() == 0) break;
            state.flags() &= uint8_t(~0x10);
            const XmlNode errors = FindXmlChildWithAttribute(service, u"errors", u"flag");
            if (errors.IsEmpty()) break;
            const std::u16string* first = GetXmlAttributeValueAt(errors, 0);
            if (first && platform::AtoiC(Narrow(*first)) != 0) state.flags() |= 0x10;
        }
    }
}

void ReadHardwareInfo(const XmlNode& s) {
    project::DecoderHardwareInfo& h = project::g_decoderHardwareInfo;
    h.tunerKind = Is(Text(s, "tuner_type"), "dvb_ct2") ? 5 : 0;
    h.features = 0;
    if (Is(Text(s, "ci_interface"), "yes")) h.features |= 0x80;
    if (Is(Text(s, "decoder"), "h61_ac3")) h.features |= 0x20;
}

const char16_t* SectionName(int section) {
    switch (section) {
    case kXmlDecoder:
        return u"decoder";
    case kXmlInput:
        return u"input";
    case kXmlModulator:
        return u"modulator";
    case kXmlStreamInfo:
        return u"streaminfo";
    case kXmlInputQuality:
        return u"input_quality";
    case kXmlDecoderInfo:
        return u"decoder_info";
    case kXmlCam:
        return u"cam";
    case kXmlCamInfo:
        return u"cam_info";
    case kXmlHardwareInfo:
        return u"hardware_info";
    default:
        return nullptr;
    }
}

} // namespace

int FindCodeIndex(const uint32_t* table, uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        if (table[i] == (value & 0xFFFFFF)) return i;
    return 0;
}

std::string UnescapeXmlText(const char* text) {
    if (!text || std::strlen(text) >= 256) return {};
    static const struct {
        std::string_view reference;
        std::string_view replacement;
    } kNamed[] = {
        {"&amp;", "&"},   {"&lt;", "<"},          {"&gt;", ">"},
        {"&quot;", "\""}, {"&apos;", "\xC2\xB4"}, // the acute accent, as the card's texts have always shown
                                                  // it
    };
    std::string utf8;
    const std::string_view in = text;
    for (std::size_t i = 0; i < in.size();) {
        bool replaced = false;
        for (const auto& n : kNamed)
            if (in.substr(i, n.reference.size()) == n.reference) {
                utf8 += n.replacement;
                i += n.reference.size();
                replaced = true;
                break;
            }
        if (!replaced) utf8 += in[i++];
    }
    std::string ansi = Utf8ToAnsi(utf8);
    if (ansi.size() > 255) ansi.resize(255);
    return ansi;
}

XmlNode ParseCardXml(bool write, std::string_view text) {
    XmlNode root = ParseXmlText(Widen(text), write ? u"write" : u"read");
    if (root.IsEmpty() || !XmlNamesEqual(root.Name(), write ? u"write" : u"read")) return {};
    return root;
}

int ReadCardXml(int unit, int slot, bool write, int section, int index, std::string_view text) {
    const XmlNode root = ParseCardXml(write, text);
    if (root.IsEmpty()) return 101;
    ReadCardXmlSection(root, unit, slot, section, index);
    return 0;
}

void ReadCardXmlSection(const XmlNode& root, int unit, int slot, int section, int index) {
    const char16_t* name = SectionName(section);
    if (!name || unit < 0 || unit >= project::kMaxUnits || slot < 0 || slot >= project::kSlotsPerUnit) return;
    XmlNode s;
    if (section == kXmlCamInfo || section == kXmlHardwareInfo) {
        s = FindXmlChild(root, name);
    } else {
        if (index < 0 || index >= project::kDecodersPerCard) return;
        const std::u16string num = Decimal(index + 1);
        const std::u16string_view numView = num;
        s = FindXmlChildWithAttribute(root, name, u"num", &numView);
    }
    if (s.IsEmpty()) return;
    switch (section) {
    case kXmlDecoder:
        ReadDecoder(s, unit, slot, index);
        break;
    case kXmlInput:
        ReadInput(s, unit, slot, index);
        break;
    case kXmlModulator:
        ReadModulator(s, unit, slot, index);
        break;
    case kXmlStreamInfo:
        ReadStreamInfo(s, index);
        break;
    case kXmlInputQuality:
        ReadInputQuality(s, unit, slot, index);
        break;
    case kXmlDecoderInfo:
        ReadDecoderInfo(s, unit, slot, index);
        break;
    case kXmlCamInfo:
        ReadCamInfo(s, unit, slot);
        break;
    case kXmlHardwareInfo:
        ReadHardwareInfo(s);
        break;
    default: // cam: nothing is stored
        break;
    }
}

} // namespace bus
