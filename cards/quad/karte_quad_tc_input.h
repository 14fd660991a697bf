#pragma once
// The "Input parameter" pages of the four-input decoder cards: two satellite
// inputs (Karte_Quad_TC_Input), or four satellite inputs fed from the base
// unit's satellite inputs and program list (Karte_Quad_TC_Input_4).
#include "cards/card_sheet.h"
#include "cards/field_binding.h"

#include <QString>
#include <optional>
#include <vector>

class CLabel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The controls of one card input.
struct DecoderInputControls {
    QGroupBox* group = nullptr;
    QLabel* packetName = nullptr; // two-input page
    QComboBox* source = nullptr;  // four-input page: the unit's satellite input
    QComboBox* packet = nullptr;  // four-input page: the program packet
    QLineEdit* tsId = nullptr;
    QLineEdit* onId = nullptr;
    QPushButton* idFormat = nullptr;
    QLineEdit* frequency = nullptr;
    QComboBox* rfInput = nullptr;
    QComboBox* searchMode = nullptr;
    QLineEdit* symbolRate = nullptr;
    QComboBox* viterbi = nullptr;
    QCheckBox* frontend = nullptr;
    QPushButton* quality = nullptr;
    CLabel* status = nullptr;
};

// The input pages' common part: the status labels and the refresh request
// raised after a signal-quality measurement.
class DecoderInputPage : public cards::CardPage {
    Q_OBJECT
public:
    using cards::CardPage::CardPage;
    enum Request { kRefreshStatus = 0 };

    virtual void ShowInputStatus() = 0;
    int InputCount() const { return inputs_; }
    DecoderInputControls& Input(int i) { return in_[i]; }

protected:
    // Control numbers of one input's group.
    struct InputIds {
        int group, ts, on, format, frequency, rfInput, search, rate, viterbi, frontend, lock, quality, status;
    };
    // The group of input i from its field table: the program packet (a
    // name on the two-input page, a list on the four-input page), the
    // identities, tuning and frontend switch; then the signal-quality button
    // and the status.
    QGroupBox* buildInput(int i, const InputIds& n, int statusWidth, int packet,
                          cards::ControlKind packetKind);

    // The signal-quality dialog of input i; the status is refreshed afterwards.
    void checkSignalQuality(int i);
    // TS-ID and ON-ID texts of input i in the display format, and back
    // (false: a text holds no number; the message was shown).
    void showIds(int i, uint16_t ts, uint16_t on);
    bool storeIds(int i, uint16_t& ts, uint16_t& on);
    void showStatus(int inputs);
    // Input i's identities, tuning and frontend switch, and back (with the
    // identities storeIds read). The two-input page keeps the RF input in
    // the card record, the four-input page in the input's flags word.
    void showInput(int i);
    void storeInput(int i, uint16_t ts, uint16_t on);

    DecoderInputControls in_[4];
    int inputs_ = 2;

private:
    static cards::Records records();
    cards::FieldTable tables_[4];
    std::optional<cards::FieldBinder> binders_[4];
};

class Karte_Quad_TC_Input : public DecoderInputPage {
    Q_OBJECT
public:
    explicit Karte_Quad_TC_Input(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;
    void ShowInputStatus() override;

private:
    void frontendClicked();
};

class Karte_Quad_TC_Input_4 : public DecoderInputPage {
    Q_OBJECT
public:
    explicit Karte_Quad_TC_Input_4(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;
    void ShowInputStatus() override;

    void FillProgramPacketCombos();
    // A packet chosen for input n: its tuning, identities and stream names.
    void ApplyProgramPacket(int n);
    // A frontend switched off: the filters fed by its input go, after asking.
    void ConfirmDeleteInputFilters(int n);

private:
    int sourceOf(int n) const; // the stored source selection (satellite input + 1, 0 open)
    void sourceChanged();

    std::vector<int> sourceTable_[4]; // combo index -> satellite input + 1 (0 = open)
};
