// Draws the frame's pictures into the raw pixel files the frame reads at
// start (see app/frame_icons.h):
//   render_frame_icons RESOURCES_DIR
// reads RESOURCES_DIR/icons/trimvo.png and writes icons/toolbar.rgba and
// icons/window.rgba beside it.
#include "app/frame_icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

namespace {
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_frame_icons RESOURCES_DIR\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString icons = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/icons/");
    const QImage window(icons + QStringLiteral("trimvo.png"));
    if (window.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(icons + QStringLiteral("trimvo.png")));
        return 1;
    }
    const bool ok = write(icons + QStringLiteral("toolbar.rgba"), frame_icons::DrawToolbarStrip()) &&
                    write(icons + QStringLiteral("window.rgba"), frame_icons::WindowIconBytes(window));
    return ok ? 0 : 1;
}
