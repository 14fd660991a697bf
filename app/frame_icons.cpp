/*
 * Draws the toolbar pictures and turns them into raw pixel bytes, and reads such bytes back from
 * the resources as icons. On the drawing side, DrawToolbarStrip() joins the results of
 * DrawToolbarPicture() in enum order through bytesOf(); on the reading side, readRaw() checks the
 * length and ToolbarIcon() cuts one picture out of the strip. The two sides meet only in the pixel
 * format, the sizes and the picture order, so a change to one of these makes stored files unusable
 * until they are written again.
 */
#include "app/frame_icons.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cstring>

namespace frame_icons {
namespace {

// Used for both writing and reading. This format fixes the byte order in memory as R, G, B, A, so
// the files do not depend on the machine's endianness.
constexpr QImage::Format kStoredFormat = QImage::Format_RGBA8888_Premultiplied;
const QColor kInk(0x1f, 0x4e, 0x79);

QImage blankPicture() {
    QImage image(kToolbarIconSize, kToolbarIconSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without the fill, the parts left unpainted would hold
    // garbage.
    image.fill(Qt::transparent);
    return image;
}

// A small toolbar picture: the command's short sign on a plain button face.
QImage signPicture(const QString& sign, const QColor& colour = kInk) {
    QImage image = blankPicture();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(QColor(0xf2, 0xf2, 0xf2));
    // The half-pixel offsets centre the one-pixel pen on whole pixels, from 1 to 22, which keeps
    // the straight edges sharp under antialiasing.
    painter.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 3, 3);
    QFont font = painter.font();
    font.setBold(true);
    // Two characters, such as "CH" or "20", still fit at 11 pixels; longer signs get the smaller
    // size.
    font.setPixelSize(sign.size() > 2 ? 8 : 11);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, sign);
    return image;
}

// The pictures of New, Open and Save, drawn like the other buttons (the
// style's standard icons would look through the desktop's icon themes).
QImage filePicture(int picture) {
    QImage image = blankPicture();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kInk, 1));
    switch (picture) {
    case kNew: { // a sheet with its corner turned down
        QPainterPath sheet;
        sheet.moveTo(5.5, 2.5);
        sheet.lineTo(14.5, 2.5);
        sheet.lineTo(19.5, 7.5);
        sheet.lineTo(19.5, 21.5);
        sheet.lineTo(5.5, 21.5);
        sheet.closeSubpath();
        painter.setBrush(Qt::white);
        painter.drawPath(sheet);
        painter.drawPolyline(QPolygonF({QPointF(14.5, 2.5), QPointF(14.5, 7.5), QPointF(19.5, 7.5)}));
        break;
    }
    case kOpen: { // a folder with its flap open
        painter.setBrush(QColor(0xe8, 0xb9, 0x4a));
        painter.drawPolygon(QPolygonF({QPointF(2.5, 5.5), QPointF(8.5, 5.5), QPointF(10.5, 7.5),
                                       QPointF(19.5, 7.5), QPointF(19.5, 19.5), QPointF(2.5, 19.5)}));
        painter.setBrush(QColor(0xf6, 0xd7, 0x7e));
        painter.drawPolygon(
            QPolygonF({QPointF(5.5, 10.5), QPointF(22.5, 10.5), QPointF(19.5, 19.5), QPointF(2.5, 19.5)}));
        break;
    }
    case kSave: { // a diskette
        painter.setBrush(kInk);
        painter.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 1.5, 1.5);
        // Without an outline, the whole-number rectangles below fill exact pixels: x 7 and width
        // 10 cover columns 7 to 16.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(7, 4, 10, 6));
        painter.setBrush(QColor(0x9d, 0xc3, 0xe6));
        painter.drawRect(QRectF(7, 14, 10, 6));
        painter.setBrush(kInk);
        painter.drawRect(QRectF(13, 5, 2, 4));
        break;
    }
    }
    return image;
}

QByteArray bytesOf(const QImage& image) {
    const QImage stored = image.convertToFormat(kStoredFormat);
    QByteArray bytes;
    bytes.reserve(qsizetype(stored.width()) * stored.height() * 4);
    // Copied row by row, so the bytes are packed tightly whatever the image's line stride; a 24 x
    // 24 picture gives 2304 bytes.
    for (int y = 0; y < stored.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(stored.constScanLine(y)), qsizetype(stored.width()) * 4);
    return bytes;
}

// A raw file of the resources as an image of `width` pixels; null when its
// length does not fit.
QImage readRaw(const char* path, int width, int height) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // The raw data has no header, so the length is the only check. The toolbar strip of 29
    // pictures must have 24 * 696 * 4 = 66816 bytes, the window icon 64 * 64 * 4 = 16384.
    if (bytes.size() != qsizetype(width) * height * 4) return {};
    QImage image(width, height, kStoredFormat);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + qsizetype(y) * width * 4, std::size_t(width) * 4);
    return image;
}

const QImage& toolbarStrip() {
    // Read once, on the first call. A failed read is kept as well, so the toolbar icons then stay
    // null for the rest of the run.
    static const QImage strip =
        readRaw(kToolbarStripPath, kToolbarIconSize, kToolbarIconSize * kPictureCount);
    return strip;
}

} // namespace

QImage DrawToolbarPicture(int picture) {
    static const QColor kProgram(0xc0, 0x30, 0x30);
    static const QColor kRead(0x20, 0x80, 0x20);
    switch (picture) {
    case kNew:
    case kOpen:
    case kSave:
        return filePicture(picture);
    case kPrint:
        return signPicture(QStringLiteral("P"));
    case kRemote:
        return signPicture(QStringLiteral("M"));
    case kChannels:
        return signPicture(QStringLiteral("CH"));
    case kCardTypes:
        return signPicture(QStringLiteral("T?"));
    case kProgramUnit:
        return signPicture(QStringLiteral("P▼"), kProgram);
    case kReadUnit:
        return signPicture(QStringLiteral("R▲"), kRead);
    default:
        // The unit number comes from the distance to kUnit1: kUnit1 + 4 draws "5". Values outside
        // the enum's pictures give a null image.
        if (picture >= kUnit1 && picture < kPictureCount)
            return signPicture(QString::number(picture - kUnit1 + 1));
        return {};
    }
}

QByteArray DrawToolbarStrip() {
    QByteArray bytes;
    // The loop index becomes the position in the strip, on which ToolbarIcon() relies. Reordering
    // the enum therefore calls for a new strip file.
    for (int p = 0; p < kPictureCount; ++p)
        bytes += bytesOf(DrawToolbarPicture(p));
    return bytes;
}

QByteArray WindowIconBytes(const QImage& picture) {
    // The aspect ratio is ignored so that the result is exactly 64 x 64, the only size
    // WindowIcon() accepts; a picture that is not square is stretched.
    const QImage sized = picture.size() == QSize(kWindowIconSize, kWindowIconSize)
                             ? picture
                             : picture.scaled(kWindowIconSize, kWindowIconSize, Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation);
    return bytesOf(sized);
}

QIcon ToolbarIcon(int picture) {
    const QImage& strip = toolbarStrip();
    // The range check comes before the copy because QImage::copy() accepts areas outside the image
    // and would return a blank picture instead of a null icon.
    if (strip.isNull() || picture < 0 || picture >= kPictureCount) return {};
    return QIcon(
        QPixmap::fromImage(strip.copy(0, picture * kToolbarIconSize, kToolbarIconSize, kToolbarIconSize)));
}

QIcon WindowIcon() {
    // Read anew on each call, unlike the strip.
    const QImage image = readRaw(kWindowIconPath, kWindowIconSize, kWindowIconSize);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace frame_icons
