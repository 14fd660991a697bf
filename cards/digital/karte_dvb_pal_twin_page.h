#pragma once
// The pages of the twin decoder sheet: one channel page for channel A and one
// for channel B (input, output, program stream selection and status), and
// the ASI routing page of the ASI-output types. One page template serves
// every type of the family; the sheet relabels, shows and hides its rows by
// card type when it moves the record into the page.
#include "cards/card_sheet.h"
#include "cards/field_binding.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class Karte_DVB_PAL_Twin_Page : public cards::CardPage {
    Q_OBJECT
public:
    // The pending actions, served by the sheet's timer in this order.
    enum Request {
        kInputChannel,
        kChannelSearch,
        kProgram,
        kAudio,
        kSubtitle,
        kRds,
        kAudioMode,
        kOperationMode,
    };
    Karte_DVB_PAL_Twin_Page(int channel, QWidget* parent = nullptr);

    void OnInitPage() override;
    // The lists that do not change while the sheet is open.
    void FillCombos();
    // Enables or disables the input-parameter rows (1720 on page B).
    void EnableInputControls(bool enable);

    int channelIndex() const { return channel_; }
    QWidget* Control(int number) const;
    cards::FieldBinder& InputFields() { return inputFields_; }
    cards::FieldBinder& OutputFields() { return outputFields_; }
    cards::FieldBinder& SelectionFields() { return selectionFields_; }

    // Set by a completed channel search: the program list is the card's.
    bool programList = false;

    QGroupBox* inputGroup = nullptr;       // 1992
    QLabel* satName = nullptr;             // 1556
    QLineEdit* name = nullptr;             // 1507
    QLineEdit* satFrequency = nullptr;     // 1560
    QLabel* satUnit = nullptr;             // 1558
    QComboBox* inputChannel = nullptr;     // 1042
    QLineEdit* inputFrequency = nullptr;   // 1036
    QComboBox* input = nullptr;            // 1562
    QLineEdit* cableRate = nullptr;        // 1563
    QComboBox* bandwidth = nullptr;        // 1506
    QLineEdit* satRate = nullptr;          // 1567
    QComboBox* modulation = nullptr;       // 1508
    QComboBox* mode = nullptr;             // 1505
    QComboBox* viterbi = nullptr;          // 1569
    QComboBox* guard = nullptr;            // 1504
    QComboBox* searchMode = nullptr;       // 1814
    QCheckBox* useChannelA = nullptr;      // 1720
    QCheckBox* active = nullptr;           // 1285
    QLabel* outputChannel = nullptr;       // 1284
    QLineEdit* outputFrequency = nullptr;  // 1286
    QComboBox* rfFilter = nullptr;         // 1625
    QComboBox* audioMode = nullptr;        // 1316
    QComboBox* level = nullptr;            // 1312
    QComboBox* tvNorm = nullptr;           // 1323
    QComboBox* operation = nullptr;        // 1317
    QPushButton* levelFrequency = nullptr; // 1626
    QPushButton* options = nullptr;        // 1559
    QPushButton* soundStandard = nullptr;  // 1628
    QPushButton* rds = nullptr;            // 1318
    QGroupBox* selectionGroup = nullptr;   // 1991
    QPushButton* search = nullptr;         // 1314
    QComboBox* program = nullptr;          // 1313
    QComboBox* audio = nullptr;            // 1319
    QComboBox* audio2 = nullptr;           // 1320
    QComboBox* subtitle = nullptr;         // 1315
    QCheckBox* tv = nullptr;               // 1308
    QCheckBox* radio = nullptr;            // 1309
    QCheckBox* scrambled = nullptr;        // 1307
    QLineEdit* statusCode = nullptr;       // 1283
    QLineEdit* statusState = nullptr;      // 1281
    QLineEdit* statusAdvice = nullptr;     // 1282

private:
    void build();

    int channel_;
    cards::FieldBinder inputFields_;
    cards::FieldBinder outputFields_;
    cards::FieldBinder selectionFields_;
};

// Whether the input-channel combo lists the second label column of the
// channel table (the centre-frequency labels) for this type and channel flags.
bool InputChannelSecondColumn(uint8_t cardType, uint8_t channelFlags);

// The ASI routing of the ASI-output types: which channel each of the six ASI
// outputs carries, the TS format and the packet length (record byte +34).
class Karte_DVB_PAL_Twin_ASI : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_DVB_PAL_Twin_ASI(QWidget* parent = nullptr);

    // Record -> radio buttons, and back.
    void ShowRouting();
    void StoreRouting();

    // The radio choices: outputs 1-6, TS format, packet length; -1 none.
    int Choice(int row) const;
    QRadioButton* Button(int row, int value) const;

private:
    QRadioButton* buttons_[8][2] = {};
};
