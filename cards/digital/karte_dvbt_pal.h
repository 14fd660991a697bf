#pragma once
// The single-channel receiver cards that decode one program of a DVB-T
// (0x69), DVB-C (0x6A) or DVB-S (0x6B, 0x6C) multiplex to an analog TV
// channel with FM sound. Besides Read card and Program card the dialog runs
// the card's channel search and chooses the program, the audio stream and
// the subtitle the card puts out.
#include "cards/card_dialog_base.h"
#include "project/project_record.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Karte_DVBT_PAL : public CardDialogBase {
    Q_OBJECT
public:
    explicit Karte_DVBT_PAL(QWidget* parent = nullptr);

    void OnStartChannelSearch();
    void OnProgramSelected(int index);
    void OnAudioSelected(int index);
    void OnSubtitleSelected(int index);
    void OnInputChannelSelected(int index);
    void OnOptions();

    int ProgramsFound() const { return programsFound_; }

protected:
    void OnInitDialog() override;
    void ShowCardRecord() override;
    int StoreControls() override;
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;

private:
    void buildControls();
    void showCardStatus();
    void showServiceFlags();
    bool readCardIdent();
    bool readImage();
    bool readBack();
    bool runCardSearch();
    bool switchProgram(int n);
    bool fillAudioList(int select);
    bool fillSubtitleList();
    // After a choice the card plays: the chosen texts of the card's lists
    // into the record, noted as what the card told.
    void storePlayed(project::TextField field, const QComboBox* combo);
    void storePlayedProgram();
    bool subCommand(uint8_t sub, const uint8_t* data = nullptr, int length = 0);
    bool subCommand(uint8_t sub, uint8_t value) { return subCommand(sub, &value, 1); }
    bool satellite() const;

    // Names of the programs found, 1 ... 99 (slot 0 unused), up to 20 characters.
    std::array<std::array<char, 21>, 100> programNames_{};
    int programsFound_ = 0;
    int selectedProgram_ = 0;
    int audioCount_ = 0;
    int subtitleCount_ = 0;
    std::array<char, 21> previousProgram_{};
    bool searchAdvicePending_ = true;
    uint8_t installed_[150] = {};

    QLineEdit* programName_ = nullptr;     // 1507
    QLabel* programNameText_ = nullptr;    // 1556
    QLabel* inputLabel_ = nullptr;         // 1557
    QComboBox* inputChannel_ = nullptr;    // 1042
    QLineEdit* inputFrequency_ = nullptr;  // 1036
    QLineEdit* satFrequency_ = nullptr;    // 1560
    QLabel* satMhz_ = nullptr;             // 1558
    QLabel* row2Label_ = nullptr;          // 1561
    QComboBox* bandwidth_ = nullptr;       // 1506
    QLineEdit* cableRate_ = nullptr;       // 1563
    QLabel* cableRateUnit_ = nullptr;      // 1564
    QComboBox* input_ = nullptr;           // 1562
    QLabel* row3Label_ = nullptr;          // 1565
    QComboBox* fftMode_ = nullptr;         // 1505
    QComboBox* constellation_ = nullptr;   // 1508
    QLineEdit* satRate_ = nullptr;         // 1567
    QLabel* satRateUnit_ = nullptr;        // 1566
    QLabel* row4Label_ = nullptr;          // 1568
    QComboBox* guardInterval_ = nullptr;   // 1504
    QComboBox* viterbi_ = nullptr;         // 1569
    QCheckBox* active_ = nullptr;          // 1285
    QLabel* outputChannel_ = nullptr;      // 1284
    QLineEdit* outputFrequency_ = nullptr; // 1286
    QComboBox* audioMode_ = nullptr;       // 1316
    QComboBox* audioHub_ = nullptr;        // 1312
    QComboBox* tvNorm_ = nullptr;          // 1323
    QLabel* rfFilterLabel_ = nullptr;      // 1627
    QComboBox* rfFilter_ = nullptr;        // 1625
    QComboBox* program_ = nullptr;         // 1313
    QComboBox* audio_ = nullptr;           // 1319
    QComboBox* subtitle_ = nullptr;        // 1315
    QCheckBox* tv_ = nullptr;              // 1308
    QCheckBox* radio_ = nullptr;           // 1309
    QCheckBox* scrambled_ = nullptr;       // 1307
    QLineEdit* statusCode_ = nullptr;      // 1283
    QLineEdit* statusState_ = nullptr;     // 1281
    QLineEdit* statusAdvice_ = nullptr;    // 1282
    QPushButton* levelControl_ = nullptr;  // 1626
};

// A typed frequency or rate as four packed BCD digits (low pair first): ","
// is the decimal point, a value below 100 gets one decimal and leading zeros
// to five characters, the point goes, fewer than four digits get a "0"
// appended. "47,5" -> 0475, "474" -> 4740, "6900" -> 6900.
void PackTypedDigits(const QString& text, uint8_t* lowHigh);
