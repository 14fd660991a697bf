#pragma once
// The four-input decoder cards (0xC6-0xCE): up to four digital inputs decoded
// onto up to four analogue TV modulator outputs, configured through the
// card's XML documents. A sheet of the hardware, input, output and program
// selection pages.
#include "cards/card_sheet.h"

class DecoderInputPage;
class Karte_Quad_TC_Hardware;
class Karte_Quad_TC_Output;
class Karte_Quad_TC_ProgSelect;
class Karte_Quad_SF_M_Input;
class QPushButton;

class Karte_Quad_TC_Sheet : public cards::CardSheet {
    Q_OBJECT
public:
    explicit Karte_Quad_TC_Sheet(QWidget* parent = nullptr);

    Karte_Quad_TC_Hardware* HardwarePage() const { return hardware_; }
    // The satellite input page, or (0xCC, 0xCD) the cable/terrestrial one.
    DecoderInputPage* InputPage() const { return input_; }
    Karte_Quad_SF_M_Input* CableInputPage() const { return cableInput_; }
    Karte_Quad_TC_Output* OutputPage() const { return output_; }
    Karte_Quad_TC_ProgSelect* ProgSelectPage() const { return progSelect_; }

    void OnResetCard();
    void OnRefreshStatus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnInitDialog() override;
    void ShowCardRecord() override;
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool program, bool completed) override;
    void ServeRequests() override;

private:
    bool readWholeRecord();
    bool pollOutputs();
    void refreshStatus();

    Karte_Quad_TC_Hardware* hardware_ = nullptr;
    DecoderInputPage* input_ = nullptr;
    Karte_Quad_SF_M_Input* cableInput_ = nullptr;
    Karte_Quad_TC_Output* output_ = nullptr;
    Karte_Quad_TC_ProgSelect* progSelect_ = nullptr;
};
