#pragma once
// The pages of the twin-4 QAM sheet: a channel page (used for channel A with
// the card's input and QAM output, and for channel B, the second source
// without an RF output) and, for 0x75, the options page with its two short
// PID lists and the FIFO measurement. The sheet moves the record into the
// channel pages and back.
#include "cards/card_sheet.h"
#include "cards/field_binding.h"

#include <functional>

class QComboBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class Karte_D_Twin4_Page : public cards::CardPage {
    Q_OBJECT
public:
    // channel 0 A, 1 B
    explicit Karte_D_Twin4_Page(int channel, QWidget* parent = nullptr);

    void OnInitPage() override;
    void FillCombos();
    // Record -> controls (the sheet's ShowChannelA / ShowChannelB).
    void ShowChannel();
    // Status of the channel; the error-info tests use channel A's status byte.
    void ShowStatus();
    int channel() const { return channel_; }

    bool rfFilterChanged = false;

    QLabel* programName = nullptr;        // 1210
    QLineEdit* satFrequency = nullptr;    // 1211
    QComboBox* input = nullptr;           // 1226
    QLineEdit* satRate = nullptr;         // 1214
    QComboBox* viterbi = nullptr;         // 1215
    QComboBox* searchMode = nullptr;      // 1228
    QLineEdit* tsId = nullptr;            // 1300
    QLineEdit* onId = nullptr;            // 1301
    QLabel* outputChannel = nullptr;      // 1216
    QLineEdit* outputFrequency = nullptr; // 1218
    QComboBox* grid = nullptr;            // 1227
    QComboBox* rfFilter = nullptr;        // 1630
    QCheckBox* active = nullptr;          // 1217
    QRadioButton* normal = nullptr;       // 1219
    QRadioButton* inverted = nullptr;     // 1220
    QComboBox* outputRate = nullptr;      // 1221
    QComboBox* modulation = nullptr;      // 1222
    QLineEdit* statusCode = nullptr;      // 1223
    QLineEdit* statusState = nullptr;     // 1225
    QLineEdit* statusAdvice = nullptr;    // 1224
    QPushButton* errorInfo = nullptr;     // 1636
    QPushButton* level = nullptr;         // 1631
    QGroupBox* outputGroup = nullptr;     // 1416

private:
    void build();

    int channel_;
    cards::FieldBinder inputFields_;
    cards::FieldBinder outputFields_;
};

class Karte_D_Twin4_Page_Opt : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_D_Twin4_Page_Opt(QWidget* parent = nullptr);

    int OnKillActive() override;
    // Both lists into their combos, the FIFO texts emptied.
    void ShowLists();
    // The combos into the record; 1 to go on, 0 after "No" to the warning.
    int StoreAndCheckLists();

    void OnAddDropPid();
    void OnAddPassPid();
    void OnDeleteDropPid();
    void OnDeletePassPid();
    void OnTakeOverAll();
    void OnProgramPidFilter();
    void OnMeasure();
    void OnTimer();
    void StopMeasurement();
    bool Measuring() const { return measuring_; }
    // True while the sheet runs a device sequence: the measurement waits.
    std::function<bool()> busy;

    QComboBox* dropList = nullptr;   // 1492
    QComboBox* passList = nullptr;   // 1497
    QLineEdit* fillMax = nullptr;    // 1237
    QLineEdit* fillNow = nullptr;    // 1238
    QLineEdit* lost = nullptr;       // 1239
    QPushButton* measure = nullptr;  // 1417
    QPushButton* program = nullptr;  // 1418
    QPushButton* takeOver = nullptr; // 1419

private:
    void build();
    void showPidList(QComboBox* combo, int channel);
    void storePidList(QComboBox* combo, int channel);
    void addPid(QComboBox* combo, int channel, const QString& prompt);
    void deletePid(QComboBox* combo, int channel);

    bool measuring_ = false;
    QTimer* timer_ = nullptr; // 114
};

// The status texts of a twin-4 channel page (code, state, advice and the
// error-info button), shared by the sheet's status display.
void ShowTwin4Status(int unit, int slot, int channel, QLineEdit* code, QLineEdit* state, QLineEdit* advice,
                     QPushButton* errorInfo);
