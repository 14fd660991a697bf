#pragma once
// The two pages of the four-channel FM converter (0xA2): its four FM inputs
// (name, input frequency, attenuation) and its four FM outputs (frequency,
// audio mode, deviation, on/off, RDS). Input i feeds output i.
#include "cards/card_sheet.h"

class CLabel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace fmq {

inline constexpr int kChannels = 4;
// Names on the input page hold at most this many characters.
inline constexpr int kNameLength = 12;

// Where channel i (input i and output i) lies in the card record.
struct ChannelBytes {
    int name;        // char[21]: the name shown
    int nameCopy;    // its second place, -1 none
    int input;       // input frequency, BCD pair (low first)
    int attenuation; // byte, dB x 2
    int block;       // output block: flags, deviation, frequency pair
    int options;     // options byte 0: bit 0 RDS on
};
inline constexpr ChannelBytes kChannelBytes[kChannels] = {{0, 46, 27, 42, 286, 1082},
                                                          {806, 67, 40, 44, 290, 1087},
                                                          {88, -1, 833, 844, 294, 1092},
                                                          {109, -1, 842, 846, 298, 1097}};

// Outputs 1 and 2 also live in the channel bytes that the whole-record
// exchange carries: flags, deviation, frequency pair and the channel flag
// byte whose bit 4 storing clears.
struct OutputCopy {
    int flags, deviation, frequency, channelFlags;
};
inline constexpr OutputCopy kOutputCopies[2] = {{34, 35, 36, 29}, {840, 841, 848, 835}};

// Deviation ("Audio-Hub") byte and the entry of a list of `count` entries
// from +9,0 dB down in 0,5 dB steps (byte 40 is 0,0 dB).
int DeviationEntry(int count, uint8_t value);
uint8_t DeviationByte(int count, int entry);

} // namespace fmq

class Karte_Quad_FMQ_Input : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Quad_FMQ_Input(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;
    void OnCheckSignalQuality(int input);
    // The four status labels from the card's status bytes (bit 0 cleared).
    void ShowStatus();

    QLineEdit* name[fmq::kChannels] = {};        // 2262-2265
    QLineEdit* frequency[fmq::kChannels] = {};   // 2260, 2261, 2266, 2267
    QComboBox* attenuation[fmq::kChannels] = {}; // 2268-2271
    QPushButton* quality[fmq::kChannels] = {};   // 1759, 1762, 1766, 1769
    CLabel* status[fmq::kChannels] = {};         // 1765, 1714, 1715, 1716
};

class Karte_Quad_FMQ_Output : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Quad_FMQ_Output(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;
    void OnRdsData(int output);
    void OnClockTimeSource();
    void OnLevel();
    // The four status labels from the card's status bytes.
    void ShowStatus();

    QLineEdit* name[fmq::kChannels] = {};      // 1219-1222, disabled
    QLineEdit* frequency[fmq::kChannels] = {}; // 1218, 1224, 1236, 1237
    QComboBox* audioMode[fmq::kChannels] = {}; // 2138-2141
    QComboBox* deviation[fmq::kChannels] = {}; // 2142-2145
    QCheckBox* active[fmq::kChannels] = {};    // 1217, 1223, 2012, 2013
    QCheckBox* rds[fmq::kChannels] = {};       // 1225-1228
    QPushButton* rdsData[fmq::kChannels] = {}; // 1885-1888
    CLabel* status[fmq::kChannels] = {};       // 1784, 1766, 2006, 2011
    QPushButton* clockTime = nullptr;          // 1889
    QPushButton* level = nullptr;              // 1631
};
