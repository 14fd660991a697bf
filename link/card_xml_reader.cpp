// The reader of the card document: one section back into the records.
#include "link/card_xml.h"

#include "link/xml_dom.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "project/card_record_fields.h"
#include "project/decoder_record.h"
#include "project/exchange_journal.h"
#include "project/record_words.h"

#include <QByteArray>
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace bus {

namespace field = project::card_field;
using project::Card;
using project::Channel;
using project::DecoderBlock;
using project::Extended;
using project::ModulatorBlock;

namespace {

// The record bytes the section being read stores, when a card told them
// (none are gathered for a stored document read back). Every store into the
// records below goes through Told.
project::CarriedBytes* told = nullptr;

void Told(const void* field, std::size_t size) {
    if (told) told->Add(field, int(size));
}
// The bits of `mask` of a field (little-endian), byte by byte: the card told
// those, not the bits beside them.
void ToldBits(const void* field, uint32_t mask) {
    if (!told) return;
    for (int k = 0; k < 4; ++k)
        told->AddBits(static_cast<const uint8_t*>(field) + k, uint8_t(mask >> (8 * k)));
}

// The document's bytes become wide characters one to one, so that the texts
// come back as the bytes the card sent (UTF-8).
std::u16string Widen(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return std::u16string(bytes, bytes + text.size());
}

// Characters from numeric references above 0xFF go back as UTF-8.
std::string Narrow(std::u16string_view wide) {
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

// A number as an attribute value ("num", "sid"), as printf's %ld writes it.
class Decimal {
public:
    explicit Decimal(long value)
        : size_(std::size_t(std::to_chars(text_, text_ + sizeof text_, value).ptr - text_)) {}
    std::string_view View() const { return std::string_view(text_, size_); }

private:
    char text_[24];
    std::size_t size_;
};

// An element of the document being read; `at` -1 is none, on which every
// look-up finds nothing.
struct Node {
    const CardXmlDocument* document;
    int at;
    bool IsEmpty() const { return at < 0; }
    int ChildCount() const { return document->ChildCount(at); }
};

Node Child(Node parent, const CardXmlName& name) {
    return {parent.document, parent.document->Child(parent.at, name)};
}
Node ChildWithAttribute(Node parent, const CardXmlName& name, const char* attribute,
                        std::optional<std::string_view> value = std::nullopt) {
    return {parent.document,
            parent.document->ChildWithAttribute(parent.at, name, attribute, value ? &*value : nullptr)};
}

// A child's text: present only when the child exists and has one. It stays
// in the document and is followed by a NUL.
std::optional<std::string_view> Text(Node parent, const CardXmlName& name) {
    return parent.document->Text(Child(parent, name).at);
}

// Numbers are kept within 32 bits, so that the arithmetic on them never overflows.
std::optional<long> Number(Node parent, const CardXmlName& name) {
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

std::optional<double> Real(Node parent, const CardXmlName& name) {
    const auto text = Text(parent, name);
    if (!text) return std::nullopt;
    return platform::AtofC(*text);
}

// A record field stored whole from the answer.
template <typename T> void Put(T& field, T value) {
    field = value;
    Told(&field, sizeof field);
}
template <typename T> void Store(T& field, std::optional<long> value) {
    if (value) Put(field, T(*value));
}
// Bits of a field stored from the answer, the others kept.
template <typename T> void PutBits(T& field, uint32_t mask, uint32_t bits) {
    field = T((field & ~mask) | (bits & mask));
    ToldBits(&field, mask);
}

void SetBit(uint32_t& flags, uint32_t bit, bool on) {
    PutBits(flags, bit, on ? bit : 0);
}
void PutWordBits(uint8_t* word, uint16_t mask, uint16_t bits) {
    project::SetWord(word, uint16_t((project::Word(word) & ~mask) | (bits & mask)));
    ToldBits(word, mask);
}
void SetBit16(uint8_t* bytes, std::size_t at, uint16_t bit, bool on) {
    PutWordBits(bytes + at, bit, on ? bit : 0);
}
void PutWord(uint8_t* word, uint16_t value) {
    project::SetWord(word, value);
    Told(word, 2);
}
void SetField(char* field, std::size_t size, const std::string& ansi) {
    platform::SetFieldText(field, size, QByteArray::fromRawData(ansi.data(), qsizetype(ansi.size())));
    Told(field, size);
}
// Short received texts are cut to their field; every text arrives in UTF-8.
void StoreText(char* field, std::size_t size, std::string_view utf8) {
    SetField(field, size, Utf8ToAnsi(utf8));
}
template <std::size_t N> void StoreText(char (&field)[N], std::optional<std::string_view> utf8) {
    if (utf8) StoreText(field, N, *utf8);
}
// Free texts go through the unescaping (a second decode, as the card escapes
// them), which reads up to the NUL behind the text.
void StoreFreeText(char* field, std::size_t size, std::optional<std::string_view> utf8) {
    if (!utf8) return;
    SetField(field, size, UnescapeXmlText(utf8->data()));
}

void PutBcd(uint8_t* low, uint8_t* high, long value) {
    project::IntToBcdBytes(int(value), high, low);
    Told(low, 1);
    Told(high, 1);
}
uint16_t BcdWord(long value) {
    uint16_t w = 0;
    project::IntToBcdWord(int(value), &w);
    return w;
}

bool Is(std::optional<std::string_view> text, const char* value) {
    return text && *text == value;
}

// "d.m.y" and "h:m": as many numbers as stand there (before a NUL).
void ParseDate(std::string_view text, project::XmlDate& date) {
    int v[3] = {};
    int n = std::sscanf(text.data(), "%d.%d.%d", &v[0], &v[1], &v[2]);
    if (n >= 1) Put(date.day, uint8_t(v[0]));
    if (n >= 2) Put(date.month, uint8_t(v[1]));
    if (n >= 3) Put(date.year, uint16_t(v[2]));
}
void ParseTime(std::string_view text, project::XmlTime& time) {
    int v[2] = {};
    int n = std::sscanf(text.data(), "%d:%d", &v[0], &v[1]);
    if (n >= 1) Put(time.hour, uint8_t(v[0]));
    if (n >= 2) Put(time.minute, uint8_t(v[1]));
}

void ReadDecoder(Node s, int unit, int slot, int index) {
    project::ExtendedCardRecord& ext = Extended(unit, slot);
    DecoderBlock& d = project::Decoder(ext, index);
    ModulatorBlock& m = project::Modulator(ext, index);
    uint32_t& f = d.flags;

    if (const auto v = Number(s, "input_sel"))
        PutBits(f, 7u << project::kDecInputShift, uint32_t(*v) << project::kDecInputShift);
    if (const auto v = Number(s, "cam_sel"))
        PutBits(f, 3u << project::kDecCamShift, uint32_t(*v) << project::kDecCamShift);
    if (const auto v = Text(s, "mode")) SetBit(f, project::kDecByPids, *v == "pid");

    const auto audioMode = Text(s, "audio_mode");
    int mode = m.audioMode & 0x80;
    if (Is(audioMode, "stereo")) mode += 1;
    if (Is(audioMode, "dual")) mode += 2;
    if (Is(audioMode, "auto")) mode += 4;
    if (Is(audioMode, "2pid_fixed")) mode += 5;
    if (Is(audioMode, "2pid_auto")) mode += 6;
    if (mode == (0x80 | 2)) mode = 3; // the modulator section reported "switched"
    Put(m.audioMode, uint8_t(mode & 0x7F));

    StoreFreeText(d.serviceName, sizeof d.serviceName, Text(s, "serv_name"));
    Store(d.sid, Number(s, "sid"));
    Store(d.pcrPid, Number(s, "pcr"));

    const Node video = Child(s, "video");
    if (!video.IsEmpty()) {
        Store(d.videoPid, Number(video, "pid"));
        StoreText(d.videoType, Text(video, "pid_type"));
        if (const auto v = Text(video, "norm")) Put(m.norm, uint8_t(*v == "secam" ? 1 : 0));
    }
    for (int k = 1; k <= 2; ++k) {
        const Node audio = ChildWithAttribute(s, "audio", "num", k == 1 ? "1" : "2");
        char(&lang)[4] = k == 1 ? d.audio1Lang : d.audio2Lang;
        if (audio.IsEmpty()) {
            std::memcpy(lang, "   ", 4);
            Told(lang, 4);
            continue;
        }
        StoreText(lang, Text(audio, "lang"));
        StoreText(k == 1 ? d.audio1Type : d.audio2Type, Text(audio, "type"));
        Store(k == 1 ? d.audio1Pid : d.audio2Pid, Number(audio, "pid"));
        StoreText(k == 1 ? d.audio1PidType : d.audio2PidType, Text(audio, "pid_type"));
    }
    const Node teletext = Child(s, "teletext");
    if (const auto v = Text(teletext, "ena")) SetBit(f, project::kDecTeletextOn, *v == "on");
    Store(d.teletextPid, Number(teletext, "pid"));
    const Node subtitle = Child(s, "subtitle");
    if (const auto v = Text(subtitle, "ena")) SetBit(f, project::kDecSubtitleOn, *v == "on");
    StoreText(d.subtitleLang, Text(subtitle, "lang"));

    if (const auto v = Text(Child(s, "wss"), "mode")) {
        const char c = v->empty() ? 0 : (*v)[0];
        const int wss = c == '1' || c == 'c' ? 3 : c == '4' ? 2 : c == 'd' ? 1 : c == 'o' ? 4 : 0;
        PutBits(d.wssConv, 0x0F, uint32_t(wss));
    }
    const Node conv = Child(s, "conv");
    if (const auto v = Text(conv, "mode")) {
        const char c = v->size() < 2 ? 0 : (*v)[1];
        const int mode2 = c == '4' ? 1 : c == 'n' ? 2 : 0;
        PutBits(d.wssConv, 0xF0, uint32_t(mode2 << 4));
    }
    Put(d.quality, uint8_t(Number(conv, "quality").value_or(0)));

    const Node vps = Child(s, "vps");
    if (const auto v = Text(vps, "ena")) SetBit(f, project::kDecVpsOn, *v == "on");
    if (const auto v = Text(vps, "mode")) SetBit(f, project::kDecCniManual, *v == "man");
    Store(d.cni, Number(vps, "cni"));

    static const char* const kLines[] = {"ccir17", "ccir18", "ccir330", "ccir331", "ramp", "sinxx"};
    const Node lines = Child(s, "testlines");
    for (int k = 0; k < 6; ++k)
        if (const auto v = Number(lines, CardXmlName(kLines[k]))) {
            Put(d.testLineValue[k], uint16_t(*v));
            SetBit(f, project::kDecTestLine0 << k, uint16_t(*v) != 0);
        }

    const Node osd = Child(s, "osd");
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
        Put(d.osdYPos, uint8_t(FindCodeIndex(kOsdYPositions, uint32_t(*v), 5)));
    auto colour = [&](const CardXmlName& name, uint8_t& colourIndex, uint8_t& alphaIndex,
                      const uint32_t(&alphas)[5]) {
        const auto v = Text(osd, name);
        if (!v) return;
        const uint32_t value = uint32_t(std::strtoul(v->data(), nullptr, 16));
        Put(colourIndex, uint8_t(FindCodeIndex(kOsdColours, value >> 8, 9)));
        Put(alphaIndex, uint8_t(FindCodeIndex(alphas, value & 0xFF, 5)));
    };
    colour("bkg_color", d.bkgColour, d.bkgAlpha, kOsdBackgroundAlpha);
    colour("txt_color", d.txtColour, d.txtAlpha, kOsdTextAlpha);
    colour("brd_color", d.borderColour, d.borderAlpha, kOsdBorderAlpha);
    Store(d.borderThickness, Number(osd, "brd_thickn"));
    Store(d.osdSpeed, Number(osd, "speed"));
}

void ReadInput(Node s, int unit, int slot, int i) {
    project::CardRecord& card = Card(unit, slot);
    uint8_t* x = Extended(unit, slot).bytes();
    const uint8_t type = card.cardType;
    const Channel ch = i == 0 ? Channel::A : Channel::B; // inputs 1 and 2
    const std::size_t flagsAt = project::ExtInputFlagsWord(i);
    uint8_t* table = x + project::kExtInputTableOffset + project::kExtTableEntrySize * std::size_t(i);

    if (const auto v = Text(s, "in_on")) SetBit16(x, flagsAt, 1, *v == "on");
    if (type == 0xC8 || type == 0xC9) {
        if (const auto v = Number(s, "card_connect_info"))
            PutWord(x + project::ExtInputConnectionWord(i), uint16_t(*v));
        if (const auto v = Number(s, "card_in_sel"))
            PutWordBits(x + flagsAt, 0xFF00, uint16_t((*v - 1) << 8));
    }
    if (const auto v = Number(s, "in_num"); v && i < 2)
        Put(card.byte(field::kInputIndex, ch), uint8_t(*v == 0 ? 0 : *v - 1));
    const std::string_view name = Text(s, "tp_name").value_or(std::string_view());
    if (i < 2)
        StoreText(card.text(field::kProgramName, ch), 21, name);
    else
        StoreText(reinterpret_cast<char*>(x + project::ExtInputEntryNameOffset(i)),
                  project::kExtInputEntryNameSize, name);
    const long freq = Number(s, "freq").value_or(0);
    if (i < 2)
        PutBcd(&card.byte(field::kInputFrequency, ch, 0), &card.byte(field::kInputFrequency, ch, 1), freq);
    else
        PutWord(table, BcdWord(freq));

    const auto search = Text(s, "search_mode");
    if (project::IsTerrestrialDecoderType(type)) {
        if (const auto v = Number(s, "bandwidth"); v && i < 2) {
            const int code = *v == 5 ? 5 : *v == 6 ? 4 : *v == 7 ? 3 : 2;
            PutBits(card.byte(field::kInputSymbolRate, ch, 1), 0x38, uint32_t(code << 3));
        }
        if (const auto v = Text(s, "remotepower")) SetBit16(x, flagsAt, 4, *v == "on");
        const int mode = Is(search, "dvbt") ? 1 : Is(search, "dvbt2") ? 2 : 0;
        PutBits(x[project::ExtSearchModeByte(i)], 0xF0, uint32_t(mode << 4));
    } else {
        const long rate = Number(s, "symrate").value_or(0) / 10;
        if (i < 2)
            PutBcd(&card.byte(field::kInputSymbolRate, ch, 0), &card.byte(field::kInputSymbolRate, ch, 1),
                   rate);
        else
            PutWord(table + 2, BcdWord(rate));
        const int mode = Is(search, "dvbs") ? 1 : Is(search, "dvbs2") ? 2 : 0;
        PutWordBits(x + flagsAt, 0x0C, uint16_t(mode << 2));
    }
    const uint16_t tsid = uint16_t(Number(s, "ts_id").value_or(0));
    const uint16_t onid = uint16_t(Number(s, "on_id").value_or(0));
    if (i < 2) {
        PutWord(card.bytes() + field::kLockTsId.At(ch), tsid);
        PutWord(card.bytes() + field::kLockOnId.At(ch), onid);
    } else {
        PutWord(x + project::ExtInputTsIdWord(i), tsid);
        PutWord(x + project::ExtInputOnIdWord(i), onid);
    }
}

void ReadModulator(Node s, int unit, int slot, int o) {
    project::CardRecord& card = Card(unit, slot);
    project::ExtendedCardRecord& ext = Extended(unit, slot);
    uint8_t* x = ext.bytes();
    ModulatorBlock& m = project::Modulator(ext, o);
    const uint8_t type = card.cardType;
    const Channel ch = o == 0 ? Channel::A : Channel::B; // outputs 1 and 2
    const std::size_t outFlags = project::ExtOutputFlagsWord(o);

    if (const auto v = Text(s, "rf_on")) {
        const bool on = *v == "on";
        if (o < 2)
            PutBits(card.byte(field::kChannelFlags, ch), 0x10, on ? 0 : 0x10);
        else
            SetBit16(x, outFlags, 1, on);
    }
    Store(m.audioModulation, Number(s, "audio1_modulation"));
    if (const auto v = Real(s, "audio1_carrier_frequency")) Put(m.audio1Carrier, double(ToFloat(*v)));
    if (const auto v = Real(s, "audio2_carrier_frequency")) Put(m.audio2Carrier, double(ToFloat(*v)));
    if (const auto v = Real(s, "audio1_carrier_level")) Put(m.audio1Level, int32_t(Truncate(*v * 10)));
    if (const auto v = Real(s, "audio2_carrier_level")) Put(m.audio2Level, int32_t(Truncate(*v * 10)));
    if (const auto v = Number(s, "audio1_deviation")) Put(m.audio1Deviation, uint8_t(*v + 20));
    if (const auto v = Number(s, "audio2_deviation")) Put(m.audio2Deviation, uint8_t(*v + 20));
    if (const auto v = Text(s, "audio_dual_mode")) PutBits(m.audioMode, 0x80, *v == "switched" ? 0x80 : 0);
    if (const auto v = Real(s, "picture_carrier_frequency")) {
        const long frequency = Truncate(*v * 10);
        if (o < 2)
            PutBcd(&card.byte(field::kOutputFrequency, ch, 0), &card.byte(field::kOutputFrequency, ch, 1),
                   frequency);
        else
            Put(m.outFrequency, BcdWord(frequency));
    }
    if (const auto v = Text(s, "rf_chan")) {
        char* label = o < 2 ? card.text(field::kOutputChannel, ch)
                            : reinterpret_cast<char*>(x + project::kExtOutputTextBlockOffset +
                                                      project::kExtOutputTextBlockSize * std::size_t(o));
        StoreText(label, 5, *v);
    }
    // Outputs 1-4: the first two level bytes of each channel.
    if (const auto v = Real(s, "picture_carrier_level"))
        Put(card.byte(field::kLevels, o < 2 ? Channel::A : Channel::B, o % 2), uint8_t(Truncate(*v * -2)));
    if (const auto v = Text(s, "rf_filter")) {
        const bool filterType = type == 0xC7 || type == 0xC9 || type == 0xCB || type == 0xCD;
        const bool on = filterType && *v == "on";
        if (o < 2)
            PutBits(card.byte(field::kChannelFlags, ch), 0x40, on ? 0 : 0x40);
        else
            SetBit16(x, outFlags, 4, on);
    }
}

void ReadStreamInfo(Node s, int index) {
    project::StreamInfoTable* t = project::g_streamInfoTable;
    if (!t) return;
    Store(t->tsId, Number(s, "ts_id"));
    Store(t->onId, Number(s, "on_id"));
    for (int n = 1; n <= 128 && t->serviceCount < 128; ++n) {
        const Node serv = ChildWithAttribute(s, "serv", "num", Decimal(n).View());
        if (serv.IsEmpty()) break;
        project::StreamServiceEntry& e = t->services[t->serviceCount];
        e.flags = uint16_t((e.flags & ~3) | ((index + 1) & 3));
        Store(e.serviceId, Number(serv, "serv_id"));
        StoreFreeText(e.name, sizeof e.name, Text(serv, "serv_name"));
        if (const auto v = Text(serv, "serv_type"))
            e.flags = uint16_t(*v == "tv" ? e.flags & ~0x80 : e.flags | 0x80);
        if (Is(Text(serv, "serv_scrambled"), "yes")) e.flags |= 0x40;
        for (int a = 1; a <= 16; ++a) {
            const Node audio = ChildWithAttribute(serv, "audio", "num", Decimal(a).View());
            if (audio.IsEmpty()) break;
            project::StreamAudioEntry& ae = e.audio[e.audioCount < 16 ? e.audioCount : 15];
            StoreText(ae.type, Text(audio, "aud_type"));
            StoreText(ae.language, Text(audio, "aud_lang").value_or("???"));
            if (const auto v = Number(audio, "aud_pid")) ae.pid = uint16_t(*v & 0x1FFF);
            if (e.audioCount < 16) ++e.audioCount;
        }
        for (int k = 1; k <= 16; ++k) {
            const Node sub = ChildWithAttribute(serv, "subtitle", "num", Decimal(k).View());
            if (sub.IsEmpty()) break;
            project::StreamSubtitleEntry& se = e.subtitles[e.subtitleCount < 16 ? e.subtitleCount : 15];
            StoreText(se.language, Text(sub, "sub_lang"));
            if (e.subtitleCount < 16) ++e.subtitleCount;
        }
        ++t->serviceCount;
    }
}

void ReadInputQuality(Node s, int unit, int slot, int i) {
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

void ReadDecoderInfo(Node s, int unit, int slot, int index) {
    uint8_t* status = project::g_project.unitStatus[unit].bytes;
    if (const auto v = Number(s, "status")) {
        const uint32_t word = uint32_t(*v);
        std::memcpy(status + project::DecoderStatusWord(slot, index), &word, 4);
        status[project::DecoderStatusValid(slot, index)] = 1;
    }
    auto put = [&](std::size_t at, std::size_t size, std::string_view text) {
        StoreText(reinterpret_cast<char*>(status + at), size, text);
    };
    if (const auto date = Text(s, "date_act")) {
        put(project::kDecoderActivationDate, 12, *date);
        put(project::kDecoderActivationTime, 6, Text(s, "time_act").value_or(std::string_view()));
    } else {
        put(project::kDecoderActivationDate, 12, "??.??.????");
        put(project::kDecoderActivationTime, 6, "??:??");
    }
    if (const auto v = Text(s, "date_last_sync")) put(project::kDecoderSyncDate, 12, *v);
    if (const auto v = Text(s, "time_last_sync")) put(project::kDecoderSyncTime, 6, *v);
}

void ReadCamInfo(Node s, int unit, int slot) {
    const Node status = Child(s, "status");
    project::ExtendedCardRecord& ext = Extended(unit, slot);
    for (int n = 1; n <= 2; ++n) {
        const Node cam = ChildWithAttribute(status, "cam", "num", n == 1 ? "1" : "2");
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
            const Node service =
                ChildWithAttribute(cam, "service", "sid", Decimal(project::Decoder(ext, k).sid).View());
            if (service.IsEmpty() || service.ChildCount() == 0) break;
            state.flags() &= uint8_t(~0x10);
            const Node errors = ChildWithAttribute(service, "errors", "flag");
            if (errors.IsEmpty()) break;
            const auto first = errors.document->AttributeValueAt(errors.at, 0);
            if (first && platform::AtoiC(Narrow(*first)) != 0) state.flags() |= 0x10;
        }
    }
}

void ReadHardwareInfo(Node s) {
    project::DecoderHardwareInfo& h = project::g_decoderHardwareInfo;
    h.tunerKind = Is(Text(s, "tuner_type"), "dvb_ct2") ? 5 : 0;
    h.features = 0;
    if (Is(Text(s, "ci_interface"), "yes")) h.features |= 0x80;
    if (Is(Text(s, "decoder"), "h61_ac3")) h.features |= 0x20;
}

const char* SectionName(int section) {
    switch (section) {
    case kXmlDecoder:
        return "decoder";
    case kXmlInput:
        return "input";
    case kXmlModulator:
        return "modulator";
    case kXmlStreamInfo:
        return "streaminfo";
    case kXmlInputQuality:
        return "input_quality";
    case kXmlDecoderInfo:
        return "decoder_info";
    case kXmlCam:
        return "cam";
    case kXmlCamInfo:
        return "cam_info";
    case kXmlHardwareInfo:
        return "hardware_info";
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

CardXmlDocument::CardXmlDocument(const XmlNode& top) {
    if (top.IsEmpty()) return;
    // Breadth first: the nodes list is the queue, element i is nodes[i].
    std::vector<const XmlNodeData*> nodes{top.Data()};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const XmlNodeData* d = nodes[i];
        Element e;
        e.firstChild = uint32_t(nodes.size());
        const std::u16string_view name = d && d->name ? std::u16string_view(*d->name) : std::u16string_view();
        e.nameAt = uint32_t(names_.size());
        e.nameSize = uint32_t(name.size());
        names_ += name;
        nameHashes_.push_back(XmlNameHash(name));
        if (d) {
            e.childCount = uint32_t(d->children.size());
            for (const XmlNode& child : d->children)
                nodes.push_back(child.Data());
            e.firstAttribute = uint32_t(attributes_.size());
            e.attributeCount = uint32_t(d->attributes.size());
            for (const XmlAttribute& a : d->attributes) {
                Attribute kept;
                kept.nameAt = uint32_t(names_.size());
                kept.nameSize = uint32_t(a.name.size());
                names_ += a.name;
                if (a.value) {
                    kept.hasValue = true;
                    kept.valueAt = uint32_t(names_.size());
                    kept.valueSize = uint32_t(a.value->size());
                    names_ += *a.value;
                }
                attributes_.push_back(kept);
            }
            if (!d->texts.empty()) {
                const std::string text = Narrow(d->texts.front());
                e.hasText = true;
                e.textAt = uint32_t(texts_.size());
                e.textSize = uint32_t(text.size());
                texts_ += text;
                texts_ += '\0';
            }
        }
        elements_.push_back(e);
    }
}

int CardXmlDocument::Child(int element, const CardXmlName& name) const {
    if (element < 0) return -1;
    const Element& e = elements_[std::size_t(element)];
    const uint32_t* hashes = nameHashes_.data();
    for (uint32_t i = e.firstChild; i < e.firstChild + e.childCount; ++i)
        if (hashes[i] == name.hash &&
            XmlNamesEqual(Name(elements_[i].nameAt, elements_[i].nameSize), name.text))
            return int(i);
    return -1;
}

int CardXmlDocument::ChildWithAttribute(int element, const CardXmlName& name, std::string_view attribute,
                                        const std::string_view* value) const {
    if (element < 0) return -1;
    const Element& e = elements_[std::size_t(element)];
    for (uint32_t i = e.firstChild; i < e.firstChild + e.childCount; ++i) {
        const Element& child = elements_[i];
        if (nameHashes_[i] != name.hash || !XmlNamesEqual(Name(child.nameAt, child.nameSize), name.text))
            continue;
        for (uint32_t k = child.firstAttribute; k < child.firstAttribute + child.attributeCount; ++k) {
            const Attribute& a = attributes_[k];
            if (!XmlNamesEqual(Name(a.nameAt, a.nameSize), attribute)) continue;
            if (value && !(a.hasValue && XmlNamesEqual(Name(a.valueAt, a.valueSize), *value))) continue;
            return int(i);
        }
    }
    return -1;
}

int CardXmlDocument::ChildCount(int element) const {
    return element < 0 ? 0 : int(elements_[std::size_t(element)].childCount);
}

std::optional<std::string_view> CardXmlDocument::Text(int element) const {
    if (element < 0) return std::nullopt;
    const Element& e = elements_[std::size_t(element)];
    if (!e.hasText) return std::nullopt;
    return std::string_view(texts_).substr(e.textAt, e.textSize);
}

std::optional<std::u16string_view> CardXmlDocument::AttributeValueAt(int element, int i) const {
    if (element < 0) return std::nullopt;
    const Element& e = elements_[std::size_t(element)];
    if (i < 0 || uint32_t(i) >= e.attributeCount) return std::nullopt;
    const Attribute& a = attributes_[e.firstAttribute + uint32_t(i)];
    if (!a.hasValue) return std::nullopt;
    return Name(a.valueAt, a.valueSize);
}

XmlNode ParseCardXml(bool write, std::string_view text) {
    XmlNode root = ParseXmlText(Widen(text), write ? u"write" : u"read");
    if (root.IsEmpty() || !XmlNamesEqual(root.Name(), write ? u"write" : u"read")) return {};
    return root;
}

int ReadCardXml(int unit, int slot, bool write, int section, int index, std::string_view text,
                project::CarriedBytes* told) {
    const XmlNode root = ParseCardXml(write, text);
    if (root.IsEmpty()) return 101;
    ReadCardXmlSection(CardXmlDocument(root), unit, slot, section, index, told);
    return 0;
}

void ReadCardXmlSection(const XmlNode& root, int unit, int slot, int section, int index) {
    ReadCardXmlSection(CardXmlDocument(root), unit, slot, section, index);
}

void ReadCardXmlSection(const CardXmlDocument& document, int unit, int slot, int section, int index,
                        project::CarriedBytes* toldBytes) {
    // The reader's helpers store through Told: they gather for this section.
    struct Gather {
        explicit Gather(project::CarriedBytes* bytes) : previous(std::exchange(told, bytes)) {}
        ~Gather() { told = previous; }
        project::CarriedBytes* previous;
    } gather(toldBytes);
    const char* name = SectionName(section);
    if (!name || unit < 0 || unit >= project::kMaxUnits || slot < 0 || slot >= project::kSlotsPerUnit) return;
    if (document.IsEmpty()) return;
    const Node root{&document, 0};
    Node s{&document, -1};
    if (section == kXmlCamInfo || section == kXmlHardwareInfo) {
        s = Child(root, CardXmlName(name));
    } else {
        if (index < 0 || index >= project::kDecodersPerCard) return;
        s = ChildWithAttribute(root, CardXmlName(name), "num", Decimal(index + 1).View());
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
