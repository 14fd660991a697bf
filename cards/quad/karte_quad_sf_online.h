#pragma once
// The online page of the four-input service-filter cards 0xC0 and 0xC3: the
// stream information of the four inputs as the card reports it, per output a
// service selection tree (output n passes services of input n) and the
// resulting output stream, data-rate measurement, a 10 s watch for changed
// stream information, and the export of the stream information as text.
#include "cards/card_sheet.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class CLabel;
class CTreeCtrlColor;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidgetItem;

// One output's page inside the online page: it only reports what the user
// did; the online page does all filling and device work.
class Karte_Quad_SF_Online_Routing : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Quad_SF_Online_Routing(QWidget* parent = nullptr);

    int input = -1;
    bool exportRequested = false;
    bool treeChanged = false;
    bool pageSwitched = false;
    bool checkboxChanged = false;
    bool showServices = true;
    bool loading = false; // tree changes made by the program

    QGroupBox* serviceGroup = nullptr;
    CTreeCtrlColor* serviceTree = nullptr; // 1785
    CTreeCtrlColor* outputTree = nullptr;  // 1786
    CLabel* conflict = nullptr;            // 1909
    QCheckBox* measure = nullptr;          // 2477
    CLabel* allowed = nullptr;             // 2474
    CLabel* reserve = nullptr;             // 2475
    CLabel* overflow = nullptr;            // 2476
};

namespace quad_sf {

inline constexpr int kCaEntries = 16;
inline constexpr int kServices = 128;
inline constexpr int kStreams = 64;
inline constexpr int kNameChars = 35;
inline constexpr int kListPids = 513; // the measurement list of one input
inline constexpr int kOutputPids = 512;

struct StreamInfoPid {
    QTreeWidgetItem* item = nullptr;
    int check = 0;
    int isNew = 0;
    int blocked = 0;
    uint16_t type = 0; // 256 PMT, 257 PCR, 258 ECM
    uint8_t index = 0;
    uint16_t pid = 0;
    int remap = 0;
    uint16_t newPid = 0;
    uint16_t caSystemId = 0;
    uint32_t rate = 0; // bit/s
    char language[4] = {};
    int scrambled = 0;
};

struct StreamInfoService {
    QTreeWidgetItem* item = nullptr;
    char name[kNameChars + 1] = {};
    int check = 0;
    int isNew = 0;
    uint16_t serviceId = 0;
    uint16_t serviceType = 0;
    int sidRemap = 0;
    uint16_t newServiceId = 0;
    int scrambled = 0;
    uint64_t rate = 0;
    int streamCount = 0;
    StreamInfoPid streams[kStreams];
};

struct StreamInfoRecord {
    uint8_t flags = 0;
    QTreeWidgetItem* root = nullptr;
    uint8_t valid = 0;
    uint16_t tsId = 0;
    uint16_t onId = 0;
    int rootCheck = 0;
    uint64_t rate = 0;
    int caCount = 0;
    uint16_t ca[kCaEntries][2] = {};
    int serviceCount = 0; // 129: the card had more than 128
    StreamInfoService services[kServices];

    int Services() const { return serviceCount > kServices ? kServices : serviceCount; }
};

} // namespace quad_sf

class Karte_Quad_SF_Online : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Quad_SF_Online(QWidget* parent = nullptr);
    ~Karte_Quad_SF_Online() override;

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;

    void OnReadStreamInfo();
    void OnExportStreamInfo();
    void StoreOnlineSelections();
    void LoadOnlineSelections();
    // Timer 119: asks the card whether its stream information changed.
    void PollNewStreamInfo();
    // Timer 114: one round of data-rate queries.
    void OnMeasureTimer();

    quad_sf::StreamInfoRecord& Record(int output, int input);
    Karte_Quad_SF_Online_Routing* Routing(int output) const { return routing_[output]; }
    cards::OutputTabHost* Host() const { return host_; }
    CLabel* NewInformationLabel() const { return newInfo_; }
    QTimer* PollTimer() const { return pollTimer_; }
    QTimer* MeasureTimer() const { return measureTimer_; }

    int settleMs = 0;
    bool streamInfoRead = false;
    bool pollingArmed = false;
    bool measuring = false;
    bool listsToSend = false;
    bool ratesValid = false;
    // True while the sheet talks to the card (Read, Program, Reset card): the
    // page's timers then leave the bus alone.
    std::function<bool()> sheetBusy;
    // Where the export goes: proposal -> chosen path, empty when cancelled.
    std::function<QString(const QString& proposal)> chooseExportFile;
    // Directory of the last export, kept while the program runs.
    static QString lastExportPath;

private:
    void serve(cards::CardPage* page);
    bool deviceBusy() const;
    void readStreamInfo();
    void takeStreamInfo(int input);
    void markNew();
    void rebuildInputTrees();
    void fillServiceTree(Karte_Quad_SF_Online_Routing* page, int output, bool rebuild);
    void fillOutputTree(Karte_Quad_SF_Online_Routing* page, int output, bool rebuild);
    void applyServiceTreeClicks(Karte_Quad_SF_Online_Routing* page, int output);
    bool blockedEcm(int output, int input, const quad_sf::StreamInfoPid& stream) const;
    void storeServiceFilters(int output);
    void loadServiceFilters(int output);
    void updateMeasurementPidLists();
    void applyMeasuredDataRates();
    void switchMeasurement();
    void stopMeasurement();
    void sendMeasurementLists();
    QString serviceText(const quad_sf::StreamInfoService& s, bool withRate) const;
    QString streamText(const quad_sf::StreamInfoPid& p) const;

    cards::OutputTabHost* host_ = nullptr;
    Karte_Quad_SF_Online_Routing* routing_[4] = {};
    QPushButton* read_ = nullptr;
    QLabel* progress_ = nullptr;
    CLabel* newInfo_ = nullptr;
    QTimer* pollTimer_ = nullptr;
    QTimer* measureTimer_ = nullptr;
    std::unique_ptr<quad_sf::StreamInfoRecord[]> records_;  // 16
    std::unique_ptr<quad_sf::StreamInfoRecord[]> previous_; // output A1's four
    int currentOutput_ = -1;
    uint8_t reported_[4] = {};
    uint64_t psiRate_ = 0;
    bool inDevicePart_ = false;
};
