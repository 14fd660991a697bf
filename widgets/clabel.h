#pragma once
// A static text with its own colours and font, for status and value displays.
// A label made a link (SetNotify) opens its text when clicked, but only web
// and mail addresses.
#include <QColor>
#include <QLabel>

class CLabel : public QLabel {
    Q_OBJECT
public:
    explicit CLabel(QWidget* parent = nullptr);
    explicit CLabel(const QString& text, QWidget* parent = nullptr);

    void SetTextColor(const QColor& color);       // redraws at once
    void SetBackgroundColor(const QColor& color); // shown at the next repaint
    void SetBold(bool bold);
    void SetUnderline(bool underline);
    void SetText(const QString& text);
    // Clicks act only on labels that ask for them.
    void SetNotify(bool notify);

    QColor TextColor() const { return textColor_; }
    QColor BackgroundColor() const { return background_; }

    // The address a click opens, or an empty URL when the text is none of
    // http, https or mailto.
    static QUrl LinkTarget(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor textColor_;
    QColor background_;
    bool notify_ = false;
};
