#pragma once
// Dialog 280 "Adjustment": RF level and tilt of each QAM/COFDM output in
// 0.1 dB steps, sent as level-adjustment items.
#include "unit/measure/level_dialog.h"

class QGroupBox;
class QLabel;

class Pegel_Tilt : public LevelDialog {
    Q_OBJECT
public:
    explicit Pegel_Tilt(QWidget* parent = nullptr);
    void OnInitDialog() override;
    // A click on label 1590 shows or hides the tilt group.
    void OnToggleTilt();

protected:
    bool ReadFromCard() override;
    bool WriteToCard() override;
    void ShowRecord() override;
    bool StoreRecord() override;
    void AfterRead() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int Outputs() const;
    uint8_t& LevelByte(int output);

    QComboBox* levels_[4] = {};
    QComboBox* tilts_[4] = {};
    QLabel* levelLabels_[4] = {};
    QLabel* tiltLabels_[4] = {};
    QGroupBox* tiltGroup_ = nullptr;
    bool tiltShown_ = false;
    project::levels::LevelList levelList_;
    project::levels::LevelList tiltList_;
};
