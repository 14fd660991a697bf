/*
 * Offers two buttons that both close the dialog as accepted, so the dialog result alone does not
 * tell them apart: nitOnly stays 0 for the default head-end button and becomes 1 for the NIT
 * button.
 */
#include "unit/q_system_prog_dlg.h"

#include <QPushButton>
#include <QVBoxLayout>

Q_SystemProgDlg::Q_SystemProgDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog193"));
    setWindowTitle(QStringLiteral("Program System"));
    auto* layout = new QVBoxLayout(this);
    auto* all = new QPushButton(QStringLiteral("&Program Head-End"), this);
    all->setObjectName(QStringLiteral("1468"));
    all->setAccessibleName(QStringLiteral("Program Head-End"));
    all->setDefault(true);
    auto* nit = new QPushButton(QStringLiteral("&Config only the NIT-Network"), this);
    nit->setObjectName(QStringLiteral("1469"));
    nit->setAccessibleName(QStringLiteral("Config only the NIT-Network"));
    layout->addWidget(all);
    layout->addWidget(nit);
    connect(all, &QPushButton::clicked, this, &QDialog::accept);
    connect(nit, &QPushButton::clicked, this, [this] {
        // Set before accept(), so that the flag is already valid when exec() returns or a slot on
        // accepted() runs.
        nitOnly = 1;
        accept();
    });
}
