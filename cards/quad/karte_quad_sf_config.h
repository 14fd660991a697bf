#pragma once
// The SI/PSI configuration of the four-input service-filter card: one page
// per output (the stream of the output's own input) with SI/PSI processing,
// service drop or pass filter, CAT processing, PID remappings and the
// output's TS-ID / ON-ID, and the offline check for services and PIDs that
// an output would carry twice.
#include "cards/card_sheet.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class Karte_Quad_SF_Config_Page : public cards::CardPage {
    Q_OBJECT
public:
    enum ListKind { ServiceIds, Pids, PidRemapping, SidRemapping };

    explicit Karte_Quad_SF_Config_Page(int output, QWidget* parent = nullptr);

    void AddListEntry(QComboBox* combo, int maximum, ListKind kind);
    void OnFilterKindClicked(int kind);

    int output;
    bool reloadRequest = false;
    bool manualChanged = false;
    int previousKind = -1;

    QCheckBox* processing = nullptr; // 1773
    QRadioButton* drop = nullptr;    // 1975
    QRadioButton* pass = nullptr;    // 1976
    QCheckBox* unreferenced = nullptr;
    QComboBox* serviceIds = nullptr;
    QPushButton* addService = nullptr;
    QPushButton* deleteService = nullptr;
    QCheckBox* catProcessing = nullptr;
    QLineEdit* caSystemId = nullptr;
    QLineEdit* operatorId = nullptr;
    QComboBox* pidRemaps = nullptr;
    QPushButton* addRemap = nullptr;
    QPushButton* deleteRemap = nullptr;
    QLineEdit* tsId = nullptr;
    QLineEdit* onId = nullptr;
    QCheckBox* manual = nullptr;
    QGroupBox* sidGroup = nullptr;
    QGroupBox* idGroup = nullptr;
    QLabel* remapNote = nullptr;
};

class Karte_Quad_SF_Config_Sheet : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Quad_SF_Config_Sheet(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;

    void LoadConfigPage(Karte_Quad_SF_Config_Page* page, int output);
    void StoreConfigPage(Karte_Quad_SF_Config_Page* page, int output);
    // 0 when the user cancelled at a conflict, else 1.
    int CheckOfflineConflicts();
    // Stores every page (what leaving the tab does).
    void StoreAll();
    // What the pages show without the record holding it (the SI word of the
    // twin types), stored by Close and Program card while the tab is not
    // the active one.
    void StoreShownDefaults();
    // The IDs of the outputs without IDs set by hand taken from their
    // channels, as storing the pages does: Close and Program card store the
    // input page after the tab was left, and the outputs must follow it.
    void StoreChannelIdCopies();

    int Outputs() const;
    Karte_Quad_SF_Config_Page* ConfigPage(int output) const { return pages_[output]; }
    cards::OutputTabHost* Host() const { return host_; }

private:
    void serve(cards::CardPage* page);

    cards::OutputTabHost* host_ = nullptr;
    Karte_Quad_SF_Config_Page* pages_[4] = {};
    bool fourOutputs_ = true;
};
