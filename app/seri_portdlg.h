#pragma once
// Choice of the PC interface: a COM port or the USB adapter (dialog 133).
#include <QDialog>

class QCheckBox;
class QComboBox;

class Seri_Portdlg : public QDialog {
    Q_OBJECT
public:
    explicit Seri_Portdlg(QWidget* parent = nullptr);

    // Set by the caller before exec(), read after OK.
    int useUsb = 0;
    int comPort = 1; // 1-50

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnUsbClicked();

    QComboBox* port_;
    QCheckBox* usb_;
};
