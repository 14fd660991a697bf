#include "app/help_window.h"
#include "app/main_frame.h"
#include "link/bus_trace.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/channel_table.h"
#include "project/pc_settings.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/app/main_frame_fixture.h"
#include "tests/support/gui_app.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace project;
using testing_support::ScriptedMessageBoxes;

namespace {

struct FrameFixture : frame_test::MainFrameTest {};

TEST_F(FrameFixture, StartsWithTitleMenusAndStatusPanes) {
    auto frame = makeFrame({});
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Trimvo Software"));
    EXPECT_EQ(frame->baseTitle(), QStringLiteral("Trimvo Software"));
    EXPECT_EQ(frame->pane(1)->text(), QStringLiteral("     ORVAN     "));
    EXPECT_TRUE(frame->pane(2)->text().startsWith(QStringLiteral("  Version 7.10  (")));
    EXPECT_TRUE(frame->pane(2)->text().contains(
        QRegularExpression(QStringLiteral("\\(\\d\\d [A-Z][a-z]{2} \\d{4}\\)$"))));
    EXPECT_EQ(frame->pane(3)->text(), QStringLiteral("             OFFLINE"));
    EXPECT_EQ(frame->pane(4)->text(), QStringLiteral("   Interface: COM 1"));
    EXPECT_EQ(frame->pane(4)->objectName(), QStringLiteral("131"));

    QStringList titles;
    for (QAction* a : frame->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Design", "&Bus controller", "SAT &IF Splitter",
                                   "&Satellite databases", "&Remote programming", "&Spare equipment",
                                   "&Head-End status", "&Options", "&View", "&?"}));
    EXPECT_EQ(frame->action(32875)->text(), QStringLiteral("Edit imported digital sateliite programs"));
    EXPECT_EQ(frame->action(cmd::Exit)->objectName(), QStringLiteral("57665"));
    EXPECT_TRUE(frame->action(cmd::Exit)->isEnabled());
    EXPECT_TRUE(frame->action(cmd::Help)->isEnabled());
    EXPECT_EQ(frame->action(cmd::ProgramUnit)->statusTip(),
              QStringLiteral("Programming of the actual base-unit."));
    EXPECT_EQ(frame->action(cmd::ProgramUnit)->toolTip(), QStringLiteral("Program base-unit"));

    // With TRIMVO_RENDER_DIR set, a picture of the window alone (the README's).
    const QString renderDir = qEnvironmentVariable("TRIMVO_RENDER_DIR");
    if (!renderDir.isEmpty()) {
        frame->resize(1100, 560);
        frame->show();
        EXPECT_TRUE(frame->grab().save(renderDir + QStringLiteral("/main-window.png")));
    }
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

    // A port on the command line wins over the stored interface, and the
    // recent projects survive the settings file written at start-up.
    recentProjects[0].clear();
    auto second = makeFrame({"/7"});
    EXPECT_EQ(second->pane(4)->text(), QStringLiteral("   Interface: COM 7"));
    EXPECT_STREQ(interfaceName, "COM7");
    EXPECT_EQ(recentProjects[0], QStringLiteral("/projects/a.w16"));
    for (auto& r : recentProjects)
        r.clear();
}

TEST_F(FrameFixture, MissingUsbLibraryClosesTheProgramAtTheFirstTick) {
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral(
        "The following program module is not present:\n\nno-such-hid.so\n\nThe program will be closed!"));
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
        boxes.Expect(QStringLiteral("Save current data?"), platform::IDCANCEL,
                     QStringLiteral("Possible loss of data!"));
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

TEST_F(FrameFixture, HelpShowsTheBundledPagesInItsOwnWindow) {
    auto frame = makeFrame({});
    programDirectory = dir.path();
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("HTML-Help cannot carry out!"));
        frame->action(cmd::Help)->trigger(); // no help folder here
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("help")));
    const auto write = [&](const char* name, const QByteArray& html) {
        QFile page(dir.filePath(QStringLiteral("help/") + name));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(html);
    };
    write("index.html", "<html><head><title>Contents</title></head><body>"
                        "<a href=\"keys.html\">Keys</a></body></html>");
    write("keys.html", "<html><head><title>Keys</title></head><body>F5 trace on</body></html>");

    ScriptedMessageBoxes none;
    frame->action(cmd::Help)->trigger();
    HelpWindow* help = frame->helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Contents"));

    // A link leads to the other page; Back and Forward walk the pages seen.
    QTextBrowser* browser = help->browser();
    browser->setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(browser, &tab);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(browser, &enter);
    EXPECT_EQ(browser->source().fileName(), QStringLiteral("keys.html"));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("F5 trace on")));
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Keys"));
    auto* back = help->findChild<QToolButton*>(QStringLiteral("helpBack"));
    auto* forward = help->findChild<QToolButton*>(QStringLiteral("helpForward"));
    ASSERT_TRUE(back && forward);
    back->click();
    EXPECT_EQ(browser->source().fileName(), QStringLiteral("index.html"));
    ASSERT_TRUE(forward->isEnabled());
    forward->click();
    EXPECT_EQ(browser->source().fileName(), QStringLiteral("keys.html"));

    // F1 again brings the contents back in the same window.
    frame->action(cmd::Help)->trigger();
    EXPECT_EQ(frame->helpWindow(), help);
    EXPECT_EQ(browser->source().fileName(), QStringLiteral("index.html"));

    // Escape closes it, as does its Close button.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(browser, &escape);
    EXPECT_FALSE(help->isVisible());
    frame->action(cmd::Help)->trigger();
    ASSERT_TRUE(help->isVisible());
    auto* close = help->findChild<QPushButton*>(QStringLiteral("helpClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(help->isVisible());
    platform::SetApplicationTitle(QStringLiteral("Trimvo Software"));
}

// The pages shipped with the program link only to pages that are there.
TEST(BundledHelpTest, EveryLinkOfTheShippedPagesLeadsToAPage) {
    const QDir help(QStringLiteral(TRIMVO_SOURCE_DIR "/resources/defaults/help"));
    const QStringList pages = help.entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_TRUE(pages.contains(QStringLiteral("index.html")));
    const QRegularExpression link(QStringLiteral("<a href=\"([^\"#]*)"));
    int links = 0;
    for (const QString& name : pages) {
        QFile page(help.filePath(name));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString html = QString::fromUtf8(page.readAll());
        for (auto it = link.globalMatch(html); it.hasNext(); ++links) {
            const QString target = it.next().captured(1);
            EXPECT_TRUE(pages.contains(target)) << name.toStdString() << " -> " << target.toStdString();
        }
    }
    EXPECT_GT(links, 0);

    // Their shared stylesheet reaches the help window: headings take its colour.
    testing_support::EnsureQApplication();
    HelpWindow window;
    ASSERT_TRUE(window.ShowPage(help.filePath(QStringLiteral("index.html"))));
    const QTextDocument* document = window.browser()->document();
    QTextBlock heading = document->begin();
    while (heading.isValid() && heading.blockFormat().headingLevel() != 1)
        heading = heading.next();
    ASSERT_TRUE(heading.isValid());
    EXPECT_EQ(heading.charFormat().foreground().color(), QColor(0x1f, 0x4e, 0x79));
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

    recentProjects[0] =
        QStringLiteral("/home/installer/projects/2026/hotel-am-see/building-a/head-end-final.w16");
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

namespace {

TEST_F(FrameFixture, SelectInterfaceWritesNameSettingsAndPane) {
    testing_support::ModalDialogs modals;
    programDirectory = dir.path();
    auto frame = makeFrame({});
    modals.Expect(QStringLiteral("dialog133"), [](QDialog* dialog) {
        dialog->findChild<QCheckBox*>(QStringLiteral("1773"))->click();
        dialog->accept();
    });
    frame->action(cmd::SelectInterface)->trigger();
    ASSERT_TRUE(modals.Done());
    EXPECT_STREQ(interfaceName, "USB");
    EXPECT_EQ(frame->pane(4)->text(), QStringLiteral("   Interface: USB   "));
    EXPECT_EQ(frame->shownUsbState, 2);

    // The choice was stored: the next start reads it.
    std::strcpy(interfaceName, "COM1");
    auto next = makeFrame({});
    EXPECT_STREQ(interfaceName, "USB");

    // Cancel changes nothing but the pending USB pane refresh.
    modals.Expect(QStringLiteral("dialog133"), [](QDialog* dialog) { dialog->reject(); });
    next->shownUsbState = 0;
    next->action(cmd::SelectInterface)->trigger();
    EXPECT_STREQ(interfaceName, "USB");
    EXPECT_EQ(next->shownUsbState, 2);
}

TEST_F(FrameFixture, ProjectDataCancelledChangesNothing) {
    testing_support::ModalDialogs modals;
    auto frame = makeFrame({});
    projectModified = 0;
    modals.Expect(QStringLiteral("dialog153"), [](QDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(frame->EditProjectData(true), 0);
    EXPECT_EQ(projectModified, 0);
    EXPECT_EQ(Header().busAddress[0], 241);
}

// With a bus controller the units 1 ... count are numbered 1 ... count, the
// other addresses are left alone and the bus-address table opens (cancelled
// here); without one every address becomes 241.
TEST_F(FrameFixture, ProjectDataWithBusAddressAssignment) {
    testing_support::ModalDialogs modals;
    auto frame = makeFrame({});
    struct Case {
        bool busController;
        uint8_t expected[4];
    } cases[] = {
        {true, {1, 2, 7, 241}},
        {false, {241, 241, 241, 241}},
    };
    for (const auto& c : cases) {
        ResetProject();
        Header().busAddress[2] = 7;
        modals.Expect(QStringLiteral("dialog153"), [&](QDialog* dialog) {
            dialog->findChild<QCheckBox*>(QStringLiteral("1171"))->setChecked(c.busController);
            auto* units = dialog->findChild<QComboBox*>(QStringLiteral("1173"));
            units->setCurrentIndex(units->findText(QStringLiteral("2")));
            dialog->accept();
        });
        if (c.busController)
            modals.Expect(QStringLiteral("dialog151"), [](QDialog* dialog) { dialog->reject(); });
        EXPECT_EQ(frame->EditProjectData(true), 1);
        ASSERT_TRUE(modals.Done());
        for (int u = 0; u < 4; ++u)
            EXPECT_EQ(Header().busAddress[u], c.expected[u])
                << "unit " << u + 1 << " bus " << c.busController;
    }
    ResetProject();
}

// The unit overview's redisplay takes back only its own change mark.
TEST_F(FrameFixture, RedisplayKeepsEarlierChanges) {
    auto frame = makeFrame({});
    for (int before : {0, 1}) {
        projectModified = 1; // set by filling the overview's controls
        frame->OnProjectUnchanged(before);
        EXPECT_EQ(projectModified, before);
    }
    projectModified = 0;
}

} // namespace

namespace {

// New with the project dialog, Save as, the title, reopening through the recent
// list, and the save question when a changed project would be replaced.
TEST_F(FrameFixture, NewSaveAsReopenAndRecentList) {
    testing_support::ModalDialogs modals;
    programDirectory = dir.path();
    for (auto& r : recentProjects)
        r.clear();
    auto frame = makeFrame({});
    frame->SetFileChooser([&](bool save, const QString&, const QString&) {
        return save ? dir.filePath(QStringLiteral("Hotel")) : dir.filePath(QStringLiteral("Hotel.w16"));
    });

    modals.Expect(QStringLiteral("dialog153"), [](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("1169"))->setText(QStringLiteral("Hotel am See"));
        auto* units = dialog->findChild<QComboBox*>(QStringLiteral("1173"));
        units->setCurrentIndex(units->findText(QStringLiteral("2")));
        dialog->accept();
    });
    frame->action(cmd::FileNew)->trigger();
    ASSERT_TRUE(modals.Done());
    EXPECT_STREQ(Header().customerName1, "Hotel am See");
    EXPECT_EQ(Header().unitCount, 2);
    EXPECT_EQ(projectModified, 1);
    EXPECT_EQ(untitled, 1);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Trimvo Software"));

    // Save of an untitled project asks for a name; ".w16" is added.
    frame->action(cmd::FileSave)->trigger();
    const QString saved = dir.filePath(QStringLiteral("Hotel.w16"));
    ASSERT_TRUE(QFile::exists(saved));
    EXPECT_EQ(projectModified, 0);
    EXPECT_EQ(untitled, 0);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Trimvo Software - [ %1 ]").arg(saved));
    EXPECT_EQ(recentProjects[0], saved);
    ASSERT_NE(frame->action(cmd::RecentFirst), nullptr);
    EXPECT_EQ(frame->action(cmd::RecentFirst)->text(), RecentMenuText(0, saved));

    // A change, then New: the save question; Cancel keeps everything.
    frame->OnProjectChanged();
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Save current data?"), platform::IDCANCEL);
        EXPECT_EQ(frame->NewProject(false), 0);
        EXPECT_STREQ(Header().customerName1, "Hotel am See");
    }
    // No: a fresh project.
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Save current data?"), platform::IDNO);
        EXPECT_EQ(frame->NewProject(false), 1);
        EXPECT_EQ(Header().unitCount, 0);
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Trimvo Software"));
    }
    // Reopen from the recent list.
    frame->action(cmd::RecentFirst)->trigger();
    EXPECT_STREQ(Header().customerName1, "Hotel am See");
    EXPECT_EQ(Header().unitCount, 2);
    EXPECT_EQ(projectPath, saved);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Trimvo Software - [ %1 ]").arg(saved));

    // A file that cannot be opened leaves the project, its path and title.
    frame->SetFileChooser(
        [&](bool, const QString&, const QString&) { return dir.filePath(QStringLiteral("gone.w16")); });
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Cannot open project file!"), platform::IDOK,
                     QStringLiteral("File Error!"));
        frame->action(cmd::FileOpen)->trigger();
    }
    EXPECT_EQ(projectPath, saved);
    EXPECT_STREQ(Header().customerName1, "Hotel am See");
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Trimvo Software - [ %1 ]").arg(saved));

    // The next start opens the file named on its command line.
    ResetProject();
    auto next = makeFrame({saved});
    EXPECT_STREQ(Header().customerName1, "Hotel am See");
    EXPECT_EQ(next->windowTitle(), QStringLiteral("Trimvo Software - [ %1 ]").arg(saved));
    for (auto& r : recentProjects)
        r.clear();
}

} // namespace

namespace {

// The file dialog lists a name that is not UTF-8 with U+FFFD; Open still
// opens that file.
TEST_F(FrameFixture, FileOpenFindsANameThatIsNotUtf8) {
    programDirectory = dir.path();
    const QByteArray raw = QFile::encodeName(dir.path()) + "/Anlage \xE9t\xE9.w16";
    ResetProject();
    platform::SetFieldText(Header().customerName1, "Hotel Ost");
    projectPath = platform::DecodeFileName(raw);
    ASSERT_EQ(SaveProjectFile(), 1);
    ResetProject();
    auto frame = makeFrame({});
    frame->SetFileChooser([&](bool, const QString&, const QString&) { return QString::fromUtf8(raw); });
    frame->action(cmd::FileOpen)->trigger();
    EXPECT_EQ(projectPath, platform::DecodeFileName(raw));
    EXPECT_STREQ(Header().customerName1, "Hotel Ost");
    for (auto& r : recentProjects)
        r.clear();
}

// Two projects whose names differ only in how "é" is written: as the UTF-8
// name "café.w16" and as the Latin-1 byte of "caf\xE9.w16". After a start,
// the recent list opens only the file it was written for: the Latin-1 name,
// which the list's 1252 text could not tell from the other, is left out; the
// UTF-8 name's entry, once that file is gone, opens nothing else.
TEST_F(FrameFixture, RecentListOpensOnlyTheFileItNames) {
    programDirectory = dir.path();
    const QString utf8 = dir.filePath(QStringLiteral("caf\u00e9.w16"));
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xE9.w16";
    const QString latin1 = platform::DecodeFileName(raw);
    for (const auto& [path, customer] : {std::pair{utf8, "UTF-8"}, std::pair{latin1, "Latin-1"}}) {
        ResetProject();
        platform::SetFieldText(Header().customerName1, customer);
        projectPath = path;
        ASSERT_EQ(SaveProjectFile(), 1);
    }
    ASSERT_TRUE(platform::FileExists(latin1));
    ASSERT_TRUE(platform::FileExists(utf8));
    const auto restart = [&] {
        ResetProject();
        auto frame = makeFrame({});
        return frame;
    };
    const auto openFromDialog = [&](CMainFrame& frame, const QString& shown) {
        frame.SetFileChooser([shown](bool, const QString&, const QString&) { return shown; });
        frame.action(cmd::FileOpen)->trigger();
    };

    // The Latin-1 file opened last: no entry opens the UTF-8 one for it.
    {
        auto frame = restart();
        openFromDialog(*frame, QString::fromUtf8(raw)); // the dialog shows U+FFFD
        ASSERT_EQ(projectPath, latin1);
    }
    {
        auto frame = restart();
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            if (recentProjects[std::size_t(i)].isEmpty()) continue;
            frame->action(cmd::RecentFirst + i)->trigger();
            EXPECT_STRNE(Header().customerName1, "UTF-8");
        }
    }

    // The UTF-8 file opened, then gone: its entry opens nothing.
    {
        auto frame = restart();
        openFromDialog(*frame, utf8);
        ASSERT_EQ(projectPath, utf8);
    }
    ASSERT_TRUE(QFile::remove(utf8));
    {
        auto frame = restart();
        ASSERT_EQ(recentProjects[0], utf8);
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Cannot open project file!"), platform::IDOK,
                     QStringLiteral("File Error!"));
        frame->action(cmd::RecentFirst)->trigger();
        boxes.Verify();
        EXPECT_STRNE(Header().customerName1, "Latin-1");
    }
    for (auto& r : recentProjects)
        r.clear();
}

// A name opened from the dialog whose stored bytes, read in the other way
// (UTF-8 or 1252), name another project beside it: after a start, no entry
// of the list opens that other project.
TEST_F(FrameFixture, RecentEntryReadableAsTwoFilesOpensNeither) {
    programDirectory = dir.path();
    struct Case {
        const char* opened;
        const char* beside;
    };
    // "Ω" is kept as its UTF-8 bytes CE A9, which read in 1252 as "Î©";
    // "Ã©" is kept as the 1252 bytes C3 A9, which read as UTF-8 are "é".
    for (const Case& c : {Case{"\u03a9.w16", "\u00ce\u00a9.w16"}, Case{"\u00c3\u00a9.w16", "\u00e9.w16"}}) {
        SCOPED_TRACE(c.opened);
        // Each case starts from an empty list.
        for (auto& r : recentProjects)
            r.clear();
        QFile::remove(dir.filePath(QStringLiteral("trimvo_pc.cfg")));
        const QString opened = dir.filePath(QString::fromUtf8(c.opened));
        const QString beside = dir.filePath(QString::fromUtf8(c.beside));
        for (const auto& [path, customer] : {std::pair{opened, "Opened"}, std::pair{beside, "Beside"}}) {
            ResetProject();
            platform::SetFieldText(Header().customerName1, customer);
            projectPath = path;
            ASSERT_EQ(SaveProjectFile(), 1);
        }
        {
            ResetProject();
            auto frame = makeFrame({});
            frame->SetFileChooser([opened](bool, const QString&, const QString&) { return opened; });
            frame->action(cmd::FileOpen)->trigger();
            ASSERT_EQ(projectPath, opened);
        }
        ResetProject();
        auto frame = makeFrame({});
        ScriptedMessageBoxes boxes; // none expected
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            QAction* entry = frame->action(cmd::RecentFirst + i);
            if (recentProjects[std::size_t(i)].isEmpty() || !entry || !entry->isVisible()) continue;
            ResetProject();
            entry->trigger();
            EXPECT_NE(projectPath, beside);
            EXPECT_STRNE(Header().customerName1, "Beside");
        }
        boxes.Verify();
        frame.reset();
        ASSERT_TRUE(QFile::remove(opened));
        ASSERT_TRUE(QFile::remove(beside));
    }
    for (auto& r : recentProjects)
        r.clear();
}

TEST_F(FrameFixture, TraceIsDrawnNewestFirst) {
    auto frame = makeFrame({});
    bus::BusTrace::Instance().Clear();
    bus::BusTrace::Instance().Append(QStringLiteral("-> first"), QStringLiteral("<- one"));
    bus::BusTrace::Instance().Append(QStringLiteral("-> second"),
                                     QStringLiteral("<- No answer from device!"));
    bus::BusTrace::Instance().Append(QStringLiteral("-> third"), QStringLiteral("<- three"));
    frame->action(cmd::TraceOn)->trigger();
    frame->OnTimer();
    EXPECT_EQ(frame->view()->lines(),
              (QStringList{"Trace ON / Ausschalten mit F6", "-> third", "<- three", "-1. -> second",
                           "-1. <- No answer from device!", "-2. -> first", "-2. <- one"}));
    EXPECT_EQ(frame->view()->positions().at(5), QPoint(10, 140));
    frame->action(cmd::TraceOff)->trigger();
    EXPECT_TRUE(frame->view()->lines().isEmpty());
    EXPECT_TRUE(bus::BusTrace::Instance().Requests().isEmpty());
}

} // namespace

namespace {

// A path of exactly `length` characters ending in `fileName`, in folders of
// at most 100 characters made under `base`.
QString DeepPath(const QString& base, int length, const QString& fileName) {
    QString folder = base;
    const qsizetype folderLength = length - fileName.size() - 1;
    while (folder.size() < folderLength) {
        const qsizetype left = folderLength - folder.size();
        folder += u'/' + QString(left <= 101 ? left - 1 : 99, u'd');
    }
    EXPECT_TRUE(QDir().mkpath(folder));
    return folder + u'/' + fileName;
}

// Paths are longer here than the 259 characters of old: a project path may
// be as long as its line in the recent list gives back whole, an archive as
// long as the platform takes; a longer one is refused, saying how long it may be.
TEST_F(FrameFixture, LongPathsAreSavedReopenedAndArchivedOrPlainlyRefused) {
    ScriptedMessageBoxes noOtherBox;
    programDirectory = dir.path();
    for (auto& r : recentProjects)
        r.clear();
    auto frame = makeFrame({});
    QString chosen;
    frame->SetFileChooser([&](bool, const QString&, const QString&) { return chosen; });
    platform::SetFieldText(Header().customerName1, "Hotel am See");

    const QString project = DeepPath(dir.path(), 300, QStringLiteral("Hotel.w16"));
    chosen = project;
    frame->action(cmd::FileSaveAs)->trigger();
    ASSERT_TRUE(QFile::exists(project));
    EXPECT_EQ(projectPath, project);
    EXPECT_EQ(recentProjects[0], project);
    QFile settings(dir.filePath(QStringLiteral("trimvo_pc.cfg")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().endsWith("[PROJECT_1]\r\n" + project.toLatin1() + "\n"));
    recentProjects[0].clear();
    ASSERT_EQ(ReadPcSettings(), 1);
    EXPECT_EQ(recentProjects[0], project);

    // Save writes the same file; the recent item opens it again.
    QFile::remove(project);
    frame->OnProjectChanged();
    frame->action(cmd::FileSave)->trigger();
    EXPECT_TRUE(QFile::exists(project));
    EXPECT_EQ(projectModified, 0);
    ResetProject();
    frame->action(cmd::RecentFirst)->trigger();
    EXPECT_EQ(projectPath, project);
    EXPECT_STREQ(Header().customerName1, "Hotel am See");

    const QString longest = DeepPath(dir.path(), kMaxRecentPathLength, QStringLiteral("Longest.w16"));
    chosen = longest;
    frame->action(cmd::FileSaveAs)->trigger();
    EXPECT_TRUE(QFile::exists(longest));
    EXPECT_EQ(projectPath, longest);

    const QString tooLong = DeepPath(dir.path(), kMaxRecentPathLength + 1, QStringLiteral("TooLong.w16"));
    chosen = tooLong;
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The path is too long!\n\nThe path has 499 characters; a project path "
                                    "may have at most 498."),
                     platform::IDOK, QStringLiteral("File Error!"));
        frame->action(cmd::FileSaveAs)->trigger();
    }
    EXPECT_FALSE(QFile::exists(tooLong));
    EXPECT_EQ(projectPath, longest);
    EXPECT_EQ(recentProjects[0], longest);

    // The archive is no project: only the platform's limits hold it.
    const QString zip = DeepPath(dir.path(), 1000, QStringLiteral("Hotel.zip"));
    chosen = zip;
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Project file successfully archived!"), platform::IDOK,
                     QStringLiteral("Information!"));
        frame->action(cmd::ArchiveProject)->trigger();
    }
    EXPECT_TRUE(QFile::exists(zip));
    chosen = dir.filePath(QString(252, u'z') + QStringLiteral(".zip"));
    {
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The path is too long!\n\nA name in the path has 256 characters; a name "
                                    "may have at most 255."),
                     platform::IDOK, QStringLiteral("File Error!"));
        frame->action(cmd::ArchiveProject)->trigger();
    }
    for (auto& r : recentProjects)
        r.clear();
}

TEST_F(FrameFixture, ProjectPathTooLongIsRefusedAtStart) {
    const QString longPath = dir.filePath(QString(270, u'x') + QStringLiteral(".w16"));
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("The path is too long!\n\nA name in the path has 274 characters; a name may "
                                "have at most 255."),
                 platform::IDOK, QStringLiteral("File Error!"));
    auto frame = makeFrame({longPath});
    EXPECT_TRUE(projectPath.isEmpty());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Trimvo Software"));
}

} // namespace

namespace {

// A frame test that starts in the temporary folder with an empty recent list
// and leaves the list and the project empty.
struct FreshListTest : FrameFixture {
    void SetUp() override {
        FrameFixture::SetUp();
        programDirectory = dir.path();
        recentProjects = {};
    }
    void TearDown() override {
        recentProjects = {};
        ResetProject();
    }
};

// Save removes what a save of the same file cut short left (a temporary with
// the program's mark), and never a file of the user's beside the project that
// only looks like one.
TEST_F(FreshListTest, SaveLeavesTheUsersFilesThatLookLikeTemporaries) {
    ScriptedMessageBoxes noOtherBox;
    auto frame = makeFrame({});
    const QString folder = dir.filePath(QStringLiteral("bk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto put = [&](const QString& name) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's");
    };
    const QStringList users = {".Demo.w16.backup", ".Demo.w16.v2", ".Demo.w16.a1B2c3"};
    for (const QString& name : users)
        put(name);
    put(QStringLiteral(".Demo.w16.trimvo-new.a1B2c3")); // a save killed before its rename
    const QString project = folder + QStringLiteral("/Demo.w16");
    frame->SetFileChooser([&](bool, const QString&, const QString&) { return project; });
    QStringList expected = users;
    expected << QStringLiteral("Demo.w16");
    expected.sort();
    for (const auto command : {cmd::FileSaveAs, cmd::FileSave}) {
        frame->OnProjectChanged();
        frame->action(command)->trigger();
        EXPECT_EQ(projectModified, 0);
        QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        after.sort();
        EXPECT_EQ(after, expected);
    }
    for (const QString& name : users) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "the user's");
    }
}

// A data folder whose path is longer than the 259 characters of old: the
// program's files go there, never into the folder above it; so too when a
// project opened from the desktop makes the program's own folder (as long)
// the data folder.
TEST_F(FreshListTest, ALongDataFolderPathIsTakenWhole) {
    ScriptedMessageBoxes noOtherBox;
    const QString parent = DeepPath(dir.path(), 259, QStringLiteral("P"));
    const QString data = parent + QStringLiteral("/datafolder");
    ASSERT_TRUE(QDir().mkpath(data));
    const QString settings = QStringLiteral("/trimvo_pc.cfg");
    ASSERT_TRUE(QDir::setCurrent(data));
    auto frame = makeFrame({});
    EXPECT_EQ(programDirectory, data);
    EXPECT_TRUE(QFile::exists(data + settings));
    EXPECT_FALSE(QFile::exists(parent + settings));
    frame.reset();

    ASSERT_TRUE(QFile::remove(data + settings));
    ResetProject();
    projectPath = dir.filePath(QStringLiteral("Hotel.w16"));
    ASSERT_EQ(SaveProjectFile(), 1);
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    CMainFrame::Options options;
    options.arguments = {projectPath};
    options.programOwnDirectory = data;
    frame = std::make_unique<CMainFrame>(options);
    EXPECT_EQ(programDirectory, data);
    EXPECT_TRUE(QFile::exists(data + settings));
    EXPECT_FALSE(QFile::exists(parent + settings));
    EXPECT_FALSE(QFile::exists(dir.path() + settings));
}

// A project whose name holds a line feed (a legal name here) is saved and
// opened, but stays out of the recent list: after a restart its line would
// name another file, which the first recent item would then open.
TEST_F(FreshListTest, ANameWithALineFeedStaysOutOfTheRecentList) {
    ScriptedMessageBoxes noOtherBox;
    auto frame = makeFrame({});
    QString chosen = dir.filePath(QStringLiteral("Plain.w16"));
    frame->SetFileChooser([&](bool, const QString&, const QString&) { return chosen; });
    frame->action(cmd::FileSaveAs)->trigger();
    const QString plain = chosen;
    chosen = dir.filePath(QStringLiteral("a\nb.w16"));
    platform::SetFieldText(Header().customerName1, "Hotel am See");
    frame->action(cmd::FileSaveAs)->trigger();
    ASSERT_TRUE(QFile::exists(chosen));
    EXPECT_EQ(projectPath, chosen);
    EXPECT_EQ(recentProjects[0], plain);
    ResetProject();
    frame->action(cmd::FileOpen)->trigger();
    EXPECT_STREQ(Header().customerName1, "Hotel am See");
    EXPECT_EQ(recentProjects[0], plain);
    frame.reset();

    ResetProject();
    frame = makeFrame({});
    EXPECT_EQ(recentProjects[0], plain);
    EXPECT_TRUE(recentProjects[1].isEmpty());
}

} // namespace
