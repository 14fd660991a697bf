// The simulated decoder card from the device's side: frames in, frames out.
#include "tools/headend-sim/description.h"
#include "tools/headend-sim/xml_card.h"

#include <gtest/gtest.h>

using namespace headend_sim;

namespace {

// Appends the CRC-32 of the text high byte first: a single 0 byte becomes 00 D2 02 EF 8D.
QByteArray Frame(const QByteArray& text) {
    QByteArray f = text;
    const uint32_t crc = XmlCard::Crc32(text);
    for (int shift = 24; shift >= 0; shift -= 8)
        f += char(crc >> shift);
    return f;
}

// The text of an answer frame whose CRC is right; "bad" otherwise.
QByteArray TextOf(const QByteArray& frame) {
    const QByteArray text = frame.left(frame.size() - 4);
    return Frame(text) == frame ? text : QByteArray("bad");
}

// Built with an explicit length, because a 0 byte ends a C string and would leave the array empty.
const QByteArray kAck(1, '\0');

TEST(XmlCardTest, Crc32CheckValue) {
    EXPECT_EQ(XmlCard::Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Frame(QByteArray(1, '\0')), QByteArray::fromHex("00d202ef8d"));
}

TEST(XmlCardTest, KeepsWrittenSectionsAndAnswersReadsInPieces) {
    XmlCard card(0xCB);
    const QByteArray write =
        "<?xml version=\"1.0\"?>\n<write>\n<decoder num=\"2\">\n<sid>" + QByteArray(200, '7') +
        "</sid>\n<osd>\n<text>a</text>\n</osd>\n</decoder>\n<hardware_info>\n</hardware_info>\n"
        "</write>\n";
    // The 341 bytes go out in pieces of 128, 128 and 85, and each one must be acknowledged.
    for (qsizetype p = 0; p < write.size(); p += 128)
        EXPECT_EQ(TextOf(card.Handle(Frame(write.mid(p, 128)))), kAck);
    ASSERT_EQ(card.Sections().count("decoder 2"), 1u);
    EXPECT_TRUE(card.Sections().at("decoder 2").endsWith("</osd>\n</decoder>"));

    const QByteArray read =
        "<?xml version=\"1.0\"?>\n<read>\n<decoder num=\"2\">\n</decoder>\n<decoder num=\"3\">\n"
        "</decoder>\n<hardware_info>\n</hardware_info>\n</read>\n";
    // The request is exactly 128 bytes long, so this one frame carries all of it and the answer
    // starts at once.
    QByteArray answer = TextOf(card.Handle(Frame(read.left(128))));
    EXPECT_EQ(answer.size(), 128);
    // A 0 byte asks for the next piece and a 1 byte for the last one again, which is why only one
    // copy is added to the answer.
    const QByteArray second = TextOf(card.Handle(Frame(QByteArray(1, '\0'))));
    EXPECT_EQ(TextOf(card.Handle(Frame(QByteArray(1, '\1')))), second); // the same piece again
    answer += second;
    while (!answer.endsWith("</read>\n"))
        answer += TextOf(card.Handle(Frame(QByteArray(1, '\0'))));
    EXPECT_TRUE(answer.contains(card.Sections().at("decoder 2")));
    EXPECT_TRUE(answer.contains("<decoder num=\"3\">\n</decoder>"));
    EXPECT_TRUE(answer.contains("<tuner_type>dvb_s2</tuner_type>\n<ci_interface>yes</ci_interface>\n"
                                "<decoder>h61_ac3</decoder>"));
    // The three-piece write and the read count once each; the 0 and 1 bytes do not count.
    EXPECT_EQ(card.DocumentsReceived(), 2);
}

TEST(XmlCardTest, Faults) {
    XmlCard card(0xCC);
    EXPECT_EQ(TextOf(card.Handle(QByteArray("<a>") + QByteArray(4, '\0'))),
              QByteArray(1, '\1')); // damaged request

    // Each count covers a single answer here: the repeated request gets past the busy byte 2, and
    // after the damaged frame a 1 byte fetches the same answer intact.
    card.faults.busyCount = 1;
    const QByteArray request = "<read>\n<hardware_info>\n</hardware_info>\n</read>\n";
    EXPECT_EQ(TextOf(card.Handle(Frame(request))), QByteArray(1, '\2'));
    card.faults.badCrcCount = 1;
    EXPECT_EQ(TextOf(card.Handle(Frame(request))), "bad");
    EXPECT_TRUE(TextOf(card.Handle(Frame(QByteArray(1, '\1')))).startsWith("<?xml"));

    card.faults.unclosed = true;
    // With 128 bytes in each of the 301 pieces this reaches 38528 bytes, well past the limit
    // tested.
    QByteArray answer = TextOf(card.Handle(Frame(request)));
    for (int i = 0; i < 300; ++i)
        answer += TextOf(card.Handle(Frame(QByteArray(1, '\0'))));
    EXPECT_GT(answer.size(), 32000);
    EXPECT_FALSE(answer.contains("</read>"));
}

TEST(XmlCardTest, DescriptionSwitchesFaultsPerCard) {
    QString error;
    auto d = ParseDescription(
        "unit 1 model=0x6005\n card 1 type=0xCB badcrc=3 busy unclosed noac3\n card 2 type=0xC6", &error);
    ASSERT_TRUE(d) << error.toStdString();
    auto& unit = dynamic_cast<BaseUnit&>(*d->devices[0]);
    ASSERT_TRUE(unit.cards[0].xml);
    // A fault with a number keeps it, a bare word gives -1, and card 2, which names none, stays at
    // 0.
    EXPECT_EQ(unit.cards[0].xml->faults.badCrcCount, 3);
    EXPECT_EQ(unit.cards[0].xml->faults.busyCount, -1);
    EXPECT_TRUE(unit.cards[0].xml->faults.unclosed);
    EXPECT_FALSE(unit.cards[0].xml->ac3);
    EXPECT_EQ(unit.cards[1].xml->faults.busyCount, 0);
    EXPECT_FALSE(ParseDescription("unit 1 model=0x6005\n card 1 type=0x81 badcrc", &error));
    EXPECT_TRUE(error.contains("line 2")) << error.toStdString();
}

} // namespace
