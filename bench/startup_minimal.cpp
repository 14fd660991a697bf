// The minimal Qt Widgets program startup_bench measures the program against:
// an application and one empty window placed and shown as the program places
// its frame (the screen less 80 pixels of height, maximised), with the same
// marks. Without a window manager the window keeps that size, and its
// backing store is the same as the frame's.
#include "startup_probe.h"

#include <QScreen>

int main(int argc, char** argv) {
    startup_probe::Mark("main");
    QApplication application(argc, argv);
    startup_probe::Mark("application");
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window.setGeometry(area.x(), area.y(), area.width(), area.height() - 80);
    }
    startup_probe::Mark("frame");
    startup_probe::FirstShowWatch watch({});
    window.showMaximized();
    return application.exec();
}
