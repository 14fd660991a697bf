// The unit overview while the bus controller's replacements are active: the
// controller (loopback TCP) lists them at login, the units answer on COM1
// (a pseudo-terminal). Only the replaced card's row is closed; the unit is
// still read, and the stand-in card's dialog keeps the replaced card in step.
#include "app/main_frame.h"
#include "cards/card_dialogs.h"
#include "link/tcp_session.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "project/card_record_fields.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/controller_session.h"
#include "tools/headend-sim/pty_simulator.h"
#include "unit/ersatzkartenschaltung.h"
#include "unit/q_system_dlg.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

namespace field = project::card_field;

// The frame works against two simulated peers, and most of the state it uses is process-wide: the
// bus session, the controller port, the project records and the replacement flags. SetUp therefore
// builds this state anew for each test, and a test that changes more of it has to restore it too.
class OverviewWithReplacements : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApp();
        QDir::setCurrent(dir_.path());
        ASSERT_TRUE(sim_.Start(QStringLiteral("unit 1 model=0x6005\n"
                                              "  card 1 type=0x5B hw=1 sw=0x20 rfout=519.2,527.2\n"
                                              "  card 2 type=0x5B hw=1 sw=0x20 rfout=535.2,543.2\n"
                                              "  card 3 type=0x70 hw=1 sw=30\n")))
            << sim_.Error().toStdString();
        // QFile::link does not overwrite an existing name, so a COM1 left in the directory would
        // make the next assertion fail. The link lies in the current directory, set above.
        QFile::remove(dir_.filePath(QStringLiteral("COM1")));
        ASSERT_TRUE(QFile::link(sim_.SlavePath(), dir_.filePath(QStringLiteral("COM1"))));
        platform::SetWaitScale(0.1);
        platform::SetAnswerWaitScale(0.3);
        // The session outlives a single fixture, so one left open by an earlier test has to go
        // before this test's server takes over.
        bus::CloseSession();
        server_ = std::make_unique<headend_sim::ControllerServer>(nullptr);
        server_->accounts.insert(QStringLiteral("installer"), QStringLiteral("secret7"));
        ASSERT_TRUE(server_->Listen());
        // The port can be read only once Listen has succeeded; the frame then finds this server
        // instead of the usual port 2001.
        bus::controllerPort = server_->Port();
        bus::LoginDialogMembers() = {};
        cards::SetReplacedCardTransmitter(&::TransmitToReplacedCard); // as the program starts
        CMainFrame::Options options;
        options.programOwnDirectory = dir_.path();
        frame_ = std::make_unique<CMainFrame>(options);
        // Takes the place of the modal login dialog, which would block the test. Returning true
        // stands for OK, and the user and password have to match the account entered in the server
        // above.
        bus::SetLoginDialog([](bus::LoginMembers& m) {
            m.ip = QStringLiteral("127.0.0.1");
            m.user = QStringLiteral("installer");
            m.password = QStringLiteral("secret7");
            return true;
        });
        std::strcpy(interfaceName, "COM1");
        // The controller is reached over the network, the units over COM1.
        Header().busControllerPresent = 1;
        Header().controlByTcpIp = 0;
        BusController().controllerType = 3;
        platform::SetFieldText(Header().controllerIp, "127.0.0.1");
        platform::SetFieldText(Header().controllerUser, "installer");
        Header().unitCount = 1;
        Header().busAddress[0] = 1;
        Unit(0).unitType = kUnitTypeQ8;
        // Slots count from 0 here but from 1 in the simulator: s = 0 is card 1 with K 21, s = 1 is
        // card 2 with K 23. Both have the same type, as one stands in for the other; the third
        // card differs.
        for (int s = 0; s < 2; ++s) {
            Card(0, s).cardType = 0x5B;
            platform::SetFieldText(Card(0, s).outputChannel, s == 0 ? "K 21" : "K 23");
        }
        Card(0, 2).cardType = 0x70;
        // Comes last, after the records have been filled, so that the test starts with a project
        // that counts as unmodified.
        projectModified = 0;
    }
    // The frame goes first, while the session and the simulated head-end it may still use exist.
    // The server is destroyed later, with the fixture's members.
    void TearDown() override {
        frame_.reset();
        cards::SetReplacedCardTransmitter(nullptr);
        bus::CloseSession();
        bus::controllerPort = 2001;
        sim_.Stop();
        platform::SetWaitScale(1.0);
        webReplacementsActive = 0;
        replacementsApplied = 0;
    }

    // Login from the menu, with the controller listing card 1 of address 1
    // as replaced by card 2 of the same unit; the frame's next tick applies it.
    void LoginWithReplacement() {
        // The file must be on the server before the login, because its content is reported during
        // it: the box with the replacement is expected ahead of the success message.
        server_->PutFile(QStringLiteral("replace_status.txt"), "Card,1,1,1,2\r\n");
        frame_->show();
        ScriptedMessageBoxes boxes;
        boxes.Expect("Base unit Addr.001, Card #1 --> Base unit Addr. 001, Card #2");
        boxes.Expect("Login successfully!");
        QMenu* menu = nullptr;
        for (QAction* a : frame_->menuBar()->actions())
            if (a->text() == QStringLiteral("&Bus controller")) menu = a->menu();
        ASSERT_TRUE(menu);
        // The menu has to be open for actionGeometry to give a place that can be clicked. The
        // enabled check follows, since a click on a disabled item would do nothing.
        menu->popup(frame_->mapToGlobal(QPoint(10, 10)));
        QAction* item = frame_->action(cmd::Login);
        ASSERT_TRUE(item && item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        boxes.Verify();
        ASSERT_EQ(webReplacementsActive, 1);
        // Login only raises webReplacementsActive; the frame's tick does the applying and sets
        // replacementsApplied. Calling it directly spares the test a wait for the real timer.
        frame_->OnTimer();
        ASSERT_EQ(replacementsApplied, 1);
    }
    QPushButton* Button(const char* id) {
        return frame_->unitWindow()->findChild<QPushButton*>(QString::fromLatin1(id));
    }
    // The requests of the units since the last call, as the simulator got them.
    QList<QByteArray> Requests() {
        // Fetching also empties the simulator's list, so a call whose result is dropped starts the
        // count afresh for the step that follows.
        QList<QByteArray> got;
        sim_.Edit([&](headend_sim::Simulator& s) {
            got = s.bus().Received();
            s.bus().ClearReceived();
        });
        return got;
    }
    // Requests to a card of address 1 (slot 0-7): their first data byte
    // counts the slot from 1.
    static int ToSlot(const QList<QByteArray>& requests, int slot) {
        // For slot 1, the second card, a request counts if byte 3 is 1 and byte 6 is 2. The size
        // test comes first, so requests too short to have a byte 6 are passed over and never
        // indexed.
        int n = 0;
        for (const QByteArray& r : requests)
            if (r.size() > 6 && uint8_t(r[3]) == 1 && uint8_t(r[6]) == slot + 1) ++n;
        return n;
    }

    QTemporaryDir dir_;
    headend_sim::PtySimulator sim_;
    std::unique_ptr<headend_sim::ControllerServer> server_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(OverviewWithReplacements, OnlyTheReplacedRowIsClosedAndTheUnitIsStillRead) {
    // The overview is opened before the login, so the replacement has to reach a window that is
    // already showing the unit.
    frame_->ShowUnitWindow(0);
    LoginWithReplacement();
    Q_SystemDlg* window = frame_->unitWindow();
    ASSERT_TRUE(window && window->isVisible());
    window->OnTimer();

    const auto& replaced = window->RowControls(0);
    EXPECT_FALSE(replaced.cardType->isEnabled());
    EXPECT_FALSE(replaced.details->isEnabled());
    EXPECT_FALSE(replaced.spare->isHidden());
    EXPECT_EQ(replaced.spare->text(), QStringLiteral("->#2 in Adr.1"));
    for (int row : {1, 2}) {
        EXPECT_TRUE(window->RowControls(row).cardType->isEnabled()) << "row " << row + 1;
        EXPECT_TRUE(window->RowControls(row).details->isEnabled()) << "row " << row + 1;
        EXPECT_TRUE(window->RowControls(row).spare->isHidden()) << "row " << row + 1;
    }
    // The unit is neither programmed nor retyped from here.
    EXPECT_FALSE(Button("1098")->isEnabled());
    EXPECT_FALSE(Button("1175")->isEnabled());
    EXPECT_FALSE(window->findChild<QComboBox*>(QStringLiteral("1061"))->isEnabled());
    // Read and Read card types stay as the layout leaves them, and work.
    ASSERT_TRUE(Button("1099")->isEnabled());
    ASSERT_TRUE(Button("1398")->isEnabled());

    Requests();
    {
        // The simulated unit has cards in slots 1 to 3 only, so reading the types asks once for
        // each of the other five, from "4. Plug-in card" to "8. Plug-in card", in that order.
        ScriptedMessageBoxes boxes;
        for (int slot = 4; slot <= 8; ++slot)
            boxes.Expect("This card is not addressable!", platform::IDYES,
                         QStringLiteral("%1. Plug-in card").arg(slot));
        QTest::mouseClick(Button("1398"), Qt::LeftButton);
        boxes.Verify();
    }
    EXPECT_GT(ToSlot(Requests(), 1), 0) << "card types read";
    {
        ScriptedMessageBoxes boxes;
        QTest::mouseClick(Button("1099"), Qt::LeftButton);
        boxes.Verify();
    }
    // Kept in a variable because a second call to Requests would return an empty list, and two
    // slots are checked.
    const QList<QByteArray> read = Requests();
    EXPECT_GT(ToSlot(read, 1), 0) << "the stand-in card read";
    EXPECT_GT(ToSlot(read, 2), 0) << "the third card read";
    EXPECT_EQ(window->m_busy, 0);
    // The tick after the read keeps the replaced row closed.
    window->OnTimer();
    EXPECT_FALSE(replaced.cardType->isEnabled());
    EXPECT_FALSE(replaced.details->isEnabled());
}

TEST_F(OverviewWithReplacements, TheStandInsDialogKeepsTheReplacedCardInStep) {
    frame_->ShowUnitWindow(0);
    LoginWithReplacement();
    Q_SystemDlg* window = frame_->unitWindow();
    window->OnTimer();
    // Both are copies, taken once the replacement has been applied and before the dialog opens.
    // The record shows later that something changed, and the mark supplies the flags saved for
    // channels A and B.
    const CardRecord replacedBefore = Card(0, 0);
    const unit_status::SlotReplacement mark = unit_status::Replacement(0, 0);
    Requests();

    QPushButton* details = window->RowControls(1).details;
    ASSERT_TRUE(details->isEnabled());
    testing_support::ModalDialogs modals;
    ScriptedMessageBoxes boxes;
    // The handler runs while the click on the details button below is still being processed, so
    // boxes must already exist by then.
    modals.Expect(QStringLiteral("dialog212"), [&](QDialog* sheet) {
        EXPECT_TRUE(sheet->windowTitle().contains(QStringLiteral("Aktive replace card for #1 in Addr.1")))
            << sheet->windowTitle().toStdString();
        QPushButton* readCard = nullptr;
        for (QPushButton* b : sheet->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Read card")) readCard = b;
        ASSERT_TRUE(readCard);
        QTest::mouseClick(readCard, Qt::LeftButton);
        // Queued only after the card has been read, and before Close is clicked, because the
        // question comes up during that click.
        boxes.Expect("Transmit parameters to the replaced card?", platform::IDYES);
        sheet->findChildren<QPushButton*>(QStringLiteral("1")).front()->click(); // Close (OK)
    });
    QTest::mouseClick(details, Qt::LeftButton);
    EXPECT_TRUE(modals.Done());
    boxes.Verify();
    EXPECT_GT(ToSlot(Requests(), 1), 0) << "the stand-in card read from its dialog";

    // The replaced card holds what the stand-in holds, switched off with the
    // flags it had before the controller replaced it.
    const CardRecord& standIn = Card(0, 1);
    const CardRecord& kept = Card(0, 0);
    EXPECT_NE(std::memcmp(kept.bytes(), replacedBefore.bytes(), sizeof(CardRecord)), 0);
    EXPECT_EQ(kept.cardType, 0x5B);
    EXPECT_EQ(std::memcmp(kept.outputFrequencyA, standIn.outputFrequencyA, sizeof kept.outputFrequencyA), 0);
    EXPECT_EQ(kept.byte(field::kChannelFlags), uint8_t(mark.savedFlagsA | 0x10));
    EXPECT_EQ(kept.byte(field::kChannelFlags, Channel::B), uint8_t(mark.savedFlagsB | 0x10));
    // The replaced row stays closed.
    window->OnTimer();
    EXPECT_FALSE(window->RowControls(0).details->isEnabled());
    EXPECT_FALSE(window->RowControls(0).cardType->isEnabled());
}

} // namespace
