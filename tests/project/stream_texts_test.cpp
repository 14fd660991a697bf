#include "project/stream_texts.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <iconv.h>
#include <string>

using namespace project;

TEST(StreamEntry, Lines) {
    const struct {
        uint16_t type, pid;
        int remap;
        uint16_t newPid;
        int rate;
        float mbps;
        uint16_t caId;
        const char* language;
        const char* line;
    } cases[] = {
        {2, 0x0100, 0, 0, 0, 0, 0, "deu", "(0x0100) - Video MPEG-2 (deu)"},
        {3, 0x1FFF, 1, 0x0101, 0, 0, 0, "eng", "(0x1FFF ==> 0x0101) - Audio MPEG-2 (eng)"},
        {6, 0x0abc, 0, 0, 1, 1.5f, 0, nullptr, "(0x0ABC - 1.500 Mbps) - Private PES data"},
        {27, 0x0200, 1, 0x0300, 1, 2.25f, 0, "", "(0x0200 ==> 0x0300 - 2.250 Mbps) - ITU-T Rec. H.264"},
        {258, 0x0500, 0, 0, 0, 0, 0x0B00, nullptr, "(0x0500) - ECM (CAS_ID 0x0B00)"},
        {4, 0x0100, 0, 0, 0, 0, 0, "mlg", "(0x0100) - Audio MPEG-2 (multilingual)"},
        {4, 0x0100, 0, 0, 0, 0, 0, "deux", "(0x0100) - Audio MPEG-2 (deu)"},
        {243, 0x0100, 1, 0x0200, 1, 5.0f, 0, "deu", "Service not running"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromLatin1(c.line),
                  FormatStreamEntry(c.type, c.pid, c.remap, c.newPid, c.rate, c.mbps, c.caId, c.language));
}

TEST(StreamEntry, TypeTexts) {
    const struct {
        uint16_t type;
        const char* text;
    } cases[] = {
        {0, "Unknown type"},
        {1, "Video MPEG-2"},
        {5, "Private section"},
        {7, "ISO/IEC 13522 MHEG"},
        {8, "ITU-T Rec. H.222.0"},
        {9, "ITU-T Rec. H.222.1"},
        {10, "ISO/IEC 13818-6 type A"},
        {13, "ISO/IEC 13818-6 type D"},
        {14, "ITU-T Rec. H.222.0"},
        {15, "ISO/IEC 13818-7"},
        {16, "ISO/IEC 14496-2"},
        {17, "ISO/IEC 14496-3"},
        {19, "ISO/IEC 14496-1"},
        {20, "ISO/IEC 13818-6"},
        {21, "Metadata (PES-packets)"},
        {22, "Metadata (sections)"},
        {25, "Metadata (ISO/IEC 13818-6)"},
        {26, "ITU-T Rec. H.264"},
        {28, "ITU-T Rec. H.222.0"},
        {126, "ITU-T Rec. H.222.0"},
        {127, "IPMP stream"},
        {128, "User private"},
        {240, "DVB AC-3"},
        {241, "Teletext"},
        {242, "DVB subtitles"},
        {244, "User private"},
        {255, "User private"},
        {256, "PMT"},
        {257, "PCR"},
        {259, "Unknown type"},
        {0xFFFF, "Unknown type"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QStringLiteral("(0x0010) - ") + QString::fromLatin1(c.text),
                  FormatStreamEntry(c.type, 0x10, 0, 0, 0, 0, 0, nullptr))
            << c.type;
}

namespace {
std::string Converted(std::string bytes) {
    ConvertCyrillicText(bytes.data(), int(bytes.size()));
    return bytes;
}
} // namespace

TEST(CyrillicText, RealWords) {
    // "TV Мир 1" and "Ёлка" in ISO 8859-5
    const std::string mir = Converted("TV \xBC\xD8\xE0 1");
    EXPECT_EQ("TV \xCC\xE8\xF0 1", mir);
    EXPECT_EQ(QString::fromUtf8("TV Мир 1"), platform::FromCodePage(platform::CodePage::Cp1251, mir.c_str()));
    EXPECT_EQ("\xA8\xEB\xEA\xE0", Converted("\xA1\xDB\xDA\xD0"));
    EXPECT_EQ(QString::fromUtf8("№ЎЇЄ"),
              platform::FromCodePage(platform::CodePage::Cp1251, Converted("\xF0\xAE\xA7\xA4").c_str()));
}

TEST(CyrillicText, WhenToConvert) {
    EXPECT_EQ(std::string("\xC0\x41"), Converted("\xC0\x41"));         // one of two: not more than half
    EXPECT_EQ(std::string("\xD0\xD1\x41"), Converted("\xC0\xC1\x41")); // two of three
    EXPECT_EQ(std::string("Caf\xE9 du Monde"), Converted("Caf\xE9 du Monde")); // a Latin accent stays
    EXPECT_EQ(std::string("\xE9\x41\xE9\x41"), Converted("\xE9\x41\xE9\x41"));
    EXPECT_EQ(std::string("\xA0\xA0\xA0\xA0"), Converted("\xA0\xA0\xA0\xA0")); // 0xA0 does not count
    // A long Latin text with one three-letter word is converted as a whole.
    EXPECT_EQ(std::string("Kanal \xCC\xE8\xF0 \x80 extra text here"),
              Converted("Kanal \xBC\xD8\xE0 \x80 extra text here"));
}

// Every byte from 0xA1 as the system's converter turns ISO 8859-5 into
// Windows-1251.
TEST(CyrillicText, WholeTableAgreesWithIconv) {
    iconv_t cd = iconv_open("CP1251", "ISO-8859-5");
    ASSERT_NE(cd, iconv_t(-1));
    for (int b = 0xA1; b <= 0xFF; ++b) {
        char in[1] = {char(b)};
        char out[4] = {};
        char* inp = in;
        char* outp = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(size_t(-1), iconv(cd, &inp, &inLeft, &outp, &outLeft)) << b;
        const std::string three(3, char(b));
        EXPECT_EQ(std::string(3, out[0]), Converted(three)) << std::hex << b;
    }
    iconv_close(cd);
}

namespace {
// A file with the given bytes, opened for reading.
class FileTest : public ::testing::Test {
protected:
    void Open(const QByteArray& bytes) {
        file.close();
        file.setFileName(dir.filePath("data.cfg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    }
    QTemporaryDir dir;
    QFile file;
};
} // namespace

TEST_F(FileTest, ReadTextLine) {
    Open("abc\r\nlone lf\nlone cr\r\r\n\r\n\xE4\xF6\xFC\r\ntab\t\n\x01\x02\x03\nlast");
    char line[64];
    // At most two control characters go; bytes from 0x80 are characters.
    const char* expected[] = {"abc", "lone lf", "lone cr\r", "", "\xE4\xF6\xFC", "tab", "\x01\x02", "last"};
    for (const char* e : expected) {
        ASSERT_EQ(0, ReadTextLine(line, sizeof line, file)) << e;
        EXPECT_STREQ(e, line);
    }
    EXPECT_EQ(2, ReadTextLine(line, sizeof line, file));
}

TEST_F(FileTest, ReadTextLineSplitsLongLines) {
    Open("abcdefgh\r\n");
    char line[5];
    ASSERT_EQ(0, ReadTextLine(line, sizeof line, file));
    EXPECT_STREQ("abcd", line);
    ASSERT_EQ(0, ReadTextLine(line, sizeof line, file));
    EXPECT_STREQ("efgh", line);
    ASSERT_EQ(0, ReadTextLine(line, sizeof line, file));
    EXPECT_STREQ("", line);
    EXPECT_EQ(2, ReadTextLine(line, sizeof line, file));
}

TEST_F(FileTest, SeekSectionFindsTagFromThePosition) {
    Open("head[TV_Norm]\r\nPAL\r\n[RF-Channels]\r\nK 2\r\n");
    ASSERT_EQ(1, SeekSection(file, "[RF-Channels]", 0, 1));
    EXPECT_EQ(35, file.pos());
    EXPECT_EQ(QByteArray("K 2"), file.read(3));

    // Only forward: a tag before the position is not found, the position stays.
    file.seek(30);
    EXPECT_EQ(0, SeekSection(file, "[TV_Norm]", 0, 0));
    EXPECT_EQ(30, file.pos());
    EXPECT_EQ(0, SeekSection(file, "[Kartentypen]", 0, 1));
    EXPECT_EQ(30, file.pos());

    file.seek(0);
    ASSERT_EQ(1, SeekSection(file, "[TV_Norm]", 0, 0));
    EXPECT_EQ(13, file.pos());

    // A tag that ends exactly at the end of the file.
    Open("xx[END]");
    ASSERT_EQ(1, SeekSection(file, "[END]", 0, 0));
    EXPECT_EQ(7, file.pos());
}

TEST_F(FileTest, SeekSectionFindsTagsAcrossLargeFiles) {
    // Far behind the start and straddling the search's reading blocks.
    for (int filler : {64 * 1024 - 3, 150000}) {
        QByteArray bytes(filler, 'x');
        bytes += "[KXP_Header]\r\n1";
        Open(bytes);
        ASSERT_EQ(1, SeekSection(file, "[KXP_Header]", 0, 1)) << filler;
        EXPECT_EQ(bytes.size() - 1, file.pos()) << filler;
    }
}

TEST_F(FileTest, SeekSectionPrefersASecondCopyWithData) {
    // Second copy followed by data: taken, 2 bytes behind it.
    static const char kWithData[] = "[LCN-Mode]\r\n\x00\r\n[LCN-Mode]\r\n\x03\r\n[LCN-Tab]\r\n";
    const QByteArray withData(kWithData, sizeof kWithData - 1);
    Open(withData);
    ASSERT_EQ(1, SeekSection(file, "[LCN-Mode]", 1, 1));
    EXPECT_EQ(27, file.pos());
    EXPECT_EQ(QByteArray("\x03"), file.read(1));

    // Second copy directly followed by the next section (fifth byte '['): the
    // first one counts.
    Open("[LCN-Mode]\r\n\x05\r\n[LCN-Mode]\r\n\r\n[LCN-Tab]");
    ASSERT_EQ(1, SeekSection(file, "[LCN-Mode]", 1, 1));
    EXPECT_EQ(12, file.pos());

    // Without the flag the first copy is taken.
    Open(withData);
    ASSERT_EQ(1, SeekSection(file, "[LCN-Mode]", 0, 1));
    EXPECT_EQ(12, file.pos());

    // A second copy more than 1000 bytes on is not looked at.
    Open("[S]\r\n" + QByteArray(1001, 'x') + "[S]\r\nDATA\r\n");
    ASSERT_EQ(1, SeekSection(file, "[S]", 1, 1));
    EXPECT_EQ(5, file.pos());
    // ... one at e + 1000 is.
    Open("[S]\r\n" + QByteArray(1000, 'x') + "[S]\r\nDATA\r\n");
    ASSERT_EQ(1, SeekSection(file, "[S]", 1, 1));
    EXPECT_EQ(5 + 1000 + 3 + 2, file.pos());
}
