#pragma once
// The audio/video encoder card (types 0x6E with a QAM output and 0x6F with a
// COFDM output in 2K mode): one analogue or HDMI source encoded into a
// single-service transport stream, put out on an RF channel and on ASI. Most
// of its settings live in the slot's extended record and travel as
// parameter-stream items.
#include "cards/card_dialog_base.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class Karte_AV_QAM_Dlg : public CardDialogBase {
    Q_OBJECT
public:
    explicit Karte_AV_QAM_Dlg(QWidget* parent = nullptr);

    void OnSelchangeInput();
    void OnToggleIdFormat();
    void OnResetCard();
    void OnLevel();
    void OnErrorInfo();

protected:
    void ShowCardRecord() override;
    int StoreControls() override;
    void OnInitDialog() override;
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    // Read card redraws everything, Program card only the status.
    void EndSequence(bool program, bool completed) override;

private:
    void buildControls();
    // The record into the controls; ShowCardRecord keeps the record as it was.
    void showRecord();
    void ShowStreamIds();
    void StoreStreamIds();
    void ShowInputDependentControls();
    void ShowEncoderStatus();
    bool Cofdm() const;

    QComboBox* input_ = nullptr;        // 1134
    QComboBox* systemRate_ = nullptr;   // 1135
    QComboBox* audioRate_ = nullptr;    // 1136
    QComboBox* audioMode_ = nullptr;    // 1137
    QComboBox* audioLevel_ = nullptr;   // 1138
    QLabel* audioLevelLabel_ = nullptr; // 2318
    QCheckBox* scaleToSd_ = nullptr;    // 1773, never shown
    QLineEdit* serviceName_ = nullptr;  // 2316
    QLineEdit* providerName_ = nullptr; // 2317
    // TS-ID, ON-ID, Service-ID, PMT, video, audio and PCR PID, with their
    // number-base buttons.
    std::array<QLineEdit*, 7> ids_{};
    std::array<QPushButton*, 7> idButtons_{};

    QGroupBox* rfGroup_ = nullptr;         // 2385
    QLabel* outputChannel_ = nullptr;      // 1127
    QCheckBox* active_ = nullptr;          // 1162
    QLineEdit* outputFrequency_ = nullptr; // 1124
    QLabel* spectrumLabel_ = nullptr;      // 2380, "Guard interval:" on COFDM
    QRadioButton* normal_ = nullptr;       // 1133
    QRadioButton* inverted_ = nullptr;     // 1132
    QComboBox* guard_ = nullptr;           // 1142
    QLabel* rateLabel_ = nullptr;          // 2381, "FEC:" on COFDM
    QComboBox* symbolRate_ = nullptr;      // 1131
    QLabel* symbolRateUnit_ = nullptr;     // 2382
    QComboBox* codeRate_ = nullptr;        // 1143
    QComboBox* modulation_ = nullptr;      // 1130
    QLabel* bandwidthLabel_ = nullptr;     // 2383
    QComboBox* bandwidth_ = nullptr;       // 1141
    QLabel* bandwidthUnit_ = nullptr;      // 2384

    QCheckBox* asiActive_ = nullptr;    // 1163
    QLineEdit* dataRate_ = nullptr;     // 2323
    QComboBox* tsFormat_ = nullptr;     // 1139
    QComboBox* packetLength_ = nullptr; // 1140

    QPushButton* errorInfo_ = nullptr; // 1887
};

// The lines of the error information for the slot's two error pairs, in the
// card's order ("HD-Encoder\n" ...).
QString EncoderErrorText(const uint8_t first[2], const uint8_t second[2]);
