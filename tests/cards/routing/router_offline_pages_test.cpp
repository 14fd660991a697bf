// Offline routing and the CAT configuration: lists typed by the user into
// the filter, remapping and CA tables, the online entries kept beside them,
// and the checks that warn of a service or PID routed twice.
#include "tests/cards/routing/router_plan_fixture.h"

#include "cards/routing/karte_router_offline_page.h"
#include "cards/routing/router_list_helpers.h"
#include "project/record_words.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <cstring>

namespace router_test {
namespace {

using testing_support::ModalDialogs;
using testing_support::ScriptedMessageBoxes;

// The text-entry dialog answered with `text` (Cancel for a null text).
void Type(ModalDialogs& modals, const char* text) {
    // This only queues the answer, and the dialog appears later, inside the call under test. Type
    // must therefore run before that call, once for each prompt and in the order the prompts come.
    if (text)
        modals.Expect(QStringLiteral("dialog136"), testing_support::TypedEntry(QString::fromLatin1(text)));
    else
        modals.Expect(QStringLiteral("dialog136"), [](QDialog* d) { d->reject(); });
}

using testing_support::ItemTexts;

class RouterOfflineTest : public RouterPlanTest {
protected:
    // Opens the sheet at page 4 and takes the offline page of output o, where 0 is A and 3 is D.
    // The page belongs to the sheet, so the pointer must not be used after sheet_.reset().
    Karte_Router_Offline_Page* Page(int o) { return Sheet(4).offline->OfflinePage(o); }
};

// Typed text is read as hex and listed as four upper-case digits, so "12" and "0012" are the same
// PID and give one entry. Both ends of the range are refused, 0x0000 and 0x1FFF, while 0x1FFE is
// still accepted.
TEST_F(RouterOfflineTest, PidEntriesAreCheckedSortedAndUnique) {
    EnableInputs(0xF);
    Karte_Router_Offline_Page* a = Page(0);
    const struct {
        const char* typed;
        const char* refusal; // the box, or null
    } steps[] = {
        {"1ffe", nullptr},
        {"12", nullptr},
        {"0012", nullptr}, // already there: nothing added
        {"0000", "The entered PID (0x0000) is invalid!"},
        {"1FFF", "The entered PID (0x1FFF) is invalid!"},
    };
    for (const auto& s : steps) {
        // A fresh pair of scripts for each step ties a missing dialog or message box to the entry
        // that caused it.
        ModalDialogs modals;
        Type(modals, s.typed);
        ScriptedMessageBoxes boxes;
        if (s.refusal) boxes.Expect(QString::fromLatin1(s.refusal));
        routing::AddFilterListEntry(a, a->pids, 255, routing::kListPid);
        boxes.Verify();
        modals.Verify();
    }
    EXPECT_EQ(ItemTexts(a->pids), (QStringList{QStringLiteral("0012"), QStringLiteral("1FFE")}));
    // A remapping asks twice.
    ModalDialogs modals;
    // The first answer is the PID to replace and the second its new value: "0100" and "200" become
    // "0100 ==> 0200".
    Type(modals, "0100");
    Type(modals, "200");
    routing::AddFilterListEntry(a, a->pidRemaps, 255, routing::kListPidRemap);
    modals.Verify();
    EXPECT_EQ(ItemTexts(a->pidRemaps), QStringList{QStringLiteral("0100 ==> 0200")});
    routing::DeleteSelectedListEntry(a->pidRemaps, false);
    // A list that loses its last entry shows the placeholder "none", so an empty list still has
    // one item. Code that stores a list must not take that item for an ID.
    EXPECT_EQ(ItemTexts(a->pidRemaps), QStringList{QStringLiteral("none")});
}

TEST_F(RouterOfflineTest, ListsReachTheBlocksOfTheShownInput) {
    EnableInputs(0xB); // C not in use
    // Leftover services of an unused input, which must be gone once the page has been stored.
    routing::ServiceBlock(Ext(), 1, 2).count = 5;
    std::memcpy(ExtBytes() + 8 + 8, "\x34\x12\x01\x00", 4); // input B: TS-ID 0x1234, ON-ID 1
    Karte_Router_Offline_Page* b = Page(1);
    // Setting both members by hand stands in for a click on the radio button and the wait for the
    // timer. ShowOffline then fills the lists for input B.
    b->radioInput = 1;
    b->shownInput = 1;
    b->ShowOffline();
    // Added in descending order on purpose: the block must hold 0x0101 before 0x0202.
    routing::AddSortedListEntry(b->services, QStringLiteral("0202"));
    routing::AddSortedListEntry(b->services, QStringLiteral("0101"));
    routing::AddSortedListEntry(b->pids, QStringLiteral("0100"));
    routing::AddSortedListEntry(b->serviceRemaps, QStringLiteral("0101 ==> 0303"));
    // The one drop choice covers services and PIDs alike: both blocks are expected with mode 1.
    b->drop->setChecked(true);
    b->StoreOffline();
    const project::ServiceFilterTable& s = routing::ServiceBlock(Ext(), 1, 1);
    EXPECT_EQ(s.mode, 1);
    // The user never types these two IDs here. They come from the identifiers of input B set in
    // the header above.
    EXPECT_EQ(s.tsId, 0x1234);
    EXPECT_EQ(s.onId, 1);
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(s.services[0].serviceId, 0x0101);
    EXPECT_EQ(s.services[1].serviceId, 0x0202);
    EXPECT_EQ(routing::PidBlock(Ext(), 1, 1).mode, 1);
    EXPECT_EQ(routing::PidBlock(Ext(), 1, 1).pids[0], 0x0100);
    EXPECT_EQ(routing::ServiceRemapBlock(Ext(), 1, 1).count, 1);
    EXPECT_EQ(routing::ServiceRemapBlock(Ext(), 1, 1).pairs[0][1], 0x0303);
    // Input C was never shown, yet its count of 5 is cleared.
    EXPECT_EQ(routing::ServiceBlock(Ext(), 1, 2).count, 0); // input C is not in use
}

// Entries that the online routing stored with their components stay behind
// the offline ones while the filter type stays; a typed ID replaces its
// online entry, and a block never takes more than 128 services.
TEST_F(RouterOfflineTest, OnlineEntriesAreKeptUpToTheBlocksSize) {
    EnableInputs(0x1);
    const struct {
        const char* what;
        int online;      // entries 0x1000 + k with components
        bool changeType; // pass to drop
        int offline;     // typed IDs 0x0001 ..., the first also 0x1000
        int want;
        bool full;
    } cases[] = {
        {"kept after the typed ones", 3, false, 2, 4, false},
        {"dropped with the filter type", 3, true, 2, 2, false},
        {"stopped at 128", 128, false, 2, 128, true},
    };
    // With 3 online entries, the typed 0x0001 and 0x1000 come first, the online 0x1000 gives way,
    // and 0x1001 and 0x1002 follow: 4 in all. With 128 online entries, 2 typed and 127 remaining
    // ones would make 129, so the last is left out and the box appears.
    for (const auto& c : cases) {
        // The reference points into the record, not into the sheet, so it shows what StoreOffline
        // wrote without being fetched again.
        project::ServiceFilterTable& s = routing::ServiceBlock(Ext(), 0, 0);
        std::memset(&s, 0, sizeof s);
        s.count = uint8_t(c.online);
        for (int k = 0; k < c.online; ++k) {
            s.services[k].serviceId = uint16_t(0x1000 + k);
            // Flags 2 and the numbered component mark an entry as an online one. A typed entry has
            // flags 0, which is how the checks below tell the two kinds apart under the same ID.
            s.services[k].flags = 2;
            s.services[k].components[1].value = uint8_t(k);
        }
        Karte_Router_Offline_Page* a = Page(0);
        a->ShowOffline();
        routing::AddSortedListEntry(a->services, QStringLiteral("1000"));
        // Starts at 1 because the 0x1000 added above already counts as one of the typed IDs. With
        // c.offline at 2 only 0x0001 is added.
        for (int k = 1; k < c.offline; ++k)
            routing::AddSortedListEntry(a->services, QString::asprintf("%.4X", k));
        if (c.changeType) a->drop->setChecked(true);
        ScriptedMessageBoxes boxes;
        if (c.full) boxes.Expect(QStringLiteral("Max. 128 IDs possible!"));
        a->StoreOffline();
        boxes.Verify();
        EXPECT_EQ(s.count, c.want) << c.what;
        EXPECT_EQ(s.services[0].serviceId, 0x0001) << c.what;
        EXPECT_EQ(s.services[1].serviceId, 0x1000) << c.what;
        // The typed 0x1000 took the place of the online entry with that ID, so the flags of 2 are
        // gone.
        EXPECT_EQ(s.services[1].flags, 0) << c.what;
        if (!c.changeType) {
            // The first surviving online entry follows the typed ones directly and still has its
            // own component value.
            EXPECT_EQ(s.services[2].serviceId, 0x1001) << c.what;
            EXPECT_EQ(s.services[2].components[1].value, 1) << c.what;
        }
        const project::ServiceFilterTable& next = routing::ServiceBlock(Ext(), 0, 1);
        // The OR of the four fields is 0 only if each of them is 0.
        EXPECT_EQ(next.mode | next.tsId | next.count | next.services[0].serviceId, 0) << c.what; // untouched
        sheet_.reset();
    }
}

TEST_F(RouterOfflineTest, ServicesAndPidsRoutedTwiceAreReported) {
    // What one input sends to one output. Entries with the same output are compared with each
    // other.
    struct Entry {
        int output, input;
        bool drop;
        std::vector<uint16_t> services, pids;
        std::vector<std::pair<uint16_t, uint16_t>> serviceRemaps;
    };
    // In the second case input C drops nothing and turns 0x0555 into 0x0101, which input A already
    // passes to output B. In the third, the 0x0101 of input A leaves as 0x0202, so only input B
    // still delivers 0x0101. In the last, 0x1FFF is the PID of null packets, which may come from
    // several inputs.
    const struct {
        const char* what;
        std::vector<Entry> plan;
        std::vector<const char*> boxes;
    } cases[] = {
        {"one service on two pass inputs",
         {{0, 0, false, {0x0101}, {}, {}}, {0, 1, false, {0x0101}, {}, {}}},
         {"The Servic-ID (0x0101) is passed serveral times in output A!"}},
        {"a remap onto it from a drop input",
         {{1, 0, false, {0x0101}, {}, {}}, {1, 2, true, {}, {}, {{0x0555, 0x0101}}}},
         {"The Servic-ID (0x0101) is passed serveral times in output B!"}},
        {"a service remapped away",
         {{0, 0, false, {0x0101}, {}, {{0x0101, 0x0202}}}, {0, 1, false, {0x0101}, {}, {}}},
         {}},
        {"PIDs twice, 0x1FFF not",
         {{3, 0, false, {}, {0x1FFF, 0x0100}, {}}, {3, 3, false, {}, {0x1FFF, 0x0100}, {}}},
         {"The PID (0x0100) is passed serveral times in output D!"}},
    };
    for (const auto& c : cases) {
        // This clears the header too, so no input is switched on here. The conflicts are found
        // from the filter and remapping blocks alone.
        std::memset(ExtBytes(), 0, sizeof(project::ExtendedCardRecord));
        for (const Entry& e : c.plan) {
            project::ServiceFilterTable& s = routing::ServiceBlock(Ext(), e.output, e.input);
            s.mode = e.drop;
            s.count = uint8_t(e.services.size());
            for (std::size_t k = 0; k < e.services.size(); ++k)
                s.services[k].serviceId = e.services[k];
            project::PidFilterTable& p = routing::PidBlock(Ext(), e.output, e.input);
            p.count = uint8_t(e.pids.size());
            for (std::size_t k = 0; k < e.pids.size(); ++k)
                p.pids[k] = e.pids[k];
            project::ServiceIdRemapTable& r = routing::ServiceRemapBlock(Ext(), e.output, e.input);
            r.count = uint8_t(e.serviceRemaps.size());
            for (std::size_t k = 0; k < e.serviceRemaps.size(); ++k) {
                r.pairs[k][0] = e.serviceRemaps[k].first;
                r.pairs[k][1] = e.serviceRemaps[k].second;
            }
        }
        ScriptedMessageBoxes boxes;
        for (const char* b : c.boxes)
            boxes.Expect(QString::fromLatin1(b), platform::IDOK,
                         QStringLiteral("PID-Conflict (Offline-Routing)"));
        // The result is 1 with and without conflicts: once the user has confirmed the box, the
        // check does not hold up its caller.
        EXPECT_EQ(CheckOfflineConflicts(), 1) << c.what;
        boxes.Verify();
    }
}

TEST_F(RouterOfflineTest, ABypassedOutputShowsItsSourceOnly) {
    // The fourth argument is the port choice of output C. The value 2 makes it pass input B
    // unfiltered, and 0 leaves output D without a bypass.
    SetHardware(0, 0, 0, 2, 0);
    EnableInputs(0xF);
    Karte_Router_Offline_Page* c = Page(2);
    c->ShowOffline();
    EXPECT_EQ(c->inputGroup->title(), QStringLiteral("Bypass: Input B !"));
    EXPECT_FALSE(c->services->isEnabled());
    // A bypassed output has no entries at all, not even the "none" of an empty list.
    EXPECT_EQ(c->services->count(), 0);
    for (QRadioButton* r : c->inputRadios) {
        EXPECT_FALSE(r->isEnabled());
        EXPECT_FALSE(r->isChecked());
    }
}

// A click on another input stores the lists of the one shown before the
// timer shows the new one.
TEST_F(RouterOfflineTest, AnotherInputStoresTheListsShown) {
    EnableInputs(0x3);
    Karte_Router_Offline_Page* a = Page(0);
    routing::AddSortedListEntry(a->pids, QStringLiteral("0044"));
    a->inputRadios[1]->click();
    // The timer fires only while events are processed, and the short sleep gives it time to
    // expire. The 100 rounds bound the wait, so a page that never changes fails at the assertion
    // below instead of hanging.
    for (int k = 0; k < 100 && a->shownInput != 1; ++k) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    ASSERT_EQ(a->shownInput, 1);
    // The PID went to input A, the input shown at the time of the click, and not to the newly
    // chosen input B.
    EXPECT_EQ(routing::PidBlock(Ext(), 0, 0).count, 1);
    EXPECT_EQ(routing::PidBlock(Ext(), 0, 0).pids[0], 0x0044);
    EXPECT_EQ(ItemTexts(a->pids), QStringList{QStringLiteral("none")});
}

// The CAT configuration of an output whose CAT comes from input C.
TEST_F(RouterOfflineTest, CatDialogEditsTheCatInputAndChecksOperatorIds) {
    EnableInputs(0xF);
    project::SetWord(ExtBytes() + 328 + 44 + 6, 0x0B); // output B: CAT source input C
    // A leftover selection on an input that is not the CAT source; storing must reset it.
    routing::CaIdSelectBlock(Ext(), 1, 0).count = 3;
    ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog249"), [](QDialog* d) {
        // The CAT source is fixed by the output's settings, so the dialog lets the user pick no
        // other input.
        for (int id : {1829, 1828, 1826})
            EXPECT_FALSE(d->findChild<QRadioButton*>(QString::number(id))->isEnabled());
        EXPECT_TRUE(d->findChild<QRadioButton*>(QStringLiteral("1827"))->isChecked());
        auto* pass = d->findChild<QComboBox*>(QStringLiteral("1934"));
        auto* ops = d->findChild<QComboBox*>(QStringLiteral("1941"));
        EXPECT_EQ(pass->itemText(0), QStringLiteral("all"));
        routing::AddSortedListEntry(pass, QStringLiteral("0100"));
        // The entry holds a CA system ID with an operator ID in brackets. It needs 0x0500 in the
        // pass list, which has only 0x0100 so far.
        routing::AddSortedListEntry(ops, QStringLiteral("0500 (0007)"));
        {
            ScriptedMessageBoxes boxes;
            boxes.Expect(
                QStringLiteral("Achtung, nicht alle zu bearbeitenden CA-Descriptoren() werden gepasst!"));
            // The first accept is refused with the message and the dialog stays open. After 0x0500
            // joins the pass list, the second accept goes through.
            d->accept();
            boxes.Verify();
        }
        EXPECT_TRUE(d->isVisible());
        routing::AddSortedListEntry(pass, QStringLiteral("0500"));
        d->accept();
    });
    // Runs the dialog modally, so the steps queued above are carried out before this call returns.
    OpenCatDialog(nullptr, 1);
    modals.Verify();
    const project::CaPassList& c = routing::CaIdSelectBlock(Ext(), 1, 2);
    // Mode 0 passes just the systems listed; mode 1 with a count of 0, checked below for input A,
    // passes them all.
    EXPECT_EQ(c.mode, 0);
    ASSERT_EQ(c.count, 2);
    EXPECT_EQ(c.caSystemIds[0], 0x0100);
    EXPECT_EQ(c.caSystemIds[1], 0x0500);
    EXPECT_EQ(routing::OpIdListBlock(Ext(), 1, 2).pairs[0][1], 0x0007);
    EXPECT_EQ(routing::CaIdSelectBlock(Ext(), 1, 0).mode, 1); // the other inputs pass every CA system
    EXPECT_EQ(routing::CaIdSelectBlock(Ext(), 1, 0).count, 0);
}

} // namespace
} // namespace router_test

namespace router_test {
namespace {

// The two-output router limits one PID per output: its count lies at byte 4
// and its PID at byte 8 of the output's 104-byte block at the record's end.
TEST_F(RouterOfflineTest, TwoOutputRouterKeepsOneSecondaryPidPerOutput) {
    // The type has to be set before Page builds the sheet, since the secondary PID list depends on
    // it.
    CardRec().cardType = 0xC1;
    EnableInputs(0x3);
    Karte_Router_Offline_Page* b = Page(1);
    ASSERT_TRUE(b->secondaryPids->isVisibleTo(b));
    {
        ModalDialogs modals;
        Type(modals, "0100");
        routing::AddFilterListEntry(b, b->secondaryPids, 1, routing::kListSecondaryPid);
        modals.Verify();
    }
    // A further Add clicked gives the limit message and leaves the list shut.
    b->window()->show();
    // isVisible needs each ancestor to be shown, which isVisibleTo does not. The walk up the
    // parents turns every stacked widget on the way to the page that contains b, as the real click
    // below needs a visible button.
    for (QWidget* page = b; page->parentWidget(); page = page->parentWidget())
        if (auto* pages = qobject_cast<QStackedWidget*>(page->parentWidget())) pages->setCurrentWidget(page);
    ASSERT_TRUE(b->secondaryPids->isVisible());
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Max. 1 PID possible!"));
    QTest::mouseClick(b->findChild<QPushButton*>(QStringLiteral("1945")), Qt::LeftButton);
    boxes.Verify();
    EXPECT_FALSE(b->secondaryPids->view()->isVisible()) << "the list dropped down";
    // Closes the list if it did open, so that a failed check does not disturb the store that
    // follows.
    b->secondaryPids->hidePopup();
    b->StoreOffline();
    // Four blocks of 104 bytes end at 479928, so the first starts at 479512 and that of output B
    // at 479616.
    const uint8_t* block = ExtBytes() + 479928 - 4 * 104 + 104;
    EXPECT_EQ(block[4], 1);
    EXPECT_EQ(block[5] | block[6] | block[7], 0);
    // The PID 0x0100 is stored low byte first, as 00 01.
    EXPECT_EQ(block[8], 0x00);
    EXPECT_EQ(block[9], 0x01);
}

} // namespace
} // namespace router_test

namespace router_test {
namespace {

// The two-output router's routing pages hold outputs A and B whatever the
// header bytes of the four-output router say.
TEST_F(RouterOfflineTest, TwoOutputRouterShowsOutputsAAndBOnly) {
    // The four-output type 0xF8 is the counter-check: the same record must give four outputs there
    // and two for the other types.
    for (uint8_t type : {uint8_t(0xC1), uint8_t(0xC2), uint8_t(0xF8)}) {
        CardRec().cardType = type;
        PlanSheet& sheet = Sheet(3);
        const int want = type == 0xF8 ? 4 : 2;
        EXPECT_EQ(sheet.config->Outputs()->Count(), want) << int(type);
        sheet.SetActivePage(4);
        EXPECT_EQ(sheet.offline->Outputs()->Count(), want) << int(type);
        // The next round needs a new sheet, because the number of outputs is settled for the card
        // type it was opened with.
        sheet_.reset();
    }
}

} // namespace
} // namespace router_test
