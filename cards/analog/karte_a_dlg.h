#pragma once
// The single-channel analog modulator cards: a satellite IF (0x40-0x45) or a
// terrestrial input channel (0x4A-0x4D) in, one PAL channel out; also the
// dialog of a slot whose card is still unknown (0x00). The card speaks only
// the whole-record commands (read 0x00, program 0x03).
#include "cards/card_dialog_base.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Karte_A_Dlg : public CardDialogBase {
    Q_OBJECT
public:
    explicit Karte_A_Dlg(QWidget* parent = nullptr);

    // Controls -> record; false after a refused sound carrier (reported).
    bool StoreDialogValues();
    void OnInputChannelSelected();

protected:
    void OnInitDialog() override;
    void ShowCardRecord() override;
    int StoreControls() override { return StoreDialogValues() ? 1 : 0; }
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool, bool) override {}

private:
    void build();
    bool readRecord();
    void afterRead();
    bool readInstalledImage();
    bool checkSwitchOff() const;
    bool programRecord();

    uint8_t installed_[27] = {}; // the installed card's image from +26 (scratch read)

    QLabel* programName_ = nullptr;     // 1028
    QLineEdit* typedName_ = nullptr;    // 1043
    QComboBox* input_ = nullptr;        // 1635
    QLabel* inputLabel_ = nullptr;      // 1106
    QLabel* inputUnit_ = nullptr;       // 1140
    QLineEdit* satFrequency_ = nullptr; // 1029
    QComboBox* inputChannel_ = nullptr; // 1042
    QLineEdit* channelFreq_ = nullptr;  // 1036
    QLineEdit* carrier1_ = nullptr;     // 1032
    QLineEdit* carrier2_ = nullptr;     // 1033
    QComboBox* bandwidth_ = nullptr;    // 1034
    QComboBox* deemphasis_ = nullptr;   // 1035
    QLabel* outputChannel_ = nullptr;   // 1046
    QLineEdit* outputFreq_ = nullptr;   // 1037
    QCheckBox* active_ = nullptr;       // 1184
    QLabel* rfFilterLabel_ = nullptr;   // 1634
    QComboBox* rfFilter_ = nullptr;     // 1632
    QComboBox* audioMode_ = nullptr;    // 1038
    QComboBox* deviation_ = nullptr;    // 1039
    QComboBox* audioSource_ = nullptr;  // 1041
    QComboBox* videoSource_ = nullptr;  // 1040
    QPushButton* level_ = nullptr;      // 1633
};
