/*
 * Carries the read, write and close logic of the level dialogs, while derived classes supply the
 * transfers and the mapping between controls and record. The record sits in the middle: a read
 * fills it from the card and then refreshes the controls, a write stores the controls into it and
 * then sends it. DoModal runs OnInitDialog first, so the lists are ready before the dialog opens.
 */
#include "unit/measure/level_dialog.h"

#include "project/project_record.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int kWritePauseMs = 3000;
}

LevelDialog::LevelDialog(int templateId, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog%1").arg(templateId));
    unit_ = project::currentUnit;
    slot_ = project::currentSlot;
    type_ = project::Card(unit_, slot_).cardType;
    read_ = Numbered(new QPushButton(QStringLiteral("Parameter &read"), this), 1580);
    write_ = Numbered(new QPushButton(QStringLiteral("Parameter &write"), this), 1581);
    close_ = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    for (QPushButton* b : {read_, write_, close_})
        b->setAccessibleName(AccessibleText(b->text()));
    close_->setDefault(true);
    connect(read_, &QPushButton::clicked, this, &LevelDialog::OnReadParameters);
    connect(write_, &QPushButton::clicked, this, &LevelDialog::OnWriteParameters);
    connect(close_, &QPushButton::clicked, this, &LevelDialog::accept);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer124"));
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &LevelDialog::OnTimer);
}

int LevelDialog::DoModal() {
    OnInitDialog();
    return exec();
}

QHBoxLayout* LevelDialog::ButtonRow() {
    auto* row = new QHBoxLayout;
    row->addWidget(read_);
    row->addWidget(write_);
    row->addStretch();
    row->addWidget(close_);
    return row;
}

QComboBox* LevelDialog::NewCombo(int id) {
    auto* combo = Numbered(new QComboBox(this), id);
    combo->setMaxVisibleItems(16);
    return combo;
}

void LevelDialog::Fill(QComboBox* combo, const project::levels::LevelList& list) {
    combo->clear();
    for (const std::string& text : list.texts)
        combo->addItem(QString::fromStdString(text));
}

void LevelDialog::Show(QComboBox* combo, const project::levels::LevelList& list, int stored) {
    // Without a match the index is -1, which leaves the combo empty; Store relies on that to
    // recognise a value it must not overwrite.
    combo->setCurrentIndex(list.Index(stored).value_or(-1));
}

void LevelDialog::Store(const QComboBox* combo, const project::levels::LevelList& list, uint8_t& byte) {
    // A value the list could not show was never loaded: it stays as it was.
    if (combo->currentIndex() >= 0) byte = uint8_t(list.Stored(combo->currentIndex()));
}

void LevelDialog::OnReadParameters() {
    // The device link notes what each read stored and each write the card
    // took carried, for the card dialog this one was opened from.
    if (!ReadFromCard()) return;
    // A write asked for after a successful read need not wait for the old pause.
    writePause_ = false;
    ShowRecord();
    AfterRead();
}

// The record is updated even when the sending has to wait. With a write at 0 ms, further clicks at
// 1000 and 2000 ms only store and set writeAgain_; at 3000 ms OnTimer sends once, with the
// controls as they are then, and a new pause begins. A failed write starts no pause.
void LevelDialog::OnWriteParameters() {
    if (!StoreRecord()) return;
    if (PausesWrites() && writePause_) {
        writeAgain_ = true;
        return;
    }
    if (!WriteToCard()) return;
    if (!PausesWrites()) return;
    writePause_ = true;
    writeAgain_ = false;
    timer_->start(kWritePauseMs);
}

void LevelDialog::OnTimer() {
    // The pause must be over before the call below, or OnWriteParameters would only queue the
    // write again.
    writePause_ = false;
    timer_->stop();
    if (writeAgain_) OnWriteParameters();
}

void LevelDialog::accept() {
    if (!StoreRecord()) return;
    // A write still waiting for the end of the pause is not sent; its values are already in the
    // record.
    timer_->stop();
    QDialog::accept();
}
