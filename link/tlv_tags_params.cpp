// Card configuration, inputs, outputs, SI settings, network settings and the
// encoder block of the parameter-stream cards.
#include "link/tlv_items.h"
#include "project/bcd_conversions.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/output_streams.h"
#include "project/router_record.h"

#include <algorithm>
#include <cstring>

namespace bus::tlv {
namespace {

namespace ext = project::ext;
namespace field = project::card_field;
using project::Channel;

// Card-record positions of channels A and B (output and input 1 and 2).
struct ChannelAt {
    int inFrequency, flags, outFrequency, inSymbolRate, codeRate, modulation, outSymbolRate, tsId, onId;
};
constexpr ChannelAt PositionsOf(Channel c) {
    return {field::kInputFrequency.At(c),   field::kChannelFlags.At(c), field::kOutputFrequency.At(c),
            field::kInputSymbolRate.At(c),  field::kCodeRate.At(c),     field::kModulation.At(c),
            field::kOutputSymbolRate.At(c), field::kLockTsId.At(c),     field::kLockOnId.At(c)};
}
constexpr ChannelAt kChannelA = PositionsOf(Channel::A);
constexpr ChannelAt kChannelB = PositionsOf(Channel::B);
const ChannelAt& ChannelOf(int n) {
    return n == 1 ? kChannelA : kChannelB;
}

bool IsFourInputFilter(uint8_t type) {
    return In(type, 0x95, 0x9C);
}

// Card bytes hold BCD digit pairs low byte first.
int CardBcd(const uint8_t* r, int at) {
    return project::BcdBytesToInt(r[at + 1], r[at]);
}
void SetCardBcd(uint8_t* r, int at, int value) {
    project::IntToBcdBytes(value % 10000, &r[at + 1], &r[at]);
}
int WordBcd(const uint16_t& word) {
    uint16_t w;
    std::memcpy(&w, &word, 2);
    return project::BcdWordToInt(w);
}
void SetWordBcd(uint16_t& word, int value) {
    uint16_t w;
    project::IntToBcdWord(value % 10000, &w);
    std::memcpy(&word, &w, 2);
}

int OutputRfLevelAt(uint8_t type, int output) {
    if (output == 1) return field::kLevels.At(Channel::A, 0);
    return type == 0xC0 || type == 0xC3 || IsFourInputFilter(type) ? field::kLevels.At(Channel::A, 1)
                                                                   : field::kLevels.At(Channel::B, 0);
}

// Channel flags: bit 4 off, bit 5 inverted, bit 6 no RF filter; on the wire
// bit 0 on, bit 1 inverted, bit 2 RF filter.
int WireChannelFlags(uint8_t channelFlags, bool withInverted) {
    int f = 0;
    if (!(channelFlags & 0x10)) f |= 0x01;
    if (withInverted && (channelFlags & 0x20)) f |= 0x02;
    if (!(channelFlags & 0x40)) f |= 0x04;
    return f;
}
uint8_t StoredChannelFlags(uint8_t old, int wire, bool withInverted) {
    uint8_t f = uint8_t(old & ~0x70);
    if (!(wire & 0x01)) f |= 0x10;
    if (withInverted && (wire & 0x02)) f |= 0x20;
    if (!(wire & 0x04)) f |= 0x40;
    return f;
}

// Outputs 1 and 2 keep their flags in the card record and, for the head-end
// status (bit 0 on) and the output pages, once more in their output word:
// bit 0 on, bit 1 inverted, bit 2 RF filter, as on the wire.
void SetOutputWordBits(Context& cx, int o, int wire, int bits) {
    uint8_t* word = cx.e() + ext::OutputFlags(o);
    Set16(word, (Get16(word) & ~bits) | (wire & bits));
}

bool ModeMark(Context& cx, int o) {
    return Get32(cx.e() + ext::OutputModeMark(o)) != 0;
}
void SetModeMark(Context& cx, int o, bool on) {
    Set32(cx.e() + ext::OutputModeMark(o), on ? 1 : 0);
}
void PutOutputIds(Context& cx, Value& v, int o) {
    v.u16(Get16(cx.e() + ext::OutputModeMark(o) + 4));
    v.u16(Get16(cx.e() + ext::OutputModeMark(o) + 6));
}
uint16_t OutputFlagsWord(Context& cx, int o) {
    return Get16(cx.e() + ext::OutputFlags(o));
}

// The output frequency in 0.1 MHz of output 1 or 2 (card) or 3 or 4 (table).
int OutputFrequency(Context& cx, int o) {
    if (o <= 2) return CardBcd(cx.r(), ChannelOf(o).outFrequency);
    return WordBcd(project::ExtOutput(cx.ext, o).frequency);
}
void SetOutputFrequency(Context& cx, int o, int value) {
    if (o <= 2)
        SetCardBcd(cx.r(), ChannelOf(o).outFrequency, value);
    else
        SetWordBcd(project::ExtOutput(cx.ext, o).frequency, value);
}

// Input ids: card bytes for inputs 1 and 2, header fields for 3 and 4.
uint8_t* InputIds(Context& cx, int d) {
    return d <= 2 ? cx.r() + ChannelOf(d).tsId : cx.e() + ext::InputTsId(d);
}

// The record fields an output item (tag 69 or 77) carries.
void CarryOutputItem(Context& cx, int c, bool cofdm) {
    uint8_t* r = cx.r();
    Carry(cx, cx.e() + ext::OutputModeMark(c), 8); // the mode mark, the TS-ID and ON-ID
    Carry(cx, &cx.card.deviceParamsStored, 1);
    if (cofdm) {
        const ChannelAt& ch = ChannelOf(c);
        for (int at : {ch.flags, ch.modulation, ch.outSymbolRate + 1,
                       field::kLevels.At(c == 1 ? Channel::A : Channel::B)})
            Carry(cx, r + at, 1);
        Carry(cx, r + ch.outFrequency, 2);
        return;
    }
    if (IsFourInputFilter(cx.type)) Carry(cx, r + field::kCardInfo.At(Channel::A, 3 + c), 1);
    if (c <= 2) {
        const ChannelAt& ch = ChannelOf(c);
        for (int at : {ch.flags, ch.modulation, OutputRfLevelAt(cx.type, c)})
            Carry(cx, r + at, 1);
        Carry(cx, r + ch.outFrequency, 2);
        Carry(cx, r + ch.outSymbolRate, 2);
        if (project::kHeadEndTlvStatusTypes.Has(cx.type)) Carry(cx, cx.e() + ext::OutputFlags(c), 2);
    } else {
        project::ExtOutputEntry& t = project::ExtOutput(cx.ext, c);
        Carry(cx, cx.e() + ext::OutputFlags(c), 2);
        Carry(cx, &t.frequency, sizeof t.frequency);
        Carry(cx, &t.symbolRate, sizeof t.symbolRate);
        Carry(cx, &t.modulation, 1);
        Carry(cx, &t.rfLevel, 1);
    }
}

void BuildQamOutput(Context& cx, int c) {
    Value& v = NewValue();
    uint8_t* r = cx.r();
    v.u8(c);
    PutOutputIds(cx, v, c);
    // The four-input filters carry the output's tilt (+400 ... +403).
    v.u8(IsFourInputFilter(cx.type) ? r[field::kCardInfo.At(Channel::A, 3 + c)] : 0);
    int flags = c <= 2 ? WireChannelFlags(r[ChannelOf(c).flags], true) : (OutputFlagsWord(cx, c) & 0xF7);
    if (ModeMark(cx, c)) flags |= 0x08;
    v.u8(flags);
    v.u32(uint32_t(OutputFrequency(cx, c)) * 100);
    if (c <= 2) {
        v.u16(CardBcd(r, ChannelOf(c).outSymbolRate));
        v.u8(r[ChannelOf(c).modulation] >> 4);
        v.u8(r[OutputRfLevelAt(cx.type, c)]);
    } else {
        project::ExtOutputEntry& t = project::ExtOutput(cx.ext, c);
        v.u16(WordBcd(t.symbolRate));
        v.u8(t.modulation >> 4);
        v.u8(t.rfLevel);
    }
    cx.card.deviceParamsStored = 1;
    CarryOutputItem(cx, c, false);
    Emit(69, v, -1, true);
}

void ParseQamOutput(Context& cx, Reader& in) {
    const int c = in.u8();
    if (!In(c, 1, 4)) return in.skip(in.end - in.pos);
    uint8_t* r = cx.r();
    const int tsId = in.u16();
    const int onId = in.u16();
    const int extra = in.u8();
    const int flags = in.u8();
    const uint32_t frequency = in.u32();
    const int symbolRate = in.u16();
    const int modulation = in.u8();
    const int rfLevel = in.u8();
    if (!in.ok) return;
    if (cx.parseOption) { // the level dialogs take the level alone
        if (c <= 2)
            r[OutputRfLevelAt(cx.type, c)] = uint8_t(rfLevel);
        else
            project::ExtOutput(cx.ext, c).rfLevel = uint8_t(rfLevel);
        return;
    }
    Set16(cx.e() + ext::OutputModeMark(c) + 4, tsId);
    Set16(cx.e() + ext::OutputModeMark(c) + 6, onId);
    SetModeMark(cx, c, flags & 0x08);
    if (IsFourInputFilter(cx.type)) r[field::kCardInfo.At(Channel::A, 3 + c)] = uint8_t(extra);
    SetOutputFrequency(cx, c, int(frequency / 100));
    if (c <= 2) {
        const ChannelAt& ch = ChannelOf(c);
        r[ch.flags] = StoredChannelFlags(r[ch.flags], flags, true);
        // The AV-QAM card's first word is its ASI output's.
        if (project::kHeadEndTlvStatusTypes.Has(cx.type)) SetOutputWordBits(cx, c, flags, 0x07);
        SetCardBcd(r, ch.outSymbolRate, symbolRate);
        r[ch.modulation] = uint8_t((r[ch.modulation] & 0x0F) | (modulation << 4));
        r[OutputRfLevelAt(cx.type, c)] = uint8_t(rfLevel);
    } else {
        Set16(cx.e() + ext::OutputFlags(c), flags);
        project::ExtOutputEntry& t = project::ExtOutput(cx.ext, c);
        SetWordBcd(t.symbolRate, symbolRate);
        t.modulation = uint8_t((t.modulation & 0x0F) | (modulation << 4));
        t.rfLevel = uint8_t(rfLevel);
    }
    cx.card.deviceParamsStored = 1;
}

void BuildCofdmOutput(Context& cx, int c) {
    if (!In(c, 1, 2)) return;
    Value& v = NewValue();
    uint8_t* r = cx.r();
    const ChannelAt& ch = ChannelOf(c);
    v.u8(c);
    PutOutputIds(cx, v, c);
    v.u8(0);
    v.u8(WireChannelFlags(r[ch.flags], false) | (ModeMark(cx, c) ? 0x08 : 0));
    v.u32(uint32_t(OutputFrequency(cx, c)) * 100);
    const uint8_t m = r[ch.modulation];
    const uint8_t g = r[ch.outSymbolRate + 1];
    v.u8((m >> 4) & 7);
    v.u8(m & 3);
    v.u8((g & 7) | ((g & 7) << 4));
    v.u8(g & 0x30);
    v.u8(r[field::kLevels.At(c == 1 ? Channel::A : Channel::B)]);
    cx.card.deviceParamsStored = 1;
    CarryOutputItem(cx, c, true);
    Emit(77, v, -1, true);
}

void ParseCofdmOutput(Context& cx, Reader& in) {
    const int c = in.u8();
    if (!In(c, 1, 2)) return in.skip(in.end - in.pos);
    uint8_t* r = cx.r();
    const ChannelAt& ch = ChannelOf(c);
    const int tsId = in.u16();
    const int onId = in.u16();
    in.u8();
    const int flags = in.u8();
    const uint32_t frequency = in.u32();
    const int constellation = in.u8();
    const int codeRate = in.u8();
    const int guard = in.u8();
    const int mode = in.u8();
    const int rfLevel = in.u8();
    if (!in.ok) return;
    Set16(cx.e() + ext::OutputModeMark(c) + 4, tsId);
    Set16(cx.e() + ext::OutputModeMark(c) + 6, onId);
    SetModeMark(cx, c, flags & 0x08);
    SetOutputFrequency(cx, c, int(frequency / 100));
    r[ch.modulation] = uint8_t(((constellation & 7) << 4) | (codeRate & 3));
    r[ch.outSymbolRate + 1] = uint8_t((guard & 7) | (mode & 0x30));
    r[ch.flags] = StoredChannelFlags(r[ch.flags], flags, false);
    if (project::kHeadEndTlvStatusTypes.Has(cx.type)) SetOutputWordBits(cx, c, flags, 0x05);
    r[field::kLevels.At(c == 1 ? Channel::A : Channel::B)] = uint8_t(rfLevel);
    cx.card.deviceParamsStored = 1;
}

void BuildInput(Context& cx, int tag, int d) {
    if (!In(d, 1, 4)) return;
    Value& v = NewValue();
    uint8_t* r = cx.r();
    // Cable and terrestrial inputs exist only as A (1) and B (any other).
    const bool cardInput = tag == 73 || tag == 74 || d <= 2;
    const ChannelAt& ch = ChannelOf(tag == 73 || tag == 74 ? (d == 1 ? 1 : 2) : d);
    v.u8(d);
    const uint8_t* ids = tag == 75 ? cx.e() + ext::InputTsId(d) : cardInput ? r + ch.tsId : InputIds(cx, d);
    v.u16(Get16(ids));
    v.u16(Get16(ids + 2));
    v.u16(Get16(cx.e() + ext::InputSettings(d)));
    if (tag == 75) return Emit(75, v, -1, true);
    int frequency, symbolRate, codeRate;
    if (cardInput) {
        frequency = CardBcd(r, ch.inFrequency);
        symbolRate = CardBcd(r, ch.inSymbolRate);
        codeRate = r[ch.codeRate];
    } else {
        project::ExtInputEntry& t = project::ExtInput(cx.ext, d);
        frequency = WordBcd(t.frequency);
        symbolRate = WordBcd(t.symbolRate);
        codeRate = t.codeRate;
    }
    v.u16(frequency);
    switch (tag) {
    case 72:
        v.u16(symbolRate * 10);
        v.u8(codeRate);
        break;
    case 73:
        v.u16(symbolRate);
        v.u8(codeRate << 4);
        break;
    case 74:
        v.u8(r[ch.inSymbolRate + 1]);
        v.u8(0);
        break;
    }
    Emit(uint8_t(tag), v, -1, true);
}

void ParseInput(Context& cx, int tag, Reader& in) {
    const int d = in.u8();
    if (!In(d, 1, 4) || in.length <= 1) return in.skip(in.end - in.pos);
    uint8_t* r = cx.r();
    const bool cardInput = tag == 73 || tag == 74 || d <= 2;
    const ChannelAt& ch = ChannelOf(tag == 73 || tag == 74 ? (d == 1 ? 1 : 2) : d);
    const int tsId = in.u16();
    const int onId = in.u16();
    const int settings = in.u16();
    int frequency = 0, symbolRate = 0, last = 0;
    if (tag != 75) {
        frequency = in.u16();
        symbolRate = tag == 74 ? in.u8() : in.u16();
        last = in.u8();
    }
    if (!in.ok) return;
    uint8_t* ids = tag == 75 ? cx.e() + ext::InputTsId(d) : cardInput ? r + ch.tsId : InputIds(cx, d);
    Set16(ids, tsId);
    Set16(ids + 2, onId);
    Set16(cx.e() + ext::InputSettings(d), settings);
    if (tag == 75) return;
    if (tag == 74) {
        SetCardBcd(r, ch.inFrequency, frequency);
        r[ch.inSymbolRate + 1] = uint8_t(symbolRate);
        return;
    }
    const int storedRate = tag == 72 ? symbolRate / 10 : symbolRate;
    const int codeRate = tag == 73 ? last >> 4 : last;
    if (cardInput) {
        SetCardBcd(r, ch.inFrequency, frequency);
        SetCardBcd(r, ch.inSymbolRate, storedRate);
        r[ch.codeRate] = uint8_t(codeRate);
    } else {
        project::ExtInputEntry& t = project::ExtInput(cx.ext, d);
        SetWordBcd(t.frequency, frequency);
        SetWordBcd(t.symbolRate, storedRate);
        t.codeRate = uint8_t(codeRate);
    }
}

bool SiWord0Masked(uint8_t type) {
    return In(type, 0xF9, 0xFC) || type == 0xC0 || type == 0xC3 || type == 0x6E || In(type, 0x95, 0x9C);
}

void BuildSiConfiguration(Context& cx, int o) {
    const project::ProjectHeader& h = project::Header();
    uint8_t* w = cx.e() + ext::SiConfiguration(o);
    const int options = h.nitOptions;
    if (!(options & 0x01)) {
        if (SiWord0Masked(cx.type)) Set16(w, Get16(w) & ~0x44);
        Set16(w + 10, Get16(w + 10) & ~0x18);
    } else {
        Set16(w, Get16(w) | 0x44);
        Set16(w + 12, (options & 0x10) ? h.nitPid : 16);
        int word5 = 16;
        if (options & 0x08) word5 = !(options & 0x10) ? 8 : (h.nitParams[1] & 0x80) ? 10 : 9;
        Set16(w + 10, word5);
    }
    Value& v = NewValue();
    v.u8(o);
    for (int k = 0; k < 22; ++k)
        v.u16(Get16(w + 2 * k));
    Emit(76, v, -1, true);
}

void ParseSiConfiguration(Context& cx, Reader& in) {
    const int o = in.u8();
    if (!In(o, 1, 4)) return in.skip(in.end - in.pos);
    if (in.length <= 1) return;
    uint16_t words[22];
    for (uint16_t& word : words)
        word = uint16_t(in.u16());
    if (!in.ok) return;
    uint8_t* w = cx.e() + ext::SiConfiguration(o);
    for (int k = 0; k < 22; ++k)
        Set16(w + 2 * k, words[k]);
    uint8_t& options = project::Header().nitOptions;
    options &= uint8_t(~0x08);
    if (words[5] & 0x18) {
        options |= 0x01;
        if (words[5] & 0x08) options |= 0x08;
    } else {
        options &= uint8_t(~0x01);
    }
}

bool WithoutNitEntries(uint8_t type) {
    return type == 0x6E || type == 0x6F || In(type, 0x95, 0x9C);
}

void BuildNetworkSettings(Context& cx) {
    const project::ProjectHeader& h = project::Header();
    Value& v = NewValue();
    v.u8((h.nitOptions >> 1) & 3);
    v.u16(int(h.networkId & 0xFFFF));
    const int nameLength = int(strnlen(h.networkName, sizeof h.networkName - 1));
    v.u8(nameLength);
    v.raw(h.networkName, nameLength);
    const bool entries = (h.nitOptions & 0x01) && !(h.nitOptions & 0x08);
    // The streams of the project as it stands, not a list left by an earlier step.
    if (entries) project::CollectOutputTransportStreams(project::StreamCollection::Quiet);
    const int count =
        entries ? std::clamp(project::g_project.outputStreamCount, 0, project::kOutputStreamEntries) : 0;
    v.u8(count);
    if (!WithoutNitEntries(cx.type)) {
        for (int k = 0; k < count; ++k) {
            const project::OutputStreamEntry& s = project::g_project.outputStreams[k];
            v.u16(int(s.tsid & 0xFFFF));
            v.u16(int(s.onid & 0xFFFF));
            v.u8(0xF0);
            v.u8(0x0D);
            v.u8(0x44);
            v.u8(0x0B);
            // MHz with four decimals: the 0.1 MHz digits, the hundredths, 00.
            v.u8(s.freqHigh >> 4);
            v.u8(((s.freqHigh & 0x0F) << 4) | (s.freqLow >> 4));
            v.u8(((s.freqLow & 0x0F) << 4) | (s.freq10k & 0x0F));
            v.u8(0x00);
            v.u8(0xFF);
            v.u8(0xF2);
            v.u8(s.modulation);
            // Msymbol/s with four decimals, then inner FEC 0xF.
            v.u8(0x00);
            v.u8(s.srHigh);
            v.u8(s.srLow);
            v.u8(0x0F);
        }
    }
    Emit(32, v);
}

void ParseNetworkSettings(Context& cx, Reader& in) {
    project::ProjectHeader& h = project::Header();
    const int flags = in.u8();
    const int pid = in.u16();
    if (!in.ok) return;
    h.nitOptions = uint8_t((h.nitOptions & ~0x06) | ((flags & 3) << 1));
    h.networkId = (flags & 0x01) ? pid : 0;
    std::memset(h.networkName, 0, sizeof h.networkName);
    const int nameLength = in.u8();
    if (h.nitOptions & 0x04)
        in.bytes(h.networkName, nameLength, int(sizeof h.networkName) - 1);
    else
        in.skip(nameLength);
    const int count = in.u8();
    if (!WithoutNitEntries(cx.type)) in.skip(std::min(count * 19, in.end - in.pos));
}

void BuildOutputTexts(Context& cx, int c) {
    if (!In(c, 1, 4)) return;
    const project::OutputTextBlock& b = project::OutputTexts(cx.ext, c);
    Value& v = NewValue();
    v.u8(c);
    v.raw(b.settings, 5);
    v.u8(9);
    int lengths = 0;
    for (const auto& text : b.texts) {
        const int n = int(strnlen(text, sizeof text - 1));
        v.u8(n);
        v.raw(text, n);
        lengths += 1 + n;
    }
    // The card expects the length field two short of the value.
    Emit(78, v, 5 + lengths);
}

void ParseOutputTexts(Context& cx, Reader& in) {
    const int c = in.u8();
    if (!In(c, 1, 4)) return in.skip(std::min(in.length, in.end - in.pos));
    project::OutputTextBlock& b = project::OutputTexts(cx.ext, c);
    in.bytes(b.settings, 5, 5);
    const int count = in.u8();
    for (int k = 0; k < count && in.ok; ++k) {
        const int n = in.u8();
        if (k < 9) {
            std::memset(b.texts[k], 0, sizeof b.texts[k]);
            in.bytes(b.texts[k], n, int(sizeof b.texts[k]) - 1);
        } else {
            in.skip(std::min(n, in.end - in.pos));
        }
    }
}

void BuildModulator(Context& cx, int c) {
    if (!In(c, 1, 4)) return;
    const uint8_t* m = project::ModulatorBlockBytes(cx.ext, c);
    Value& v = NewValue();
    v.u8(c);
    v.u8(0);
    v.u8(c <= 2 ? WireChannelFlags(cx.r()[ChannelOf(c).flags], false) : OutputFlagsWord(cx, c) & 0xFF);
    const int frequency =
        c <= 2 ? CardBcd(cx.r(), ChannelOf(c).outFrequency) : project::BcdWordToInt(Get16(m));
    v.u32(uint32_t(frequency) * 100);
    v.u8(m[2]);
    v.u8(m[3]);
    v.u8(m[4]);
    v.u16(Get16(m + 6));
    Emit(79, v, -1, true);
}

void ParseModulator(Context& cx, Reader& in) {
    const int c = in.u8();
    if (!In(c, 1, 4)) return in.skip(in.end - in.pos);
    if (in.length <= 1) return;
    in.u8(); // not used
    const int flags = in.u8();
    const uint32_t frequency = in.u32();
    const int norm = in.u8();
    const int audioMode = in.u8();
    const int deviation = in.u8();
    const int word = in.u16();
    if (!in.ok) return;
    uint8_t* m = project::ModulatorBlockBytes(cx.ext, c);
    if (c <= 2) {
        uint8_t& f = cx.r()[ChannelOf(c).flags];
        f = StoredChannelFlags(f, flags, false);
        // The RF-filter bit only where the card has the filter.
        SetOutputWordBits(cx, c, flags, project::kRfFilterDecoderTypes.Has(cx.type) ? 0x05 : 0x01);
        SetCardBcd(cx.r(), ChannelOf(c).outFrequency, int(frequency / 100));
    } else {
        Set16(cx.e() + ext::OutputFlags(c), flags);
        uint16_t w;
        project::IntToBcdWord(int(frequency / 100) % 10000, &w);
        Set16(m, w);
    }
    m[2] = uint8_t(norm);
    m[3] = uint8_t(audioMode);
    m[4] = uint8_t(deviation);
    Set16(m + 6, word);
}

void BuildEncoder(Context& cx, int d) {
    const project::EncoderBlock& b = project::Encoder(cx.ext);
    const int provider = int(strnlen(b.encoderProviderName, sizeof b.encoderProviderName - 1));
    const int service = int(strnlen(b.encoderServiceName, sizeof b.encoderServiceName - 1));
    Value& v = NewValue();
    v.u8(d);
    v.u16(b.encoderFlags);
    v.u8(b.videoInput);
    v.u8(b.audioLevel);
    for (const uint16_t w :
         {b.systemBitrate, b.audioBitrate, b.pmtPid, b.videoPid, b.audioPid, b.pcrPid, b.encoderServiceId})
        v.u16(w);
    v.u8(provider);
    v.raw(b.encoderProviderName, provider);
    v.u8(service);
    v.raw(b.encoderServiceName, service);
    Emit(80, v, 21 + provider + service, true);
}

// Names longer than their fields keep their first 32 characters; the rest is
// passed over by its length.
void ParseEncoder(Context& cx, Reader& in) {
    if (in.length <= 1) return in.skip(std::min(in.length, in.end - in.pos));
    project::EncoderBlock b{};
    in.u8(); // the index
    b.encoderFlags = uint16_t(in.u16());
    b.videoInput = uint8_t(in.u8());
    b.audioLevel = int8_t(in.u8());
    b.systemBitrate = uint16_t(in.u16());
    b.audioBitrate = uint16_t(in.u16());
    b.pmtPid = uint16_t(in.u16());
    b.videoPid = uint16_t(in.u16());
    b.audioPid = uint16_t(in.u16());
    b.pcrPid = uint16_t(in.u16());
    b.encoderServiceId = uint16_t(in.u16());
    in.bytes(b.encoderProviderName, in.u8(), int(sizeof b.encoderProviderName) - 1);
    in.bytes(b.encoderServiceName, in.u8(), int(sizeof b.encoderServiceName) - 1);
    if (in.ok) project::Encoder(cx.ext) = b;
}

} // namespace

void BuildParameterTag(Context& cx, int tag, int c, int d) {
    uint8_t* e = cx.e();
    switch (tag) {
    case 4: {
        // Only a cable/terrestrial receiver keeps its variant in the high nibble.
        for (int k = 0; k < 2; ++k)
            if ((e[ext::kConfiguration + k] & 0x0F) != 5) e[ext::kConfiguration + k] &= 0x0F;
        Value& v = NewValue();
        v.raw(e + ext::kConfiguration, 6);
        return Emit(4, v);
    }
    case 8: {
        const project::CollectedServiceFilters& list = project::g_collectedServiceFilters;
        Value& v = NewValue();
        const int count = int(std::min<uint32_t>(list.count, project::kMaxCollectedServiceFilters));
        for (int k = 0; k < count; ++k) {
            v.u16(list.entries[k].tsId);
            v.u16(list.entries[k].onId);
            v.u16(list.entries[k].serviceId);
        }
        return Emit(8, v);
    }
    case 9: {
        Value& v = NewValue();
        v.u8(project::Header().busAddress[cx.unit]);
        v.u8(cx.slot + 1);
        return Emit(9, v, -1, true);
    }
    case 16: {
        Value& v = NewValue();
        for (int i = 1; i <= 4; ++i)
            v.u8(Get16(e + ext::InputKind(i)) & 0x1F);
        return Emit(16, v, -1, true);
    }
    case 32:
        return BuildNetworkSettings(cx);
    case 69:
        if (In(c, 1, 4)) BuildQamOutput(cx, c);
        return;
    case 70: {
        if (!In(c, 1, 4)) return;
        Value& v = NewValue();
        const uint16_t flags = OutputFlagsWord(cx, c);
        v.u8(c);
        PutOutputIds(cx, v, c);
        v.u8(flags >> 8);
        v.u8((flags & 0xFF) | (ModeMark(cx, c) ? 0x08 : 0));
        v.u32(Get32(e + ext::OutputFlags(c) + 4));
        return Emit(70, v, -1, true);
    }
    case 71: {
        if (!In(c, 1, 4)) return;
        Value& v = NewValue();
        v.u8(c);
        for (int k = 0; k < 12; ++k)
            v.u16(Get16(e + ext::RepetitionRates(c) + 2 * k));
        return Emit(71, v, -1, true);
    }
    case 72:
    case 73:
    case 74:
    case 75:
        return BuildInput(cx, tag, d);
    case 76:
        for (int o = 1; o <= 4; ++o)
            if (c == 0 || c == o) BuildSiConfiguration(cx, o);
        return;
    case 77:
        return BuildCofdmOutput(cx, c);
    case 78:
        return BuildOutputTexts(cx, c);
    case 79:
        return BuildModulator(cx, c);
    case 80:
        return BuildEncoder(cx, d);
    default:
        return;
    }
}

bool ParseParameterTag(Context& cx, int tag, Reader& in) {
    uint8_t* e = cx.e();
    switch (tag) {
    case 4:
        if (in.length == 0)
            std::memset(e + ext::kConfiguration, 0, 6);
        else
            in.bytes(e + ext::kConfiguration, std::min(in.length, 6), 6);
        return true;
    case 16:
        for (int i = 1; i <= 4 && in.Has(1); ++i)
            Set16(e + ext::InputKind(i), in.u8());
        return true;
    case 32:
        ParseNetworkSettings(cx, in);
        return true;
    case 69:
        if (in.length <= 1) return in.skip(in.end - in.pos), true;
        ParseQamOutput(cx, in);
        return true;
    case 70: {
        const int c = in.u8();
        if (!In(c, 1, 4) || in.length <= 1) return in.skip(in.end - in.pos), true;
        const int tsId = in.u16();
        const int onId = in.u16();
        const int flags = in.u16();
        const uint32_t value = in.u32();
        if (!in.ok) return true;
        Set16(e + ext::OutputModeMark(c) + 4, tsId);
        Set16(e + ext::OutputModeMark(c) + 6, onId);
        Set16(e + ext::OutputFlags(c), flags);
        SetModeMark(cx, c, flags & 0x08);
        Set32(e + ext::OutputFlags(c) + 4, value);
        return true;
    }
    case 71: {
        const int c = in.u8();
        if (!In(c, 1, 4) || in.length <= 1) return in.skip(in.end - in.pos), true;
        for (int k = 0; k < 12 && in.Has(2); ++k)
            Set16(e + ext::RepetitionRates(c) + 2 * k, in.u16());
        return true;
    }
    case 72:
    case 73:
    case 74:
    case 75:
        ParseInput(cx, tag, in);
        return true;
    case 76:
        ParseSiConfiguration(cx, in);
        return true;
    case 77:
        if (in.length <= 1) return in.skip(in.end - in.pos), true;
        ParseCofdmOutput(cx, in);
        return true;
    case 78:
        ParseOutputTexts(cx, in);
        return true;
    case 79:
        ParseModulator(cx, in);
        return true;
    case 80:
        ParseEncoder(cx, in);
        return true;
    default:
        return false;
    }
}

} // namespace bus::tlv
