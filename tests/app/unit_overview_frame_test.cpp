// The frame's timer duties towards the unit overview, against the simulated
// head-end on COM1: the device-parameter prompt reads every unit through the
// overview, and the controller's replacements show in the open overview.
#include "app/main_frame.h"
#include "link/bus_trace.h"
#include "link/tcp_session.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "project/project_document.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/pty_simulator.h"
#include "unit/q_system_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

class UnitOverviewFrame : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApp();
        QDir::setCurrent(dir_.path());
        ASSERT_TRUE(sim_.Start(QStringLiteral("unit 1 model=0x6005\n"
                                              "  card 1 type=0x70 hw=1 sw=30\n"
                                              "unit 2 model=0x6005\n"
                                              "  card 2 type=0x52 hw=1 sw=17\n")))
            << sim_.Error().toStdString();
        QFile::remove(dir_.filePath(QStringLiteral("COM1"))); // a link left by an earlier start would win
        ASSERT_TRUE(QFile::link(sim_.SlavePath(), dir_.filePath(QStringLiteral("COM1"))));
        platform::SetWaitScale(0.1);
        CMainFrame::Options options;
        options.programOwnDirectory = dir_.path();
        frame_ = std::make_unique<CMainFrame>(options);
        Header().unitCount = 2;
        for (int u = 0; u < 2; ++u) {
            Header().busAddress[u] = uint8_t(u + 1);
            Unit(u).unitType = kUnitTypeQ8;
        }
        projectModified = 0;
    }
    void TearDown() override {
        frame_.reset();
        sim_.Stop();
        platform::SetWaitScale(1.0);
        webReplacementsActive = 0;
        replacementsApplied = 0;
        deviceParamsPromptPending = 0;
        traceEnabled = 0;
        bus::controllerPort = 2001;
    }

    QTemporaryDir dir_;
    headend_sim::PtySimulator sim_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(UnitOverviewFrame, DeviceParameterPromptReadsEveryUnitThroughTheOverview) {
    Card(1, 0).cardType = 0x60; // planned, but not in the unit: asked about and kept
    currentUnit = 1;
    deviceParamsPromptPending = 1;
    deviceParamsPromptTicks = 0;
    ScriptedMessageBoxes boxes;
    boxes.Expect("Therefor the device parameter of all base units has\nto be read!", platform::IDYES)
        .Expect("This card is not addressable!", platform::IDYES, "1. Plug-in card");
    frame_->OnTimer();
    frame_->OnTimer();
    boxes.Verify();
    EXPECT_EQ(Card(0, 0).cardType, 0x70);
    EXPECT_EQ(Card(1, 1).cardType, 0x52);
    EXPECT_EQ(Card(1, 0).cardType, 0x60);
    EXPECT_EQ(g_project.unitIdent[0].cards[0].cardVersion, 30);
    ASSERT_NE(frame_->unitWindow(), nullptr);
    EXPECT_TRUE(frame_->unitWindow()->isVisible());
    EXPECT_EQ(currentUnit, 1) << "the overview shows the unit it showed before";
    EXPECT_EQ(frame_->unitWindow()->RowControls(1).cardType->currentText(), QStringLiteral("ADR-Twin 52"));
    EXPECT_EQ(projectModified, 1);
}

TEST_F(UnitOverviewFrame, ReplacementsShowInTheOpenOverview) {
    frame_->ShowUnitWindow(0);
    Q_SystemDlg* window = frame_->unitWindow();
    ASSERT_TRUE(window->RowControls(0).cardType->isEnabled());
    QDir(dir_.path()).mkpath(QStringLiteral("BC_Import/tmp"));
    QFile status(dir_.filePath(QStringLiteral("BC_Import/tmp/replace_status.txt")));
    ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    status.write("Card,1,1,1,2\r\n");
    status.close();
    webReplacementsActive = 1;
    replacementsApplied = 0;
    frame_->OnTimer();
    EXPECT_EQ(replacementsApplied, 1);
    EXPECT_TRUE(window->isVisible());
    // While the controller's replacements are shown, the card types are not planned.
    EXPECT_FALSE(window->RowControls(0).cardType->isEnabled());
}

} // namespace

// File New leaves no window on the discarded project, whether the project data
// are given or the dialog is cancelled: the overview shows unit 1 of the new one.
TEST_F(UnitOverviewFrame, FileNewShowsTheNewProjectWhateverTheDialogAnswers) {
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "dialog accepted" : "dialog cancelled");
        Header().unitCount = 2;
        Unit(1).unitType = kUnitTypeQ8;
        Card(1, 1).cardType = 0x52;
        projectModified = 0;
        frame_->ShowUnitWindow(1);
        ASSERT_EQ(frame_->unitWindow()->RowControls(1).cardType->currentText(),
                  QStringLiteral("ADR-Twin 52"));
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog153"), [accept](QDialog* dialog) {
            if (!accept) return dialog->reject();
            auto* units = dialog->findChild<QComboBox*>(QStringLiteral("1173"));
            units->setCurrentIndex(units->findText(QStringLiteral("2")));
            dialog->accept();
        });
        EXPECT_EQ(frame_->NewProject(true), 1);
        ASSERT_TRUE(modals.Done());
        EXPECT_EQ(currentUnit, 0);
        ASSERT_TRUE(frame_->UnitWindowOpen());
        for (int row = 0; row < 8; ++row)
            EXPECT_FALSE(
                frame_->unitWindow()->RowControls(row).cardType->currentText().contains(QStringLiteral("52")))
                << "row " << row;
    }
}

// Loading a project makes the unit overview again on the unit the project
// stores, whether it was open or closed before, so that it never shows the
// rows of the project before while acting on the stored unit; a project
// without units closes the overviews and unticks "Displays 1. Base-unit".
TEST_F(UnitOverviewFrame, LoadingAProjectShowsTheUnitItStoresOrClosesTheOverviews) {
    const QString stored = dir_.filePath(QStringLiteral("Stored.w16"));
    const QString none = dir_.filePath(QStringLiteral("None.w16"));
    Card(1, 1).cardType = 0x52;
    Header().unitWindowPlacement = 0x81; // unit 2
    ASSERT_TRUE(SaveProjectAs(stored));
    ResetProject();
    Header().unitCount = 0;
    ASSERT_TRUE(SaveProjectAs(none));

    // The project shown before: unit 1 with its own card in row 2.
    ResetProject();
    Header().unitCount = 1;
    Header().busAddress[0] = 1;
    Unit(0).unitType = kUnitTypeQ8;
    Card(0, 1).cardType = 0x70;
    projectModified = 0;
    frame_->ShowUnitWindow(0);
    const QString row2 = frame_->unitWindow()->RowControls(1).cardType->currentText();
    ASSERT_NE(row2, QStringLiteral("ADR-Twin 52"));

    QString chosen;
    frame_->SetFileChooser([&](bool, const QString&, const QString&) { return chosen; });
    const auto open = [&](const QString& path) {
        chosen = path;
        frame_->OnFileOpen();
        ASSERT_EQ(projectPath, path);
    };
    const auto showsStoredUnit = [&] {
        ASSERT_TRUE(frame_->UnitWindowOpen());
        EXPECT_EQ(currentUnit, 1);
        EXPECT_TRUE(frame_->unitWindow()->windowTitle().startsWith(
            QStringLiteral("Overview of the 2. Base-unit - [ Bus address: 2")))
            << frame_->unitWindow()->windowTitle().toStdString();
        EXPECT_EQ(frame_->unitWindow()->RowControls(1).cardType->currentText(),
                  QStringLiteral("ADR-Twin 52"));
        // What the "Displays n. Base-unit" items show.
        EXPECT_EQ(displayFlags[2], 1);
        EXPECT_EQ(displayFlags[1], 0);
    };
    open(stored);
    showsStoredUnit();

    open(none);
    EXPECT_FALSE(frame_->UnitWindowOpen());
    EXPECT_EQ(frame_->channelOverviewShown, 0);
    EXPECT_EQ(displayFlags[1], 0);

    frame_->unitWindow()->close(); // closed by the user
    open(stored);
    showsStoredUnit();
}

// The synchronisation offered after loading, in a project whose bus
// controller cannot be reached: both units are read, the transfer to the
// controller fails, and the overview's Read and Read System still talk to the
// units, clicked as a user clicks them.
TEST_F(UnitOverviewFrame, OverviewStaysUsableAfterATransferThatCannotReachTheController) {
    QTcpServer closed; // a port nobody listens on
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    bus::controllerPort = closed.serverPort();
    closed.close();
    Header().busControllerPresent = 1;
    BusController().controllerType = 3;
    platform::SetFieldText(Header().controllerIp, "127.0.0.1");
    platform::SetFieldText(Header().controllerUser, "installer");
    bus::SetLoginDialog([](bus::LoginMembers& m) {
        m.password = QStringLiteral("secret7");
        return true;
    });
    ASSERT_TRUE(SaveProjectAs(dir_.filePath(QStringLiteral("Two.w16"))));
    deviceParamsPromptPending = 1;
    deviceParamsPromptTicks = 0;
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect("Do synchronisation now?", platform::IDYES)
            .Expect("Transmit the updated project file to ZL-4?", platform::IDYES)
            .Expect("Replace project on ZL 4!", platform::IDYES)
            .Expect(QStringLiteral("No connection to (127.0.0.1 - Port %1)!").arg(bus::controllerPort))
            .Expect("The project was not transferred to the ZL4!", platform::IDCANCEL, "Error!");
        frame_->OnTimer();
        frame_->OnTimer();
        boxes.Verify();
    }
    EXPECT_EQ(Card(1, 1).cardType, 0x52);
    ASSERT_TRUE(frame_->UnitWindowOpen());

    traceEnabled = 1;
    for (const int button : {1099, 1176}) { // Read, Read System
        SCOPED_TRACE(button);
        bus::BusTrace::Instance().Clear();
        auto* b = frame_->unitWindow()->findChild<QPushButton*>(QString::number(button));
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled());
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(b, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(b, &release);
        EXPECT_FALSE(bus::BusTrace::Instance().Requests().isEmpty()) << "no telegram went out";
    }
}

// The window manager's close arrives while Read System talks to the head-end:
// the save question is asked first, then the close is refused, and Read System
// goes on to its end. Cancel keeps the frame without the refusal.
TEST_F(UnitOverviewFrame, CloseWhileReadSystemRunsAsksTheQuestionsThenRefuses) {
    const QString saved = dir_.filePath(QStringLiteral("Busy.w16"));
    frame_->SetFileChooser([&](bool, const QString&, const QString&) { return saved; });
    frame_->show();
    frame_->ShowUnitWindow(0);
    Q_SystemDlg* overview = frame_->unitWindow();
    ASSERT_NE(overview, nullptr);
    const QString refusal = QStringLiteral("Please terminate the interface operations first!");
    for (const int answer : {platform::IDYES, platform::IDNO, platform::IDCANCEL}) {
        SCOPED_TRACE(answer);
        QFile::remove(saved);
        for (const int u : {0, 1})
            for (int s = 0; s < 8; ++s)
                Card(u, s).cardType = 0;
        projectModified = 1;
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Save current data?"), answer, QStringLiteral("Possible loss of data!"));
        if (answer != platform::IDCANCEL)
            boxes.Expect(refusal, platform::IDOK, QStringLiteral("Information!"));
        int busyAtClose = -1;
        bool accepted = true;
        // The first wait for an answer lets the timer through.
        QTimer::singleShot(0, frame_.get(), [&] {
            busyAtClose = overview->m_busy;
            QCloseEvent close;
            QCoreApplication::sendEvent(frame_->windowHandle(), &close);
            accepted = close.isAccepted();
        });
        QTest::mouseClick(overview->findChild<QPushButton*>(QStringLiteral("1176")), Qt::LeftButton);
        boxes.Verify();
        EXPECT_EQ(busyAtClose, 1);
        EXPECT_FALSE(accepted);
        EXPECT_TRUE(frame_->isVisible());
        EXPECT_TRUE(overview->isVisible());
        EXPECT_EQ(overview->m_busy, 0);
        EXPECT_EQ(Card(0, 0).cardType, 0x70) << "Read System went on";
        EXPECT_EQ(Card(1, 1).cardType, 0x52);
        EXPECT_EQ(QFile::exists(saved), answer == platform::IDYES);
    }
}
