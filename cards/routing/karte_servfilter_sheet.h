#pragma once
// The service-filter cards (0xC4, 0xF9-0xFC): two inputs (satellite tuners,
// ASI inputs or, in four-input mode, cable/terrestrial tuners) whose streams
// are filtered by service, PID, CA system and SI rules and put out on two RF
// channels (QAM for 0xC4, 0xF9, 0xFA; COFDM for 0xFB, 0xFC) or, on 0xC4, four
// ASI outputs. One sheet for all five types; its page set follows the card
// type and the hardware options of the extended record:
//
//   0 hardware, 1 input (four-input page in four-input mode), 2 output (ASI
//   page on 0xC4, else RF), 3 SI configuration, 4 online routing, 5 CAM
//   (only with the CI hardware option).
//
// The online-routing and CAM pages derive from ServFilterOnlineHost and
// ServFilterCamHost below: the sheet reaches them only through these.
#include "cards/card_sheet.h"

#include <cstdint>
#include <functional>

class CLabel;
class QPushButton;
class Karte_ServFilter_Hardware;
class Karte_ServFilter_Input;
class Karte_Quad_SF_M_Input;
class Karte_ServFilter_Output;
class Karte_ServFilter_ASI_Output;
class Karte_ServFilter_Config_Sheet;

namespace project {
struct CardRecord;
struct ExtendedCardRecord;
} // namespace project

namespace servfilter {

// Card-type queries (the type byte of the card record).
bool IsServFilterType(uint8_t type);
// 0xC4: four ASI outputs (the ASI output page, item 70 for four outputs).
bool HasAsiOutputs(uint8_t type);
// 0xFB, 0xFC: COFDM outputs (item 77); the others QAM (item 69, or 70 on 0xC4).
bool IsCofdmType(uint8_t type);
// 0xC4, 0xFA, 0xFC: the tuner-type choice offers "ASI" and the inputs can be ASI inputs.
bool HasAsiInputs(uint8_t type);
// 0xF9, 0xFB: no RF-filter choice (always "no RF filter").
bool HasFixedRfFilter(uint8_t type);
// 0xF9-0xFC: the SI page's TS-Identification group.
bool HasTsIdentification(uint8_t type);

// Record positions (the extended record's header).
inline constexpr int kInputTypeA = 72; // + 1 for input B; low nibble 0 DVB-S2, 4 ASI, 5 DVB-C/T2
inline constexpr int kHardwareOptions = 74;
inline constexpr uint8_t kCiHardware = 0x80;
inline constexpr uint8_t kCamCascade = 0x40;
inline constexpr uint8_t kTsSplitter = 0x10;

uint8_t& InputType(project::ExtendedCardRecord& e, int input);
uint8_t& HardwareOptions(project::ExtendedCardRecord& e);

// The largest useful data rate of a COFDM output (kbit/s) for its record
// bytes: `modulation` (bits 0-1 constellation, bits 4-6 bandwidth code) and
// `cofdmParameters` (bits 0-2 code rate, bits 4-5 guard interval). Codes that
// a project file or the card may bring out of range (constellation 3, code
// rate above 4, bandwidth above 3) have no maximum: false.
bool CofdmMaximumRate(uint8_t modulation, uint8_t cofdmParameters, double* kbitPerSecond);

// Type 0xC4 or 0xF9-0xFC with input A's low nibble 5.
bool IsFourInputMode(int unit, int slot);
// hardwareOptions bit 7: the sheet has the CAM page.
bool HasCamPage(int unit, int slot);

} // namespace servfilter

// The online-routing page (index 4) as the sheet uses it.
class ServFilterOnlineHost : public cards::CardPage {
    Q_OBJECT
public:
    using cards::CardPage::CardPage;
    // Added to the wait of the next stream-information reading (ms); Program
    // card and Reset card set it to 15000.
    int extraWait = 0;
    // Polling for new stream information; Reset card disarms it.
    bool pollArmed = false;
    // True while the sheet runs a device sequence (the page's timer waits).
    std::function<bool()> sheetBusy;
    // The ticks into the routing tables; the sheet's check while the page is
    // the active one. Never refuses.
    virtual void StoreOutputSelections() = 0;
};

// The CAM page (index 5) as the sheet uses it.
class ServFilterCamHost : public cards::CardPage {
    Q_OBJECT
public:
    using cards::CardPage::CardPage;
    std::function<bool()> sheetBusy;
    // The label and the tab captions from the hardware options and the type.
    virtual void ShowCamLabels() = 0;
    // The page's own check while it is the active page (never refuses: 1).
    virtual int StoreCamPages() = 0;
    // After Read card, Program card and Reset card: the state lamps of both
    // CAMs turn grey on their next tick.
    virtual void RequestStateUnknown() = 0;
};

class Karte_ServFilter_Sheet : public cards::CardSheet {
    Q_OBJECT
public:
    enum PageIndex { kHardware, kInput, kOutput, kConfig, kOnline, kCam };

    explicit Karte_ServFilter_Sheet(QWidget* parent = nullptr);

    void OnResetCard();
    // 1 when every page took its values (see the .cpp for the order).
    int ValidatePages();
    void RefreshActivePage();
    void ShowInputStatuses();
    void ShowOutputStatuses();
    // The catalogue name into the card-type line, then the input page.
    void ShowCardTypeAndInput();
    void ShowOutputPage();
    // Adds or removes the CAM page by hardwareOptions bit 7, keeping the
    // active page; then, while present, its labels.
    void AdjustCamPage();

    Karte_ServFilter_Hardware* HardwarePage() const { return hardware_; }
    // The input page in use: the two-input page or the four-input page.
    cards::CardPage* InputPage() const;
    Karte_ServFilter_Input* TwoInputPage() const { return input_; }
    Karte_Quad_SF_M_Input* FourInputPage() const { return fourInput_; }
    // The output page in use: the ASI page on 0xC4, else the RF page.
    cards::CardPage* OutputPage() const;
    Karte_ServFilter_Output* RfOutputPage() const { return rfOutput_; }
    Karte_ServFilter_ASI_Output* AsiOutputPage() const { return asiOutput_; }
    Karte_ServFilter_Config_Sheet* ConfigPage() const { return config_; }
    ServFilterOnlineHost* OnlinePage() const { return online_; }
    ServFilterCamHost* CamPage() const { return cam_; }
    QPushButton* ResetButton() const { return reset_; }
    QPushButton* LogbookButton() const { return logbook_; }

protected:
    void OnInitDialog() override;
    void ShowCardRecord() override { RefreshActivePage(); }
    int StoreControls() override { return ValidatePages(); }
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool program, bool completed) override;
    void ServeRequests() override;

private:
    bool readChannelNames();
    bool queryStatusAfterProgram();
    int pageIndex(cards::CardPage* page) const;
    CLabel* inputStatusLabel(int input) const;
    CLabel* outputStatusLabel(int output) const;

    Karte_ServFilter_Hardware* hardware_ = nullptr;
    Karte_ServFilter_Input* input_ = nullptr;
    Karte_Quad_SF_M_Input* fourInput_ = nullptr;
    Karte_ServFilter_Output* rfOutput_ = nullptr;
    Karte_ServFilter_ASI_Output* asiOutput_ = nullptr;
    Karte_ServFilter_Config_Sheet* config_ = nullptr;
    ServFilterOnlineHost* online_ = nullptr;
    ServFilterCamHost* cam_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* logbook_ = nullptr;
    bool fourInputMode_ = false; // the kind of input page that was added
    int readInputNibble_ = 0;    // input A's low nibble before Read card
    bool resetting_ = false;
};
