/*
 * Measures one input of a card and shows the result in rows that a MultiMeter words, fills and
 * hides. OnInitDialog builds the meter from card type, input and mode byte, shows its starting
 * view and then lets the base start the timer. On a tick, Measure fetches readings in the dialect
 * the meter names, hands g_signalQuality to the meter, and ShowView copies the meter's view into
 * the rows. A false return makes the base close the dialog.
 */
#include "unit/measure/bitfehler_multi_dlg.h"

#include "link/card_xml.h"
#include "link/tlv_transfer.h"
#include "platform/numbers.h"
#include "project/decoder_record.h"
#include "project/project_record.h"
#include "project/router_record.h"
#include "widgets/control_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sq = project::signal;

Bitfehler_Multi_Dlg::Bitfehler_Multi_Dlg(QWidget* parent) : MeasurementDialog(285, parent) {
    const int labels[sq::kMultiRows] = {2269, 1683, 2425, 2427, 2428, 2430, 2433};
    const int edits[sq::kMultiRows] = {2270, 1373, 2426, 2432, 2429, 2431, 2434};
    const sq::MultiView defaults;
    for (int row = 0; row < sq::kMultiRows; ++row)
        AddRow(row, labels[row], edits[row], QString::fromStdString(defaults.labels[size_t(row)]));
    RowLabel(1)->installEventFilter(this);
    // No transfer carries a PER reset for these cards, so the button stays hidden.
    resetPer_ = Numbered(new QPushButton(QStringLiteral("&Reset PER"), this), 2);
    resetPer_->setAccessibleName(AccessibleText(resetPer_->text()));
    resetPer_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop_);
    buttons->addWidget(resetPer_);
    layout_->addLayout(buttons);
}

void Bitfehler_Multi_Dlg::OnInitDialog() {
    project::ExtendedCardRecord& ext = project::Extended(unit_, slot_);
    const bool xml = type_ == 0xCC || type_ == 0xCD;
    // The extended record's InputKind counts inputs from 1, hence input + 1, while the header
    // index for the XML types takes the zero-based input.
    const int modeByte =
        xml ? ext.header[project::ExtSearchModeByte(input)] : ext.bytes()[project::ext::InputKind(input + 1)];
    const bool routerInput = type_ == 0xC4 || (type_ >= 0xF8 && type_ <= 0xFC);
    // For router inputs only the low four bits of the mode byte count: 0x25 sets the flag, 0x26
    // does not.
    const bool flag = type_ == 0x9A || type_ == 0x9B || xml || (routerInput && (modeByte & 0x0F) == 5);
    // ShowView and Measure dereference the meter, so it must exist before either can run.
    meter_ = std::make_unique<sq::MultiMeter>(type_, input, modeByte, flag);
    captionToggle_ = false;
    ShowView();
    MeasurementDialog::OnInitDialog();
}

bool Bitfehler_Multi_Dlg::Measure() {
    if (meter_->SpeaksXml()) {
        if (bus::TransferXmlDocument(unit_, slot_, false, bus::kXmlInputQuality, input + 1) != 0)
            return false;
        const project::SignalQualityRecord& q = project::g_signalQuality;
        if (captionToggle_) {
            // The extra zeroed byte ends the string even when the record's field is filled to its
            // last character.
            char upTime[sizeof q.upTime + 1] = {};
            std::copy(q.upTime, q.upTime + sizeof q.upTime, upTime);
            // The literal is split because C is a hex digit and would otherwise be read as part of
            // the escape before it.
            meter_->SetChannelText(platform::FormatC("%.1f\xC2\xB0"
                                                     "C - %s",
                                                     double(q.temperature), upTime));
        } else {
            // Input 0 gives 10, which prints in hex as A; input 3 gives D.
            meter_->SetChannelText(platform::FormatC("Tuner %X", input + 10));
        }
    } else if (meter_->Measures()) {
        if (bus::TransferTlvMessage(unit_, slot_, bus::kTlvRead, 2, 67, 0, input + 1) != 0) return false;
        if (meter_->TerrestrialCable() &&
            bus::TransferTlvMessage(unit_, slot_, bus::kTlvRead, 2, 81, 0, input + 1) != 0)
            return false;
        if (bus::TransferTlvMessage(unit_, slot_, bus::kTlvRead, 2, 2, 0, 0) != 0) return false;
    } else {
        return false; // a card this dialog cannot measure
    }
    meter_->Show(project::g_signalQuality);
    ShowView();
    return true;
}

void Bitfehler_Multi_Dlg::ShowView() {
    const sq::MultiView& v = meter_->View();
    setWindowTitle(QString::fromStdString(v.caption));
    for (int row = 0; row < sq::kMultiRows; ++row) {
        RowLabel(row)->setText(QString::fromStdString(v.labels[size_t(row)]));
        RowEdit(row)->setAccessibleName(AccessibleText(RowLabel(row)->text()));
        RowEdit(row)->setText(QString::fromStdString(v.values[size_t(row)]));
        ShowRow(row, v.shown[size_t(row)]);
    }
}

bool Bitfehler_Multi_Dlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RowLabel(1) && event->type() == QEvent::MouseButtonDblClick) {
        // The meter is null until OnInitDialog has run. The other text appears with the next
        // reading, since only Measure sets it.
        if (meter_ && meter_->SpeaksXml()) captionToggle_ = !captionToggle_;
        return true;
    }
    return MeasurementDialog::eventFilter(watched, event);
}
