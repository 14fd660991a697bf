#pragma once
// Page "Hardware information" of the four-input decoder cards: tuner type of
// each input and the card options (CI interface, AC-3 decoder), shown only.
#include "cards/card_sheet.h"
#include "cards/field_binding.h"

class QCheckBox;
class QComboBox;
class QLabel;

class Karte_Quad_TC_Hardware : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Quad_TC_Hardware(QWidget* parent = nullptr);

    void OnSetActive() override;
    int OnKillActive() override;

    QComboBox* tuner[4] = {};
    QLabel* tunerLabel[4] = {};
    QCheckBox* ci = nullptr;
    QCheckBox* ac3 = nullptr;

private:
    cards::FieldBinder options_;
};
