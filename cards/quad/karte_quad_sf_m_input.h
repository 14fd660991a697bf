#pragma once
// The input page of the multi-input cards with cable or terrestrial tuners or
// ASI inputs: the four-input service-filter cards (0x9A, 0x9B; 0x9C with ASI)
// and the four-input decoder cards (0xCC, 0xCD). Inputs A and B with their
// stream names and identities, tuner mode, channel or frequency, bandwidth,
// remote supply and frontend switch.
#include "cards/card_sheet.h"

class CLabel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Karte_Quad_SF_M_Input : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Quad_SF_M_Input(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;

    void OnTunerModeChanged();
    void OnChannelChosen(int input);
    void OnFrontendSwitched(int input);
    void OnToggleIdFormat();
    void ShowTunerStatus();

    CLabel* StatusLabel(int input) const { return status_[input]; }
    QPushButton* ErrorInfo() const { return errorInfo_; }
    bool refreshPending = false;
    // The decoder sheet switches on the 47,0-870,0 MHz check of the input
    // frequencies for its types.
    bool frequencyCheck = false;

    struct Input {
        QGroupBox* group = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* tsId = nullptr;
        QLineEdit* onId = nullptr;
        QPushButton* idFormat = nullptr;
        QComboBox* tuner = nullptr;
        QComboBox* channel = nullptr;
        QLineEdit* frequency = nullptr;
        QLabel* rateLabel = nullptr; // "Symbol rate:" or "Bandwidth:"
        QLineEdit* symbolRate = nullptr;
        QLineEdit* neighbour = nullptr;
        QComboBox* bandwidth = nullptr;
        QLabel* fftLabel = nullptr; // "FFT-Mode:" or "Modulation:"
        QComboBox* fft = nullptr;
        QLabel* guardLabel = nullptr;
        QComboBox* guard = nullptr;
        QCheckBox* remote = nullptr;
        QCheckBox* frontend = nullptr;
        QPushButton* quality = nullptr;
        QList<QWidget*> tunerControls; // hidden on ASI inputs
    };
    const Input& InputControls(int x) const { return in_[x]; }

private:
    void showInput(int x);
    bool storeInput(int x);
    void showIds();
    bool checkFrequency(int x) const;

    Input in_[2];
    CLabel* status_[2] = {};
    QPushButton* errorInfo_ = nullptr;
};
