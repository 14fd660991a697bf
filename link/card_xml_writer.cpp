// The writer of the card document and the text conversions it shares with the
// reader.
#include "link/card_xml.h"

#include "platform/codepage.h"
#include "platform/numbers.h"
#include "project/card_record_fields.h"
#include "project/decoder_record.h"
#include "project/exchange_journal.h"
#include "project/record_words.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>

namespace bus {

namespace field = project::card_field;
using project::Card;
using project::Channel;
using project::DecoderBlock;
using project::Extended;
using project::ModulatorBlock;

namespace {

// Entry n is what is left of byte n after eight shift steps, low bit first, so ComputeCrc32 can
// take a whole byte at a time. For n = 128 seven plain shifts bring the bit down to 1 and the
// eighth turns it into 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Text and EscapeXmlText both ask this one function, so the short cut for plain text and the
// escaping agree on what needs a reference.
bool IsEscaped(char c) {
    return c == '"' || c == '&' || c == '\'' || c == '<' || c == '>';
}

// The escaped form and its UTF-8 form each fit 1023 bytes.
constexpr std::size_t kEscapeLimit = 1023;

// Text of a fixed record field (no terminator needed).
std::string_view Field(const char* field, std::size_t size) {
    // The view points into the record itself, so it is good only as long as the record and shows
    // later changes to it.
    return std::string_view(field, platform::FieldLength(field, size));
}
template <std::size_t N> std::string_view Field(const char (&field)[N]) {
    return Field(field, N);
}

// Appends a piece of a few bytes (the names and values of the elements)
// without calling the library's copy, whose call costs more than the copy.
char* Append(char* at, std::string_view piece) {
    // The caller must have checked the room: nothing here knows the end of the buffer, and no
    // terminator is written. The result points just behind the last byte copied.
    const char* from = piece.data();
    std::size_t n = piece.size();
    for (; n >= 8; n -= 8, from += 8, at += 8)
        std::memcpy(at, from, 8);
    // Fewer than 8 bytes are left, so the low three bits of n say which blocks remain: 15 bytes go
    // as 8, 4, 2 and 1.
    if (n & 4) {
        std::memcpy(at, from, 4);
        at += 4;
        from += 4;
    }
    if (n & 2) {
        std::memcpy(at, from, 2);
        at += 2;
        from += 2;
    }
    if (n & 1) *at++ = *from;
    return at;
}

// Appends to a zero-terminated text in a buffer the caller owns. Once a piece does not fit, full_
// stays set and later writes do nothing, so no shorter piece can follow a gap. Callers therefore
// need not test each write and ask Result once at the end.
class Document {
    template <typename T> struct DecimalText {
        char text[24];
        std::size_t size;
        // The view points into this object, so it may be used only while the object lives. A
        // temporary passed straight to Leaf or Put lasts until that call is over.
        operator std::string_view() const { return std::string_view(text, size); }
    };
    template <typename T> static DecimalText<T> Decimal(T value) {
        DecimalText<T> d;
        // The conversion cannot run out of room: a 64-bit number takes at most 20 characters with
        // its sign. No terminator is written, so size alone marks the end.
        d.size = std::size_t(std::to_chars(d.text, d.text + sizeof d.text, value).ptr - d.text);
        return d;
    }

public:
    Document(char* buffer, int length, int capacity) : b_(buffer), len_(length), cap_(capacity) {}

    void Put(std::string_view text) {
        if (full_) return;
        // Equality counts as full because the terminating zero needs a byte too: with a capacity
        // of 10 and 4 bytes used, 5 more fit and 6 do not.
        if (len_ + int(text.size()) >= cap_) {
            full_ = true;
            return;
        }
        Append(b_ + len_, text);
        len_ += int(text.size());
        b_[len_] = 0;
    }
    // The value goes in as it is, so text from a record must come through Text, which escapes it.
    // The 6 in the size stands for the five bracket and slash characters and the line feed: name
    // "pid" with value "100" takes 6 + 3 + 6 = 15 bytes.
    void Leaf(std::string_view name, std::string_view value) {
        // One check for the whole element: it fits or the document is full.
        const std::size_t size = 2 * name.size() + value.size() + 6;
        if (full_ || len_ + int(size) >= cap_) {
            full_ = true;
            return;
        }
        char* at = b_ + len_;
        *at++ = '<';
        at = Append(at, name);
        *at++ = '>';
        at = Append(at, value);
        *at++ = '<';
        *at++ = '/';
        at = Append(at, name);
        *at++ = '>';
        *at = '\n';
        // The length comes from the size computed above, not from the pointer, which still stands
        // on the line feed. A change to the characters written here must change that sum as well.
        len_ += int(size);
        b_[len_] = 0;
    }
    // Whole numbers are written as printf's %ld and %lu write them, without its cost.
    void Number(const char* name, long value) { Leaf(name, Decimal(value)); }
    // "%d.0"
    void WholeNumber(const char* name, long value) {
        // The digits carry no terminator, so the suffix is copied in right behind them: 30 becomes
        // "30.0".
        const auto digits = Decimal(value);
        char text[sizeof digits.text + 2];
        std::memcpy(text, digits.text, digits.size);
        std::memcpy(text + digits.size, ".0", 2);
        Leaf(name, std::string_view(text, digits.size + 2));
    }
    void Unsigned(const char* name, unsigned long value) { Leaf(name, Decimal(value)); }
    // A number with `precision` decimals, as printf's %.*f writes it.
    void Fixed(const char* name, double value, int precision) {
        char text[64];
        const auto [end, error] =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
        // A default errc means success. The conversion fails only when the number is too long for
        // the 64 characters, and then the slower formatter writes it.
        if (error == std::errc())
            Leaf(name, std::string_view(text, std::size_t(end - text)));
        else
            Leaf(name, platform::FormatC("%.*f", precision, value));
    }
    void OnOff(const char* name, bool on) { Leaf(name, on ? "on" : "off"); }
    // Texts from the record are escaped (outside text must not add elements).
    void Text(const char* name, std::string_view value) {
        // Plain ASCII needs neither escaping nor conversion.
        const bool plain = value.size() <= kEscapeLimit &&
                           std::all_of(value.begin(), value.end(),
                                       [](char c) { return c > 0 && uint8_t(c) < 0x80 && !IsEscaped(c); });
        // A text over the limit also goes to EscapeXmlText, which returns an empty string for it,
        // so the element is written without a value. A zero byte inside the value leads there too
        // and ends the text.
        if (plain)
            Leaf(name, value);
        else
            Leaf(name, EscapeXmlText(std::string(value).c_str()));
    }
    // A num of 0 means no attribute, so numbering has to start at 1: Open("audio", 1) writes the
    // tag with num="1". The tag is put together from several Put calls and can end in the middle
    // when the buffer fills up; Result then reports the failure.
    void Open(const char* name, int num = 0) {
        Put("<");
        Put(name);
        if (num) {
            Put(" num=\"");
            Put(Decimal(num));
            Put("\"");
        }
        Put(">\n");
    }
    // Open elements are not tracked, so the caller must close them by the same name and in reverse
    // order.
    void Close(const char* name) {
        Put("</");
        Put(name);
        Put(">\n");
    }

    // On -1 the buffer still holds a terminated beginning of the document, which must not be taken
    // for a whole one.
    int Result() const { return full_ ? -1 : len_; }

    // The record fields the document is built from: each value taken from
    // the record through these is carried by the document.
    void SetCarried(project::CarriedBytes* carried) { carried_ = carried; }
    // Without a collector nothing is noted and the document comes out the same.
    void Carry(const void* field, std::size_t size) {
        if (carried_) carried_->Add(field, int(size));
    }
    // The address of the field is what gets noted, so the argument must be the field in the record
    // and not a local variable holding its value. The reference handed back still points into the
    // record.
    template <typename T> const T& From(const T& field) {
        Carry(&field, sizeof field);
        return field;
    }
    // A copy lies outside the record: noting it would note nothing.
    template <typename T> void From(const T&& copy) = delete;
    uint16_t FromWord(const uint8_t* p) {
        Carry(p, 2);
        return project::Word(p);
    }
    // A text field with its terminator, where it has room for one.
    std::string_view FromText(const char* field, std::size_t size) {
        const std::string_view text = Field(field, size);
        // A text of 3 characters in a field of 8 notes 4 bytes; one that fills all 8 has no
        // terminator and notes just the 8.
        Carry(field, std::min(text.size() + 1, size));
        return text;
    }
    template <std::size_t N> std::string_view FromText(const char (&field)[N]) { return FromText(field, N); }
    // A packed BCD number of two card bytes, low byte first.
    int FromBcd(const uint8_t& low) {
        // Only the low byte is passed, but the byte behind it is noted and read as well, so the
        // argument must be the first of two neighbouring record bytes.
        Carry(&low, 2);
        return project::BcdBytesToInt((&low)[1], low);
    }
    // A temporary has no second byte behind it, so passing one is refused at compile time.
    void FromBcd(const uint8_t&& copy) = delete;

private:
    char* b_;
    // Counts the text without its terminating zero; it stays below cap_, which leaves room for
    // that zero.
    int len_;
    int cap_;
    bool full_ = false;
    // Not owned, and null when the caller does not ask which bytes were carried.
    project::CarriedBytes* carried_ = nullptr;
};

// Null stands for an unknown section; WriteCardXml then leaves the section out but still writes
// the root element.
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

// Short texts of numbers as printf writes them ("%0*d", "%0*x" of values
// that are not negative), without its cost: dates, times and colours.
class ShortText {
public:
    ShortText& Number(unsigned value, int width = 0, int base = 10) {
        char digits[16];
        const char* end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
        // The width is a minimum: 7 with width 2 becomes "07", while a longer number keeps all its
        // digits.
        for (int n = int(end - digits); n < width; ++n)
            text_[size_++] = '0';
        for (const char* p = digits; p < end; ++p)
            text_[size_++] = *p;
        return *this;
    }
    ShortText& Char(char c) {
        text_[size_++] = c;
        return *this;
    }
    operator std::string_view() const { return std::string_view(text_, size_); }

private:
    // The longest text built here is a date, three numbers of up to ten digits and two dots, so at
    // most 32 characters. Nothing checks the room, so longer formats need a larger array.
    char text_[48];
    std::size_t size_ = 0;
};

// "%02d.%02d.%d"
ShortText DateText(const project::XmlDate& date) {
    return ShortText().Number(date.day, 2).Char('.').Number(date.month, 2).Char('.').Number(date.year);
}
// "%02d:%02d"
ShortText TimeText(const project::XmlTime& time) {
    return ShortText().Number(time.hour, 2).Char(':').Number(time.minute, 2);
}

// "%06x%02x"
ShortText Colour(uint8_t colour, uint8_t alpha, const uint32_t (&alphas)[5]) {
    // Indices beyond the tables (a damaged record) take the first entry.
    return ShortText()
        .Number(kOsdColours[colour < 9 ? colour : 0], 6, 16)
        .Number(alphas[alpha < 5 ? alpha : 0], 2, 16);
}

// Modes 2 and 3 share a name here; WriteModulator tells them apart through "audio_dual_mode". An
// unknown mode gives an empty value, not a missing element.
const char* AudioModeText(uint8_t mode) {
    switch (mode) {
    case 0:
        return "mono";
    case 1:
        return "stereo";
    case 2:
    case 3:
        return "dual";
    case 4:
        return "auto";
    case 5:
        return "2pid_fixed";
    case 6:
        return "2pid_auto";
    default:
        return "";
    }
}

// The records of the card a section is written from, seen only through
// accessors that note each value they hand out as carried by the document:
// the section writers have no other way to the record, so no record byte can
// reach a document without being noted.
class Source {
public:
    // One block of the extended record (a decoder's, an output's), field by
    // field: d(&DecoderBlock::sid), a text field as its text.
    template <typename Block> class View {
    public:
        View(Document& doc, const Block& block) : doc_(doc), block_(block) {}
        // The member pointer is applied to the block in the record, so From sees the real field
        // address; the caller gets a copy of the value.
        template <typename T> T operator()(T Block::*member) const { return doc_.From(block_.*member); }
        // Chosen over the general form for character arrays, so a text field comes out as a view
        // up to its end and only the bytes in use are noted.
        template <std::size_t N> std::string_view operator()(char (Block::*member)[N]) const {
            return doc_.FromText(block_.*member);
        }
        // Only element k is noted, not the whole array. The caller must keep k below N.
        template <typename T, std::size_t N> T operator()(T (Block::*member)[N], int k) const {
            return doc_.From((block_.*member)[k]);
        }
        // One byte of a wider field.
        uint8_t Byte(std::size_t at) const {
            // Lets a writer carry one part of a field without claiming the rest of it, as WriteCam
            // does with the decoder flags.
            return doc_.From(reinterpret_cast<const uint8_t*>(&block_)[at]);
        }

    private:
        Document& doc_;
        const Block& block_;
    };

    // Unit and slot must already be in range; WriteCardXml tests them before it builds a Source.
    Source(Document& doc, int unit, int slot)
        : doc_(doc), card_(Card(unit, slot)), ext_(Extended(unit, slot)) {}

    // What the card is, no setting of it: not carried.
    uint8_t Type() const { return card_.cardType; }

    uint8_t CardByte(project::ByteField f, Channel ch, int i = 0) {
        return doc_.From(card_.bytes()[f.At(ch, i)]);
    }
    // A packed BCD pair, low byte first.
    int CardBcd(project::ByteField f, Channel ch) { return doc_.FromBcd(card_.bytes()[f.At(ch)]); }
    uint16_t CardWord(project::WordField f, Channel ch) { return doc_.FromWord(card_.bytes() + f.At(ch)); }
    std::string_view CardText(project::TextField f, Channel ch, std::size_t size) {
        return doc_.FromText(reinterpret_cast<const char*>(card_.bytes() + f.At(ch)), size);
    }

    uint8_t ExtByte(std::size_t at) { return doc_.From(ext_.bytes()[at]); }
    uint16_t ExtWord(std::size_t at) { return doc_.FromWord(ext_.bytes() + at); }
    std::string_view ExtText(std::size_t at, std::size_t size) {
        return doc_.FromText(reinterpret_cast<const char*>(ext_.bytes() + at), size);
    }

    View<DecoderBlock> Decoder(int k) { return View<DecoderBlock>(doc_, project::Decoder(ext_, k)); }
    View<ModulatorBlock> Modulator(int o) { return View<ModulatorBlock>(doc_, project::Modulator(ext_, o)); }

private:
    Document& doc_;
    const project::CardRecord& card_;
    project::ExtendedCardRecord& ext_;
};

using D = DecoderBlock;
using M = ModulatorBlock;

// Reads two blocks with the same index: most values come from the decoder's, the audio mode and
// the video norm from the modulator's.
void WriteDecoder(Document& doc, Source& src, int index) {
    const auto d = src.Decoder(index);
    const auto m = src.Modulator(index);
    const uint8_t type = src.Type();
    // The flags are read once as a whole, so the entire word counts as carried even though only
    // some of its bits are written.
    const uint32_t f = d(&D::flags);
    const bool byPids = f & project::kDecByPids;

    doc.Number("input_sel", (f >> project::kDecInputShift) & 7);
    doc.Number("cam_sel", (f >> project::kDecCamShift) & 3);
    doc.Leaf("mode", byPids ? "pid" : "auto");
    doc.Number("tsid", 0);
    doc.Number("onid", 0);
    const uint8_t audioMode = m(&M::audioMode);
    doc.Leaf("audio_mode", AudioModeText(audioMode));
    doc.Text("serv_name", d(&D::serviceName));
    doc.Unsigned("sid", d(&D::sid));
    // A PID has 13 bits, and the mask drops whatever stands above them: 0xE100 is written as 256.
    doc.Number("pcr", d(&D::pcrPid) & 0x1FFF);

    doc.Open("video");
    doc.Leaf("norm", m(&M::norm) ? "secam" : "pal");
    doc.Number("pid", d(&D::videoPid));
    doc.Text("pid_type", d(&D::videoType));
    doc.Close("video");

    // Three spaces mark a sound track that is not there, and its whole element is left out.
    if (const std::string_view lang = d(&D::audio1Lang); lang != "   ") {
        doc.Open("audio", 1);
        doc.Text("lang", lang);
        const std::string_view audioType = d(&D::audio1Type);
        doc.Text("type", audioType);
        doc.Put("<lang_2></lang_2>\n");
        doc.Number("pid", d(&D::audio1Pid));
        // With tuning by PIDs the type has a field of its own. Otherwise the audio type is
        // repeated, and the separate field is neither read nor noted as carried.
        doc.Text("pid_type", byPids ? d(&D::audio1PidType) : audioType);
        doc.Close("audio");
    }
    if (const std::string_view lang = d(&D::audio2Lang); lang != "   ") {
        doc.Open("audio", 2);
        // The second track is on only in modes 5 and 6, the two that AudioModeText names "2pid".
        doc.OnOff("ena", audioMode == 5 || audioMode == 6);
        doc.Text("lang", lang);
        const std::string_view audioType = d(&D::audio2Type);
        doc.Text("type", audioType);
        doc.Put("<lang_2></lang_2>\n");
        doc.Number("pid", d(&D::audio2Pid));
        doc.Text("pid_type", byPids ? d(&D::audio2PidType) : audioType);
        doc.Close("audio");
    }

    doc.Open("teletext");
    doc.OnOff("ena", f & project::kDecTeletextOn);
    doc.Number("pid", d(&D::teletextPid));
    doc.Close("teletext");

    doc.Open("subtitle");
    doc.OnOff("ena", f & project::kDecSubtitleOn);
    doc.Number("pid", 0);
    doc.Text("lang", d(&D::subtitleLang));
    doc.Put("<lang_2></lang_2>\n");
    doc.Close("subtitle");

    const bool converter = project::IsCamDecoderType(type);
    static const char* const kWss[] = {"auto", "decoder", "4_3", "16_9", "off"};
    // One byte holds two numbers, the mode in the low half and the conversion in the high half.
    // 0x13 gives "converted" and "14_9" on a converter card; on another card it gives "16_9" and
    // no "conv" element.
    const uint8_t wssConv = d(&D::wssConv);
    const int wss = wssConv & 0x0F;
    doc.Open("wss");
    doc.Leaf("mode", wss == 3 && converter ? "converted" : wss < 5 ? kWss[wss] : "auto");
    doc.Close("wss");
    if (converter) {
        const int conv = wssConv >> 4;
        doc.Open("conv");
        // The values without a name of their own, 0 and 3 to 15, are written as "16_9".
        doc.Leaf("mode", conv == 1 ? "14_9" : conv == 2 ? "anamorph" : "16_9");
        doc.Number("quality", d(&D::quality));
        doc.Close("conv");
    }

    doc.Open("vps");
    doc.Leaf("mode", f & project::kDecCniManual ? "man" : "auto");
    doc.OnOff("ena", f & project::kDecVpsOn);
    doc.Unsigned("cni", d(&D::cni));
    doc.Close("vps");

    static const char* const kLines[] = {"ccir17", "ccir18", "ccir330", "ccir331", "ramp", "sinxx"};
    doc.Open("testlines");
    // Six neighbouring flag bits switch the lines in the order of kLines. A line that is off is
    // written as 0, and its stored value is not read, so it is not noted as carried.
    for (int k = 0; k < 6; ++k)
        doc.Number(kLines[k], f & (project::kDecTestLine0 << k) ? d(&D::testLineValue, k) : 0);
    doc.Close("testlines");

    const uint8_t yPos = d(&D::osdYPos);
    const uint32_t y = kOsdYPositions[yPos < 5 ? yPos : 0];
    doc.Open("osd");
    // The timer flag counts only while the display itself is on.
    doc.Leaf("ena", !(f & project::kDecOsdOn) ? "off" : (f & project::kDecOsdTimer) ? "timer" : "on");
    // Taken from the first decoder's block whatever the index, so all decoders of a card report
    // the same source.
    doc.Number("time_sync_source", src.Decoder(0)(&D::timeSyncSource));
    doc.Number("period", d(&D::period));
    doc.Number("duration", d(&D::duration));
    doc.Leaf("date_on", DateText(d(&D::dateOn)));
    doc.Leaf("time_on", TimeText(d(&D::timeOn)));
    doc.Leaf("date_off", DateText(d(&D::dateOff)));
    doc.Leaf("time_off", TimeText(d(&D::timeOff)));
    doc.Text("text", d(&D::osdText));
    doc.Number("dir", d(&D::osdDirection));
    doc.OnOff("error_text_ena", f & project::kDecErrorTextOn);
    doc.Number("error_time", d(&D::errorTime));
    doc.Text("error_text", d(&D::errorText));
    doc.Number("y_pos_4_3", long(y));
    // Whole-number arithmetic, multiplied before it is divided: 100 gives 75 + 72 = 147, and 288
    // stays 288.
    doc.Number("y_pos_16_9", long(y * 3 / 4 + 72));
    doc.Leaf("txt_color", Colour(d(&D::txtColour), d(&D::txtAlpha), kOsdTextAlpha));
    doc.Leaf("bkg_color", Colour(d(&D::bkgColour), d(&D::bkgAlpha), kOsdBackgroundAlpha));
    doc.Leaf("brd_color", Colour(d(&D::borderColour), d(&D::borderAlpha), kOsdBorderAlpha));
    doc.Number("brd_thickn", d(&D::borderThickness));
    doc.Number("speed", d(&D::osdSpeed));
    doc.Close("osd");
}

void WriteInput(Document& doc, Source& src, int i) {
    const uint8_t type = src.Type();
    const bool switchedInputs = type == 0xC8 || type == 0xC9;
    // The flags word: its high byte holds only the input choice of the
    // cards that switch their inputs.
    const std::size_t flagsAt = project::ExtInputFlagsWord(i);
    // The high byte is read only on cards that switch inputs; on others it stays out of the
    // carried bytes and its bits are 0.
    const unsigned flags =
        src.ExtByte(flagsAt) | (switchedInputs ? unsigned(src.ExtByte(flagsAt + 1)) << 8 : 0u);
    const Channel ch = i == 0 ? Channel::A : Channel::B; // inputs 1 and 2
    // Start of this input's table entry: the frequency word, with the symbol rate word 2 bytes
    // behind it. It is used for inputs 3 and 4 only.
    const std::size_t table = project::kExtInputTableOffset + project::kExtTableEntrySize * std::size_t(i);

    doc.OnOff("in_on", flags & 1);
    if (switchedInputs) {
        doc.Number("card_connect_info", src.ExtByte(project::ExtInputConnectionWord(i)) & 0x1F);
        // The stored choice counts from 0 and the document from 1: flags of 0x0201 give input 3.
        doc.Number("card_in_sel", ((flags >> 8) & 3) + 1);
    }
    // Inputs 1 and 2 live in the card record, one channel each, and the later ones in the extended
    // record. The channel picked above means nothing for the later ones, so its uses must stay
    // behind this test.
    if (i < 2) {
        doc.Number("in_num", src.CardByte(field::kInputIndex, ch) + 1);
        doc.Text("tp_name", src.CardText(field::kProgramName, ch, 21));
        doc.Number("freq", src.CardBcd(field::kInputFrequency, ch));
    } else {
        doc.Text("tp_name",
                 src.ExtText(project::ExtInputEntryNameOffset(i), project::kExtInputEntryNameSize));
        doc.Number("freq", project::BcdWordToInt(src.ExtWord(table)));
    }
    if (project::IsTerrestrialDecoderType(type)) {
        const int search = (src.ExtByte(project::ExtSearchModeByte(i)) >> 4) & 3;
        if (i < 2 && search != 0) {
            // These cards keep the bandwidth in bits 3 to 5 of the second symbol rate byte: 0x18
            // gives code 3 and so 7, 0x20 gives 6, 0x28 gives 5, and other codes mean 8.
            const int code = (src.CardByte(field::kInputSymbolRate, ch, 1) >> 3) & 7;
            doc.Number("bandwidth", code == 3 ? 7 : code == 4 ? 6 : code == 5 ? 5 : 8);
            // The same bit belongs to the search mode on the cards of the other branch, so it has
            // this meaning only here.
            doc.OnOff("remotepower", flags & 4);
        }
        static const char* const kModes[] = {"dvbc", "dvbt", "dvbt2"};
        // Value 3 has no name, and the element is left out rather than guessed.
        if (search < 3) doc.Leaf("search_mode", kModes[search]);
    } else {
        const int rate =
            i < 2 ? src.CardBcd(field::kInputSymbolRate, ch) : project::BcdWordToInt(src.ExtWord(table + 2));
        // The rate is stored in tens, which lets it fit four BCD digits: 2750 is written as 27500.
        doc.Number("symrate", long(rate) * 10);
        static const char* const kModes[] = {"auto", "dvbs", "dvbs2"};
        // Bits 2 and 3 of the flags: 0x09 is an input that is on with mode 2, "dvbs2".
        const int mode = (flags >> 2) & 3;
        if (mode < 3) doc.Leaf("search_mode", kModes[mode]);
    }
    if (i < 2) {
        doc.Number("ts_id", src.CardWord(field::kLockTsId, ch));
        doc.Number("on_id", src.CardWord(field::kLockOnId, ch));
    } else {
        doc.Number("ts_id", src.ExtWord(project::ExtInputTsIdWord(i)));
        doc.Number("on_id", src.ExtWord(project::ExtInputOnIdWord(i)));
    }
}

void WriteModulator(Document& doc, Source& src, int o) {
    const auto m = src.Modulator(o);
    const uint8_t type = src.Type();
    const Channel ch = o == 0 ? Channel::A : Channel::B; // outputs 1 and 2
    // Outputs 1 and 2 keep their flags in the card record, 3 and 4 in the low
    // byte of their output word.
    const uint8_t flags =
        o < 2 ? src.CardByte(field::kChannelFlags, ch) : src.ExtByte(project::ExtOutputFlagsWord(o));

    // The two records use opposite senses: in the card record a set bit 0x10 means off, in the
    // output word a set bit 0 means on.
    doc.OnOff("rf_on", o < 2 ? !(flags & 0x10) : (flags & 1));
    static const char* const kAudio[2][4] = {
        {"audio1_modulation", "audio1_carrier_frequency", "audio1_carrier_level", "audio1_deviation"},
        {"audio2_modulation", "audio2_carrier_frequency", "audio2_carrier_level", "audio2_deviation"}};
    for (int k = 0; k < 2; ++k) {
        // There is one modulation value per output, so both carriers are given the same.
        doc.Number(kAudio[k][0], m(&M::audioModulation));
        doc.Fixed(kAudio[k][1], k == 0 ? m(&M::audio1Carrier) : m(&M::audio2Carrier), 7);
        // Levels are stored in tenths: 125 is written as "12.5".
        doc.Fixed(kAudio[k][2], (k == 0 ? m(&M::audio1Level) : m(&M::audio2Level)) * 0.1, 1);
        // The deviation is stored 20 higher than it is written: 50 becomes "30.0".
        doc.WholeNumber(kAudio[k][3], long((k == 0 ? m(&M::audio1Deviation) : m(&M::audio2Deviation)) - 20));
    }
    doc.Leaf("audio_dual_mode", m(&M::audioMode) == 3 ? "switched" : "normal");
    const int frequency =
        o < 2 ? src.CardBcd(field::kOutputFrequency, ch) : project::BcdWordToInt(m(&M::outFrequency));
    // The stored number counts tenths, and the carrier lies 0.05 above it: 4712 gives
    // "471.250000".
    doc.Fixed("picture_carrier_frequency", frequency / 10.0 + 0.05, 6);
    // Outputs 1-4: the first two level bytes of each channel.
    const uint8_t attenuation = src.CardByte(field::kLevels, o < 2 ? Channel::A : Channel::B, o % 2);
    // The byte counts half steps of attenuation, hence the sign: 7 is written as "-3.5".
    doc.Fixed("picture_carrier_level", -(attenuation * 0.5), 1);
    const bool filterType = type == 0xC7 || type == 0xC9 || type == 0xCB || type == 0xCD;
    // Opposite senses again: bit 0x40 in the card record switches the filter off, bit 2 of the
    // output word switches it on. Card types outside the four above report it as off.
    doc.OnOff("rf_filter", filterType && (o < 2 ? !(flags & 0x40) : (flags & 4)));
    doc.Text("rf_chan", o < 2 ? src.CardText(field::kOutputChannel, ch, 5)
                              : src.ExtText(project::kExtOutputTextBlockOffset +
                                                project::kExtOutputTextBlockSize * std::size_t(o),
                                            5));
    doc.Put("<modulation>on</modulation>\n");
}

// Lists the services of those of the first two decoders that are routed to this CAM; with none
// routed there, "services" stays empty.
void WriteCam(Document& doc, Source& src, int index) {
    doc.Open("services");
    for (int k = 0; k < 2; ++k) {
        const auto d = src.Decoder(k);
        // The CAM choice stands in the flags' top byte.
        const uint8_t top = d.Byte(offsetof(D, flags) + 3);
        // The byte is moved back to its place in the 32-bit word so that the usual shift applies.
        // Choices count from 1: choice 1 matches index 0, while choice 0 matches no CAM and skips
        // the decoder.
        if (int((uint32_t(top) << 24 >> project::kDecCamShift) & 3) != index + 1) continue;
        doc.Put("<service sid=\"");
        doc.Put(ShortText().Number(d(&D::sid)));
        doc.Put("\">\n");
        doc.Put("<selective>1</selective>\n");
        auto element = [&](int content, bool hasLang, std::string_view lang) {
            doc.Open("element");
            doc.Number("method", 1);
            doc.Number("content", content);
            if (hasLang) {
                doc.Text("lang1", lang);
                doc.Put("<lang2></lang2>\n");
            }
            doc.Close("element");
        };
        // Three question marks stand for any language and are written as "all". Only the two audio
        // languages pass through this; the subtitle language is written as stored.
        auto all = [](std::string_view lang) { return lang == "???" ? std::string_view("all") : lang; };
        element(0, false, {});
        element(1, true, all(d(&D::audio1Lang)));
        element(1, true, all(d(&D::audio2Lang)));
        element(3, true, d(&D::subtitleLang));
        doc.Close("service");
    }
    doc.Close("services");
}

} // namespace

// The usual CRC-32, with the register starting at all ones and inverted at the end: the nine
// characters "123456789" give 0xCBF43926, and no bytes at all give 0.
uint32_t ComputeCrc32(const uint8_t* bytes, std::size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i)
        crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string AnsiToUtf8(std::string_view ansi) {
    // The code page's first half is ASCII, which UTF-8 keeps as it is.
    if (std::all_of(ansi.begin(), ansi.end(), [](char c) { return c > 0 && uint8_t(c) < 0x80; }))
        return std::string(ansi);
    // The length is passed along, so zero bytes inside the text do not end it.
    return platform::FromCp1252(ansi.data(), qsizetype(ansi.size())).toUtf8().toStdString();
}

std::string Utf8ToAnsi(std::string_view utf8) {
    // ASCII stands for itself in both.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return uint8_t(c) < 0x80; }))
        return std::string(utf8);
    return platform::ToCp1252(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).toStdString();
}

// A null text or one of 1024 bytes and more gives an empty string instead of a shortened one.
// Shorter texts are cut only if escaping or conversion makes them outgrow the limit.
std::string EscapeXmlText(const char* text) {
    if (!text || std::strlen(text) >= 1024) return {};
    std::string escaped;
    for (const char* p = text; *p; ++p) {
        // The escaped characters are ASCII: "&#x%.4x;" is "&#x00" and two hex digits.
        static const char kHex[] = "0123456789abcdef";
        // The two hex digits come from the halves of the byte: an ampersand, 0x26, gets the digits
        // 0026. The array is filled for every character but used only for the escaped ones.
        const char reference[] = {'&', '#', 'x', '0', '0', kHex[uint8_t(*p) >> 4], kHex[*p & 0x0F], ';'};
        const std::string_view piece =
            IsEscaped(*p) ? std::string_view(reference, sizeof reference) : std::string_view(p, 1);
        // Stops between pieces: 127 ampersands take 1016 bytes, and the next would make 1024, so
        // it is dropped with all that follows.
        if (escaped.size() + piece.size() > kEscapeLimit) break;
        escaped += piece;
    }
    // Conversion comes after escaping, which leaves the ASCII references untouched. It can
    // lengthen the text, as characters outside ASCII take two or three bytes in UTF-8, so the
    // limit is tested again.
    std::string utf8 = AnsiToUtf8(escaped);
    if (utf8.size() > kEscapeLimit) {
        // Cut before the character that crosses the limit.
        std::size_t cut = kEscapeLimit;
        // Bytes of the form 10xxxxxx continue a character. If one starts at 1022 and byte 1023
        // continues it, the cut moves back to 1022 and the whole character goes.
        while (cut > 0 && (uint8_t(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.resize(cut);
    }
    return utf8;
}

// Adds one section to a document that may take several calls. The first passes length 0 and gets
// the declaration and the root; each later one passes the previous result as length, with the same
// value of write, and the last sets close. A document under "read" only names its sections; under
// "write" they are filled from the records.
int WriteCardXml(int unit, int slot, bool write, int section, int index, char* buffer, int length, bool close,
                 int capacity, project::CarriedBytes* carried) {
    // The length must lie below the capacity, since the byte at that position holds the
    // terminator. This also turns away a capacity of zero or less.
    if (!buffer || length < 0 || length >= capacity) return -1;
    Document doc(buffer, length, capacity);
    doc.SetCarried(carried);
    const char* root = write ? "write" : "read";
    if (length == 0) {
        // Leaves an empty string behind even if the declaration does not fit.
        buffer[0] = 0;
        doc.Put("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n");
        doc.Open(root);
    }
    // Tested before any record is looked up. Outside the range no section is written, but the root
    // is still opened and closed as asked.
    const bool inRange = unit >= 0 && unit < project::kMaxUnits && slot >= 0 && slot < project::kSlotsPerUnit;
    const char* name = inRange ? SectionName(section) : nullptr;
    if (name) {
        // Indices count from 0 and the attribute from 1. An index of -1 becomes 0, for which Open
        // writes no attribute.
        const bool numbered = section != kXmlCamInfo && section != kXmlHardwareInfo;
        const bool children = write && index >= 0 && index < project::kDecodersPerCard &&
                              (section == kXmlDecoder || section == kXmlInput || section == kXmlModulator ||
                               (section == kXmlCam && index < 2));
        doc.Open(name, numbered ? index + 1 : 0);
        if (children) {
            if (section == kXmlDecoder) {
                // A decoder tuned by its PIDs has no service ID.
                DecoderBlock& d = project::Decoder(Extended(unit, slot), index);
                // This changes the record itself, not just the document, and has to come before
                // the Source reads it. A CAM section written later sees the cleared ID too.
                if (d.flags & project::kDecByPids) d.sid = 0;
            }
            Source src(doc, unit, slot);
            if (section == kXmlDecoder) WriteDecoder(doc, src, index);
            if (section == kXmlInput) WriteInput(doc, src, index);
            if (section == kXmlModulator) WriteModulator(doc, src, index);
            if (section == kXmlCam) WriteCam(doc, src, index);
        }
        doc.Close(name);
    }
    if (close) doc.Close(root);
    return doc.Result();
}

} // namespace bus
