#pragma once
// The router's planning pages: hardware, inputs, outputs, the routing
// configuration of each output (with its file) and the offline routing. They
// edit the card record and the extended record of the current base unit and
// slot (project::currentUnit / currentSlot) and never talk to the card.
//
// How a sheet hosts them (the router sheet, the two-output router, the
// service-filter cards):
//  - construct each page and add it with AddPage(page, page->Title());
//  - the pages follow the CardPage rules: OnSetActive shows the records,
//    OnKillActive stores them (0 refuses, the user stays);
//  - the sheet's timer 106 serves Karte_Router_Hardware_Page::kRebuild
//    (RequestRebuild(0)) and Karte_Router_Page::kRefresh (OnKillActive,
//    status, OnSetActive);
//  - the input and output pages offer their status labels and "Error info"
//    buttons for the sheet's status display;
//  - the routing-configuration and offline pages hold an inner tab per output
//    ("Output A" ...), outputs C and D by the presence tests of
//    router_plan_record.h, and run their own timers;
//  - leaving the offline page runs the conflict check with its questions, so
//    a sheet's validation before Program card and Close calls that page's
//    OnKillActive only while it is the active page.
#include "cards/card_sheet.h"
#include "cards/field_binding.h"
#include "cards/routing/input_page_rows.h"
#include "cards/routing/rf_output_rows.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CLabel;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

// "Hardware configuration" (dialog 248): tuner type, global SDTother/EITother
// processing, the ASI mode and the bypass sources of outputs C and D.
class Karte_Router_Hardware_Page : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kRebuild }; // the tuner type changed the page set
    explicit Karte_Router_Hardware_Page(QWidget* parent = nullptr);
    static QString Title() { return QStringLiteral("Hardware configuration"); }

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override; // always 1

    QComboBox* tunerA = nullptr;      // 1911
    QComboBox* tunerB = nullptr;      // 1912
    QCheckBox* globalOther = nullptr; // 1773
    QComboBox* mode = nullptr;        // 1913
    QComboBox* portC = nullptr;       // 1919
    QComboBox* portD = nullptr;       // 1918

private:
    void build();
    void fillPorts();
    void onRefresh();
    void onTunerType();
    void onPort(int output);

    QLabel* modeLabel_ = nullptr;   // 1921
    QLabel* bypassLabel_ = nullptr; // 1920
    QLabel* rowD_ = nullptr;        // 1914
    QLabel* rowC_ = nullptr;        // 1915
    QLabel* inputC_ = nullptr;      // 1916
    QLabel* inputD_ = nullptr;      // 1917
    int shownTuner_ = 0;            // the entry 1911 showed for the record
    bool tunerPicked_ = false;      // the user picked an entry of 1911
};

// "Input parameter" (dialog 272): tuner inputs A and B, ASI inputs C and D.
class Karte_Router_Page : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kRefresh }; // after the signal-quality dialog
    explicit Karte_Router_Page(QWidget* parent = nullptr);
    static QString Title() { return QStringLiteral("Input parameter"); }

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override; // always 1

    CLabel* StatusLabel(int input) const { return status_[input]; } // 1765, 1714, 1715, 1716
    QPushButton* ErrorInfo() const { return errorInfo_; }           // 1886

    // frequency (1211 / 1212), input (1226 / 1227), searchMode (1228 /
    // 1229), symbolRate (1214 / 1216), viterbi (1215 / 1217): tuner inputs.
    struct Input : routing::InputTunerControls, routing::InputIdControls {
        QLabel* packetName = nullptr;    // 1210 / 1213 (tuner inputs)
        QLineEdit* packetEdit = nullptr; // 1310 / 1311 / 1308 / 1309
        // tsId, onId, idFormat (1690-1693), active (1761, 1764, 1768, 1771),
        // lock (1760, 1763, 1767, 1770), signal (1759, 1762, 1766, 1769).
        QGroupBox* group = nullptr;
        std::vector<QWidget*> tuner;  // the controls of a tuner input
        std::vector<QWidget*> packet; // the typed program packet of an ASI input, with its label
    };
    std::array<Input, 4> inputs;

private:
    void build();
    void enableInput(int i);
    void onToggleIdFormat();
    void onFrontendActive(int i);

    std::array<CLabel*, 4> status_{};
    QPushButton* errorInfo_ = nullptr;
    cards::FieldBinder ids_;   // TS-ID and ON-ID of every input
    cards::FieldBinder names_; // the program packets and words of inputs C and D
};

// "Output parameter" (dialog 232): RF outputs A and B, ASI outputs C and D.
class Karte_Router_Output : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Router_Output(QWidget* parent = nullptr);
    static QString Title() { return QStringLiteral("Output parameter"); }

    void OnInitPage() override;
    void OnSetActive() override;
    // 0 when an RF symbol rate or an ASI data rate was refused.
    int OnKillActive() override;

    CLabel* StatusLabel(int output) const { return status_[output]; } // 1784, 1766, 1786, 1768
    QPushButton* ErrorInfo() const { return errorInfo_; }             // 1886

    // The numbers of routing::kRfOutputNumbers.
    struct Rf : routing::RfOutputControls {};
    struct Asi {
        QGroupBox* group = nullptr;
        QLineEdit* rate = nullptr;          // 1752 / 1757
        QLabel* unit = nullptr;             // 1924 / 1933
        QRadioButton* continuous = nullptr; // 1753 / 1758
        QRadioButton* packet = nullptr;     // 1754 / 1759
        QRadioButton* length188 = nullptr;  // 1755 / 1760
        QRadioButton* length204 = nullptr;  // 1756 / 1761
    };
    std::array<Rf, 2> rf;
    std::array<Asi, 2> asi;

private:
    void build();
    void onChannel(int output);

    std::array<CLabel*, 4> status_{};
    QPushButton* errorInfo_ = nullptr;
    cards::FieldBinder rows_; // both RF outputs, then both ASI outputs
};

class Karte_Router_KXP_Config_Page;
class Karte_Router_Offline_Page;

// "GVL-Configuration" (dialog 246): an inner tab per output with the SI/PSI
// rules, the repetition rates and the routing configuration file.
class Karte_Router_KXP_Config_Sheet : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Router_KXP_Config_Sheet(QWidget* parent = nullptr);
    ~Karte_Router_KXP_Config_Sheet() override;
    static QString Title() { return QStringLiteral("GVL-Configuration"); }

    void OnInitPage() override;
    void OnSetActive() override;
    // Stores every output; 0 at the first refused value.
    int OnKillActive() override;

    // Adds or removes the tabs of outputs C and D by the presence tests.
    void UpdateOutputPages();
    int StoreConfigPage(int output, bool afterProcessingClick);
    void ShowConfigPage(int output);
    void LoadGvlFile(int output);
    void SaveGvlFile(int output);

    cards::OutputTabHost* Outputs() const { return outputs_; }
    Karte_Router_KXP_Config_Page* ConfigPage(int output) const;

private:
    void onTimer();

    cards::OutputTabHost* outputs_ = nullptr;
    QTimer* timer_ = nullptr;
};

// "Offline-Routing" (dialog 241): per output and input the service and PID
// filters and the remappings, with the conflict check on leaving.
class Karte_Router_Offline_Sheet : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Router_Offline_Sheet(QWidget* parent = nullptr);
    ~Karte_Router_Offline_Sheet() override;
    static QString Title() { return QStringLiteral("Offline-Routing"); }

    void OnInitPage() override;
    void OnSetActive() override;
    // Stores the outputs and runs the conflict check; never refuses.
    int OnKillActive() override;

    void UpdateOutputPages();
    void StoreOfflinePage(int output);
    void ShowOfflinePage(int output);

    cards::OutputTabHost* Outputs() const { return outputs_; }
    Karte_Router_Offline_Page* OfflinePage(int output) const;

private:
    void onTimer();

    cards::OutputTabHost* outputs_ = nullptr;
    QTimer* timer_ = nullptr;
};

// The output tabs of an inner host follow the presence of outputs C and D;
// `make` builds the page of output 2 or 3. The active tab is kept.
void UpdateOutputTabs(cards::OutputTabHost* host, const std::function<cards::CardPage*(int output)>& make);

// The CAT configuration of one output (dialog 249), modal. Returns the
// dialog's result.
int OpenCatDialog(QWidget* parent, int output);
