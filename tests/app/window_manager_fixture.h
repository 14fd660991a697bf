#pragma once
// The frame on an X server under a window manager (openbox, see
// tests/scripts/window_manager_test.sh), read as the window manager has it:
// which windows it manages, their stacking order, WM_STATE and
// WM_TRANSIENT_FOR. Without a window manager the tests are skipped.
#include "app/main_frame.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/app/main_frame_fixture.h"
#include "tests/support/x_display.h"
#include "tools/headend-sim/pty_simulator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace frame_test {

struct ToolWindowStackingTest : MainFrameTest {
    void SetUp() override {
        MainFrameTest::SetUp();
        if (!qEnvironmentVariableIsSet("TRIMVO_EXPECT_WINDOW_MANAGER"))
            GTEST_SKIP() << "needs a window manager (tests/scripts/window_manager_test.sh)";
        QString why;
        x = testing_support::XDisplay::Open(&why);
        ASSERT_TRUE(x) << why.toStdString();
    }
    void TearDown() override {
        platform::SetWaitScale(1.0);
        platform::SetAnswerWaitScale(1.0);
        project::ResetProject();
    }

    // A head-end whose ZL 2 answers calls on the modem at COM 2, and a
    // project of one unit that calls it there; the waits are short until the
    // test ends.
    void PlanModemHeadEnd(headend_sim::PtySimulator& sim) {
        ASSERT_TRUE(sim.Start(QStringLiteral("unit 1 model=0x6005\n"
                                             "controller type=0x1002 code=12345678\n"
                                             "modem number=0123456 guard=0\n")))
            << sim.Error().toStdString();
        ASSERT_TRUE(QFile::link(sim.SlavePath(), dir.filePath(QStringLiteral("COM2"))));
        platform::SetWaitScale(0.05);
        platform::SetAnswerWaitScale(0.3);
        project::Header().unitCount = 1;
        project::Unit(0).unitType = project::kUnitTypeQ8;
        project::Header().busControllerPresent = 1;
        project::BusController().controllerType = 2;
        project::Header().modemPort = 2;
        platform::SetFieldText(project::Header().modemCallNumber, "0123456");
        platform::SetFieldText(project::Header().identificationCode, "12345678");
    }

    // The project as planned, saved as `name` and started as the program
    // starts it, with `options` before the name.
    std::unique_ptr<CMainFrame> StartWithProject(QStringList options, const QString& name) {
        project::projectPath = dir.filePath(name);
        EXPECT_TRUE(project::SaveProjectFile());
        project::ResetProject();
        CMainFrame::Options start;
        start.arguments = options << name;
        start.programOwnDirectory = dir.path();
        start.showAtStart = true;
        return std::make_unique<CMainFrame>(start);
    }

    // A help folder whose contents page has a link to a second page.
    void WriteHelpPages() {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("help")));
        for (const auto& [name, body] : {std::pair{"index.html", "<a href=\"menus.html\">Menus</a>"},
                                         std::pair{"menus.html", "Menus"}}) {
            QFile page(dir.filePath(QStringLiteral("help/") + QLatin1String(name)));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            page.write(QByteArray("<html><head><title>") + body + "</title></head><body>" + body +
                       "</body></html>");
        }
    }

    unsigned long Id(QWidget* w) const { return (unsigned long)w->winId(); }
    bool Managed(QWidget* w) {
        const std::vector<unsigned long> order = x->Stacking();
        return std::find(order.begin(), order.end(), Id(w)) != order.end();
    }
    // Whether `upper` lies above `lower`, in one stacking order.
    bool Above(QWidget* upper, QWidget* lower) {
        const std::vector<unsigned long> order = x->Stacking();
        const auto place = [&](QWidget* w) { return std::find(order.begin(), order.end(), Id(w)); };
        return place(lower) < place(upper) && place(upper) != order.end();
    }
    // The window is where the program thinks it is, so that a click given at
    // a point of it lands there: a window manager moves a window after
    // mapping it.
    bool Settled(QWidget* window) {
        return QTest::qWaitFor([&] { return x->Origin(Id(window)) == window->mapToGlobal(QPoint(0, 0)); },
                               10000);
    }
    // A point of `window` that a click reaches and that carries nothing out:
    // its background, a label, a frame or `also`, not under another window.
    std::optional<QPoint> FreePoint(QWidget* window, QWidget* also = nullptr) {
        for (int y = window->height() - 5; y > 0; y -= 15)
            for (int x = 5; x < window->width(); x += 15) {
                const QPoint global = window->mapToGlobal(QPoint(x, y));
                QWidget* hit = QApplication::widgetAt(global);
                if (hit && hit->window() == window &&
                    (hit == window || (also && hit == also) || hit->inherits("QLabel") ||
                     hit->inherits("QGroupBox")))
                    return global;
            }
        return std::nullopt;
    }
    // A click on the middle of `w`.
    void ClickOn(QWidget* w) { x->Click(w->mapToGlobal(w->rect().center())); }

    std::unique_ptr<testing_support::XDisplay> x;
};

} // namespace frame_test
