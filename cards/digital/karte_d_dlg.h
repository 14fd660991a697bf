#pragma once
// The single-channel QAM transmodulator card (types 0x60 and 0x61, and 0x67
// that is only planned): one DVB-S transponder in, one QAM channel out.
#include "cards/card_dialog_base.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class Karte_D_Dlg : public CardDialogBase {
    Q_OBJECT
public:
    explicit Karte_D_Dlg(QWidget* parent = nullptr);

    void OnTransparent();
    void OnSelchangeModulation();

protected:
    void ShowCardRecord() override;
    int StoreControls() override;
    void OnInitDialog() override;
    bool PlanningOnly() const override;
    // This card's own sequences: the whole record (0x00) before the
    // identification, the type check on a scratch read (0xA0), and Program
    // card going on after a refused output rate with the rate stored before.
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool, bool) override {}

private:
    void buildControls();
    // Old type-0x60 cards answer no identification; their version travels in
    // the input-index byte of the record.
    bool readIdentification(const uint8_t* image);
    bool checkBeforeProgram(const uint8_t* installed);

    uint8_t installed_[150] = {};

    QLabel* programName_ = nullptr;        // 1120
    QLineEdit* satFrequency_ = nullptr;    // 1121
    QComboBox* input_ = nullptr;           // 1727
    QLineEdit* inputRate_ = nullptr;       // 1129
    QComboBox* viterbi_ = nullptr;         // 1128
    QLabel* outputChannel_ = nullptr;      // 1127
    QCheckBox* active_ = nullptr;          // 1162
    QLineEdit* outputFrequency_ = nullptr; // 1124
    QRadioButton* normal_ = nullptr;       // 1133
    QRadioButton* inverted_ = nullptr;     // 1132
    QCheckBox* transparent_ = nullptr;     // 1163
    QComboBox* outputRate_ = nullptr;      // 1131
    QComboBox* modulation_ = nullptr;      // 1130
    QLabel* cardType_ = nullptr;           // 1119
};

// The output symbol rate of transparent data mode from the card record's
// input rate, code rate and modulation, as entry 0 of `combo`, selected.
void ComputeTransparentSymbolRate(QComboBox* combo);
