// Leaving the program through File > Exit with a changed project and the unit
// overview open, as the program runs it: the frame deletes itself on close and
// the application's event loop must end on Yes and No; Cancel keeps it all open.
#include "app/main_frame.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"
#include "unit/q_system_dlg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

class FrameExit : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApp();
        QDir::setCurrent(dir_.path());
        std::strcpy(interfaceName, "COM1");
    }
    void TearDown() override {
        delete frame_.data();
        projectModified = 0;
        ResetProject();
    }

    // A frame as the program makes it, showing the unit overview of its one
    // unit, with unsaved changes.
    CMainFrame* openFrame() {
        CMainFrame::Options options;
        options.programOwnDirectory = dir_.path();
        frame_ = new CMainFrame(options);
        frame_->setAttribute(Qt::WA_DeleteOnClose);
        frame_->SetFileChooser([this](bool, const QString&, const QString&) { return savedPath(); });
        Header().unitCount = 1;
        Unit(0).unitType = kUnitTypeQ8;
        frame_->show();
        frame_->ShowUnitWindow(0);
        projectModified = 1;
        return frame_;
    }
    QString savedPath() const { return dir_.filePath(QStringLiteral("Left.w16")); }

    QTemporaryDir dir_;
    QPointer<CMainFrame> frame_;
};

TEST_F(FrameExit, ExitEndsTheEventLoopUnlessTheSaveQuestionIsCancelled) {
    struct Case {
        int answer;
        bool ends;
        bool saved;
    };
    for (const Case c : {Case{platform::IDNO, true, false}, Case{platform::IDYES, true, true},
                         Case{platform::IDCANCEL, false, false}}) {
        SCOPED_TRACE(c.answer);
        QFile::remove(savedPath());
        CMainFrame* frame = openFrame();
        QPointer<Q_SystemDlg> overview = frame->unitWindow();
        ASSERT_TRUE(overview && overview->isVisible());
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Save current data?"), c.answer);
        bool quitting = false;
        const auto connection =
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&quitting] { quitting = true; });
        // Only a failure lets the guard end the loop.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        if (c.ends) {
            QTimer::singleShot(0, frame->action(cmd::Exit), &QAction::trigger);
            guard.start(5000);
            EXPECT_EQ(QApplication::exec(), 0) << "the event loop went on after Exit";
            EXPECT_TRUE(quitting);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(frame_.isNull());
            EXPECT_TRUE(overview.isNull());
            for (QWidget* w : QApplication::topLevelWidgets())
                EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
        } else {
            frame->action(cmd::Exit)->trigger();
            QCoreApplication::processEvents();
            ASSERT_FALSE(frame_.isNull());
            EXPECT_TRUE(frame->isVisible());
            EXPECT_TRUE(overview->isVisible());
            EXPECT_EQ(projectModified, 1);
        }
        boxes.Verify();
        EXPECT_EQ(QFile::exists(savedPath()), c.saved);
        QObject::disconnect(connection);
        delete frame_.data();
        projectModified = 0;
    }
}

// Read System's first question is open when the frame is asked to close,
// through File > Exit and by a close from outside: each asks the save question
// first and then refuses with the refusal box; once the box is answered the
// command ends and the program goes on.
TEST_F(FrameExit, CloseAsksTheSaveQuestionAndRefusesWhileAQuestionOfTheOverviewIsOpen) {
    CMainFrame* frame = openFrame();
    QPointer<Q_SystemDlg> overview = frame->unitWindow();
    ASSERT_TRUE(overview && overview->isVisible());
    int asked = 0;
    QStringList others;
    const platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& request) {
            if (!request.text.startsWith(QLatin1String("Are all bus addresses"))) {
                others << request.text;
                return int(request.text == QLatin1String("Save current data?") ? platform::IDNO
                                                                               : platform::IDOK);
            }
            ++asked;
            frame->action(cmd::Exit)->trigger();
            EXPECT_FALSE(frame->close());
            QCoreApplication::processEvents();
            EXPECT_FALSE(frame_.isNull());
            if (frame_) {
                EXPECT_TRUE(frame->isVisible());
            }
            return int(platform::IDNO);
        });
    QTest::mouseClick(overview->findChild<QPushButton*>(QStringLiteral("1176")), Qt::LeftButton);
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(asked, 1);
    const QString refusal = QStringLiteral("Please terminate the interface operations first!");
    EXPECT_EQ(others, (QStringList{QStringLiteral("Save current data?"), refusal,
                                   QStringLiteral("Save current data?"), refusal}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(frame_.isNull());
    ASSERT_FALSE(overview.isNull());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(overview->isVisible());
    EXPECT_EQ(overview->m_busy, 0) << "the command ended";
    EXPECT_EQ(projectModified, 1);
}

} // namespace
