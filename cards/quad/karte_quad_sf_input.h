#pragma once
// The satellite input page of the four-input service-filter card: four card
// inputs In1-In4 wired to the unit's satellite IF inputs, and four receive
// channels A1, A2, B1, B2 (two, A and B, on 0x98 and 0x99), each tuned to a
// transponder of the unit's satellite program list.
#include "cards/card_sheet.h"

#include <vector>

class CLabel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Karte_Quad_SF_Input : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Quad_SF_Input(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;

    void FillProgramPacketLists();
    void OnProgramPacketChosen(int channel);
    void OnFrontendSwitched(int channel);
    void OnInputSelectionChanged();
    void OnToggleIdFormat();

    bool FourChannels() const { return fourChannels_; }
    CLabel* StatusLabel(int channel) const { return status_[channel]; }
    QPushButton* ErrorInfo() const { return errorInfo_; }
    bool refreshPending = false;

    struct Channel {
        QGroupBox* group = nullptr;
        QComboBox* packet = nullptr;
        QLineEdit* frequency = nullptr;
        QComboBox* input = nullptr;
        QComboBox* search = nullptr;
        QLineEdit* symbolRate = nullptr;
        QComboBox* viterbi = nullptr;
        QLineEdit* tsId = nullptr;
        QLineEdit* onId = nullptr;
        QCheckBox* frontend = nullptr;
        QCheckBox* lock = nullptr;
        QPushButton* idFormat = nullptr;
        QPushButton* quality = nullptr;
    };
    const Channel& ChannelControls(int c) const { return ch_[c]; }
    QComboBox* InputSelection(int k) const { return in_[k]; }

private:
    void showProgramPacket(int c);
    void selectSatInput(int k);
    void showIds();
    void storeIds();
    void storeProgramPacket(int c, char* destination);
    void enableChannel(int c);
    QString channelName(int c) const;

    Channel ch_[4];
    QComboBox* in_[4] = {};
    QLabel* inLabel_[4] = {};
    CLabel* status_[4] = {};
    QPushButton* errorInfo_ = nullptr;
    std::vector<int> inputNumbers_[4]; // combo entry -> satellite input number (0 open)
    bool fourChannels_ = true;
    bool loading_ = false;
};
