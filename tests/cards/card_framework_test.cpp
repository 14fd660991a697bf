// The card-dialog framework through a small card of the tests' own: two
// pages bound by a field table, the default Read and Program sequences, run
// against a simulated card over a pseudo-terminal.
#include "tests/unit/unit_fixture.h"

#include "cards/card_dialogs.h"
#include "cards/card_sheet.h"
#include "cards/field_binding.h"
#include "link/card_sequences.h"
#include "link/telegram.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>
#include <functional>
#include <vector>

using namespace project;

namespace unit_test {
namespace {

// The simulated unit and its cards count from 1 here, the project from 0: card 1 (0x61) is slot 0
// and card 2 (0x76) is slot 1. Tests make a mismatch by planning another type than the one given
// here.
const char kHeadEnd[] = "unit 1 model=0x6005\n"
                        "  card 1 type=0x61 hw=2 sw=0x31\n"
                        "  card 2 type=0x76 hw=1 sw=30\n";

// clang-format off
const cards::FieldTable kTable = {
    {5001, cards::ControlKind::Edit, "Frequency:", 36, 848, cards::Codec::Bcd, 0, 1, 4, 3, false, 5, "MHz"},
    {5002, cards::ControlKind::Check, "active", 29, 835, cards::Codec::Bit, 4, 1, 4, 0, true},
    {5003, cards::ControlKind::Combo, "Modulation:", 43, 845, cards::Codec::BitField, 4, 4},
};
// clang-format on

// A channel page: the record on entering, back on leaving; a frequency
// without digits is refused.
class TestPage : public cards::CardPage {
public:
    // The channel picks which of the two record offsets in a table row the page uses: the
    // frequency lies at byte 36 for channel 0 and at byte 848 for channel 1. The table gives the
    // combo no entries, so they are added here, after Build has made the control.
    explicit TestPage(int channel) : cards::CardPage(990), fields_(kTable, channel) {
        auto* grid = new QGridLayout(this);
        fields_.Build(this, grid);
        auto* modulation = static_cast<QComboBox*>(fields_.Control(5003));
        for (const char* m : {"QPSK", "16 QAM", "32 QAM", "64 QAM"})
            modulation->addItem(QString::fromLatin1(m));
    }
    void OnInitPage() override { ++initialised; }
    void OnSetActive() override { fields_.Show(Card(currentUnit, currentSlot)); }
    // Returning 0 keeps the user on the page, 1 lets it go. The check comes before Store, so a
    // refused page leaves the record as it was. Only the first character counts: "490,0" passes,
    // "x" and an empty field are refused.
    int OnKillActive() override {
        if (!Frequency()->text().contains(QRegularExpression(QStringLiteral("^[0-9]")))) {
            platform::MessageBox(QStringLiteral("Frequency refused"), QStringLiteral("Test"),
                                 platform::MB_OK);
            return 0;
        }
        fields_.Store(Card(currentUnit, currentSlot));
        return 1;
    }
    // The cast holds because the row for 5001 in kTable is an Edit; changing that row's kind means
    // changing this too.
    QLineEdit* Frequency() const { return static_cast<QLineEdit*>(fields_.Control(5001)); }
    // Counts the OnInitPage calls, so that a test can tell a page created once from one created
    // again on each visit.
    int initialised = 0;

private:
    cards::FieldBinder fields_;
};

// The number 999 gives the dialog the name "dialog999" that Run waits for. The order of the
// AddPage calls sets the page indices the tests use: a is 0, b is 1.
class TestCard : public cards::CardSheet {
public:
    TestCard() : cards::CardSheet(999) {
        auto* layout = new QVBoxLayout(this);
        AddCardTypeLine(layout);
        PlaceSheet(layout);
        AddCardControls(layout);
        AddPage(a = new TestPage(0), QStringLiteral("Channel A"));
        AddPage(b = new TestPage(1), QStringLiteral("Channel B"));
    }
    // Both pages are created at once, so b is initialised before its tab is ever shown. A page
    // waiting in cards::reopenPageIndex still decides which one is shown first.
    void OnInitDialog() override { CreatePages(0); }
    // Looks only at request 0 of page a. Take uses the request up, so one Raise adds one to served
    // however often the timer ticks.
    void ServeRequests() override {
        if (a->Take(0)) ++served;
    }
    // By now the pages have been stored and the card identified, but its record is not yet sent.
    // The hook lets a test break the link at just this point; the default sequence then runs into
    // the fault.
    bool ProgramFamily() override {
        if (beforeRecord) beforeRecord();
        return CardSheet::ProgramFamily();
    }
    using cards::CardSheet::RequestRebuild;

    TestPage* a = nullptr;
    TestPage* b = nullptr;
    int served = 0;
    std::function<void()> beforeRecord;
};

class CardFrameworkTest : public UnitOverviewTest {
protected:
    void SetUp() override {
        UnitOverviewTest::SetUp();
        StartHeadEnd(QString::fromLatin1(kHeadEnd));
        PlanUnits(1, kUnitTypeQ8);
        currentUnit = 0;
        Plan(0, 0x61);
    }
    void TearDown() override { UnitOverviewTest::TearDown(); }
    // Also makes the slot the current one, which is where the next TestCard reads and stores. The
    // frequency is BCD with the low byte first: 474,0 is the digits 4740, so 0x47 goes to index 1
    // and 0x40 to index 0.
    void Plan(int slot, uint8_t type) {
        currentSlot = slot;
        Card(0, slot).cardType = type;
        Card(0, slot).outputFrequencyA[1] = 0x47; // 474,0 MHz
        Card(0, slot).outputFrequencyA[0] = 0x40;
    }
    // Reads what the simulated card itself holds, not the project's record. Comparing it before
    // and after a run shows whether anything was programmed.
    std::array<uint8_t, 28> Stored(int slot) { return testing_support::StoredParameters(sim_, slot); }
    // Runs the card modally; `inside` acts on it and must end it.
    // With `kept`, as the dispatcher runs a card: Cancel restores it.
    int Run(TestCard& card, std::function<void(TestCard&)> inside, cards::KeptCardRecords* kept = nullptr) {
        // DoModal blocks until the dialog ends, so the test's steps have to be handed over
        // beforehand and run from within it.
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog999"), [&](QDialog*) {
            inside(card);
            // A dialog left open would keep DoModal from returning; it is reported as a failure
            // and closed so that the run ends.
            if (card.isVisible()) {
                ADD_FAILURE() << "the card stayed open";
                card.reject();
            }
        });
        const int result = card.DoModal(kept);
        // Only a rejected dialog is put back. Without `kept` nothing is restored, so such a test
        // sees exactly what the pages stored.
        if (kept && result == QDialog::Rejected) kept->Restore();
        EXPECT_TRUE(modals.Done());
        return result;
    }
    // The fault is set on the unit at bus address 1 and hits only the given command; others are
    // still answered. It stays until the faults are cleared.
    void Refuse(uint8_t status, int command) {
        sim_.Edit([&](headend_sim::Simulator& s) {
            s.bus().At(1)->faults.refusal = status;
            s.bus().At(1)->faults.refusalCommand = command;
        });
    }
};

TEST_F(CardFrameworkTest, AnswerNoCardShowsNotAddressableAndStopsReadAndProgram) {
    Refuse(144, 0xE6);
    const CardRecord before = Card(0, 0);
    const auto stored = Stored(0);
    testing_support::ScriptedMessageBoxes boxes;
    TestCard card;
    Run(card, [&](TestCard& c) {
        // A click returns only after its box has been answered, so each box must be announced
        // before the click that brings it up.
        boxes.Expect("The card is not addressable!", platform::IDOK, "Information!");
        c.ReadButton()->click();
        boxes.Expect("The card is not addressable!", platform::IDOK, "Information!");
        c.ProgramButton()->click();
        c.reject();
    });
    boxes.Verify();
    EXPECT_EQ(std::memcmp(&before, &Card(0, 0), sizeof before), 0);
    EXPECT_EQ(Stored(0), stored) << "nothing programmed after the refused identification";
}

TEST_F(CardFrameworkTest, ProgramCardRefusesAnotherInstalledTypeAndSendsNothing) {
    Plan(0, 0x60); // the card in slot 1 is a 0x61
    const auto stored = Stored(0);
    testing_support::ScriptedMessageBoxes boxes;
    TestCard card;
    Run(card, [&](TestCard& c) {
        boxes.Expect("The selected card type and the installed card type are not equal!", platform::IDOK,
                     "1. Plug-in card");
        c.ProgramButton()->click();
        c.reject();
    });
    boxes.Verify();
    EXPECT_EQ(Card(0, 0).cardType, 0x60) << "Program card takes no type over";
    EXPECT_EQ(Stored(0), stored);
}

TEST_F(CardFrameworkTest, ReadCardOffersTheInstalledType) {
    // One turn per answer: Yes takes over the installed type and ends the dialog as accepted with
    // a reread pending; No leaves the planned type and no reread.
    struct Case {
        int answer;
        uint8_t typeAfter;
        int result;
        int reread;
    };
    for (const Case& k : {Case{platform::IDYES, 0x61, QDialog::Accepted, 1},
                          Case{platform::IDNO, 0x60, QDialog::Rejected, 0}}) {
        SCOPED_TRACE(k.answer);
        // Planned afresh in each turn, because the Yes turn leaves 0x61 in the record and the
        // types would then agree. The pending flag is program-wide and is cleared for the same
        // reason.
        Plan(0, 0x60);
        cardRereadPending = 0;
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect("The selected card type and the installed\ncard type are not equal!\n\nContinue?",
                     k.answer, "Card type D-QAM 61 identified!");
        TestCard card;
        const int result = Run(card, [&](TestCard& c) {
            c.ReadButton()->click();
            // After Yes the card has already closed itself, and its result must stay Accepted.
            if (c.isVisible()) c.reject();
        });
        boxes.Verify();
        EXPECT_EQ(result, k.result);
        EXPECT_EQ(Card(0, 0).cardType, k.typeAfter);
        EXPECT_EQ(cardRereadPending, k.reread) << "the dispatcher reopens and the new dialog reads";
    }
    cardRereadPending = 0;
}

// Runs without KeptCardRecords, so an unchanged record means that Cancel stored nothing, not that
// a store was taken back.
TEST_F(CardFrameworkTest, EscapeStoresNothing) {
    const CardRecord before = Card(0, 0);
    TestCard card;
    Run(card, [](TestCard& c) {
        c.a->Frequency()->setText(QStringLiteral("490,0"));
        c.reject();
    });
    EXPECT_EQ(std::memcmp(&before, &Card(0, 0), sizeof before), 0);
}

// Cancel returns the record to what it was on opening, or after the last
// completed Program card (the card holds that now); a Close that a page
// refused stored the other pages, and Cancel takes that back.
TEST_F(CardFrameworkTest, CancelKeepsOnlyWhatAProgramCardSent) {
    const uint8_t channelB = Card(0, 0).bytes()[849];
    // The copy is made on construction, so it has to exist before the card runs. Program card then
    // renews it, which is why the later Cancel returns to 490,0 and not to the planned 474,0.
    cards::KeptCardRecords kept(0, 0);
    TestCard programmed;
    Run(
        programmed,
        [](TestCard& c) {
            c.a->Frequency()->setText(QStringLiteral("490,0"));
            c.ProgramButton()->click();
            c.b->Frequency()->setText(QStringLiteral("506,5"));
            c.reject();
        },
        &kept);
    EXPECT_EQ(Card(0, 0).outputFrequencyA[1], 0x49);
    EXPECT_EQ(Card(0, 0).bytes()[849], channelB) << "typed after Program card: not stored";

    const CardRecord before = Card(0, 0);
    cards::KeptCardRecords keptAgain(0, 0);
    testing_support::ScriptedMessageBoxes boxes;
    TestCard refused;
    Run(
        refused,
        [&](TestCard& c) {
            c.Tabs()->setCurrentIndex(1);
            // Typed only after the switch, since OnSetActive fills the page's fields from the
            // record and would overwrite earlier input. The same holds for the "x" on page a
            // below.
            c.b->Frequency()->setText(QStringLiteral("506,5"));
            c.Tabs()->setCurrentIndex(0);
            c.a->Frequency()->setText(QStringLiteral("x"));
            boxes.Expect("Frequency refused");
            c.findChildren<QPushButton*>(QStringLiteral("1")).front()->click();
            // Checked while the dialog is still open, because the restore on Cancel removes this
            // value again. Without the check the final comparison could pass with nothing ever
            // stored.
            EXPECT_EQ(Card(0, 0).bytes()[849], 0x50) << "channel B was stored before A refused";
            c.reject();
        },
        &keptAgain);
    boxes.Verify();
    EXPECT_EQ(std::memcmp(&before, &Card(0, 0), sizeof before), 0);
}

TEST_F(CardFrameworkTest, CloseStoresEveryPageThroughItsTable) {
    TestCard card;
    Run(card, [](TestCard& c) {
        c.a->Frequency()->setText(QStringLiteral("490,0"));
        c.a->findChild<QCheckBox*>(QStringLiteral("5002"))->setChecked(false);
        c.Tabs()->setCurrentIndex(1);
        c.b->Frequency()->setText(QStringLiteral("506,5"));
        c.findChildren<QPushButton*>(QStringLiteral("1")).front()->click();
    });
    EXPECT_EQ(Card(0, 0).outputFrequencyA[1], 0x49);
    EXPECT_EQ(Card(0, 0).outputFrequencyA[0], 0x00);
    // 506,5 is the digits 5065: the high byte 0x50 lies at 849 and the low byte 0x65 at 848.
    EXPECT_EQ(Card(0, 0).bytes()[849], 0x50);
    EXPECT_EQ(Card(0, 0).bytes()[848], 0x65);
    // The table row stores this box inverted in bit 4, mask 0x10: clearing the tick sets the bit.
    EXPECT_EQ(Card(0, 0).channelFlagsA & 0x10, 0x10) << "'active' was not ticked: output off";
}

// Tries the three ways off a page: another tab, Program card and Close. Each asks the page again
// and so brings its own box.
TEST_F(CardFrameworkTest, ARefusedPageKeepsTheUserThereAndSendsNothing) {
    const auto stored = Stored(0);
    testing_support::ScriptedMessageBoxes boxes;
    TestCard card;
    Run(card, [&](TestCard& c) {
        c.a->Frequency()->setText(QStringLiteral("x"));
        boxes.Expect("Frequency refused");
        c.Tabs()->setCurrentIndex(1);
        // The tab widget has already moved when the page refuses, so the sheet must turn it back;
        // the visible tab and the sheet's own active page have to agree.
        EXPECT_EQ(c.Tabs()->currentIndex(), 0);
        EXPECT_EQ(c.ActivePage(), 0);
        boxes.Expect("Frequency refused");
        c.ProgramButton()->click();
        boxes.Expect("Frequency refused");
        c.findChildren<QPushButton*>(QStringLiteral("1")).front()->click();
        EXPECT_TRUE(c.isVisible()) << "Close refused";
        c.reject();
    });
    boxes.Verify();
    EXPECT_EQ(Stored(0), stored);
}

TEST_F(CardFrameworkTest, EveryPageIsCreatedOnceAndRequestsWaitForTheTimer) {
    TestCard card;
    Run(card, [](TestCard& c) {
        EXPECT_EQ(c.a->initialised, 1);
        EXPECT_EQ(c.b->initialised, 1);
        EXPECT_TRUE(c.b->Created());
        c.a->Raise(0);
        // No events are processed between Raise and this check, so the timer cannot have run yet.
        EXPECT_EQ(c.served, 0) << "served by timer 106, not in the notification";
        EXPECT_TRUE(testing_support::WaitFor([&] { return c.served != 0; }));
        EXPECT_EQ(c.served, 1);
        c.Tabs()->setCurrentIndex(1);
        c.Tabs()->setCurrentIndex(0);
        EXPECT_EQ(c.a->initialised, 1);
        c.reject();
    });
}

// A sheet test's wait that ran out while the process was kept from running
// (a limit of 0 ms stands for it): what is due by then still counts.
TEST_F(CardFrameworkTest, ARequestDueWhenTheWaitRunsOutIsStillServed) {
    bool served = false;
    QTimer::singleShot(0, [&] { served = true; }); // a tick that came due meanwhile
    // With a limit of 0 ms the time is up at once; the wait passes only if it still processes due
    // events and tests the condition once more before giving up.
    EXPECT_TRUE(testing_support::WaitFor([&] { return served; }, 0));
}

// The request ends the first card as accepted and leaves the page number in program-wide state.
// The next sheet takes it and resets it, -1 meaning that no page is waiting.
TEST_F(CardFrameworkTest, RebuildReopensAtThePage) {
    {
        TestCard card;
        EXPECT_EQ(Run(card, [](TestCard& c) { c.RequestRebuild(1); }), QDialog::Accepted);
    }
    EXPECT_EQ(sheetRebuildPending, 1);
    EXPECT_EQ(cards::reopenPageIndex, 1);
    TestCard reopened;
    Run(reopened, [](TestCard& c) {
        EXPECT_EQ(c.ActivePage(), 1);
        EXPECT_EQ(c.Tabs()->currentIndex(), 1);
        c.reject();
    });
    EXPECT_EQ(sheetRebuildPending, 0) << "taken by the reopened sheet";
    EXPECT_EQ(cards::reopenPageIndex, -1);
}

TEST_F(CardFrameworkTest, CancelSwitchesTheConfigurationModeOff) {
    Plan(1, 0x76);
    ASSERT_EQ(bus::SetCardConfigMode(0, 1, true, false), 1);
    // Starts at a value that is neither on nor off, so the first check passes only if the mode was
    // really read from the card.
    uint8_t mode = 0xFF;
    sim_.Edit([&](headend_sim::Simulator& s) { mode = s.bus().UnitAt(1)->cards[1].classic.configMode; });
    ASSERT_EQ(mode, 1);
    TestCard card;
    Run(card, [](TestCard& c) { c.reject(); });
    sim_.Edit([&](headend_sim::Simulator& s) { mode = s.bus().UnitAt(1)->cards[1].classic.configMode; });
    EXPECT_EQ(mode, 0);
}

// A fault of the link in the middle of Program card, just before the record
// is sent: the transport asks "Retry?" (No stops the sequence) or, for a
// refusal, tells it once. The pages' store stays, nothing after the
// failed step runs (no status read) and the progress line is cleared.
TEST_F(CardFrameworkTest, AFaultInTheMiddleOfProgramCardStopsIt) {
    struct Case {
        const char* name;
        std::function<void(headend_sim::Device&)> fault;
        const char* box; // null: none
        // Says whether the record may have arrived although the step failed: a silent unit or a
        // bad checksum spoils only the answer, while a busy or refusing unit does not take the
        // record. Only in the latter case must the stored parameters be unchanged.
        bool reachesCard;
    };
    const Case cases[] = {
        {"silent", [](headend_sim::Device& d) { d.faults.silent = true; }, "Retry?", true},
        {"busy", [](headend_sim::Device& d) { d.faults.busyCount = -1; }, "Retry?", false},
        {"bad checksum", [](headend_sim::Device& d) { d.faults.badChecksum = true; }, "Checksum Error!",
         true},
        {"refused", [](headend_sim::Device& d) { d.faults.refusal = 0x81; },
         "The card refused the command 0x03!\n\nError code: 0x81", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The previous turn's fault has to go first, or the identification would already fail. The
        // status bytes are zeroed so that a status read in this turn would show, and the stored
        // parameters are taken anew because an earlier turn may have changed them.
        sim_.Edit([](headend_sim::Simulator& s) { s.bus().At(1)->faults = {}; });
        std::memset(g_project.unitStatus[0].bytes, 0, sizeof g_project.unitStatus[0].bytes);
        const auto stored = Stored(0);
        testing_support::ScriptedMessageBoxes boxes;
        TestCard card;
        // Setting the fault only here lets the earlier steps succeed. The box is announced at the
        // same point, and No keeps "Retry?" from repeating the send.
        card.beforeRecord = [&] {
            sim_.Edit([&](headend_sim::Simulator& s) { k.fault(*s.bus().At(1)); });
            if (k.box) boxes.Expect(QString::fromLatin1(k.box), platform::IDNO);
        };
        Run(card, [&](TestCard& c) {
            c.a->Frequency()->setText(QStringLiteral("490,0"));
            c.ProgramButton()->click();
            EXPECT_EQ(c.findChild<QProgressBar*>(QStringLiteral("1104"))->value(), 0);
            EXPECT_EQ(Card(0, 0).outputFrequencyA[1], 0x49) << "the pages' store stays";
            c.reject();
        });
        boxes.Verify();
        EXPECT_EQ(Card(0, 0).outputFrequencyA[1], 0x49) << "the pages' store stays";
        EXPECT_FALSE(status::IsRead(0, 0, 0)) << "no status read after the failure";
        if (!k.reachesCard) {
            EXPECT_EQ(Stored(0), stored);
        }
    }
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().At(1)->faults = {}; });
}

TEST_F(CardFrameworkTest, OutputTabsOpenAtTheRememberedOutputAndServeTheActiveOne) {
    TestCard card; // a sheet starts at the first output
    EXPECT_EQ(cards::lastOutputTab, 0);
    cards::OutputTabHost host;
    std::vector<TestPage*> outputs;
    for (int i = 0; i < 3; ++i) {
        outputs.push_back(new TestPage(0));
        host.AddOutput(outputs.back());
    }
    EXPECT_EQ(host.Tabs()->tabText(2), "Output C");
    // Set before ShowRemembered, which opens the host at this output; any later tab change writes
    // the new index back.
    cards::lastOutputTab = 2;
    host.ShowRemembered();
    EXPECT_EQ(host.Active(), 2);
    EXPECT_EQ(outputs[2]->initialised, 1);
    host.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(cards::lastOutputTab, 1) << "remembered for the next host";

    std::vector<cards::CardPage*> served;
    // Collects the pages the host's timer hands over. Output 1 is active by then, so the first
    // page served shows that the timer follows the tab and not the output opened first.
    host.serve = [&](cards::CardPage* page) { served.push_back(page); };
    ASSERT_TRUE(testing_support::WaitFor([&] { return !served.empty(); }));
    EXPECT_EQ(served.front(), outputs[1]) << "the active output's page";
    EXPECT_EQ(host.findChild<QTimer*>(QStringLiteral("timer106"))->interval(), 200);
}

} // namespace
} // namespace unit_test

namespace {
// The codes are kept as int so that a failure prints a number; a uint8_t would be printed as a
// character. The null check must be an ASSERT because the following lines dereference the entry.
TEST(CardDispatchTest, EveryTwinQamCodeOpensTheTwinSheet) {
    for (int t : {0x62, 0x70, 0x71, 0x72, 0x73, 0x74, 0x78, 0x79, 0x7A, 0x7B,
                  0x7C, 0x90, 0x91, 0x92, 0x93, 0x94, 0xD0, 0xF2, 0xF5, 0xF6}) {
        const CardDialogClass* c = FindCardDialogClass(uint8_t(t));
        ASSERT_NE(c, nullptr) << t;
        EXPECT_STREQ(c->name, "Karte_D_TWIN_Sheet") << t;
        EXPECT_NE(c->create, nullptr) << t;
        EXPECT_TRUE(c->slotBefore);
    }
}
} // namespace
