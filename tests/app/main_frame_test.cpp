#include "app/main_frame.h"
#include "app/project/channel_table.h"
#include "app/project/pc_settings.h"
#include "app/project/project_state.h"
#include "platform/messagebox.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

struct FrameFixture : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override {
        testing_support::GuiApp();
        QDir::setCurrent(dir.path());
        std::strcpy(interfaceName, "COM1");
        projectModified = 0;
    }
    std::unique_ptr<CMainFrame> makeFrame(QStringList args, const QString& hid = {}) {
        CMainFrame::Options options;
        options.arguments = std::move(args);
        options.programOwnDirectory = dir.path();
        options.hidModuleName = hid;
        return std::make_unique<CMainFrame>(options);
    }
};

TEST_F(FrameFixture, StartsWithTitleMenusAndStatusPanes) {
    auto frame = makeFrame({});
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Trimvo Software"));
    EXPECT_EQ(frame->baseTitle(), QStringLiteral("Trimvo Software"));
    EXPECT_EQ(frame->pane(1)->text(), QStringLiteral("     ORVAN     "));
    EXPECT_TRUE(frame->pane(2)->text().startsWith(QStringLiteral("  Version 7.10  (")));
    EXPECT_TRUE(frame->pane(2)->text().contains(QRegularExpression(QStringLiteral("\\(\\d\\d [A-Z][a-z]{2} \\d{4}\\)$"))));
    EXPECT_EQ(frame->pane(3)->text(), QStringLiteral("             OFFLINE"));
    EXPECT_EQ(frame->pane(4)->text(), QStringLiteral("   Interface: COM 1"));
    EXPECT_EQ(frame->pane(4)->objectName(), QStringLiteral("131"));

    QStringList titles;
    for (QAction* a : frame->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Design", "&Bus controller", "SAT &IF Splitter", "&Satellite databases",
                                   "&Remote programming", "&Spare equipment", "&Head-End status", "&Options", "&View",
                                   "&?"}));
    EXPECT_EQ(frame->action(32875)->text(), QStringLiteral("Edit imported digital sateliite programs"));
    EXPECT_EQ(frame->action(cmd::Exit)->objectName(), QStringLiteral("57665"));
    EXPECT_TRUE(frame->action(cmd::Exit)->isEnabled());
    EXPECT_TRUE(frame->action(cmd::Help)->isEnabled());
}

TEST_F(FrameFixture, CommandLineChoosesTheInterface) {
    struct Case {
        QStringList args;
        QString pane;
        const char* name;
    } cases[] = {
        {{"/3"}, "   Interface: COM 3", "COM3"},
        {{"/3", "/U"}, "   Interface: USB  ", "USB  "},
        {{"-12"}, "   Interface: COM 12", "COM12"},
    };
    for (const auto& c : cases) {
        auto frame = makeFrame(c.args);
        EXPECT_EQ(frame->pane(4)->text(), c.pane);
        EXPECT_STREQ(interfaceName, c.name);
    }
}

TEST_F(FrameFixture, StoredSettingsGiveTheInterfaceAndAreWrittenBack) {
    programDirectory = dir.path();
    std::strcpy(interfaceName, "COM3");
    recentProjects[0] = QStringLiteral("/projects/a.w16");
    WritePcSettings(false);
    std::strcpy(interfaceName, "COM1");
    recentProjects[0].clear();

    auto frame = makeFrame({});
    EXPECT_EQ(frame->pane(4)->text(), QStringLiteral("   Interface: COM3")); // as stored, no blank
    EXPECT_EQ(recentProjects[0], QStringLiteral("/projects/a.w16"));
    EXPECT_EQ(channelRowCount, 101);

    // A port on the command line wins over the stored interface.
    auto second = makeFrame({"/7"});
    EXPECT_EQ(second->pane(4)->text(), QStringLiteral("   Interface: COM 7"));
    for (auto& r : recentProjects)
        r.clear();
}

TEST_F(FrameFixture, MissingUsbLibraryClosesTheProgramAtTheFirstTick) {
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The following program module is not present:\n\nno-such-hid.so\n\nThe program will be closed!"));
    auto frame = makeFrame({}, dir.filePath(QStringLiteral("no-such-hid.so")));
    EXPECT_FALSE(frame->usbLibraryOk());
    EXPECT_EQ(boxes.Shown().at(0).flags & platform::MB_ICONMASK, unsigned(platform::MB_ICONERROR));
    frame->show();
    frame->OnTimer(); // nothing changed: no question before closing
    EXPECT_FALSE(frame->isVisible());
    frame.release(); // deleted by the tick
    QCoreApplication::processEvents();
}

TEST_F(FrameFixture, UsbLibraryWithoutItsFunctionsIsRefused) {
    ScriptedMessageBoxes boxes;
    // A library that exists but is not a HID library.
    boxes.Expect(QStringLiteral("The following program module could not be loaded:"));
    auto frame = makeFrame({}, QStringLiteral("libz.so.1"));
    EXPECT_FALSE(frame->usbLibraryOk());
}

TEST_F(FrameFixture, CloseProjectCheckAnswers) {
    auto frame = makeFrame({});
    {
        projectModified = 0;
        ScriptedMessageBoxes none;
        EXPECT_EQ(frame->CloseProjectCheck(), 1);
    }
    {
        projectModified = 1;
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Save current data?"), platform::IDCANCEL, QStringLiteral("Possible loss of data!"));
        EXPECT_EQ(frame->CloseProjectCheck(), 0);
        EXPECT_EQ(boxes.Shown().at(0).flags, unsigned(platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION));
    }
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Save current data?"), platform::IDNO);
        EXPECT_EQ(frame->CloseProjectCheck(), 1);
    }
    {
        frame->modemConnectionUp = 1;
        projectModified = 0;
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The Online connection is terminated!"), platform::IDCANCEL,
                     QStringLiteral("Information!"));
        EXPECT_EQ(frame->CloseProjectCheck(), 0);
        frame->modemConnectionUp = 0;
    }
    {
        // Closing the window asks first; Cancel keeps it open.
        frame->show();
        projectModified = 1;
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Save current data?"), platform::IDCANCEL);
        EXPECT_FALSE(frame->close());
        EXPECT_TRUE(frame->isVisible());
        projectModified = 0;
    }
}

TEST_F(FrameFixture, HelpOpensTheBundledPageOrSaysItCannot) {
    auto frame = makeFrame({});
    programDirectory = dir.path();
    QString opened;
    frame->SetHelpOpener([&](const QString& path) {
        opened = path;
        return true;
    });
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("HTML-Help cannot carry out!"));
        frame->action(cmd::Help)->trigger(); // no help page in this folder
        EXPECT_TRUE(opened.isEmpty());
    }
    QDir(dir.path()).mkdir(QStringLiteral("help"));
    QFile page(dir.filePath(QStringLiteral("help/index.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    ScriptedMessageBoxes none;
    frame->action(cmd::Help)->trigger();
    EXPECT_EQ(opened, page.fileName());
    platform::SetApplicationTitle(QStringLiteral("Trimvo Software"));
}

TEST_F(FrameFixture, TraceKeysAndRecentList) {
    auto frame = makeFrame({});
    frame->action(cmd::TraceOn)->trigger();
    EXPECT_EQ(traceEnabled, 1);
    frame->action(cmd::DebugInfoOn)->trigger();
    EXPECT_EQ(debugInfoEnabled, 1);
    frame->action(cmd::TraceOff)->trigger();
    EXPECT_EQ(traceEnabled, 0);
    EXPECT_EQ(debugInfoEnabled, 0);

    recentProjects[0] = QStringLiteral("/home/installer/projects/2026/hotel-am-see/building-a/head-end-final.w16");
    recentProjects[1] = QStringLiteral("/short.w16");
    frame->RebuildRecentMenu();
    QAction* first = frame->action(cmd::RecentFirst);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), QStringLiteral("&1: /.../head-end-final.w16"));
    EXPECT_EQ(frame->action(cmd::RecentFirst + 1)->text(), QStringLiteral("&2: /short.w16"));
    for (auto& r : recentProjects)
        r.clear();
}

} // namespace
