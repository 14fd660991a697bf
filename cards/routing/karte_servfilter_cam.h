#pragma once
// "CAM": the common-interface page of the service-filter cards with CI
// hardware. One tab per CAM decides which services, or which streams of a
// service, that CAM is to descramble, and its CA-mode identification; it
// shows what goes through the CAM and the CAM's state lamps (installed,
// initialised, decrypting). The choices go to the card as the two CAM
// selection blocks; a short list of the chosen services is kept with the
// project (camInfo of the extended record).
//
// The page works on private copies of the online stream information that
// the online routing page reads from the card.
#include "cards/card_sheet.h"
#include "cards/routing/karte_servfilter_sheet.h"

#include <cstdint>
#include <memory>

class CLabel;
class CTreeCtrlColor;
class QLabel;
class QPushButton;
class QRadioButton;

namespace routing {
struct OnlineStreamInfo;
}

class Karte_ServFilter_CAM_Page : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kRefresh, kSync, kReadState, kStateUnknown };

    explicit Karte_ServFilter_CAM_Page(QWidget* parent = nullptr);

    void OnInitPage() override;

    CTreeCtrlColor* CamTree() const { return camTree_; }
    CTreeCtrlColor* ServiceTree() const { return serviceTree_; }
    CLabel* ServiceCount() const { return services_; }
    CLabel* PidCount() const { return pids_; }
    CLabel* Lamp(int k) const { return lamps_[k]; } // installation, initialisation, decryption
    QRadioButton* ModeRadio(int mode) const { return mode ? mode2_ : mode1_; }
    QPushButton* RefreshButton() const { return refresh_; }
    // The CA-mode radio: 0 "Mode 1 (standard)", 1 "Mode 2".
    int Mode() const;
    void SetMode(int mode);
    void SetLamp(int k, int bitmap); // 267 red, 268 green, 269 grey

    int inputIndex = -1;
    bool filling = false;

private:
    CTreeCtrlColor* serviceTree_ = nullptr; // 2104
    CTreeCtrlColor* camTree_ = nullptr;     // 1786
    QRadioButton* mode1_ = nullptr;         // 2130
    QRadioButton* mode2_ = nullptr;         // 2129
    CLabel* overview_ = nullptr;            // 2126
    CLabel* services_ = nullptr;            // 2127
    CLabel* pids_ = nullptr;                // 2128
    CLabel* lamps_[3] = {};                 // 2133-2135
    QPushButton* refresh_ = nullptr;        // 2131
};

class Karte_ServFilter_CAM_Sheet : public ServFilterCamHost {
    Q_OBJECT
public:
    explicit Karte_ServFilter_CAM_Sheet(QWidget* parent = nullptr);
    ~Karte_ServFilter_CAM_Sheet() override;
    static QString Title() { return QStringLiteral("CAM"); }

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;

    // Label 2130 and the tab captions from the hardware options and the type.
    void ShowCamLabels() override;
    // Radios and ticks into the selection blocks and the CAM list; never refuses.
    int StoreCamPages() override;
    // After Read card, Program card and Reset card: the lamps of both tabs
    // turn grey on their next tick.
    void RequestStateUnknown() override;

    cards::OutputTabHost* Tabs() const { return tabs_; }
    Karte_ServFilter_CAM_Page* TabPage(int index) const { return pages_[index]; }
    CLabel* ArrangementLabel() const { return arrangement_; }
    // Pair 0 (output A) or 1 (output B), record 0 (input A) or 1 (input B).
    routing::OnlineStreamInfo& Record(int pair, int record);
    int CurrentOutput() const { return currentOutput_; }
    // One tick of timer 106 (also run by the inner tabs' timer).
    void OnTimer();

private:
    routing::OnlineStreamInfo& ownRecord(int tab);
    void fillPages();
    void fillServiceTree(Karte_ServFilter_CAM_Page* page, routing::OnlineStreamInfo& record, bool rebuild);
    void syncChecks(Karte_ServFilter_CAM_Page* page, int tab);
    void fillCamTree(Karte_ServFilter_CAM_Page* page, int pair);
    void applyCamSelection(int recordIndex, int output, int input, int pair);
    int storeCamSelection(int recordIndex, int output, int input, int pair, uint8_t* list);
    void readCamState(Karte_ServFilter_CAM_Page* page, int tab);
    void clearCamState(Karte_ServFilter_CAM_Page* page, int tab);
    int tabIndex() const;

    cards::OutputTabHost* tabs_ = nullptr;
    Karte_ServFilter_CAM_Page* pages_[2] = {};
    CLabel* arrangement_ = nullptr;                      // 2130
    CLabel* newInfo_ = nullptr;                          // 1885, never shown
    std::unique_ptr<routing::OnlineStreamInfo[]> pairs_; // [pair * 2 + record]
    int currentOutput_ = 0;
    int infoEntries_ = 0;
};
