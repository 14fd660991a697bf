/*
 * Edits four option bits of project::cardSetupOptions through four check boxes. showEvent spreads
 * the value over the boxes, accept() gathers it again, and the index in boxes_ links box and bit
 * in both directions.
 */
#include "app/kartenfunktionen_dlg.h"

#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

KartenfunktionenDlg::KartenfunktionenDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog215"));
    setWindowTitle(QStringLiteral("Extended functions"));

    // Bit n of the option byte belongs to boxes_[n].
    auto* qam = new QGroupBox(QStringLiteral("QAM Plug-in cards"), this);
    auto* general = new QGroupBox(QStringLiteral("General"), this);
    boxes_[0] = Numbered(new QCheckBox(QStringLiteral("OP-ID Processing"), qam), 1657);
    boxes_[1] = Numbered(new QCheckBox(QStringLiteral("Different output parameters"), qam), 1658);
    boxes_[2] = Numbered(new QCheckBox(QStringLiteral("Adaptive symbol rate"), qam), 1659);
    boxes_[3] = Numbered(new QCheckBox(QStringLiteral("Output segments"), general), 1660);
    auto* qamLayout = new QVBoxLayout(qam);
    // The loop stops at 3 because boxes_[3] has the other group box as its parent.
    for (int i = 0; i < 3; ++i)
        qamLayout->addWidget(boxes_[i]);
    (new QVBoxLayout(general))->addWidget(boxes_[3]);

    auto* buttons = new QDialogButtonBox(this);
    Numbered(buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(qam);
    layout->addWidget(general);
    layout->addWidget(buttons);
}

void KartenfunktionenDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Later show events from the window system would undo clicks that are not yet accepted.
    if (event->spontaneous()) return;
    for (int bit = 0; bit < 4; ++bit)
        boxes_[bit]->setChecked(project::cardSetupOptions & (1u << bit));
}

void KartenfunktionenDlg::accept() {
    // The byte is built anew from zero: with boxes 0 and 2 checked it becomes 1 + 4 = 5, and bits
    // 4 to 7 end up clear.
    uint8_t options = 0;
    for (int bit = 0; bit < 4; ++bit)
        if (boxes_[bit]->isChecked()) options |= uint8_t(1u << bit);
    project::cardSetupOptions = options;
    QDialog::accept();
}
