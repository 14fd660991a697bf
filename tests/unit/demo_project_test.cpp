// The demo's own project: the simulated head-end's units at their bus
// addresses with their satellite inputs, so that Read System works at once.
//
// The file is written by the program: after a change of the demo head-end run
//   TRIMVO_WRITE_DEMO_PROJECT=1 build-test/tests/unit_tests --gtest_filter='DemoProject*'
// and commit resources/demo/Demo.w16.
#include "tests/unit/unit_fixture.h"

#include "project/card_outputs.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/description.h"
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/simulator.h"
#include "unit/q_kanal_prog_tab_dlg.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <cstring>

using namespace project;

namespace unit_test {
namespace {

const QString kDescription = QStringLiteral(TRIMVO_SOURCE_DIR "/tools/headend-sim/sample-headend.txt");
const QString kDemoProject = QStringLiteral(TRIMVO_SOURCE_DIR "/resources/demo/Demo.w16");
constexpr uint32_t kDemoProjectId = 0x44454D4F;

// The description as `scripts/run --demo` gives it to the simulator.
QString DemoHeadEnd() {
    QFile f(kDescription);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (!line.startsWith(QLatin1String("modem"))) lines << line;
    return lines.join(u'\n');
}

uint8_t UnitTypeOfModel(uint16_t model) {
    switch (model) {
    case 0x6001:
        return kUnitTypeQ5;
    case 0x6004:
        return kUnitTypeW16;
    case 0x6006:
        return kUnitTypeQ2Twin;
    case 0x6008:
        return kUnitTypeP1;
    default:
        return kUnitTypeQ8;
    }
}

// The project a user would plan for the demo head-end.
void PlanDemoProject() {
    ResetProject();
    QString error;
    const auto description = headend_sim::ParseDescription(DemoHeadEnd(), &error);
    ASSERT_TRUE(description) << error.toStdString();
    int units = 0;
    int splitters = 0;
    for (const auto& device : description->devices) {
        if (auto* unit = dynamic_cast<const headend_sim::BaseUnit*>(device.get())) {
            Header().busAddress[units] = unit->address;
            BaseUnitRecord& u = Unit(units);
            u.unitType = UnitTypeOfModel(unit->deviceCode);
            u.lnbPower = u.unitType == kUnitTypeQ5 || u.unitType == kUnitTypeQ2Twin ? 'A' : 0;
            for (auto& input : u.satInputs) {
                std::strcpy(input.satelliteName, "open");
                input.polarisation = 'h';
            }
            for (std::size_t i = 0; i < unit->inputs.size() && i < 16; ++i) {
                SatInputEntry& input = u.satInputs[i];
                const auto& entry = unit->inputs[i];
                std::memset(input.satelliteName, 0, sizeof input.satelliteName);
                std::memcpy(input.satelliteName, entry.name.data(), sizeof input.satelliteName - 1);
                input.polarisation = char(entry.band);
                std::memcpy(input.lnbFrequency, entry.lnb.data(), entry.lnb.size());
            }
            ++units;
        } else if (dynamic_cast<const headend_sim::Splitter*>(device.get())) {
            g_project.splitters[splitters++].busAddress = device->address;
        }
    }
    Header().unitCount = units;
    Header().splitterCount = uint8_t(splitters);
}

TEST(DemoProject, IsTheDemoHeadEndsOwnProject) {
    PlanDemoProject();
    QByteArray image;
    const auto now = FileHooks().now;
    FileHooks().now = [] { return QDateTime(QDate(2026, 12, 1), QTime(12, 0)); };
    const bool built = BuildProjectImage(image, kDemoProjectId);
    FileHooks().now = now;
    ASSERT_TRUE(built);
    if (qEnvironmentVariableIsSet("TRIMVO_WRITE_DEMO_PROJECT")) {
        QFile out(kDemoProject);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(image);
    }
    QFile shipped(kDemoProject);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << "the demo project is missing";
    EXPECT_TRUE(shipped.readAll() == image) << "the demo project no longer fits the demo head-end";
    ResetProject();
}

class DemoProjectTest : public UnitOverviewTest {
protected:
    // The demo as `scripts/run --demo` starts it, read with Read System.
    void ReadDemoSystem() {
        StartHeadEnd(DemoHeadEnd());
        for (const QString& name :
             QDir(TRIMVO_SOURCE_DIR "/tools/headend-sim/demo-satellites").entryList(QDir::Files))
            QFile::copy(TRIMVO_SOURCE_DIR "/tools/headend-sim/demo-satellites/" + name,
                        programDir_.filePath(QStringLiteral("Satelliten/") + name));
        ASSERT_EQ(LoadProjectFile(kDemoProject), 1);
        Window().ShowUnit();
        Window()
            .findChild<QPushButton*>(QStringLiteral("1176"))
            ->click(); // any "does not reply" fails the test
    }
};

TEST_F(DemoProjectTest, ReadSystemReadsEveryUnitAtOnce) {
    ReadDemoSystem();
    EXPECT_EQ(Card(0, 0).cardType, 0x81);
    EXPECT_EQ(Card(2, 7).cardType, 0xD1);
    EXPECT_EQ(Card(4, 0).cardType, 0xA2);
}

// The demo's FM cards read back on frequencies of their own, far enough apart:
// closing a card dialog runs the spacing check without a warning.
TEST_F(DemoProjectTest, ClosingTheQamCardDialogFindsTheFmSpacingValid) {
    ReadDemoSystem();
    ASSERT_EQ(Card(0, 2).cardType, 0x61);
    QWidget frame;
    Q_KanalProgTabDlg overview(&frame);
    overview.CreateModeless();
    fmSpacingWarnings = 1;
    frequencyCheckPending = 0;

    testing_support::ScriptedMessageBoxes boxes; // none expected
    testing_support::ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog144"), [](QDialog* dialog) { dialog->reject(); });
    Window().OnDetails(2);
    modals.Verify();
    EXPECT_EQ(frequencyCheckPending, 1);
    overview.OnTimer();
    EXPECT_EQ(frequencyCheckPending, 0);
    EXPECT_EQ(overview.frequencyView, 0);
    EXPECT_TRUE(boxes.Shown().empty());

    // Every FM output of the demo has its own frequency.
    overview.BuildFrequencyRows();
    overview.SortFrequencyRows();
    QStringList fm;
    for (int i = 0; i < overview.frequencyRowCount; ++i)
        if (overview.frequencyRows[size_t(i)].flags & Q_KanalProgTabDlg::kFm)
            fm << QString::fromLatin1(overview.frequencyRows[size_t(i)].frequencyText);
    EXPECT_EQ(
        fm.join(u' ').toStdString(),
        "87.60 88.50 89.10 89.70 90.40 91.00 92.30 92.90 93.50 94.10 94.80 95.90 96.40 97.00 98.00 99.20 "
        "99.80 100.40 101.10 101.80 102.50 103.60 104.20 105.10 106.40 107.00 107.60");
    overview.DestroyWindow();
}

} // namespace
} // namespace unit_test
