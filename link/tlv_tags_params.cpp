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
    // Byte offsets from the start of the card record that cx.r() returns. The frequency and rate
    // positions start a two-byte BCD field; the terrestrial and COFDM code also uses the second
    // byte of a symbol-rate field (offset + 1) for settings of its own.
    int inFrequency, flags, outFrequency, inSymbolRate, codeRate, modulation, outSymbolRate, tsId, onId;
};
// The values are listed in the order the struct declares its members. Since they are all plain
// ints, a swapped pair would still compile and read the wrong card bytes.
constexpr ChannelAt PositionsOf(Channel c) {
    return {field::kInputFrequency.At(c),   field::kChannelFlags.At(c), field::kOutputFrequency.At(c),
            field::kInputSymbolRate.At(c),  field::kCodeRate.At(c),     field::kModulation.At(c),
            field::kOutputSymbolRate.At(c), field::kLockTsId.At(c),     field::kLockOnId.At(c)};
}
constexpr ChannelAt kChannelA = PositionsOf(Channel::A);
constexpr ChannelAt kChannelB = PositionsOf(Channel::B);
// A number other than 1 gives channel B, so callers check the range first, or fold the numbers on
// purpose as the input items do.
const ChannelAt& ChannelOf(int n) {
    return n == 1 ? kChannelA : kChannelB;
}

// The range includes both ends. These types differ in three ways here: where output 2's RF level
// lies, the tilt byte of item 69, and the NIT handling further down.
bool IsFourInputFilter(uint8_t type) {
    return In(type, 0x95, 0x9C);
}

// Card bytes hold BCD digit pairs low byte first.
int CardBcd(Context& cx, int at) {
    // The higher byte goes first into the conversion: card bytes 0x34 0x12 read as 1234.
    const uint8_t* p = cx.From(cx.r() + at, 2);
    return project::BcdBytesToInt(p[1], p[0]);
}
void SetCardBcd(Context& cx, int at, int value) {
    uint8_t* r = cx.r();
    // Four digits fit the two bytes, so higher digits are cut: 12345 is stored as 2345. The bytes
    // are written directly into the record, which is why Told has to report them afterwards.
    project::IntToBcdBytes(value % 10000, &r[at + 1], &r[at]);
    cx.Told(r + at, 2);
}
// The word counterpart of CardBcd, for the table entries of outputs and inputs 3 and 4, which keep
// their BCD digits in a 16-bit word.
int WordBcd(Context& cx, const uint16_t& word) {
    return project::BcdWordToInt(cx.From16(&word));
}
// Converts into a local word first, so that the store itself goes through cx.Put16 as other item
// data does. Like SetCardBcd it keeps the last four digits.
void SetWordBcd(Context& cx, uint16_t& word, int value) {
    uint16_t w;
    project::IntToBcdWord(value % 10000, &w);
    cx.Put16(&word, w);
}

// Output 2's level is channel A's second level on the listed types and channel B's first level on
// the others. Builder and parser of item 69 both ask here, so they agree on the byte.
int OutputRfLevelAt(uint8_t type, int output) {
    if (output == 1) return field::kLevels.At(Channel::A, 0);
    return type == 0xC0 || type == 0xC3 || IsFourInputFilter(type) ? field::kLevels.At(Channel::A, 1)
                                                                   : field::kLevels.At(Channel::B, 0);
}

// Channel flags: bit 4 off, bit 5 inverted, bit 6 no RF filter; on the wire
// bit 0 on, bit 1 inverted, bit 2 RF filter.
int WireChannelFlags(uint8_t channelFlags, bool withInverted) {
    // Bits 4 and 6 change sense on the way out and bit 5 does not: channel flags 0x20 become 0x07
    // (on, inverted, with RF filter), 0x50 become 0. Without withInverted, bit 1 stays 0.
    int f = 0;
    if (!(channelFlags & 0x10)) f |= 0x01;
    if (withInverted && (channelFlags & 0x20)) f |= 0x02;
    if (!(channelFlags & 0x40)) f |= 0x04;
    return f;
}
// Stores the wire flags into the channel flags, keeping the bits the wire
// does not carry.
void PutChannelFlags(Context& cx, uint8_t& flags, int wire, bool withInverted) {
    // The reverse of WireChannelFlags. The mask takes in bit 5 even when withInverted is false, so
    // an item without an inverted bit stores it as 0. Wire 0x05 gives 0x00 in the three bits, wire
    // 0 gives 0x50.
    uint8_t f = 0;
    if (!(wire & 0x01)) f |= 0x10;
    if (withInverted && (wire & 0x02)) f |= 0x20;
    if (!(wire & 0x04)) f |= 0x40;
    cx.PutBits(&flags, f, 0x70);
}

// Outputs 1 and 2 keep their flags in the card record and, for the head-end
// status (bit 0 on) and the output pages, once more in their output word:
// bit 0 on, bit 1 inverted, bit 2 RF filter, as on the wire.
// The bits lie in the word's low byte.
void SetOutputWordBits(Context& cx, int o, int wire, int bits) {
    // `bits` names the flags the item really carries, so the others in the word keep their value:
    // callers pass 0x07 for QAM, 0x05 for COFDM, and 0x05 or 0x01 for the modulator.
    cx.PutBits(cx.e() + ext::OutputFlags(o), wire, uint8_t(bits));
}

// The mark is a 32-bit field of which just zero or nonzero counts. On the wire it travels as bit 3
// (0x08) of the output's flags byte.
bool ModeMark(Context& cx, int o) {
    return cx.From32(cx.e() + ext::OutputModeMark(o)) != 0;
}
void SetModeMark(Context& cx, int o, bool on) {
    cx.Put32(cx.e() + ext::OutputModeMark(o), on ? 1 : 0);
}
// The two ids lie directly behind the 32-bit mode mark, TS id at +4 and ON id at +6, and go out in
// that order. StoreOutputIds must keep the same offsets.
void PutOutputIds(Context& cx, Value& v, int o) {
    v.u16(cx.From16(cx.e() + ext::OutputModeMark(o) + 4));
    v.u16(cx.From16(cx.e() + ext::OutputModeMark(o) + 6));
}
void StoreOutputIds(Context& cx, int o, int tsId, int onId) {
    cx.Put16(cx.e() + ext::OutputModeMark(o) + 4, tsId);
    cx.Put16(cx.e() + ext::OutputModeMark(o) + 6, onId);
}
// The whole 16-bit word, for item 70, which carries both of its bytes. Items 69 and 79 read the
// low byte instead.
uint16_t OutputFlagsWord(Context& cx, int o) {
    return cx.From16(cx.e() + ext::OutputFlags(o));
}

// The output frequency in 0.1 MHz of output 1 or 2 (card) or 3 or 4 (table).
int OutputFrequency(Context& cx, int o) {
    // The items carry this value times 100, that is in kHz: stored 4740 (474.0 MHz) goes out as
    // 474000. Their parsers divide by 100 again.
    if (o <= 2) return CardBcd(cx, ChannelOf(o).outFrequency);
    return WordBcd(cx, project::ExtOutput(cx.ext, o).frequency);
}
// Takes 0.1 MHz units, already divided down from the wire value. Both branches cut to four digits,
// so 9999 (999.9 MHz) is the highest frequency that can be kept.
void SetOutputFrequency(Context& cx, int o, int value) {
    if (o <= 2)
        SetCardBcd(cx, ChannelOf(o).outFrequency, value);
    else
        SetWordBcd(cx, project::ExtOutput(cx.ext, o).frequency, value);
}

// Input ids: card bytes for inputs 1 and 2, header fields for 3 and 4.
uint8_t* InputIds(Context& cx, int d) {
    // Points at the TS id; callers take the ON id from the two bytes after it. The pair therefore
    // has to stay adjacent in the card record as well as in the header fields.
    return d <= 2 ? cx.r() + ChannelOf(d).tsId : cx.e() + ext::InputTsId(d);
}

// The card has taken the output's parameters: a mark of the program's own,
// which no item carries, kept with the item that set it.
void MarkOutputsStored(Context& cx) {
    // Building an output item thus changes the card's state and not just the outgoing bytes. The
    // parsers of items 69 and 77 set the same mark once their values are stored.
    cx.card.deviceParamsStored = 1;
    Carry(cx, &cx.card.deviceParamsStored, 1);
}

// The caller has checked that c is 1 to 4. Outputs 1 and 2 come from the card record, 3 and 4 from
// the extension table, but the field order is the same for both and must match ParseQamOutput.
void BuildQamOutput(Context& cx, int c) {
    Value& v = NewValue();
    uint8_t* r = cx.r();
    v.u8(c);
    PutOutputIds(cx, v, c);
    // The four-input filters carry the output's tilt (+400 ... +403).
    v.u8(IsFourInputFilter(cx.type) ? cx.From8(r + field::kCardInfo.At(Channel::A, 3 + c)) : 0);
    // Outputs 3 and 4 send the low byte of their output word.
    int flags = c <= 2 ? WireChannelFlags(cx.From8(r + ChannelOf(c).flags), true)
                       : (cx.From8(cx.e() + ext::OutputFlags(c)) & 0xF7);
    // For outputs 3 and 4 the 0xF7 above removed bit 3 of the stored word, so the mode mark alone
    // decides it: a low byte of 0x0D with no mark goes out as 0x05.
    if (ModeMark(cx, c)) flags |= 0x08;
    v.u8(flags);
    v.u32(uint32_t(OutputFrequency(cx, c)) * 100);
    if (c <= 2) {
        v.u16(CardBcd(cx, ChannelOf(c).outSymbolRate));
        // The modulation sits in the high nibble of its byte and is sent as a plain number: 0x50
        // goes out as 5. The low nibble is not part of this item.
        v.u8(cx.FromBits(r + ChannelOf(c).modulation, 0xF0) >> 4);
        v.u8(cx.From8(r + OutputRfLevelAt(cx.type, c)));
    } else {
        project::ExtOutputEntry& t = project::ExtOutput(cx.ext, c);
        v.u16(WordBcd(cx, t.symbolRate));
        v.u8(cx.FromBits(&t.modulation, 0xF0) >> 4);
        v.u8(cx.From8(&t.rfLevel));
    }
    MarkOutputsStored(cx);
    Emit(69, v, -1, true);
}

// Reads the whole item into locals before it stores anything, so an item that ends early leaves
// the card as it was.
void ParseQamOutput(Context& cx, Reader& in) {
    const int c = in.u8();
    // An unknown output number has no place to store to; the rest is passed over so that reading
    // can go on behind it.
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
            cx.Put8(r + OutputRfLevelAt(cx.type, c), rfLevel);
        else
            cx.Put8(&project::ExtOutput(cx.ext, c).rfLevel, rfLevel);
        // The other fields have been read by now, so the reader has moved past them; ids, flags,
        // frequency and rates keep their stored values.
        return;
    }
    StoreOutputIds(cx, c, tsId, onId);
    SetModeMark(cx, c, flags & 0x08);
    // Other card types receive this byte too, but have no tilt to keep it in; the builder sends 0
    // for them.
    if (IsFourInputFilter(cx.type)) cx.Put8(r + field::kCardInfo.At(Channel::A, 3 + c), extra);
    // Whole division to 0.1 MHz steps: 474050 becomes 4740.
    SetOutputFrequency(cx, c, int(frequency / 100));
    if (c <= 2) {
        const ChannelAt& ch = ChannelOf(c);
        PutChannelFlags(cx, r[ch.flags], flags, true);
        // The AV-QAM card's first word is its ASI output's.
        if (project::kHeadEndTlvStatusTypes.Has(cx.type)) SetOutputWordBits(cx, c, flags, 0x07);
        SetCardBcd(cx, ch.outSymbolRate, symbolRate);
        cx.PutBits(r + ch.modulation, modulation << 4, 0xF0);
        cx.Put8(r + OutputRfLevelAt(cx.type, c), rfLevel);
    } else {
        // Replaces the whole word, so its high byte becomes 0 and bit 3 of the wire flags is
        // stored along with the rest. The builder masks that bit out again and takes it from the
        // mode mark.
        cx.Put16(cx.e() + ext::OutputFlags(c), flags);
        project::ExtOutputEntry& t = project::ExtOutput(cx.ext, c);
        SetWordBcd(cx, t.symbolRate, symbolRate);
        // Puts the number back into the high nibble (5 becomes 0x50) and leaves the low nibble as
        // it is.
        cx.PutBits(&t.modulation, modulation << 4, 0xF0);
        cx.Put8(&t.rfLevel, rfLevel);
    }
    cx.Put8(&cx.card.deviceParamsStored, 1); // told the output's parameters
}

// COFDM settings live in the card record, so there are just outputs 1 and 2. They reuse the QAM
// positions: the modulation byte and the second symbol-rate byte hold other things here.
void BuildCofdmOutput(Context& cx, int c) {
    if (!In(c, 1, 2)) return;
    Value& v = NewValue();
    uint8_t* r = cx.r();
    const ChannelAt& ch = ChannelOf(c);
    v.u8(c);
    PutOutputIds(cx, v, c);
    // Stands where item 69 has its tilt byte, which keeps the frequency at the same offset in both
    // items. ParseCofdmOutput reads it and drops it.
    v.u8(0);
    v.u8(WireChannelFlags(cx.From8(r + ch.flags), false) | (ModeMark(cx, c) ? 0x08 : 0));
    v.u32(uint32_t(OutputFrequency(cx, c)) * 100);
    // This byte holds the constellation in bits 4 to 6 and the code rate in bits 0 and 1.
    const uint8_t m = cx.From8(r + ch.modulation);
    // This byte holds the guard interval in bits 0 to 2 and the mode in bits 4 and 5.
    const uint8_t g = cx.From8(r + ch.outSymbolRate + 1);
    v.u8((m >> 4) & 7);
    v.u8(m & 3);
    // The guard value goes out in both nibbles, so 3 is sent as 0x33. The parser takes it from the
    // low one.
    v.u8((g & 7) | ((g & 7) << 4));
    // Unlike the constellation, the mode is sent at its stored bit position, unshifted.
    v.u8(g & 0x30);
    // Output 2 takes channel B's level whatever the card type, so this does not go through
    // OutputRfLevelAt.
    v.u8(cx.From8(r + field::kLevels.At(c == 1 ? Channel::A : Channel::B)));
    MarkOutputsStored(cx);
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
    // Nothing has been stored up to here; an incomplete item ends without effect.
    if (!in.ok) return;
    StoreOutputIds(cx, c, tsId, onId);
    SetModeMark(cx, c, flags & 0x08);
    SetOutputFrequency(cx, c, int(frequency / 100));
    // Replaces the whole byte, so the bits outside the two fields become 0. Constellation 2 with
    // code rate 1 is stored as 0x21.
    cx.Put8(r + ch.modulation, ((constellation & 7) << 4) | (codeRate & 3));
    // Guard 0x33 and mode 0x10 from the wire become 0x13. The first symbol-rate byte stays
    // untouched.
    cx.Put8(r + ch.outSymbolRate + 1, (guard & 7) | (mode & 0x30));
    PutChannelFlags(cx, r[ch.flags], flags, false);
    if (project::kHeadEndTlvStatusTypes.Has(cx.type)) SetOutputWordBits(cx, c, flags, 0x05);
    cx.Put8(r + field::kLevels.At(c == 1 ? Channel::A : Channel::B), rfLevel);
    cx.Put8(&cx.card.deviceParamsStored, 1);
}

// Items 72 to 75 share a head of input number, two ids and settings. Item 75 ends there; the
// others add a frequency and then a rate and code rate, or for 74 one settings byte and a zero.
void BuildInput(Context& cx, int tag, int d) {
    if (!In(d, 1, 4)) return;
    Value& v = NewValue();
    uint8_t* r = cx.r();
    // Cable and terrestrial inputs exist only as A (1) and B (any other).
    const bool cardInput = tag == 73 || tag == 74 || d <= 2;
    // Items 73 and 74 treat input 3 or 4 as channel B, yet still send the number they were called
    // with. For items 72 and 75 on inputs 3 and 4, `ch` is bound but not used.
    const ChannelAt& ch = ChannelOf(tag == 73 || tag == 74 ? (d == 1 ? 1 : 2) : d);
    v.u8(d);
    // Item 75 uses the header fields for inputs 1 and 2 as well, while the other items use the
    // card's ids there. The two pairs are separate values.
    const uint8_t* ids = tag == 75 ? cx.e() + ext::InputTsId(d) : cardInput ? r + ch.tsId : InputIds(cx, d);
    v.u16(cx.From16(ids));
    v.u16(cx.From16(ids + 2));
    v.u16(cx.From16(cx.e() + ext::InputSettings(d)));
    if (tag == 75) return Emit(75, v, -1, true);
    project::ExtInputEntry& t = project::ExtInput(cx.ext, d);
    v.u16(cardInput ? CardBcd(cx, ch.inFrequency) : WordBcd(cx, t.frequency));
    if (tag == 74) {
        // Terrestrial inputs have no symbol rate, so the second byte of that field holds their one
        // setting. The zero after it fills the place of the code rate.
        v.u8(cx.From8(r + ch.inSymbolRate + 1));
        v.u8(0);
        return Emit(74, v, -1, true);
    }
    const int symbolRate = cardInput ? CardBcd(cx, ch.inSymbolRate) : WordBcd(cx, t.symbolRate);
    const int codeRate = cardInput ? cx.From8(r + ch.codeRate) : cx.From8(&t.codeRate);
    if (tag == 72) {
        // Item 72 counts the rate in units ten times finer than the stored digits: 2750 goes out
        // as 27500.
        v.u16(symbolRate * 10);
        v.u8(codeRate);
    } else {
        v.u16(symbolRate);
        // Item 73 carries the code rate in the high nibble, so 3 is sent as 0x30; ParseInput
        // shifts it down again.
        v.u8(codeRate << 4);
    }
    Emit(uint8_t(tag), v, -1, true);
}

void ParseInput(Context& cx, int tag, Reader& in) {
    const int d = in.u8();
    // An item holding nothing but the input number has no values to give, so the stored ones stay.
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
        // Item 74 has one byte here where the others have a 16-bit rate. Reading the wrong width
        // would shift every field behind it.
        symbolRate = tag == 74 ? in.u8() : in.u16();
        last = in.u8();
    }
    if (!in.ok) return;
    // The same choice of place as in BuildInput; if one changes, the other must follow or ids come
    // back into different fields than they were sent from.
    uint8_t* ids = tag == 75 ? cx.e() + ext::InputTsId(d) : cardInput ? r + ch.tsId : InputIds(cx, d);
    cx.Put16(ids, tsId);
    cx.Put16(ids + 2, onId);
    cx.Put16(cx.e() + ext::InputSettings(d), settings);
    if (tag == 75) return;
    if (tag == 74) {
        SetCardBcd(cx, ch.inFrequency, frequency);
        // Writes the second byte of the field alone; `last` is the builder's filler zero and is
        // not kept.
        cx.Put8(r + ch.inSymbolRate + 1, symbolRate);
        return;
    }
    // Undoes the scaling of item 72; a last digit is lost, as 27505 is stored as 2750.
    const int storedRate = tag == 72 ? symbolRate / 10 : symbolRate;
    const int codeRate = tag == 73 ? last >> 4 : last;
    if (cardInput) {
        SetCardBcd(cx, ch.inFrequency, frequency);
        SetCardBcd(cx, ch.inSymbolRate, storedRate);
        cx.Put8(r + ch.codeRate, codeRate);
    } else {
        project::ExtInputEntry& t = project::ExtInput(cx.ext, d);
        SetWordBcd(cx, t.frequency, frequency);
        SetWordBcd(cx, t.symbolRate, storedRate);
        cx.Put8(&t.codeRate, codeRate);
    }
}

// The types for which a switched-off NIT also clears the 0x44 bits of SI word 0. Switching it on
// sets those bits for every type.
bool SiWord0Masked(uint8_t type) {
    return In(type, 0xF9, 0xFC) || type == 0xC0 || type == 0xC3 || type == 0x6E || In(type, 0x95, 0x9C);
}

// Brings the stored SI words into line with the project's NIT options and then sends them. The
// options win over whatever the block held before, and the block itself is changed.
void BuildSiConfiguration(Context& cx, int o) {
    const project::ProjectHeader& h = project::Header();
    uint8_t* w = cx.e() + ext::SiConfiguration(o);
    const int options = h.nitOptions;
    // Option bit 0 switches the NIT. When it is off, word 5 (byte 10) loses bits 3 and 4, the two
    // that ParseSiConfiguration tests.
    if (!(options & 0x01)) {
        if (SiWord0Masked(cx.type)) Set16(w, Get16(w) & ~0x44);
        Set16(w + 10, Get16(w + 10) & ~0x18);
    } else {
        Set16(w, Get16(w) | 0x44);
        // Word 6 takes the project's own PID when option bit 4 is set, otherwise 16, the standard
        // DVB PID of the NIT.
        Set16(w + 12, (options & 0x10) ? h.nitPid : 16);
        int word5 = 16;
        // Examples: options 0x01 leave 16; 0x09 give 8; 0x19 give 9, or 10 if the top bit of
        // nitParams[1] is set. The last three have bit 3 set, by which the parser recognises
        // option 0x08.
        if (options & 0x08) word5 = !(options & 0x10) ? 8 : (h.nitParams[1] & 0x80) ? 10 : 9;
        Set16(w + 10, word5);
    }
    Value& v = NewValue();
    v.u8(o);
    for (int k = 0; k < 22; ++k)
        v.u16(cx.From16(w + 2 * k));
    Emit(76, v, -1, true);
}

// Besides storing the 22 words, this derives the project's NIT options from word 5, the reverse of
// what the builder does.
void ParseSiConfiguration(Context& cx, Reader& in) {
    const int o = in.u8();
    if (!In(o, 1, 4)) return in.skip(in.end - in.pos);
    if (in.length <= 1) return;
    uint16_t words[22];
    for (uint16_t& word : words)
        word = uint16_t(in.u16());
    // The words wait in a local array until the item proves complete, so a short one changes
    // neither the block nor the options.
    if (!in.ok) return;
    uint8_t* w = cx.e() + ext::SiConfiguration(o);
    for (int k = 0; k < 22; ++k)
        cx.Put16(w + 2 * k, words[k]);
    // These options belong to the project, not to one output, so with several outputs the item
    // read last decides them.
    uint8_t& options = project::Header().nitOptions;
    options &= uint8_t(~0x08);
    // Either bit means the NIT is on; bit 3 selects option 0x08 in addition. So 16 sets just 0x01,
    // while 8, 9 and 10 set both.
    if (words[5] & 0x18) {
        options |= 0x01;
        if (words[5] & 0x08) options |= 0x08;
    } else {
        options &= uint8_t(~0x01);
    }
}

// Builder and parser of item 32 must agree on this list: these types get the stream count but no
// entries behind it, so there is nothing to skip when reading.
bool WithoutNitEntries(uint8_t type) {
    return type == 0x6E || type == 0x6F || In(type, 0x95, 0x9C);
}

void BuildNetworkSettings(Context& cx) {
    const project::ProjectHeader& h = project::Header();
    Value& v = NewValue();
    // Option bits 1 and 2 travel as wire bits 0 and 1: options 0x06 are sent as 3.
    v.u8((h.nitOptions >> 1) & 3);
    v.u16(int(h.networkId & 0xFFFF));
    // The search stops one short of the field's size, so a name without a terminator still gives a
    // length inside the field.
    const int nameLength = int(strnlen(h.networkName, sizeof h.networkName - 1));
    v.u8(nameLength);
    v.raw(h.networkName, nameLength);
    // Streams are listed when the NIT is on and option 0x08 is off. Otherwise the count goes out
    // as 0 and the stream list is not collected.
    const bool entries = (h.nitOptions & 0x01) && !(h.nitOptions & 0x08);
    // The streams of the project as it stands, not a list left by an earlier step.
    if (entries) project::CollectOutputTransportStreams(project::StreamCollection::Quiet);
    // The clamp keeps the loop inside outputStreams whatever the counter holds.
    const int count =
        entries ? std::clamp(project::g_project.outputStreamCount, 0, project::kOutputStreamEntries) : 0;
    v.u8(count);
    if (!WithoutNitEntries(cx.type)) {
        for (int k = 0; k < count; ++k) {
            const project::OutputStreamEntry& s = project::g_project.outputStreams[k];
            v.u16(int(s.tsid & 0xFFFF));
            v.u16(int(s.onid & 0xFFFF));
            // Each entry is 19 bytes: two ids, then a DVB descriptor loop. 0xF0 0x0D give the loop
            // length 13, 0x44 is the cable delivery descriptor's tag and 0x0B its length, the 11
            // bytes that follow.
            v.u8(0xF0);
            v.u8(0x0D);
            v.u8(0x44);
            v.u8(0x0B);
            // MHz with four decimals: the 0.1 MHz digits, the hundredths, 00.
            v.u8(s.freqHigh >> 4);
            // The digits move by one nibble, since the field starts with a leading zero digit:
            // freqHigh 0x47, freqLow 0x40 and freq10k 0 give 04 74 00 00, that is 474.0000 MHz.
            v.u8(((s.freqHigh & 0x0F) << 4) | (s.freqLow >> 4));
            v.u8(((s.freqLow & 0x0F) << 4) | (s.freq10k & 0x0F));
            v.u8(0x00);
            v.u8(0xFF);
            v.u8(0xF2);
            v.u8(s.modulation);
            // Msymbol/s with four decimals, then inner FEC 0xF.
            v.u8(0x00);
            // With srHigh 0x69 and srLow 0x00 the four bytes are 00 69 00 0F, that is 6.9000
            // Msymbol/s and the FEC nibble.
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
    // Wire bits 0 and 1 return to option bits 1 and 2; the other options, among them the NIT
    // switch, stay as they are.
    h.nitOptions = uint8_t((h.nitOptions & ~0x06) | ((flags & 3) << 1));
    // The value counts when wire bit 0 is set; without it the network id is reset to 0.
    h.networkId = (flags & 0x01) ? pid : 0;
    // Clearing first leaves an empty name when none is taken over, and zeros behind a shorter one.
    std::memset(h.networkName, 0, sizeof h.networkName);
    const int nameLength = in.u8();
    // Option bit 2, just set from the flags, says whether the name is to be kept. Both branches
    // move past its bytes, so the stream count is found in either case.
    if (h.nitOptions & 0x04)
        in.bytes(h.networkName, nameLength, int(sizeof h.networkName) - 1);
    else
        in.skip(nameLength);
    const int count = in.u8();
    // The entries are not stored, because the builder collects the streams from the project anew.
    // 19 is the size of one entry; the minimum keeps a large count from skipping beyond the data.
    if (!WithoutNitEntries(cx.type)) in.skip(std::min(count * 19, in.end - in.pos));
}

// A text of a fixed field: its length up to the terminator, which the item
// carries too when the field has room for it.
int TextFrom(Context& cx, const char* text, int size) {
    // At most size - 1 characters count. In a field of 33 bytes, a text of 5 is taken with its
    // terminator (6 bytes), one of 32 without it.
    const int n = int(strnlen(text, size_t(size - 1)));
    cx.From(text, std::min(n + 1, size - 1));
    return n;
}

// The value is the output number, five settings bytes, the text count 9 and nine texts, each led
// by its length.
void BuildOutputTexts(Context& cx, int c) {
    if (!In(c, 1, 4)) return;
    const project::OutputTextBlock& b = project::OutputTexts(cx.ext, c);
    Value& v = NewValue();
    v.u8(c);
    v.raw(cx.From(b.settings, 5), 5);
    v.u8(9);
    int lengths = 0;
    for (const auto& text : b.texts) {
        const int n = TextFrom(cx, text, int(sizeof text));
        v.u8(n);
        v.raw(text, n);
        // Counts one length byte per text plus its characters. With the 7 bytes before them the
        // value is 7 + lengths long: nine empty texts make 16 bytes.
        lengths += 1 + n;
    }
    // The card expects the length field two short of the value.
    Emit(78, v, 5 + lengths);
}

void ParseOutputTexts(Context& cx, Reader& in) {
    const int c = in.u8();
    if (!In(c, 1, 4)) return in.skip(std::min(in.length, in.end - in.pos));
    project::OutputTextBlock& b = project::OutputTexts(cx.ext, c);
    // Settings and texts are stored as they are read, so an item that breaks off keeps what came
    // before the break.
    cx.PutBytes(b.settings, in, 5, 5);
    const int count = in.u8();
    for (int k = 0; k < count && in.ok; ++k) {
        const int n = in.u8();
        // There is room for nine texts. Further ones are read past by their length, which keeps
        // the reader in step.
        if (k < 9) {
            // The whole field is cleared before the new text goes in, so a shorter text leaves
            // nothing of the old one, and the last byte stays a terminator.
            std::memset(b.texts[k], 0, sizeof b.texts[k]);
            cx.Told(b.texts[k], int(sizeof b.texts[k]));
            in.bytes(b.texts[k], n, int(sizeof b.texts[k]) - 1);
        } else {
            in.skip(std::min(n, in.end - in.pos));
        }
    }
}

void BuildModulator(Context& cx, int c) {
    if (!In(c, 1, 4)) return;
    // Layout of the block: a BCD frequency word at 0, three setting bytes at 2 to 4 and a 16-bit
    // word at 6. Byte 5 is not carried.
    const uint8_t* m = project::ModulatorBlockBytes(cx.ext, c);
    Value& v = NewValue();
    v.u8(c);
    v.u8(0);
    // Outputs 3 and 4 send the low byte of their output word.
    v.u8(c <= 2 ? WireChannelFlags(cx.From8(cx.r() + ChannelOf(c).flags), false)
                : cx.From8(cx.e() + ext::OutputFlags(c)));
    // Outputs 1 and 2 keep their frequency in the card record; the word at the start of the block
    // serves outputs 3 and 4.
    const int frequency =
        c <= 2 ? CardBcd(cx, ChannelOf(c).outFrequency) : project::BcdWordToInt(cx.From16(m));
    v.u32(uint32_t(frequency) * 100);
    v.raw(cx.From(m + 2, 3), 3);
    v.u16(cx.From16(m + 6));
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
    // As in the other output parsers, an incomplete item is dropped before the first store.
    if (!in.ok) return;
    uint8_t* m = project::ModulatorBlockBytes(cx.ext, c);
    if (c <= 2) {
        PutChannelFlags(cx, cx.r()[ChannelOf(c).flags], flags, false);
        // The RF-filter bit only where the card has the filter.
        SetOutputWordBits(cx, c, flags, project::kRfFilterDecoderTypes.Has(cx.type) ? 0x05 : 0x01);
        SetCardBcd(cx, ChannelOf(c).outFrequency, int(frequency / 100));
    } else {
        // Outputs 3 and 4 have no channel flags; the wire byte becomes their whole output word,
        // high byte 0.
        cx.Put16(cx.e() + ext::OutputFlags(c), flags);
        uint16_t w;
        project::IntToBcdWord(int(frequency / 100) % 10000, &w);
        cx.Put16(m, w);
    }
    cx.Put8(m + 2, norm);
    cx.Put8(m + 3, audioMode);
    cx.Put8(m + 4, deviation);
    cx.Put16(m + 6, word);
}

// `d` is sent as the index but selects nothing: the extension record has one encoder block.
void BuildEncoder(Context& cx, int d) {
    const project::EncoderBlock& b = project::Encoder(cx.ext);
    Value& v = NewValue();
    v.u8(d);
    v.u16(cx.From16(&b.encoderFlags));
    v.u8(cx.From8(&b.videoInput));
    v.u8(cx.From8(&b.audioLevel));
    // The order of this list is the order on the wire and must match the reads in ParseEncoder.
    for (const uint16_t* w : {&b.systemBitrate, &b.audioBitrate, &b.pmtPid, &b.videoPid, &b.audioPid,
                              &b.pcrPid, &b.encoderServiceId})
        v.u16(cx.From16(w));
    const int provider = TextFrom(cx, b.encoderProviderName, int(sizeof b.encoderProviderName));
    v.u8(provider);
    v.raw(b.encoderProviderName, provider);
    const int service = TextFrom(cx, b.encoderServiceName, int(sizeof b.encoderServiceName));
    v.u8(service);
    v.raw(b.encoderServiceName, service);
    // 21 is the part of fixed size: index 1, flags 2, two single bytes, seven words (14) and two
    // name lengths.
    Emit(80, v, 21 + provider + service, true);
}

// Names longer than their fields keep their first 32 characters; the rest is
// passed over by its length.
void ParseEncoder(Context& cx, Reader& in) {
    if (in.length <= 1) return in.skip(std::min(in.length, in.end - in.pos));
    // Fills a fresh block first, so a broken item leaves the stored one alone and both names end
    // in zeros.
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
    if (!in.ok) return;
    project::EncoderBlock& block = project::Encoder(cx.ext);
    // Replaces the block as a whole, so members the item does not carry lose their old content
    // too. That is why the full size is reported.
    block = b;
    cx.Told(&block, int(sizeof block));
}

} // namespace

// `c` is the output and `d` the input or index; items without such a number ignore them. An
// unknown tag or a number out of range emits nothing.
void BuildParameterTag(Context& cx, int tag, int c, int d) {
    uint8_t* e = cx.e();
    switch (tag) {
    case 4: {
        // Only a cable/terrestrial receiver keeps its variant in the high nibble.
        for (int k = 0; k < 2; ++k)
            if ((e[ext::kConfiguration + k] & 0x0F) != 5) e[ext::kConfiguration + k] &= 0x0F;
        Value& v = NewValue();
        v.raw(cx.From(e + ext::kConfiguration, 6), 6);
        return Emit(4, v);
    }
    case 8: {
        const project::CollectedServiceFilters& list = project::g_collectedServiceFilters;
        Value& v = NewValue();
        // The bound is applied while the count is still unsigned, so a huge value cannot turn
        // negative in the conversion to int.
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
        // The slot is counted from 0 here and from 1 on the wire.
        v.u8(cx.slot + 1);
        return Emit(9, v, -1, true);
    }
    case 16: {
        Value& v = NewValue();
        for (int i = 1; i <= 4; ++i)
            v.u8(cx.From8(e + ext::InputKind(i)) & 0x1F); // the low byte of the word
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
        // The high byte goes first, so the parser can read the two bytes as one word. The mode
        // mark can add bit 3 but does not remove one already stored in the word.
        v.u8((flags & 0xFF) | (ModeMark(cx, c) ? 0x08 : 0));
        v.u32(cx.From32(e + ext::OutputFlags(c) + 4));
        return Emit(70, v, -1, true);
    }
    case 71: {
        if (!In(c, 1, 4)) return;
        Value& v = NewValue();
        v.u8(c);
        for (int k = 0; k < 12; ++k)
            v.u16(cx.From16(e + ext::RepetitionRates(c) + 2 * k));
        return Emit(71, v, -1, true);
    }
    case 72:
    case 73:
    case 74:
    case 75:
        return BuildInput(cx, tag, d);
    case 76:
        // Output number 0 asks for the items of all four outputs; 1 to 4 asks for one.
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

// True means the tag belongs to this group, even when the item was too short or named an unknown
// output. False leaves it to the caller to deal with the tag.
bool ParseParameterTag(Context& cx, int tag, Reader& in) {
    uint8_t* e = cx.e();
    switch (tag) {
    case 4:
        // An empty item is an order to clear the six configuration bytes, unlike the output items,
        // where missing values change nothing.
        if (in.length == 0) {
            std::memset(e + ext::kConfiguration, 0, 6);
            cx.Told(e + ext::kConfiguration, 6);
        } else {
            cx.PutBytes(e + ext::kConfiguration, in, std::min(in.length, 6), 6);
        }
        return true;
    case 16:
        // A short item sets the inputs it has bytes for and leaves the rest. The byte is widened
        // to the full word, so the high byte becomes 0.
        for (int i = 1; i <= 4 && in.Has(1); ++i)
            cx.Put16(e + ext::InputKind(i), in.u8());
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
        StoreOutputIds(cx, c, tsId, onId);
        cx.Put16(e + ext::OutputFlags(c), flags);
        // Bit 3 is kept twice, in the word stored above and as the mode mark that the builders
        // read.
        SetModeMark(cx, c, flags & 0x08);
        cx.Put32(e + ext::OutputFlags(c) + 4, value);
        return true;
    }
    case 71: {
        const int c = in.u8();
        if (!In(c, 1, 4) || in.length <= 1) return in.skip(in.end - in.pos), true;
        // Stops at the last complete word; rates that did not arrive keep their values.
        for (int k = 0; k < 12 && in.Has(2); ++k)
            cx.Put16(e + ext::RepetitionRates(c) + 2 * k, in.u16());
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
    // Items 8 and 9 end up here as well: they are built above but not taken in.
    default:
        return false;
    }
}

} // namespace bus::tlv
