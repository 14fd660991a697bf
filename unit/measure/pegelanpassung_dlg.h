#pragma once
// Dialog 205 "Adjustment" behind the Level button of most card dialogs: RF
// output levels and, by card family, the sound-carrier levels T1/T2, IF
// levels or the RF frequency offsets of cards in calibration mode.
#include "unit/measure/level_dialog.h"

class QGroupBox;
class QLabel;
class QLineEdit;

class Pegelanpassung : public LevelDialog {
    Q_OBJECT
public:
    explicit Pegelanpassung(QWidget* parent = nullptr);
    void OnInitDialog() override;

protected:
    bool ReadFromCard() override;
    bool WriteToCard() override;
    bool PausesWrites() const override;
    void ShowRecord() override;
    bool StoreRecord() override;
    void AfterRead() override;

private:
    enum class Area { None, SoundLevels, IfLevels, Calibration };
    void FillLevelLists();
    // 1 valid; the refusal box was shown otherwise. `checkB` adds the B - A rule.
    int CheckRfOffset(const QString& text, bool checkB, int& value);

    QComboBox* rf_[4] = {};
    QLabel* rfLabels_[4] = {};
    QComboBox* t_[4] = {}; // T1 A, T2 A, T1 B, T2 B (or IF A, -, IF B, -)
    QLabel* tLabels_[4] = {};
    QGroupBox* groupA_ = nullptr;
    QGroupBox* groupB_ = nullptr;
    QLineEdit* offsets_[2] = {};
    QLabel* kHz_[2] = {};
    Area area_ = Area::None;
    int rfCount_ = 1;
    double start_ = 0;
    int lastOffsetA_ = 0;
    project::levels::LevelList rfList_;
    project::levels::LevelList tList_;
};
