// The minimal Qt Widgets program startup_bench measures the program against:
// an application and one window with one line of text ("Hello world!", as the
// smallest Qt Widgets program there is shows it), placed and shown as the
// program places its frame (the screen less 80 pixels of height, maximised),
// with the same marks. Without a window manager the window keeps that size,
// and its backing store is the same as the frame's. With --empty the window
// shows no text, so that the font system is never started.
#include "startup_probe.h"

#include <QLabel>
#include <QScreen>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    startup_probe::Mark("main");
    QApplication application(argc, argv);
    startup_probe::Mark("application");
    const bool empty = argc > 1 && std::strcmp(argv[1], "--empty") == 0;
    std::unique_ptr<QWidget> window(empty ? new QWidget : new QLabel(QStringLiteral("Hello world!")));
    window->setWindowTitle(QStringLiteral("minimal"));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->setGeometry(area.x(), area.y(), area.width(), area.height() - 80);
    }
    startup_probe::Mark("frame");
    startup_probe::FirstShowWatch watch({});
    window->showMaximized();
    return application.exec();
}
