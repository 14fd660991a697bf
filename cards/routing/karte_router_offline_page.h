#pragma once
// One output's tab of the offline routing (dialog 240): for the input chosen
// by its radio, the filter type and the lists of service IDs, PIDs and their
// remappings. The lists on screen always belong to one input: a click on
// another input only raises a request, and the hosting page's timer stores
// the old input's lists before it shows the new ones.
#include "cards/card_sheet.h"

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class Karte_Router_Offline_Page : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kInputClicked };
    explicit Karte_Router_Offline_Page(int output, QWidget* parent = nullptr);

    int output() const { return output_; }
    // Record -> controls for the shown input, and back.
    void ShowOffline();
    void StoreOffline();

    std::array<QRadioButton*, 4> inputRadios{}; // 1829, 1828, 1827, 1826
    QRadioButton* drop = nullptr;               // 1830
    QRadioButton* pass = nullptr;               // 1832
    QComboBox* services = nullptr;              // 1820
    QComboBox* pids = nullptr;                  // 1821
    QComboBox* serviceRemaps = nullptr;         // 1835
    QComboBox* pidRemaps = nullptr;             // 1834
    QComboBox* secondaryPids = nullptr;         // 1838
    QGroupBox* inputGroup = nullptr;            // 1953

    int radioInput = 0; // -1: no input checked (a bypassed output)
    int shownInput = 0;
    bool shownDrop = false;

private:
    void build();
    void onFilterType(bool drop);
    void setRadio(int input);

    int output_;
    std::array<QPushButton*, 8> listButtons_{};
    QGroupBox* rateGroup_ = nullptr; // 1954
};

// Warns of a service ID or PID that reaches an output more than once. 1, or 0
// when the user cancelled the check.
int CheckOfflineConflicts();
