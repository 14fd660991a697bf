// The RDS clock-time source dialog: the option byte it composes, the last
// synchronisation it shows, and Read / Set against the simulated FM cards.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/rds_zeitsignal.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "tests/support/modal_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace project;

namespace unit_test {
namespace {

// The program index goes into bits 2-4 with 0x20 as its on bit, the tuner index into bit 0 with
// 0x02 as its on bit: program index 4 and tuner index 1 give 0x20 + 0x10 + 0x02 + 0x01 = 0x33. An
// index of -1, a list without a selection, counts as 0.
TEST(ClockSourceByte, ComposesBothSourcesAndNeverTheCardsBits) {
    const struct {
        bool fromProgram;
        int program;
        bool fromTuner;
        int tuner;
        uint8_t byte;
    } cases[] = {
        {true, 4, true, 1, 0x33},  // both sources are stored
        {true, 7, false, 0, 0x3C}, // program 8: bits 2-4, nothing above
        {false, 0, true, 0, 0x02},
        {true, -1, true, -1, 0x22}, // nothing chosen in the lists: program 1, tuner A
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeClockSourceByte(c.fromProgram, c.program, c.fromTuner, c.tuner), c.byte)
            << c.program << " " << c.tuner;
}

// Byte 2 is the option byte; without its 0x80 the whole text is question marks, even if a date and
// time follow. Bytes 3 and 4 are the Modified Julian Date, high byte first: 0xE87E is 59518, or
// 31.10.2021. A zero date hides the date alone. Hours and minutes are BCD, so 0x14 0x35 reads
// 14:35.
TEST(ClockSourceByte, LastSynchronisationText) {
    const struct {
        uint8_t answer[8];
        const char* text;
    } cases[] = {
        {{6, 0xA2, 0x80, 0xE8, 0x7E, 0, 0x14, 0x35}, "Last Time synchronization: 31.10.2021 - 14:35"},
        {{6, 0xA2, 0x20, 0xE8, 0x7E, 0, 0x14, 0x35}, "Last Time synchronization: ??.??.?? - ??:??"},
        {{6, 0xA2, 0x80, 0, 0, 0, 0x09, 0x05}, "Last Time synchronization: ??.??.?? - 09:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastSynchronisationText(c.answer), QString::fromLatin1(c.text));
}

// Card n here is slot n - 1 in the tests. The versions lie on both sides of 0x18, and the clock
// entry gives card 1 the time and day number that Read must show.
const char kFmCards[] = "unit 1 model=0x6005\n"
                        "  card 1 type=0x82 hw=1 sw=0x20 clock=14:35/59518\n"
                        "  card 2 type=0x80 hw=1 sw=0x17\n"
                        "  card 3 type=0xA2 hw=1 sw=0x11\n";

class ClockSourceDialogTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QString::fromLatin1(kFmCards));
        PlanUnits(1, kUnitTypeQ8);
        Card(0, 0).cardType = 0x82;
        Card(0, 1).cardType = 0x80;
        Card(0, 2).cardType = 0xA2;
    }
    // What the simulated card itself holds in block 0xA2, so that a test can tell a byte that was
    // sent from one that is only in the record.
    QByteArray Kept(int slot) {
        QByteArray b;
        sim_.Edit([&](headend_sim::Simulator& s) {
            b = s.bus().UnitAt(1)->cards[size_t(slot)].classic.Block(0xA2);
        });
        return b;
    }
    void Run(int slot, const std::function<void(QDialog*)>& inside) {
        currentUnit = 0;
        currentSlot = slot;
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog245"), [&](QDialog* d) {
            inside(d);
            // DoModal returns only once the dialog is closed, so one that `inside` leaves open is
            // rejected here; this is the Escape of the tests below.
            if (d->isVisible()) d->reject();
        });
        RDS_Zeitsignal dialog;
        dialog.DoModal();
        EXPECT_TRUE(modals.Done());
    }
    uint8_t& Byte(int slot) { return Card(0, slot).bytes()[card_field::kOptionByte]; }
};

template <typename W> W* On(QDialog* d, int number) {
    W* w = d->findChild<W*>(QString::number(number));
    EXPECT_NE(w, nullptr) << number;
    return w;
}

// The two-output card: a stored program 5 selects nothing; Read shows the
// card's last synchronisation and byte, Set sends both sources, Escape keeps
// the record.
TEST_F(ClockSourceDialogTest, ReadAndSetOnACardThatTakesTheClockSource) {
    // 0x20 + (4 << 2): index 4 lies beyond the two entries of this card's list, so the list shows
    // no selection while the box stays ticked.
    Byte(0) = 0x30; // program 5 from its RDS data
    Run(0, [&](QDialog* d) {
        EXPECT_EQ(On<QComboBox>(d, 1870)->count(), 2);
        EXPECT_EQ(On<QComboBox>(d, 1870)->currentIndex(), -1);
        EXPECT_TRUE(On<QCheckBox>(d, 1773)->isChecked());
        On<QPushButton>(d, 1873)->click();
        EXPECT_EQ(On<QLabel>(d, 1875)->text(), "Last Time synchronization: 31.10.2021 - 14:35");
        EXPECT_EQ(Byte(0), 0x80) << "the card's byte: nothing chosen, a time known";
        const QString dir = qEnvironmentVariable("TRIMVO_RENDER_DIR");
        if (!dir.isEmpty()) d->grab().save(dir + QStringLiteral("/rds_zeitsignal.png"));
        // Read brought 0x80, which lacks 0x20, so the box is clear by now and this click ticks it.
        On<QCheckBox>(d, 1773)->click();
        EXPECT_TRUE(On<QComboBox>(d, 1870)->isEnabled());
        On<QComboBox>(d, 1870)->setCurrentIndex(1);
        On<QCheckBox>(d, 1774)->click();
        On<QComboBox>(d, 1871)->setCurrentIndex(1);
        On<QPushButton>(d, 1872)->click();
        // 0x20 + 0x04 for the second program and 0x02 + 0x01 for the second tuner; the 0x80 that
        // Read brought is not sent back.
        EXPECT_EQ(Kept(0), QByteArray(1, char(0x27)));
        On<QCheckBox>(d, 1774)->click();
    });
    EXPECT_EQ(Byte(0), 0x27) << "Escape stores nothing";
    Run(0, [&](QDialog* d) {
        On<QCheckBox>(d, 1774)->click();
        On<QPushButton>(d, 1)->click();
    });
    // Clearing the tuner box takes off 0x02 only; bit 0 still holds the tuner chosen in the list,
    // so 0x27 becomes 0x25.
    EXPECT_EQ(Byte(0), 0x25) << "Close stores";
}

// Firmware below xx.18 refuses Read and Set with the box and sends nothing;
// the converter without tuners takes the byte whatever its version.
TEST_F(ClockSourceDialogTest, OldFirmwareIsRefusedTheConverterIsNot) {
    Byte(1) = 0x02;
    testing_support::ScriptedMessageBoxes boxes;
    Run(1, [&](QDialog* d) {
        // Makes the dialog differ from the record: a Set that went through would turn 0x02 into
        // 0x22.
        On<QCheckBox>(d, 1773)->click();
        for (int button : {1873, 1872}) {
            boxes.Expect("Please use the software version xx.18 or greater for the time clock!",
                         platform::IDOK, "Information");
            On<QPushButton>(d, button)->click();
            boxes.Verify();
        }
        EXPECT_EQ(Byte(1), 0x02) << "Set changed nothing";
    });
    EXPECT_TRUE(Kept(1).isEmpty());

    Run(2, [&](QDialog* d) {
        EXPECT_FALSE(On<QCheckBox>(d, 1774)->isVisible());
        EXPECT_EQ(On<QComboBox>(d, 1870)->count(), 4);
        On<QCheckBox>(d, 1773)->click();
        On<QComboBox>(d, 1870)->setCurrentIndex(3);
        On<QPushButton>(d, 1872)->click();
    });
    // Entry 3 gives 3 << 2 = 0x0C, plus 0x20. This card's version 0x11 is even lower than the
    // refused card's 0x17, so the card type decides here.
    EXPECT_EQ(Kept(2), QByteArray(1, char(0x2C)));
}

} // namespace
} // namespace unit_test
