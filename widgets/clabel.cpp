/*
 * Draws a label over its own background fill and, once SetNotify has turned clicks on, opens its
 * text as a link on a left click. The text colour goes through the palette, while the background
 * lives only in background_ and is filled in paintEvent. LinkTarget decides which texts may be
 * opened.
 */
#include "widgets/clabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

CLabel::CLabel(QWidget* parent) : CLabel(QString(), parent) {}

CLabel::CLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    textColor_ = palette().color(QPalette::WindowText);
    background_ = palette().color(QPalette::Button);
}

void CLabel::SetTextColor(const QColor& color) {
    textColor_ = color;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
    repaint();
}

void CLabel::SetBackgroundColor(const QColor& color) {
    background_ = color;
}

void CLabel::SetBold(bool bold) {
    QFont f = font();
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    setFont(f);
    update();
}

void CLabel::SetUnderline(bool underline) {
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
    update();
}

void CLabel::SetText(const QString& text) {
    setText(text);
}

void CLabel::SetNotify(bool notify) {
    notify_ = notify;
    setCursor(notify ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QUrl CLabel::LinkTarget(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return {};
    const QString scheme = url.scheme().toLower();
    // "report.pdf" parses as a valid relative URL but has no scheme, so it gives an empty URL.
    if ((scheme == "http" || scheme == "https") && !url.host().isEmpty()) return url;
    if (scheme == "mailto" && !url.path().isEmpty()) return url;
    return {};
}

void CLabel::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before QLabel starts its own, since a widget can have
        // only one active painter at a time. Filling first keeps the text on top.
        QPainter painter(this);
        painter.fillRect(rect(), background_);
    }
    QLabel::paintEvent(event);
}

void CLabel::mousePressEvent(QMouseEvent* event) {
    if (notify_ && event->button() == Qt::LeftButton) {
        // Never hand other texts to the desktop: a label may show a file name.
        const QUrl target = LinkTarget(text());
        if (target.isValid()) QDesktopServices::openUrl(target);
    }
    QLabel::mousePressEvent(event);
}
