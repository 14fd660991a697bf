#pragma once
// Time-shared RF channels (dialog 195): the card that gives the time of day,
// and ten entries of six switchings that let the bus controller switch
// between cards feeding the same output channel; the reference card's clock
// can be read, and logged over time while the bus trace is on.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// A card that can take part, found in the project when the dialog opens.
struct TimeSharedCard {
    QString name;
    QString label; // output channel
    uint8_t frequency[2];
    uint8_t busAddress;
    int unit;
    uint8_t slotByte; // slot number 1-8, bit 7 = channel B
};

// Builds the reference and switching lists from the project (at most 130
// entries each; the rest are dropped).
void BuildCardLists(std::vector<TimeSharedCard>& reference, std::vector<TimeSharedCard>& switching);

// A typed time ("730", "07:30") as minutes of the day; 1440 and above give 0.
int ParseSwitchingTime(const QString& text);

class ModemConfigZeitPatDlg : public QDialog {
    Q_OBJECT
public:
    explicit ModemConfigZeitPatDlg(QWidget* parent = nullptr);
    ~ModemConfigZeitPatDlg() override;

    void accept() override; // OnOK: store the current entry, close
    void ShowEntry();
    void StoreEntry();

    // The file the time test logs to; empty cancels. A save dialog in the program.
    std::function<QString()> chooseTestFile;

private:
    // Asks the time reference card for its clock and shows it; false when
    // no reference is selected or the read failed.
    bool readTime();
    void onTimeTest();
    void showSwitching(int s);
    void storeSwitching(int s);
    void onSwitchingChanged(int s);
    QString slotInfo(const TimeSharedCard& card, bool reference) const;

    std::vector<TimeSharedCard> reference_;
    std::vector<TimeSharedCard> switching_;
    int entry_ = 0;

    QComboBox* referenceCombo_;
    QLabel* referenceInfo_;
    QLineEdit* time_;
    QLineEdit* date_;
    QPushButton* timeTest_;
    QComboBox* entryCombo_;
    QGroupBox* group_;
    QLineEdit* times_[6];
    QComboBox* cards_[6];
    QLabel* infos_[6];
};
