#pragma once
// One channel of a terrestrial converter card: program name, mode (DVB or
// PAL), input channel or free frequency, bandwidth, AGC, output channel and
// frequency, RF filter (0xA1) and the channel's card status.
#include "cards/card_sheet.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class Karte_Terr_Twin_Page : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kInputChannelChanged, kModeChanged };

    explicit Karte_Terr_Twin_Page(int channel, QWidget* parent = nullptr);

    int Channel() const { return channel_; }
    // Record -> page, and page -> record (always taken).
    void ShowChannel();
    void StoreChannel();
    void ShowStatus();
    // The input channels of the mode in `flags` (bit 5: PAL), then "free".
    void RefillInputChannelCombo(uint8_t flags);
    void SetNameLabel();
    // Input channel chosen: its frequency (and in mode DVB its bandwidth).
    void ApplyInputChannel();
    // The record's mode has changed: frequency, lists and output channel follow.
    void ApplyMode();

    void OnSetActive() override { ShowChannel(); }
    int OnKillActive() override {
        StoreChannel();
        return 1;
    }

    QLineEdit* name = nullptr;            // 1835
    QLabel* nameLabel = nullptr;          // 1852
    QComboBox* mode = nullptr;            // 1043
    QComboBox* inputChannel = nullptr;    // 1836
    QLineEdit* inputFrequency = nullptr;  // 1837
    QComboBox* bandwidth = nullptr;       // 1838
    QComboBox* agc = nullptr;             // 1507
    QCheckBox* active = nullptr;          // 1840
    QLabel* outputChannel = nullptr;      // 1841
    QLineEdit* outputFrequency = nullptr; // 1843
    QLabel* rfFilterLabel = nullptr;      // 1854
    QComboBox* rfFilter = nullptr;        // 1844
    QLineEdit* statusCode = nullptr;      // 1847
    QLineEdit* statusState = nullptr;     // 1845
    QLineEdit* statusAdvice = nullptr;    // 1846

private:
    void fillCombos();
    uint8_t& flags() const;
    bool pal() const;

    int channel_;
};
