// The audio/video encoder card dialog on both of its codes, opened from the
// unit overview's rows and run against the simulated cards over a
// pseudo-terminal. The bytes the cards store are worked out by hand from the
// card's image and item tables.
#include "tests/unit/unit_fixture.h"

#include "tests/support/card_sheet_driving.h"
#include "tests/support/dialog_controls.h"
#include "tests/support/modal_dialogs.h"

#include "cards/digital/karte_av_qam_dlg.h"
#include "project/card_record_fields.h"
#include "project/output_streams.h"
#include "project/project_state.h"
#include "project/router_record.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

using namespace project;

namespace unit_test {
namespace {

// Slot indexes 2 and 3: the encoder of each code.
const char kUnitWithEncoders[] = "unit 1 model=0x6005\n"
                                 "  card 3 type=0x6E hw=1 sw=14\n"
                                 "  card 4 type=0x6F hw=1 sw=14\n";

using testing_support::Click;
using testing_support::Control;
// What a user does: choose an entry of a drop-down list.
void Pick(QDialog& dialog, const char* id, const char* text) {
    // The qualifier is needed: this function hides the helper of the same name, which takes the
    // combo box itself instead of a dialog and an id.
    testing_support::Pick(Control<QComboBox>(dialog, id), QString::fromLatin1(text));
}
void Type(QDialog& dialog, const char* id, const char* text) {
    // setText replaces the whole text and skips any validator, so a test can enter values that
    // typing might not allow. It emits textChanged but not textEdited.
    Control<QLineEdit>(dialog, id)->setText(QString::fromLatin1(text));
}
QString Text(QDialog& dialog, const char* id) {
    // Tries the line edit, then the combo box, and falls back to the label, so a test can read a
    // control by its id without naming its class. findChild gives null when the id belongs to
    // another class.
    if (auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(id))) return edit->text();
    if (auto* combo = dialog.findChild<QComboBox*>(QString::fromLatin1(id))) return combo->currentText();
    return Control<QLabel>(dialog, id)->text();
}

void Render(QDialog& dialog, const QString& name) {
    testing_support::RenderPicture(&dialog, name);
}

// Takes ints so that values above 127 need no cast in the lists. Appending byte by byte keeps
// zeros, which a conversion from a C string would stop at.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b += char(v);
    return b;
}

// The slot counts from 0, while the head-end text and the window titles count from 1: slot 2 is
// "card 3" and opens as "3. Plug-in card".
struct Code {
    uint8_t type;
    int slot;
};
// The tests pick a code by its place here: kCodes[0] is the QAM encoder, kCodes[1] the COFDM one.
// Changing the order would change what the single-code tests check.
const Code kCodes[] = {{0x6E, 2}, {0x6F, 3}};

// Starts from one simulated unit with both encoders and a project planned to match. A test
// registers a dialog script, calls Details to run it, then compares the project records with what
// Stored reports from the simulated card.
class EncoderDialogTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QString::fromLatin1(kUnitWithEncoders));
        PlanUnits(1, kUnitTypeQ8);
        for (const Code& c : kCodes)
            Plan(c);
        // Comes after the planning, because Details relies on the rows showing the planned cards
        // with their buttons enabled.
        Window().ShowUnit();
    }
    void TearDown() override {
        // The number base is a global that outlives the dialog, and some tests leave it on
        // hexadecimal. Without the reset the next test would find "0012" where it expects "18".
        idFormatHex = 0;
        UnitOverviewTest::TearDown();
    }
    // The slot as the overview leaves it: type and output channel K 21 (474,0 MHz).
    static void Plan(const Code& c) {
        CardRecord& card = Card(0, c.slot);
        card.cardType = c.type;
        std::strcpy(card.outputChannel, "K 21");
        // The digits of 474,0 MHz with the low byte first: 0x40 then 0x47 reads as 4740 tenths of
        // a MHz.
        card.outputFrequencyA[0] = 0x40;
        card.outputFrequencyA[1] = 0x47;
    }
    // Returns a snapshot of the simulated card that can be examined after Edit has ended. The
    // plain copy still shares its tlv through the shared pointer, so that part is cloned as well.
    // The slot must hold a card with a tlv, since it is dereferenced.
    headend_sim::Card Stored(int slot) {
        headend_sim::Card card;
        sim_.Edit([&](headend_sim::Simulator& s) {
            card = s.bus().UnitAt(1)->cards[size_t(slot)];
            card.tlv = std::make_shared<headend_sim::TlvCard>(*card.tlv); // a copy, not the card
        });
        return card;
    }
    QByteArray Item(int slot, int tag, int key) { return Stored(slot).tlv->items.value(Bytes({tag, key})); }
    // The count of frames the bus has received so far. Taken before and after an action, an equal
    // count shows that nothing was sent.
    int Requests() {
        int n = 0;
        sim_.Edit([&](headend_sim::Simulator& s) { n = int(s.bus().Received().size()); });
        return n;
    }
    // Runs the whole dialog: the click comes back only once the script has closed it, so the
    // script must be registered first. The button is checked beforehand because click() on a
    // disabled button does nothing, and the script would then never run.
    void Details(int slot) {
        QPushButton* details = Window().RowControls(slot).details;
        ASSERT_TRUE(details->isEnabled());
        details->click();
    }
};

// Opens each encoder twice with nothing set. The first opening is cancelled and must leave both
// records byte for byte as they were; the second is closed with button 1 and must store the
// defaults that were on show.
TEST_F(EncoderDialogTest, NeverSetBlockShowsTheCardsDefaults) {
    for (const Code& c : kCodes) {
        SCOPED_TRACE(int(c.type));
        const CardRecord card = Card(0, c.slot);
        // The extended record is copied into a vector, since Extended gives access to the live
        // bytes and comparing those with themselves would prove nothing.
        const std::vector<uint8_t> extended(Extended(0, c.slot).bytes(),
                                            Extended(0, c.slot).bytes() + sizeof(ExtendedCardRecord));
        testing_support::ModalDialogs script;
        script.Expect(QStringLiteral("dialog279"), [&](QDialog* dialog) {
            QDialog& d = *dialog;
            EXPECT_EQ(d.objectName(), "dialog279");
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Parameters of the %1. Plug-in card").arg(c.slot + 1));
            EXPECT_EQ(Text(d, "1134"), "HDMI");
            EXPECT_TRUE(Control<QComboBox>(d, "1138")->isHidden()) << "no audio level on HDMI";
            EXPECT_TRUE(Control<QLabel>(d, "2318")->isHidden());
            EXPECT_EQ(Text(d, "1135"), "5000 kbps");
            EXPECT_EQ(Text(d, "1136"), "128 kbps");
            EXPECT_EQ(Text(d, "1137"), "stereo");
            const char* ids[] = {"2322", "2321", "2319", "1883", "1884", "1885", "1886"};
            // In the order of the ids above. The first value depends on the slot, 18 for slot 2
            // and 19 for slot 3, so two encoders in one unit start with different stream
            // identifiers.
            const int values[] = {16 + c.slot, 16, 256, 257, 258, 259, 258};
            for (int k = 0; k < 7; ++k)
                EXPECT_EQ(Text(d, ids[k]), QString::number(values[k])) << ids[k];
            EXPECT_EQ(Control<QPushButton>(d, "2320")->text(), "dec.");
            EXPECT_EQ(Text(d, "1127"), "K 21");
            EXPECT_EQ(Text(d, "1124"), "474,0");
            EXPECT_EQ(Text(d, "2323"), "10,000");
            EXPECT_EQ(Text(d, "1139"), "Continuos");
            // Both codes share one dialog, and controls that only the other code uses are hidden.
            // The symbol rate 1131 belongs to QAM, the bandwidth 1141 to COFDM.
            if (c.type == 0x6E) {
                EXPECT_EQ(Control<QGroupBox>(d, "2385")->title(), "RF-Output parameter");
                EXPECT_EQ(Text(d, "1130"), "64 QAM");
                EXPECT_EQ(Text(d, "1131"), "6,900") << "no rate stored yet";
                EXPECT_TRUE(Control<QComboBox>(d, "1141")->isHidden());
                Render(d, QStringLiteral("encoder-qam"));
            } else {
                EXPECT_EQ(Control<QGroupBox>(d, "2385")->title(), "RF-Output parameter (2K-Mode)");
                EXPECT_EQ(Text(d, "2380"), "Guard interval:");
                EXPECT_EQ(Text(d, "2381"), "FEC:");
                EXPECT_EQ(Text(d, "1130"), "QPSK");
                EXPECT_EQ(Text(d, "1141"), "8") << "bandwidth code 3 is out of range";
                EXPECT_TRUE(Control<QComboBox>(d, "1131")->isHidden());
                EXPECT_TRUE(Control<QRadioButton>(d, "1133")->isHidden());
                Render(d, QStringLiteral("encoder-cofdm"));
            }
            d.reject();
        });
        Details(c.slot);
        EXPECT_TRUE(script.Done());
        // Escape stores nothing: the defaults were shown only.
        for (int i = 0; i < int(sizeof card); ++i)
            if (Card(0, c.slot).bytes()[i] != card.bytes()[i]) ADD_FAILURE() << "card byte " << i;
        EXPECT_TRUE(std::equal(extended.begin(), extended.end(), Extended(0, c.slot).bytes()))
            << "the extended record";

        // Close stores them, with the stream identity the card locks to.
        script.Expect(QStringLiteral("dialog279"), [](QDialog* d) { Click(*d, "1"); });
        Details(c.slot);
        EXPECT_TRUE(script.Done());
        // Read from the project record and not from the controls: 5000 and 257 are the defaults
        // the first opening displayed but did not store.
        EXPECT_EQ(Encoder(Extended(0, c.slot)).systemBitrate, 5000);
        EXPECT_EQ(Encoder(Extended(0, c.slot)).pmtPid, 257);
        EXPECT_EQ(Card(0, c.slot).bytes()[244], 16 + c.slot) << "TS-ID";
    }
}

// Program card stores what the controls say; the card keeps the bytes below.
// Read card into an emptied project brings the same record back.
TEST_F(EncoderDialogTest, ProgramThenReadBackIntoAnEmptyRecord) {
    // Three stages for each code: program the card from the controls, check the bytes the
    // simulated card received, then wipe the project and rebuild it with Read card.
    for (const Code& c : kCodes) {
        SCOPED_TRACE(int(c.type));
        const bool qam = c.type == 0x6E;
        testing_support::ModalDialogs script;
        script.Expect(QStringLiteral("dialog279"), [&](QDialog* dialog) {
            QDialog& d = *dialog;
            Pick(d, "1134", "CVBS");
            EXPECT_FALSE(Control<QComboBox>(d, "1138")->isHidden());
            Pick(d, "1138", "+3.0 dB");
            Pick(d, "1135", "8000 kbps");
            Pick(d, "1136", "192 kbps");
            Pick(d, "1137", "mono");
            Type(d, "2316", "Hotel lobby camera, east wing"); // 29 characters
            Type(d, "2317", "Trimvo");
            // Switches to hexadecimal before the identifiers are typed, because their texts are
            // read in the base then in force: "0101" means 257 here and would mean 101 in decimal.
            Click(d, "2320");
            // Another button than the one clicked shows the new base, so one click has changed
            // them together.
            EXPECT_EQ(Control<QPushButton>(d, "1894")->text(), "hex.");
            // Four hexadecimal digits with leading zeros: slot 2 has identifier 18, shown as
            // "0012".
            EXPECT_EQ(Text(d, "2322"), QStringLiteral("%1").arg(16 + c.slot, 4, 16, QLatin1Char('0')));
            Type(d, "2322", "0101");
            Type(d, "2321", "22");
            Type(d, "2319", "0100");
            Type(d, "1883", "0200");
            Type(d, "1884", "0201");
            Type(d, "1885", "0202");
            Type(d, "1886", "0201");
            if (qam) {
                // This choice is the inversion. It adds 0x20 to the channel flags, giving 0x60
                // where COFDM has 0x40, and 0x02 to the flags of item 69, giving 0x03.
                Control<QRadioButton>(d, "1132")->setChecked(true);
                Pick(d, "1130", "256 QAM");
                // Entered as free text. The rate comes back in two forms below: as digits 0x75,
                // 0x68 in the image and as the binary number 0x1ADB, which is 6875, in item 69.
                Control<QComboBox>(d, "1131")->setEditText(QStringLiteral("6,875"));
            } else {
                Pick(d, "1130", "16 QAM");
                Pick(d, "1141", "7");
                Pick(d, "1142", "1/8");
                Pick(d, "1143", "3/4");
            }
            Control<QCheckBox>(d, "1163")->setChecked(true);
            // 38,5 Mbit/s is sent as 38500 kbit/s, the 0x00009664 that ends the ASI item.
            Type(d, "2323", "38,5");
            Pick(d, "1139", "Packet (burst)");
            Pick(d, "1140", "204 Bytes");
            Click(d, "1126");
            EXPECT_EQ(Text(d, "1205"), "00");
            Click(d, "1");
        });
        Details(c.slot);
        EXPECT_TRUE(script.Done());

        const headend_sim::Card stored = Stored(c.slot);
        // The whole-record image: type, input frequency, channel flags (bit 6
        // always, bit 5 inverted on QAM), input rate, code rate, modulation,
        // output rate (QAM) or COFDM parameters in its high byte, output frequency.
        const uint8_t qamImage[] = {0x6E, 0, 0, 0x60, 0, 0, 0, 0x50, 0x75, 0x68, 0x40, 0x47};
        // Two COFDM bytes are split into nibbles. 0x11 is bandwidth code 1 (7 MHz) above
        // constellation code 1 (16 QAM); 0x22 is guard code 2 (1/8) above code rate 2 (3/4).
        const uint8_t cofdmImage[] = {0x6F, 0, 0, 0x40, 0, 0, 0, 0x11, 0x00, 0x22, 0x40, 0x47};
        // The card's parameters are counted from 1, so image byte k lies at parameters[k + 1]: the
        // type at 1, the modulation at 8.
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(stored.parameters[size_t(k + 1)], (qam ? qamImage : cofdmImage)[k])
                << "image byte " << k + 1;

        // The encoder item: index, flags (bit 6, mono), input CVBS, level +3,
        // 8000 and 192 kbit/s, the PIDs and service id, then both names.
        QByteArray encoder = Bytes({0,    0x00, 0x40, 1,    3,    0x1F, 0x40, 0x00, 0xC0, 0x02,
                                    0x00, 0x02, 0x01, 0x02, 0x02, 0x02, 0x01, 0x01, 0x00, 6});
        // Both names follow a length byte and carry no terminating zero: the 6 that ends the list
        // above counts "Trimvo", the 29 counts the service name. The numbers before them have the
        // high byte first, such as 0x1F40 for 8000.
        encoder += "Trimvo";
        encoder += char(29);
        encoder += "Hotel lobby camera, east wing";
        EXPECT_EQ(stored.tlv->items.value(Bytes({80, 0})).toHex(' '), encoder.toHex(' '));
        // ASI output 1: TS-ID 0x0101, ON-ID 0x0022, flags 0x0007, 38500 kbit/s.
        EXPECT_EQ(stored.tlv->items.value(Bytes({70, 1})).toHex(' '),
                  Bytes({1, 0x01, 0x01, 0x00, 0x22, 0x00, 0x07, 0x00, 0x00, 0x96, 0x64}).toHex(' '));
        // The two outputs use different items, 69 for QAM and 77 for COFDM, but begin alike: index
        // 1, TS-ID 0x0101, ON-ID 0x0022. The frequency 474000 is 0x00073B90 in both.
        if (qam) // on, inverted, 474000 kHz, 6875, 256 QAM, level 0
            EXPECT_EQ(stored.tlv->items.value(Bytes({69, 1})).toHex(' '),
                      Bytes({1, 0x01, 0x01, 0x00, 0x22, 0, 0x03, 0x00, 0x07, 0x3B, 0x90, 0x1A, 0xDB, 5, 0})
                          .toHex(' '));
        else // on, 474000 kHz, bandwidth 7 MHz, 16 QAM, code rate 3/4 in both nibbles, guard 1/8
            EXPECT_EQ(stored.tlv->items.value(Bytes({77, 1})).toHex(' '),
                      Bytes({1, 0x01, 0x01, 0x00, 0x22, 0, 0x01, 0x00, 0x07, 0x3B, 0x90, 1, 1, 0x22, 0x20, 0})
                          .toHex(' '));

        // A copy by value, as the record itself is wiped below and then compared with this one.
        const CardRecord planned = Card(0, c.slot);
        EXPECT_STREQ(planned.programNameA, "Hotel lobby camera, ") << "cut to 20 characters";
        EXPECT_STREQ(reinterpret_cast<const char*>(planned.bytes() + 46), "Hotel lobby camera, ");
        const EncoderBlock block = Encoder(Extended(0, c.slot));
        EXPECT_STREQ(block.encoderServiceName, "Hotel lobby camera, east wing") << "stored whole";
        // Keeps the start of the extended record before it is zeroed. The last two comparisons
        // take the mode mark and the flags of output 1 from here.
        QByteArray header(reinterpret_cast<const char*>(Extended(0, c.slot).bytes()), 504);

        // An empty project: only the type and the channel are planned.
        Card(0, c.slot) = CardRecord{};
        std::memset(Extended(0, c.slot).bytes(), 0, sizeof(ExtendedCardRecord));
        Plan(c);
        // Back to decimal, so that the identifier programmed as 0101 has to appear as 257 after
        // the read.
        idFormatHex = 0;
        Window().ShowUnit();
        script.Expect(QStringLiteral("dialog279"), [&](QDialog* dialog) {
            QDialog& d = *dialog;
            Click(d, "1125");
            // The full 29 characters can only come from the encoder item, because the name fields
            // of the card record hold no more than 20.
            EXPECT_EQ(Text(d, "2316"), "Hotel lobby camera, east wing");
            EXPECT_EQ(Text(d, "2322"), "257");
            EXPECT_EQ(Text(d, "1130"), qam ? "256 QAM" : "16 QAM");
            Click(d, "1");
        });
        Details(c.slot);
        EXPECT_TRUE(script.Done());
        // Compares the complete block, so a field that Program sends but Read does not bring back
        // fails here even if no control shows it.
        EXPECT_EQ(std::memcmp(&Encoder(Extended(0, c.slot)), &block, sizeof block), 0);
        const CardRecord& read = Card(0, c.slot);
        EXPECT_EQ(read.channelFlagsA, planned.channelFlagsA);
        EXPECT_EQ(read.area43, planned.area43);
        EXPECT_EQ(read.outputSymbolRateA[1], planned.outputSymbolRateA[1]);
        // Only QAM uses the low byte, for the last digits of the rate (0x75 of 6,875). COFDM keeps
        // its parameters in the high byte, compared above.
        if (qam) {
            EXPECT_EQ(read.outputSymbolRateA[0], planned.outputSymbolRateA[0]);
        }
        EXPECT_EQ(std::memcmp(read.outputFrequencyA, planned.outputFrequencyA, 2), 0);
        EXPECT_STREQ(read.programNameA, planned.programNameA);
        // Nine name fields of 21 bytes, 20 characters and the terminating zero: 189 bytes from
        // byte 46 on.
        EXPECT_EQ(std::memcmp(read.bytes() + 46, planned.bytes() + 46, 9 * 21), 0);
        const uint8_t* e = Extended(0, c.slot).bytes();
        // Eight bytes cover the mode mark and, from its fifth byte on, the TS-ID. The eight from
        // OutputFlags below likewise reach over the data rate, which starts four bytes in.
        EXPECT_EQ(std::memcmp(e + ext::OutputModeMark(1), header.constData() + ext::OutputModeMark(1), 8), 0);
        EXPECT_EQ(std::memcmp(e + ext::OutputFlags(1), header.constData() + ext::OutputFlags(1), 8), 0);
    }
}

// The overview's Read after Program card: the card tells the identifiers its
// stream goes out with, and the network list names the QAM encoder's stream
// with them (the COFDM outputs of the encoders are not listed).
TEST_F(EncoderDialogTest, ReadUnitListsTheStreamUnderTheCardsIdentifiers) {
    // Both identifiers need more than one byte (770 is 0x0302) and differ from the defaults 18 and
    // 19, so a lost high byte or an untouched default would show.
    const struct {
        Code code;
        const char* name;
        const char* tsId;
        uint16_t expected;
    } cases[] = {{kCodes[0], "Lobby", "770", 770}, {kCodes[1], "Garden", "771", 771}};
    // Sends a mouse press and release to the button instead of calling click(), so the event path
    // of a real click is used.
    const auto press = [](QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); };
    for (const auto& k : cases) {
        testing_support::ModalDialogs script;
        script.Expect(QStringLiteral("dialog279"), [&](QDialog* dialog) {
            QDialog& d = *dialog;
            Type(d, "2316", k.name);
            Type(d, "2322", k.tsId);
            Type(d, "2321", "34");
            press(Control<QPushButton>(d, "1126"));
            press(Control<QPushButton>(d, "1"));
        });
        Details(k.code.slot);
        EXPECT_TRUE(script.Done());
    }
    // One read of the unit after both cards are programmed, so the identifiers of the two slots
    // are brought back in the same run.
    press(Window().findChild<QPushButton*>(QStringLiteral("1099")));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_STREQ(Card(0, k.code.slot).programNameA, k.name) << "the typed name stays";
        EXPECT_EQ(card_field::Word(Card(0, k.code.slot), card_field::kLockTsIdA), k.expected);
        EXPECT_EQ(card_field::Word(Card(0, k.code.slot), card_field::kLockOnIdA), 34);
    }
    CollectOutputTransportStreams(); // as Design › Network (NIT) does
    // Stops the test when the count is wrong, because the lines below read entry 0.
    ASSERT_EQ(g_project.outputStreamCount, 1);
    const OutputStreamEntry& stream = g_project.outputStreams[0];
    EXPECT_STREQ(stream.name, "Lobby");
    EXPECT_EQ(stream.tsid, 770u);
    EXPECT_EQ(stream.onid, 34u);
    EXPECT_EQ(stream.outputId, kCodes[0].slot + 1);
}

// A refused RF or ASI rate keeps the dialog open, sends nothing, and leaves
// the refused rate out of the record (Close and Cancel afterwards).
TEST_F(EncoderDialogTest, RefusedRateKeepsTheDialogAndSendsNothing) {
    // One refused value per case, the other one valid: 9,000 is above the symbol rate limit of
    // 7,500, and 150 is above the data rate limit of 100,000.
    struct Case {
        const char* symbolRate;
        const char* dataRate;
        const char* refusal;
        const char* title;
    };
    const Case cases[] = {
        {"9,000", "10,000", "The entered output symbol rate is invalid!\n\nValid inputs: 1,000 to 7,500 MS/s",
         "Error RF-Output A !"},
        {"6,900", "150", "The entered output data rate is invalid!\n\nMax. Input: 100,000 Mbit/s",
         "Output A (ASI)"},
    };
    // The QAM encoder, since the symbol rate field is hidden on the COFDM one.
    const Code c = kCodes[0];
    for (const Case& k : cases) {
        SCOPED_TRACE(k.refusal);
        const int before = Requests();
        uint32_t stored;
        // Copied with memcpy because the rate lies four bytes into a field of a plain byte record,
        // where a 32-bit access need not be aligned.
        std::memcpy(&stored, Extended(0, c.slot).bytes() + ext::OutputFlags(1) + 4, 4);
        testing_support::ScriptedMessageBoxes boxes;
        testing_support::ModalDialogs script;
        script.Expect(QStringLiteral("dialog279"), [&](QDialog* dialog) {
            QDialog& d = *dialog;
            Type(d, "2316", "Lobby");
            Control<QComboBox>(d, "1131")->setEditText(QString::fromLatin1(k.symbolRate));
            Type(d, "2323", k.dataRate);
            // Program card and Close must both refuse. The box is announced before the click, as
            // it appears and is answered while the click is still running.
            for (const char* button : {"1126", "1"}) {
                boxes.Expect(QString::fromLatin1(k.refusal), platform::IDOK, QString::fromLatin1(k.title));
                Click(d, button);
                boxes.Verify();
                EXPECT_TRUE(d.isVisible()) << button;
            }
            uint32_t rate;
            std::memcpy(&rate, Extended(0, c.slot).bytes() + ext::OutputFlags(1) + 4, 4);
            EXPECT_EQ(rate, stored) << "the refused rate never reached the record";
            // A valid symbol rate before a refused ASI rate is kept while the
            // dialog is open, as every field stored before a refusal.
            EXPECT_EQ(Card(0, c.slot).outputSymbolRateA[1], k.symbolRate[0] == '6' ? 0x69 : 0);
            d.reject();
        });
        // Though it stands below the script, this runs before it: the script's body starts only
        // inside Details. In the second case the record holds 0x69 while the dialog is open, and
        // Cancel has to bring this earlier value back.
        const uint8_t symbolRateBefore = Card(0, c.slot).outputSymbolRateA[1];
        Details(c.slot);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(Requests(), before) << "nothing was sent";
        EXPECT_EQ(Card(0, c.slot).outputSymbolRateA[1], symbolRateBefore) << "Cancel takes it back";
    }
}

// Names that a card (or a project file) sends longer than their fields keep
// their first 32 characters, and the next field is read where it lies.
TEST_F(EncoderDialogTest, OverlongNamesFromTheCardAreBounded) {
    const Code c = kCodes[1];
    // The closing 40 is the length of the provider name, eight more than the field keeps. The
    // reader must still step over all 40 characters; stepping over 32 would take a 'P' for the
    // length of the next name. 0xFE is the audio level -2 as a signed byte.
    QByteArray item = Bytes({0,    0x00, 0x60, 0,    0xFE, 0x13, 0x88, 0x00, 0x80, 0x01,
                             0x01, 0x01, 0x02, 0x01, 0x03, 0x01, 0x02, 0x01, 0x00, 40});
    item += QByteArray(40, 'P');
    item += char(5);
    item += "Lobby";
    sim_.Edit([&](headend_sim::Simulator& s) {
        s.bus().UnitAt(1)->cards[size_t(c.slot)].tlv->items[Bytes({80, 0})] = item;
    });
    testing_support::ModalDialogs script;
    testing_support::ReadRecords readBack;
    script.Expect(QStringLiteral("dialog279"), [&](QDialog* dialog) {
        QDialog& d = *dialog;
        Click(d, "1125");
        // Cancel takes back what the read stored. The records are therefore taken while the dialog
        // is open and put back after it has closed, for the checks on the block.
        readBack.Take();
        EXPECT_EQ(Text(d, "2317"), QString(32, QLatin1Char('P')));
        EXPECT_EQ(Text(d, "2316"), "Lobby");
        EXPECT_EQ(Text(d, "1138"), "-2.0 dB");
        d.reject();
    });
    Details(c.slot);
    EXPECT_TRUE(script.Done());
    readBack.PutBack();
    const EncoderBlock& b = Encoder(Extended(0, c.slot));
    // The byte after the 32 kept characters must be the terminating zero.
    EXPECT_EQ(b.encoderProviderName[32], 0);
    EXPECT_STREQ(b.encoderServiceName, "Lobby");
    EXPECT_EQ(b.audioLevel, -2);
}

// The error button stays hidden until a read has brought the card's status. The box then names the
// faults and repeats the raw bytes in its title, where the 0x04 and 0x80 set here appear second
// and third.
TEST_F(EncoderDialogTest, ErrorInfoListsTheCardsFaults) {
    const Code c = kCodes[1];
    sim_.Edit([&](headend_sim::Simulator& s) {
        auto& status = s.bus().UnitAt(1)->cards[size_t(c.slot)].tlv->status;
        status[4] = 0x01;  // input 1 reports a fault
        status[13] = 0x04; // HD encoder
        status[14] = 0x80; // SRAM interface 1
    });
    testing_support::ScriptedMessageBoxes boxes;
    testing_support::ModalDialogs script;
    script.Expect(QStringLiteral("dialog279"), [&](QDialog* dialog) {
        QDialog& d = *dialog;
        EXPECT_TRUE(Control<QPushButton>(d, "1887")->isHidden()) << "no status read yet";
        Click(d, "1125");
        ASSERT_FALSE(Control<QPushButton>(d, "1887")->isHidden());
        Render(d, QStringLiteral("encoder-error-info"));
        boxes.Expect("HD-Encoder\nSRAM Interface 1\n", platform::IDOK, "Error info (0x00/0x04/0x80/0x00)");
        Click(d, "1887");
        boxes.Verify();
        d.reject();
    });
    Details(c.slot);
    EXPECT_TRUE(script.Done());
}

// Codes a project file or the card may bring out of range show the card's
// fallbacks and are stored in range; an unlisted audio rate becomes 128.
TEST_F(EncoderDialogTest, OutOfRangeCodesShowTheFallbacksAndStoreInRange) {
    const Code c = kCodes[1];
    // A reference, so the checks after the dialog see what Close wrote into the record. The
    // encoder block below is held the same way.
    CardRecord& card = Card(0, c.slot);
    card.area43 = 0x33;               // bandwidth code 3, constellation 3
    card.outputSymbolRateA[1] = 0x45; // guard code 4, code rate 5
    EncoderBlock& e = Encoder(Extended(0, c.slot));
    // 6000 is a listed rate and is shown unchanged, while the 100 below is not listed and gives
    // way to 128.
    e.systemBitrate = 6000;
    e.audioBitrate = 100;
    testing_support::ModalDialogs script;
    script.Expect(QStringLiteral("dialog279"), [](QDialog* dialog) {
        QDialog& d = *dialog;
        EXPECT_EQ(Text(d, "1130"), "16 QAM");
        EXPECT_EQ(Text(d, "1141"), "8");
        EXPECT_EQ(Text(d, "1142"), "1/4");
        EXPECT_EQ(Text(d, "1143"), "2/3");
        EXPECT_EQ(Text(d, "1135"), "6000 kbps");
        EXPECT_EQ(Text(d, "1136"), "128 kbps");
        Click(d, "1");
    });
    Details(c.slot);
    EXPECT_TRUE(script.Done());
    // 0x33 has become 0x01: the high nibble 0 is 8 MHz, the low nibble 1 is 16 QAM. Close stores
    // the fallbacks that were shown, not the codes it found.
    EXPECT_EQ(card.area43, 0x01) << "16 QAM, 8 MHz";
    EXPECT_EQ(card.outputSymbolRateA[1], 0x31) << "guard 1/4, code rate 2/3";
    EXPECT_EQ(e.audioBitrate, 128);
    EXPECT_EQ(e.encoderFlags & 0x40, 0x40);
}

// Covers two actions that take effect without Close: switching the number base, which rewrites the
// identifiers on show, and choosing another input, which stores the controls. Cancel must then
// restore the card record.
TEST_F(EncoderDialogTest, NumberBaseToggleAndInputChangeStoreAtOnce) {
    const Code c = kCodes[0];
    testing_support::ScriptedMessageBoxes boxes;
    testing_support::ModalDialogs script;
    script.Expect(QStringLiteral("dialog279"), [&](QDialog* dialog) {
        QDialog& d = *dialog;
        Click(d, "1890"); // any of the seven buttons
        EXPECT_EQ(Text(d, "2322"), "0012");
        // Typed while the base is hexadecimal, so it means 16. The next switch shows "16", and the
        // one after it "0010" again, which proves that the value and not the text is converted.
        Type(d, "2322", "0010");
        Click(d, "2320");
        EXPECT_EQ(Text(d, "2322"), "16");
        EXPECT_EQ(Control<QPushButton>(d, "1891")->text(), "dec.");
        EXPECT_EQ(idFormatHex, 0);
        Click(d, "1889");
        EXPECT_EQ(Text(d, "2322"), "0010");

        // A new input stores every control at once, with its refusals.
        Pick(d, "1134", "CVBS");
        EXPECT_FALSE(Control<QComboBox>(d, "1138")->isHidden());
        Type(d, "2316", "Lobby");
        // Above the limit of 7,500. The text stays in the field until the next input change tries
        // to store it and raises the refusal.
        Control<QComboBox>(d, "1131")->setEditText(QStringLiteral("8,000"));
        boxes.Expect("The entered output symbol rate is invalid!", platform::IDOK, "Error RF-Output A !");
        Pick(d, "1134", "HDMI");
        boxes.Verify();
        EXPECT_TRUE(Control<QComboBox>(d, "1138")->isHidden());
        EXPECT_EQ(Encoder(Extended(0, c.slot)).videoInput, 2) << "stored before the refusal";
        EXPECT_STREQ(Card(0, c.slot).programNameA, "Lobby");
        // The TS-ID starts four bytes after the mode mark. 16 shows that the "0010" was read as
        // hexadecimal; a decimal reading would give 10.
        uint16_t tsId;
        std::memcpy(&tsId, Extended(0, c.slot).bytes() + ext::OutputModeMark(1) + 4, 2);
        EXPECT_EQ(tsId, 16);
        d.reject();
    });
    // Taken before Details opens the dialog, so it holds the record without the name and the input
    // that the script stores.
    const CardRecord before = Card(0, c.slot);
    Details(c.slot);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(std::memcmp(Card(0, c.slot).bytes(), before.bytes(), sizeof before), 0)
        << "Cancel takes back what the dialog stored at once";
}

// The slot of the QAM encoder holds a COFDM encoder: Program card refuses and
// writes nothing, Read card offers the installed type.
TEST_F(EncoderDialogTest, AnotherInstalledCodeIsRefusedOnProgramAndOfferedOnRead) {
    const Code c = kCodes[0];
    sim_.Edit([&](headend_sim::Simulator& s) {
        headend_sim::Card card = s.bus().UnitAt(1)->cards[size_t(c.slot)];
        card.type = 0x6F;
        // The copied card still points to the tlv of the card it came from. Dropping it keeps that
        // card's items out of the new one.
        card.tlv.reset();
        // Install counts slots from 1, the cards array from 0: index 2 is slot 3.
        s.bus().UnitAt(1)->Install(c.slot + 1, card);
    });
    testing_support::ScriptedMessageBoxes boxes;
    testing_support::ModalDialogs script;
    script.Expect(QStringLiteral("dialog279"), [&](QDialog* dialog) {
        QDialog& d = *dialog;
        boxes.Expect("The selected card type and the installed card type are not equal!", platform::IDOK,
                     "3. Plug-in card");
        Click(d, "1126");
        boxes.Verify();
        // Program only reports the mismatch, whereas Read asks whether to go on. Answering No must
        // leave the planned type 0x6E in the project.
        boxes.Expect("The selected card type and the installed\ncard type are not equal!\n\nContinue?",
                     platform::IDNO, "Card type AV-QAM 6F identified!");
        Click(d, "1125");
        boxes.Verify();
        d.reject();
    });
    Details(c.slot);
    EXPECT_TRUE(script.Done());
    const headend_sim::Card stored = Stored(c.slot);
    EXPECT_TRUE(stored.tlv->items.isEmpty()) << "no item was written";
    // Parameter 8 is the modulation byte of the record image, so a zero there shows that no
    // modulation was written.
    EXPECT_EQ(stored.parameters[8], 0) << "nor the record";
    EXPECT_EQ(Card(0, c.slot).cardType, 0x6E);
}

// The nine names match the bits set: one for 0x04, five for 0x8F and three for 0x61, which leaves
// none for the 0xFF in the first byte. No bits give an empty text. The last name has no line break
// after it, while the text in the error box test ends with one.
TEST(EncoderErrorTextTest, EveryBitInTheCardsOrder) {
    const uint8_t none[2] = {0, 0};
    const uint8_t first[2] = {0xFF, 0x04};
    const uint8_t second[2] = {0x8F, 0x61};
    EXPECT_EQ(EncoderErrorText(none, none), "");
    EXPECT_EQ(EncoderErrorText(first, second),
              "HD-Encoder\nSRAM Interface 1\nProcessor-TSP Interface\nTSP Software version\nTSP Software\n"
              "TSP Hardware\nProzessor-Flash Interface\nOszillator frequency\nRF-Converter A");
}

} // namespace
} // namespace unit_test
