// The card document: CRC-32, text escaping, the writer's exact output and
// write/read round trips of every section.
#include "link/card_xml.h"

#include "project/decoder_record.h"
#include "tests/link/xml_card_fixture.h"

#include <QByteArray>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace bus;
using namespace project;

namespace {

// Builds card documents with WriteCardXml, reads others with ReadCardXml, and compares text and
// record bytes exactly. Both work on the global project state of one unit and slot, so a test
// first fills the records of that slot, and the fixture class empties the project before it. Write
// returns one finished document and Body strips its head and closing line. What has no place in
// the card record arrives in other globals: the stream table behind g_streamInfoTable, the signal
// quality, the CAM state and the unit's status bytes. The CRC and text tests use none of this
// state.
constexpr int kUnit = 2;
constexpr int kSlot = 5;

// Starts at offset 0 and passes true as the closing flag, so one call gives a complete document.
// EXPECT_GE does not stop the test, so a failed length of -1 is raised to 0; converted to size_t
// as it is, it would ask for a huge string.
std::string Write(bool write, int section, int index) {
    std::vector<char> buffer(kXmlTransferCapacity);
    const int length = WriteCardXml(kUnit, kSlot, write, section, index, buffer.data(), 0, true);
    EXPECT_GE(length, 0);
    return std::string(buffer.data(), std::size_t(std::max(length, 0)));
}

// The head is compared, while the closing line is cut off by its length alone. It therefore suits
// documents with the <write> root; a <read> document has to be compared whole.
std::string Body(const std::string& document) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<write>\n";
    EXPECT_EQ(document.substr(0, head.size()), head);
    return document.substr(head.size(), document.size() - head.size() - std::strlen("</write>\n"));
}

class CardXmlTest : public ::testing::Test {
protected:
    // The tests write straight into the global records, so without the reset a value left by one
    // test would show up in the exact comparisons of the next.
    void SetUp() override { ResetProject(); }
};

// 0xCBF43926 is the published check value of CRC-32 for the nine digits, so it pins polynomial,
// bit order, start value and final inversion at once.
TEST(Crc32, CheckValueAndFrameBytes) {
    EXPECT_EQ(ComputeCrc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
    const uint8_t poll[] = {0x00, 0x01};
    // The two bytes are summed one at a time, each as a message of its own; the second call starts
    // afresh at poll + 1 and carries nothing over from the first.
    EXPECT_EQ(ComputeCrc32(poll, 1), 0xD202EF8Du);
    EXPECT_EQ(ComputeCrc32(poll + 1, 1), 0xA505DF1Bu);
    // With no bytes the start value of all ones meets the final inversion and gives 0, and the
    // null pointer must not be read.
    EXPECT_EQ(ComputeCrc32(nullptr, 0), 0u);
}

// Input is single-byte text in which 0xE4 is a letter and 0x80 the euro sign; both leave as UTF-8,
// in two and three bytes. The five markup characters become eight-character hexadecimal
// references.
TEST(XmlText, Escape) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"A&B", "A&#x0026;B"},
        {"\"'<>", "&#x0022;&#x0027;&#x003c;&#x003e;"},
        {"K\xE4se \x80", "K\xC3\xA4se \xE2\x82\xAC"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeXmlText(c.in), c.out) << c.in;
    EXPECT_EQ(EscapeXmlText(nullptr), "");
    // Input of 1024 characters or more is not shortened but dropped: 1023 characters pass through
    // whole, one more gives an empty text.
    EXPECT_EQ(EscapeXmlText(std::string(1024, 'a').c_str()), "");
    EXPECT_EQ(EscapeXmlText(std::string(1023, 'a').c_str()).size(), 1023u);
    // A long text of escaped characters stops at a whole reference.
    EXPECT_EQ(EscapeXmlText(std::string(200, '&').c_str()).size(), 127u * 8);
    // The output is limited to 1023 bytes too. 600 two-byte characters would need 1200, so it
    // stops after 511 of them at 1022, since one more would make 1024 and half a character must
    // not be written. In the same way the 200 ampersands stop at 127 references, 1016 bytes.
    EXPECT_EQ(EscapeXmlText(std::string(600, '\xE4').c_str()).size(), 1022u);
}

// The way back is not a mirror of the escaping: &apos; becomes the accent 0xB4 and not 0x27, UTF-8
// returns to one byte per character, and an unknown or unfinished reference stays as it stands.
TEST(XmlText, Unescape) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&amp;&lt;&gt;&quot;", "&<>\""},
        {"it&apos;s", "it\xB4s"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},
        {"&nbsp; & &amp", "&nbsp; & &amp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeXmlText(c.in), c.out) << c.in;
    EXPECT_EQ(UnescapeXmlText(nullptr), "");
    // The input limit is lower here than for escaping: 255 characters pass, 256 give an empty
    // text.
    EXPECT_EQ(UnescapeXmlText(std::string(256, 'a').c_str()), "");
    EXPECT_EQ(UnescapeXmlText(std::string(255, 'a').c_str()).size(), 255u);
}

TEST(XmlText, FindCodeIndex) {
    // The result is a place in the table, not a code: 149 lies at place 1, and 150 gives 0.
    EXPECT_EQ(FindCodeIndex(kOsdYPositions, 149, 5), 1);
    EXPECT_EQ(FindCodeIndex(kOsdYPositions, 150, 5), 0);
    // 0xFF00CC00 is compared as 0x00CC00, so a top byte in the value does not hinder the match.
    EXPECT_EQ(FindCodeIndex(kOsdColours, 0xFF00CC00, 9), 5); // the low 24 bits count
}

TEST_F(CardXmlTest, ReadRequestIsFiveLines) {
    // A request names the section by an empty element; the index counts from 0 and the document
    // from 1, so index 1 asks for num="2".
    EXPECT_EQ(Write(false, kXmlDecoder, 1), "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
                                            "<read>\n<decoder num=\"2\">\n</decoder>\n</read>\n");
    // Sections that the card only reports stay empty even when writing is asked for, and the
    // hardware section carries no number.
    EXPECT_EQ(Body(Write(true, kXmlHardwareInfo, 0)), "<hardware_info>\n</hardware_info>\n");
    EXPECT_EQ(Body(Write(true, kXmlStreamInfo, 3)), "<streaminfo num=\"4\">\n</streaminfo>\n");
    // An unknown section number is no error: the result is a document with nothing between its
    // root tags.
    EXPECT_EQ(Body(Write(true, 12, 0)), "");
}

// Fixes order, line breaks and number formats of a whole decoder section. Index 1 gives num="2", a
// text goes through EscapeXmlText, and a colour is six hexadecimal digits followed by two for its
// alpha: cc0000c0 is colour cc0000 with alpha c0.
TEST_F(CardXmlTest, DecoderSectionAsTheCardExpectsIt) {
    xml_fixture::FillDecoderCard(kUnit, kSlot, 0xCB);
    DecoderBlock& d = Decoder(Extended(kUnit, kSlot), 1);
    d.sid = 999; // chosen by PIDs: written as 0 and cleared
    EXPECT_EQ(
        Body(Write(true, kXmlDecoder, 1)),
        "<decoder num=\"2\">\n"
        "<input_sel>2</input_sel>\n<cam_sel>1</cam_sel>\n<mode>pid</mode>\n<tsid>0</tsid>\n<onid>0</onid>\n"
        "<audio_mode>auto</audio_mode>\n"
        "<serv_name>A&#x0026;B &#x0022;&#x003c;\xC3\xA4&#x003e;&#x0022;</serv_name>\n"
        "<sid>0</sid>\n<pcr>8190</pcr>\n"
        "<video>\n<norm>secam</norm>\n<pid>102</pid>\n<pid_type>h264</pid_type>\n</video>\n"
        "<audio num=\"1\">\n<lang>deu</lang>\n<type>mpg</type>\n<lang_2></lang_2>\n<pid>103</pid>\n"
        "<pid_type>ac3</pid_type>\n</audio>\n"
        "<audio num=\"2\">\n<ena>off</ena>\n<lang>eng</lang>\n<type>ac3</type>\n<lang_2></lang_2>\n"
        "<pid>104</pid>\n<pid_type>mpg</pid_type>\n</audio>\n"
        "<teletext>\n<ena>on</ena>\n<pid>105</pid>\n</teletext>\n"
        "<subtitle>\n<ena>on</ena>\n<pid>0</pid>\n<lang>fra</lang>\n<lang_2></lang_2>\n</subtitle>\n"
        "<wss>\n<mode>decoder</mode>\n</wss>\n"
        "<conv>\n<mode>14_9</mode>\n<quality>85</quality>\n</conv>\n"
        "<vps>\n<mode>man</mode>\n<ena>on</ena>\n<cni>3522</cni>\n</vps>\n"
        "<testlines>\n<ccir17>0</ccir17>\n<ccir18>18</ccir18>\n<ccir330>0</ccir330>\n"
        "<ccir331>0</ccir331>\n<ramp>0</ramp>\n<sinxx>330</sinxx>\n</testlines>\n"
        "<osd>\n<ena>off</ena>\n<time_sync_source>2</time_sync_source>\n<period>61</period>\n"
        "<duration>3</duration>\n<date_on>02.12.2026</date_on>\n<time_on>08:05</time_on>\n"
        "<date_off>31.12.2028</date_off>\n<time_off>23:59</time_off>\n"
        "<text>Ticker: &#x003c;b&#x003e; &#x0026; &#x0027;quotes&#x0027; \xE2\x82\xAC \xC3\xBC</text>\n"
        "<dir>1</dir>\n<error_text_ena>off</error_text_ena>\n<error_time>10</error_time>\n"
        "<error_text>Kein Signal!</error_text>\n<y_pos_4_3>268</y_pos_4_3>\n<y_pos_16_9>273</y_pos_16_9>\n"
        "<txt_color>cc0000c0</txt_color>\n<bkg_color>6666667e</bkg_color>\n"
        "<brd_color>0000cc3f</brd_color>\n<brd_thickn>2</brd_thickn>\n<speed>6</speed>\n</osd>\n"
        "</decoder>\n");
    // Writing changes the record: for a decoder chosen by PIDs the sid is gone afterwards. Code
    // that compares records around a write must take its copy after it.
    EXPECT_EQ(d.sid, 0);
}

TEST_F(CardXmlTest, InputAndModulatorSectionsAsTheCardExpectsThem) {
    xml_fixture::FillDecoderCard(kUnit, kSlot, 0xCD);
    EXPECT_EQ(Body(Write(true, kXmlInput, 0)),
              "<input num=\"1\">\n<in_on>on</in_on>\n<in_num>3</in_num>\n"
              "<tp_name>Das Erste \xC3\xA4</tp_name>\n<freq>1234</freq>\n<bandwidth>7</bandwidth>\n"
              "<remotepower>on</remotepower>\n<search_mode>dvbt</search_mode>\n<ts_id>1000</ts_id>\n"
              "<on_id>2000</on_id>\n</input>\n");
    // Which elements appear depends on the input: this one is dvbc and has no in_num, bandwidth or
    // remotepower line, unlike the dvbt input above.
    EXPECT_EQ(Body(Write(true, kXmlInput, 3)),
              "<input num=\"4\">\n<in_on>on</in_on>\n<tp_name>Fourth &#x0027;q&#x0027;</tp_name>\n"
              "<freq>3003</freq>\n<search_mode>dvbc</search_mode>\n<ts_id>40003</ts_id>\n"
              "<on_id>50003</on_id>\n</input>\n");
    EXPECT_EQ(Body(Write(true, kXmlModulator, 0)),
              "<modulator num=\"1\">\n<rf_on>on</rf_on>\n<audio1_modulation>0</audio1_modulation>\n"
              "<audio1_carrier_frequency>5.5000000</audio1_carrier_frequency>\n"
              "<audio1_carrier_level>-12.3</audio1_carrier_level>\n<audio1_deviation>5.0</audio1_deviation>\n"
              "<audio2_modulation>0</audio2_modulation>\n"
              "<audio2_carrier_frequency>5.7500000</audio2_carrier_frequency>\n"
              "<audio2_carrier_level>0.7</audio2_carrier_level>\n<audio2_deviation>-5.0</audio2_deviation>\n"
              "<audio_dual_mode>switched</audio_dual_mode>\n"
              "<picture_carrier_frequency>471.250000</picture_carrier_frequency>\n"
              "<picture_carrier_level>-3.5</picture_carrier_level>\n<rf_filter>on</rf_filter>\n"
              "<rf_chan>S 21</rf_chan>\n<modulation>on</modulation>\n</modulator>\n");
    // A frequency of 0 is not left out. The written value lies 0.05 MHz above the stored tenths,
    // so 0 comes out as 0.050000, just as 4792 comes out as 479.250000 for output 2 further down.
    Modulator(Extended(kUnit, kSlot), 2).outFrequency = 0;
    const std::string third = Write(true, kXmlModulator, 2);
    // The search texts end with the opening bracket of the closing tag, so a longer number or name
    // with the same beginning would not match.
    EXPECT_NE(third.find("<picture_carrier_frequency>0.050000<"), std::string::npos);
    EXPECT_NE(third.find("<rf_filter>off<"), std::string::npos);
    EXPECT_NE(third.find("<rf_chan>K 12<"), std::string::npos);
}

// Input 2 and output 2 are channel B of the card record, whose fields do not
// lie at one distance from channel A's: positions from the record's table.
TEST_F(CardXmlTest, InputAndOutputTwoUseChannelBsOwnPositions) {
    Card(kUnit, kSlot).cardType = 0xC6;
    const std::string head = "<?xml version=\"1.0\"?>\n<read>\n";
    // The third argument goes with the root element of the document: false here, where it is
    // <read>, and true in the round trip, where it is <write>.
    ASSERT_EQ(ReadCardXml(kUnit, kSlot, false, kXmlInput, 1,
                          head +
                              "<input num=\"2\"><in_num>4</in_num><freq>1234</freq><symrate>69000</symrate>"
                              "<ts_id>258</ts_id><on_id>772</on_id></input></read>"),
              0);
    ASSERT_EQ(ReadCardXml(
                  kUnit, kSlot, false, kXmlModulator, 1,
                  head + "<modulator num=\"2\"><picture_carrier_frequency>479.25</picture_carrier_frequency>"
                         "<picture_carrier_level>-4.5</picture_carrier_level></modulator></read>"),
              0);
    const uint8_t* r = Card(kUnit, kSlot).bytes();
    EXPECT_EQ(r[850], 3);    // input number - 1
    // Frequencies and symbol rates are packed decimal, two digits to a byte with the low pair
    // first: 1234 is held as 0x34 0x12 and 4792 as 0x92 0x47. The last digit of 479.25 MHz has no
    // room in tenths and is dropped.
    EXPECT_EQ(r[833], 0x34); // input frequency, low pair first
    EXPECT_EQ(r[834], 0x12);
    EXPECT_EQ(r[842], 0x00); // input symbol rate 6900 (the document's tenth), low pair first
    EXPECT_EQ(r[843], 0x69);
    EXPECT_EQ(r[848], 0x92); // output frequency 4792 in 0.1 MHz
    EXPECT_EQ(r[849], 0x47);
    // The two IDs are plain binary with the low byte first: 258 is 0x0102 and lies as 0x02 0x01.
    EXPECT_EQ(r[1050] | r[1051] << 8, 258);             // TS-ID
    EXPECT_EQ(r[1052] | r[1053] << 8, 772);             // ON-ID
    // The level is kept without its sign in half-decibel steps: -4.5 dB gives 9.
    EXPECT_EQ(r[397], 9);                               // attenuation of output 2 in 0.5 dB
    for (int at : {36, 37, 40, 41, 844, 845, 846, 847}) // channel A and B's other bytes untouched
        EXPECT_EQ(r[at], 0) << at;

    // And the writer takes them from there.
    const std::string input = Write(true, kXmlInput, 1);
    EXPECT_NE(input.find("<in_num>4</in_num>"), std::string::npos);
    EXPECT_NE(input.find("<freq>1234</freq>"), std::string::npos);
    // The stored 6900 is multiplied by ten again on the way out; a reader and writer that
    // disagreed about that factor would change the rate at each transfer.
    EXPECT_NE(input.find("<symrate>69000</symrate>"), std::string::npos);
    EXPECT_NE(input.find("<ts_id>258</ts_id>\n<on_id>772</on_id>"), std::string::npos);
    EXPECT_NE(Write(true, kXmlModulator, 1).find("<picture_carrier_frequency>479.250000<"),
              std::string::npos);
}

TEST_F(CardXmlTest, CamSectionListsTheDecodersOfItsSlot) {
    xml_fixture::FillDecoderCard(kUnit, kSlot, 0xCA);
    // Decoder 2 uses CAM slot 1; decoder 4 does too but is not one of the first two.
    Decoder(Extended(kUnit, kSlot), 3).flags |= 1u << kDecCamShift;
    // A language of three question marks means unknown in the record and is written as "all" in
    // the cam section.
    std::strcpy(Decoder(Extended(kUnit, kSlot), 1).audio2Lang, "???");
    Decoder(Extended(kUnit, kSlot), 1).sid = 77;
    // Takes the decoder from its PIDs to a service number, which is what the service element
    // names; in the by-PIDs state the decoder section would set the sid to 0.
    Decoder(Extended(kUnit, kSlot), 1).flags &= ~kDecByPids;
    // One service element holds one element per stream: content 0 first, content 1 for each of the
    // two audio languages, and content 3 with the subtitle language.
    EXPECT_EQ(Body(Write(true, kXmlCam, 0)),
              "<cam num=\"1\">\n<services>\n<service sid=\"77\">\n<selective>1</selective>\n"
              "<element>\n<method>1</method>\n<content>0</content>\n</element>\n"
              "<element>\n<method>1</method>\n<content>1</content>\n<lang1>deu</lang1>\n<lang2></lang2>\n"
              "</element>\n"
              "<element>\n<method>1</method>\n<content>1</content>\n<lang1>all</lang1>\n<lang2></lang2>\n"
              "</element>\n"
              "<element>\n<method>1</method>\n<content>3</content>\n<lang1>fra</lang1>\n<lang2></lang2>\n"
              "</element>\n</service>\n</services>\n</cam>\n");
}

// Writes the whole card as the project file keeps it, clears what the
// document carries and reads it back section by section.
class RoundTrip : public CardXmlTest, public ::testing::WithParamInterface<uint8_t> {};

// The twelve sections go into one document, which is then read twelve times, once per section and
// index. Copies of the records are compared byte by byte, so a field that the writer leaves out or
// the reader puts elsewhere shows up.
TEST_P(RoundTrip, EverySectionComesBackUnchanged) {
    const uint8_t type = GetParam();
    xml_fixture::FillDecoderCard(kUnit, kSlot, type);
    std::vector<char> doc(kXmlTransferCapacity);
    int length = 0;
    for (int section : {kXmlDecoder, kXmlInput, kXmlModulator})
        for (int k = 0; k < 4; ++k) {
            // Each call appends at the offset it is given and returns the new total length. Only
            // the last one, modulator 4, closes the root; closed earlier, the following sections
            // would lie outside it.
            length = WriteCardXml(kUnit, kSlot, true, section, k, doc.data(), length,
                                  section == kXmlModulator && k == 3);
            ASSERT_GT(length, 0);
        }
    const std::string text(doc.data(), std::size_t(length));

    // The copies are taken after the writing, because the writer may itself clear a sid; taken
    // before, they could hold a value that the document never carried.
    const CardRecord card = Card(kUnit, kSlot);
    ExtendedCardRecord& ext = Extended(kUnit, kSlot);
    const std::vector<uint8_t> header(ext.header, ext.header + kExtendedHeaderSize);
    auto region = [&](std::size_t at, std::size_t size) {
        return std::vector<uint8_t>(ext.bytes() + at, ext.bytes() + at + size);
    };
    // Covers the modulator blocks and the decoder blocks in one stretch, from the first modulator
    // to the end of the fourth decoder. The comparison below relies on the decoders following the
    // four modulators without a gap.
    const std::size_t blocksSize =
        kExtDecoderBlockOffset + 4 * sizeof(DecoderBlock) - kExtModulatorBlockOffset;
    const auto inputTable = region(kExtInputTableOffset, 4 * kExtTableEntrySize);
    const auto labels = region(kExtOutputTextBlockOffset, 4 * kExtOutputTextBlockSize);
    const auto blocks = region(kExtModulatorBlockOffset, blocksSize);

    // Zeroing makes sure that a match further down comes from the document and not from data left
    // in place.
    std::memset(&Card(kUnit, kSlot), 0, sizeof(CardRecord));
    // The zeroing takes the card type with it and no section carries it, so it is put back by
    // hand; the comparison of the whole record would differ without it.
    Card(kUnit, kSlot).cardType = type;
    std::memset(ext.header, 0, kExtendedHeaderSize);
    std::memset(ext.bytes() + kExtInputTableOffset, 0, 4 * kExtTableEntrySize);
    std::memset(ext.bytes() + kExtOutputTextBlockOffset, 0, 4 * kExtOutputTextBlockSize);
    std::memset(ext.bytes() + kExtModulatorBlockOffset, 0, blocksSize);
    // The modulator sections first: the decoder's "dual" needs their "switched".
    for (int section : {kXmlModulator, kXmlInput, kXmlDecoder})
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(ReadCardXml(kUnit, kSlot, true, section, k, text), 0);

    // A byte comparison also covers what lies behind the end of a short text, so the reader must
    // not leave remains there.
    EXPECT_EQ(std::memcmp(&Card(kUnit, kSlot), &card, sizeof card), 0);
    EXPECT_EQ(std::vector<uint8_t>(ext.header, ext.header + kExtendedHeaderSize), header);
    EXPECT_EQ(region(kExtInputTableOffset, 4 * kExtTableEntrySize), inputTable);
    EXPECT_EQ(region(kExtOutputTextBlockOffset, 4 * kExtOutputTextBlockSize), labels);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::memcmp(&Modulator(ext, k), blocks.data() + k * sizeof(ModulatorBlock),
                              sizeof(ModulatorBlock)),
                  0);
        // The saved bytes are viewed as a decoder block again: block k starts after four modulator
        // blocks and k decoder blocks.
        const DecoderBlock& was = *reinterpret_cast<const DecoderBlock*>(
            blocks.data() + 4 * sizeof(ModulatorBlock) + k * sizeof(DecoderBlock));
        const DecoderBlock& now = Decoder(ext, k);
        // Compared on its own first, so that a difference is reported with both values; the memcmp
        // after it would only say that the blocks differ.
        EXPECT_EQ(now.flags, was.flags);
        EXPECT_EQ(std::memcmp(&now, &was, sizeof now), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(DecoderTypes, RoundTrip, ::testing::Values(0xC6, 0xC9, 0xCB, 0xCC));

TEST_F(CardXmlTest, DocumentThatDoesNotFitFails) {
    xml_fixture::FillDecoderCard(kUnit, kSlot, 0xCB);
    std::vector<char> buffer(1000);
    // With the limit set to 1000 the section cannot be finished and the answer is -1, not a
    // shortened length.
    EXPECT_EQ(WriteCardXml(kUnit, kSlot, true, kXmlDecoder, 0, buffer.data(), 0, true, 1000), -1);
    // Even after the failure the buffer holds a terminated text within its 1000 bytes.
    EXPECT_LT(std::strlen(buffer.data()), 1000u);
    // The whole card with the longest texts fits the transfer buffer.
    for (int k = 0; k < 4; ++k) {
        // Both characters take eight bytes once escaped, so a text of 127 grows to 1016 bytes and
        // the eight texts of the card to 8128. That stays under the 1023 bytes at which escaping
        // would cut.
        std::memset(Decoder(Extended(kUnit, kSlot), k).osdText, '&', 127);
        std::memset(Decoder(Extended(kUnit, kSlot), k).errorText, '<', 127);
    }
    std::vector<char> doc(kXmlTransferCapacity);
    int length = 0;
    for (int section : {kXmlDecoder, kXmlInput, kXmlModulator, kXmlCam})
        for (int k = 0; k < 4; ++k)
            length = WriteCardXml(kUnit, kSlot, true, section, k, doc.data(), length,
                                  section == kXmlCam && k == 3);
    EXPECT_GT(length, 10000); // beyond the limit that used to cut the document
    // The closing tag and its line break are exactly nine bytes; finding them at the end shows
    // that nothing was cut.
    EXPECT_EQ(std::string_view(doc.data() + length - 9), "</write>\n");
}

TEST_F(CardXmlTest, ReaderRules) {
    Card(kUnit, kSlot).cardType = 0xC6;
    ExtendedCardRecord& ext = Extended(kUnit, kSlot);
    DecoderBlock& d = Decoder(ext, 0);
    ModulatorBlock& m = Modulator(ext, 0);
    const std::string head = "<?xml version=\"1.0\"?>\n<read>\n";

    // The same code 101 answers a document without the wanted section, one whose last tag is
    // unfinished and one that is not XML.
    EXPECT_EQ(ReadCardXml(kUnit, kSlot, true, kXmlDecoder, 0, head + "</read>"), 101);
    EXPECT_EQ(ReadCardXml(kUnit, kSlot, false, kXmlDecoder, 0, "<read><decoder num=\"1\"></read"), 101);
    EXPECT_EQ(ReadCardXml(kUnit, kSlot, false, kXmlDecoder, 0, "garbage"), 101);

    // No audio elements: both absent, mono. Texts decoded twice.
    m.audioMode = 4;
    // The parser turns &amp;apos; into &apos; and the unescaping of texts then turns that into
    // 0xB4, while the plain &apos; is an ordinary apostrophe after the first pass. In the same way
    // &amp;lt; ends as a single bracket.
    ASSERT_EQ(ReadCardXml(kUnit, kSlot, false, kXmlDecoder, 0,
                          head + "<decoder num=\"1\"><serv_name>a&apos;b &amp;apos; &amp;lt;</serv_name>"
                                 "<osd><y_pos_4_3>150</y_pos_4_3><txt_color>123456ff</txt_color></osd>"
                                 "</decoder></read>"),
              0);
    EXPECT_STREQ(d.audio1Lang, "   ");
    EXPECT_STREQ(d.audio2Lang, "   ");
    EXPECT_EQ(m.audioMode, 0);
    EXPECT_STREQ(d.serviceName, "a'b \xB4 <");
    EXPECT_EQ(d.osdYPos, 0);
    // Colour 123456 leads to entry 0, and the last two digits, ff, are looked up separately and
    // give alpha 4.
    EXPECT_EQ(d.txtColour, 0);
    EXPECT_EQ(d.txtAlpha, 4);

    // "dual" becomes 3 only after the modulator said "switched".
    const std::string dual = head + "<decoder num=\"1\"><audio_mode>dual</audio_mode></decoder></read>";
    const std::string switched =
        head + "<modulator num=\"1\"><audio_dual_mode>switched</audio_dual_mode></modulator></read>";
    // The same document is read twice and gives 2, then 3. The result depends on what the
    // modulator section left in the project and not on the decoder document alone, so the order of
    // the readings matters.
    ReadCardXml(kUnit, kSlot, false, kXmlDecoder, 0, dual);
    EXPECT_EQ(m.audioMode, 2);
    ReadCardXml(kUnit, kSlot, false, kXmlModulator, 0, switched);
    ReadCardXml(kUnit, kSlot, false, kXmlDecoder, 0, dual);
    EXPECT_EQ(m.audioMode, 3);

    // Short texts are cut to their fields.
    ReadCardXml(kUnit, kSlot, false, kXmlDecoder, 0,
                head + "<decoder num=\"1\"><video><pid_type>mpeg2video</pid_type></video>"
                       "<audio num=\"1\"><lang>deutsch</lang></audio></decoder></read>");
    // Each field keeps what fits before its terminator: five characters of the video type, three
    // of a language and four of the channel name.
    EXPECT_STREQ(d.videoType, "mpeg2");
    EXPECT_STREQ(d.audio1Lang, "deu");
    ReadCardXml(kUnit, kSlot, false, kXmlModulator, 0,
                head + "<modulator num=\"1\"><rf_chan>S 123</rf_chan></modulator></read>");
    EXPECT_STREQ(Card(kUnit, kSlot).outputChannel, "S 12");
}

TEST_F(CardXmlTest, StreamInformation) {
    StreamInfoTable table{};
    // The reader has no parameter for the table, so the pointer must be set before the call. It
    // refers to a local object and is cleared right after, so that nothing writes into it later.
    g_streamInfoTable = &table;
    const std::string doc =
        "<read><streaminfo num=\"2\"><ts_id>70000</ts_id><on_id>1</on_id>"
        "<serv num=\"1\"><serv_id>28106</serv_id><serv_name>Das "
        "&amp;Erste</serv_name><serv_type>tv</serv_type>"
        "<audio num=\"1\"><aud_type>mpg</aud_type><aud_pid>65535</aud_pid></audio>"
        "<audio num=\"2\"><aud_lang>eng</aud_lang></audio><subtitle "
        "num=\"1\"><sub_lang>deu</sub_lang></subtitle>"
        "</serv><serv num=\"2\"><serv_type>radio</serv_type><serv_scrambled>yes</serv_scrambled></serv>"
        "<serv num=\"4\"><serv_id>9</serv_id></serv></streaminfo></read>";
    ASSERT_EQ(ReadCardXml(kUnit, kSlot, false, kXmlStreamInfo, 1, doc), 0);
    g_streamInfoTable = nullptr;
    // IDs keep their low 16 bits: 70000 becomes 4464.
    EXPECT_EQ(table.tsId, 70000 & 0xFFFF);
    EXPECT_EQ(table.onId, 1);
    // Services are looked up by the numbers 1, 2, 3 and so on, and the first gap ends the list, so
    // number 4 is not taken.
    ASSERT_EQ(table.serviceCount, 2u);
    const StreamServiceEntry& s = table.services[0];
    EXPECT_EQ(s.serviceId, 28106);
    EXPECT_EQ(s.flags, 2);
    EXPECT_STREQ(s.name, "Das &Erste");
    ASSERT_EQ(s.audioCount, 2);
    // A PID has 13 bits, so 65535 comes out as 0x1FFF.
    EXPECT_EQ(s.audio[0].pid, 0x1FFF);
    // A stream without a language element gets three question marks, not an empty text.
    EXPECT_STREQ(s.audio[0].language, "???");
    EXPECT_STREQ(s.audio[1].language, "eng");
    EXPECT_EQ(s.subtitleCount, 1);
    // The television service has flags 2 alone; being radio and scrambled adds 0x80 and 0x40.
    EXPECT_EQ(table.services[1].flags, 2 | 0x80 | 0x40);

    // More services, audio streams and subtitles than the table holds.
    std::string many = "<read><streaminfo num=\"1\">";
    // 130 services with 18 streams of each kind exceed each of the limits, 128 and 16, by two.
    for (int n = 1; n <= 130; ++n) {
        many += "<serv num=\"" + std::to_string(n) + "\">";
        for (int k = 1; k <= 18; ++k)
            many += "<audio num=\"" + std::to_string(k) + "\"/><subtitle num=\"" + std::to_string(k) + "\"/>";
        many += "</serv>";
    }
    table = {};
    g_streamInfoTable = &table;
    ASSERT_EQ(ReadCardXml(kUnit, kSlot, false, kXmlStreamInfo, 0, many + "</streaminfo></read>"), 0);
    g_streamInfoTable = nullptr;
    EXPECT_EQ(table.serviceCount, 128u);
    // Looks at the last entry, where a count that ran too far would reach behind the table.
    EXPECT_EQ(table.services[127].audioCount, 16);
    EXPECT_EQ(table.services[127].subtitleCount, 16);
}

TEST_F(CardXmlTest, QualityDecoderInfoCamAndHardware) {
    Card(kUnit, kSlot).cardType = 0xCC;
    ExtendedCardRecord& ext = Extended(kUnit, kSlot);
    ext.header[ExtSearchModeByte(1)] = 0x10; // input 2 DVB-T
    uint8_t* status = g_project.unitStatus[kUnit].bytes;
    ReadCardXml(kUnit, kSlot, false, kXmlInputQuality, 1,
                "<read><input_quality num=\"2\"><status>3</status><s_n>12.34</s_n><ber>1.5E-05</ber>"
                "<level>55</level><per>7</per><mod>64QAM</mod><transmission>8K</transmission>"
                "<guard_iv>1/8</guard_iv><up_time>12345678901234567890</up_time></input_quality></read>");
    EXPECT_EQ(g_signalQuality.status, 3);
    // The ratio is kept in tenths and the rest is dropped: 12.34 gives 123.
    EXPECT_EQ(g_signalQuality.snr, 123);
    EXPECT_DOUBLE_EQ(g_signalQuality.ber, 1.5E-05);
    EXPECT_EQ(g_signalQuality.level, 55);
    // One byte packs the input's search mode, 0x10 from the record header, with codes for the
    // reception values: 0x10, 0xC0 and 3 make 0xD3. The header must therefore be set before the
    // reading.
    EXPECT_EQ(g_signalQuality.tuning, 0x10 | 3 << 6 | 3);
    // The field holds 15 characters, so the last five of the twenty digits are cut.
    EXPECT_STREQ(g_signalQuality.upTime, "123456789012345");
    EXPECT_EQ(status[StatusValidMark(kSlot, 1)], 1);
    // The quality record keeps the document's 3, while the unit's status byte for this input
    // receives 2.
    EXPECT_EQ(status[StatusByte(kSlot, 1)], 2);

    ReadCardXml(kUnit, kSlot, false, kXmlDecoderInfo, 3,
                "<read><decoder_info num=\"4\"><status>9</status></decoder_info></read>");
    EXPECT_EQ(status[DecoderStatusWord(kSlot, 3)], 9);
    EXPECT_EQ(status[DecoderStatusValid(kSlot, 3)], 1);
    // Dates and times missing from the document become question marks. Their place depends on
    // neither slot nor decoder, so a reading replaces what an earlier one stored for the unit.
    EXPECT_STREQ(reinterpret_cast<char*>(status + kDecoderActivationDate), "??.??.????");
    EXPECT_STREQ(reinterpret_cast<char*>(status + kDecoderActivationTime), "??:??");

    Decoder(ext, 0).sid = 100;
    Decoder(ext, 1).sid = 200;
    // The bit 0x10 is set beforehand and must survive: the reading adds 0x40 and 0x20 and does not
    // replace the whole value.
    g_camState[1].flags() = 0x10;
    // The document's cam number 2 fills entry 1, although the index passed is 0. The two sids are
    // those given to decoders 1 and 2 above.
    ReadCardXml(kUnit, kSlot, false, kXmlCamInfo, 0,
                "<read><cam_info><status><cam num=\"2\"><module_name>Module &amp; Co</module_name>"
                "<installed>1</installed><status>running</status>"
                "<service sid=\"100\"><errors flag=\"0\"/></service>"
                "<service sid=\"200\"><errors flag=\"3\"/></service></cam></status></cam_info></read>");
    EXPECT_EQ(g_camState[1].flags(), 0x40 | 0x20 | 0x10);
    EXPECT_STREQ(g_camState[1].moduleName(), "Module & Co");

    ReadCardXml(kUnit, kSlot, false, kXmlHardwareInfo, 0,
                "<read><hardware_info><tuner_type>dvb_ct2</tuner_type><ci_interface>yes</ci_interface>"
                "<decoder>h61_ac3</decoder></hardware_info></read>");
    EXPECT_EQ(g_decoderHardwareInfo.tunerKind, 5);
    // Two bits are set here, 0x80 and 0x20, from a document that names a CI interface and an AC-3
    // decoder.
    EXPECT_EQ(g_decoderHardwareInfo.features, 0xA0);
}

} // namespace
