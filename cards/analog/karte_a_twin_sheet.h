#pragma once
// The two-channel analog modulator cards (0x50, 0x53, 0x55-0x58): two PAL
// channels (four on 0x58) from satellite, terrestrial or external inputs,
// with the timed switching of the satellite input on 0x50, 0x55 and 0x57.
#include "cards/analog/analog_twin_sheet.h"

class QCheckBox;
class Karte_A_Twin_Page;
class Karte_A_Twin_Page_opt;

class Karte_A_TWIN_Sheet : public AnalogTwinSheet {
    Q_OBJECT
public:
    explicit Karte_A_TWIN_Sheet(QWidget* parent = nullptr);

    // Controls -> record; 0 after a refused sound carrier (reported, and the
    // channel's page is shown).
    int StorePages();
    void OnOirtHardware();

    // Channel pages: 0 A (1A), 1 B (1B), 2 2A, 3 2B.
    Karte_A_Twin_Page* ChannelPage(int channel) const;
    Karte_A_Twin_Page_opt* OptionsPage() const { return options_; }
    QCheckBox* OirtHardware() const { return oirt_; }

protected:
    void OnInitDialog() override;
    void ShowCardRecord() override;
    int StoreControls() override { return StorePages(); }
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool program, bool completed) override;
    void ServeRequests() override;

private:
    void showChannel(int channel);
    void showOptions();
    void showStatus(int channel);
    void showAllStatus();
    void showSoundCarrierPair(int channel);
    void storeSoundCarrierPair(int channel);
    bool storeChannel(int channel);
    void storeOptions();
    void followLeadingChannel(int lead);
    void updateTime();
    bool readAfterRecord();
    bool checkOirtHardware();

    std::vector<Karte_A_Twin_Page*> channels_;
    Karte_A_Twin_Page_opt* options_ = nullptr;
    QCheckBox* oirt_ = nullptr; // 2469
};
