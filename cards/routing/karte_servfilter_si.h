#pragma once
// The SI configuration of the service-filter cards (dialog 253
// "SI-Configuration"): per output whether the card processes the SI/PSI
// tables, which services of the output's own input pass, up to four PID
// remappings, one processed CA descriptor and (0xF9-0xFC) a manually inserted
// TS-ID/ON-ID. Each output edits only its own input's tables and empties the
// other inputs' tables of that output.
#include "cards/card_sheet.h"

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

// One output (dialog 254).
class Karte_ServFilter_Config_Page : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kRefresh, kManualInsertion };
    explicit Karte_ServFilter_Config_Page(int output, QWidget* parent = nullptr);

    void OnDropFilter();
    void OnPassFilter();
    void OnAddServiceId();
    void OnAddPidRemap();

    int output = 0;
    int mode = 0; // filter mode as last confirmed: 0 drop, 1 pass

    QCheckBox* processing = nullptr;      // 1773
    QRadioButton* drop = nullptr;         // 1975
    QRadioButton* pass = nullptr;         // 1976
    QCheckBox* unreferenced = nullptr;    // 1774
    QComboBox* serviceIds = nullptr;      // 1977
    QPushButton* addService = nullptr;    // 1978
    QPushButton* deleteService = nullptr; // 1979
    QCheckBox* cat = nullptr;             // 1980
    QLineEdit* caSystemId = nullptr;      // 1981
    QLineEdit* operatorId = nullptr;      // 1982
    QComboBox* remaps = nullptr;          // 1983
    QPushButton* addRemap = nullptr;      // 1984
    QPushButton* deleteRemap = nullptr;   // 1985
    QGroupBox* identification = nullptr;  // "TS-Identification"
    QLineEdit* tsId = nullptr;            // 2388
    QLineEdit* onId = nullptr;            // 2390
    QCheckBox* manual = nullptr;          // 2391

private:
    void build();
    void onModeRadio(int clicked);
};

// The host page with an inner tab per output.
class Karte_ServFilter_Config_Sheet : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_ServFilter_Config_Sheet(QWidget* parent = nullptr);
    static QString Title() { return QStringLiteral("SI-Configuration"); }

    void OnInitPage() override;
    void OnSetActive() override;
    // Stores both outputs and runs the conflict check; the page is always left.
    int OnKillActive() override;

    void LoadSiPage(Karte_ServFilter_Config_Page* page, int output);
    void StoreSiPage(Karte_ServFilter_Config_Page* page, int output);

    cards::OutputTabHost* Outputs() const { return outputs_; }
    Karte_ServFilter_Config_Page* ConfigPage(int output) const { return pages_[output]; }

private:
    void serve(cards::CardPage* page);

    cards::OutputTabHost* outputs_ = nullptr;
    std::array<Karte_ServFilter_Config_Page*, 2> pages_{};
};
