#pragma once
// The stream information of a twin-4 QAM filter card (0x76, 0xF4, 0xF7):
// the services of channel A with their PIDs (or its flat PID list) and the
// PID list of channel B, the barker. Ticked entries of channel A are dropped
// from the output, ticked entries of channel B are passed into it and may be
// remapped; the ticks are merged into the card's filter lists. The dialog
// also measures the data rates of both channels, of the output and of one
// selected PID, and shows the card's FIFO.
#include <QDialog>
#include <cstdint>
#include <vector>

class CLabel;
class CTreeCtrlColor;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidgetItem;

// Efficiency (bits per symbol times code rate, three decimals) of a DVB-S2
// MODCOD; 0 for the unused entries.
double ModcodEfficiency(int modcod);

class Karte_D_Twin4_SI : public QDialog {
    Q_OBJECT
public:
    explicit Karte_D_Twin4_SI(QWidget* parent = nullptr);
    ~Karte_D_Twin4_SI() override;

    struct Pid {
        QTreeWidgetItem* item = nullptr;
        bool dropped = false;
        bool isNew = false;
        uint16_t streamType = 0; // 256 PMT PID, 257 PCR PID
        uint16_t pid = 0;
    };
    struct Service {
        QTreeWidgetItem* item = nullptr;
        QByteArray name; // at most 35 characters
        bool dropped = false;
        bool isNew = false;
        bool newPids = false;
        uint16_t id = 0;
        std::vector<Pid> pids; // at most 64
    };
    struct BarkerPid {
        QTreeWidgetItem* item = nullptr;
        bool passed = false;
        uint16_t pid = 0;
        bool remapped = false;
        uint16_t newPid = 0;
    };
    static constexpr int kMaxServices = 128;
    static constexpr int kMaxServicePids = 64;
    static constexpr int kMaxPids = 511;

    void OnReadStreamInfo();
    void OnServiceView();
    void OnPidView();
    void OnSetFilter();
    void OnReadFilter();
    void OnMeasure();
    void OnPidRemapping();
    void OnLogbook();
    void OnSiProcessing();
    void OnResetCard();
    void OnTimer118();
    void OnTimer119();
    void OnTimer114();

    int changed = 0;
    int pidView = 0; // 0 service view, 1 PID view
    int newInfoAvailable = 0;
    int skipTicks = 0;
    int afterRestart = 0;
    int lastTree = 1; // 1 tree 1583 was clicked last, 0 tree 1591
    uint16_t measuredPid = 0xFFFF;
    bool measuring = false;

    const std::vector<Service>& Services() const { return services_; }
    const std::vector<Pid>& PidsA() const { return pidsA_; }
    const std::vector<BarkerPid>& PidsB() const { return pidsB_; }

    CTreeCtrlColor* dropTree = nullptr;        // 1583
    CTreeCtrlColor* passTree = nullptr;        // 1591
    QRadioButton* serviceViewButton = nullptr; // 1592
    QRadioButton* pidViewButton = nullptr;     // 1593
    QCheckBox* siProcessing = nullptr;         // 1617
    CLabel* rates[8] = {};                     // 1603, 1602, 1605, 1604, 1607, 1606, 1609, 1608
    CLabel* fifoPercent = nullptr;             // 1611
    CLabel* fifoPackets = nullptr;             // 1610
    QLabel* selectedPidLabel = nullptr;        // 1599
    QLabel* progressText = nullptr;            // 1103
    CLabel* newInfoLabel = nullptr;            // 1104
    QPushButton* measureButton = nullptr;      // 1594

    // Close: the ticks go into the card's filter lists.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void clearDropTree();
    void clearPassTree();
    bool waitForStreamInfo(bool checkAll);
    bool readNeededStreamInfo();
    // The trees of the view just chosen, read first where needed.
    void showView();
    bool readServices();
    bool readPidList(int channel);
    void showStreamTrees();
    void showServicePids(QTreeWidgetItem* item);
    void applyTreeChecks();
    void styleItem(CTreeCtrlColor* tree, QTreeWidgetItem* item, bool ticked, bool underlined);
    void storeSelections();
    void showDataRates();
    bool pollLockIdentifiers();
    void trackCarets();
    void servePending();
    double netRate(int channel);
    void clearMeasurement();
    bool notReady() const;
    bool busyOrRunning() const { return busy_ || running_; }

    std::vector<Service> services_;
    std::vector<Service> compare_;
    std::vector<Pid> pidsA_;
    std::vector<BarkerPid> pidsB_;
    bool servicesRead_ = false, pidListRead_ = false, barkerRead_ = false;
    bool busy_ = false;    // a timer tick's device exchange runs
    bool running_ = false; // a button's device sequence runs
    bool selectionChanged_ = false;
    QTreeWidgetItem* expandPending_ = nullptr;
    QTreeWidgetItem* caret_[2] = {}; // tree 1591, tree 1583 (by lastTree)
    uint16_t shares_[2] = {};
    uint16_t firstValue_[2] = {};
    uint32_t fifo_ = 0;
    uint16_t outputX_ = 0, outputY_ = 0;
    QTimer* timer118_ = nullptr;
    QTimer* timer119_ = nullptr;
    QTimer* timer114_ = nullptr;
};
