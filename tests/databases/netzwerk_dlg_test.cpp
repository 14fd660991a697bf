// The network dialog offscreen: what it stores in the project header.
#include "databases/netzwerk_dlg.h"
#include "databases_fixture.h"

#include "platform/clock.h"
#include "project/bcd_conversions.h"
#include "project/card_record_fields.h"
#include "project/output_streams.h"
#include "project/project_document.h"
#include "project/project_record.h"
#include "tests/support/zl4_session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMap>
#include <QPushButton>
#include <QTableWidget>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

using namespace project;

namespace {

// Drives NetzwerkDLG through its widgets and compares what it leaves in the global project
// records. NetworkDialog prepares a project with one unit at bus address 7 and three outputs;
// NetworkDialogZl4 adds a simulated ZL 4 session and an untitled, modified project. The project is
// filled before the dialog is shown, and the expected message boxes are queued before the action
// that raises them. One test leaves the dialog out and checks CollectNitTransponders() alone.
class NetworkDialog : public DatabasesTest {
protected:
    void SetUp() override {
        DatabasesTest::SetUp();
        ResetProject();
        Header().busControllerPresent = 1;
        BusController().controllerType = 2;
        Header().unitCount = 1;
        Header().busAddress[0] = 7;
        // The dialog lists what the cards put out: two streams of a twin QAM
        // card and one COFDM output.
        Output(0, 1, Channel::A, 0x78, "First", 0x47, 0x40);
        Output(0, 1, Channel::B, 0x78, "Second", 0x48, 0x20);
        Output(0, 2, Channel::A, 0xFB, "Terrestrial", 0x50, 0x60);
    }
    // The frequency is split over two bytes, the high digits in byte 1 and the low ones in byte 0:
    // 0x47 and 0x40 show as 474,0 in the grid and are stored as static entry 0x474. Unit and slot
    // count from 0, so slot 1 here is slot 2 in nitParams. The name is copied without a length
    // check and has to fit its array.
    static void Output(int unit, int slot, Channel ch, uint8_t cardType, const char* name, uint8_t high,
                       uint8_t low) {
        CardRecord& card = Card(unit, slot);
        card.cardType = cardType;
        std::strcpy(ch == Channel::A ? card.programNameA : card.programNameB, name);
        card.byte(card_field::kOutputFrequency, ch, 1) = high;
        card.byte(card_field::kOutputFrequency, ch, 0) = low;
        card.byte(card_field::kOutputSymbolRate, ch, 1) = 0x69;
        card.byte(card_field::kModulation, ch) = 0x30; // 64 QAM
    }
    // The widgets carry their numeric id as object name. A missing one is reported with its id
    // before the caller uses the null pointer, so the failure names the widget.
    template <typename W> static W* Find(QWidget* dialog, int id) {
        W* w = dialog->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Copies the four bytes as they stand in the header, so the tests can compare an entry as one
    // number in the byte order of the machine.
    static uint32_t StaticRow(int r) {
        uint32_t v = 0;
        std::memcpy(&v, Header().staticNetworkEntries[r], 4);
        return v;
    }
};

TEST_F(NetworkDialog, StaticOrderFlagsAndIdsAreStored) {
    Header().nitParams[0] = 7; // channel B of slot 2 chosen before
    Header().nitParams[1] = 0x82;
    testing_support::ScriptedMessageBoxes boxes;
    NetzwerkDLG d;
    d.show();
    Find<QCheckBox>(&d, 1243)->click(); // static: the cards are to be programmed afterwards
    // Transponders sorted by name, channel B carrying 0x80.
    auto* combo = Find<QComboBox>(&d, 1670);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Second"));
    // COFDM outputs stay out of the static list.
    auto* grid = Find<QTableWidget>(&d, 1669);
    // The streams start in row 2: First is there and Second in row 3, so two streams make four
    // rows.
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(2, 4)->text(), QStringLiteral("474,0"));
    EXPECT_EQ(grid->item(2, 5)->text(), QStringLiteral("6,900"));
    EXPECT_EQ(grid->item(2, 6)->text(), QStringLiteral("64 QAM"));
    // The move exchanges the streams but not the numbers in column 0: Second arrives in row 2
    // beside the 1. For this reason 0x482 is expected as static entry 0 and 0x474 as entry 1.
    grid->setCurrentCell(3, 1);
    Find<QPushButton>(&d, 1667)->click(); // one up
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("Second"));
    EXPECT_EQ(grid->item(2, 0)->text(), QStringLiteral("1"));

    // Box 1243 stands for bit 0 of nitOptions and this one for bit 1, together the 0x03 checked
    // below.
    Find<QCheckBox>(&d, 1248)->click();
    Find<QLineEdit>(&d, 1242)->setText(QStringLiteral("1A"));
    Find<QLineEdit>(&d, 1241)->setText(QStringLiteral("Kabel"));
    // No skips the transfer to the ZL 3, not the storing: the header still has to take everything
    // entered. The second box belongs to the static list switched on above.
    boxes.Expect(QStringLiteral("The current NIT-configuration\nwas programmed not yet in the ZL 3!"),
                 platform::IDNO);
    boxes.Expect(QStringLiteral("Please use now the function 'Program System'"));
    d.accept();
    boxes.Verify();
    EXPECT_EQ(Header().nitOptions, 0x03);
    EXPECT_EQ(Header().networkId, 0x1A);
    EXPECT_STREQ(Header().networkName, "Kabel");
    EXPECT_EQ(Header().nitParams[0], 7);
    EXPECT_EQ(Header().nitParams[1], 0x82);
    // The number of static entries in use, which leaves the COFDM output uncounted.
    EXPECT_EQ(Header().nitParams[2], 2);
    EXPECT_EQ(StaticRow(0), 0x482u);
    EXPECT_EQ(StaticRow(1), 0x474u);
}

// With the NIT taken from one transponder the overview is hidden, yet filled:
// Close stores the static list from it as it stood, in output order with the
// COFDM output (a static NIT would leave that out), not an empty one.
TEST_F(NetworkDialog, TakingTheNitFromATransponderKeepsTheStaticList) {
    Header().nitOptions = 0x19;
    Header().nitParams[0] = 7; // channel A of slot 2
    Header().nitParams[1] = 2;
    Header().nitParams[2] = 3;
    // An entry is the two frequency bytes without their last digit: 0x50 and 0x60 of the COFDM
    // output make 0x5060 and so 0x506.
    const uint32_t rows[3] = {0x474, 0x482, 0x506};
    std::memcpy(Header().staticNetworkEntries, rows, sizeof rows);
    const ProjectHeader before = Header();
    testing_support::ScriptedMessageBoxes boxes;
    NetzwerkDLG d;
    d.show();
    EXPECT_FALSE(Find<QTableWidget>(&d, 1669)->isVisible());
    // The one intended change. setText() emits no textEdited, and no box is queued, so accept() is
    // expected to close without a question.
    Find<QLineEdit>(&d, 1242)->setText(QStringLiteral("1A"));
    d.accept();
    boxes.Verify();
    ProjectHeader after = Header();
    EXPECT_EQ(after.networkId, 0x1A);
    // With the new ID taken back, the comparison of the whole header shows a change in any other
    // field, not just in those of the NIT.
    after.networkId = before.networkId;
    EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
    EXPECT_EQ(Header().nitParams[2], 3);
    EXPECT_EQ(StaticRow(2), 0x506u);
}

TEST_F(NetworkDialog, IdWithoutNumberIsRefusedAndKept) {
    Header().networkId = 0x55;
    testing_support::ScriptedMessageBoxes boxes;
    NetzwerkDLG d;
    d.show();
    EXPECT_EQ(Find<QLineEdit>(&d, 1242)->text(), QStringLiteral("0055"));
    Find<QLineEdit>(&d, 1242)->setText(QStringLiteral("xy"));
    // Part of the text is enough for Expect(): the success box of the ZL 4 is given in full in one
    // test below and by its first sentence in another.
    boxes.Expect(QStringLiteral("hexadecimal"));
    d.accept();
    boxes.Verify();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Header().networkId, 0x55);
    d.reject();
}

// Each unit takes 16 streams, two for each of its eight slots, with odd n on channel B. So n = 116
// lands in unit 8, slot index 2, channel A. The static list counts the two QAM outputs of SetUp()
// and these 117, but not the COFDM output: 119 - 112 = 7 are left out.
TEST_F(NetworkDialog, StaticListIsCutAt112RowsWithOneMessage) {
    // 120 streams in all: 117 more on further twin cards, the last with channel A only.
    for (int n = 0; n < 117; ++n)
        Output(1 + n / 16, n / 2 % 8, n % 2 ? Channel::B : Channel::A, n == 116 ? 0x61 : 0x78, "More", 0x60,
               0x00);
    Header().nitOptions = 0x01;
    // Without a bus controller, accept() does not ask about programming the NIT, so that box is
    // not queued.
    Header().busControllerPresent = 0;
    testing_support::ScriptedMessageBoxes boxes;
    NetzwerkDLG d;
    d.show();
    boxes.Expect(QStringLiteral(
        "The static CABLE-NIT holds at most 112 transport streams!\n\nThe last 7 are left out."));
    boxes.Expect(QStringLiteral("Please use now the function 'Program System'"));
    Find<QCheckBox>(&d, 1243)->click(); // unchecks
    Find<QCheckBox>(&d, 1243)->click(); // checks again: the static list changed
    d.accept();
    boxes.Verify();
    EXPECT_EQ(Header().nitParams[2], 112);
    // The last entry that fits comes from the added cards, whose bytes 0x60 and 0x00 give 0x600.
    EXPECT_EQ(StaticRow(111), 0x600u);
    EXPECT_EQ(StaticRow(0), 0x474u);
}

// The position of a case is its slot, and the output codes follow from it: slot + 1, with 0x80
// added for B, 0x40 for C and 0xC0 for D. Case 3 therefore expects C 0x44 and D 0xc4. Inserting a
// case shifts the numbers expected by those behind it.
TEST_F(NetworkDialog, TransponderListTakesOutputsCAndDOfTheFourOutputCards) {
    Card(0, 1).cardType = 0;
    // Each card names outputs C and D; only the four-output types offer them, and only when enabled.
    const struct {
        uint8_t type;
        bool enabledD;
        const char* expected; // the card's entries after A and B
    } cases[] = {
        {0x95, true, "C 0x41, D 0xc1"},
        {0x96, false, "C 0x42"},
        {0x97, true, "C 0x43, D 0xc3"},
        {0xC0, true, "C 0x44, D 0xc4"},
        {0xC3, true, "C 0x45, D 0xc5"},
        {0x98, true, ""},
        {0xC1, true, ""},
    };
    for (int s = 0; s < int(std::size(cases)); ++s) {
        CardRecord& card = Card(0, s);
        card.cardType = cases[s].type;
        std::snprintf(card.programNameA, sizeof card.programNameA, "%d A", s);
        std::snprintf(card.programNameB, sizeof card.programNameB, "%d B", s);
        uint8_t* ext = Extended(0, s).bytes();
        std::snprintf(reinterpret_cast<char*>(ext + ExtInputEntryNameOffset(2)), 22, "%d C", s);
        std::snprintf(reinterpret_cast<char*>(ext + ExtInputEntryNameOffset(3)), 22, "%d D", s);
        // C is enabled for 0x98 and 0xC1 too, and so is D, so their empty expectation tests the
        // card type and not the flags.
        ext[ExtOutputFlagsOffset(2)] = 1;
        ext[ExtOutputFlagsOffset(3)] = cases[s].enabledD ? 1 : 0;
    }
    QMap<int, QStringList> bySlot;
    for (const NitTransponder& t : CollectNitTransponders()) {
        EXPECT_EQ(t.busAddress, 7);
        // The name starts with the slot and ends with the output letter, which leads an entry back
        // to its card: "2 D" with output 0xc3 becomes "D 0xc3" under slot 2. The lists are
        // compared in order, so A, B, C, D must also come in this sequence.
        const int slot = t.name.left(1).toInt();
        bySlot[slot] << QStringLiteral("%1 0x%2").arg(QChar(t.name.back())).arg(t.output, 0, 16);
    }
    for (int s = 0; s < int(std::size(cases)); ++s) {
        SCOPED_TRACE(cases[s].type);
        QStringList expected{QStringLiteral("A 0x%1").arg(s + 1, 0, 16),
                             QStringLiteral("B 0x%1").arg((s + 1) | 0x80, 0, 16)};
        // Splitting an empty string gives one empty entry, which would make the expected list too
        // long.
        if (*cases[s].expected)
            expected << QString::fromLatin1(cases[s].expected).split(QStringLiteral(", "));
        EXPECT_EQ(bySlot.value(s), expected);
    }
}

// "Transmit project on ZL 4" against the simulated controller over loopback TCP.
class NetworkDialogZl4 : public NetworkDialog {
protected:
    // The path and the untitled flag are saved before they are changed. The session starts last,
    // when the shortened waits are already set.
    void SetUp() override {
        NetworkDialog::SetUp();
        savedPath_ = projectPath;
        savedUntitled_ = untitled;
        projectPath.clear();
        untitled = 1;
        projectModified = 1;
        platform::SetWaitScale(0.05);
        platform::SetAnswerWaitScale(0.3); // answers still arrive in time on a busy machine
        session_ = std::make_unique<testing_support::Zl4Session>();
    }
    // Undoes SetUp() from the end: the session goes while the project globals it ran with still
    // stand, and the base class comes last.
    void TearDown() override {
        session_.reset();
        platform::SetWaitScale(1.0);
        projectPath = savedPath_;
        untitled = savedUntitled_;
        NetworkDialog::TearDown();
    }
    // What the frame's Save as does once the user has chosen plan.w16.
    void SaveAsChoosesPlan(NetzwerkDLG& d) {
        // ASSERT_TRUE leaves only the lambda, so after a failed save the dialog carries on and
        // later checks fail as well.
        d.askSaveProjectPath = [this] { ASSERT_TRUE(SaveProjectAs(PathOf(QStringLiteral("plan.w16")))); };
    }

    std::unique_ptr<testing_support::Zl4Session> session_;
    QString savedPath_;
    int savedUntitled_ = 0;
};

TEST_F(NetworkDialogZl4, TransmitSavesAnUntitledProjectLogsInAndOffersLogout) {
    testing_support::ScriptedMessageBoxes boxes;
    NetzwerkDLG d;
    SaveAsChoosesPlan(d);
    d.show();
    // Button 1671 is the one that programs a ZL 3 in the NitTransfer tests, so it must not be
    // offered here.
    EXPECT_FALSE(Find<QPushButton>(&d, 1671)->isVisible());
    EXPECT_FALSE(Find<QPushButton>(&d, 1672)->isVisible());
    Find<QLineEdit>(&d, 1241)->setText(QStringLiteral("Kabel Nord")); // stored before the save

    boxes.Expect(QStringLiteral("Save current data and transmit project on ZL 4?"), platform::IDYES,
                 QStringLiteral("Programming of ZL 4!"));
    boxes.Expect(QStringLiteral("The bus controller was programmed successful!\n\nThe bus controller starts "
                                "first after \"Logout\" with the new configuration!\n\nDo \"Logout\" now?"),
                 platform::IDYES, QStringLiteral("Information!"));
    // One click runs the whole chain: store the name, save as plan.w16, log in, send the file and,
    // after Yes to the last box, request the end of the session. The checks follow at once, so the
    // chain has to be finished when click() returns.
    Find<QPushButton>(&d, 1673)->click();
    boxes.Verify();
    EXPECT_EQ(untitled, 0);
    EXPECT_EQ(projectModified, 0);
    EXPECT_EQ(session_->server().Logins(), 1);
    EXPECT_EQ(bus::sessionCloseRequest, 1);
    // The project went with the name typed before the transfer.
    EXPECT_EQ(session_->server().File(QStringLiteral("plan.w16")), Read(QStringLiteral("plan.w16")));
    EXPECT_TRUE(Read(QStringLiteral("plan.w16")).contains("Kabel Nord"));
    // Programmed: closing asks nothing more.
    d.accept();
    EXPECT_FALSE(d.isVisible());
}

TEST_F(NetworkDialogZl4, CloseOffersTheTransferAndStaysOpenAfterIt) {
    testing_support::ScriptedMessageBoxes boxes;
    NetzwerkDLG d;
    SaveAsChoosesPlan(d);
    d.show();
    auto* id = Find<QLineEdit>(&d, 1242);
    // insert() over the selection replaces the old ID the way typing does; setText() would not
    // emit textEdited.
    id->selectAll();
    id->insert(QStringLiteral("2B")); // as typed
    boxes.Expect(QStringLiteral("The current NIT-configuration\nwas programmed not yet in the ZL 4!\n\n"
                                "Program NIT-configuration now in the ZL 4?"),
                 platform::IDYES, QStringLiteral("Information!"));
    boxes.Expect(QStringLiteral("The bus controller was programmed successful!"), platform::IDNO);
    d.accept();
    boxes.Verify();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(bus::sessionCloseRequest, 0); // No: the session stays
    EXPECT_EQ(session_->server().File(QStringLiteral("plan.w16")), Read(QStringLiteral("plan.w16")));
    EXPECT_EQ(Header().networkId, 0x2B);
    d.accept(); // programmed now: closes without asking
    EXPECT_FALSE(d.isVisible());
}

TEST_F(NetworkDialogZl4, NothingIsTransmittedWhenAStepIsRefused) {
    const struct {
        const char* name;
        std::function<void(NetzwerkDLG&)> arrange;
        std::vector<std::pair<const char*, int>> boxes; // after "Save current data ..." answered Yes
        // Shows how far the chain came: a cancelled save and a missing LCN table stop it before
        // the login, while the controller's model is found out only after one.
        int logins;
    } cases[] = {
        {"save as cancelled", [](NetzwerkDLG& d) { d.askSaveProjectPath = [] {}; }, {}, 0},
        {"LCN wanted but no table",
         [this](NetzwerkDLG& d) {
             SaveAsChoosesPlan(d);
             // Bit 7 of 0x89 asks for the LCN table, and this test writes no .lcn file.
             Header().nitOptions = 0x89;
         },
         {{"No valid LCN-Table found!\n\nUse the button 'LCN-Editing'.", platform::IDOK},
          {"ZL 4 not programmend!", platform::IDOK}},
         0},
        {"controller of another model",
         [this](NetzwerkDLG& d) {
             SaveAsChoosesPlan(d);
             session_->controller().deviceCode = 0x1002;
         },
         {{"ZL 4  not identified!", platform::IDOK}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning alone would build the new session before destroying the old one, whose
        // clean-up would then overwrite the state of the new one.
        session_.reset(); // before the next one: it puts the session state back
        session_ = std::make_unique<testing_support::Zl4Session>();
        // Earlier cases leave 0x89 in the options and a saved project behind; each case needs an
        // untitled one to reach the save step.
        Header().nitOptions = 0;
        untitled = 1;
        projectPath.clear();
        testing_support::ScriptedMessageBoxes boxes;
        NetzwerkDLG d;
        c.arrange(d);
        d.show();
        boxes.Expect(QStringLiteral("Save current data and transmit project on ZL 4?"), platform::IDYES);
        for (const auto& [text, answer] : c.boxes)
            boxes.Expect(QString::fromUtf8(text), answer);
        Find<QPushButton>(&d, 1673)->click();
        boxes.Verify();
        EXPECT_EQ(session_->server().Logins(), c.logins);
        EXPECT_TRUE(session_->server().FileNames().isEmpty());
        EXPECT_EQ(bus::sessionCloseRequest, 0);
        d.reject();
    }
}

} // namespace
