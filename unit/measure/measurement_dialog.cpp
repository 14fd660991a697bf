/*
 * Drives a repeated measurement of one card input. The opener constructs the dialog, sets the
 * input and calls DoModal; OnInitDialog starts the timer, and on its ticks OnTimer calls the
 * derived Measure. Stop, the close box and a failed reading meet in accept, which ends the timer
 * before the dialog closes. Unit, slot and card type are fixed at construction, so a later change
 * of the current card does not affect a running measurement.
 */
#include "unit/measure/measurement_dialog.h"

#include "project/project_record.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

MeasurementDialog::MeasurementDialog(int templateId, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog%1").arg(templateId));
    unit_ = project::currentUnit;
    slot_ = project::currentSlot;
    type_ = project::Card(unit_, slot_).cardType;
    layout_ = new QVBoxLayout(this);
    rows_ = new QGridLayout;
    layout_->addLayout(rows_);
    stop_ = Numbered(new QPushButton(QStringLiteral("&Stop measurement"), this), 1);
    stop_->setAccessibleName(AccessibleText(stop_->text()));
    stop_->setDefault(true);
    connect(stop_, &QPushButton::clicked, this, &MeasurementDialog::accept);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer111"));
    connect(timer_, &QTimer::timeout, this, &MeasurementDialog::OnTimer);
}

int MeasurementDialog::DoModal() {
    OnInitDialog();
    return exec();
}

void MeasurementDialog::OnInitDialog() {
    timer_->start(project::modemOnline ? 2000 : 1000);
}

void MeasurementDialog::OnTimer() {
    // A tick that comes while Measure still runs is dropped, not queued. The second test keeps a
    // late tick from measuring after accept has stopped the timer.
    if (busy_ || !timer_->isActive()) return;
    busy_ = true;
    const bool answered = Measure();
    busy_ = false;
    // The busy flag is already down here, so closing does not leave it set for another DoModal.
    if (!answered) accept();
}

void MeasurementDialog::accept() {
    timer_->stop();
    // Cleared only when on screen; a dialog that was never shown has nothing live to take away.
    if (isVisible()) ClearValues();
    QDialog::accept();
}

void MeasurementDialog::closeEvent(QCloseEvent* event) {
    // The window's close box stops the measurement like the Stop button.
    event->ignore();
    accept();
}

QLineEdit* MeasurementDialog::AddRow(int row, int labelId, int editId, const QString& label) {
    auto* edit = Numbered(new QLineEdit(this), editId);
    edit->setReadOnly(true);
    edit->setMinimumWidth(160);
    QLabel* name = Numbered(LabelFor(label, edit, this), labelId);
    rows_->addWidget(name, row, 0);
    rows_->addWidget(edit, row, 1);
    return edit;
}

// Gives null for a row that was never added, which ShowRow and ClearValues tolerate; other callers
// must ask only for rows they created.
QLabel* MeasurementDialog::RowLabel(int row) const {
    auto* item = rows_->itemAtPosition(row, 0);
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

QLineEdit* MeasurementDialog::RowEdit(int row) const {
    auto* item = rows_->itemAtPosition(row, 1);
    return item ? qobject_cast<QLineEdit*>(item->widget()) : nullptr;
}

void MeasurementDialog::ShowRow(int row, bool shown) {
    if (QLabel* l = RowLabel(row)) l->setVisible(shown);
    if (QLineEdit* e = RowEdit(row)) e->setVisible(shown);
}

void MeasurementDialog::ClearValues() {
    for (int row = 0; row < rows_->rowCount(); ++row)
        if (QLineEdit* e = RowEdit(row)) e->clear();
}
