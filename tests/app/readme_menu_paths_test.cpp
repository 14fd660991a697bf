// The README's menu paths are those of the real menus: Menu › "Item" (and a
// further › "Item" of a submenu), and the menu bar's "Item".
#include "app/main_frame.h"
#include "project/project_state.h"
#include "tests/support/gui_app.h"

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

QString Plain(QString text) {
    return text.remove(u'&');
}

QMenu* SubMenu(const QList<QAction*>& actions, const QString& title) {
    for (QAction* a : actions)
        if (a->menu() && Plain(a->text()) == title) return a->menu();
    return nullptr;
}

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
    const QString text = QString::fromUtf8(readme.readAll()).simplified();

    int paths = 0;
    static const QRegularExpression kPath(
        QStringLiteral("(\\?|[A-Z][a-z]+) › \"([^\"]+)\"(?: › \"([^\"]+)\")?"));
    for (auto m = kPath.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        ++paths;
        QMenu* menu = SubMenu(bar, match.captured(1));
        ASSERT_NE(menu, nullptr) << "no menu " << match.captured(0).toStdString();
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
        EXPECT_TRUE(HasItem(bar, match.captured(1))) << match.captured(0).toStdString();
    }
    EXPECT_GE(paths, 10) << "the README names its menu paths in these two forms";
    frame.reset();
    project::ResetProject();
}

} // namespace
