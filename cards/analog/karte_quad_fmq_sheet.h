#pragma once
// The card dialog of the four-channel FM converter (0xA2): an input page and
// an output page, Read card, Program card and Reset card. Opened while a
// re-read is pending (after another dialog took this type over), it reads
// the card once on its first timer tick.
#include "cards/card_sheet.h"

class Karte_Quad_FMQ_Input;
class Karte_Quad_FMQ_Output;

class Karte_Quad_FMQ_Sheet : public cards::CardSheet {
    Q_OBJECT
public:
    explicit Karte_Quad_FMQ_Sheet(QWidget* parent = nullptr);

    Karte_Quad_FMQ_Input* InputPage() const { return input_; }
    Karte_Quad_FMQ_Output* OutputPage() const { return output_; }

    void OnResetCard();

protected:
    void OnInitDialog() override;
    void ShowCardRecord() override;
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool program, bool completed) override;

private:
    void showStatuses();
    bool readStatus();
    bool checkInstalledCard();

    Karte_Quad_FMQ_Input* input_ = nullptr;
    Karte_Quad_FMQ_Output* output_ = nullptr;
};
