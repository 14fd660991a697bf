// The single-channel QAM card dialog, opened from the unit overview's rows
// and run against the simulated card over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/card_dialogs.h"
#include "cards/digital/karte_d_dlg.h"
#include "project/bcd_conversions.h"
#include "project/card_catalogue.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <cstring>

using namespace project;

namespace unit_test {
namespace {

// Drives the dialog the way a user does and compares what ends up in the project's card record, in
// the simulated card's 28 parameter bytes and in the overview row. The fixture starts a simulated
// unit holding the two cards below, and a test then plans a row, which fills the record. Opening
// the row's details runs a lambda while the modal dialog is up; it finds controls by their numeric
// names and has to end the dialog. Message boxes are scripted before the click that raises them
// and verified afterwards.
const char kUnitWithQamCards[] = "unit 1 model=0x6005\n"
                                 "  card 1 type=0x61 hw=2 sw=0x31\n"
                                 "  card 2 type=0x60 hw=1 sw=0x10\n"
                                 "  input 0 name=\"Astra 19.2E\" band=h lnb=09750\n";

// The first cards of the type take only the upper special channels.
const QString kS25 = QStringLiteral("S 25 /");

using testing_support::Click;
using testing_support::Control;

// Lets the dialog's 100 ms timer run the re-read a take-over asked for.
void WaitForReread() {
    // The result of the wait is dropped, so a caller that depends on the re-read checks
    // cardRereadPending itself afterwards.
    testing_support::WaitFor([] { return cardRereadPending == 0; });
}

// The record keeps its BCD fields low byte first, while BcdBytesToInt takes the high byte first,
// hence the swap. The bytes 0x00, 0x49 give 4900, which is 490,0 MHz.
int Bcd(const uint8_t* lowHigh) {
    return BcdBytesToInt(lowHigh[1], lowHigh[0]);
}

class QamCardDialogTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QString::fromLatin1(kUnitWithQamCards));
        PlanUnits(1, kUnitTypeQ8);
        // Byte 10 is the high BCD byte of the output symbol rate and byte 9 the low one. The edit
        // has to follow StartHeadEnd, which sets up the cards it changes.
        sim_.Edit([](headend_sim::Simulator& s) { // the cards put out 6,900 MS/s
            for (int k = 0; k < 2; ++k)
                s.bus().UnitAt(1)->cards[size_t(k)].parameters[10] = 0x69;
        });
    }
    void TearDown() override {
        // serviceControls is program-wide, so a value set by one test would otherwise still hold
        // in the next.
        serviceControls = 0;
        UnitOverviewTest::TearDown();
    }
    // A row planned as a user does it: type, program from the database, channel.
    void PlanRow(int row, const QString& type, const QString& channel = QStringLiteral("K 21 /")) {
        // The program is fixed, so tests can rely on the name ZDFvision. Rows planned as D-QAM 60
        // pass kS25 in place of the default channel.
        PlanRowWith(row, type, QStringLiteral("ZDFvision"), channel);
    }
    // Slots count from 0 here, so slot 0 is "card 1" of the unit text.
    std::array<uint8_t, 28> Stored(int slot) { return testing_support::StoredParameters(sim_, slot); }
    void Details(int row) {
        // Clicks without scripting a dialog, for a test that expects several in turn and has
        // queued them itself. A failed ASSERT leaves only this helper, not the calling test.
        QPushButton* details = Window().RowControls(row).details;
        ASSERT_TRUE(details->isEnabled());
        details->click();
    }
    // Opens the row's dialog; `inside` acts on it and must end it.
    void Open(int row, const std::function<void(QDialog*)>& inside) {
        // Expects exactly the dialog named dialog144; the inner lambda only turns the reference it
        // is given into the pointer the tests use.
        testing_support::OpenFromDetails<QDialog>(
            Window().RowControls(row).details, QStringLiteral("dialog144"),
            std::function<void(QDialog&)>([&](QDialog& d) { inside(&d); }));
    }
};

TEST_F(QamCardDialogTest, ProgramFromTheOverviewThenReadBackIntoAnEmptyRecord) {
    serviceControls = 1; // the output frequency may be typed
    PlanRow(0, QStringLiteral("D-QAM 61"));
    Open(0, [](QDialog* d) {
        EXPECT_EQ(d->objectName(), "dialog144");
        EXPECT_EQ(d->windowTitle(), "Parameters of the 1. Plug-in card");
        EXPECT_EQ(Control<QLabel>(d, "1119")->text(), "D-QAM 61");
        EXPECT_EQ(Control<QLabel>(d, "1120")->text(), "ZDFvision");
        EXPECT_EQ(Control<QLabel>(d, "1127")->text(), "K 21");
        EXPECT_EQ(Control<QLineEdit>(d, "1124")->text(), "474,00");
        EXPECT_EQ(Control<QLineEdit>(d, "1124")->accessibleName(), "Output frequency");
        // Channels here are 8 MHz apart: K 21 is 474 MHz, so 490 MHz is two steps up, K 23.
        Control<QLineEdit>(d, "1124")->setText(QStringLiteral("490,0"));
        Control<QComboBox>(d, "1131")->setEditText(QStringLiteral("6,111"));
        // The index of the modulation list becomes the high nibble of area43: index 3 is stored as
        // 0x30.
        Control<QComboBox>(d, "1130")->setCurrentIndex(3); // 64 QAM
        Click(d, "1126");
        EXPECT_EQ(Control<QLabel>(d, "1127")->text(), "K 23") << "looked up again from the frequency";
        EXPECT_EQ(Control<QLineEdit>(d, "1205")->text(), "00");
        EXPECT_EQ(Control<QLineEdit>(d, "1204")->text(), "OK");
        EXPECT_FALSE(Control<QLabel>(d, "1249")->text().isEmpty()) << "identified while programming";
        // The picture of the dialog in the documentation.
        if (const QByteArray dir = qgetenv("TRIMVO_SCREENSHOT_DIR"); !dir.isEmpty())
            d->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/card-dialog.png"));
        Click(d, "1");
    });

    // This must be a copy, because the record itself is zeroed further down and the values are
    // compared again after reading back.
    const CardRecord planned = Card(0, 0);
    EXPECT_EQ(Bcd(planned.outputFrequencyA), 4900);
    EXPECT_EQ(Bcd(planned.outputSymbolRateA), 6111);
    EXPECT_EQ(planned.area43, 0x30);
    const auto p = Stored(0);
    EXPECT_EQ(p[2], planned.inputFrequencyA[0]);
    EXPECT_EQ(p[3], planned.inputFrequencyA[1]);
    EXPECT_EQ(p[8], 0x30) << "modulation";
    // The rate 6,111 is the BCD number 6111, split into 0x11 and 0x61 with the low byte first; the
    // frequency below follows the same order.
    EXPECT_EQ(p[9], 0x11) << "output symbol rate 6,111";
    EXPECT_EQ(p[10], 0x61);
    EXPECT_EQ(p[11], 0x00) << "output frequency 490,0";
    EXPECT_EQ(p[12], 0x49);

    // The record is emptied; Details reads the type, and Read card the rest.
    std::memset(&Card(0, 0), 0, sizeof(CardRecord));
    Window().ShowUnit();
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("Should be read out the card type?", platform::IDYES, "Unknown card type!");
    Open(0, [](QDialog* d) {
        EXPECT_EQ(Control<QLabel>(d, "1119")->text(), "D-QAM 61");
        Click(d, "1125");
        Click(d, "1");
    });
    boxes.Verify();
    const CardRecord& read = Card(0, 0);
    EXPECT_EQ(read.cardType, 0x61);
    EXPECT_EQ(Bcd(read.inputFrequencyA), Bcd(planned.inputFrequencyA));
    EXPECT_EQ(Bcd(read.outputFrequencyA), 4900);
    EXPECT_EQ(Bcd(read.outputSymbolRateA), 6111);
    EXPECT_EQ(read.area43, 0x30);
    EXPECT_STREQ(read.outputChannel, "K 23");
    EXPECT_STREQ(read.programNameA, "ZDFvision") << "named from the database by input and frequency";
    // This is the sw=0x31 of card 1 in the unit text, so it comes from the card and not from the
    // planned record.
    EXPECT_EQ(g_project.unitIdent[0].cards[0].cardVersion, 0x31);
    EXPECT_EQ(Window().RowControls(0).cardType->currentText(), "D-QAM 61") << "rows refreshed";
}

TEST_F(QamCardDialogTest, InstalledTypeIsTakenOverAndTheDialogReopensAndReads) {
    PlanRow(0, QStringLiteral("D-QAM 60"), kS25); // the card in slot 1 is a 0x61
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("The selected card type and the installed\ncard type are not equal!\n\nContinue?",
                 platform::IDYES, "Card type D-QAM 61 identified!");
    testing_support::ModalDialogs modals;
    // The two expectations are served in order. The first handler does not end its dialog:
    // accepting the type found by reading closes it, and the second dialog opens in its place.
    modals.Expect(QStringLiteral("dialog144"), [](QDialog* d) {
        EXPECT_EQ(Control<QLabel>(d, "1119")->text(), "D-QAM 60");
        Click(d, "1125");
    });
    modals.Expect(QStringLiteral("dialog144"), [](QDialog* d) {
        WaitForReread();
        EXPECT_EQ(cardRereadPending, 0) << "the reopened dialog consumed the request";
        EXPECT_EQ(Control<QLabel>(d, "1119")->text(), "D-QAM 61");
        EXPECT_EQ(g_project.unitIdent[0].cards[0].cardVersion, 0x31) << "the card was read at once";
        Click(d, "1");
    });
    Details(0);
    boxes.Verify();
    // The checks inside a handler run only if its dialog appears, so the count proves that both
    // did.
    EXPECT_EQ(modals.Answered(), 2);
    EXPECT_EQ(Card(0, 0).cardType, 0x61);
    EXPECT_EQ(Window().RowControls(0).cardType->currentText(), "D-QAM 61");
}

TEST_F(QamCardDialogTest, RefusedOutputSymbolRateKeepsTheDialogOpenAndSendsNothing) {
    PlanRow(0, QStringLiteral("D-QAM 61"));
    const CardRecord before = Card(0, 0);
    const auto stored = Stored(0);
    testing_support::ScriptedMessageBoxes boxes;
    Open(0, [&](QDialog* d) {
        // 7,501 lies just above the upper limit. 10,31 has two decimals, and its digits alone,
        // 1031, would pass as 1,031, so the position of the comma has to count.
        for (const char* text : {"7,501", "10,31"}) {
            boxes.Expect("The entered output symbol rate is invalid!\n\nValid inputs: 1,000 to 7,500 MS/s",
                         platform::IDOK, "Error RF-Output A !");
            Control<QComboBox>(d, "1131")->setEditText(QString::fromLatin1(text));
            Click(d, "1");
            boxes.Verify();
            EXPECT_TRUE(d->isVisible()) << text;
            EXPECT_EQ(Bcd(Card(0, 0).outputSymbolRateA), Bcd(before.outputSymbolRateA)) << text;
        }
        // Button 1 cannot close the dialog while the rate is refused, so the test cancels it.
        d->reject();
    });
    // Compares the card's whole parameter block, so a partly sent change would show up too.
    EXPECT_EQ(Stored(0), stored);
}

TEST_F(QamCardDialogTest, PlanningOnlyTypeDisablesTheCardButtonsAndStoresOnClose) {
    PlanRow(0, QStringLiteral("D-QAM 67"));
    Open(0, [](QDialog* d) {
        EXPECT_FALSE(Control<QPushButton>(d, "1125")->isEnabled());
        EXPECT_FALSE(Control<QPushButton>(d, "1126")->isEnabled());
        Control<QCheckBox>(d, "1162")->setChecked(false);
        Control<QComboBox>(d, "1130")->setCurrentIndex(5);
        Click(d, "1");
    });
    // Index 5 gives 0x50 by the same high-nibble rule.
    EXPECT_EQ(Card(0, 0).area43, 0x50);
    EXPECT_EQ(Card(0, 0).channelFlagsA & 0x10, 0x10) << "switched off";
}

TEST_F(QamCardDialogTest, TransparentModeComputesTheOutputRate) {
    PlanRow(0, QStringLiteral("D-QAM 61"));
    CardRecord& card = Card(0, 0);
    // The input values go straight into the record before the dialog opens, low byte at index 0:
    // 0x50 and 0x27 read as 2750.
    card.inputSymbolRateA[1] = 0x27; // 27,50 MS/s
    card.inputSymbolRateA[0] = 0x50;
    card.codeRateA = 0x34;
    card.area43 = 0x30; // 64 QAM
    Open(0, [](QDialog* d) {
        auto* rate = Control<QComboBox>(d, "1131");
        // click() emits clicked as a user's click does; setChecked would emit only toggled.
        Control<QCheckBox>(d, "1163")->click();
        EXPECT_EQ(rate->currentIndex(), 0);
        // QPSK carries 2 bits per symbol and 64 QAM 6, so 27,50 x 3/4 x 2 / 6 = 6,875. With the 4
        // bits of 16 QAM the result is 10,3125, shown as 10,31.
        EXPECT_EQ(rate->currentText(), "6,875");
        EXPECT_FALSE(rate->isEnabled());
        // 16 QAM gives 10,31 MS/s: shown at once, never stored as 1,031.
        auto* modulation = Control<QComboBox>(d, "1130");
        modulation->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so
        // the test emits it.
        Q_EMIT modulation->activated(1);
        EXPECT_EQ(rate->currentText(), "10,31");
        // The computed rate is an extra entry ahead of the four regular ones, and leaving the mode
        // removes it again.
        EXPECT_EQ(rate->count(), 5);
        Control<QCheckBox>(d, "1163")->click();
        EXPECT_EQ(rate->currentText(), "6,900");
        EXPECT_EQ(rate->count(), 4);
        EXPECT_TRUE(rate->isEnabled());
        Click(d, "1");
    });
    EXPECT_EQ(Bcd(card.outputSymbolRateA), 6900);
    // Bit 0x40 marks the transparent mode, which was switched off again before closing.
    EXPECT_EQ(card.channelFlagsA & 0x40, 0);
}

TEST_F(QamCardDialogTest, OldType60CardsRefuseWhatTheirVersionCannotDo) {
    struct Case {
        uint8_t version; // the card's byte in the input-index position
        bool active, transparent;
        const char* refusal; // null: programmed
    };
    // The first case is refused for switching the channel off, the second for the transparent
    // mode. The third asks for both on a newer version and is programmed.
    const Case cases[] = {
        {0x90, false, false, "only\n supported on the card version 1.10 or higher!"},
        {0xA0, true, true, "The transparent data mode is only supported\non the card version 3.00"},
        {0xB0, false, true, nullptr},
    };
    PlanRow(1, QStringLiteral("D-QAM 60"), kS25);
    for (const Case& c : cases) {
        sim_.Edit([&](headend_sim::Simulator& s) { s.bus().UnitAt(1)->cards[1].parameters[13] = c.version; });
        // Without this, programming would overwrite the version byte just placed in the card with
        // the planned input number.
        Card(0, 1).inputNumberA = c.version; // programmed into the same byte
        testing_support::ScriptedMessageBoxes boxes;
        if (c.refusal)
            boxes.Expect(QString::fromLatin1(c.refusal), platform::IDOK, "Plug-in card not programmed!");
        Open(1, [&](QDialog* d) {
            Control<QCheckBox>(d, "1162")->setChecked(c.active);
            // A click toggles the box, so it is made only when the state differs from the wanted
            // one.
            if (Control<QCheckBox>(d, "1163")->isChecked() != c.transparent)
                Control<QCheckBox>(d, "1163")->click();
            Click(d, "1126");
            d->reject();
        });
        boxes.Verify();
        const auto p = Stored(1);
        // The card may carry the transparent bit only after an accepted request, which is the 0xB0
        // case alone.
        EXPECT_EQ((p[4] & 0x40) != 0, !c.refusal && c.transparent) << int(c.version);
        if (c.version < 0xB0) {
            EXPECT_EQ(g_project.unitIdent[0].cards[1].hardwareVersion, 0x10);
            // Below 0xB0 the version comes from the byte itself: 0x90 gives 0x10 and 0xA0 gives
            // 0x20. From 0xB0 on it is the sw=0x10 of the unit text.
            EXPECT_EQ(g_project.unitIdent[0].cards[1].cardVersion, c.version - 0x80);
        } else {
            EXPECT_EQ(g_project.unitIdent[0].cards[1].cardVersion, 0x10) << "read with the identification";
        }
    }
}

TEST_F(QamCardDialogTest, DetailsFollowsTheCardType) {
    const auto& row = Window().RowControls(0);
    // A family of the row's list whose dialog is not built yet, while there is one.
    QString withoutDialog;
    // Stops at the first type that has a dialog class without a create function and is also
    // offered in this row's list. If there is none, the block below is skipped.
    for (int t = 1; t <= 0xFC && withoutDialog.isEmpty(); ++t)
        if (const CardDialogClass* c = FindCardDialogClass(uint8_t(t));
            c && !c->create && row.cardType->findText(CardTypeName(uint8_t(t), 0)) >= 0)
            withoutDialog = CardTypeName(uint8_t(t), 0);
    if (!withoutDialog.isEmpty()) {
        Choose(row.cardType, withoutDialog);
        EXPECT_FALSE(row.details->isEnabled()) << "no dialog for this family yet";
        EXPECT_EQ(row.details->toolTip(), "The card type has no dialog yet");
    }

    Choose(row.cardType, QStringLiteral("D-QAM 60"));
    ASSERT_TRUE(row.details->isEnabled());
    // Channel text, frequency and the row's channel choice are all overwritten, so that Details
    // has no output channel to work with.
    std::memset(Card(0, 0).outputChannel, 0, 5);
    Card(0, 0).outputFrequencyA[1] = 0x47; // nothing to derive first
    Window().RowControls(0).rfA->setCurrentIndex(-1);
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("Please assign an output channel first!", platform::IDOK, "Information!");
    row.details->click();
    boxes.Verify();

    Card(0, 0).cardType = 1;
    // The type was written behind the row's back, so the row status is refreshed before the button
    // is clicked again.
    Window().RefreshAllRowStatus();
    boxes.Expect("No parameters available!", platform::IDOK, "Information!");
    row.details->click();
    boxes.Verify();
}

} // namespace
} // namespace unit_test
