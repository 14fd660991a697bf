#pragma once
// Page "Output parameter" of the four-input decoder cards: per analogue
// output the channel or free frequency, TV norm, audio mode, sound
// deviations, RF level, RF filter and on/off, and the sound-standard dialog.
#include "cards/card_sheet.h"
#include "cards/field_binding.h"

#include <optional>
#include <vector>

class CLabel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Karte_Quad_TC_Output : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Quad_TC_Output(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;
    void ShowOutputStatus();

    // Set by the sheet for the cable/terrestrial types: output frequencies
    // of active outputs must lie in 47,0-870,0 MHz.
    bool frequencyCheck = false;

    struct Output {
        QGroupBox* group = nullptr;
        QComboBox* channel = nullptr;
        QLineEdit* frequency = nullptr;
        QComboBox* norm = nullptr;
        QComboBox* audioMode = nullptr;
        QComboBox* hub = nullptr;
        QComboBox* hubDual = nullptr;
        QComboBox* rfLevel = nullptr;
        QCheckBox* active = nullptr;
        CLabel* status = nullptr;
        QPushButton* soundStandard = nullptr;
        QComboBox* rfFilter = nullptr; // 1630 for A1/A2, 1632 for B on 0xCB/0xCD, 2015 for B1/B2
        QLabel* rfFilterLabel = nullptr;
    };
    Output out[4];
    QComboBox* rfFilterA = nullptr;   // 1630
    QComboBox* rfFilterB = nullptr;   // 1632 (0xCB/0xCD)
    QComboBox* rfFilterB12 = nullptr; // 2015

    void OnChannelChanged(int o);
    void OnFrequencyEdited(int o);
    void OnRfLevelChanged(int o);
    void OnSoundStandard(int o);

    // Defaults of blocks that were never set. When the page is first entered
    // it notes them and shows them; they reach the record when the page
    // stores (leaving it, Close, Program card) or, for one decoder, before its
    // options dialog shows the block.
    void ApplyDecoderDefaults(int o);
    // After a read the record holds what the card answered: nothing is
    // defaulted any more.
    void ForgetDefaults();

private:
    bool checkOutputFrequency(int o);
    void selectPairedChannel(int first, int second);
    void limitPairLevelDifference(int changed, int partner);
    void selectChannel(int o, const QString& label);
    // The channel-table row of a channel-combo entry, -1 for the closing (free) entry.
    int rowOfEntry(int entry) const;

    // Output o's records: the card record, the extended record and its modulator block.
    static cards::Records records(int o);

    cards::FieldTable tables_[4];
    std::optional<cards::FieldBinder> binders_[4];
    std::vector<int> rows_; // channel-combo entry -> channel-table row
    bool fourOutputs_ = true;
    bool rfFilters_ = false;
    bool freshAudio_[4] = {};    // audio mode and both deviations 0: stereo at 0 dB
    bool freshDecoder_[4] = {};  // with it: teletext on and the usual test-line numbers
    bool freshCarriers_[4] = {}; // first sound carrier 0,0: the standard carriers and levels
};
