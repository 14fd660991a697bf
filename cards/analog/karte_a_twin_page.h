#pragma once
// The pages of the two-channel analog modulator sheet: one RF channel (input,
// output, status) and the options of the timed input switching. The sheet
// moves the record into the pages and back; the pages fill their lists and
// raise request flags for the sheet's timer.
#include "cards/card_sheet.h"
#include "cards/field_binding.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Karte_A_Twin_Page : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_A_Twin_Page(QWidget* parent = nullptr);

    void FillCombos();
    // Shows or hides the sound-carrier pair choice (1271, 1272 and their labels).
    void ShowSoundCarrierChoice(bool show);
    void OnInputChannelSelected();
    void OnOutputChannelSelected();
    void OnFirstSoundCarrierSelected();

    void SetRowVisible(int control, bool visible) const;
    void SetLabel(int control, const QString& text) const { fields_.SetLabel(control, text); }
    QWidget* Control(int number) const;

    QLabel* programName = nullptr;         // 1254
    QLineEdit* typedName = nullptr;        // 1270
    QLineEdit* satFrequency = nullptr;     // 1255
    QComboBox* inputChannel = nullptr;     // 1423
    QLineEdit* channelFrequency = nullptr; // 1421
    QComboBox* input = nullptr;            // 1256
    QLineEdit* carrier1 = nullptr;         // 1257
    QLineEdit* carrier2 = nullptr;         // 1258
    QComboBox* bandwidth = nullptr;        // 1259
    QComboBox* deemphasis = nullptr;       // 1260
    QLabel* outputLabel = nullptr;         // 1266
    QComboBox* outputChannel = nullptr;    // 1424
    QLineEdit* outputFrequency = nullptr;  // 1262
    QCheckBox* active = nullptr;           // 1261
    QComboBox* rfFilter = nullptr;         // 1265
    QComboBox* audioMode = nullptr;        // 1263
    QComboBox* deviation = nullptr;        // 1264
    QComboBox* pairFirst = nullptr;        // 1271
    QComboBox* pairSecond = nullptr;       // 1272
    QPushButton* level = nullptr;          // 1574
    QLineEdit* statusCode = nullptr;       // 1267
    QLineEdit* statusState = nullptr;      // 1268
    QLineEdit* statusAdvice = nullptr;     // 1269

private:
    cards::FieldBinder fields_;
    cards::FieldBinder outputs_;
};

class Karte_A_Twin_Page_opt : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kUpdateTime };
    explicit Karte_A_Twin_Page_opt(QWidget* parent = nullptr);

    void EnableSwitchTimes();

    QCheckBox* switching = nullptr;    // 1376
    QLineEdit* time1 = nullptr;        // 1377
    QLineEdit* time2 = nullptr;        // 1378
    QLineEdit* satFrequency = nullptr; // 1379
    QPushButton* update = nullptr;     // 1381
    QLabel* vpsTime = nullptr;         // 1380
};
