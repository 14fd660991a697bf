// The demo project with the network information generated from every output
// (options 0x87): Program card on the router, as the first thing after the
// project is opened, tells it the project's output transport streams, the
// same bytes as once the network dialog has listed them.
#include "tests/unit/unit_fixture.h"

#include "cards/routing/karte_router_sheet.h"
#include "databases/netzwerk_dlg.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/simulator.h"
#include "tools/headend-sim/tlv_card.h"

#include <QDir>

using namespace project;

namespace unit_test {
namespace {

constexpr int kRouterSlot = 5; // bus address 1, slot 6

class RouterNetworkStreamsTest : public DemoHeadEndTest {
protected:
    void SetUp() override {
        DemoHeadEndTest::SetUp();
        StartDemo();
        // The demo saved with the options 0x87 and opened again.
        Header().nitOptions = 0x87;
        const QString path = programDir_.filePath(QStringLiteral("Nit87.w16"));
        projectPath = path;
        ASSERT_EQ(SaveProjectFile(), 1);
        ASSERT_EQ(LoadProjectFile(path), 1);
        for (unit_ = 0; unit_ < Header().unitCount && Header().busAddress[unit_] != 1; ++unit_) {
        }
        ASSERT_EQ(Card(unit_, kRouterSlot).cardType, 0xF8);
    }
    // The network settings item the router keeps after Program card.
    QByteArray ProgramRouter() {
        currentUnit = unit_;
        Window().ShowUnit();
        testing_support::OpenFromDetails<Karte_Router_Sheet>(Window().RowControls(kRouterSlot).details,
                                                             QStringLiteral("dialog230"),
                                                             [](Karte_Router_Sheet& s) {
                                                                 s.ProgramButton()->click();
                                                                 s.reject();
                                                             });
        QByteArray item;
        sim_.Edit([&](headend_sim::Simulator& s) {
            item = s.bus().UnitAt(1)->cards[size_t(kRouterSlot)].tlv->items.value(QByteArray(1, char(32)));
        });
        return item;
    }
    int unit_ = 0;
};

TEST_F(RouterNetworkStreamsTest, FirstProgramCardCarriesTheProjectsStreams) {
    const QByteArray name = "Demo cable network";
    const QByteArray first = ProgramRouter();
    // Flags 3, the network id, the name, the count, 19 bytes per stream.
    ASSERT_GE(first.size(), 4 + name.size() + 1);
    EXPECT_EQ(uint8_t(first[0]), 3);
    EXPECT_EQ(first.mid(4, name.size()), name);
    const int count = uint8_t(first[4 + name.size()]);
    EXPECT_EQ(count, 50);
    EXPECT_EQ(first.size(), 4 + name.size() + 1 + 19 * count);

    {
        NetzwerkDLG network(&Window());
        network.show();
        network.reject();
    }
    EXPECT_EQ(g_project.outputStreamCount, 50);
    EXPECT_EQ(ProgramRouter().toHex().toStdString(), first.toHex().toStdString());
}

} // namespace
} // namespace unit_test
