#pragma once
// The bundled HTML help in a window of the program's own, so that it works on
// any machine the program runs on, with or without a desktop browser.
#include <QPointer>
#include <QRect>
#include <QWidget>

class QTextBrowser;
class QToolButton;
class QWindow;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the page (an HTML file); false when it cannot be read.
    bool ShowPage(const QString& path);
    // Shows the window above `owner`, and puts it back there whenever the
    // owner or a window it was opened over comes forward, whatever brings it
    // forward. When the owner goes while the help is shown, the help passes
    // to the window beneath it, the frame (the help's parent) at the last, in
    // the place it had.
    void ShowOver(QWidget* owner);
    QWidget* owner() const { return owner_; }
    QTextBrowser* browser() const { return browser_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTitle();
    void follow(QWidget* owner);
    void unfollow();
    void attachTo(QWidget* owner);
    void passOn();
    QWidget* windowBeneath(QWidget* gone) const;
    bool stackingKnown() const;
    void keepAbove();

    QTextBrowser* browser_;
    QToolButton* back_;
    QToolButton* forward_;
    QPointer<QWidget> owner_;
    QPointer<QWindow> ownerWindow_;
    QRect place_; // where the help comes back as a new window, until the window manager has placed it
    static constexpr int kRaisesInARow = 3;
    int raisesInARow_ = 0; // the help sent up and not yet seen above its owner
};
