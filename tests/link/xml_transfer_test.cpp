// Card documents over bus command 0x05: frames checked byte by byte against a
// scripted card, then whole transfers against the simulated decoder card.
#include "link/xml_transfer.h"

#include "link/card_xml.h"
#include "link/decoder_hardware_check.h"
#include "project/card_hardware_check.h"
#include "project/decoder_record.h"
#include "tests/link/link_fixture.h"
#include "tests/link/xml_card_fixture.h"
#include "tests/support/message_boxes.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QFile>
#include <cstring>

using link_test::Answer;
using link_test::Bytes;
using link_test::LinkTest;
using link_test::PtyDevice;
using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

constexpr uint8_t kAddress = 7;
constexpr int kSlot = 2; // on the wire 3

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The data of an answer: the slot, the text, the CRC as given.
Bytes CardFrame(const std::string& text, uint32_t crc) {
    // The slot counts from 1 on the wire, and the CRC follows the text with its highest byte
    // first. It is not computed here, so a test can hand in a wrong one.
    Bytes d{kSlot + 1};
    d.insert(d.end(), text.begin(), text.end());
    for (int shift = 24; shift >= 0; shift -= 8)
        d.push_back(uint8_t(crc >> shift));
    return d;
}

// The request's data bytes (after the header checksum, without the data checksum).
Bytes Data(const Bytes& request) {
    // Six bytes come before the data: two lead bytes, LEN, address, command and the header
    // checksum. The request must therefore have at least seven bytes.
    return Bytes(request.begin() + 6, request.end() - 1);
}

// Puts a card of type 0xCB behind a known bus address, so that the frames can be predicted to the
// byte.
class XmlTransferTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        Header().busAddress[0] = kAddress;
        Card(0, kSlot).cardType = 0xCB;
    }
};

const std::string kHardwareRequest = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
                                     "<read>\n<hardware_info>\n</hardware_info>\n</read>\n";

TEST_F(XmlTransferTest, ReadFramesWorkedOutByHand) {
    // CRC-32 values of the pieces, computed apart from the program.
    const std::string first = "<read><hardware_info><ci_interface>yes</ci_interface>";
    const std::string second = "<decoder>h61_ac3</decoder></hardware_info></read>";
    // The scripted card tells the two requests apart by LEN. A poll carries one flag byte and four
    // CRC bytes, so its LEN is 5 + 5 = 10, while the opening request has 113. The opening request
    // already brings the first piece; the poll fetches the second.
    PtyDevice device([&](const Bytes& r) {
        return Answer(kAddress, 0x05, 0,
                      r[2] == 10 ? CardFrame(second, 0x27EA598B) : CardFrame(first, 0x4F4E1887));
    });
    UseDevice(device);
    ASSERT_EQ(bus::TransferXmlDocument(0, kSlot, false, bus::kXmlHardwareInfo, 1), 0);
    EXPECT_EQ(g_decoderHardwareInfo.features, 0xA0);

    const auto requests = device.Requests();
    // No third request follows, because the second piece brings the closing "</read>".
    ASSERT_EQ(requests.size(), 2u);
    // 104 bytes of text in one frame: LEN = L + 5 = 113.
    ASSERT_EQ(kHardwareRequest.size(), 104u);
    // Here L counts the text and its CRC, 104 + 4 = 108, without the slot byte.
    EXPECT_EQ(Bytes(requests[0].begin(), requests[0].begin() + 5), (Bytes{0x55, 0xAA, 113, kAddress, 0x05}));
    Bytes expected{kSlot + 1};
    const Bytes text = Text(kHardwareRequest);
    expected.insert(expected.end(), text.begin(), text.end());
    expected.insert(expected.end(), {0x9A, 0x59, 0xDD, 0x0A});
    EXPECT_EQ(Data(requests[0]), expected);
    // The poll: flag 0 and its CRC.
    EXPECT_EQ(Data(requests[1]), (Bytes{kSlot + 1, 0x00, 0xD2, 0x02, 0xEF, 0x8D}));
    // The slot and CRC of each answer are stripped before the pieces are joined.
    EXPECT_EQ(std::string(bus::XmlTransferBuffer(), size_t(bus::XmlTransferLength())), first + second);
}

TEST_F(XmlTransferTest, WrongCrcRepeatsThePieceWithFlagOne) {
    const std::string first = "<read><hardware_info><ci_interface>yes</ci_interface>";
    const std::string second = "<decoder>h61_ac3</decoder></hardware_info></read>";
    int polls = 0;
    PtyDevice device([&](const Bytes& r) {
        if (r[2] != 10) return Answer(kAddress, 0x05, 0, CardFrame(first, 0x4F4E1887));
        // The first poll gets a checksum that is one too high, the next one the right value with
        // the same text.
        return Answer(kAddress, 0x05, 0, CardFrame(second, polls++ == 0 ? 0x27EA598C : 0x27EA598B));
    });
    UseDevice(device);
    ScriptedMessageBoxes boxes;
    boxes.Expect("Retry function?", platform::IDYES, "CRC-Error!");
    ASSERT_EQ(bus::TransferXmlDocument(0, kSlot, false, bus::kXmlHardwareInfo, 1), 0);
    const auto requests = device.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Flag 1 asks for the last piece again where flag 0 asks for the next; the four bytes after it
    // are the CRC-32 of a single byte 0x01.
    EXPECT_EQ(Data(requests[2]), (Bytes{kSlot + 1, 0x01, 0xA5, 0x05, 0xDF, 0x1B}));
    // The damaged copy must not reach the buffer, or the length would count the second piece
    // twice.
    EXPECT_EQ(bus::XmlTransferLength(), int(first.size() + second.size()));
}

TEST_F(XmlTransferTest, AcknowledgementInAReadIsAnInvalidAnswer) {
    // A single zero byte with a correct CRC is how the card confirms a frame while a document is
    // being sent. In a read it passes the CRC check but is no document text, so the transfer ends
    // with result 1 and no retry is offered.
    PtyDevice device(
        [](const Bytes&) { return Answer(kAddress, 0x05, 0, CardFrame(std::string(1, '\0'), 0xD202EF8D)); });
    UseDevice(device);
    ScriptedMessageBoxes boxes;
    boxes.Expect("The received configuration table is invalid?", platform::IDOK, "Communication error!");
    EXPECT_EQ(bus::TransferXmlDocument(0, kSlot, false, bus::kXmlHardwareInfo, 1), 1);
}

TEST_F(XmlTransferTest, ShortAnswerFrameIsDamaged) {
    // Three data bytes cannot hold the slot and a four-byte CRC. Such a frame takes the same path
    // as a wrong checksum, with the same question to the user.
    PtyDevice device([](const Bytes&) { return Answer(kAddress, 0x05, 0, {kSlot + 1, 0x00, 0x00}); });
    UseDevice(device);
    ScriptedMessageBoxes boxes;
    boxes.Expect("Retry function?", platform::IDNO, "CRC-Error!");
    EXPECT_EQ(bus::TransferXmlDocument(0, kSlot, true, bus::kXmlHardwareInfo, 1), 1);
}

// A test file goes out as stored, in pieces of at most 128 bytes.
TEST_F(XmlTransferTest, TestFileFramesAndChoice) {
    // Confirms every frame, so the number of requests equals the number of pieces sent.
    PtyDevice device(
        [](const Bytes&) { return Answer(kAddress, 0x05, 0, CardFrame(std::string(1, '\0'), 0xD202EF8D)); });
    UseDevice(device);
    const QString path = programDir_.path() + "/test.xml";
    QString offered;
    // The chooser receives the proposed path by reference and overwrites it with the choice. The
    // first proposal is kept, to be compared after the loop.
    bus::SetXmlTestFileChooser([&](QString& p) {
        if (offered.isEmpty()) offered = p;
        p = path;
        return true;
    });
    for (int size : {128, 129}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, 'x');
        bytes[0] = '\xE4'; // no conversion, no escaping
        bytes[1] = '&';
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The device goes on counting through both rounds, so the frames of this round start at
        // this index.
        const int before = device.RequestCount();
        ASSERT_EQ(bus::TransferXmlDocument(0, kSlot, true, bus::kXmlTestFile, 1), 0);
        const auto requests = device.Requests();
        // 128 bytes just fill one frame; the 129th needs a second one.
        ASSERT_EQ(int(requests.size()) - before, size == 128 ? 1 : 2);
        const Bytes frame = Data(requests[size_t(before)]);
        EXPECT_EQ(requests[size_t(before)][2], 128 + 4 + 5);
        EXPECT_EQ(frame.size(), 1u + 128 + 4);
        EXPECT_EQ(frame[1], 0xE4);
        EXPECT_EQ(frame[2], '&');
        if (size == 129) {
            // The last piece holds a single byte: slot, one byte of text and four bytes of CRC.
            EXPECT_EQ(Data(requests.back()).size(), 1u + 1 + 4);
        }
    }
    EXPECT_EQ(offered, programDir_.path() + "/*.xml");
    EXPECT_EQ(bus::XmlTestFilePath(), path);

    // Declining the choice gives 255, which callers can tell from the 1 of a file that cannot be
    // opened.
    bus::SetXmlTestFileChooser([](QString&) { return false; });
    EXPECT_EQ(bus::TransferXmlDocument(0, kSlot, true, bus::kXmlTestFile, 1), 255);
    bus::SetXmlTestFileChooser([&](QString& p) {
        p = path + ".missing";
        return true;
    });
    ScriptedMessageBoxes boxes;
    boxes.Expect("Projektdatei kann nicht ge\u00f6ffnet werden!\n\n\"" + path + ".missing\"", platform::IDOK,
                 "Dateifehler!");
    EXPECT_EQ(bus::TransferXmlDocument(0, kSlot, true, bus::kXmlTestFile, 1), 1);
    // The choosers hold references to local variables of this test, so none may stay installed
    // after it ends.
    bus::SetXmlTestFileChooser(nullptr);
}

// Against the simulated decoder card.
class XmlCardSimTest : public LinkTest {
protected:
    // The simulator's description has to agree with the records: unit 7 is kAddress, and the card
    // line must name card 3, which is kSlot counted from 1, with type 0xCB.
    void Start(const QString& cardLine) {
        UseSimulator(sim_, "unit 7 model=0x6005\n" + cardLine + "\n");
        Header().busAddress[0] = kAddress;
        xml_fixture::FillDecoderCard(0, kSlot, 0xCB);
    }
    // Valid only after Start, with a base unit at kAddress and an XML card in the slot; the
    // pointers are followed without a check.
    headend_sim::XmlCard& SimCard() {
        headend_sim::XmlCard* card = nullptr;
        sim_.Edit([&](headend_sim::Simulator& s) {
            auto* unit = dynamic_cast<headend_sim::BaseUnit*>(s.bus().At(kAddress));
            card = unit->cards[kSlot].xml.get();
        });
        return *card;
    }
    headend_sim::PtySimulator sim_;
};

TEST_F(XmlCardSimTest, ProgrammedSectionsReadBackTheSameRecords) {
    Start("card 3 type=0xCB sw=0x21");
    ExtendedCardRecord& ext = Extended(0, kSlot);
    // Twelve documents go out before anything is cleared, so the simulated card holds the full set
    // for the reads below.
    for (int section : {bus::kXmlModulator, bus::kXmlInput, bus::kXmlDecoder})
        for (int n = 1; n <= 4; ++n)
            ASSERT_EQ(bus::TransferXmlDocument(0, kSlot, true, section, n), 0) << section << " " << n;
    EXPECT_EQ(SimCard().Sections().count("decoder 4"), 1u);
    EXPECT_GT(SimCard().Sections().at("decoder 1").size(), 1000); // many frames each

    const DecoderBlock first = Decoder(ext, 0);
    const DecoderBlock third = Decoder(ext, 2);
    const ModulatorBlock modulator = Modulator(ext, 0);
    const CardRecord card = Card(0, kSlot);
    // The records are wiped after the copies are taken, so equal values afterwards can only have
    // come from the card. The first call covers two neighbouring blocks, decoders 1 and 2.
    std::memset(&Decoder(ext, 0), 0, 2 * sizeof(DecoderBlock));
    std::memset(&Decoder(ext, 2), 0, sizeof(DecoderBlock));
    std::memset(&Modulator(ext, 0), 0, sizeof(ModulatorBlock));
    // The 21 bytes are the whole name field of channel A.
    std::memset(Card(0, kSlot).programNameA, 0, 21);
    // The modulator first: its "switched" completes the decoder's "dual".
    ASSERT_EQ(bus::TransferXmlDocument(0, kSlot, false, bus::kXmlModulator, 1), 0);
    ASSERT_EQ(bus::TransferXmlDocument(0, kSlot, false, bus::kXmlInput, 1), 0);
    ASSERT_EQ(bus::TransferXmlDocument(0, kSlot, false, bus::kXmlDecoder, 1), 0);
    ASSERT_EQ(bus::TransferXmlDocument(0, kSlot, false, bus::kXmlDecoder, 3), 0);
    EXPECT_EQ(std::memcmp(&Decoder(ext, 0), &first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(&Decoder(ext, 2), &third, sizeof third), 0);
    EXPECT_EQ(std::memcmp(&Modulator(ext, 0), &modulator, sizeof modulator), 0);
    // Comparing the whole card record also shows that the reads changed nothing outside their own
    // sections.
    EXPECT_EQ(std::memcmp(&Card(0, kSlot), &card, sizeof card), 0);
}

TEST_F(XmlCardSimTest, WrongCrcInTheSendPhaseStartsAgain) {
    Start("card 3 type=0xCB badcrc=1");
    ScriptedMessageBoxes boxes;
    boxes.Expect("Retry function?", platform::IDYES, "CRC-Error!");
    ASSERT_EQ(bus::TransferXmlDocument(0, kSlot, true, bus::kXmlDecoder, 1), 0);
    boxes.Verify();
    // The first frame's acknowledgement was damaged; the whole document went again.
    EXPECT_EQ(SimCard().DocumentsReceived(), 1);
    EXPECT_EQ(SimCard().Sections().count("decoder 1"), 1u);

    // A negative count damages every answer from here on, so only the user's No ends the exchange.
    SimCard().faults.badCrcCount = -1;
    boxes.Expect("Retry function?", platform::IDNO, "CRC-Error!");
    EXPECT_EQ(bus::TransferXmlDocument(0, kSlot, false, bus::kXmlDecoder, 1), 1);
}

TEST_F(XmlCardSimTest, BusyCardIsAskedAgain) {
    Start("card 3 type=0xCB busy=2");
    ScriptedMessageBoxes boxes;
    // The card is busy twice, so two questions are answered with Yes and the third attempt
    // succeeds.
    boxes.Expect("Retry function?", platform::IDYES, "Card answer != 0x00");
    boxes.Expect("Retry function?", platform::IDYES, "Card answer != 0x00");
    ASSERT_EQ(bus::TransferXmlDocument(0, kSlot, true, bus::kXmlInput, 2), 0);
    boxes.Verify();
    EXPECT_EQ(SimCard().Sections().count("input 2"), 1u);

    SimCard().faults.busyCount = -1;
    boxes.Expect("Retry function?", platform::IDNO, "Card answer != 0x00");
    EXPECT_EQ(bus::TransferXmlDocument(0, kSlot, true, bus::kXmlInput, 2), 1);
}

TEST_F(XmlCardSimTest, DocumentThatNeverClosesEndsTheRead) {
    Start("card 3 type=0xCB unclosed");
    ScriptedMessageBoxes boxes;
    boxes.Expect("The received configuration table is invalid?", platform::IDOK, "Communication error!");
    EXPECT_EQ(bus::TransferXmlDocument(0, kSlot, false, bus::kXmlDecoder, 1), 1);
    // The full buffer is what stops a document without an end; the length may reach the capacity
    // but not pass it.
    EXPECT_LE(bus::XmlTransferLength(), bus::kXmlTransferCapacity);
    // With 128 bytes in each piece the buffer is full after capacity / 128 pieces, and the first
    // of them comes without a poll.
    EXPECT_LE(SimCard().PollsReceived(), bus::kXmlTransferCapacity / 128);
}

TEST_F(XmlCardSimTest, DecoderHardwareCheck) {
    Start("card 3 type=0xCB sw=0x20 noac3");
    g_project.unitIdent[0].cards[kSlot].cardVersion = 0x20;
    uint8_t& options = Extended(0, kSlot).header[kHardwareOptionsByte];
    options = 0x20;                                           // the project asks for AC-3
    EXPECT_EQ(bus::CheckDecoderHardware(0, kSlot, false), 0); // reading: taken from the card
    // With the last argument false, the card's answer replaces the wish stored in the project:
    // 0x20 goes and 0x80 takes its place.
    EXPECT_EQ(options, 0x80);

    // The call before overwrote the option, so the wish for AC-3 is set again. With true it is
    // compared with the card, and the missing feature gives a message and result 2.
    options = 0x20;
    ScriptedMessageBoxes boxes;
    boxes.Expect("The Decoding of AC-3 sounds (Dolby Digital)\nis not supported by this hardware version!",
                 platform::IDOK, "1. Base-unit - 3. Plug-In Card");
    EXPECT_EQ(bus::CheckDecoderHardware(0, kSlot, true), 2);
    boxes.Verify();

    // Older firmware and other types are not asked.
    g_project.unitIdent[0].cards[kSlot].cardVersion = 0x19;
    // A silent unit makes any request fail, so result 0 shows that the bus was not used. The
    // version 0x19 set above is just below the 0x20 that was asked.
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().At(kAddress)->faults.silent = true; });
    EXPECT_EQ(bus::CheckDecoderHardware(0, kSlot, true), 0);
    // The version is raised again so that the card type alone decides the last check.
    g_project.unitIdent[0].cards[kSlot].cardVersion = 0x20;
    Card(0, kSlot).cardType = 0xC6;
    EXPECT_EQ(bus::CheckDecoderHardware(0, kSlot, true), 0);
}

} // namespace
