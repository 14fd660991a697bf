#pragma once
// The transport-stream router card (0xF8): four inputs (two tuners, two ASI)
// and four outputs (two RF, two ASI), each output assembled from services and
// PIDs of the inputs. The sheet hosts the hardware, input, output, routing
// configuration, online and offline routing pages, reads and programs the
// card through its parameter items, resets it and opens its log book.
#include "cards/card_sheet.h"

class CLabel;
class QPushButton;
class Karte_Router_Hardware_Page;
class Karte_Router_Page;
class Karte_Router_Output;
class Karte_Router_KXP_Config_Sheet;
class Karte_Router_Online;
class Karte_Router_Offline_Sheet;
class Karte_Quad_SF_M_Input;

class Karte_Router_Sheet : public cards::CardSheet {
    Q_OBJECT
public:
    enum PageIndex { kHardware, kInput, kOutput, kConfig, kOnline, kOffline };

    explicit Karte_Router_Sheet(QWidget* parent = nullptr);

    void OnResetCard();
    void OnLogbook();
    // Stores and checks every page, then the drop filters of outputs A and B.
    int ValidatePages();
    void RefreshActivePage();
    void ShowInputStatus();
    void ShowOutputStatus();

    Karte_Router_Hardware_Page* HardwarePage() const { return hardware_; }
    cards::CardPage* InputPage() const { return input_; }
    // The input page while input A is on the multi-standard tuner, else null.
    Karte_Quad_SF_M_Input* MultiInputPage() const { return multiInput_; }
    cards::CardPage* OutputPage() const { return output_; }
    Karte_Router_Online* OnlinePage() const { return online_; }
    QPushButton* ResetButton() const { return reset_; }
    QPushButton* LogbookButton() const { return logbook_; }

    // Card type 0xF8 whose input A is the multi-standard tuner.
    static bool UsesMultiInputPage(int unit, int slot);

protected:
    // The two-output router's frame: its own input and output pages, no
    // hardware page, no configuration mode, no write password.
    struct TwoOutputs {};
    Karte_Router_Sheet(TwoOutputs, QWidget* parent);

    void OnInitDialog() override;
    int StoreControls() override { return ValidatePages(); }
    bool AsksWritePassword() const override { return !twoOutputs_; }
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool program, bool completed) override;
    void ServeRequests() override;
    void done(int result) override;

    // The router's drop-filter rule exempts outputs that are switched off.
    virtual bool ExemptSwitchedOff() const { return true; }
    virtual QString DropFilterCaption() const;
    // Status queries after programming; the online page's extra wait.
    bool QueryStatusAfterProgram(Karte_Router_Online* online);

    // Page numbers of this frame's page set.
    int InputIndex() const { return twoOutputs_ ? 0 : kInput; }
    int OutputIndex() const { return twoOutputs_ ? 1 : kOutput; }
    int OnlineIndex() const { return twoOutputs_ ? 3 : kOnline; }
    int OfflineIndex() const { return twoOutputs_ ? 4 : kOffline; }
    // The status labels and "Error info" buttons of the input and output pages.
    CLabel* InputStatusLabel(int input) const;
    CLabel* OutputStatusLabel(int output) const;

    bool twoOutputs_ = false;
    // The frame's controls and the page set around the two given pages.
    void build(QWidget* inputPage, QWidget* outputPage);

private:
    bool readChannelNames();

    Karte_Router_Hardware_Page* hardware_ = nullptr;
    cards::CardPage* input_ = nullptr;
    cards::CardPage* output_ = nullptr;
    Karte_Router_KXP_Config_Sheet* config_ = nullptr;
    Karte_Router_Online* online_ = nullptr;
    Karte_Router_Offline_Sheet* offline_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* logbook_ = nullptr;
    bool multiInputPage_ = false;                 // the kind of input page that was added
    Karte_Quad_SF_M_Input* multiInput_ = nullptr; // that page, when it is the multi-standard one
};

// The status line of one input or output: the state text, with the code in
// front when it is above 15; bold when the code is not 0.
void ShowStatusLine(uint8_t code, uint8_t advice, CLabel* label);
// The display codes of an input (status byte, extra byte) and an output.
uint8_t InputDisplayCode(uint8_t status, uint8_t extra);
uint8_t OutputDisplayCode(uint8_t status);
