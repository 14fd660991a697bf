#pragma once
// The output options of the cards that decode a program stream to an analog
// TV channel: data services (VPS or RDS, teletext, WSS), on-screen messages,
// bottom mask, output format, inserted test lines, a test picture and a
// manual program choice by PIDs. Edits the two 12-byte option blocks of one
// channel in the card record; the card dialogs send them.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class Karte_DVBT_PAL_Optionen : public QDialog {
    Q_OBJECT
public:
    // `channel` 0 (channel A) or 1 (channel B) of the current card.
    explicit Karte_DVBT_PAL_Optionen(int channel, QWidget* parent = nullptr);

    // Record -> controls, with the enabling.
    void ShowOptions();
    // Controls -> record; 0 when a test line was refused (the stores before
    // the refusal stay).
    int StoreOptions();
    // Alt+C: the options of this card into every card of the same type.
    void OnCopyOptions();

    void accept() override;

private:
    void buildControls();
    void onInitDialog();
    void onLineCheck();
    void onManualSelection();
    uint8_t* block1() const;
    uint8_t* block2() const;

    int channel_;
    uint8_t type_;

    QCheckBox* vps_ = nullptr;         // 1556
    QCheckBox* cniFixed_ = nullptr;    // 1568
    QLineEdit* cni_ = nullptr;         // 1598
    QCheckBox* teletext_ = nullptr;    // 1557
    QComboBox* wss_ = nullptr;         // 1641
    QCheckBox* noOsd_ = nullptr;       // 1562
    QCheckBox* noOsdRadio_ = nullptr;  // 1563
    QComboBox* bottomMask_ = nullptr;  // 1642
    QCheckBox* panScan_ = nullptr;     // 1569
    QCheckBox* ccir17_ = nullptr;      // 1559
    QLineEdit* ccir17Line_ = nullptr;  // 1592
    QCheckBox* ccir18_ = nullptr;      // 1560
    QLineEdit* ccir18Line_ = nullptr;  // 1593
    QCheckBox* ccir331_ = nullptr;     // 1566
    QLineEdit* ccir331Line_ = nullptr; // 1596
    QCheckBox* ramp_ = nullptr;        // 1567
    QLineEdit* rampLine_ = nullptr;    // 1597
    QCheckBox* sinXx_ = nullptr;       // 1561
    QLineEdit* sinXxLine_ = nullptr;   // 1594
    QComboBox* testPicture_ = nullptr; // 1640
    QCheckBox* manual_ = nullptr;      // 1558
    QLineEdit* videoPid_ = nullptr;    // 1591
    QLineEdit* audioPid_ = nullptr;    // 1590
    QLineEdit* audio2Pid_ = nullptr;   // 1595
    QLineEdit* pcrPid_ = nullptr;      // 1589
    QLineEdit* teletextPid_ = nullptr; // 1588
};
