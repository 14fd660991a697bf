#pragma once
// The service-filter sheet opened from the overview against simulated
// service-filter cards whose inputs carry described streams: input A two
// services (one scrambled, with its ECM), input B a radio service.
#include "tests/unit/unit_fixture.h"

#include "cards/card_sheet.h"
#include "cards/routing/karte_servfilter_cam.h"
#include "cards/routing/karte_servfilter_online.h"
#include "cards/routing/online_stream_records.h"
#include "project/project_state.h"
#include "project/record_words.h"
#include "project/router_record.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"
#include "tools/headend-sim/servfilter_cam_card.h"
#include "tools/headend-sim/tlv_card.h"
#include "widgets/tree_ctrl_color.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <vector>

namespace unit_test {

// Card 1 is a 0xF9 (parts of services), card 2 a 0xFB (whole services only),
// card 3 a 0xC4; all three receive the same inputs.
inline QString ServFilterHeadEnd() {
    QString text = QStringLiteral("unit 1 model=0x6005\n");
    const char* const types[] = {"0xF9", "0xFB", "0xC4"};
    for (int k = 0; k < 3; ++k)
        text += QStringLiteral("  card %1 type=%2 hw=1 sw=30 tlvstatus=0,0,0,0\n")
                    .arg(k + 1)
                    .arg(QString::fromLatin1(types[k])) +
                QStringLiteral(
                    "  tsinput 1 tsid=0x0401 onid=0x0001 cat=0x0B00:0x0020 pids=0,17,20 "
                    "rates=0x0101:4000,0x0102:256,0x0103:256,0x0111:4000\n"
                    "  service 1 0x6DCA type=1 name=\"Das Erste\"\n"
                    "  component 1 0x6DCA pmt=0x0100 pcr=0x0101 type=0x02 pid=0x0101\n"
                    "  component 1 0x6DCA type=0x04 pid=0x0102 lang=deu\n"
                    "  component 1 0x6DCA type=0x04 pid=0x0103 lang=eng\n"
                    "  service 1 0x6DCC type=1 name=\"Pay\"\n"
                    "  component 1 0x6DCC pmt=0x0110 pcr=0x0111 ecm=0x0B00:0x0115 type=0x02 pid=0x0111 "
                    "scrambled\n"
                    "  tsinput 2 tsid=0x0402 onid=0x0001 pids=0,17,20\n"
                    "  service 2 0x2B66 type=2 name=\"Radio\"\n"
                    "  component 2 0x2B66 pmt=0x0210 pcr=0x0211 type=0x04 pid=0x0211 lang=deu\n");
    return text;
}

using testing_support::WaitFor;

using testing_support::ItemWithText;
using testing_support::MessageItem;
using testing_support::Tick;

class ServFilterOnlineTest : public testing_support::CardSheetTest<cards::CardSheet> {
protected:
    static constexpr int kOnlinePage = 4;
    static constexpr int kCamPage = 5;

    ServFilterOnlineTest()
        : CardSheetTest(nullptr, "dialog230", project::kUnitTypeQ8, testing_support::LeftOpen::Closed) {}
    QString HeadEnd() const override { return ServFilterHeadEnd(); }
    void SetUp() override {
        CardSheetTest::SetUp();
        const char* const names[] = {"S-Filter F9", "S-Filter FB", "S-Filter C4"};
        for (int slot = 0; slot < 3; ++slot) {
            Choose(Window().RowControls(slot).cardType, QString::fromLatin1(names[slot]));
            // Inputs A and B in use.
            uint8_t* e = project::Extended(0, slot).bytes();
            project::SetWord(e + 78, 1);
            project::SetWord(e + 80, 1);
        }
    }
    headend_sim::TlvCard& Simulated(int slot) { return SimulatedTlv(slot); }
    // CI hardware (bit 7) and the other hardware options of the slot.
    static void SetHardwareOptions(int slot, uint8_t options) {
        project::Extended(0, slot).bytes()[project::ext::kConfiguration + 2] = options;
    }
    // The online page shown, its stream information read.
    static Karte_ServFilter_Online* ReadStreams(cards::CardSheet& s) {
        s.Tabs()->setCurrentIndex(kOnlinePage);
        auto* online = s.findChild<Karte_ServFilter_Online*>();
        EXPECT_NE(online, nullptr);
        online->ReadButton()->click();
        EXPECT_TRUE(online->streamInfoRead);
        return online;
    }
    // The Close button, as the user presses it.
    static void Close(cards::CardSheet& s) { s.findChild<QPushButton*>(QStringLiteral("1"))->click(); }
    // Switches the online page to an output tab and waits until the host's
    // timer has rebuilt it.
    static Karte_ServFilter_Online_Routing* ShowOutput(Karte_ServFilter_Online* online, int output) {
        online->Outputs()->Tabs()->setCurrentIndex(output);
        Karte_ServFilter_Online_Routing* page = online->OutputPage(output);
        EXPECT_TRUE(WaitFor([&] {
            return online->CurrentOutput() == output &&
                   !page->Raised(Karte_ServFilter_Online_Routing::kRebuild) &&
                   !page->Raised(Karte_ServFilter_Online_Routing::kApplyTicks);
        }));
        return page;
    }
    static void Render(QWidget* w, const QString& name) { testing_support::RenderPicture(w, name); }
};

} // namespace unit_test
