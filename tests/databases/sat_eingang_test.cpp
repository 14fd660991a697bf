// The input-settings dialogs of a base unit, offscreen, and the W16 dialog's
// programming against the simulated head-end over a pseudo-terminal.
#include "databases/sat_eingang_dlg.h"
#include "databases/sat_eingang_w16_dlg.h"
#include "databases_fixture.h"

#include "link/transport.h"
#include "link/unit_ident.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "project/project_record.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>

using namespace project;

namespace {

// Gives the dialog tests an empty project with unit 0 current and two satellite databases on disk.
// A test writes the unit's inputs straight into the project record, opens a dialog on them, works
// its widgets and compares the record afterwards.
class InputSettings : public DatabasesTest {
protected:
    void SetUp() override {
        DatabasesTest::SetUp();
        ResetProject();
        currentUnit = 0;
        Put(QStringLiteral("Satelliten/Astra 19.2E.sat"), Sample());
        Put(QStringLiteral("Satelliten/Hot Bird.sat"), Sample());
    }
    // Fills one input of unit 0 behind the dialog's back. The index counts from 0, so the input a
    // message calls "2." is index 1 here.
    static void SetEntry(int input, const char* name, char letter, const char* lnc) {
        SatInputEntry& e = Unit(0).satInputs[input];
        platform::SetFieldText(e.satelliteName, name);
        e.polarisation = letter;
        platform::SetFieldText(e.lnbFrequency, lnc);
    }
    // Widgets carry their numeric control id as object name. A missing one is reported with its
    // id, and null is returned.
    template <typename W> static W* Find(QWidget* dialog, int id) {
        W* w = dialog->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so the signal
    // is sent by hand to reach handlers that wait for it.
    static void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
};

TEST_F(InputSettings, XyUnitKeepsMissingDatabasesAndZeroesInputs13To16) {
    Unit(0).unitType = kUnitTypeQ5;
    // Written in lower case on purpose: the dialog matches the database regardless of case and
    // stores the file's spelling, "Astra 19.2E", on accept.
    SetEntry(0, "astra 19.2e", 'H', "10600");
    // No such database was put in the folder. The combo shows the name with " (missing)" added,
    // but accept stores it without the suffix.
    SetEntry(1, "Gone 7E", 'v', "9750");
    SetEntry(13, "Hot Bird", 'h', "9750");
    SAT_EingangDlg d;
    d.show();
    auto* x = Find<QComboBox>(&d, 1045);
    EXPECT_EQ(x->currentText(), QStringLiteral("Astra 19.2E"));
    EXPECT_EQ(x->itemText(0), QStringLiteral("Astra 19.2E")); // sorted, "open" among them
    EXPECT_EQ(Find<QComboBox>(&d, 1046)->currentIndex(), 1);  // 'H'
    EXPECT_EQ(Find<QComboBox>(&d, 1047)->currentText(), QStringLiteral("Gone 7E (missing)"));
    EXPECT_EQ(Find<QComboBox>(&d, 1053)->currentText(), QStringLiteral("open"));
    EXPECT_TRUE(Find<QRadioButton>(&d, 1051)->isChecked());
    // Checked before accept(): opening the dialog has already cleared index 13, which is input 14.
    EXPECT_EQ(Unit(0).satInputs[13].satelliteName[0], 0);

    d.accept();
    EXPECT_FALSE(d.isVisible());
    EXPECT_STREQ(Unit(0).satInputs[0].satelliteName, "Astra 19.2E");
    EXPECT_STREQ(Unit(0).satInputs[1].satelliteName, "Gone 7E");
    EXPECT_STREQ(Unit(0).satInputs[2].satelliteName, "open");
    EXPECT_EQ(Unit(0).lnbPower, 'E');
}

TEST_F(InputSettings, LncFrequencyIsCheckedOnlyForFedInputs) {
    Unit(0).unitType = kUnitTypeQ5;
    SAT_EingangDlg d;
    d.show();
    auto* satellite = Find<QComboBox>(&d, 1045);
    auto* lnc = Find<QComboBox>(&d, 1049);
    // This is the frequency of the third input, which has no satellite. "abc" therefore passes the
    // check and is stored as typed.
    Find<QComboBox>(&d, 1057)->setEditText(QStringLiteral("abc")); // an input that is not fed
    satellite->setCurrentIndex(satellite->findText(QStringLiteral("Hot Bird")));
    // Both ends of the range belong to it: 1000 and 13000 pass, 999 and 13001 just miss. The last
    // case must be a valid one, as its value is what the record holds after the loop.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"999", false}, {"13001", false}, {"x", false}, {"1000", true}, {"13000", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        lnc->setEditText(QString::fromLatin1(c.text));
        if (!c.ok)
            boxes_.Expect(
                QStringLiteral("On entered LNC-Frequency is invalid!\n\nValid inputs: 1000 bis 13000 MHz"),
                platform::IDOK, QStringLiteral("Invalid input!"));
        d.accept();
        EXPECT_EQ(d.isVisible(), !c.ok);
        // An accepted dialog has closed, so it is shown again for the next case; after a refusal
        // it is still open.
        d.show();
    }
    EXPECT_STREQ(Unit(0).satInputs[0].lnbFrequency, "13000");
    EXPECT_STREQ(Unit(0).satInputs[2].lnbFrequency, "abc");
    d.reject(); // Escape does nothing
    EXPECT_TRUE(d.isVisible());
}

TEST_F(InputSettings, BandChangeProposesTheBandsOscillator) {
    Unit(0).unitType = kUnitTypeQ2Twin;
    SetEntry(0, "Hot Bird", 'h', "9800");
    SetEntry(5, "Astra 19.2E", 'V', "10600");
    // A copy of the whole entry, compared bytewise at the end to show that accept leaves an input
    // without a row alone.
    const SatInputEntry untouched = Unit(0).satInputs[5];
    SAT_EingangDlg d;
    d.show();
    auto* band = Find<QComboBox>(&d, 1046);
    auto* lnc = Find<QComboBox>(&d, 1049);
    EXPECT_EQ(lnc->currentText(), QStringLiteral("9800"));
    // From 'h' to vertical / Low stays in the low band, so the user's own 9800 is kept. Crossing
    // to the high band replaces it with 10600 and stores 'H' at once, before accept().
    Choose(band, 2); // vertical / Low: same band
    EXPECT_EQ(lnc->currentText(), QStringLiteral("9800"));
    EXPECT_EQ(Unit(0).satInputs[0].polarisation, 'h');
    Choose(band, 1); // horizontal / High
    EXPECT_EQ(lnc->currentText(), QStringLiteral("10600"));
    EXPECT_EQ(Unit(0).satInputs[0].polarisation, 'H');
    d.accept();
    EXPECT_EQ(std::memcmp(&Unit(0).satInputs[5], &untouched, sizeof untouched), 0); // type 4 has four rows
}

// Puts a simulated head-end behind the serial port. The simulator opens a pseudo-terminal, a link
// named COM1 in the data folder points to it, and the bus code finds it through interfaceName.
class W16Programming : public InputSettings {
protected:
    void SetUp() override {
        InputSettings::SetUp();
        std::strcpy(interfaceName, "COM1");
        interfaceChecked = 0;
        quietMode = 0;
        // A port left open by an earlier test would still lead to that test's simulator.
        bus::CloseSerialPort();
        platform::SetWaitScale(0.05);
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
        // The simulated unit answers at address 1, which must agree with busAddress[0] below.
        ASSERT_TRUE(sim_.Start(QStringLiteral("unit 1 model=0x6004 firmware=21,0x40\n")))
            << sim_.Error().toStdString();
        QFile::remove(PathOf(QStringLiteral("COM1"))); // a link left by an earlier start would win
        QFile::link(sim_.SlavePath(), PathOf(QStringLiteral("COM1")));
        Header().busAddress[0] = 1;
        Header().unitCount = 1;
        Unit(0).unitType = kUnitTypeW16;
    }
    // The port is closed before the simulator goes with the fixture, and the shortened waits are
    // put back because the scale outlives the test.
    void TearDown() override {
        bus::CloseSerialPort();
        platform::SetWaitScale(1.0);
        InputSettings::TearDown();
    }
    headend_sim::PtySimulator sim_;
};

TEST_F(W16Programming, ProgramsTheUnitAtOnceAndKeepsTheFanBit) {
    Unit(0).lnbPower = 0x40 | 0x10; // fan mode and LNC supply
    SetEntry(0, "Hot Bird", 'h', "9750");
    SAT_EingangW16Dlg d;
    d.show();
    auto* program = Find<QPushButton>(&d, 2);
    // The button stays hidden until a setting differs from what was loaded, and hides again once
    // programming has succeeded.
    EXPECT_FALSE(program->isVisible());
    EXPECT_TRUE(Find<QCheckBox>(&d, 1773)->isChecked());
    auto* satellite = Find<QComboBox>(&d, 61264); // input 3
    Choose(satellite, satellite->findText(QStringLiteral("Astra 19.2E")));
    EXPECT_TRUE(program->isVisible());
    EXPECT_EQ(unitSettingsChanged, 1);

    boxes_.Expect(QStringLiteral("Parameters programmed successfully!"), platform::IDOK,
                  QStringLiteral("Information"));
    program->click();
    EXPECT_FALSE(program->isVisible());
    EXPECT_EQ(unitSettingsChanged, 0);
    EXPECT_EQ(Unit(0).lnbPower, 0x40 | 0x10);

    // What the unit now holds comes back on a read.
    std::memset(Unit(0).satInputs, 0, sizeof Unit(0).satInputs);
    // The entries were zeroed just before, so the names compared below can have come from the
    // simulated unit alone.
    ASSERT_EQ(bus::TransferRemoteSupply(0x50, 0, true), 1);
    EXPECT_STREQ(Unit(0).satInputs[0].satelliteName, "Hot Bird");
    EXPECT_STREQ(Unit(0).satInputs[2].satelliteName, "Astra 19.2E");
    // The test never set a frequency for this input; 9750 went to the unit along with the
    // satellite chosen in the dialog.
    EXPECT_STREQ(Unit(0).satInputs[2].lnbFrequency, "9750");
}

TEST_F(W16Programming, Q8UnitHasNoSwitchAndNoRfSupply) {
    Unit(0).unitType = kUnitTypeQ8;
    // Bit 0x20 is set although this unit type has no use for it: accept must drop it and leave
    // 0x10.
    Unit(0).lnbPower = 0x20 | 0x10;
    Unit(0).unitOptionFlags = 0;
    SetEntry(1, "Hot Bird", 'h', "12");
    SAT_EingangW16Dlg d;
    d.show();
    EXPECT_FALSE(Find<QCheckBox>(&d, 61294)->isChecked());
    // Opening the dialog is enough to set this option bit, which started as 0.
    EXPECT_EQ(Unit(0).unitOptionFlags & 0x02, 0x02);
    // "12" lies below the valid range. The refusal names the input counted from 1, and the dialog
    // stays open until the value is corrected.
    boxes_.Expect(QStringLiteral("The entered LNC-Frequency of the 2. input is invalid!"), platform::IDOK,
                  QStringLiteral("Invalid input!"));
    d.accept();
    EXPECT_TRUE(d.isVisible());
    Find<QComboBox>(&d, 61279)->setEditText(QStringLiteral("9750"));
    d.accept();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(Unit(0).lnbPower, 0x10);
}

} // namespace
