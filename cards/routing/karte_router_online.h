#pragma once
// "Online-Routing" (dialog 233): reads from the card which services and PIDs
// arrive at its inputs, hosts one routing page per output, measures the data
// rates of what is picked, watches the card for new stream information, and
// takes the picks over into the routing tables of the extended record.
#include "cards/card_sheet.h"
#include "cards/routing/online_host_frame.h"

#include <QElapsedTimer>
#include <cstdint>

class CLabel;
class QPushButton;
class Karte_Router_Online_Routing;

class Karte_Router_Online : public cards::CardPage {
    Q_OBJECT
public:
    // `twoOutputs`: the two-output router's variant (outputs A and B only).
    explicit Karte_Router_Online(bool twoOutputs = false, QWidget* parent = nullptr);
    ~Karte_Router_Online() override;
    static QString Title() { return QStringLiteral("Online-Routing"); }

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;

    void ReadStreamInformation();
    void PollNewStreamInformation();
    // Two-output router: the PID conflicts the card solved on its own, offered
    // for the routing tables.
    void TakeOverDynamicRemaps();
    // Reset card: the current page's measurement box off, one measurement step.
    void StopMeasurementForReset();

    cards::OutputTabHost* Outputs() const { return frame_.outputs; }
    Karte_Router_Online_Routing* OutputPage(int output) const;
    QPushButton* ReadButton() const { return frame_.read; }
    CLabel* NewInformationLabel() const { return frame_.newInfo; }
    int CurrentOutput() const { return current_; }

    int32_t extraWait = 0; // ms; set by Program card and Reset card
    bool pollArmed = false;
    bool streamInfoRead = false;
    bool measuring = false;
    bool measurementStartPending = false;
    bool ratesValid = false;
    uint8_t acknowledged[4] = {};

private:
    using Tick = routing::OnlineTick;
    void tick(Tick which);
    void servePage(Karte_Router_Online_Routing* page);
    void updateOutputPages();
    void storeAll();
    void stopMeasurement();
    bool readInputs();
    int outputCount() const;

    bool twoOutputs_;
    routing::OnlineHostFrame frame_;
    int current_ = 0;
    int lastTab_ = -1;
    bool reading_ = false;
};

// The two-output router's online page.
class Karte_Quad_R_Online_Sheet : public Karte_Router_Online {
    Q_OBJECT
public:
    explicit Karte_Quad_R_Online_Sheet(QWidget* parent = nullptr) : Karte_Router_Online(true, parent) {}
};

// The output page shown last by any online page; it survives the dialog.
extern int g_rememberedOnlineOutput;
