#pragma once
// The multi-output FM cards (0x80, 0x82-0x84, 0xDC, 0xDD): one or two input
// streams (ASI, cable or satellite tuners A and B) and up to eight programs
// out as FM radio channels, each with frequency, audio mode, deviation, RDS
// data and options. The sheet owns the card exchange, the channel search
// over both inputs and the program selection of each output; its pages
// (karte_septra_pages.h) hold the controls.
#include "cards/card_sheet.h"

#include <QString>
#include <cstdint>
#include <vector>

class QComboBox;
class QPushButton;
class Karte_Septra_Page;
class Karte_Septra_pAusgang;

class Karte_Septra_Sheet : public cards::CardSheet {
    Q_OBJECT
public:
    explicit Karte_Septra_Sheet(QWidget* parent = nullptr);

    // One program of the last channel search.
    struct FoundProgram {
        QString name; // at most 14 characters
        uint32_t serviceId = 0;
        uint8_t source = 0; // bit 7 tuner B; old firmware: the card's program index
    };
    static constexpr int kMostPrograms = 512;

    void RunChannelSearch();
    // Output n (1..8): the program of its combo's line to the card.
    void SelectOutputProgram(int n);
    int StorePagesToRecord();
    void ShowInputPage();
    void ShowOutputPage();
    void ShowInputStatus();
    void ShowOutputStatus();
    void ShowErrorInfo();

    Karte_Septra_Page* InputPage() const { return input_; }
    Karte_Septra_pAusgang* OutputPage() const { return output_; }
    const std::vector<FoundProgram>& Programs() const { return found_; }

    // Code text "%.2X" and the state text of a tuner's status byte; a byte
    // with nothing to say leaves `state` as it is.
    static void DescribeTunerStatus(uint8_t status, QString& code, QString& state);

protected:
    bool TransmitsToReplacedCard() const override { return true; }
    void OnInitDialog() override;
    QString Caption() const override;
    void ShowCardRecord() override;
    int StoreControls() override { return StorePagesToRecord(); }
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool program, bool completed) override;
    void ServeRequests() override;

private:
    uint8_t type() const;
    uint8_t* bytes() const;
    int outputCount() const;
    bool newerFirmware() const;
    bool replacementsSwitchedOn();
    bool readStatus();
    bool checkInstalledCard();
    void showStatus(int tuner, bool outputPage);
    void showTuner(int tuner);
    void storeTuner(int tuner);
    void selectStoredProgram(int k, QComboBox* combo);
    void showOutputRow(int k);
    bool fillOutputProgramCombo(int k);
    void storeOutputProgram(int k);
    void storeOutputRow(int k);
    int findEntry(int k) const;
    bool searchPrograms();

    Karte_Septra_Page* input_ = nullptr;
    Karte_Septra_pAusgang* output_ = nullptr;
    QPushButton* reset_ = nullptr;
    std::vector<FoundProgram> found_;
    int countA_ = 0;
    int countB_ = 0;
    bool reminder_ = false;
    bool replacementsBefore_ = false;
    bool showAfterRead_ = true;
};
