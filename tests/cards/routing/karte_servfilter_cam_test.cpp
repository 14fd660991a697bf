// The CAM page of the service-filter cards against simulated cards with CI
// slots.
#include "tests/cards/routing/karte_servfilter_online_fixture.h"

#include "project/online_tables.h"
#include "widgets/clabel.h"
#include "widgets/tree_ctrl_color.h"

#include <QPushButton>
#include <QRadioButton>
#include <cstring>

using namespace project;

namespace unit_test {
namespace {

class ServFilterCamTest : public ServFilterOnlineTest {
protected:
    void SetUp() override {
        ServFilterOnlineTest::SetUp();
        for (int slot = 0; slot < 3; ++slot)
            SetHardwareOptions(slot, 0x80); // CI hardware
    }
    // Output A passes both services of input A, output B the radio service.
    static void RouteAll(Karte_ServFilter_Online* online) {
        Karte_ServFilter_Online_Routing* a = online->OutputPage(0);
        Tick(a, a->PassList()->topLevelItem(0), true);
        Karte_ServFilter_Online_Routing* b = ShowOutput(online, 1);
        Tick(b, b->PassList()->topLevelItem(0), true);
    }
    static Karte_ServFilter_CAM_Sheet* ShowCams(cards::CardSheet& s, int tab) {
        s.Tabs()->setCurrentIndex(kCamPage);
        auto* cams = s.findChild<Karte_ServFilter_CAM_Sheet*>();
        EXPECT_NE(cams, nullptr);
        cams->Tabs()->Tabs()->setCurrentIndex(tab);
        Settle(cams->TabPage(tab));
        return cams;
    }
    static void Settle(Karte_ServFilter_CAM_Page* page) {
        EXPECT_TRUE(WaitFor([&] {
            for (int r = Karte_ServFilter_CAM_Page::kRefresh; r <= Karte_ServFilter_CAM_Page::kStateUnknown;
                 ++r)
                if (page->Raised(r)) return false;
            return true;
        }));
    }
    static void TickCam(Karte_ServFilter_CAM_Page* page, const QString& start) {
        QTreeWidgetItem* item = ItemWithText(page->ServiceTree(), start);
        ASSERT_NE(item, nullptr) << start.toStdString();
        item->setCheckState(0, Qt::Checked);
        Settle(page);
    }
    static int Lamp(Karte_ServFilter_CAM_Page* page, int k) {
        return page->Lamp(k)->property("bitmap").toInt();
    }
    static QColor Colour(QTreeWidget* tree, const QString& start) {
        QTreeWidgetItem* item = ItemWithText(tree, start);
        return item ? static_cast<CTreeCtrlColor*>(tree)->ItemColor(item) : QColor();
    }
};

// 44-byte CAM list entry as the project file keeps it (little-endian).
QByteArray InfoEntry(int position, int tsId, int onId, int sid, const char* name) {
    QByteArray e(44, '\0');
    const int words[] = {position, 0, tsId, onId, sid};
    for (int k = 0; k < 5; ++k) {
        e[2 * k] = char(words[k] & 0xFF);
        e[2 * k + 1] = char(words[k] >> 8);
    }
    std::memcpy(e.data() + 10, name, std::strlen(name));
    return e;
}

QByteArray CamInfo(int slot) {
    return QByteArray(reinterpret_cast<const char*>(Extended(0, slot).camInfo), int(kCamInfoSize));
}

// Choose per CAM, Program card: the two selection items and the CAM list
// worked out by hand; then the CAM's state as the card reports it.
TEST_F(ServFilterCamTest, SelectionsBecomeCamItemsAndTheCamListAndTheStateIsShown) {
    const QByteArray before = CamInfo(0);
    QByteArray programmedInfo;
    Open(0, [&](cards::CardSheet& s) {
        RouteAll(ReadStreams(s));
        Karte_ServFilter_CAM_Sheet* cams = ShowCams(s, 0);
        EXPECT_TRUE(cams->ArrangementLabel()->isHidden());
        EXPECT_EQ(cams->Tabs()->Tabs()->tabText(0), QStringLiteral("Output A"));
        Karte_ServFilter_CAM_Page* one = cams->TabPage(0);
        TickCam(one, QStringLiteral("(0x0101)")); // Das Erste's video only
        TickCam(one, QStringLiteral("0x6DCC - Pay"));
        EXPECT_EQ(ItemWithText(one->ServiceTree(), QStringLiteral("0x6DCA"))->checkState(0), Qt::Checked);
        EXPECT_EQ(one->ServiceCount()->text(), QStringLiteral("2 Services"));
        EXPECT_EQ(one->PidCount()->text(), QStringLiteral("2 PIDs"));
        EXPECT_EQ(one->CamTree()->topLevelItemCount(), 2);
        EXPECT_EQ(Lamp(one, 0), 269);

        cams->Tabs()->Tabs()->setCurrentIndex(1);
        Karte_ServFilter_CAM_Page* two = cams->TabPage(1);
        Settle(two);
        TickCam(two, QStringLiteral("0x2B66 - Radio"));
        two->ModeRadio(1)->click();
        Render(&s, QStringLiteral("servfilter_cam_2"));
        s.ProgramButton()->click();
        // The list is the sheet's own: no telegram carries it, so Cancel
        // drops it again.
        programmedInfo = CamInfo(0);

        // The card now descrambles what was programmed.
        cams->Tabs()->Tabs()->setCurrentIndex(0);
        Settle(one);
        one->RefreshButton()->click();
        Settle(one);
        EXPECT_EQ(Lamp(one, 0), 268);
        EXPECT_EQ(Lamp(one, 1), 268);
        EXPECT_EQ(Lamp(one, 2), 268);
        EXPECT_EQ(Colour(one->CamTree(), QStringLiteral("(0x0101)")), QColor(255, 0, 0)) << "descrambled";
        EXPECT_EQ(Colour(one->CamTree(), QStringLiteral("(0x0111)")), QColor(255, 0, 0));
        Render(&s, QStringLiteral("servfilter_cam_1"));

        headend_sim::CamsOf(Simulated(0)).slots[0].installed = false;
        one->RefreshButton()->click();
        Settle(one);
        EXPECT_EQ(Lamp(one, 0), 267);
        EXPECT_EQ(Colour(one->CamTree(), QStringLiteral("(0x0101)")), QColor(0, 176, 80));
        s.reject();
    });
    const QByteArray message = Simulated(0).lastParameterMessage;
    // CAM 1: Das Erste with one stream (type 2, PID 0x0101, ordinal 0, no
    // language), Pay whole; CAM 2 in mode 2 with Radio whole.
    EXPECT_EQ(MessageItem(message, 135, 1, 1).toHex(' '),
              QByteArray("01 01 00 04 01 00 01 02 6d ca 01 02 01 01 00 00 00 00 00 6d cc 00"));
    EXPECT_EQ(MessageItem(message, 135, 2, 2).toHex(' '), QByteArray("02 02 80 04 02 00 01 01 2b 66 00"));
    QByteArray expected = InfoEntry(0x0000, 0x0401, 0x0001, 0x6DCA, "Das Erste") +
                          InfoEntry(0x0000, 0x0401, 0x0001, 0x6DCC, "Pay") +
                          InfoEntry(0x0101, 0x0402, 0x0001, 0x2B66, "Radio");
    expected.append(int(kCamInfoSize) - expected.size(), '\0');
    EXPECT_EQ(programmedInfo.toHex(), expected.toHex());
    EXPECT_EQ(CamInfo(0), before);
}

// Without stream information a CAM's saved list entries survive leaving the
// page, Close, and Program card from the online page; "Refresh state" asks
// the card nothing (the lamps stay grey).
TEST_F(ServFilterCamTest, SavedCamListSurvivesWithoutStreamInformation) {
    QByteArray saved = InfoEntry(0x0000, 0x0401, 0x0001, 0x6DCA, "Das Erste") +
                       InfoEntry(0x0101, 0x0402, 0x0001, 0x2B66, "Radio");
    saved.append(int(kCamInfoSize) - saved.size(), '\0');
    std::memcpy(Extended(0, 0).camInfo, saved.constData(), kCamInfoSize);
    Open(0, [&](cards::CardSheet& s) {
        Karte_ServFilter_CAM_Page* one = ShowCams(s, 0)->TabPage(0);
        one->RefreshButton()->click();
        Settle(one);
        EXPECT_EQ(Lamp(one, 0), 269);
        s.Tabs()->setCurrentIndex(0);
        EXPECT_EQ(CamInfo(0), saved);
        s.Tabs()->setCurrentIndex(kOnlinePage);
        s.ProgramButton()->click();
        EXPECT_EQ(CamInfo(0), saved);
        s.Tabs()->setCurrentIndex(kCamPage);
        Close(s);
    });
    EXPECT_EQ(CamInfo(0), saved);
}

// A CAM state that announces 200 services of 200 streams: only what the
// tables hold is looked at, and the streams it names are marked.
TEST_F(ServFilterCamTest, OverlongCamStateIsReadWithinTheTables) {
    Open(0, [&](cards::CardSheet& s) {
        RouteAll(ReadStreams(s));
        Karte_ServFilter_CAM_Page* two = ShowCams(s, 1)->TabPage(1);
        TickCam(two, QStringLiteral("0x2B66 - Radio"));
        s.ProgramButton()->click();
        headend_sim::CamsOf(Simulated(0)).overlong = true;
        two->RefreshButton()->click();
        Settle(two);
        EXPECT_EQ(g_online.camState[1].count, 32);
        EXPECT_EQ(Colour(two->CamTree(), QStringLiteral("(0x0211)")), QColor(255, 0, 0));
        s.reject();
    });
}

// A saved selection whose count runs past its 32 entries: the table's end
// is not read on. Behind CAM 1's table lie bytes that would read as a whole
// selection of "Pay".
TEST_F(ServFilterCamTest, OverlongSavedSelectionIsReadWithinItsTable) {
    CamServiceTable& cam1 = CamSelection(Extended(0, 0), 1, 1);
    cam1.count = 200;
    cam1.services[0].serviceId = 0x6DCA; // whole service
    for (int k = 1; k < kMaxCamServices; ++k)
        cam1.services[k].serviceId = uint16_t(0x7000 + k);
    CamServiceTable& behind = CamSelection(Extended(0, 0), 1, 2);
    behind.mode = 0xCC; // 0x6DCC, little-endian, no components
    behind.unused1 = 0x6D;
    Open(0, [&](cards::CardSheet& s) {
        RouteAll(ReadStreams(s));
        Karte_ServFilter_CAM_Page* one = ShowCams(s, 0)->TabPage(0);
        EXPECT_EQ(ItemWithText(one->ServiceTree(), QStringLiteral("0x6DCA"))->checkState(0), Qt::Checked);
        EXPECT_EQ(ItemWithText(one->ServiceTree(), QStringLiteral("0x6DCC"))->checkState(0), Qt::Unchecked);
        s.reject();
    });
}

// With CAM cascade both CAMs work on output A's stream of input A; CAM 2's
// choice still goes to its own selection block.
TEST_F(ServFilterCamTest, CascadeShowsInputAOnBothCams) {
    SetHardwareOptions(0, 0xC0);
    QByteArray programmedInfo;
    Open(0, [&](cards::CardSheet& s) {
        RouteAll(ReadStreams(s));
        Karte_ServFilter_CAM_Page* two = ShowCams(s, 1)->TabPage(1);
        EXPECT_EQ(ItemWithText(two->ServiceTree(), QStringLiteral("0x2B66")), nullptr);
        TickCam(two, QStringLiteral("0x6DCC - Pay"));
        s.ProgramButton()->click();
        programmedInfo = CamInfo(0);
        s.reject();
    });
    EXPECT_EQ(MessageItem(Simulated(0).lastParameterMessage, 135, 2, 2).toHex(' '),
              QByteArray("02 02 00 04 01 00 01 01 6d cc 00"));
    QByteArray expected = InfoEntry(0x0101, 0x0401, 0x0001, 0x6DCC, "Pay");
    expected.append(int(kCamInfoSize) - expected.size(), '\0');
    EXPECT_EQ(programmedInfo.toHex(), expected.toHex());
}

// With the TS splitter a service passed only on output B (input B) takes its
// list position in CAM 1's view, and CAM 2 shows the merged list.
TEST_F(ServFilterCamTest, SplitterMergesOutputBsServicesIntoTheView) {
    SetHardwareOptions(0, 0x90);
    Open(0, [&](cards::CardSheet& s) {
        Karte_ServFilter_Online* online = ReadStreams(s);
        Karte_ServFilter_Online_Routing* b = ShowOutput(online, 1);
        Tick(b, b->PassList()->topLevelItem(0), true);
        Karte_ServFilter_CAM_Sheet* cams = ShowCams(s, 0);
        for (int tab = 0; tab < 2; ++tab) {
            SCOPED_TRACE(tab);
            CTreeCtrlColor* tree = cams->TabPage(tab)->ServiceTree();
            ASSERT_EQ(tree->topLevelItemCount(), 1);
            EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("0x2B66 - Radio"));
        }
        EXPECT_EQ(cams->Record(0, 0).services[0].sid, 0x2B66);
        EXPECT_EQ(cams->Record(0, 0).services[1].sid, 0x6DCC) << "the rest of input A stays";
        s.reject();
    });
}

// Label 2130 and the tab captions by the hardware options and the type.
TEST_F(ServFilterCamTest, ArrangementLabelAndTabCaptions) {
    struct Case {
        int slot;
        uint8_t options;
        const char* label; // nullptr: hidden
        const char* tab2;
    };
    const Case cases[] = {
        {0, 0x80, nullptr, "Output B"},
        {2, 0x80, nullptr, "Transport stream B"},
        {0, 0xC0, "CAM-Cascade: Output A", "CAM 2"},
        {2, 0xC0, "CAM-Cascade: Transport stream A", "CAM 2"},
        {1, 0x90, "TS-Splitter: Input A", "CAM 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label ? c.label : c.tab2);
        SetHardwareOptions(c.slot, c.options);
        Open(c.slot, [&](cards::CardSheet& s) {
            Karte_ServFilter_CAM_Sheet* cams = ShowCams(s, 0);
            EXPECT_EQ(cams->ArrangementLabel()->isHidden(), c.label == nullptr);
            if (c.label) {
                EXPECT_EQ(cams->ArrangementLabel()->text(), QString::fromLatin1(c.label));
            }
            EXPECT_EQ(cams->Tabs()->Tabs()->tabText(1), QString::fromLatin1(c.tab2));
            s.reject();
        });
    }
}

} // namespace
} // namespace unit_test
