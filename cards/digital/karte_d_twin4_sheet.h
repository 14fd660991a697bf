#pragma once
// The twin-4 QAM cards (0x75, 0x76, 0xF4, 0xF7): a main transport stream on
// channel A, filtered by service and PID, and a second stream on channel B
// (the barker) whose PIDs are added; the result goes out as one QAM channel.
// A sheet of the two channel pages and, for 0x75, the options page, for the
// filter cards 0x76, 0xF4 and 0xF7 the KXP page.
#include "cards/card_sheet.h"

class Karte_D_Twin4_Page;
class Karte_D_Twin4_Page_Opt;
class Karte_D_Twin4_Page_Tree;

class Karte_D_Twin4_Sheet : public cards::CardSheet {
    Q_OBJECT
public:
    explicit Karte_D_Twin4_Sheet(QWidget* parent = nullptr);

    void OnSignalQuality();
    // All pages -> record; 0 when channel A's output symbol rate was refused.
    int StorePages();
    void ShowChannelA();
    void ShowChannelB();
    void ShowStatusA();
    void ShowStatusB();

    Karte_D_Twin4_Page* PageA() const { return pageA_; }
    Karte_D_Twin4_Page* PageB() const { return pageB_; }
    Karte_D_Twin4_Page_Opt* Options() const { return options_; }
    Karte_D_Twin4_Page_Tree* Tree() const { return tree_; }

    // 1 after the user has been on a channel page: coming to the KXP page
    // from there opens the stream information.
    int leftChannelPages = 0;

protected:
    void OnInitDialog() override;
    void ShowCardRecord() override;
    int StoreControls() override { return StorePages(); }
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool program, bool completed) override;
    bool WaitAfterProgram() override;
    void ServeRequests() override;
    bool ConfigModeOffOnCancel() const override { return false; }
    void accept() override;

private:
    void showLists();

    Karte_D_Twin4_Page* pageA_ = nullptr;
    Karte_D_Twin4_Page* pageB_ = nullptr;
    Karte_D_Twin4_Page_Opt* options_ = nullptr;
    Karte_D_Twin4_Page_Tree* tree_ = nullptr;
};
