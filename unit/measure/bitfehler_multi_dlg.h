#pragma once
// Dialog 285 "Signal quality" of terrestrial and cable inputs: level, C/N,
// BER, PER, symbol rate or transmission mode, modulation and guard interval.
#include "project/signal_quality.h"
#include "unit/measure/measurement_dialog.h"

#include <memory>

class Bitfehler_Multi_Dlg : public MeasurementDialog {
    Q_OBJECT
public:
    explicit Bitfehler_Multi_Dlg(QWidget* parent = nullptr);
    void OnInitDialog() override;
    const project::signal::MultiMeter& Meter() const { return *meter_; }

protected:
    bool Measure() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowView();

    std::unique_ptr<project::signal::MultiMeter> meter_;
    QPushButton* resetPer_ = nullptr;
    bool captionToggle_ = false;
};
