#pragma once
// Labels in front of controls: the label becomes the control's buddy and its
// text the control's accessible name, so that screen readers (and tests) find
// the control by what the user reads.
#include <QLabel>
#include <QString>

class QAbstractButton;
class QGridLayout;

// Creates the label for `control` and names the control after it.
QLabel* LabelFor(const QString& text, QWidget* control, QWidget* parent = nullptr);

// A grid row: the label (LabelFor) in column 0 of `row`, the control beside
// it spanning `columns` columns. Returns the label.
QLabel* AddLabelledRow(QGridLayout* grid, int row, const QString& text, QWidget* control, QWidget* parent,
                       int columns = 1);

// The accessible form of a label or button text: no '&' marks, no trailing colon.
QString AccessibleText(const QString& text);

// Gives a numbered control its number as object name.
template <typename W> W* Numbered(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}
