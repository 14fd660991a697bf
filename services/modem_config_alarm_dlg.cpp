/*
 * Edits the SMS-alarm part of the project's bus-controller record; nothing is sent to the
 * controller from here. The constructor builds the controls and then fills them from the record,
 * and accept() writes them back before the dialog closes. Leaving by Escape goes through reject()
 * and stores nothing. Input lengths are taken from the record's own arrays, so controls and record
 * stay in step.
 */
#include "services/modem_config_alarm_dlg.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/project_record.h"
#include "widgets/control_label.h"
#include "widgets/record_text_edit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

using project::BusController;
using project::BusControllerRecord;

namespace {
// ModemConfigDlg::OnProgram copies 30 bytes from each of the two info fields, so this value cannot
// be changed here alone.
constexpr int kInfoPart = 30; // characters per info-text field
}

ModemConfigAlarmDlg::ModemConfigAlarmDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog194"));
    setWindowTitle(QStringLiteral("SMS-Alarm"));
    const BusControllerRecord& r = BusController();
    static const char* const kFlags[] = {"Hardware errors", "Input-Signal errors", "Temperature above"};
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 3; ++i) {
        // The index i is also the bit number in alarmFlags, so the order of the captions in kFlags
        // must not change.
        flags_[i] = Numbered(new QCheckBox(QString::fromLatin1(kFlags[i]), this), 1473 + i);
        layout->addWidget(flags_[i]);
    }
    temperature_ = Numbered(new QLineEdit(this), 1476);
    // Two digits reach 99 at most, which fits the uint8_t the limit is stored as.
    temperature_->setMaxLength(2);
    temperature_->setAccessibleName(QStringLiteral("Temperature above"));
    auto* limit = new QHBoxLayout;
    limit->addWidget(temperature_);
    limit->addWidget(Numbered(new QLabel(QStringLiteral("°C  (only in Q-8 / W16)."), this), 1586));
    layout->addLayout(limit);

    auto* form = new QFormLayout;
    for (int k = 0; k < 3; ++k) {
        numbers_[k] = Numbered(new QLineEdit(this), 1470 + k);
        LimitToRecordField(numbers_[k], sizeof r.smsNumbers[k]);
        form->addRow(LabelFor(QStringLiteral("%1. Call number:").arg(k + 1), numbers_[k], this), numbers_[k]);
    }
    serviceNumber_ = Numbered(new QLineEdit(this), 1478);
    LimitToRecordField(serviceNumber_, sizeof r.emailNumber);
    form->addRow(LabelFor(QStringLiteral("e-mail service call no.:"), serviceNumber_, this), serviceNumber_);
    for (int k = 0; k < 3; ++k) {
        addresses_[k] = Numbered(new QLineEdit(this), 1479 + k);
        LimitToRecordField(addresses_[k], sizeof r.emailAddresses[k]);
        form->addRow(LabelFor(QStringLiteral("%1. e-mail address:").arg(k + 1), addresses_[k], this),
                     addresses_[k]);
    }
    info_ = Numbered(new QPlainTextEdit(this), 1477);
    form->addRow(LabelFor(QStringLiteral("Info text:"), info_, this), info_);
    // The two record fields hold 60 characters between them.
    connect(info_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = info_->toPlainText();
        // setPlainText emits textChanged again. The nested call finds exactly 60 characters and
        // does nothing, so the recursion ends there. Pasted text beyond that length loses its
        // tail.
        if (text.size() > 2 * kInfoPart) info_->setPlainText(text.left(2 * kInfoPart));
    });
    layout->addLayout(form);
    layout->addWidget(
        new QLabel(QStringLiteral("Please replace the @-character by * (star-character)!"), this));
    auto* close = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    close->setAccessibleName(AccessibleText(close->text()));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &ModemConfigAlarmDlg::accept);
    layout->addWidget(close, 0, Qt::AlignRight);

    // Must come last, since it writes to every control created above.
    LoadAlarmSettings(); // OnInitDialog
}

ModemConfigAlarmDlg::~ModemConfigAlarmDlg() = default;

void ModemConfigAlarmDlg::LoadAlarmSettings() {
    using platform::FieldText;
    const BusControllerRecord& r = BusController();
    // Bit i belongs to box i: a value of 5 checks the first and the third box.
    for (int i = 0; i < 3; ++i)
        flags_[i]->setChecked(r.alarmFlags & (1 << i));
    temperature_->setText(QString::number(r.temperatureLimit));
    for (int k = 0; k < 3; ++k) {
        numbers_[k]->setText(FieldText(r.smsNumbers[k]));
        addresses_[k]->setText(FieldText(r.emailAddresses[k]));
    }
    serviceNumber_->setText(FieldText(r.emailNumber));
    info_->setPlainText(FieldText(r.infoText1) + FieldText(r.infoText2));
}

// Parses the temperature before touching the record, so a refused input leaves all of the stored
// settings as they were.
bool ModemConfigAlarmDlg::StoreAlarmSettings() {
    using platform::SetFieldText;
    unsigned short limit = 0;
    if (!platform::ScanC16(temperature_->text().toStdString(), 10, limit)) {
        platform::MessageBox(QStringLiteral("Please enter a number!"), QString(),
                             platform::MB_OK | platform::MB_ICONWARNING);
        temperature_->setFocus();
        return false;
    }
    BusControllerRecord& r = BusController();
    // Starting from 0 means that a box no longer checked loses its bit; bits above the third end
    // up as 0.
    r.alarmFlags = 0;
    for (int i = 0; i < 3; ++i)
        if (flags_[i]->isChecked()) r.alarmFlags |= uint8_t(1 << i);
    r.temperatureLimit = uint8_t(limit);
    for (int k = 0; k < 3; ++k) {
        SetFieldText(r.smsNumbers[k], numbers_[k]->text());
        SetFieldText(r.emailAddresses[k], addresses_[k]->text());
    }
    SetFieldText(r.emailNumber, serviceNumber_->text());
    const QString info = info_->toPlainText();
    // A text of 45 characters is split into 30 and 15. With 30 or fewer, mid() returns an empty
    // string and the second field is emptied.
    SetFieldText(r.infoText1, info.left(kInfoPart));
    SetFieldText(r.infoText2, info.mid(kInfoPart, kInfoPart));
    return true;
}

void ModemConfigAlarmDlg::accept() {
    // If storing fails, the dialog stays open with the focus in the temperature field.
    if (StoreAlarmSettings()) QDialog::accept();
}
