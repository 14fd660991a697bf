/*
 * Checks how the splitter dialog shows, stores, reads and programs a splitter, using the raw bytes
 * of the project record and a simulated device. A test fills the record before it creates the
 * dialog, because the controls are loaded from it, and then calls the dialog's handlers directly.
 * Edits reach the record when another splitter is chosen or the dialog is accepted. Reading
 * replaces the record with the device's data, while programming sends the controls' settings only
 * once the module and threshold checks have passed.
 */
#include "tests/unit/unit_fixture.h"

#include "project/project_state.h"
#include "unit/p911_konfiguration_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <cstring>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace unit_test {
namespace {

class SplitterTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        // Empty files are enough, because the dialog offers databases by file name. "X" is there
        // to be left out of the list.
        for (const char* name : {"Sat13E.sat", "X.sat"}) {
            QFile f(programDir_.filePath(QStringLiteral("Satelliten/") + name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        Header().splitterCount = 1;
        g_project.splitters[0].busAddress = 31;
    }
    // A view of the record and not a copy, so a pointer taken early also shows what the dialog
    // writes later.
    uint8_t* Record(int s = 0) { return reinterpret_cast<uint8_t*>(&g_project.splitters[s]); }
    template <typename W> W* Control(P911_KonfigurationDlg& d, int id) {
        return d.findChild<W*>(QString::number(id));
    }
};

TEST_F(SplitterTest, ShowsAndStoresTheRecordByteForByte) {
    Header().splitterCount = 2;
    g_project.splitters[1].busAddress = 32;
    Header().busControllerPresent = 1;
    uint8_t* r = Record();
    r[1] = 0x04;
    // fields[i] lands in r[2 + i]. The current thresholds count steps of 0,05 A: 3 is 0,15 A, 12
    // is 0,60 A, 28 is 1,40 A and 30 is 1,50 A.
    const uint8_t fields[14] = {5, 1, 1, 3, 12, 0xA1, 0xA2, 32, 0, 1, 28, 30, 0xB1, 0xB2};
    std::memcpy(r + 2, fields, 14);
    std::strcpy(reinterpret_cast<char*>(r + 16), "Sat13E");
    r[36] = 'x';                                             // not a letter of the table
    std::strcpy(reinterpret_cast<char*>(r + 44), "Gone 5E"); // no database here
    r[64] = 'V';

    P911_KonfigurationDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "1. SAT IF Splitter ( Bus address: 31 )");
    auto* satX = Control<QComboBox>(dialog, 1545);
    EXPECT_EQ(satX->currentText(), "Sat13E");
    EXPECT_EQ(satX->findText(QStringLiteral("X")), -1); // a one-character name is no database
    // The unknown letter is already replaced in the record while the dialog loads, before anything
    // is stored.
    EXPECT_EQ(r[36], 'h');
    EXPECT_EQ(Control<QComboBox>(dialog, 1509)->currentText(), "2.5 dB");
    EXPECT_EQ(Control<QComboBox>(dialog, 1511)->currentText(), "0,15 A");
    EXPECT_EQ(Control<QComboBox>(dialog, 1512)->currentText(), "0,60 A");
    EXPECT_EQ(Control<QComboBox>(dialog, 1517)->currentText(), "1,40 A");
    EXPECT_EQ(Control<QComboBox>(dialog, 1518)->currentText(), "1,50 A");
    EXPECT_EQ(Control<QComboBox>(dialog, 1521)->currentText(), "2");

    // Another splitter and back: the first is stored as shown.
    dialog.OnSplitterChanged(1);
    EXPECT_EQ(dialog.windowTitle(), "2. SAT IF Splitter ( Bus address: 32 )");
    dialog.OnSplitterChanged(0);
    EXPECT_EQ(std::memcmp(r + 2, fields, 14), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(r + 44), "Gone 5E"); // kept, though missing here
    EXPECT_EQ(r[64], 'V');

    auto* inputs = Control<QComboBox>(dialog, 1521);
    inputs->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), so the test emits it as a user's choice would.
    // Which controls are enabled is then settled in OnTimer().
    Q_EMIT inputs->activated(0);
    dialog.OnTimer();
    EXPECT_FALSE(Control<QComboBox>(dialog, 1515)->isEnabled());
    EXPECT_TRUE(Control<QComboBox>(dialog, 1511)->isEnabled());
    Control<QCheckBox>(dialog, 1508)->setChecked(false);
    dialog.OnTimer();
    EXPECT_FALSE(Control<QComboBox>(dialog, 1511)->isEnabled());
    dialog.accept();
    // Going back to one input clears bit 0x04, and unticking 1508 clears byte 4.
    EXPECT_EQ(r[1] & 0x04, 0);
    EXPECT_EQ(r[4], 0);
}

TEST_F(SplitterTest, ReadTakesEverythingFromTheSplitter) {
    StartHeadEnd(QStringLiteral("splitter 31 firmware=0x01,0x20 modules=2 currents=35,120,24\n"
                                "  input 0 name=Sat13E band=V lnb=10600\n"
                                "  input 1 name=\"Astra 19.2E\" band=v lnb=09750\n"));
    // These 14 settings arrive in the record from byte 2 on; bit 0x04 of byte 1 follows from
    // modules=2.
    sim_.Edit([](headend_sim::Simulator& s) {
        s.bus().SplitterAt(31)->settings = {4, 1, 0, 2, 10, 7, 8, 6, 0, 1, 1, 5, 9, 9};
    });
    P911_KonfigurationDlg dialog;
    dialog.OnReadSplitter();
    uint8_t* r = Record();
    const uint8_t expected[14] = {4, 1, 0, 2, 10, 7, 8, 6, 0, 1, 1, 5, 9, 9};
    EXPECT_EQ(std::memcmp(r + 2, expected, 14), 0);
    EXPECT_EQ(r[1], 0x04);
    EXPECT_STREQ(reinterpret_cast<char*>(r + 16), "Sat13E");
    EXPECT_EQ(r[36], 'V');
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(r + 37), 5), "10600");
    EXPECT_STREQ(reinterpret_cast<char*>(r + 44), "Astra 19.2E");
    // Measured currents count hundredths of an ampere, so 35 reads 0,35 A, unlike the thresholds
    // with their steps of 0,05 A.
    EXPECT_EQ(Control<QLabel>(dialog, 1525)->text(), "0,35 A");
    EXPECT_EQ(Control<QLabel>(dialog, 1526)->text(), "1,20 A");
    EXPECT_EQ(Control<QLabel>(dialog, 1550)->text(), "Version: 01.20");
}

TEST_F(SplitterTest, ProgramChecksModulesAndThresholdsFirst) {
    // The third current, 20, is the limit in threshold steps: 20 x 0,05 A = 1,00 A.
    StartHeadEnd(QStringLiteral("splitter 31 modules=1 currents=10,0,20\n"));
    uint8_t* r = Record();
    r[1] = 0x04; // asks for the second module
    r[4] = 1;    // X monitoring
    r[6] = 22;   // 1,10 A, above the splitter's maximum of 1,00 A
    r[13] = 2;
    P911_KonfigurationDlg dialog;
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(
            QStringLiteral("There is only one SAT-Module in the connected SAT IF-Splitter installed!"));
        dialog.OnProgramSplitter();
    }
    Control<QComboBox>(dialog, 1521)->setCurrentIndex(0); // one input: the module check passes
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Please check the alarm thresholds\nof the remote supply powering!\n\n"
                                    "The max. remote current is 1,00 A !"));
        dialog.OnProgramSplitter();
    }
    std::array<uint8_t, 14> settings{};
    sim_.Edit([&](headend_sim::Simulator& s) { settings = s.bus().SplitterAt(31)->settings; });
    // Both refusals must come before anything is sent, so all 14 settings are still zero.
    EXPECT_EQ(settings, (std::array<uint8_t, 14>{})); // nothing programmed

    // List index and stored value differ by two here: index 18 is sent as 20.
    Control<QComboBox>(dialog, 1512)->setCurrentIndex(18); // 1,00 A
    dialog.OnProgramSplitter();
    QByteArray name;
    sim_.Edit([&](headend_sim::Simulator& s) {
        settings = s.bus().SplitterAt(31)->settings;
        name = QByteArray(reinterpret_cast<const char*>(s.bus().SplitterAt(31)->inputs[0].name.data()));
    });
    EXPECT_EQ(settings[4], 20);
    EXPECT_EQ(settings[2], 1);
    // The test gives this input no name, and the splitter receives "open" for it.
    EXPECT_EQ(name, "open");

    // The device now answers with another code, so reading has to end in the message.
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().SplitterAt(31)->deviceCode = 0x6005; });
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The selected device is not compatibel!"));
    dialog.OnReadSplitter();
}

} // namespace
} // namespace unit_test
