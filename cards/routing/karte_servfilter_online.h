#pragma once
// "Online-Routing" of the service-filter cards (0xC4, 0xF9-0xFC): reads which
// services arrive at inputs A and B, shows per output the services of the
// input with its own letter (output A only input A, output B only input B)
// with ticks, the resulting output stream, measured data rates against the
// output's capacity, watches the card for new stream information and takes
// the ticks over into the card's service-filter tables.
//
// The stream information lives in the router's working copies
// (online_stream_records.h): output A's copies are filled by a reading and
// copied to output B's; output o uses its copy of input o.
#include "cards/card_sheet.h"
#include "cards/routing/karte_servfilter_sheet.h"
#include "cards/routing/online_host_frame.h"

#include <cstdint>

class CLabel;
class CTreeCtrlColor;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

// One output's page: it only raises requests; the host's timer serves them.
class Karte_ServFilter_Online_Routing : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kRebuild, kApplyTicks, kMeasurementBoxChanged };

    explicit Karte_ServFilter_Online_Routing(int input, QWidget* parent = nullptr);

    void OnInitPage() override;

    int Input() const { return input_; }
    QGroupBox* ServiceGroup() const { return group_; }
    CTreeCtrlColor* PassList() const { return passList_; }
    CTreeCtrlColor* OutputTree() const { return outputTree_; }
    QCheckBox* MeasurementCheck() const { return measurement_; }
    CLabel* AllowedLabel() const { return allowed_; }
    CLabel* ReserveLabel() const { return reserve_; }
    CLabel* OverflowLabel() const { return overflow_; }
    CLabel* ConflictLabel() const { return conflict_; }
    // The measurement box without raising its request.
    void SetMeasurementBox(bool on);

    bool serviceView = true;
    bool measurementBox = false;
    bool changed = false; // set by the user's clicks in the pass list
    bool treesBuilt = false;
    // Set while the program fills the trees: the fill raises no request.
    bool filling = false;

private:
    int input_;
    QGroupBox* group_ = nullptr;
    CTreeCtrlColor* passList_ = nullptr;   // 1785
    CTreeCtrlColor* outputTree_ = nullptr; // 1786
    QCheckBox* measurement_ = nullptr;     // 1773
    CLabel* allowed_ = nullptr;            // 1945
    CLabel* reserve_ = nullptr;            // 1947
    CLabel* overflow_ = nullptr;           // 1946
    CLabel* conflict_ = nullptr;           // 1909
};

class Karte_ServFilter_Online : public ServFilterOnlineHost {
    Q_OBJECT
public:
    explicit Karte_ServFilter_Online(QWidget* parent = nullptr);
    ~Karte_ServFilter_Online() override;
    static QString Title() { return QStringLiteral("Online-Routing"); }

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;

    void ReadStreamInformation();
    void PollNewStreamInformation();
    // Stores the ticks of both outputs into the service-filter tables (the
    // sheet's page check while this page is shown).
    void StoreOutputSelections() override;

    cards::OutputTabHost* Outputs() const { return frame_.outputs; }
    Karte_ServFilter_Online_Routing* OutputPage(int output) const;
    QPushButton* ReadButton() const { return frame_.read; }
    QLabel* StatusText() const { return frame_.status; }
    CLabel* NewInformationLabel() const { return frame_.newInfo; }
    QTimer* MeasureTimer() const { return frame_.measure; }
    QTimer* PollTimer() const { return frame_.poll; }
    int CurrentOutput() const { return current_; }

    bool streamInfoRead = false;
    bool measuring = false;
    bool measurementStartPending = false;
    bool ratesValid = false;
    uint8_t acknowledged[2] = {};
    uint32_t siRate = 0; // bit/s of PIDs 0x0000-0x0014 of the current output's input

private:
    using Tick = routing::OnlineTick;
    void tick(Tick which);
    void servePage(Karte_ServFilter_Online_Routing* page);
    void stopMeasurement();
    void refreshRates();
    bool readInputs();
    void showByType();

    routing::OnlineHostFrame frame_;
    int current_ = 0;
    int lastTab_ = -1;
    bool reading_ = false;
};

namespace servfilter {

// The operations of the pages on the working copies of output o (= its
// input) and on the current card's tables.
void LoadOutputSelection(Karte_ServFilter_Online_Routing* page, int output);
void StoreOutputSelection(int output);
void BuildPassListTree(Karte_ServFilter_Online_Routing& page, bool rates, bool fullRebuild);
void ApplyPassListChecks(Karte_ServFilter_Online_Routing& page, bool rates);
void BuildOutputStreamTree(Karte_ServFilter_Online_Routing& page, bool rates, bool streamInfoRead,
                           uint32_t siRate, bool fullRebuild);
// True when a request list of input A or B changed.
bool BuildMeasurementLists(int output);
// Measured rates into output o's copies of inputs A and B; the rate of the
// PIDs up to 0x0014 of input o.
uint32_t DistributeMeasuredRates(int output);
// The most the output carries, kbit/s; false when the stored codes have no
// entry in the table.
bool MaximumDataRate(int output, double& kbps);

} // namespace servfilter
