#pragma once
// Dialog 274 "Signalqualität" of the four-channel FM converter: level, S/N,
// frequency offset, stereo blend and RDS errors of one input, and its four
// state flags.
#include "unit/measure/measurement_dialog.h"

class QCheckBox;

class Bitfehler_UKW_Dlg : public MeasurementDialog {
    Q_OBJECT
public:
    explicit Bitfehler_UKW_Dlg(QWidget* parent = nullptr);
    void OnInitDialog() override;

protected:
    bool Measure() override;
    void ClearValues() override;

private:
    QCheckBox* AddFlag(int id, const QString& text);

    QCheckBox* rds_ = nullptr;
    QCheckBox* softMute_ = nullptr;
    QCheckBox* pilot_ = nullptr;
    QCheckBox* locked_ = nullptr;
};
