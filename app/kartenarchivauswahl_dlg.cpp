/*
 * Shows a column of card-type check boxes built from a fixed table and hands their states back
 * when the dialog is accepted. A CardCheckBoxes object owns the rows: showEvent fills them through
 * Show(), accept() saves them through Store(). The current unit and slot are program-wide values,
 * so they are noted on opening and put back after the store.
 */
#include "app/kartenarchivauswahl_dlg.h"

#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Code 0x43 stands twice in the table, with '6' and with '8', and so does 0x4B with '2' and '8',
// so the code alone does not identify a row.
QList<CardCheckBox> ArchiveBoxes() {
    return {
        {1394, 0x42, 0}, {1395, 0x43, '6'}, {1402, 0x43, '8'}, {1403, 0x44, 0},   {1404, 0x45, 0},
        {1405, 0x50, 0}, {1406, 0x55, 0},   {1407, 0x51, 0},   {1411, 0x4B, '2'}, {1412, 0x4B, '8'},
        {1413, 0x4A, 0}, {1414, 0x4C, 0},   {1415, 0x70, 0},   {1416, 0x73, 0},   {1417, 0x74, 0},
        {1419, 0x68, 0}, {1420, 0x61, 0},   {1421, 0x60, 0},   {1422, 0x72, 0},   {1424, 0x75, 0},
        {1425, 0x76, 0}, {1427, 0x66, 0},   {1428, 0x69, 0},   {1429, 0x6B, 0},   {1430, 0x6A, 0},
        {1431, 0x57, 0}, {1433, 0xD0, 0},   {1434, 0x6C, 0},   {1439, 0x79, 0},   {1443, 0xDB, 0},
        {1447, 0x62, 0}, {1452, 0xF4, 0},   {1453, 0xF7, 0},   {1466, 0x7C, 0},   {1477, 0x92, 0},
    };
}

} // namespace

KartenArchivauswahlDlg::KartenArchivauswahlDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog278"));
    setWindowTitle(QStringLiteral("Card archive"));
    auto* layout = new QVBoxLayout(this);
    boxes_ = std::make_unique<CardCheckBoxes>(ArchiveBoxes(), this, layout);
    layout->addWidget(new QLabel(
        QStringLiteral("It is not possible to deactivate card types of the current project."), this));
    auto* buttons = new QDialogButtonBox(this);
    Numbered(buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

KartenArchivauswahlDlg::~KartenArchivauswahlDlg() = default;

void KartenArchivauswahlDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window system sends such events too, for instance after minimising; boxes already
    // changed must not be refilled then.
    if (event->spontaneous()) return;
    unit_ = project::currentUnit;
    slot_ = project::currentSlot;
    boxes_->Show();
}

void KartenArchivauswahlDlg::accept() {
    boxes_->Store();
    project::currentUnit = unit_;
    project::currentSlot = slot_;
    QDialog::accept();
}
