#pragma once
// Labels in front of controls: the label becomes the control's buddy and its
// text the control's accessible name, so that screen readers (and tests) find
// the control by what the user reads.
#include <QLabel>
#include <QString>

class QAbstractButton;

// Creates the label for `control` and names the control after it.
QLabel* LabelFor(const QString& text, QWidget* control, QWidget* parent = nullptr);

// The accessible form of a label or button text: no '&' marks, no trailing colon.
QString AccessibleText(const QString& text);

// Gives a numbered control its number as object name.
template <typename W> W* Numbered(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}
