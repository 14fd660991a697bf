#pragma once
// Where a multi-output FM card or the four-channel FM converter takes the
// clock time it sends in the RDS CT group: from the RDS data of one of its
// programs, or generated from the TDT of tuner A or B. The choice is the
// card's option byte; the dialog also shows when the card last synchronised
// its clock. It works on the current card; OK stores into the record only,
// the card gets the byte by "Set" or the card dialog's next Program card.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The option byte: bit 5 CT from a program's RDS data, bits 2-4 that
// program (0-7), bit 1 CT from a tuner's TDT, bit 0 that tuner (A, B).
// Bits 6 and 7 (set by the card: a synchronisation time is known) are
// always stored cleared; no program or tuner chosen stores 0.
uint8_t ComposeClockSourceByte(bool fromProgram, int program, bool fromTuner, int tuner);

// "Last Time synchronization: 31.10.2021 - 14:35" from the answer to the
// option-byte read: [2] the byte, [3] [4] the MJD (high byte first), [6]
// [7] hours and minutes (packed BCD); question marks while bit 7 is clear.
QString LastSynchronisationText(const uint8_t* answer);

class RDS_Zeitsignal : public QDialog {
    Q_OBJECT
public:
    explicit RDS_Zeitsignal(QWidget* parent = nullptr);

    // Shows the record's byte and runs the dialog.
    int DoModal();

    void OnReadConfiguration();
    void OnSetConfiguration();
    void OnUseProgramCt();
    void OnUseTunerTdt();

protected:
    void accept() override; // "&Close": store into the record

private:
    void OnInitDialog();
    // 1 when the card takes a CT configuration (the box has been shown otherwise).
    int CheckClockSupport();
    void ShowConfiguration();
    void StoreConfiguration();

    bool busy_ = false;
    QCheckBox* useProgram_ = nullptr; // 1773
    QComboBox* program_ = nullptr;    // 1870
    QCheckBox* useTuner_ = nullptr;   // 1774
    QComboBox* tuner_ = nullptr;      // 1871
    QLabel* lastSync_ = nullptr;      // 1875
    QPushButton* read_ = nullptr;     // 1873
    QPushButton* set_ = nullptr;      // 1872
};
