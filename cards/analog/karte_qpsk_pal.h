#pragma once
// The satellite-to-PAL (0x68) and satellite-to-FM (0x66) cards: one program
// of a satellite transponder out on one RF channel. Besides the whole-record
// commands the card has its own small command set in sub-command frames: a
// channel search over the transponder, the list of found programs, program,
// audio and subtitle selection and the TV norm.
#include "cards/card_dialog_base.h"

#include <QString>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Karte_QPSK_PAL : public CardDialogBase {
    Q_OBJECT
public:
    explicit Karte_QPSK_PAL(QWidget* parent = nullptr);

    // One program of the last channel search.
    struct FoundProgram {
        QString name;      // at most 15 characters
        uint8_t flags = 0; // bit 0 radio, bit 1 scrambled
    };
    static constexpr int kMostPrograms = 99;

    bool StoreDialogValues();
    void OnChannelSearch();
    void OnProgramSelected(int index);
    void OnAudioSelected(int index);
    void OnSubtitleSelected(int index);
    void OnRdsInformation();

    const std::vector<FoundProgram>& Programs() const { return programs_; }

protected:
    void OnInitDialog() override;
    void ShowCardRecord() override;
    int StoreControls() override { return StoreDialogValues() ? 1 : 0; }
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool, bool) override {}

private:
    void build();
    // The status group from the slot's status byte; `all` also shows the
    // state of a status without error bits.
    void showStatus(bool all);
    void showFlags(uint8_t flags);

    // One command of the card's own set: [length][code][data]; the answer
    // stays in the frame buffer. False after a failed transaction.
    bool command(uint8_t code, std::initializer_list<uint8_t> data = {});
    uint8_t minorVersion() const;
    bool newerFirmware() const { return minorVersion() >= 0x12; }

    bool readIdentification();
    // With n != 0 the card first points at program n; the name (at most 20
    // characters) into `destination` (21 bytes).
    bool readProgramName(char* destination, int n);
    bool readProgramFlags(uint8_t& destination);
    bool startChannelSearch();
    bool selectProgram(int n);
    bool readAudioStreams();
    bool readSubtitles();
    bool readSelectedStreams();

    bool readCardStandard();
    void takeLncPower();
    bool checkInstalledCard();
    void storePlayed();

    std::vector<FoundProgram> programs_;
    int found_ = 0;
    bool searchHint_ = false;

    QLineEdit* packetName_ = nullptr;    // 1275
    QLineEdit* satFrequency_ = nullptr;  // 1276
    QComboBox* input_ = nullptr;         // 1317
    QLineEdit* symbolRate_ = nullptr;    // 1279
    QComboBox* codeRate_ = nullptr;      // 1280
    QLineEdit* outputChannel_ = nullptr; // 1284
    QLineEdit* outputFreq_ = nullptr;    // 1286
    QCheckBox* active_ = nullptr;        // 1285
    QComboBox* level_ = nullptr;         // 1312
    QComboBox* audioMode_ = nullptr;     // 1316
    QComboBox* tvNorm_ = nullptr;        // 1323
    QLabel* tvNormLabel_ = nullptr;      // 1503
    QPushButton* search_ = nullptr;      // 1314
    QComboBox* programList_ = nullptr;   // 1313
    QCheckBox* tv_ = nullptr;            // 1308
    QCheckBox* radio_ = nullptr;         // 1309
    QCheckBox* scrambled_ = nullptr;     // 1307
    QPushButton* rds_ = nullptr;         // 1318
    QComboBox* subtitle_ = nullptr;      // 1315
    QLabel* subtitleLabel_ = nullptr;    // 1502
    QComboBox* audio_ = nullptr;         // 1319
    QLabel* audioLabel_ = nullptr;       // 1501
    QPushButton* reset_ = nullptr;       // 1310
    QPushButton* quality_ = nullptr;     // 1375
};
