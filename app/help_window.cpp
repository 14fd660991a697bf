#include "app/help_window.h"

#include "app/window_stacking.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>

// A dialog window, for only such a window tells the window manager whose it is.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("helpWindow"));

    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("helpBack"));
    back_->setText(QStringLiteral("Back"));
    back_->setShortcut(QKeySequence::Back);
    back_->setEnabled(false);
    forward_ = new QToolButton(this);
    forward_->setObjectName(QStringLiteral("helpForward"));
    forward_->setText(QStringLiteral("Forward"));
    forward_->setShortcut(QKeySequence::Forward);
    forward_->setEnabled(false);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    browser_->setAccessibleName(QStringLiteral("Help page"));
    // Pages link to each other only; nothing is handed to another program.
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);

    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpWindow::updateTitle);

    // A window of its own has no dialog keys: Close and Escape are given it.
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("helpClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_);

    setWindowTitle(QStringLiteral("Help"));
    const QFontMetrics metrics = fontMetrics();
    resize(metrics.averageCharWidth() * 110, metrics.height() * 42);

    // A window manager raises a window on a click, an activation by a task
    // bar, a pager or a keyboard window switch, and may leave the help
    // beneath it (openbox puts a modal dialog above the windows it owns, and
    // tells the program nothing when the window raised is active already):
    // the stacking order says what happened.
    if (WindowStacking* stacking = WindowStacking::Instance())
        connect(stacking, &WindowStacking::changed, this, &HelpWindow::keepAbove);
}

bool HelpWindow::ShowPage(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) return false;
    browser_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()), QTextDocument::HtmlResource);
    return true;
}

void HelpWindow::ShowOver(QWidget* owner) {
    follow(owner);
    attachTo(owner);
    show();
    raise();
    activateWindow();
}

void HelpWindow::follow(QWidget* owner) {
    if (owner_ == owner) return;
    unfollow();
    owner_ = owner;
    raisesInARow_ = 0;
    owner->installEventFilter(this);
    owner->winId();
    ownerWindow_ = owner->windowHandle();
    ownerWindow_->installEventFilter(this);
    // A window deleted while shown sends no hide.
    connect(owner, &QObject::destroyed, this, &HelpWindow::passOn, Qt::QueuedConnection);
}

void HelpWindow::unfollow() {
    if (owner_) {
        owner_->removeEventFilter(this);
        owner_->disconnect(this);
    }
    if (ownerWindow_) ownerWindow_->removeEventFilter(this);
    owner_ = nullptr;
    ownerWindow_ = nullptr;
}

void HelpWindow::attachTo(QWidget* owner) {
    owner->winId();
    QWindow* ownerWindow = owner->windowHandle();
    if (isVisible() && windowHandle() && windowHandle()->transientParent() != ownerWindow) {
        // A window manager learns the owner when the window is mapped, and
        // may lose a window unmapped and mapped again at once: the help
        // comes back as a new window, its pages kept, its inside where it
        // was (a place given with the frame would move it by the title bar).
        // A place not yet given back is still the help's.
        const QRect at = place_.isValid() ? place_ : geometry();
        const QMargins frame = windowHandle()->frameMargins();
        hide();
        destroy();
        setGeometry(at);
        // A window manager puts a new dialog wholly on the screen (openbox),
        // but lets a moved one lie partly off it: once placed, the help goes
        // back.
        place_ = screen()->availableGeometry().contains(at.marginsAdded(frame)) ? QRect() : at;
    }
    winId();
    windowHandle()->setTransientParent(ownerWindow);
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    // A window minimised hides spontaneously and takes its help with it.
    if (watched == owner_ && event->type() == QEvent::Hide && !event->spontaneous()) passOn();
    if (watched == ownerWindow_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress)) {
        // Where the window manager publishes no stacking order, the owner
        // coming forward by a click or a change of focus is all there is to
        // go by.
        if (isVisible() && !stackingKnown()) raise();
        // A person at work in the owner: the help may go up again.
        raisesInARow_ = 0;
    }
    return QWidget::eventFilter(watched, event);
}

bool HelpWindow::stackingKnown() const {
    WindowStacking* stacking = WindowStacking::Instance();
    return stacking && internalWinId() && !stacking->Order(internalWinId()).empty();
}

void HelpWindow::keepAbove() {
    if (!isVisible() || !owner_ || !internalWinId()) return;
    const std::vector<WId> order = WindowStacking::Instance()->Order(internalWinId());
    const auto place = [&](WId id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    const auto help = place(internalWinId());
    if (help == std::ssize(order)) return; // not managed yet
    // Above the owner and the windows it was opened over.
    for (QWidget* w = owner_; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        const auto at = place(w->internalWinId());
        if (w->internalWinId() && at > help && at < std::ssize(order)) {
            // A window manager may finish bringing a window forward after
            // the help went up; one that never lets it go up is not fought.
            if (raisesInARow_ < kRaisesInARow) {
                ++raisesInARow_;
                raise();
            }
            return;
        }
    }
    raisesInARow_ = 0;
}

QWidget* HelpWindow::windowBeneath(QWidget* gone) const {
    const auto usable = [&](QWidget* w) {
        return w && w != gone && w != this && w->isWindow() && w->isVisible() && !w->isMinimized();
    };
    // The dialog still modal, which alone takes input.
    if (QWidget* modal = QApplication::activeModalWidget(); usable(modal)) return modal;
    // The program's window the window manager stacks highest: the one a
    // person sees beneath the gone one, even when that had no parent.
    if (WindowStacking* stacking = WindowStacking::Instance()) {
        const std::vector<WId> order = stacking->Order(internalWinId());
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (auto id = order.rbegin(); id != order.rend(); ++id) {
            const auto it = std::find_if(windows.begin(), windows.end(),
                                         [&](QWidget* w) { return w->internalWinId() == *id; });
            if (it != windows.end() && usable(*it)) return *it;
        }
    }
    // The window the gone one was opened over, else the frame.
    if (gone && gone->parentWidget() && usable(gone->parentWidget()->window()))
        return gone->parentWidget()->window();
    return usable(parentWidget()) ? parentWidget() : nullptr;
}

void HelpWindow::passOn() {
    if (owner_ && owner_->isVisible()) return;
    QWidget* gone = owner_;
    unfollow();
    if (!isVisible()) return;
    if (QWidget* w = windowBeneath(gone)) {
        follow(w);
        attachTo(w);
        show();
        raise();
        return;
    }
    hide();
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::updateTitle() {
    const QString page = browser_->documentTitle();
    setWindowTitle(page.isEmpty() ? QStringLiteral("Help") : page);
}

void HelpWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager has placed the new window.
    if (!event->spontaneous() || !place_.isValid()) return;
    const QRect at = std::exchange(place_, QRect());
    if (geometry() != at) setGeometry(at);
}
