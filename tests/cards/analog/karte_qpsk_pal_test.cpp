// The satellite-to-PAL and satellite-to-FM dialog, opened from the unit
// overview's rows and run against the simulated cards over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/karte_qpsk_pal.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <cstring>
#include <functional>

using namespace project;

namespace unit_test {
namespace {

const char kCards[] = "unit 1 model=0x6005\n"
                      "  card 1 type=0x68 hw=2 sw=0x20 programs=\"Alpha TV,Beta TV/S,Eighteen-chars-xyz/R\"\n"
                      "  card 2 type=0x66 hw=2 sw=0x20\n"
                      "  card 3 type=0x68 hw=2 sw=0x11\n"
                      "  card 4 type=0x68 hw=2 sw=0x20 programs=120\n"
                      "  card 5 type=0x68 hw=2 sw=0x20 programs=0\n";

using testing_support::Click;
using testing_support::Control;

void Activate(QDialog* dialog, const char* id, int index) {
    testing_support::Pick(Control<QComboBox>(dialog, id), index);
}

QString Text(int slot, int at) {
    return QString::fromLatin1(reinterpret_cast<const char*>(Card(0, slot).bytes() + at));
}

class QpskPalDialogTest : public testing_support::CardSheetTest<QDialog> {
protected:
    QpskPalDialogTest()
        : CardSheetTest(kCards, "dialog172", kUnitTypeQ8, testing_support::LeftOpen::Closed) {}
    headend_sim::QpskPalState State(int slot) {
        headend_sim::QpskPalState state;
        sim_.Edit([&](headend_sim::Simulator& s) { state = *s.bus().UnitAt(1)->cards[size_t(slot)].qpsk; });
        return state;
    }
    void Open(int row, const QString& type, const std::function<void(QDialog*)>& inside) {
        CardSheetTest::Open(row, type, [&](QDialog& d) { inside(&d); });
    }
};

// Every field programmed and compared with the parameters worked out by hand
// from the record layout, then read back into an empty record: the PAL card
// with a new firmware (level as 20 + dB, TV norm by its own command), the
// same card with an old firmware (level as a five-step code, no TV norm) and
// the FM card (FM frequency encoding, no audio mode).
TEST_F(QpskPalDialogTest, ProgramGivesTheHandWorkedParametersAndReadGivesThemBack) {
    const struct {
        int row;
        const char* type;
        const char* output;
        bool active;
        const char* symbolRate;             // typed
        const char* shown;                  // after the read
        std::array<uint8_t, 14> parameters; // 1-14 of the program command
        int level;                          // entry shown after the read
        uint8_t tvNorm;                     // what the card keeps
    } cases[] = {
        // Type, satellite 1234 MHz, flags (output off), symbol rate 22,425
        // (+40, +41, fifth digit), code rate 3/4, audio mode Joint Stereo,
        // level -2 dB (18), output 471,2 MHz, input 3, a zero byte.
        {0,
         "QPSK-PAL 68",
         "471,2",
         false,
         "22.425",
         "22,425",
         {0x68, 0x34, 0x12, 0x10, 0x42, 0x22, 0x34, 0x50, 0x02, 18, 0x12, 0x47, 0x02, 0x00},
         5,
         1},
        // The old card gets level code 3 (18 ... 20), which reads back as 0 dB.
        {2,
         "QPSK-PAL 68",
         "471,2",
         false,
         "22.425",
         "22,425",
         {0x68, 0x34, 0x12, 0x10, 0x42, 0x22, 0x34, 0x50, 0x02, 3, 0x12, 0x47, 0x02, 0x00},
         3,
         0},
        // 104,50 MHz is 450 in 10 kHz above 100 MHz; the FM card keeps its
        // audio mode byte. Symbol rate 27,500: 0x50, 0x27 and a fifth digit 0.
        {1,
         "QPSK-PAL 66",
         "104,50",
         true,
         "27.5",
         "27,500",
         {0x66, 0x34, 0x12, 0x00, 0x50, 0x27, 0x34, 0x00, 0x00, 18, 0x50, 0x04, 0x02, 0x00},
         5,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + QString::number(c.row).toStdString());
        testing_support::ScriptedMessageBoxes boxes;
        Open(c.row, QString::fromLatin1(c.type), [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Parameters of the %1. Plug-in card").arg(c.row + 1));
            const bool fm = c.row == 1;
            EXPECT_EQ(Control<QPushButton>(d, "1318")->isVisible(), fm);
            EXPECT_EQ(Control<QComboBox>(d, "1323")->isVisible(), !fm);
            EXPECT_EQ(Control<QComboBox>(d, "1316")->isEnabled(), !fm);
            Control<QLineEdit>(d, "1275")->setText(QStringLiteral("Test packet"));
            Control<QLineEdit>(d, "1276")->setText(QStringLiteral("1234"));
            Control<QComboBox>(d, "1317")->setCurrentIndex(2);
            Control<QLineEdit>(d, "1279")->setText(QString::fromLatin1(c.symbolRate));
            Control<QComboBox>(d, "1280")->setCurrentIndex(3);
            Control<QLineEdit>(d, "1286")->setText(QString::fromLatin1(c.output));
            Control<QCheckBox>(d, "1285")->setChecked(c.active);
            Control<QComboBox>(d, "1312")->setCurrentIndex(5);
            Control<QComboBox>(d, "1316")->setCurrentIndex(2);
            Control<QComboBox>(d, "1323")->setCurrentIndex(1);
            // A card that puts out no program asks for the search once.
            if (c.active)
                boxes.Expect("Please start the channel search to select a program stream!", platform::IDOK,
                             "Information");
            Click(d, "1287");
            boxes.Verify();
            Click(d, "1");
        });
        const auto p = Stored(c.row);
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ(p[size_t(i + 1)], c.parameters[size_t(i)]) << "parameter " << i + 1;
        EXPECT_EQ(State(c.row).tvNorm, c.tvNorm);

        std::memset(&Card(0, c.row), 0, sizeof(CardRecord));
        Card(0, c.row).cardType = c.parameters[0];
        Window().ShowUnit();
        Open(c.row, QString::fromLatin1(c.type), [&](QDialog* d) {
            Click(d, "1288");
            EXPECT_EQ(Control<QLineEdit>(d, "1276")->text(), "1234");
            EXPECT_EQ(Control<QLineEdit>(d, "1279")->text(), QString::fromLatin1(c.shown));
            EXPECT_EQ(Control<QComboBox>(d, "1280")->currentIndex(), 3);
            EXPECT_EQ(Control<QComboBox>(d, "1317")->currentIndex(), 2);
            EXPECT_EQ(Control<QLineEdit>(d, "1286")->text(), QString::fromLatin1(c.output));
            EXPECT_EQ(Control<QCheckBox>(d, "1285")->isChecked(), c.active);
            EXPECT_EQ(Control<QComboBox>(d, "1312")->currentIndex(), c.level);
            if (c.row != 1) {
                EXPECT_EQ(Control<QComboBox>(d, "1316")->currentIndex(), 2);
            }
            EXPECT_EQ(Control<QComboBox>(d, "1323")->currentIndex(), c.tvNorm);
            EXPECT_EQ(Control<QLineEdit>(d, "1281")->text(), "Scrambled Signal or service not present!");
            Click(d, "1");
        });
        if (c.row == 1) {
            EXPECT_STREQ(Card(0, c.row).outputChannel, "FM");
        }
    }
}

// The search lists what the card found (names cut to 15 characters), then a
// chosen program, audio stream and subtitle are switched on the card and
// kept in the record; Read card into an empty record finds them again.
TEST_F(QpskPalDialogTest, ChannelSearchAndSelectionReachTheCardAndTheRecord) {
    Open(0, QStringLiteral("QPSK-PAL 68"), [&](QDialog* d) {
        auto* dialog = static_cast<Karte_QPSK_PAL*>(d);
        Click(d, "1314");
        ASSERT_EQ(dialog->Programs().size(), 3u);
        auto* list = Control<QComboBox>(d, "1313");
        list->hidePopup();
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->itemText(2), "Eighteen-chars-");
        EXPECT_TRUE(Control<QCheckBox>(d, "1308")->isChecked()) << "program 1 is TV";
        EXPECT_EQ(Control<QLineEdit>(d, "1281")->text(), "OK");

        Activate(d, "1313", 1); // Beta TV, scrambled
        EXPECT_TRUE(Control<QCheckBox>(d, "1307")->isChecked());
        auto* audio = Control<QComboBox>(d, "1319");
        ASSERT_EQ(audio->count(), 2);
        EXPECT_EQ(audio->itemText(1), "PID 290 - eng"); // 0x100 + 16 * program + stream
        auto* subtitle = Control<QComboBox>(d, "1315");
        ASSERT_EQ(subtitle->count(), 3);
        EXPECT_EQ(subtitle->itemText(0), "keine / no");
        Activate(d, "1319", 1);
        Activate(d, "1315", 2);
        Click(d, "1");
    });
    const auto state = State(0);
    EXPECT_EQ(state.current, 2);
    EXPECT_EQ(state.audio, 2);
    EXPECT_EQ(state.subtitle, 2);
    EXPECT_EQ(Text(0, 852), "Beta TV");
    EXPECT_EQ(Text(0, 873), "fra");
    EXPECT_EQ(Text(0, 894), "PID 290 - eng");

    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    Card(0, 0).cardType = 0x68;
    Window().ShowUnit();
    Open(0, QStringLiteral("QPSK-PAL 68"), [&](QDialog* d) {
        Click(d, "1288");
        EXPECT_EQ(Control<QComboBox>(d, "1313")->currentText(), "Beta TV");
        Click(d, "1");
    });
    EXPECT_EQ(Text(0, 852), "Beta TV");
    EXPECT_EQ(Text(0, 873), "fra");
    EXPECT_EQ(Text(0, 894), "PID 290 - eng");
}

// 120 programs on the transponder: the first 99 are listed. A transponder
// without programs never reports an end: the card is restarted after the
// last poll, and the search ends in the warning and the "no input" state.
TEST_F(QpskPalDialogTest, SearchKeeps99ProgramsAndReportsAnEmptyTransponder) {
    Open(3, QStringLiteral("QPSK-PAL 68"), [&](QDialog* d) {
        Click(d, "1314");
        Control<QComboBox>(d, "1313")->hidePopup();
        EXPECT_EQ(static_cast<Karte_QPSK_PAL*>(d)->Programs().size(), 99u);
        EXPECT_EQ(Control<QComboBox>(d, "1313")->itemText(98), "Program 99");
    });
    testing_support::ScriptedMessageBoxes boxes;
    Open(4, QStringLiteral("QPSK-PAL 68"), [&](QDialog* d) {
        boxes.Expect("The card has been restarted!", platform::IDOK, "Information");
        boxes.Expect(
            "No program streams!\n\nPlease check the SAT-Signal and\nthe parameters of the transponder!",
            platform::IDOK, "Channel search failed!");
        Click(d, "1314");
        boxes.Verify();
        EXPECT_EQ(Control<QLineEdit>(d, "1281")->text(), "No Input-Signal!");
        EXPECT_EQ(Control<QComboBox>(d, "1313")->count(), 0);
    });
}

// The card's further audio query on Read card brings an audio text that
// must not overwrite the RDS name of the FM card.
TEST_F(QpskPalDialogTest, FurtherAudioQueryLeavesTheRdsName) {
    sim_.Edit([](headend_sim::Simulator& s) {
        headend_sim::QpskPalState& card = *s.bus().UnitAt(1)->cards[1].qpsk;
        card.found = 3;
        card.current = 1;
        card.audio = 2;
        card.audioExtra = 1; // not 0 and not above the current stream
    });
    Open(1, QStringLiteral("QPSK-PAL 66"), [&](QDialog* d) {
        std::strcpy(reinterpret_cast<char*>(Card(0, 1).bytes() + 915), "MY RDS");
        Click(d, "1288");
        Click(d, "1");
    });
    EXPECT_EQ(Text(1, 852), "Alpha TV");
    EXPECT_EQ(Text(1, 894), "PID 274 - eng");
    EXPECT_EQ(Text(1, 915), "MY RDS");
}

// On a unit with X/Y inputs the card in the first slot reports the unit's LNC
// power: read with the bit clear, the unit's flag becomes 'A' and every card
// record of the unit loses the bit.
class QpskPalXyUnitTest : public testing_support::CardSheetTest<QDialog> {
protected:
    QpskPalXyUnitTest()
        : CardSheetTest("unit 1 model=0x6001\n  card 1 type=0x68 hw=2 sw=0x20\n", "dialog172", kUnitTypeQ5) {}
};

TEST_F(QpskPalXyUnitTest, FirstSlotTellsTheUnitsLncPower) {
    Choose(Window().RowControls(0).cardType, QStringLiteral("QPSK-PAL 68"));
    Unit(0).lnbPower = 'E';
    for (int s = 0; s < kSlotsPerUnit; ++s)
        Card(0, s).bytes()[29] |= 0x08;
    testing_support::ReadRecords readBack;
    Open(0, [&](QDialog& d) {
        Click(&d, "1288");
        readBack.Take();
        d.reject();
    });
    readBack.PutBack();
    EXPECT_EQ(Unit(0).lnbPower, 'A');
    for (int s = 0; s < kSlotsPerUnit; ++s)
        EXPECT_EQ(Card(0, s).bytes()[29] & 0x08, 0) << "slot " << s;
}

// Both types after a search: every numbered control that shows lies inside
// the window and is no narrower than it asks; with TRIMVO_RENDER_DIR set the
// window is saved there as a picture.
TEST_F(QpskPalDialogTest, PicturesOfBothTypes) {
    const struct {
        int row;
        const char* type;
        const char* name;
    } cases[] = {{0, "QPSK-PAL 68", "karte_qpsk_pal_68"}, {1, "QPSK-PAL 66", "karte_qpsk_pal_66"}};
    for (const auto& c : cases) {
        Open(c.row, QString::fromLatin1(c.type), [&](QDialog* d) {
            Click(d, "1314");
            Control<QComboBox>(d, "1313")->hidePopup();
            d->adjustSize();
            testing_support::ExpectControlsFit(d, c.name, false, testing_support::Wide::PushButtonsAndLists);
            testing_support::RenderPicture(d, QLatin1String(c.name));
        });
    }
}

} // namespace
} // namespace unit_test
