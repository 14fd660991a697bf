/*
 * Lets the user choose a COM port or USB. The public members are copied into the controls when the
 * dialog opens and written back only on accept, so closing it with Escape leaves them as they
 * were. Ticking USB disables the port list, which keeps its selection.
 */
#include "app/seri_portdlg.h"

#include "widgets/control_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

Seri_Portdlg::Seri_Portdlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog133"));
    setWindowTitle(QStringLiteral("PC Options"));

    auto* group = new QGroupBox(QStringLiteral("Communication interface"), this);
    port_ = Numbered(new QComboBox(group), 1644);
    for (int p = 1; p <= 50; ++p)
        port_->addItem(QStringLiteral("COM %1").arg(p));
    port_->setAccessibleName(QStringLiteral("Communication interface"));
    usb_ = Numbered(new QCheckBox(QStringLiteral("USB"), group), 1773);
    connect(usb_, &QCheckBox::clicked, this, &Seri_Portdlg::OnUsbClicked);
    auto* row = new QHBoxLayout(group);
    row->addWidget(port_);
    row->addWidget(usb_);

    auto* buttons = new QDialogButtonBox(this);
    Numbered(buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

void Seri_Portdlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, such as after minimising; reloading then
    // would discard choices not yet accepted.
    if (event->spontaneous()) return;
    usb_->setChecked(useUsb != 0);
    // The index is the port number less one, so COM 7 is entry 6; a number outside 1-50 selects
    // COM 1.
    port_->setCurrentIndex(comPort >= 1 && comPort <= 50 ? comPort - 1 : 0);
    // setChecked() does not emit clicked, so the port list is brought into step here.
    OnUsbClicked();
}

void Seri_Portdlg::OnUsbClicked() {
    port_->setEnabled(!usb_->isChecked());
}

void Seri_Portdlg::accept() {
    comPort = port_->currentIndex() + 1;
    useUsb = usb_->isChecked() ? 1 : 0;
    QDialog::accept();
}
