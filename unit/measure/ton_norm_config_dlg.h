#pragma once
// Dialog 238 "Settings of the sound standard": stereo standard, the two
// sound-carrier frequencies and their levels of a PAL output. It edits the
// project only; the card's own read and program steps carry the values.
#include <QDialog>
#include <QString>
#include <cstdint>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TonNormConfig : public QDialog {
    Q_OBJECT
public:
    explicit TonNormConfig(QWidget* parent = nullptr);

    QString caption; // set by the opener; empty keeps the resource caption
    int output = 0;  // 0-3 on the four-input decoder cards

    int DoModal();
    void OnInitDialog();
    void OnStandardChanged();
    void OnReadParameters();
    void OnWriteParameters();
    // 1 stored, 0 a value was refused (what came before it is stored).
    int StoreRecord();
    void ShowRecord();
    void accept() override; // stores; closes only when every value was taken

private:
    bool DecoderCard() const;
    void FillCarrierLists();
    void EnableSecondCarrier();
    int CheckCarrierLevel(double value, double lowest, double highest, int carrier, int channel);
    int CheckCarrier(double mhz, int carrier, int channel);
    int StoreLevel(QLineEdit* edit, int carrier, int channel, uint8_t* two, int32_t* field);

    int unit_ = 0;
    int slot_ = 0;
    uint8_t type_ = 0;
    int standard_ = 0;
    QRadioButton* radios_[3] = {};
    QButtonGroup* standardGroup_ = nullptr;
    QComboBox* carriers_[2] = {};
    QLineEdit* levels_[4] = {}; // A1, A2, B1, B2
    QGroupBox* groupA_ = nullptr;
    QGroupBox* groupB_ = nullptr;
    QPushButton* read_ = nullptr;
    QPushButton* write_ = nullptr;
};
