// The tuner mode of the demo's four-input card with cable/terrestrial tuners
// (bus address 10, slot 3): the mode chosen on the input page reaches the
// card with its configuration bytes and the saved project, also from a record
// that was never read, and the page shows it again after the project is
// opened anew.
#include "tests/unit/unit_fixture.h"

#include "cards/quad/karte_quad_sf_m_input.h"
#include "cards/quad/karte_quad_sf_sheet.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/simulator.h"
#include "tools/headend-sim/tlv_card.h"

#include <QComboBox>

using namespace project;

namespace unit_test {
namespace {

using testing_support::On;
using testing_support::Pick;

constexpr int kSlot = 2;

class QuadSfTunerModeTest : public DemoHeadEndTest {
protected:
    void SetUp() override {
        DemoHeadEndTest::SetUp();
        StartDemo();
        for (unit_ = 0; unit_ < Header().unitCount && Header().busAddress[unit_] != 10; ++unit_) {
        }
        ASSERT_EQ(Card(unit_, kSlot).cardType, 0x9A);
    }
    void OpenCard(const std::function<void(Karte_Quad_SF_Sheet&)>& inside) {
        currentUnit = unit_;
        Window().ShowUnit();
        testing_support::OpenFromDetails<Karte_Quad_SF_Sheet>(Window().RowControls(kSlot).details,
                                                              QStringLiteral("dialog230"), inside);
    }
    // The configuration item the simulated card keeps.
    QByteArray Configuration() {
        QByteArray item;
        sim_.Edit([&](headend_sim::Simulator& s) {
            item = s.bus().UnitAt(10)->cards[size_t(kSlot)].tlv->items.value(QByteArray(1, char(4)));
        });
        return item;
    }
    int unit_ = 0;
};

TEST_F(QuadSfTunerModeTest, ChosenModesReachTheCardAndTheSavedProject) {
    // A record never read from the card: no input kind in the low nibbles yet.
    Extended(unit_, kSlot).bytes()[72] = 0;
    Extended(unit_, kSlot).bytes()[73] = 0;
    OpenCard([](Karte_Quad_SF_Sheet& s) {
        s.Tabs()->setCurrentWidget(s.CableInputPage());
        Pick(On<QComboBox>(s.CableInputPage(), 2392), QStringLiteral("DVB-T"));
        Pick(On<QComboBox>(s.CableInputPage(), 2405), QStringLiteral("DVB-T2"));
        s.ProgramButton()->click();
        testing_support::CloseWithOk(s);
    });
    // Low nibble 5: a cable/terrestrial receiver; the mode in the high nibble.
    EXPECT_EQ(Configuration().left(2).toHex(), QByteArray("1525"));

    const QString path = programDir_.filePath(QStringLiteral("Modes.w16"));
    projectPath = path;
    ASSERT_EQ(SaveProjectFile(), 1);
    ASSERT_EQ(LoadProjectFile(path), 1);
    EXPECT_EQ(Extended(unit_, kSlot).bytes()[72], 0x15);
    EXPECT_EQ(Extended(unit_, kSlot).bytes()[73], 0x25);
    OpenCard([](Karte_Quad_SF_Sheet& s) {
        s.Tabs()->setCurrentWidget(s.CableInputPage());
        EXPECT_EQ(On<QComboBox>(s.CableInputPage(), 2392)->currentText(), QStringLiteral("DVB-T"));
        EXPECT_EQ(On<QComboBox>(s.CableInputPage(), 2405)->currentText(), QStringLiteral("DVB-T2"));
        s.reject();
    });
}

} // namespace
} // namespace unit_test
