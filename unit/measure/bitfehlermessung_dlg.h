#pragma once
// Dialog 180 "Signal quality": C/N, bit error rate, C/N reserve, MODCOD and
// pilot of one input of a receiving card, measured once a second in the
// dialect the card speaks.
#include "project/signal_quality.h"
#include "unit/measure/measurement_dialog.h"

#include <memory>

class BitfehlermessungDlg : public MeasurementDialog {
    Q_OBJECT
public:
    explicit BitfehlermessungDlg(QWidget* parent = nullptr);
    void OnInitDialog() override;

    QPushButton* ResetPerButton() const { return resetPer_; }
    bool PerResetRequested() const { return resetRequest_; }
    const project::signal::SignalMeter& Meter() const { return *meter_; }

protected:
    bool Measure() override;
    // Escape and the Reset PER button (which carries the Cancel number) ask
    // the card to reset its packet-error count; the dialog stays open.
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int InputMode() const;
    void ShowView();

    std::unique_ptr<project::signal::SignalMeter> meter_;
    QPushButton* resetPer_ = nullptr;
    bool resetRequest_ = false;
    bool captionToggle_ = false;
};
