// The output stream of the four-input service filter once rates are
// measured: each service says its input and rate, the root the output's rate,
// a service ID sent twice is red, and the labels give the maximum and the
// null packet reserve; the services name the output's channel.
#include "tests/unit/unit_fixture.h"

#include "cards/quad/karte_quad_sf_online.h"
#include "cards/quad/karte_quad_sf_sheet.h"
#include "project/card_record_fields.h"
#include "project/project_state.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"
#include "widgets/clabel.h"
#include "widgets/tree_ctrl_color.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <cstring>

using namespace project;

namespace unit_test {
namespace {

using testing_support::On;
using testing_support::WaitFor;

// Two services on input 1 of a 0xC0 card.
const char kCard[] = "unit 1 model=0x6005\n"
                     "  card 1 type=0xC0 hw=1 sw=30\n"
                     "  service 1 0x0101 name=\"Das Erste\"\n"
                     "  service 1 0x0102 name=\"arte\"\n";

class QuadSfOnlineRatesTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QString::fromLatin1(kCard));
        PlanUnits(1, kUnitTypeQ8);
        allCardTypes = 1;
        const auto& r = Window().RowControls(0);
        Choose(r.cardType, QStringLiteral("Quad-SF C0"));
        r.rfA->setCurrentIndex(1);
        Q_EMIT r.rfA->activated(r.rfA->currentIndex());
    }
    void TearDown() override {
        allCardTypes = 0;
        UnitOverviewTest::TearDown();
    }
};

TEST_F(QuadSfOnlineRatesTest, MeasuredOutputStream) {
    Extended(0, 0).bytes()[78] = 0x01; // input 1 active
    // Output A1: 256 QAM at 6900 kBd.
    Card(0, 0).bytes()[43] = 0x50;
    Card(0, 0).bytes()[44] = 0x00;
    Card(0, 0).bytes()[45] = 0x69;
    testing_support::OpenFromDetails<Karte_Quad_SF_Sheet>(
        Window().RowControls(0).details, QStringLiteral("dialog230"),
        std::function<void(Karte_Quad_SF_Sheet&)>([&](Karte_Quad_SF_Sheet& s) {
            s.Tabs()->setCurrentIndex(3);
            Karte_Quad_SF_Online* online = s.OnlinePage();
            On<QPushButton>(online, 1783)->click();
            ASSERT_TRUE(online->streamInfoRead);
            Karte_Quad_SF_Online_Routing* page = online->Routing(0);
            ASSERT_TRUE(
                WaitFor([&] { return !page->pageSwitched && page->serviceTree->topLevelItemCount() == 1; }));
            // Both services, the first sent with the second's ID.
            quad_sf::StreamInfoService& first = online->Record(0, 0).services[0];
            first.sidRemap = 1;
            first.newServiceId = 0x0102;
            QTreeWidgetItem* root = page->serviceTree->topLevelItem(0);
            root->child(0)->setCheckState(0, Qt::Checked);
            root->child(1)->setCheckState(0, Qt::Checked);
            ASSERT_TRUE(WaitFor([&] {
                return page->outputTree->topLevelItemCount() == 1 &&
                       page->outputTree->topLevelItem(0)->childCount() == 2;
            }));
            page->measure->click();
            CTreeCtrlColor* tree = page->outputTree;
            // A measurement round at once rather than after the timer's period.
            ASSERT_TRUE(WaitFor([&] {
                if (online->MeasureTimer()->isActive()) online->OnMeasureTimer();
                return online->ratesValid && tree->topLevelItemCount() == 1 &&
                       tree->topLevelItem(0)->childCount() == 2 &&
                       tree->topLevelItem(0)->child(1)->text(0).startsWith(QLatin1String("[A]"));
            }));
            QTreeWidgetItem* out = tree->topLevelItem(0);
            EXPECT_EQ(out->text(0).toStdString(), "TS-ID:0x0401   ON-ID:0x0001 - 1.011 Mbps");
            EXPECT_EQ(out->child(0)->text(0).toStdString(), "[A] - 0x0101 ==> 0x0102 - Das Erste");
            EXPECT_EQ(out->child(1)->text(0).toStdString(), "[A] - 0x0102 - 0.273 Mbs - arte");
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ(tree->ItemColor(out->child(k)), QColor(255, 0, 0)) << k;
            EXPECT_EQ(page->allowed->text().toStdString(), "Max. valid data rate:\n50.871 Mbps");
            EXPECT_EQ(page->reserve->text().toStdString(), "Null packet rate:\n49.860 Mbps");
            EXPECT_EQ(page->reserve->TextColor(), QColor(0, 176, 80));
            EXPECT_FALSE(page->overflow->isVisibleTo(page));
            // The services name output A1's channel.
            const CardRecord& card = Card(0, 0);
            EXPECT_STREQ(card.text(card_field::kServiceNames, Channel::A, 0), "Das Erste");
            EXPECT_STREQ(card.text(card_field::kServiceNames, Channel::A, 1), "arte");
            EXPECT_STREQ(card.text(card_field::kServiceNames, Channel::A, 2), "");
            page->measure->click();
            ASSERT_TRUE(WaitFor([&] { return !online->MeasureTimer()->isActive(); }));
            s.reject();
        }));
}

} // namespace
} // namespace unit_test
