#include "app/help_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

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
}

bool HelpWindow::ShowPage(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) return false;
    browser_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()), QTextDocument::HtmlResource);
    return true;
}

void HelpWindow::ShowOver(QWidget* owner) {
    owner->winId();
    QWindow* ownerWindow = owner->windowHandle();
    if (windowHandle() && windowHandle()->transientParent() != ownerWindow) {
        // A window manager learns the owner when the window is mapped, and
        // may lose a window unmapped and mapped again at once: the help
        // comes back as a new window, its pages and place kept.
        const QPoint at = pos();
        hide();
        destroy();
        move(at);
    }
    winId();
    windowHandle()->setTransientParent(ownerWindow);
    show();
    raise();
    activateWindow();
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
