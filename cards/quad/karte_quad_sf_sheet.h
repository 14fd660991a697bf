#pragma once
// The four-input service-filter transmodulator cards (0x95-0x9C, 0xC0,
// 0xC3): up to four satellite, cable, terrestrial or ASI receivers whose
// streams are filtered, given new SI/PSI and put out on up to four QAM
// channels. A sheet of input, output, SI/PSI and (0xC0, 0xC3) online pages.
#include "cards/card_sheet.h"

class Karte_Quad_SF_Input;
class Karte_Quad_SF_M_Input;
class Karte_Quad_SF_Output;
class Karte_Quad_SF_Config_Sheet;
class Karte_Quad_SF_Online;
class QPushButton;

class Karte_Quad_SF_Sheet : public cards::CardSheet {
    Q_OBJECT
public:
    explicit Karte_Quad_SF_Sheet(QWidget* parent = nullptr);

    void OnResetCard();
    void OnLogbook();
    // 1 when every page takes its values; the SI/PSI pages are stored only
    // while their tab is shown (leaving it has stored them already), the
    // outputs' copies of their channels' IDs always.
    int ValidatePages();
    void RefreshActivePage();
    void RefreshHeader();
    void ShowInputStatus();
    void ShowOutputStatus();

    Karte_Quad_SF_Input* SatInputPage() const { return satInput_; }
    Karte_Quad_SF_M_Input* CableInputPage() const { return cableInput_; }
    Karte_Quad_SF_Output* OutputPage() const { return output_; }
    Karte_Quad_SF_Config_Sheet* ConfigPage() const { return config_; }
    Karte_Quad_SF_Online* OnlinePage() const { return online_; }
    QPushButton* ResetButton() const { return reset_; }
    QPushButton* LogbookButton() const { return logbook_; }

protected:
    void OnInitDialog() override;
    void ShowCardRecord() override;
    int StoreControls() override { return ValidatePages(); }
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool program, bool completed) override;
    void ServeRequests() override;

private:
    bool readNames();
    int pageIndex(cards::CardPage* page) const;

    Karte_Quad_SF_Input* satInput_ = nullptr;
    Karte_Quad_SF_M_Input* cableInput_ = nullptr;
    Karte_Quad_SF_Output* output_ = nullptr;
    Karte_Quad_SF_Config_Sheet* config_ = nullptr;
    Karte_Quad_SF_Online* online_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* logbook_ = nullptr;
    bool resetting_ = false;
};
