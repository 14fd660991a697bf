#pragma once
// The terrestrial converter cards: a DVB multiplex or an analog PAL channel
// from the antenna input out on an output channel. Type 0x6D has one
// channel, 0xA0 and 0xA1 two (0xA1 with the RF-filter choice). The card is
// read and programmed with its plain parameter image only.
#include "cards/card_sheet.h"

class Karte_Terr_Twin_Page;

class Karte_Terr_Twin_Sheet : public cards::CardSheet {
    Q_OBJECT
public:
    explicit Karte_Terr_Twin_Sheet(QWidget* parent = nullptr);

    Karte_Terr_Twin_Page* PageA() const { return pageA_; }
    Karte_Terr_Twin_Page* PageB() const { return pageB_; }
    bool TwoChannels() const { return twoChannels_; }

    // Input-channel change and mode change of a page (0 A, 1 B), served by
    // the timer.
    void ApplyInputChannel(int channel);
    void ApplyMode(int channel);

protected:
    void OnInitDialog() override;
    void ShowCardRecord() override;
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void ServeRequests() override;

private:
    Karte_Terr_Twin_Page* page(int channel) const { return channel ? pageB_ : pageA_; }
    void showStatus();

    Karte_Terr_Twin_Page* pageA_ = nullptr;
    Karte_Terr_Twin_Page* pageB_ = nullptr;
    bool twoChannels_ = false;
};
