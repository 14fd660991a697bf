#pragma once
// The twin decoder cards: two independent channels, each decoding one
// service of a DVB-S/S2, DVB-C, DVB-T or ASI input (or a baseband A/V
// signal) to a PAL TV channel, an FM radio channel or ASI outputs. A sheet of
// the two channel pages and, for the ASI-output types, the ASI routing page.
// While the card is on the bus the pages search the channel's programs and
// choose the program, audio and subtitle streams it decodes.
#include "cards/card_sheet.h"

#include <cstdint>

class Karte_DVB_PAL_Twin_Page;
class Karte_DVB_PAL_Twin_ASI;
class QLabel;
class QLineEdit;

// The state and advice texts of a channel's status byte; `code` gets "%.2X".
// A status that matches no rule (bit 3 alone on channel B) leaves state and
// advice as they were.
void DescribeTwinPalStatus(uint8_t status, int channel, QString& code, QString& advice, QString& state);

class Karte_DVB_PAL_Twin_Sheet : public cards::CardSheet {
    Q_OBJECT
public:
    explicit Karte_DVB_PAL_Twin_Sheet(QWidget* parent = nullptr);

    void OnCheckSignalQuality();
    void OnResetCard();

    // Record -> page (channel 0 A, 1 B) and page -> record.
    void ShowChannel(int channel);
    void ShowAsiRouting();
    int StoreControls() override;
    void ShowStatus(int channel);
    void RefreshActivePage();

    Karte_DVB_PAL_Twin_Page* Page(int channel) const { return channel ? pageB_ : pageA_; }
    Karte_DVB_PAL_Twin_ASI* AsiPage() const { return asi_; }
    int ProgramCount() const { return programCount_; }
    // The program names of the last channel search (entries 1 ... 149).
    const char* ProgramName(int n) const { return programNames_[n]; }
    bool SearchAdvicePending() const { return searchAdvicePending_; }

protected:
    bool TransmitsToReplacedCard() const override { return true; }
    void OnInitDialog() override;
    void ShowCardRecord() override;
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool program, bool completed) override;
    void ServeRequests() override;
    QString Caption() const override;

private:
    // The on-line actions of the pages, served by the timer.
    bool RunChannelSearch(int channel);
    bool SelectProgram(int channel);
    bool SelectAudio(int channel);
    bool SelectSubtitle(int channel);
    void ApplyAudioMode(int channel);
    // The RDS data of an FM-output channel, edited in the record.
    void EditRdsData(int channel);
    void ApplyInputChannel(int channel);
    void ApplyOperationMode();
    void FollowChannelA();
    // Runs one on-line action as a sequence, so that the timer and the
    // buttons wait while it talks to the card.
    void RunOnline(const std::function<bool()>& action);
    bool ServePage(int channel);

    void storeChannel(int channel);
    // What the card plays after an on-line choice.
    enum : unsigned {
        kPlaysProgram = 1,
        kPlaysAudio = 2,
        kPlaysSubtitle = 4,
    };
    // The program, audio and subtitle texts of the channel's page into the
    // record. The texts `played` names are what the card now plays, as its
    // own lists name it: they are noted as what the card told.
    void storeSelection(int channel, unsigned played = 0);
    void showOutputFrequency(int channel);
    bool WaitForServiceStatus(bool wait, int channel);
    bool ReadFamilySteps();
    bool ProgramFamilySteps();
    bool ReplacementsSwitchedOn(bool before);
    void AfterProgram();
    void ShowCiText();

    Karte_DVB_PAL_Twin_Page* pageA_ = nullptr;
    Karte_DVB_PAL_Twin_Page* pageB_ = nullptr;
    Karte_DVB_PAL_Twin_ASI* asi_ = nullptr;
    QLabel* ciText_ = nullptr; // 1721
    bool searchAdvicePending_ = false;
    bool ciExtensionInstalled_ = false;
    bool replacementsBefore_ = false;
    int programCount_ = 0;
    // Entries of 21 bytes: a name of 20 characters keeps its terminator.
    char programNames_[150][21] = {};
    char savedProgramName_[21] = {};
    uint8_t subtitleCount_ = 0;
    uint8_t audioCount_ = 0;
};
