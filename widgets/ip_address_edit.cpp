/*
 * Builds an IPv4 entry from four line edits and converts between them and dotted text. The fields
 * are the only place where the address is kept, so Address reads them anew on each call.
 */
#include "widgets/ip_address_edit.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        auto* field = new QLineEdit(this);
        // The validator still lets three digits such as 999 stand as unfinished input, which is
        // why Address caps each byte at 255.
        field->setValidator(new QIntValidator(0, 255, field));
        field->setMaxLength(3);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        field->setAccessibleName(QStringLiteral("Byte %1").arg(i + 1));
        // textEdited reports only the user's typing, so SetAddress and Clear neither move the
        // focus nor emit AddressChanged.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            // A third digit moves on to the next byte, as in the platform's control.
            if (text.size() == 3 && i < 3) fields_[i + 1]->setFocus();
            Q_EMIT AddressChanged();
        });
        fields_[i] = field;
        layout->addWidget(field);
        if (i < 3) layout->addWidget(new QLabel(QStringLiteral("."), this));
    }
    layout->addStretch();
    setFocusProxy(fields_[0]);
}

QString IpAddressEdit::Address() const {
    if (IsBlank()) return {};
    QStringList parts;
    for (auto* field : fields_)
        parts << QString::number(std::min(field->text().toInt(), 255));
    return parts.join('.');
}

void IpAddressEdit::SetAddress(const QString& dotted) {
    const QStringList parts = dotted.trimmed().split('.');
    bool valid = parts.size() == 4;
    int bytes[4] = {};
    for (int i = 0; valid && i < 4; ++i) {
        bool ok = false;
        bytes[i] = parts[i].toInt(&ok);
        valid = ok && bytes[i] >= 0 && bytes[i] <= 255;
    }
    for (int i = 0; i < 4; ++i)
        fields_[i]->setText(valid ? QString::number(bytes[i]) : QString());
}

void IpAddressEdit::Clear() {
    for (auto* field : fields_)
        field->clear();
}

bool IpAddressEdit::IsBlank() const {
    for (auto* field : fields_)
        if (!field->text().isEmpty()) return false;
    return true;
}

// Takes the accessible name as it is now; call it after setting that name, and again if the name
// changes.
void IpAddressEdit::NameFields() {
    for (int i = 0; i < 4; ++i)
        fields_[i]->setAccessibleName(QStringLiteral("%1 byte %2").arg(accessibleName()).arg(i + 1));
}
