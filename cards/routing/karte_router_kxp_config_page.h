#pragma once
// One output's tab of the routing-configuration page (dialog 247): the rules
// by which the card builds or passes the SI/PSI tables of the output, their
// repetition rates and the output's TS identification. Its notifications only
// raise requests; the hosting page's timer serves them.
#include "cards/card_sheet.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Karte_Router_KXP_Config_Page : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kToggleBase, kRefresh, kStoreRefresh, kNitChanged, kOpenCat, kLoadFile, kSaveFile };
    explicit Karte_Router_KXP_Config_Page(int output, QWidget* parent = nullptr);

    int output() const { return output_; }
    // Record -> controls, and controls -> record (0 at the first refused value).
    void ShowConfig();
    int StoreConfig(bool afterProcessingClick);
    // The edits of the standard repetition rates.
    void SetStandardRates();

    // The rows of the SI/PSI tables.
    enum Row {
        kTdt,
        kPat,
        kPmt,
        kCat,
        kSdtActual,
        kSdtOther,
        kBat,
        kNit,
        kEitActual,
        kEitActualSch,
        kEitOther,
        kEitOtherSch,
        kRows
    };
    struct RowControls {
        QLabel* label = nullptr;
        QComboBox* source = nullptr;
        QLineEdit* pid = nullptr;
        QLineEdit* rate = nullptr;
        QLabel* priorityLabel = nullptr;
        QComboBox* priority = nullptr;
    };
    std::array<RowControls, kRows> rows;

    QCheckBox* siBuffering = nullptr;     // 1774
    QCheckBox* siProcessing = nullptr;    // 1783
    QCheckBox* nitBuffering = nullptr;    // 1798
    QCheckBox* nitProcessing = nullptr;   // 1797
    QCheckBox* eitBuffering = nullptr;    // 1782
    QCheckBox* eitProcessing = nullptr;   // 1784
    QCheckBox* catEnabled = nullptr;      // 1773
    QPushButton* catButton = nullptr;     // 1890
    QComboBox* mode = nullptr;            // 1788
    QLabel* ratesLabel = nullptr;         // 1905
    QPushButton* standardRates = nullptr; // 1771
    QPushButton* load = nullptr;          // 1949
    QPushButton* save = nullptr;          // 1948
    QLineEdit* tsId = nullptr;            // 1879
    QLineEdit* onId = nullptr;            // 1880
    QCheckBox* manual = nullptr;          // 1877
    QPushButton* tsBase = nullptr;        // 1878
    QPushButton* pidBase = nullptr;       // 1888

    // Memory of the processing boxes before a click on them.
    bool siWasOn = false;
    bool eitWasOn = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void applyVisibility();
    void checkNitSwitchOff(bool buffering);

    int output_;
};

// The rate of a table as typed: 1 within 25 ... maximum ms, else the message
// and 0.
int CheckRepeatRate(int output, const char* tableName, const QString& text, int maximum, int* value);
