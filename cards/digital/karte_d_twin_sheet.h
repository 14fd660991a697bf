#pragma once
// The twin QAM transmodulator cards (and the single-channel 0x62): one or two
// transport streams in from a satellite IF, DVB-T, DVB-C or ASI input, each
// out as a QAM channel. A sheet of channel pages and option pages.
#include "cards/card_sheet.h"

class Karte_D_Twin_Page;
class Karte_D_Twin_Page_opt;

class Karte_D_TWIN_Sheet : public cards::CardSheet {
    Q_OBJECT
public:
    explicit Karte_D_TWIN_Sheet(QWidget* parent = nullptr);

    void OnCheckSignalQuality();
    int StorePages();

    Karte_D_Twin_Page* PageA() const { return pageA_; }
    Karte_D_Twin_Page* PageB() const { return pageB_; }
    Karte_D_Twin_Page_opt* OptionsA() const { return optA_; }
    Karte_D_Twin_Page_opt* OptionsB() const { return optB_; }
    bool HasChannelB() const { return hasChannelB_; }
    bool HasOptions() const { return hasOptions_; }

protected:
    void OnInitDialog() override;
    void ShowCardRecord() override;
    int StoreControls() override { return StorePages(); }
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool program, bool completed) override;
    void ServeRequests() override;

private:
    void showAll();
    void showStatus();
    // Channel A's output frequency as the rules take it from page A (snapped
    // on the wide raster) and channel B's that a rule ties to it (or page
    // B's own).
    struct TiedFrequencies {
        enum Rule { kNone, kGrid, kWide, kFree };
        double a = 0;
        double b = 0;
        Rule rule = kNone;
    };
    TiedFrequencies tiedFrequencies() const;
    static bool tiedFrequenciesFit(const TiedFrequencies& f);
    // Refuses (with the box, page A shown) a channel A or B that would not
    // fit the record's four digits.
    bool checkTiedFrequencies();
    // The grid and wide-raster rules into the record and onto the pages.
    void applyTiedFrequencies(const TiedFrequencies& f);
    void toggleIdFormat();
    bool storeTypedNames();
    bool readNames();
    bool programNetworkInformation();

    Karte_D_Twin_Page* pageA_ = nullptr;
    Karte_D_Twin_Page* pageB_ = nullptr;
    Karte_D_Twin_Page_opt* optA_ = nullptr;
    Karte_D_Twin_Page_opt* optB_ = nullptr;
    bool hasChannelB_ = true;
    bool hasOptions_ = true;
};
