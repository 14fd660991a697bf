#pragma once
// Dialog 224 "Adjustment": the RF level of each program of a multi-program
// FM card, kept in its card information block.
#include "unit/measure/level_dialog.h"

class PegelSeptra : public LevelDialog {
    Q_OBJECT
public:
    explicit PegelSeptra(QWidget* parent = nullptr);
    void OnInitDialog() override;

protected:
    bool ReadFromCard() override;
    bool WriteToCard() override;
    bool PausesWrites() const override { return false; }
    void ShowRecord() override;
    bool StoreRecord() override;
    void AfterRead() override;

private:
    static constexpr int kPrograms = 8;
    QComboBox* programs_[kPrograms] = {};
    QWidget* labels_[kPrograms] = {};
    int count_ = 4;
    project::levels::LevelList list_;
};
