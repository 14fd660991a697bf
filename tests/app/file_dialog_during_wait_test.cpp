// A close that falls into the unit overview's Read of an untitled project
// offers the save, whose Save-as dialog opens inside the read's device wait:
// the dialog takes what its user types and clicks, as a message box does.
#include "app/main_frame.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/app/main_frame_fixture.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/pty_simulator.h"
#include "unit/q_system_dlg.h"

#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace project;

namespace {

struct FileDialogDuringWait : frame_test::MainFrameTest {
    void SetUp() override {
        MainFrameTest::SetUp();
        platform::InstallKeyStateFilter(qApp); // as the program does: waits hold back user input
        platform::SetWaitScale(0.05);
        platform::SetAnswerWaitScale(0.3);
        // A head-end with no unit at the new project's bus address: the
        // read waits for answers that never come.
        ASSERT_TRUE(sim.Start(QStringLiteral("unit 5 model=0x6005\n"))) << sim.Error().toStdString();
        ASSERT_TRUE(QFile::link(sim.SlavePath(), dir.filePath(QStringLiteral("COM1"))));
        frame = makeFrame();
        frame->show();
    }
    void TearDown() override {
        frame.reset();
        sim.Stop();
        platform::SetWaitScale(1.0);
        platform::SetAnswerWaitScale(1.0);
        projectModified = 0;
        ResetProject();
    }

    headend_sim::PtySimulator sim;
    std::unique_ptr<CMainFrame> frame;
};

// File › New, Read in the unit overview, the window's close while the read
// waits, "Save current data?" Yes: a name typed into the Save-as dialog and
// Return save the project under it; Escape leaves the dialog, and the close
// with it, saving nothing.
TEST_F(FileDialogDuringWait, SaveAsDialogOpenedInAReadTakesItsUsersInput) {
    const struct {
        const char* way;
        bool save;
    } ways[] = {{"Save", true}, {"Cancel", false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog153"), [](QDialog* d) { d->accept(); });
        frame->action(cmd::FileNew)->trigger();
        ASSERT_TRUE(modals.Done());
        ASSERT_EQ(untitled, 1);
        projectModified = 1;
        Q_SystemDlg* overview = frame->unitWindow();
        ASSERT_TRUE(overview);

        const QString name = QStringLiteral("Typed%1").arg(way.way);
        bool heldBack = false;
        modals.Expect(QStringLiteral("fileDialog"), [&](QDialog* d) {
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(edit);
            if (!way.save) return QTest::keyClick(d, Qt::Key_Escape);
            edit->clear();
            QTest::keyClicks(edit, name);
            EXPECT_EQ(edit->text(), name) << "the typed name did not arrive";
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QStringList asked;
        const platform::MessageBoxHandler previous =
            platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& box) {
                asked << box.text;
                // Yes to the save; a telegram nobody answers is not tried again.
                if (box.text.endsWith(QLatin1String("Retry?"))) return int(platform::IDNO);
                return platform::DefaultAnswer(box.flags);
            });
        const auto restore = qScopeGuard([&] { platform::SetMessageBoxHandler(previous); });
        bool closed = false;
        QTimer during; // timers run inside the read's waits
        during.setInterval(1);
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (closed || !overview->m_busy || !platform::InputHeldBack()) return;
            closed = heldBack = true;
            QCloseEvent close;
            QCoreApplication::sendEvent(frame->windowHandle(), &close);
        });
        during.start();
        QTest::mouseClick(overview->findChild<QPushButton*>(QStringLiteral("1099")), Qt::LeftButton);
        during.stop();
        ASSERT_TRUE(heldBack) << "the close did not fall into a wait";
        EXPECT_TRUE(modals.Done());
        ASSERT_TRUE(asked.size() >= 1);
        EXPECT_EQ(asked.front(), QStringLiteral("Save current data?"));
        EXPECT_EQ(QFile::exists(dir.filePath(name + QStringLiteral(".w16"))), way.save);
        EXPECT_EQ(asked.contains(QStringLiteral("Please terminate the interface operations first!")),
                  way.save)
            << asked.join(QLatin1String(" | ")).toStdString();
        EXPECT_TRUE(frame->isVisible());
    }
}

} // namespace
