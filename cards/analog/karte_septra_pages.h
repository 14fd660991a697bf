#pragma once
// The two pages of the multi-output FM card sheet and the options dialog of
// one FM output. The pages own their controls and lists; the sheet fills
// them from the card record and takes them back. What a page cannot do on
// its own (channel search, program selection, error info) it asks the sheet
// for by raising a request that the sheet's timer serves.
#include "cards/card_sheet.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace septra {

inline constexpr int kOutputs = 8;

// Requests of the pages, served by the sheet's timer 106.
enum Request { kErrorInfo = 0, kChannelSearch = 1 };

// The status group of one tuner, present on both pages.
struct TunerStatus {
    QLineEdit* code = nullptr;        // 1710 A, 1284 B
    QLineEdit* state = nullptr;       // 1713 A, 1712 B
    QPushButton* errorInfo = nullptr; // 1636 A, 1637 B
};

} // namespace septra

// Page 220 "Input parameter": tuners A and B. Each tuner's controls are the
// left (A) or right (B) control of the pairs.
class Karte_Septra_Page : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Septra_Page(QWidget* parent = nullptr);

    void OnInitPage() override;
    // Selection change of an input-channel combo: the channel's frequency,
    // or the edit enabled for "free".
    void OnInputChannelSelected(int tuner);
    void OnCheckSignalQuality(int tuner);

    struct Tuner {
        QLabel* firstLabel = nullptr;          // 1106 / 1751
        QLineEdit* packet = nullptr;           // 1688 / 1689
        QLabel* packetText = nullptr;          // 1210 / 1213
        QLineEdit* satFrequency = nullptr;     // 1211 / 1212
        QLabel* mhz = nullptr;                 // 1140 / 1792
        QComboBox* channel = nullptr;          // 1042 / 1043
        QLineEdit* channelFrequency = nullptr; // 1036 / 1037
        QLabel* secondLabel = nullptr;         // 1791 / 1793
        QComboBox* input = nullptr;            // 1226 / 1227
        QLineEdit* symbolRateK = nullptr;      // 1563 / 1565
        QLabel* kss = nullptr;                 // 1564 / 1566
        QLabel* thirdLabel = nullptr;          // 1684 / 1794
        QComboBox* modulation = nullptr;       // 1508 / 1509
        QLineEdit* symbolRateM = nullptr;      // 1214 / 1216
        QLabel* mss = nullptr;                 // 1685 / 1795
        QLabel* viterbiLabel = nullptr;        // 1686 / 1796
        QComboBox* viterbi = nullptr;          // 1215 / 1217
        QPushButton* quality = nullptr;        // 1715 / 1716
        septra::TunerStatus status;
    };
    std::array<Tuner, 2> tuners;
    // The signal-quality dialog ran: the sheet shows the status again.
    bool refreshPending = false;
};

// Page 221 "Program overview": one row per FM output and the card's buttons.
class Karte_Septra_pAusgang : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Septra_pAusgang(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnRds(int output);
    void OnOptions(int output);
    // Rows beyond `count` hidden.
    void ShowRows(int count);

    struct Row {
        QLabel* label = nullptr; // "1:" ...
        QComboBox* program = nullptr;
        QCheckBox* active = nullptr;
        QLineEdit* frequency = nullptr;
        QLabel* mhz = nullptr;
        QComboBox* audioMode = nullptr;
        QComboBox* hub = nullptr;
        QPushButton* rds = nullptr;
        QPushButton* options = nullptr;
    };
    std::array<Row, septra::kOutputs> rows;
    std::array<septra::TunerStatus, 2> status;
    QPushButton* search = nullptr;      // 1698
    QPushButton* level = nullptr;       // 1699
    QPushButton* clockSource = nullptr; // 1338
    // Output (1..8) whose program combo the user changed; 0 none.
    int pendingOutput = 0;
};

// Dialog 225 "Options": the RDS source and the manual program selection of
// one output (`output` 0..7), kept in the output's option bytes and RDS PID.
class Karte_Septra_Optionen : public QDialog {
    Q_OBJECT
public:
    explicit Karte_Septra_Optionen(QWidget* parent = nullptr);

    int output = 0;
    int DoModal();

    void OnManualSelection();
    void OnRdsFromPid();

protected:
    void accept() override;

private:
    void OnInitDialog();

    QCheckBox* rds_ = nullptr;            // 1711
    QCheckBox* rdsFromPid_ = nullptr;     // 1714
    QLineEdit* rdsPid_ = nullptr;         // 1715
    QCheckBox* manual_ = nullptr;         // 1713
    QLineEdit* audioPid_ = nullptr;       // 1712
    QLineEdit* pcrPid_ = nullptr;         // 1716
    QPushButton* readOptions_ = nullptr;  // 1699, hidden
    QPushButton* writeOptions_ = nullptr; // 1700, hidden
};
