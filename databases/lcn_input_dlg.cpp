/*
 * Lets the user edit one service as plain text fields. The caller fills the public members and
 * runs the dialog; showEvent copies them into the widgets, and accept checks the input and copies
 * it back. Cancel goes past accept, so the members then keep the caller's values. The number base
 * of the ID fields comes from project::idFormatHex, which both the display and the check read.
 */
#include "databases/lcn_input_dlg.h"

#include "platform/messagebox.h"
#include "project/lcn_files.h"
#include "project/project_state.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

LCN_InputDlg::LCN_InputDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog276"));
    setWindowTitle(QStringLiteral("Data input"));
    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("2277"));
    name_->setMaxLength(project::kLcnNameLength);
    form->addRow(QStringLiteral("Program name:"), name_);
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("2464"));
    form->addRow(QStringLiteral("Type:"), type_);
    const char* labels[3] = {"Service-ID:", "TS-ID:", "ON-ID:"};
    for (int i = 0; i < 3; ++i) {
        ids_[i] = new QLineEdit(this);
        ids_[i]->setObjectName(QString::number(2278 + i));
        // Five characters are enough for 65535, the largest 16-bit ID in decimal.
        ids_[i]->setMaxLength(5);
        bases_[i] = new QLabel(this);
        bases_[i]->setObjectName(QString::number(2281 + i));
        auto* row = new QHBoxLayout;
        row->addWidget(ids_[i]);
        row->addWidget(bases_[i]);
        auto* label = new QLabel(QString::fromLatin1(labels[i]), this);
        label->setBuddy(ids_[i]);
        form->addRow(label, row);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("1"));
    close->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    // accept is virtual, so this connection runs the checks of LCN_InputDlg::accept before the
    // dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void LCN_InputDlg::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; refilling then would discard what the user has typed.
    if (!event->spontaneous()) {
        setWindowTitle(caption);
        type_->clear();
        type_->addItems({QStringLiteral("SD-TV"), QStringLiteral("HD-TV"), QStringLiteral("Radio")});
        // An index outside 0 to 2 falls back to the first entry, so accept reads back a valid
        // index.
        type_->setCurrentIndex(typeIndex >= 0 && typeIndex < 3 ? typeIndex : 0);
        name_->setText(name);
        const QString values[3] = {serviceId, tsid, onid};
        for (int i = 0; i < 3; ++i) {
            ids_[i]->setText(values[i]);
            bases_[i]->setText(project::idFormatHex ? QStringLiteral("hex.") : QStringLiteral("dec."));
        }
    }
    QDialog::showEvent(event);
}

void LCN_InputDlg::accept() {
    // The parsed number is discarded; only the success of the parse counts, since the members hold
    // the IDs as text.
    bool valid = !name_->text().isEmpty();
    uint16_t ignored = 0;
    // An ID without a number would be stored as whatever the scanner left.
    for (QLineEdit* id : ids_)
        valid = valid && project::ParseLcnId(id->text(), project::idFormatHex, ignored);
    if (!valid) {
        platform::MessageBox(QStringLiteral("Please enter a valid name, type, Service-ID,\nTS-ID and ON-ID!"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        // The dialog stays open and the members are still untouched, so the user can correct the
        // entry.
        return;
    }
    name = name_->text();
    typeIndex = type_->currentIndex();
    serviceId = ids_[0]->text();
    tsid = ids_[1]->text();
    onid = ids_[2]->text();
    QDialog::accept();
}
