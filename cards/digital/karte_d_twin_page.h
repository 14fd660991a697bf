#pragma once
// The pages of the twin QAM sheet: one channel (input, output, status) and
// the options of one channel (program filter, PID remapping, stream identity,
// CA descriptor). The sheet moves the record into the pages and back; the
// pages fill their lists and raise request flags for the sheet's timer.
#include "cards/card_sheet.h"
#include "cards/field_binding.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class Karte_D_Twin_Page : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kOutputChanged, kInputChannelChanged };
    // channel 0 A, 1 B
    Karte_D_Twin_Page(int channel, QWidget* parent = nullptr);

    void OnInitPage() override;
    // Record -> controls (the sheet's ShowChannelA / ShowChannelB).
    void ShowChannel();
    // Controls -> record; 0 when the output symbol rate was refused.
    int StoreChannel();
    // The selected input channel's frequency and bandwidth (DVB-T, DVB-C).
    void ApplyInputChannel();
    void ShowStatus();
    void FillCombos();

    int channel() const { return channel_; }
    QWidget* Control(int number) const;

    QLabel* programName = nullptr;        // 1210
    QLineEdit* typedName = nullptr;       // 1688
    QLineEdit* satFrequency = nullptr;    // 1211
    QComboBox* inputChannel = nullptr;    // 1863
    QLineEdit* inputFrequency = nullptr;  // 1864
    QComboBox* input = nullptr;           // 1226
    QComboBox* bandwidth = nullptr;       // 1865
    QLineEdit* satRate = nullptr;         // 1214
    QLineEdit* cableRate = nullptr;       // 1988
    QComboBox* fftMode = nullptr;         // 1866
    QComboBox* cableModulation = nullptr; // 1989
    QComboBox* viterbi = nullptr;         // 1215
    QComboBox* guard = nullptr;           // 1867
    QComboBox* searchMode = nullptr;      // 1228
    QLabel* outputChannel = nullptr;      // 1216
    QCheckBox* active = nullptr;          // 1217
    QLineEdit* outputFrequency = nullptr; // 1218
    QComboBox* grid = nullptr;            // 1227
    QComboBox* rfFilter = nullptr;        // 1630
    QRadioButton* normal = nullptr;       // 1219
    QRadioButton* inverted = nullptr;     // 1220
    QComboBox* outputRate = nullptr;      // 1221
    QComboBox* adaptive = nullptr;        // 1632
    QComboBox* modulation = nullptr;      // 1222
    QPushButton* level = nullptr;         // 1631
    QLineEdit* statusCode = nullptr;      // 1223
    QLineEdit* statusState = nullptr;     // 1224
    QLineEdit* statusAdvice = nullptr;    // 1225
    QPushButton* errorInfo = nullptr;     // 1636

private:
    void build();
    void layoutForInput();

    int channel_;
    cards::FieldBinder inputFields_;
    cards::FieldBinder outputFields_;
};

class Karte_D_Twin_Page_opt : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kCaChanged, kIdFormatToggled };
    Karte_D_Twin_Page_opt(int channel, QWidget* parent = nullptr);

    void OnInitPage() override;
    void ShowOptions();
    void StoreOptions();
    // The TS-ID and ON-ID texts in the current display format into the record.
    void StoreStreamIds();
    void ShowStreamIds();
    void OnCatProcessing();

    QWidget* Control(int number) const;
    int channel() const { return channel_; }

    QCheckBox* catProcessing = nullptr; // 1383
    QLineEdit* caSystemId = nullptr;    // 1384
    QLineEdit* operatorId = nullptr;    // 1386
    QLineEdit* tsId = nullptr;          // 1300
    QLineEdit* onId = nullptr;          // 1301
    QPushButton* formatTs = nullptr;    // 1869
    QPushButton* formatOn = nullptr;    // 1870
    QGroupBox* caGroup = nullptr;       // 1382
    bool cat = false;

private:
    void build();

    int channel_;
    cards::FieldBinder filter_;
    cards::FieldBinder remapOld_;
    cards::FieldBinder remapNew_;
};

// Visibility, labels and enabled state of the CA descriptor group of an
// option page, and the remapping edits the card type lacks.
void ShowCaDescriptorControls(QWidget* page, int channel);
