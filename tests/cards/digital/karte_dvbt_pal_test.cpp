// The DVB-T-to-PAL cards and their options dialog, opened from the unit
// overview's rows and run against the simulated cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/digital/karte_dvbt_pal.h"
#include "cards/digital/karte_dvbt_pal_optionen.h"
#include "platform/clock.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/simulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <array>
#include <cstring>
#include <functional>

using namespace project;

namespace unit_test {
namespace {

using testing_support::On;
using testing_support::Pick;

// The terrestrial card finds three programs on K 21 (474,0 MHz); K 22 carries
// a signal without programs; nothing is on the other channels.
const char kCards[] = "unit 1 model=0x6005\n"
                      "  card 1 type=0x69 hw=1 sw=0x30\n"
                      "  program 4740 name=\"Das Erste\" audio=101:deu,102:eng subtitles=deu,eng\n"
                      "  program 4740 name=\"ZDF\" audio=111:deu\n"
                      "  program 4740 name=\"Deutschlandfunk\" radio audio=121:deu\n"
                      "  program 4820\n"
                      "  card 2 type=0x6B hw=1 sw=0x30\n"
                      "  program 1744 name=\"Das Erste\" audio=101:deu\n"
                      "  card 3 type=0x69 hw=1 sw=0x30\n"
                      "  card 4 type=0x69 hw=1 sw=0x30\n"
                      "  card 5 type=0x6A hw=1 sw=0x30\n"
                      "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

void Click(QWidget* dialog, int number) {
    On<QPushButton>(dialog, number)->click();
}

class DvbtPalTest : public testing_support::CardSheetTest<Karte_DVBT_PAL> {
protected:
    DvbtPalTest() : CardSheetTest(kCards, "dialog196") {}
    QString HeadEnd() const override { return QString::fromLatin1(description_); }
    void SetUp() override {
        CardSheetTest::SetUp();
        Unit(0).lnbPower = 'A';
    }
    void TearDown() override {
        busyPassThrough = 0;
        CardSheetTest::TearDown();
    }
    void PlanRow(int row, const char* type) {
        Choose(Window().RowControls(row).cardType, QString::fromLatin1(type));
        // Known bytes where the dialog keeps what the record holds; output on K 21.
        uint8_t* r = Card(0, row).bytes();
        std::memset(r + 27, 0, 19);
        r[36] = 0x12;
        r[37] = 0x47;
        std::strcpy(Card(0, row).outputChannel, "K 21");
    }
    headend_sim::Card Simulated(int slot) { return SimCard(slot); }
    std::vector<uint8_t> Image(int slot) {
        const auto p = Simulated(slot).parameters;
        return std::vector<uint8_t>(p.begin() + 1, p.begin() + 15);
    }
    // The first card searched on K 21 with the waits scaled down; `then`
    // goes on in its dialog.
    void SearchOnK21(const std::function<void(Karte_DVBT_PAL&)>& then) {
        PlanRow(0, "T-PAL 69");
        platform::SetWaitScale(0.01);
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
        Open(0, [&](Karte_DVBT_PAL& d) {
            Pick(On<QComboBox>(&d, 1042), QStringLiteral("K 21"));
            d.ProgramButton()->click();
            Click(&d, 1314);
            then(d);
        });
    }
    // Runs the options dialog of the open card dialog.
    void Options(Karte_DVBT_PAL& d, std::function<void(Karte_DVBT_PAL_Optionen&)> inside) {
        Modals().Expect(QStringLiteral("dialog202"), [&](QDialog* o) {
            auto* options = qobject_cast<Karte_DVBT_PAL_Optionen*>(o);
            ASSERT_NE(options, nullptr);
            inside(*options);
            if (options->isVisible()) options->reject();
        });
        Click(&d, 1559);
        EXPECT_TRUE(Modals().Done());
    }
    static void Close(QDialog& d) { On<QPushButton>(&d, 1)->click(); }

    const char* description_ = kCards;
};

// A DVB-T card tuned to K 21 with 8 MHz, 8k and guard 1/4, stereo sound at
// 0 dB and SECAM reaches the card as the 14-byte image worked out from the
// image table: type, 474,0 MHz low pair first, flags, byte 4 (+40) 0, the
// DVB-T byte 2 x 16 + 1 x 64 + 0 = 0x60, code rate 0, byte 7 (+43) 0, audio
// mode 1, deviation 20, output 471,2 MHz, input 0, status 0. Read card into an
// empty record gives the record again.
TEST_F(DvbtPalTest, ProgramCardSendsTheImageAndReadCardGivesTheRecordBack) {
    PlanRow(0, "T-PAL 69");
    Open(0, [&](Karte_DVBT_PAL& d) {
        Pick(On<QComboBox>(&d, 1042), QStringLiteral("K 21"));
        EXPECT_EQ(On<QLineEdit>(&d, 1036)->text(), QStringLiteral("474,0"));
        EXPECT_EQ(On<QComboBox>(&d, 1506)->currentText(), QStringLiteral("8 MHz"));
        Pick(On<QComboBox>(&d, 1505), QStringLiteral("8k"));
        Pick(On<QComboBox>(&d, 1504), QStringLiteral("1/4"));
        Pick(On<QComboBox>(&d, 1316), QStringLiteral("Stereo"));
        Pick(On<QComboBox>(&d, 1312), QStringLiteral("  0,0 dB"));
        Pick(On<QComboBox>(&d, 1323), QStringLiteral("SECAM"));
        On<QLineEdit>(&d, 1507)->setText(QStringLiteral("Multiplex K21"));
        d.ProgramButton()->click();
        Close(d);
    });
    const std::vector<uint8_t> expected{0x69, 0x40, 0x47, 0x00, 0x00, 0x60, 0x00,
                                        0x00, 0x01, 0x14, 0x12, 0x47, 0x00, 0x00};
    EXPECT_EQ(Image(0), expected);
    EXPECT_EQ(Simulated(0).terrPal->tvNorm, 1);
    // The option blocks went as the card gave them (read before the first write).
    EXPECT_EQ(Card(0, 0).byte(card_field::kOptionBlocksRead), 1);

    const CardRecord programmed = Card(0, 0);
    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    Card(0, 0).cardType = 0x69;
    testing_support::ReadRecords readBack;
    Open(0, [&](Karte_DVBT_PAL& d) {
        d.ReadButton()->click();
        readBack.Take();
        EXPECT_EQ(On<QComboBox>(&d, 1042)->currentText(), QStringLiteral("K 21"));
        EXPECT_EQ(On<QComboBox>(&d, 1313)->currentText(), QStringLiteral("Das Erste"));
        EXPECT_EQ(On<QLineEdit>(&d, 1281)->text(), QStringLiteral("OK"));
        testing_support::RenderPicture(&d, QStringLiteral("dvbt-pal-read"));
        d.reject();
    });
    readBack.PutBack();
    const CardRecord& read = Card(0, 0);
    EXPECT_EQ(std::memcmp(read.bytes() + 26, programmed.bytes() + 26, 20), 0);
    EXPECT_EQ(read.bytes()[845], 1);
    EXPECT_EQ(std::memcmp(read.bytes() + 1082, programmed.bytes() + 1082, 50), 0);
    EXPECT_STREQ(read.text(card_field::kCurrentService), "Das Erste");
    EXPECT_STREQ(read.text(card_field::kAudioText), "PID 101 - deu");
    EXPECT_STREQ(read.text(card_field::kSubtitleText), "keine / no");
}

// The input rows follow the card type; only 0x6C offers the RF filter and
// the level control.
TEST_F(DvbtPalTest, InputRowsFollowTheType) {
    const struct {
        int row;
        const char* type;
        QStringList labels; // 1557, 1561, 1565, 1568
        const char* rate;   // 1563 or 1567, empty when hidden
        bool rfFilter;
    } cases[] = {
        {0, "T-PAL 69", {"Input channel:", "Bandwidth:", "Mode:", "Guardinterval:"}, "", false},
        {4, "T-PAL 6A", {"Input channel:", "Symbol rate:", "Modulation:", ""}, "6900", false},
        {1, "T-PAL 6B", {"SAT-Frequency:", "Input:", "Symbol rate:", "Viterbi rate:"}, "27,500", false},
        {5, "T-PAL 6C", {"SAT-Frequency:", "Input:", "Symbol rate:", "Viterbi rate:"}, "27,500", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlanRow(c.row, c.type);
        uint8_t* r = Card(0, c.row).bytes();
        const bool cable = QByteArray(c.type).endsWith("6A");
        if (c.row) { // 6900 kS/s, 27,500 MS/s
            r[40] = cable ? 0x00 : 0x50;
            r[41] = cable ? 0x69 : 0x27;
        }
        Open(c.row, [&](Karte_DVBT_PAL& d) {
            QStringList labels;
            for (int n : {1557, 1561, 1565, 1568})
                labels << On<QLabel>(&d, n)->text();
            EXPECT_EQ(labels, c.labels);
            QLineEdit* rate = On<QLineEdit>(&d, cable ? 1563 : 1567);
            EXPECT_EQ(rate->isVisibleTo(&d) ? rate->text() : QString(), QString::fromLatin1(c.rate));
            EXPECT_EQ(On<QComboBox>(&d, 1625)->isVisibleTo(&d), c.rfFilter);
            EXPECT_EQ(On<QPushButton>(&d, 1626)->isVisibleTo(&d), c.rfFilter);
            testing_support::RenderPicture(&d, QStringLiteral("dvbt-pal-") +
                                                   QString::fromLatin1(c.type).right(2));
            d.reject();
        });
    }
}

// The search lists what the card finds; choosing a program switches the card
// and fills audio and subtitles; Close keeps the choices. The radio service's
// flags (+32) survive Program card's read-back, whose image carries the code
// rate in that byte.
TEST_F(DvbtPalTest, SearchChoosesTheProgramAndItsFlagsSurviveTheReadBack) {
    PlanRow(0, "T-PAL 69");
    Open(0, [&](Karte_DVBT_PAL& d) {
        Pick(On<QComboBox>(&d, 1042), QStringLiteral("K 21"));
        d.ProgramButton()->click();
        Click(&d, 1314);
        QComboBox* programs = On<QComboBox>(&d, 1313);
        programs->hidePopup();
        ASSERT_EQ(programs->count(), 3);
        EXPECT_EQ(programs->itemText(2), QStringLiteral("Deutschlandfunk"));
        EXPECT_EQ(programs->currentText(), QStringLiteral("Das Erste")) << "the program on air stays chosen";
        EXPECT_EQ(busyPassThrough, 0);

        Pick(programs, QStringLiteral("Deutschlandfunk"));
        EXPECT_EQ(Simulated(0).terrPal->onAir, 3);
        EXPECT_TRUE(On<QCheckBox>(&d, 1309)->isChecked());
        EXPECT_EQ(On<QComboBox>(&d, 1319)->currentText(), QStringLiteral("PID 121 - deu"));
        EXPECT_EQ(On<QComboBox>(&d, 1315)->currentText(), QStringLiteral("keine / no"));

        d.ProgramButton()->click();
        EXPECT_EQ(Card(0, 0).byte(card_field::kServiceFlags), 0x01);
        EXPECT_TRUE(On<QCheckBox>(&d, 1309)->isChecked());
        Close(d);
    });
    EXPECT_STREQ(Card(0, 0).text(card_field::kCurrentService), "Deutschlandfunk");
    EXPECT_STREQ(Card(0, 0).text(card_field::kAudioText), "PID 121 - deu");
    EXPECT_STREQ(Card(0, 0).text(card_field::kSubtitleText), "keine / no");
}

// A search on a channel without signal stops at once; one with a signal but
// no programs polls 31 times, gives the card its image again at polls 10 and
// 20, and ends with the failure message; the pass-through of busy answers is
// off again either way.
TEST_F(DvbtPalTest, SearchWithoutSignalOrProgramsFails) {
    const struct {
        const char* channel;
        bool advice; // Program card finds the card without a decodable service
        const char* text;
        const char* title;
        int searches, programmings;
    } cases[] = {
        {"K 23", false, "The channel search stopped!", "No Input-Signal!", 0, 0},
        {"K 22", true,
         "No program streams!\n\nPlease check the Input-Signal and the parameters of the transponder!",
         "Channel search failed!", 1, 2},
    };
    PlanRow(0, "T-PAL 69");
    platform::SetWaitScale(0.01);
    platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        Open(0, [&](Karte_DVBT_PAL& d) {
            Pick(On<QComboBox>(&d, 1042), QString::fromLatin1(c.channel));
            {
                testing_support::ScriptedMessageBoxes boxes;
                if (c.advice)
                    boxes.Expect(
                        QStringLiteral("Please start the channel search to select a program stream!"),
                        platform::IDOK, QStringLiteral("Information"));
                d.ProgramButton()->click();
                boxes.Verify();
            }
            const auto before = *Simulated(0).terrPal;
            testing_support::ScriptedMessageBoxes boxes;
            boxes.Expect(QString::fromLatin1(c.text), platform::IDOK, QString::fromLatin1(c.title));
            Click(&d, 1314);
            boxes.Verify();
            const auto after = *Simulated(0).terrPal;
            EXPECT_EQ(busyPassThrough, 0);
            EXPECT_EQ(after.searches - before.searches, c.searches);
            EXPECT_EQ(after.programmings - before.programmings, c.programmings);
            EXPECT_FALSE(On<QComboBox>(&d, 1313)->isEnabled());
            d.reject();
        });
    }
}

// A card that reports 150 programs with long names: names 1 ... 99 are read
// and listed, each cut to 20 characters.
class DvbtPalManyProgramsTest : public DvbtPalTest {
protected:
    void SetUp() override {
        text_ = "unit 1 model=0x6005\n  card 1 type=0x69 hw=1 sw=0x30 searchpolls=0\n";
        for (int n = 1; n <= 150; ++n)
            text_ +=
                QStringLiteral("  program 4740 name=\"Program %1 with a very long name\" audio=101:deu\n")
                    .arg(n, 3, 10, QLatin1Char('0'))
                    .toLatin1();
        description_ = text_.constData();
        DvbtPalTest::SetUp();
    }
    QByteArray text_;
};

TEST_F(DvbtPalManyProgramsTest, SearchListsNinetyNineNamesCutToTwentyCharacters) {
    SearchOnK21([&](Karte_DVBT_PAL& d) {
        QComboBox* programs = On<QComboBox>(&d, 1313);
        programs->hidePopup();
        EXPECT_EQ(d.ProgramsFound(), 150);
        ASSERT_EQ(programs->count(), 99);
        EXPECT_EQ(programs->itemText(0), QStringLiteral("Program 001 with a v"));
        EXPECT_EQ(programs->itemText(98), QStringLiteral("Program 099 with a v"));
        d.reject();
    });
}

// A card that answers "not switched" to the first two switch requests after
// a search is asked again until it switches.
class DvbtPalSlowSwitchTest : public DvbtPalTest {
protected:
    void SetUp() override {
        text_ = QByteArray(kCards).replace("card 1 type=0x69 hw=1 sw=0x30",
                                           "card 1 type=0x69 hw=1 sw=0x30 switchwait=3");
        description_ = text_.constData();
        DvbtPalTest::SetUp();
    }
    QByteArray text_;
};

TEST_F(DvbtPalSlowSwitchTest, ProgramChoiceRepeatsTheSwitchUntilTheCardTakesIt) {
    SearchOnK21([&](Karte_DVBT_PAL& d) { // its own switch request is the first refused
        On<QComboBox>(&d, 1313)->hidePopup();
        Pick(On<QComboBox>(&d, 1313), QStringLiteral("ZDF"));
        EXPECT_EQ(Simulated(0).terrPal->onAir, 2);
        EXPECT_EQ(On<QComboBox>(&d, 1319)->currentText(), QStringLiteral("PID 111 - deu"));
        d.reject();
    });
}

// A card of version 23 whose unit refuses option block 2: Program card gives
// the update advice, goes on to the option blocks and names the refusal.
class DvbtPalRefusedBlockTwoTest : public DvbtPalTest {
protected:
    void SetUp() override {
        text_ = QByteArray(kCards)
                    .replace("unit 1 model=0x6005\n", "unit 1 model=0x6005 refuse=224:0xE7:0x25\n")
                    .replace("card 1 type=0x69 hw=1 sw=0x30", "card 1 type=0x69 hw=1 sw=23");
        description_ = text_.constData();
        DvbtPalTest::SetUp();
    }
    QByteArray text_;
};

// The refusal stops Program card at block 2: the record keeps its mark that
// the card has no block 2, and everything else as the dialog's store left it;
// the card keeps its old block 2 and is not given its parameters.
TEST_F(DvbtPalRefusedBlockTwoTest, RefusedBlockTwoLeavesTheRecordAndTheCard) {
    PlanRow(0, "T-PAL 69");
    CardRecord& c = Card(0, 0);
    c.deviceParamsStored = 1;
    c.byte(card_field::kOptionBlocksRead) = 1;
    c.bytes()[1082] = 0x01; // VPS; no block 2 marked
    for (int i = 0; i < 12; ++i)
        c.bytes()[1107 + i] = uint8_t(0xB0 + i);
    Open(0, [&](Karte_DVBT_PAL& d) {
        Pick(On<QComboBox>(&d, 1042), QStringLiteral("K 21"));
        Close(d); // the store Program card makes again
    });
    const CardRecord before = c;
    const std::array<uint8_t, 12> block2 = Simulated(0).terrPal->block2;
    const std::vector<uint8_t> image = Image(0);

    Open(0, [&](Karte_DVBT_PAL& d) {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(
            QString::fromUtf8("Bitte führen Sie ein Softwareupdate dieser Karte durch!\nDie installierte "
                              "Version unterstützt nicht alle Betriebsparameter!"),
            platform::IDOK, QStringLiteral("Hinweis"));
        boxes.Expect(QStringLiteral("The card refused the sub-command 0x25!\n\nError code: 0xE0"),
                     platform::IDOK, QStringLiteral("1. Base-unit - 1. Plug-In Card"));
        QTest::mouseClick(d.ProgramButton(), Qt::LeftButton);
        boxes.Verify(); // the refusal names itself once
        EXPECT_EQ(c.bytes()[1082] & 0x40, 0);
        EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0)
            << testing_support::Differences(&c, &before, sizeof c);
        d.reject();
    });
    QByteArray last;
    sim_.Edit([&](headend_sim::Simulator& s) { last = s.bus().Received().last(); });
    ASSERT_GE(last.size(), 9);
    EXPECT_EQ(uint8_t(last[4]), 0xE7);
    EXPECT_EQ(uint8_t(last[8]), 0x25) << "the sequence ends with the refused block";
    const headend_sim::Card after = Simulated(0);
    EXPECT_EQ(std::memcmp(after.terrPal->block1.data(), c.bytes() + 1082, 12), 0) << "block 1 went first";
    EXPECT_EQ(after.terrPal->block2, block2);
    EXPECT_EQ(Image(0), image) << "no parameters after the refusal";
}

// First opening writes the defaults (VPS, lines 17, 18, 330 and 331, block 2
// present); the stores go to the card as the hand-worked blocks.
TEST_F(DvbtPalTest, OptionsReachTheCardAsTheirTwelveByteBlocks) {
    PlanRow(0, "T-PAL 69");
    Open(0, [&](Karte_DVBT_PAL& d) {
        Options(d, [&](Karte_DVBT_PAL_Optionen& o) {
            EXPECT_TRUE(On<QCheckBox>(&o, 1556)->isChecked());
            EXPECT_EQ(On<QLineEdit>(&o, 1592)->text(), QStringLiteral("17"));
            EXPECT_EQ(On<QLineEdit>(&o, 1593)->text(), QStringLiteral("18"));
            EXPECT_EQ(On<QLineEdit>(&o, 1594)->text(), QStringLiteral("330"));
            EXPECT_EQ(On<QLineEdit>(&o, 1596)->text(), QStringLiteral("331"));
            EXPECT_EQ(On<QLineEdit>(&o, 1597)->text(), QStringLiteral("332"));
            EXPECT_TRUE(On<QComboBox>(&o, 1641)->isEnabled()) << "block 2 present";
            EXPECT_EQ(On<QComboBox>(&o, 1642)->count(), 0);
            EXPECT_EQ(On<QLineEdit>(&o, 1598)->text(), QStringLiteral("000"));

            On<QCheckBox>(&o, 1557)->setChecked(false); // teletext off
            On<QCheckBox>(&o, 1561)->click();           // SIN X/X in line 335
            On<QLineEdit>(&o, 1594)->setText(QStringLiteral("335"));
            On<QCheckBox>(&o, 1558)->click(); // manual selection
            On<QLineEdit>(&o, 1591)->setText(QStringLiteral("1FFF"));
            On<QLineEdit>(&o, 1590)->setText(QStringLiteral("2000"));
            On<QLineEdit>(&o, 1589)->setText(QStringLiteral("100"));
            On<QCheckBox>(&o, 1568)->click(); // CNI 0FDC fixed
            On<QLineEdit>(&o, 1598)->setText(QStringLiteral("fdc"));
            Pick(On<QComboBox>(&o, 1641), QStringLiteral("16:9 Format"));
            Pick(On<QComboBox>(&o, 1640), QStringLiteral("Colour bar 75%"));
            testing_support::RenderPicture(&o, QStringLiteral("dvbt-pal-options"));
            Close(o);
        });
        d.ProgramButton()->click();
        Close(d);
    });
    // Block 1: VPS, teletext off, manual, SIN X/X and block 2: 0x01 | 0x02 |
    // 0x04 | 0x20 | 0x40; PIDs 1FFF, 2000 -> 0, 0100, 0; lines 17, 18, 335.
    const std::array<uint8_t, 12> block1{0x67, 0x1F, 0xFF, 0x00, 0x00, 0x01,
                                         0x00, 0x00, 0x00, 0x11, 0x12, 0xCF};
    // Block 2: colour bar 2 x 16 + CNI fixed 0x80; ramp line 332 (0xCC, stored
    // unticked too); CCIR 331 line 0xCB; CNI 0F DC; WSS 3; no bottom mask.
    const std::array<uint8_t, 12> block2{0xA0, 0xCC, 0x00, 0xCB, 0x0F, 0xDC,
                                         0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
    const auto card = Simulated(0);
    EXPECT_EQ(card.terrPal->block1, block1);
    EXPECT_EQ(card.terrPal->block2, block2);
}

// The test-line checks refuse the store after the flags byte went in.
TEST_F(DvbtPalTest, OptionsRefuseTestLinesOutsideTheListAndTwiceTheSameLine) {
    const struct {
        int check1, line1, check2, line2;
        const char* value;
        const char* text;
    } cases[] = {
        {1559, 1592, 0, 0, "19", "The test lines could only be inserted in the\nfollowing lines"},
        {1559, 1592, 1561, 1594, "330", "Attention, only one test line for each data line is valid!"},
    };
    PlanRow(0, "T-PAL 69");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Card(0, 0).byte(card_field::kOptionBlocksRead) = 0;
        Open(0, [&](Karte_DVBT_PAL& d) {
            Options(d, [&](Karte_DVBT_PAL_Optionen& o) {
                On<QCheckBox>(&o, 1556)->setChecked(false); // VPS off
                for (auto [check, line] : {std::pair{c.check1, c.line1}, std::pair{c.check2, c.line2}}) {
                    if (!check) continue;
                    On<QCheckBox>(&o, check)->click();
                    On<QLineEdit>(&o, line)->setText(QString::fromLatin1(c.value));
                }
                testing_support::ScriptedMessageBoxes boxes;
                boxes.Expect(QString::fromLatin1(c.text), platform::IDOK,
                             QStringLiteral("Information (Test lines)"));
                Close(o);
                boxes.Verify();
                EXPECT_TRUE(o.isVisible()) << "the dialog stays open";
                EXPECT_EQ(Card(0, 0).bytes()[1082] & 0x01, 0) << "VPS already stored";
                o.reject();
            });
            d.reject();
        });
    }
}

// Alt+C, pressed beside the "&Close" button, copies both channels' blocks
// into the other cards of the type, which keep the copy: opening a copied
// card's options shows it, not the defaults.
TEST_F(DvbtPalTest, CopyOptionsGoesToTheCardsOfTheSameTypeAndIsKept) {
    PlanRow(0, "T-PAL 69");
    PlanRow(1, "T-PAL 6B");
    PlanRow(2, "T-PAL 69");
    PlanRow(3, "T-PAL 69");
    PlanRow(4, "T-PAL 6A");
    uint8_t copied[50];
    Open(0, [&](Karte_DVBT_PAL& d) {
        Options(d, [&](Karte_DVBT_PAL_Optionen& o) {
            On<QCheckBox>(&o, 1556)->setChecked(false);
            On<QCheckBox>(&o, 1562)->setChecked(true); // no OSD messages
            testing_support::ScriptedMessageBoxes boxes;
            boxes.Expect(QStringLiteral(
                             "Copy the options of this plug-in card in all\nplug-in cards of the same type"),
                         platform::IDYES, QStringLiteral("Copy options"));
            boxes.Expect(QStringLiteral("Options in 2 plug-in card[s] copied!"), platform::IDOK,
                         QStringLiteral("Information"));
            // Keys reach a window's shortcuts once it is the active one.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&o));
            QTest::keyClick(&o, Qt::Key_C, Qt::AltModifier);
            boxes.Verify();
            EXPECT_TRUE(o.isVisible()) << "Alt+C reached the Close button";
            // Close is the default button: Enter stores and closes.
            QTest::keyClick(&o, Qt::Key_Return);
            EXPECT_FALSE(o.isVisible());
            EXPECT_EQ(o.result(), QDialog::Accepted);
        });
        std::memcpy(copied, Card(0, 0).bytes() + 1082, sizeof copied);
        d.reject();
    });
    // The copies stay in the other cards; Cancel takes back only this card's own.
    for (int slot : {2, 3}) {
        EXPECT_EQ(std::memcmp(Card(0, slot).bytes() + 1082, copied, sizeof copied), 0) << slot;
        EXPECT_EQ(Card(0, slot).byte(card_field::kOptionBlocksRead), 1) << slot;
    }
    EXPECT_EQ(Card(0, 1).bytes()[1082], 0) << "another type is not touched";
    EXPECT_EQ(Card(0, 4).bytes()[1082], 0);
    Open(2, [&](Karte_DVBT_PAL& d) {
        Options(d, [&](Karte_DVBT_PAL_Optionen& o) {
            EXPECT_FALSE(On<QCheckBox>(&o, 1556)->isChecked());
            EXPECT_TRUE(On<QCheckBox>(&o, 1562)->isChecked());
            o.reject();
        });
        d.reject();
    });
}

// The unit overview's runs on two cards with their output channels: the norm
// they send is the one a read took or the dialog chose.
class DvbtPalUnitRunsTest : public DvbtPalTest {
protected:
    void SetUp() override {
        description_ = "unit 1 model=0x6005\n"
                       "  card 1 type=0x69 hw=1 sw=0x30 rfin=474.0 rfout=599.2\n"
                       "  program 4740 name=\"Das Erste\" audio=101:deu\n"
                       "  card 2 type=0x6A hw=1 sw=0x30 rfin=306.0 rfout=607.2\n"
                       "  program 3060 name=\"Kabel Eins\" audio=201:deu\n"
                       "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";
        DvbtPalTest::SetUp();
    }
    void Press(const char* button) { Window().findChild<QPushButton*>(QLatin1String(button))->click(); }
    void ReadUnit() { Press("1099"); }
    void ProgramUnit() { Press("1098"); }
    void ProgramSystem() { Press("1175"); }
    std::array<uint8_t, 2> CardNorms() {
        return {Simulated(0).terrPal->tvNorm, Simulated(1).terrPal->tvNorm};
    }
    std::array<uint8_t, 2> RecordNorms(int at) { return {Card(0, 0).bytes()[at], Card(0, 1).bytes()[at]}; }
    QString DialogNorm(int row) {
        QString shown;
        Open(row, [&](Karte_DVBT_PAL& d) {
            shown = On<QComboBox>(&d, 1323)->currentText();
            d.reject();
        });
        return shown;
    }
};

// Cards set to SECAM stay SECAM through Read, Program, Read, Program System
// and Read; the dialog shows the norm the read took.
TEST_F(DvbtPalUnitRunsTest, SecamCardsStaySecamThroughTheUnitRuns) {
    sim_.Edit([](headend_sim::Simulator& s) {
        for (int slot : {0, 1})
            s.bus().UnitAt(1)->cards[size_t(slot)].terrPal->tvNorm = 1;
    });
    const std::array<uint8_t, 2> secam{1, 1};
    const std::pair<const char*, std::function<void()>> runs[] = {
        {"Read", [&] { ReadUnit(); }},         {"Program", [&] { ProgramUnit(); }},
        {"Read again", [&] { ReadUnit(); }},   {"Program System", [&] { ProgramSystem(); }},
        {"Read at last", [&] { ReadUnit(); }},
    };
    for (const auto& [name, run] : runs) {
        SCOPED_TRACE(name);
        run();
        ASSERT_EQ(Card(0, 0).cardType, 0x69);
        ASSERT_EQ(Card(0, 1).cardType, 0x6A);
        EXPECT_EQ(CardNorms(), secam);
        EXPECT_EQ(RecordNorms(45), secam);
        EXPECT_EQ(RecordNorms(845), secam);
    }
    EXPECT_EQ(DialogNorm(0), QStringLiteral("SECAM"));
    EXPECT_EQ(DialogNorm(1), QStringLiteral("SECAM"));
}

// The norm chosen in the dialog is the one Program unit sends: after the
// dialog's Program card and Escape (its read-back brings the audio level
// where the unit runs keep the norm) as after Close without programming.
TEST_F(DvbtPalUnitRunsTest, DialogsChoiceReachesProgramUnit) {
    ReadUnit();
    ASSERT_EQ(Card(0, 0).cardType, 0x69);
    Open(0, [&](Karte_DVBT_PAL& d) {
        EXPECT_EQ(On<QComboBox>(&d, 1323)->currentText(), QStringLiteral("PAL"));
        Pick(On<QComboBox>(&d, 1323), QStringLiteral("SECAM"));
        Pick(On<QComboBox>(&d, 1312), QStringLiteral("  0,0 dB"));
        d.ProgramButton()->click();
        d.reject();
    });
    EXPECT_EQ(CardNorms(), (std::array<uint8_t, 2>{1, 0}));
    ProgramUnit();
    EXPECT_EQ(CardNorms(), (std::array<uint8_t, 2>{1, 0}));

    Open(1, [&](Karte_DVBT_PAL& d) {
        Pick(On<QComboBox>(&d, 1323), QStringLiteral("SECAM"));
        Close(d);
    });
    ProgramUnit();
    EXPECT_EQ(CardNorms(), (std::array<uint8_t, 2>{1, 1}));
    ReadUnit();
    EXPECT_EQ(DialogNorm(0), QStringLiteral("SECAM"));
    ProgramUnit();
    EXPECT_EQ(CardNorms(), (std::array<uint8_t, 2>{1, 1}));
}

} // namespace
} // namespace unit_test
