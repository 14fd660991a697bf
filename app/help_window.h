#pragma once
// The bundled HTML help in a window of the program's own, so that it works on
// any machine the program runs on, with or without a desktop browser.
#include <QWidget>

class QTextBrowser;
class QToolButton;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the page (an HTML file); false when it cannot be read.
    bool ShowPage(const QString& path);
    // Shows the window above `owner`, which a window manager keeps it over.
    void ShowOver(QWidget* owner);
    QTextBrowser* browser() const { return browser_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateTitle();

    QTextBrowser* browser_;
    QToolButton* back_;
    QToolButton* forward_;
};
