// The help window belongs to the window it was asked from and, when that
// window goes, to the window beneath it: under openbox it always lies above
// its owner, keeps its page, history and place, and its buttons answer.
// Runs on an X server under openbox (tests/scripts/window_manager_test.sh).
#include "app/help_window.h"
#include "platform/messagebox.h"
#include "tests/app/window_manager_fixture.h"
#include "tests/support/modal_dialogs.h"
#include "unit/q_system_dlg.h"
#include "widgets/messagebox_qt.h"

#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBrowser>
#include <cstring>

using namespace project;

namespace {

using frame_test::ToolWindowStackingTest;

// A unit with a D-Twin 70 in slot 1.
struct HelpOwner : ToolWindowStackingTest {
    void SetUp() override {
        ToolWindowStackingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteHelpPages();
        Header().unitCount = 1;
        Unit(0).unitType = kUnitTypeQ8;
        Card(0, 0).cardType = 0x70;
        frame = StartWithProject({}, QStringLiteral("Help.w16"));
        ASSERT_TRUE(frame->unitWindow());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Managed(frame.get()) && Managed(frame->unitWindow()); }, 10000));
    }
    void TearDown() override {
        frame.reset();
        ToolWindowStackingTest::TearDown();
    }

    // F1 in `window`: the help shows, owned by `owner` as the window manager has it.
    HelpWindow* AskHelp(QWidget* window, QWidget* owner) {
        QTest::keyClick(window, Qt::Key_F1);
        HelpWindow* help = frame->helpWindow();
        EXPECT_TRUE(help);
        if (help) {
            EXPECT_TRUE(OwnedBy(help, owner));
            // The help's own activation done first: it would take a click's focus away.
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == help; }, 10000));
        }
        return help;
    }
    // The help shown, managed and transient for `owner`.
    testing::AssertionResult OwnedBy(HelpWindow* help, QWidget* owner) {
        if (QTest::qWaitFor(
                [&] { return help->isVisible() && Managed(help) && x->TransientFor(Id(help)) == Id(owner); },
                10000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "shown " << help->isVisible() << ", managed " << Managed(help) << ", owned by "
               << (help->owner() ? help->owner()->objectName().toStdString() : "none") << ", transient for "
               << x->TransientFor(Id(help)) << " not " << Id(owner);
    }
    // The window where the window manager, done with all it was sent, and
    // the program both have it: a new window is placed when it is managed,
    // and the program may move it again on the word of where it was put.
    bool Placed(QWidget* window) {
        return Managed(window) && x->WaitForWindowManager(10000) && Settled(window) &&
               x->WaitForWindowManager(10000) && Settled(window);
    }
    // A click into `window` where it does nothing, waited for until the
    // program has it: by then the window manager has done what it does on a
    // click.
    void ClickInto(QWidget* window) {
        ASSERT_TRUE(Settled(window));
        const std::optional<QPoint> at = FreePoint(window, frame->view());
        ASSERT_TRUE(at) << "the window is covered";
        struct Released : QObject {
            QWidget* window;
            bool seen = false;
            explicit Released(QWidget* w) : window(w) {}
            bool eventFilter(QObject* to, QEvent* event) override {
                auto* widget = qobject_cast<QWidget*>(to);
                seen = seen ||
                       (event->type() == QEvent::MouseButtonRelease && widget && widget->window() == window);
                return false;
            }
        } released(window);
        qApp->installEventFilter(&released);
        x->Click(*at);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return released.seen && QApplication::activeWindow() == window; }, 10000))
            << "released " << released.seen << ", active "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                             : "none")
            << ", clicked at " << at->x() << "," << at->y() << ", now over "
            << (QApplication::widgetAt(*at)
                    ? QApplication::widgetAt(*at)->window()->objectName().toStdString()
                    : "nothing");
    }
    // The ways a person brings a window forward.
    enum class Way {
        Click,          // a click into it
        TitleBar,       // a click on the title bar the window manager draws
        Activate,       // the window manager's activation (a task bar, a pager,
                        // a keyboard window switch), from the help
        ActivateActive, // the same, the window active already
    };
    // `window` brought forward `way`; waited for until the program has
    // `active` active (a window with a modal dialog hands its activation on
    // to it).
    void Bring(HelpWindow* help, Way way, QWidget* window, QWidget* active) {
        // Both where the program has them, so that a click lands where it is aimed.
        ASSERT_TRUE(Placed(help) && Settled(window));
        if (way == Way::Click) return ClickInto(window);
        if (way == Way::Activate) {
            x->Activate(Id(help));
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == help; }, 10000));
        }
        if (way == Way::TitleBar) {
            // The frame is known to the program once it has had the word
            // of the window's reparenting.
            std::optional<QPoint> at;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (at = FreeTitleBarPoint(window)).has_value(); }, 10000))
                << "the title bar is covered";
            x->Click(*at);
        } else {
            x->Activate(Id(window));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == active; }, 10000));
    }
    // A point of the title bar the window manager draws over `window`, clear
    // of its buttons and not under another window of the program.
    std::optional<QPoint> FreeTitleBarPoint(QWidget* window) {
        const QRect inside = window->geometry(), framed = window->frameGeometry();
        if (inside.top() - framed.top() < 8) return std::nullopt;
        QWidgetList above = QApplication::topLevelWidgets();
        above.removeIf([&](QWidget* w) { return !w->isVisible() || !Above(w, window); });
        for (int across = framed.left() + 30; across < framed.right() - 100; across += 20) {
            const QPoint at(across, (framed.top() + inside.top()) / 2);
            if (std::none_of(above.begin(), above.end(),
                             [&](QWidget* w) { return w->frameGeometry().contains(at); }))
                return at;
        }
        return std::nullopt;
    }
    // Once the window manager has done what it does, the help lies above `window`.
    void ExpectAbove(HelpWindow* help, QWidget* window, const char* what) {
        ASSERT_TRUE(x->WaitForWindowManager(10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Above(help, window); }, 3000))
            << "the help lies beneath " << what;
    }
    // Details of slot 1, `inside` run in the card dialog, which is then left with Escape.
    void InCardDialog(const std::function<void(QDialog*)>& inside) {
        testing_support::ModalDialogs script;
        modals = &script;
        const auto gone = qScopeGuard([this] { modals = nullptr; });
        script.Expect(QStringLiteral("dialog163"), [&](QDialog* d) {
            const auto leave = qScopeGuard([d] {
                if (d->isVisible()) QTest::keyClick(d, Qt::Key_Escape);
            });
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return Managed(d) && QApplication::activeWindow() == d; }, 10000));
            ASSERT_TRUE(Settled(d));
            inside(d);
        });
        ASSERT_TRUE(Settled(frame->unitWindow()));
        ClickOn(frame->unitWindow()->RowControls(0).details);
        ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done(); }, 20000));
        script.Verify();
    }

    // The command chosen from its menu with two clicks.
    void Choose(int command) {
        QAction* item = frame->action(command);
        QMenuBar* bar = frame->menuBar();
        for (QAction* top : bar->actions()) {
            QMenu* menu = top->menu();
            if (!menu || !menu->actions().contains(item)) continue;
            ASSERT_TRUE(Settled(frame.get()));
            x->Click(bar->mapToGlobal(bar->actionGeometry(top).center()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 10000));
            x->Click(menu->mapToGlobal(menu->actionGeometry(item).center()));
            return;
        }
        FAIL() << "no menu holds command " << command;
    }
    // The help moved by the user to lie over the right half of `window`,
    // which stays open to clicks beside it.
    void Beside(HelpWindow* help, QWidget* window) {
        const QRect w = window->geometry();
        help->move(w.center().x(), w.top() + w.height() / 3);
        ASSERT_TRUE(Settled(help));
    }
    std::unique_ptr<CMainFrame> frame;
    testing_support::ModalDialogs* modals = nullptr; // while a card dialog is open
};

// F1 in the card dialog, the second page opened, Escape on the dialog: the
// help passes to the window the dialog was opened over with its page and
// history, and stays above it and the main window whatever brings them
// forward: a click into them, or the window manager's activation.
TEST_F(HelpOwner, PassesToTheWindowBeneathWhenItsDialogGoes) {
    HelpWindow* help = nullptr;
    QPointer<QWidget> beneath;
    InCardDialog([&](QDialog* d) {
        help = AskHelp(d, d);
        ASSERT_TRUE(help);
        help->browser()->setSource(QUrl(QStringLiteral("menus.html")));
        ASSERT_TRUE(help->browser()->isBackwardAvailable());
        // Opened from the unit overview, the dialog lies over it.
        beneath = frame->unitWindow();
    });
    ASSERT_TRUE(help && beneath);
    EXPECT_TRUE(OwnedBy(help, beneath)) << "the help did not pass to the unit overview";
    EXPECT_TRUE(help->browser()->source().toString().endsWith(QLatin1String("menus.html")));
    EXPECT_TRUE(help->browser()->isBackwardAvailable()) << "the history was lost";
    // The window beneath first, as a person turns back to it.
    const struct {
        const char* what;
        Way way;
        QWidget* window;
    } rows[] = {
        {"a click into the window beneath", Way::Click, beneath},
        {"its title bar clicked", Way::TitleBar, beneath},
        {"it activated again", Way::ActivateActive, beneath},
        {"it activated", Way::Activate, beneath},
        {"a click into the main window", Way::Click, frame.get()},
        {"the main window activated", Way::Activate, frame.get()},
        {"the main window activated again", Way::ActivateActive, frame.get()},
        {"the main window's title bar clicked", Way::TitleBar, frame.get()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(Bring(help, row.way, row.window, row.window));
        ExpectAbove(help, row.window, row.what);
    }
}

// F1 in the unit overview: the help is that window's and lies above it after
// a click into it. Owner after owner, the help keeps its place to the pixel:
// where the window manager first put it, and partly off the screen, where a
// window manager puts a new window only when it is told to.
TEST_F(HelpOwner, BelongsToTheOverviewItWasAskedFromAndKeepsItsPlace) {
    Q_SystemDlg* overview = frame->unitWindow();
    HelpWindow* help = AskHelp(overview, overview);
    ASSERT_TRUE(help);
    ClickInto(overview);
    ExpectAbove(help, overview, "the unit overview");

    QPoint place;
    const auto keptPlace = [&] {
        // The help passed on is a new window, which the window manager may
        // place elsewhere and the program puts back: both through first.
        ASSERT_TRUE(Placed(help));
        EXPECT_EQ(x->Origin(Id(help)), place)
            << "the help moved to " << x->Origin(Id(help)).x() << "," << x->Origin(Id(help)).y() << " from "
            << place.x() << "," << place.y();
    };
    // Three owners a round: the card dialog, the window beneath it once it
    // has gone, and the main window.
    const auto ownerAfterOwner = [&](int rounds) {
        ASSERT_TRUE(Settled(help));
        place = x->Origin(Id(help));
        for (int round = 1; round <= rounds; ++round) {
            SCOPED_TRACE(round);
            QPointer<QWidget> beneath;
            InCardDialog([&](QDialog* d) {
                AskHelp(d, d);
                keptPlace();
                beneath = overview;
            });
            ASSERT_TRUE(beneath && OwnedBy(help, beneath));
            keptPlace();
            AskHelp(frame.get(), frame.get());
            keptPlace();
        }
    };
    {
        SCOPED_TRACE("where the window manager put it");
        ownerAfterOwner(3);
    }
    {
        SCOPED_TRACE("partly off the screen");
        const QRect screen = help->screen()->geometry();
        help->move(screen.right() - help->width() / 3, screen.bottom() - help->height() / 2);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Settled(help) && !screen.contains(help->geometry()); }, 10000))
            << "the window manager keeps the help on the screen";
        ownerAfterOwner(1);
    }
    // Owner after owner at a person's typing speed, before the window
    // manager has told the program of each new window's frame.
    for (int change = 1; change <= 6; ++change) {
        QTest::keyClick(change % 2 ? static_cast<QWidget*>(overview) : frame.get(), Qt::Key_F1);
        QTest::qWait(20);
    }
    ASSERT_TRUE(OwnedBy(help, frame.get()));
    keptPlace();
}

// Read card in the card dialog on the USB adapter, which is not there: F1 in the box that
// says so, Return. The help passes to the card dialog and stays usable: its
// link and its Close answer clicks.
TEST_F(HelpOwner, AskedFromABoxOverACardDialogStaysUsable) {
    std::strcpy(interfaceName, "USB");
    usbAdapterPresent = 0;
    const platform::MessageBoxHandler scripted = platform::SetMessageBoxHandler(nullptr);
    gui::InstallQtMessageBoxes(); // the box is a window of its own, as in the program
    const auto restore = qScopeGuard([&] { platform::SetMessageBoxHandler(scripted); });
    InCardDialog([&](QDialog* d) {
        HelpWindow* help = nullptr;
        modals->Expect(QString(), [&](QDialog* box) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return Managed(box); }, 10000));
            help = AskHelp(box, box);
            QTest::keyClick(box, Qt::Key_Return);
        });
        QPushButton* read = nullptr;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("&Read card")) read = b;
        ASSERT_TRUE(read);
        ASSERT_TRUE(Settled(d));
        ClickOn(read);
        ASSERT_TRUE(QTest::qWaitFor([&] { return modals->Done(); }, 20000));
        ASSERT_TRUE(help);
        ASSERT_TRUE(OwnedBy(help, d)) << "the help keeps the box as its owner";
        ASSERT_TRUE(Settled(help));
        // The link to the second page, then Close.
        QTextBrowser* browser = help->browser();
        const QTextCursor found = browser->document()->find(QStringLiteral("Menus"));
        ASSERT_FALSE(found.isNull());
        QTextCursor inLink(browser->document());
        inLink.setPosition(found.selectionStart() + 2);
        x->Click(browser->viewport()->mapToGlobal(browser->cursorRect(inLink).center()));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return browser->source().toString().endsWith(QLatin1String("menus.html")); }, 5000))
            << "the help's link does not answer";
        auto* close = help->findChild<QPushButton*>(QStringLiteral("helpClose"));
        ASSERT_TRUE(close);
        ClickOn(close);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !help->isVisible(); }, 5000))
            << "the help's Close does not answer";
        EXPECT_TRUE(d->isVisible()) << "the click went to the card dialog";
    });
}

// A modal dialog of the main window (or a box not yet answered) asked for
// help with F1, the help moved beside it, the dialog brought forward: the
// help stays above it and the main window. A window manager raises such a
// dialog together with the main window and its other windows, the modal
// ones on top (openbox).
TEST_F(HelpOwner, StaysAboveAModalDialogOfTheMainWindowWhateverBringsItForward) {
    const platform::MessageBoxHandler scripted = platform::SetMessageBoxHandler(nullptr);
    gui::InstallQtMessageBoxes(); // the box is a window of its own, as in the program
    const auto restore = qScopeGuard([&] { platform::SetMessageBoxHandler(scripted); });
    // F1 in `d`, the help beside it, `d` brought forward; then Escape in both.
    const auto askAndBring = [&](QDialog* d, const char* what) {
        const auto leave = qScopeGuard([d] {
            if (d->isVisible()) QTest::keyClick(d, Qt::Key_Escape);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return Managed(d); }, 10000));
        ASSERT_TRUE(Settled(d));
        HelpWindow* help = AskHelp(d, d);
        ASSERT_TRUE(help);
        ASSERT_NO_FATAL_FAILURE(Beside(help, d));
        const struct {
            const char* how;
            Way way;
            QWidget* window;
        } ways[] = {
            {"activated", Way::Activate, d},
            {"activated again", Way::ActivateActive, d},
            {"clicked", Way::Click, d},
            {"clicked again", Way::Click, d},
            {"its title bar clicked", Way::TitleBar, d},
            // The main window hands its activation on to its modal dialog.
            {"the main window activated", Way::Activate, frame.get()},
            {"the main window activated again", Way::ActivateActive, frame.get()},
        };
        for (const auto& way : ways) {
            SCOPED_TRACE(way.how);
            ASSERT_NO_FATAL_FAILURE(Bring(help, way.way, way.window, d));
            ExpectAbove(help, d, what);
            for (QWidget* w = d->parentWidget() ? d->parentWidget()->window() : nullptr; w;
                 w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
                ExpectAbove(help, w, w == frame.get() ? "the main window" : "the dialog's parent");
        }
        QTest::keyClick(help, Qt::Key_Escape); // out of the next dialog's way
    };
    const struct {
        const char* what;
        int command;
        QString dialog;
        std::function<void(QDialog*)> inside;
    } rows[] = {
        {"Select Interface", cmd::SelectInterface, QStringLiteral("dialog133"), nullptr},
        {"Project data", cmd::ProjectData, QStringLiteral("dialog153"), nullptr},
        {"\"Save current data?\"", cmd::FileNew, QString(), nullptr},
        // The inner dialog over the outer one; then the inner dialog asked
        // for help and closed: the help passes to the outer one.
        {"Favored plug-in cards after Extended functions", cmd::FavoredCards, QStringLiteral("dialog186"),
         [&](QDialog* outer) {
             ASSERT_TRUE(Settled(outer));
             auto* extended = outer->findChild<QPushButton*>(QStringLiteral("1397"));
             ASSERT_TRUE(extended);
             modals->Expect(QStringLiteral("dialog215"),
                            [&](QDialog* inner) { askAndBring(inner, "Extended functions"); });
             ClickOn(extended);
             ASSERT_TRUE(QTest::qWaitFor([&] { return modals->Done(); }, 20000));
             ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == outer; }, 10000));
             ASSERT_TRUE(Settled(outer));
             modals->Expect(QStringLiteral("dialog215"), [&](QDialog* inner) {
                 ASSERT_TRUE(QTest::qWaitFor([&] { return Managed(inner); }, 10000));
                 AskHelp(inner, inner);
                 QTest::keyClick(inner, Qt::Key_Escape);
             });
             ClickOn(extended);
             ASSERT_TRUE(QTest::qWaitFor([&] { return modals->Done(); }, 20000));
             ASSERT_TRUE(OwnedBy(frame->helpWindow(), outer));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        projectModified = 1; // File › New asks first
        testing_support::ModalDialogs script;
        modals = &script;
        const auto gone = qScopeGuard([this] { modals = nullptr; });
        script.Expect(row.dialog, [&](QDialog* d) {
            if (row.inside) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return Managed(d); }, 10000));
                row.inside(d);
            }
            askAndBring(d, row.what);
        });
        ASSERT_NO_FATAL_FAILURE(Choose(row.command));
        ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done(); }, 20000));
        script.Verify();
    }
    projectModified = 0;
}

} // namespace
