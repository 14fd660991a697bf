// The README's menu paths are those of the real menus: Menu › "Item" (and a
// further › "Item" of a submenu), and the menu bar's "Item".
#include "app/main_frame.h"
#include "project/project_state.h"
#include "tests/support/gui_app.h"
#include "tools/headend-sim/description.h"
#include "tools/headend-sim/device.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Menu texts mark their shortcut letter with '&', which the README does not write: "&File" becomes
// "File". The text is taken by value, so the action keeps its own.
QString Plain(QString text) {
    return text.remove(u'&');
}

// Finds the first action that opens a menu and has exactly this title, case included. It serves
// the menu bar and, for a longer path, a menu's own actions. Null means no such menu, so callers
// assert before using the result.
QMenu* SubMenu(const QList<QAction*>& actions, const QString& title) {
    for (QAction* a : actions)
        if (a->menu() && Plain(a->text()) == title) return a->menu();
    return nullptr;
}

// An entry that opens a submenu counts as an item too; separators are passed over even if they
// carry a text.
bool HasItem(const QList<QAction*>& actions, const QString& text) {
    for (QAction* a : actions)
        if (!a->isSeparator() && Plain(a->text()) == text) return true;
    return false;
}

TEST(ReadmeMenuPaths, EveryPathIsInTheMenus) {
    testing_support::GuiApp();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    std::strcpy(project::interfaceName, "COM1");
    CMainFrame::Options options;
    options.programOwnDirectory = dir.path();
    auto frame = std::make_unique<CMainFrame>(options);
    const QList<QAction*> bar = frame->menuBar()->actions();

    QFile readme(QStringLiteral(TRIMVO_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // Folding every run of white space into one blank lets a path match even where the README
    // breaks the line inside it.
    const QString text = QString::fromUtf8(readme.readAll()).simplified();

    int paths = 0;
    // Group 1 is the menu, either "?" or a capitalised word, group 2 the item and group 3 the
    // optional item of a submenu. File › "A" › "B" gives File, A and B; without the last part
    // group 3 is empty.
    static const QRegularExpression kPath(
        QStringLiteral("(\\?|[A-Z][a-z]+) › \"([^\"]+)\"(?: › \"([^\"]+)\")?"));
    for (auto m = kPath.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        ++paths;
        QMenu* menu = SubMenu(bar, match.captured(1));
        ASSERT_NE(menu, nullptr) << "no menu " << match.captured(0).toStdString();
        // Two parts: the item stands directly in the menu. With three, the second part has to be a
        // submenu and the third is looked up inside it.
        if (match.captured(3).isEmpty()) {
            EXPECT_TRUE(HasItem(menu->actions(), match.captured(2))) << match.captured(0).toStdString();
        } else {
            QMenu* sub = SubMenu(menu->actions(), match.captured(2));
            ASSERT_NE(sub, nullptr) << "no submenu " << match.captured(0).toStdString();
            EXPECT_TRUE(HasItem(sub->actions(), match.captured(3))) << match.captured(0).toStdString();
        }
    }
    static const QRegularExpression kBarItem(QStringLiteral("menu bar's \"([^\"]+)\""));
    for (auto m = kBarItem.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        ++paths;
        // These items are looked up among the bar's own actions, not inside a menu.
        EXPECT_TRUE(HasItem(bar, match.captured(1))) << match.captured(0).toStdString();
    }
    // If the README's wording changed so that neither pattern matched, both loops would run zero
    // times and the test would pass without checking anything. The lower bound prevents that.
    EXPECT_GE(paths, 10) << "the README names its menu paths in these two forms";
    // The frame is destroyed before the project is reset, so no window is left showing the record
    // while it changes.
    frame.reset();
    project::ResetProject();
}

// The demo paragraph's units and slots are those of the demo head-end: unit N
// is the description's N-th base unit (the demo project's order), at the bus
// address the paragraph gives, and every slot named holds a card.
TEST(ReadmeMenuPaths, DemoUnitsAndSlotsAreThoseOfTheDemoHeadEnd) {
    QString error;
    const auto demo = headend_sim::LoadDescription(
        QStringLiteral(TRIMVO_SOURCE_DIR "/tools/headend-sim/sample-headend.txt"), &error);
    ASSERT_TRUE(demo) << error.toStdString();
    // The pointers refer to devices owned by the description, which lives to the end of the test.
    std::vector<const headend_sim::BaseUnit*> units;
    // Devices of other kinds are skipped, so a position in the list counts base units only, as the
    // README's numbering does.
    for (const auto& device : demo->devices)
        if (auto* unit = dynamic_cast<const headend_sim::BaseUnit*>(device.get())) units.push_back(unit);

    QFile readme(QStringLiteral(TRIMVO_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll()).simplified();
    // The count is spelled out by using it as an index: 3 picks "three". Above sixteen the list
    // has no entry and the digits are used, so 17 is expected as "17".
    EXPECT_TRUE(text.contains(
        QStringLiteral("The demo head-end has %1 base units")
            .arg(QStringList{"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                             "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen"}
                     .value(int(units.size()), QString::number(units.size())))))
        << "the demo paragraph counts the units";

    // "unit N (bus address A)" and the slots named up to the next ';'.
    static const QRegularExpression kUnit(QStringLiteral("unit (\\d+) \\(bus address (\\d+)\\)([^;]*)"));
    // Takes one slot or a pair: "slot 3" fills only the first group, "slots 2 and 5" both. The
    // unit pattern above swallows all text up to the next ';', so the README needs a ';' before it
    // names another unit.
    static const QRegularExpression kSlots(QStringLiteral("slots? (\\d+)(?: and (\\d+))?"));
    int named = 0;
    for (auto m = kUnit.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        const int n = match.captured(1).toInt();
        // Both bounds are asserted before the number is used as an index, since unit 1 is
        // units[0]. A number too large for an int converts to 0 and stops here.
        ASSERT_GE(n, 1);
        ASSERT_LE(n, int(units.size())) << match.captured(0).toStdString();
        const headend_sim::BaseUnit& unit = *units[size_t(n - 1)];
        EXPECT_EQ(unit.address, match.captured(2).toInt()) << match.captured(0).toStdString();
        for (auto s = kSlots.globalMatch(match.captured(3)); s.hasNext();) {
            const auto slots = s.next();
            for (int k = 1; k <= 2; ++k) {
                // With a single slot the second group is empty; converting it would give slot 0
                // and fail the range check.
                if (slots.captured(k).isEmpty()) continue;
                const int slot = slots.captured(k).toInt();
                ASSERT_TRUE(slot >= 1 && slot <= unit.SlotCount()) << match.captured(0).toStdString();
                // Slots count from 1 and cards from 0, so slot 2 is cards[1]. Type 0 stands for a
                // slot without a card.
                EXPECT_NE(unit.cards[size_t(slot - 1)].type, 0) << "unit " << n << " slot " << slot;
            }
        }
        ++named;
    }
    // Guards against a pass with nothing compared. Mentions are counted, so a unit named twice
    // counts twice.
    EXPECT_GE(named, 10) << "the demo paragraph names units as \"unit N (bus address A)\"";
}

} // namespace
