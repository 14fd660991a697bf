#pragma once
// Page "Program selection" of the four-input decoder cards: per decoder
// output the service, both audios, the subtitle and (CAM types) the CAM slot,
// chosen from the stream information the card reports for its inputs; the
// decoder status with its error report and the state of both CAM slots.
#include "cards/card_sheet.h"
#include "project/decoder_record.h"

#include <functional>
#include <memory>

class CLabel;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class Karte_Quad_TC_ProgSelect : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Quad_TC_ProgSelect(QWidget* parent = nullptr);
    ~Karte_Quad_TC_ProgSelect() override;

    enum Request { kHardwareRefresh = 0, kResetCamState = 1 };

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;

    // The sheet's progress bar (1104) and status label (1103).
    void SetProgressControls(QWidget* sheet);
    // 1 refuses: output 255 checks every active output before Program card;
    // kind 1 the first, 2 the second audio of one output.
    int CheckAudioSelection(int output, int kind);
    void ShowDecoderStatus();
    void HideReminder();

    void OnReadStreamInfo();
    void OnServiceChanged(int o);
    void OnAudioChanged(int o, int kind);
    void OnSubtitleChanged(int o);
    void OnCamChanged(int o);
    void OnOptions(int o);
    void OnErrorInfo(int o);
    void OnRefreshCamState();
    void ResetCamStateDisplay();

    // Run before the options dialog of output o shows its decoder block.
    std::function<void(int)> beforeOptions;

    static QString DescribeDecoderErrors(uint16_t flags);
    bool StreamInfoPresent() const { return streamPresent_; }
    project::StreamInfoTable& Table(int input) { return tables_[input]; }

    struct Output {
        QGroupBox* group = nullptr;
        QComboBox* service = nullptr;
        QComboBox* audio1 = nullptr;
        QComboBox* audio2 = nullptr;
        QComboBox* subtitle = nullptr;
        QPushButton* options = nullptr;
        QPushButton* errorInfo = nullptr;
        CLabel* status = nullptr;
        CLabel* manual = nullptr;
        QComboBox* cam = nullptr; // outputs 0 and 1 of the CAM types
        QLabel* camLabel = nullptr;
    };
    Output out[4];
    QPushButton* readStreamInfo = nullptr;
    CLabel* reminder = nullptr;
    QLabel* legend = nullptr;
    QGroupBox* camGroup[2] = {};
    CLabel* camInstallation[2] = {};
    CLabel* camState[2][3] = {}; // installation, initialisation, decryption
    QPushButton* refreshCamState = nullptr;

private:
    int inputCount() const;
    int outputCount() const { return fourDecoders_ ? 4 : 2; }
    // The service of a service-combo entry (null when the entry has none), its input (0-3).
    const project::StreamServiceEntry* serviceOf(int entry, int* input = nullptr) const;
    void showStoredSelection(int o);
    void fillAudioCombos(int o, int entry);
    void fillSubtitleCombo(int o, int entry, bool afterChange);
    void selectCamSlot(int o, bool afterChange);
    int checkAc3OnlyService(int o);
    void storeSelection(int o);
    void storeSubtitle(int o);
    void showManualSelectionHints();
    void showReminder();
    void setCamBitmap(CLabel* label, int bitmap);
    void progress(int position);
    void progressStep();
    bool noSignalQuestion(int input);

    std::unique_ptr<project::StreamInfoTable[]> tables_;
    bool fourDecoders_ = true;
    bool streamPresent_ = false;
    // The output shows unknown languages that its block does not hold yet;
    // they are stored with the page.
    bool unknownShown_[4] = {};
    QProgressBar* bar_ = nullptr;
    QLabel* text_ = nullptr;
    QTimer* timer_ = nullptr;
    bool busy_ = false;
};
