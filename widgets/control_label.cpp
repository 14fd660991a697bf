/*
 * Ties a label to its control as buddy and source of the accessible name: AddLabelledRow places
 * what LabelFor creates, and LabelFor cleans the text with AccessibleText.
 */
#include "widgets/control_label.h"

#include <QGridLayout>

QString AccessibleText(const QString& text) {
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        // "&Name:" becomes "Name" and "A && B" becomes "A & B"; an '&' at the very end has nothing
        // to mark and is kept.
        if (text[i] == '&' && i + 1 < text.size()) {
            plain += text[++i]; // "&&" is a literal ampersand
            continue;
        }
        plain += text[i];
    }
    plain = plain.trimmed();
    if (plain.endsWith(':')) plain.chop(1);
    return plain;
}

QLabel* LabelFor(const QString& text, QWidget* control, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(control);
    control->setAccessibleName(AccessibleText(text));
    return label;
}

QLabel* AddLabelledRow(QGridLayout* grid, int row, const QString& text, QWidget* control, QWidget* parent,
                       int columns) {
    QLabel* label = LabelFor(text, control, parent);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1, 1, columns);
    return label;
}
