#include "widgets/control_label.h"

QString AccessibleText(const QString& text) {
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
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
