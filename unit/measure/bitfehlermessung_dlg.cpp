/*
 * Measures one input of a receiving card and shows it through a SignalMeter, which decides both
 * the dialect to speak and the rows to show. OnInitDialog clears leftover requests, builds the
 * meter and shows its empty view before the timer starts. Measure then takes one of three paths,
 * TLV, XML or the classic sub-command, feeds the answer to the meter and redraws. Clicks and
 * double clicks only set flags, which the next Measure picks up.
 */
#include "unit/measure/bitfehlermessung_dlg.h"

#include "link/card_subcommand.h"
#include "link/card_xml.h"
#include "link/tlv_transfer.h"
#include "platform/numbers.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "widgets/control_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sq = project::signal;

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// "Tuner A", or while the caption toggle is on the card's temperature and
// up time (the XML cards report them).
std::string XmlChannelText(int input, bool toggle) {
    const project::SignalQualityRecord& q = project::g_signalQuality;
    if (!toggle) return platform::FormatC("Tuner %X", input + 10);
    // One byte longer than the field, so the copy is terminated even when the field has no closing
    // zero.
    char upTime[sizeof q.upTime + 1] = {};
    std::copy(q.upTime, q.upTime + sizeof q.upTime, upTime);
    return platform::FormatC("%.1f\xC2\xB0"
                             "C - %s",
                             double(q.temperature), upTime);
}

} // namespace

BitfehlermessungDlg::BitfehlermessungDlg(QWidget* parent) : MeasurementDialog(180, parent) {
    const int labels[sq::kRows] = {1683, 1673, 1651, 1652, 1653};
    const int edits[sq::kRows] = {1373, 1374, 1375, 1376, 1377};
    const sq::SignalView defaults;
    for (int row = 0; row < sq::kRows; ++row)
        AddRow(row, labels[row], edits[row], Text(defaults.labels[size_t(row)]));
    RowLabel(0)->installEventFilter(this);
    resetPer_ = Numbered(new QPushButton(QStringLiteral("&Reset PER"), this), 2);
    resetPer_->setAccessibleName(AccessibleText(resetPer_->text()));
    // The button shares its handler with Escape, which QDialog also routes to reject.
    connect(resetPer_, &QPushButton::clicked, this, &BitfehlermessungDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop_);
    buttons->addWidget(resetPer_);
    layout_->addLayout(buttons);
}

// Gives the meter the input's mode. Card types other than the four listed count as mode 1, and
// their record is not consulted. On the listed ones inputs 2 and 3 are fixed at mode 4, while
// inputs 0 and 1 take the low four bits of their record byte, so 0x23 gives 3.
int BitfehlermessungDlg::InputMode() const {
    if (type_ != 0xC4 && type_ != 0xF8 && type_ != 0xFA && type_ != 0xFC) return 1;
    if (input >= 2) return 4;
    project::ExtendedCardRecord& ext = project::Extended(unit_, slot_);
    return ext.bytes()[project::ext::InputKind(input + 1)] & 0x0F;
}

void BitfehlermessungDlg::OnInitDialog() {
    resetPer_->hide();
    resetRequest_ = false;
    captionToggle_ = false;
    meter_ = std::make_unique<sq::SignalMeter>(type_, input, InputMode());
    ShowView();
    MeasurementDialog::OnInitDialog();
}

bool BitfehlermessungDlg::Measure() {
    const int reset = resetRequest_ ? 1 : 0;
    // Cleared before the transfer, so one click asks for one reset, and a click made after this
    // point waits for the next tick.
    resetRequest_ = false;
    if (meter_->SpeaksTlv()) {
        if (bus::TransferTlvMessage(unit_, slot_, bus::kTlvRead, 2, 67, 0, input + 1) != 0 ||
            bus::TransferTlvMessage(unit_, slot_, bus::kTlvRead, 2, 2, 0, 0) != 0)
            return false;
        meter_->ShowQuality(project::g_signalQuality);
    } else if (meter_->SpeaksXml()) {
        if (bus::TransferXmlDocument(unit_, slot_, false, bus::kXmlInputQuality, input + 1) != 0)
            return false;
        // Set after the transfer, so that temperature and up time come from the answer just
        // received.
        meter_->SetChannelText(XmlChannelText(input, captionToggle_));
        meter_->ShowQuality(project::g_signalQuality);
    } else {
        const uint8_t sub = meter_->SubCommand();
        if (!bus::SendCardSubCommand(sub, unit_, slot_, reset)) return false;
        const bus::SignalReadingsRecord& s = bus::SignalReadings;
        sq::ClassicReading r;
        // One answer holds two receivers' values; the meter tells which half belongs to this
        // input.
        if (meter_->SecondReceiver()) {
            r.status = s.status2;
            r.value1 = s.value4;
            r.value2 = s.value5;
            r.value3 = s.value6;
        } else {
            r.status = s.status1;
            r.value1 = s.value1;
            r.value2 = s.value2;
            r.value3 = s.value3;
        }
        // These three have a single field in the answer, whichever receiver was chosen.
        r.level = s.level;
        r.packetErrors = s.packetErrors;
        r.perTime = s.perTime;
        meter_->ShowClassic(r);
    }
    ShowView();
    return true;
}

void BitfehlermessungDlg::ShowView() {
    const sq::SignalView& v = meter_->View();
    setWindowTitle(Text(v.caption));
    for (int row = 0; row < sq::kRows; ++row) {
        RowLabel(row)->setText(Text(v.labels[size_t(row)]));
        RowEdit(row)->setAccessibleName(AccessibleText(RowLabel(row)->text()));
        RowEdit(row)->setText(Text(v.values[size_t(row)]));
        ShowRow(row, v.shown[size_t(row)]);
    }
    // The button follows the meter's view, so it can come and go between readings.
    resetPer_->setVisible(v.resetPerShown);
}

void BitfehlermessungDlg::reject() {
    // QDialog::reject is deliberately not called, as it would close the dialog; Stop, the close
    // box and a failed reading end it through accept.
    resetRequest_ = true;
}

bool BitfehlermessungDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RowLabel(0) && event->type() == QEvent::MouseButtonDblClick) {
        captionToggle_ = !captionToggle_;
        return true;
    }
    return MeasurementDialog::eventFilter(watched, event);
}
