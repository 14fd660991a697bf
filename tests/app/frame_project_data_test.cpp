// The frame around the project data and the windows that follow them: the
// bus-address table after File New with a bus system, a project without base
// units, the unit window after the dialogs that change what it shows, and the
// keys of context help and of the previous window.
#include "app/help_window.h"
#include "app/main_frame.h"
#include "platform/keystore.h"
#include "project/card_catalogue.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/app/main_frame_fixture.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "unit/q_kanal_prog_tab_dlg.h"
#include "unit/q_system_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QWhatsThis>
#include <functional>
#include <gtest/gtest.h>

using namespace project;
using testing_support::ModalDialogs;
using testing_support::ScriptedMessageBoxes;

namespace {

struct FrameProjectDataTest : frame_test::OpenMainFrameTest {
    void SetUp() override {
        OpenMainFrameTest::SetUp();
        programDirectory = dir.path();
        Header().unitCount = 1;
        Unit(0).unitType = kUnitTypeQ8;
    }
    void TearDown() override {
        if (QWhatsThis::inWhatsThisMode()) QWhatsThis::leaveWhatsThisMode();
        OpenMainFrameTest::TearDown();
        autoBusAddresses = 0;
    }
    QComboBox* CardTypes() const { return frame->unitWindow()->RowControls(0).cardType; }
    QStringList Offered() const {
        QStringList names;
        for (int i = 0; i < CardTypes()->count(); ++i)
            names << CardTypes()->itemText(i);
        return names;
    }
    QMenu* ViewMenu() const {
        for (QAction* a : frame->menuBar()->actions())
            if (a->text() == QLatin1String("&View")) return a->menu();
        return nullptr;
    }
    // The check of the menu item as the opened menu shows it.
    bool OverviewItemChecked() const {
        Q_EMIT ViewMenu()->aboutToShow();
        return frame->action(cmd::ChannelOverview)->isChecked();
    }
    // Makes `window` the active one, as a click into it does.
    static bool Activate(QWidget* window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 2000);
    }
    // The help's pages, the frame and the unit window on a twin card (its
    // Details opens dialog 163).
    void ShowTheUnitWindowWithHelpPages() {
        for (const char* page : {"index.html", "menus.html", "main-window.html"})
            WriteHelpPage(QString::fromLatin1(page));
        Card(0, 0).cardType = 0x70;
        frame->show();
        frame->ShowUnitWindow(0);
    }
    void WriteHelpPage(const QString& name) {
        QDir(dir.path()).mkpath(QStringLiteral("help"));
        QFile page(dir.filePath(QStringLiteral("help/") + name));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(("<html><head><title>" + name + "</title></head><body>page</body></html>").toUtf8());
    }
};

// File New with a bus system numbers the units 1 ... n and opens the
// bus-address table of the base units; its Close keeps the user's addresses
// and ends the numbering, its Cancel keeps the numbering.
TEST_F(FrameProjectDataTest, FileNewWithBusSystemOpensTheBusAddressTable) {
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "table closed" : "table cancelled");
        projectModified = 0;
        QStringList shown;
        ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog153"), [](QDialog* d) {
            auto* bus = d->findChild<QCheckBox*>(QStringLiteral("1171"));
            if (!bus->isChecked()) bus->click();
            auto* units = d->findChild<QComboBox*>(QStringLiteral("1173"));
            units->setCurrentIndex(units->findText(QStringLiteral("3")));
            d->accept();
        });
        modals.Expect(QStringLiteral("dialog151"), [&](QDialog* d) {
            for (const char* row : {"1149", "1150", "1151"})
                shown << d->findChild<QLineEdit*>(QString::fromLatin1(row))->text().trimmed();
            if (!close) return d->reject();
            d->findChild<QLineEdit*>(QStringLiteral("1150"))->setText(QStringLiteral("7"));
            d->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
        });
        frame->action(cmd::FileNew)->trigger();
        ASSERT_TRUE(modals.Done());
        EXPECT_EQ(shown, QStringList({"1", "2", "3"}));
        EXPECT_EQ(Header().busAddress[1], close ? 7 : 2);
        EXPECT_EQ(Header().busAddress[2], 3);
        EXPECT_EQ(autoBusAddresses, close ? 0 : 1);
        EXPECT_EQ(projectModified, 1);
        ASSERT_TRUE(frame->UnitWindowOpen());
        EXPECT_TRUE(frame->unitWindow()->windowTitle().contains(QStringLiteral("Bus address: 1 ")));
    }
}

// Project data that leave no base unit (a splitter only) close the unit window
// and the channel overview, and untick the overview's menu item.
TEST_F(FrameProjectDataTest, ProjectDataWithoutUnitsCloseBothOverviews) {
    frame->ShowUnitWindow(0);
    ASSERT_TRUE(frame->channelOverview()->WindowExists());
    ASSERT_TRUE(OverviewItemChecked());
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("will be deleted!"), platform::IDYES,
                 QStringLiteral("Possible loss of data!"));
    ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog153"), [](QDialog* d) {
        auto* splitters = d->findChild<QComboBox*>(QStringLiteral("1176"));
        splitters->setCurrentIndex(1);
        auto* units = d->findChild<QComboBox*>(QStringLiteral("1173"));
        units->setCurrentIndex(0);
        Q_EMIT units->activated(0);
        d->accept();
    });
    frame->action(cmd::ProjectData)->trigger();
    ASSERT_TRUE(modals.Done());
    boxes.Verify();
    EXPECT_EQ(Header().unitCount, 0);
    EXPECT_FALSE(frame->UnitWindowOpen());
    EXPECT_FALSE(frame->channelOverview()->WindowExists());
    EXPECT_EQ(frame->channelOverviewShown, 0);
    EXPECT_FALSE(OverviewItemChecked());
    EXPECT_FALSE(frame->action(cmd::ChannelOverview)->isChecked()) << "nor its toolbar button";
    EXPECT_EQ(displayFlags[1], 0);
}

// A project is opened and its project data closed unchanged: the modem
// fields the dialog does not show for its controller (a ZL 4 here, or no bus
// system) keep their values; a call number typed after choosing a modem
// controller is taken.
TEST_F(FrameProjectDataTest, ProjectDataKeepTheModemFieldsTheyDoNotShow) {
    const platform::KeyStoreBackend previous = platform::SetKeyStoreBackend({
        [](const QString&, QString*) { return false; },
        [](const QString&, const QString&) { return true; },
        [](const QString&) { return true; },
    });
    const QString path = dir.filePath(QStringLiteral("project.w16"));
    frame->SetFileChooser([&](bool, const QString&, const QString&) { return path; });
    const struct {
        const char* name;
        std::function<void()> plan;         // the project changed after loading
        std::function<void(QDialog*)> edit; // what the user does in the dialog
        const char* callNumber;
    } cases[] = {
        {"ZL 4", [] {}, [](QDialog*) {}, "abc+49 (0)30-1234567"},
        {"no bus system",
         [] {
             Header().busControllerPresent = 0;
             BusController().controllerType = 2;
             BusController().modemType = 1;
             Header().modemPort = 3;
         },
         [](QDialog*) {}, "abc+49 (0)30-1234567"},
        {"ZL 2 chosen, number typed", [] {},
         [](QDialog* d) {
             auto* type = d->findChild<QComboBox*>(QStringLiteral("1357"));
             type->setCurrentIndex(1);
             Q_EMIT type->activated(1);
             auto* number = d->findChild<QLineEdit*>(QStringLiteral("1174"));
             ASSERT_TRUE(number->isEnabled());
             QTest::keyClicks(number, QStringLiteral("0301234"));
         },
         "0301234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(TRIMVO_SOURCE_DIR "/tests/app/fixtures/zl4-five-units-call-number.w16"), path));
        projectModified = 0;
        frame->action(cmd::FileOpen)->trigger();
        ASSERT_EQ(Header().unitCount, 5);
        c.plan();
        const uint8_t modemType = BusController().modemType;
        const uint8_t modemPort = Header().modemPort;
        ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog153"), [&](QDialog* d) {
            c.edit(d);
            d->findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        frame->action(cmd::ProjectData)->trigger();
        ASSERT_TRUE(modals.Done());
        EXPECT_STREQ(Header().modemCallNumber, c.callNumber);
        EXPECT_STREQ(Header().identificationCode, "hello-ID");
        EXPECT_EQ(Header().modemPort, modemPort);
        EXPECT_EQ(BusController().modemType, modemType);
        EXPECT_EQ(Header().unitCount, 5);
        EXPECT_STREQ(Header().customerName2, "\xFCncd uro ");
    }
    platform::SetKeyStoreBackend(previous);
}

// The dialogs of the menu bar that change what the unit window shows leave it
// showing the project as it is after them: the favourites the card-type lists
// offer, the cards of the project.
TEST_F(FrameProjectDataTest, UnitWindowFollowsFavouritesSpareEquipmentAndStatus) {
    frame->ShowUnitWindow(0);
    const QStringList before = Offered();
    QString unticked;
    ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog186"), [&](QDialog* d) {
        for (QCheckBox* box : d->findChildren<QCheckBox*>()) {
            if (!box->isChecked() || !box->isEnabled() || !before.contains(box->text())) continue;
            unticked = box->text();
            box->click();
            break;
        }
        d->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    frame->action(cmd::FavoredCards)->trigger();
    ASSERT_TRUE(modals.Done());
    ASSERT_FALSE(unticked.isEmpty());
    EXPECT_EQ(Offered().size(), before.size() - 1);
    EXPECT_FALSE(Offered().contains(unticked)) << unticked.toStdString();

    // A card planned meanwhile shows after Spare equipment and Head-End status.
    const struct {
        int command;
        const char* dialog;
        const char* close;
        uint8_t type;
    } commands[] = {{cmd::SpareEquipment, "dialog170", "IDCANCEL", 0x52},
                    {cmd::HeadEndStatus, "dialog188", "1", 0x70}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.dialog);
        modals.Expect(QString::fromLatin1(c.dialog), [&](QDialog* d) {
            Card(0, 0).cardType = c.type;
            d->findChild<QPushButton*>(QString::fromLatin1(c.close))->click();
        });
        frame->action(c.command)->trigger();
        ASSERT_TRUE(modals.Done());
        EXPECT_EQ(CardTypes()->currentText(), CardTypeName(c.type, 0));
    }
}

// Shift+F1 turns the pointer into the help pointer; the next click opens the
// help on what it hit, and a command clicked is not carried out: a menu item,
// a command of the menu bar and a button of the symbol bar open the page on
// the menus, the rest of the main window its own page. Escape leaves without
// help.
TEST_F(FrameProjectDataTest, ShiftF1OpensTheHelpOnTheNextClick) {
    for (const char* page : {"index.html", "menus.html", "main-window.html"})
        WriteHelpPage(QString::fromLatin1(page));
    frame->show();
    QAction* symbolBar = frame->action(cmd::ToolBar);
    QAction* status = frame->action(cmd::HeadEndStatus);
    QAction* save = frame->action(cmd::FileSave);
    int carriedOut = 0;
    for (QAction* a : {symbolBar, status, save})
        QObject::connect(a, &QAction::triggered, frame.get(), [&carriedOut] { ++carriedOut; });
    auto* toolBar = frame->findChild<QToolBar*>(QStringLiteral("toolBar"));
    ASSERT_NE(toolBar, nullptr);
    const struct {
        const char* what;
        const char* page;
        std::function<void()> click;
    } clicks[] = {
        {"a menu item", "menus.html",
         [&] {
             QMenu* view = ViewMenu();
             view->popup(frame->mapToGlobal(QPoint(10, 10)));
             QTest::mouseClick(view, Qt::LeftButton, {}, view->actionGeometry(symbolBar).center());
         }},
        {"a command of the menu bar", "menus.html",
         [&] {
             QMenuBar* bar = frame->menuBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(status).center());
         }},
        {"a button of the symbol bar", "menus.html",
         [&] { QTest::mouseClick(toolBar->widgetForAction(save), Qt::LeftButton); }},
        {"the main window", "main-window.html", [&] { QTest::mouseClick(frame->view(), Qt::LeftButton); }},
    };
    // Neither a box nor a dialog of a command.
    ScriptedMessageBoxes boxes;
    ModalDialogs modals;
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Activate(frame.get()));
        QTest::keyClick(frame.get(), Qt::Key_F1, Qt::ShiftModifier);
        ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
        c.click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->helpWindow() && frame->helpWindow()->isVisible(); }));
        EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
        EXPECT_EQ(frame->helpWindow()->browser()->source().fileName(), QString::fromLatin1(c.page));
        EXPECT_TRUE(symbolBar->isChecked());
        EXPECT_EQ(carriedOut, 0) << "the command clicked for help was carried out";
        frame->helpWindow()->hide();
    }
    ASSERT_TRUE(Activate(frame.get()));
    QTest::keyClick(frame.get(), Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
    QTest::keyClick(frame.get(), Qt::Key_Escape);
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->helpWindow()->isVisible());
}

// F1 opens the help from every window of the program, Shift+F1 the help
// mode: the unit overview, the channel overview and a card dialog, which is
// modal and leaves the help window usable (its Close takes a click).
TEST_F(FrameProjectDataTest, F1AndShiftF1WorkFromEveryWindow) {
    ShowTheUnitWindowWithHelpPages();
    QWidget* unitWindow = frame->unitWindow();
    QWidget* overview = frame->channelOverview();
    ASSERT_TRUE(unitWindow->isVisible() && overview->isVisible());
    ScriptedMessageBoxes boxes;
    const auto keysGiveHelp = [&](QWidget* window) {
        const auto focused = [window] {
            QWidget* focus = QApplication::focusWidget();
            return focus && focus->window() == window ? focus : window;
        };
        QTest::keyClick(focused(), Qt::Key_F1);
        HelpWindow* help = frame->helpWindow();
        ASSERT_TRUE(help && help->isVisible());
        EXPECT_EQ(help->browser()->source().fileName(), QStringLiteral("index.html"));
        QTest::mouseClick(help->findChild<QPushButton*>(QStringLiteral("helpClose")), Qt::LeftButton);
        ASSERT_FALSE(help->isVisible()) << "the help window takes no click";
        QTest::keyClick(focused(), Qt::Key_F1, Qt::ShiftModifier);
        ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_TRUE(QTest::qWaitFor([help] { return help->isVisible(); }));
        EXPECT_EQ(help->browser()->source().fileName(), QStringLiteral("index.html"));
        EXPECT_TRUE(window->isVisible());
        help->hide();
    };
    for (QWidget* window : {unitWindow, overview}) {
        SCOPED_TRACE(window->objectName().toStdString());
        ASSERT_TRUE(Activate(window));
        keysGiveHelp(window);
    }
    ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog163"), [&](QDialog* d) {
        ASSERT_TRUE(Activate(d));
        keysGiveHelp(d);
        d->reject();
    });
    QTest::mouseClick(frame->unitWindow()->RowControls(0).details, Qt::LeftButton);
    modals.Verify();
}

// In help mode a key gives no command either: it opens the page that a click
// on what it acts on opens. Ctrl+N in the main window opens the page on the
// menus and makes no new project; Alt+C in the unit overview (its Close) and
// Return in a card dialog open the contents and close nothing. Shift+F1 again
// keeps the mode.
TEST_F(FrameProjectDataTest, KeysInHelpModeOpenTheirPageAndRunNothing) {
    ShowTheUnitWindowWithHelpPages();
    QWidget* unitWindow = frame->unitWindow();
    int newProjects = 0;
    QObject::connect(frame->action(cmd::FileNew), &QAction::triggered, frame.get(), [&] { ++newProjects; });
    ScriptedMessageBoxes boxes;
    ModalDialogs modals; // no dialog of a command
    const auto keyInHelpMode = [&](QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
        ASSERT_TRUE(Activate(window));
        QTest::keyClick(window, Qt::Key_F1, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_F1, Qt::ShiftModifier);
        ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key(key), modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->helpWindow() && frame->helpWindow()->isVisible(); }));
        EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    };
    const auto page = [&] {
        HelpWindow* help = frame->helpWindow();
        return help ? help->browser()->source().fileName() : QString();
    };
    const auto hideHelp = [&] {
        if (frame->helpWindow()) frame->helpWindow()->hide();
    };

    keyInHelpMode(frame.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(page(), QStringLiteral("menus.html"));
    EXPECT_EQ(newProjects, 0);
    hideHelp();

    keyInHelpMode(unitWindow, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(page(), QStringLiteral("index.html"));
    EXPECT_TRUE(unitWindow->isVisible());
    hideHelp();

    modals.Expect(QStringLiteral("dialog163"), [&](QDialog* d) {
        keyInHelpMode(d, Qt::Key_Return, Qt::NoModifier);
        EXPECT_EQ(page(), QStringLiteral("index.html"));
        EXPECT_TRUE(d->isVisible());
        hideHelp();
        d->reject();
    });
    QTest::mouseClick(frame->unitWindow()->RowControls(0).details, Qt::LeftButton);
    modals.Verify();
}

// Shift+F6 goes from window to window backwards: from the frame to the last
// tool window open, and from each to the one before it.
TEST_F(FrameProjectDataTest, ShiftF6MovesToThePreviousWindow) {
    frame->show();
    frame->ShowUnitWindow(0);
    QWidget* unitWindow = frame->unitWindow();
    QWidget* overview = frame->channelOverview();
    ASSERT_TRUE(unitWindow->isVisible() && overview->isVisible());
    ASSERT_TRUE(Activate(frame.get()));
    for (QWidget* next : {overview, unitWindow, static_cast<QWidget*>(frame.get()), overview}) {
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_F6, Qt::ShiftModifier);
        EXPECT_TRUE(QTest::qWaitFor([next] { return QApplication::activeWindow() == next; }, 2000))
            << next->objectName().toStdString();
    }
    EXPECT_EQ(traceEnabled, 0) << "Shift+F6 is not F6";
}

} // namespace
