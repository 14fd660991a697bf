/*
 * Puts off loading two standard icons until they are needed. For the toolbar extension buttons the
 * style returns an icon whose engine only remembers the request. The first paint, pixmap or size
 * query makes the engine ask the base style for the real icon, which it keeps and forwards to from
 * then on. Requests for other icons go straight to the base class.
 */
#include "app/start_style.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>
#include <memory>
#include <optional>

namespace app {
namespace {

// An icon that asks the style for the real one when it is first needed.
class DeferredIconEngine : public QIconEngine {
public:
    // Of the option only the direction chooses the picture; it is kept.
    DeferredIconEngine(QStyle* style, QStyle::StandardPixmap pixmap, const QStyleOption* option,
                       const QWidget* widget)
        : style_(style), pixmap_(pixmap), widget_(const_cast<QWidget*>(widget)) {
        // The caller's option may be gone by the time the icon is loaded, so a copy is kept
        // instead of the pointer.
        if (option) {
            option_.emplace();
            option_->direction = option->direction;
        }
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // Answered without calling icon(), which would trigger the very load being put off.
    bool isNull() override { return false; }
    // A copy made after loading shares the loaded icon; one made earlier loads its own on first
    // use.
    QIconEngine* clone() const override {
        auto* copy = new DeferredIconEngine(style_, pixmap_, nullptr, widget_);
        copy->option_ = option_;
        copy->icon_ = icon_;
        return copy;
    }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }

private:
    // The result is kept even when the style has been deleted and the icon is empty, so the lookup
    // runs once.
    const QIcon& icon() {
        if (!icon_)
            icon_ = std::make_shared<QIcon>(
                style_ ? style_->standardIcon(pixmap_, option_ ? &*option_ : nullptr, widget_) : QIcon());
        return *icon_;
    }

    // The icon can outlive the style and the widget; these pointers become null when either is
    // deleted.
    QPointer<QStyle> style_;
    QStyle::StandardPixmap pixmap_;
    QPointer<QWidget> widget_; // only read
    std::optional<QStyleOption> option_;
    std::shared_ptr<QIcon> icon_;
};

} // namespace

StartStyle::StartStyle() = default;

QIcon StartStyle::standardIcon(StandardPixmap pixmap, const QStyleOption* option,
                               const QWidget* widget) const {
    if (pixmap == SP_ToolBarHorizontalExtensionButton || pixmap == SP_ToolBarVerticalExtensionButton)
        return QIcon(new DeferredIconEngine(baseStyle(), pixmap, option, widget));
    return QProxyStyle::standardIcon(pixmap, option, widget);
}

} // namespace app
