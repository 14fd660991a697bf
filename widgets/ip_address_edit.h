#pragma once
// An IPv4 address in four fields of 0-255, as the address controls of the
// dialogs show it. A blank control holds no address.
#include <QString>
#include <QWidget>

class QLineEdit;

class IpAddressEdit : public QWidget {
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    // "a.b.c.d"; blank fields count as 0. Empty when all fields are blank.
    QString Address() const;
    // Shows a dotted address; anything else clears the control.
    void SetAddress(const QString& dotted);
    void Clear();
    bool IsBlank() const;

    QLineEdit* Field(int i) const { return fields_[i]; }
    // Names the four fields after the control's accessible name.
    void NameFields();

Q_SIGNALS:
    void AddressChanged();

private:
    QLineEdit* fields_[4];
};
