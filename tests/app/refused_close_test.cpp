// The program asked to close while Read System runs on the demo head-end:
// only the save question is asked, the close is refused, and the read goes
// on with nothing taken from it, so that the project saved after it is the
// one a read without the close gives.
#include "app/main_frame.h"
#include "link/tcp_session.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/project_document.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"
#include "tests/support/zl4_session.h"
#include "tests/unit/unit_fixture.h"
#include "tools/headend-sim/simulator.h"
#include "unit/q_system_dlg.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

// The unit whose read the close falls into: the demo's eight-card unit 6.
constexpr int kClosedDuring = 5;

class RefusedClose : public unit_test::DemoHeadEndTest {
protected:
    void SetUp() override {
        DemoHeadEndTest::SetUp();
        // The head-end answers while the program is held up in the close's
        // questions and the save, as the demo's simulator process does.
        StartHeadEnd(unit_test::DemoHeadEnd(), headend_sim::PtySimulator::Threading::OwnThread);
        CopyDemoSatellites();
        QDir::setCurrent(programDir_.path());
        CMainFrame::Options options;
        options.programOwnDirectory = programDir_.path();
        frame_ = std::make_unique<CMainFrame>(options);
        frame_->show();
        lastRequest_ = [this] {
            QByteArray last;
            sim_.Edit([&](headend_sim::Simulator& sim) {
                if (!sim.bus().Received().isEmpty()) last = sim.bus().Received().last();
            });
            return last;
        };
    }
    void TearDown() override {
        frame_.reset();
        projectModified = 0;
        DemoHeadEndTest::TearDown();
    }

    // The shipped demo project, opened from a fresh copy (and changed by
    // `opened`), then Read System (with `during` run once inside the read of
    // unit kClosedDuring, while its second card is read) and File › Save.
    // Returns the file saved.
    QByteArray ReadSystemAndSave(const std::function<void()>& during,
                                 const std::function<void()>& opened = nullptr) {
        const QString path = programDir_.filePath(QStringLiteral("Demo.w16"));
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(unit_test::kDemoProjectFile, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_TRUE(OpenProject(path));
        if (opened) opened();
        frame_->ShowUnitWindow(0);
        Q_SystemDlg* overview = frame_->unitWindow();
        EXPECT_NE(overview, nullptr);
        if (!overview) return {};

        bool ran = false;
        QTimer watch; // timers run inside the read's waits
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (ran || !during || currentUnit != kClosedDuring || !overview->m_busy) return;
            // A request about the unit's second card or a later one (55 AA LEN
            // ADDR CMD CHK SLOT): the unit's program list is the one this read
            // loaded, and the cards still to come take their names from it.
            const QByteArray last = lastRequest_();
            const auto command = last.size() >= 7 ? uint8_t(last[4]) : uint8_t(0xFF);
            if (last.size() < 7 || uint8_t(last[3]) != Header().busAddress[kClosedDuring] ||
                !(command == 0x00 || (command >= 0xE6 && command <= 0xE8)) || last[6] < 2)
                return;
            ran = true;
            during();
        });
        watch.start();
        QTest::mouseClick(overview->findChild<QPushButton*>(QStringLiteral("1176")), Qt::LeftButton);
        watch.stop();
        EXPECT_EQ(ran, bool(during));
        EXPECT_EQ(overview->m_busy, 0);

        ChooseFromFileMenu(cmd::FileSave);
        QFile saved(path);
        EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
        return unit_test::WithoutSaveStamp(saved.readAll());
    }

    void ChooseFromFileMenu(int command) {
        QMenu* menu = nullptr;
        for (QAction* a : frame_->menuBar()->actions())
            if (a->text() == QLatin1String("&File")) menu = a->menu();
        ASSERT_TRUE(menu);
        menu->popup(frame_->mapToGlobal(QPoint(10, 10)));
        QAction* item = frame_->action(command);
        ASSERT_TRUE(item && item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    // What the window system delivers for File › Exit and the title bar's close.
    bool CloseFrame() {
        QCloseEvent close;
        QCoreApplication::sendEvent(frame_->windowHandle(), &close);
        return close.isAccepted();
    }

    std::unique_ptr<CMainFrame> frame_;
    // The request the head-end received last.
    std::function<QByteArray()> lastRequest_;
};

TEST_F(RefusedClose, CloseRefusedDuringReadSystemTakesNothingFromTheRead) {
    const QByteArray expected = ReadSystemAndSave(nullptr);
    ASSERT_FALSE(expected.isEmpty());
    for (const int answer : {platform::IDNO, platform::IDYES}) {
        SCOPED_TRACE(answer == platform::IDNO ? "No" : "Yes");
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Save current data?"), answer, QStringLiteral("Possible loss of data!"));
        boxes.Expect(QStringLiteral("Please terminate the interface operations first!"), platform::IDOK,
                     QStringLiteral("Information!"));
        bool accepted = true;
        const QByteArray saved = ReadSystemAndSave([&] { accepted = CloseFrame(); });
        boxes.Verify();
        EXPECT_FALSE(accepted);
        EXPECT_TRUE(frame_->isVisible());
        ASSERT_EQ(saved.size(), expected.size());
        qsizetype first = 0;
        while (first < saved.size() && saved[first] == expected[first])
            ++first;
        EXPECT_EQ(first, saved.size()) << "the files differ from byte " << first;
    }
}

// The project on TCP/IP, the controller session open: Read System goes
// through the controller, and the close that falls into it is answered Yes
// to every question. Only the save is offered; nothing goes to the
// controller beside the read, and the read sends what it sends without the
// close.
TEST_F(RefusedClose, CloseRefusedOverTcpIpSendsNothingBesideTheRead) {
    testing_support::Zl4Session zl4(unit_test::DemoHeadEnd());
    QStringList controllerLog;
    zl4.server().log = [&](const QString& line) { controllerLog << line; };
    headend_sim::Bus& bus = zl4.simulator().bus();
    lastRequest_ = [&] { return bus.Received().isEmpty() ? QByteArray() : bus.Received().last(); };
    const auto onTcpIp = [] {
        Header().controlByTcpIp = 1;
        platform::SetFieldText(Header().controllerIp, "127.0.0.1");
        platform::SetFieldText(Header().controllerUser, "installer");
    };
    const QByteArray expected = ReadSystemAndSave(nullptr, onTcpIp);
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_TRUE(bus::SessionOpen());
    const QList<QByteArray> requests = bus.Received();
    ASSERT_FALSE(requests.isEmpty()) << "the read did not go through the controller";

    bus.ClearReceived();
    controllerLog.clear();
    QStringList asked;
    const platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& box) {
            asked << box.text;
            return platform::DefaultAnswer(box.flags);
        });
    bool accepted = true;
    const QByteArray saved = ReadSystemAndSave([&] { accepted = CloseFrame(); }, onTcpIp);
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(asked.join(QLatin1String(" | ")).toStdString(),
              "Save current data? | Please terminate the interface operations first!");
    EXPECT_FALSE(accepted);
    for (const QString& line : controllerLog)
        EXPECT_FALSE(line.contains(QLatin1String("receiving"))) << line.toStdString();
    EXPECT_TRUE(bus.Received() == requests)
        << "the read's requests changed: " << bus.Received().size() << " instead of " << requests.size();
    EXPECT_TRUE(saved == expected) << "the saved project differs from the one a read without the close gives";
}

} // namespace
