#pragma once
// The two-output router (0xC1, 0xC2; 0xC2 without a switchable RF filter):
// four satellite tuners fed from the unit's SAT inputs and two RF outputs,
// each output assembled from services and PIDs of the tuners. The router
// sheet's frame with its own input and output pages.
#include "cards/field_binding.h"
#include "cards/routing/karte_router_sheet.h"

#include <array>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Input parameter" (dialog 259): the four tuners.
class Karte_Quad_R_Input : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kRefresh };
    explicit Karte_Quad_R_Input(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override; // always 1
    // A packet chosen for tuner i: its tuning, identities and stream names.
    void ApplyProgramPacket(int i);

    struct Tuner {
        QComboBox* cardInput = nullptr;  // 1218-1221 "In1:" ...
        std::vector<int> codes;          // SAT input code of each entry
        QComboBox* packet = nullptr;     // 1236-1239
        QLineEdit* frequency = nullptr;  // 1211, 1212, 1222, 1225
        QComboBox* input = nullptr;      // 1226, 1227, 1230, 1233
        QComboBox* searchMode = nullptr; // 1228, 1229, 1231, 1234
        QLineEdit* symbolRate = nullptr; // 1214, 1216, 1223, 1232
        QComboBox* viterbi = nullptr;    // 1215, 1217, 1224, 1235
        QLineEdit* tsId = nullptr;
        QLineEdit* onId = nullptr;
        QPushButton* idFormat = nullptr; // 1690-1693
        QCheckBox* active = nullptr;     // 1761, 1764, 1768, 1771
        QCheckBox* lock = nullptr;       // 1760, 1763, 1767, 1770
        QPushButton* signal = nullptr;   // 1759, 1762, 1766, 1769
    };
    std::array<Tuner, 4> tuners;

private:
    void fillCardInputs();
    void fillPackets();
    void enableTuner(int i);
    void showIds();
    void storeIds();
    void onFrontendActive(int i);
};

// "Output parameter" (dialog 260): RF outputs A and B.
class Karte_Quad_R_Output : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Quad_R_Output(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnSetActive() override;
    // 0 when an output symbol rate was refused.
    int OnKillActive() override;

    struct Output {
        QComboBox* channel = nullptr;     // 1216 / 1229
        QLineEdit* frequency = nullptr;   // 1218 / 1224
        QComboBox* rfFilter = nullptr;    // 1630 / 1632
        QCheckBox* active = nullptr;      // 1217 / 1223
        QComboBox* modulation = nullptr;  // 1222 / 1228
        QComboBox* symbolRate = nullptr;  // 1221 / 1227
        QRadioButton* normal = nullptr;   // 1219 / 1225
        QRadioButton* inverted = nullptr; // 1220 / 1226
        QPushButton* level = nullptr;     // 1884 / 1634
    };
    std::array<Output, 2> outputs;
    QComboBox* channelGrid = nullptr; // 1242, hidden

private:
    void onChannel(int output);
    int store(int output);

    // Per output: channel and frequency; modulation and symbol rate (the RF
    // filter row stands between them).
    cards::FieldTable tables_[2][2];
    std::optional<cards::FieldBinder> binders_[2][2];
};

class Karte_Quad_R_Sheet : public Karte_Router_Sheet {
    Q_OBJECT
public:
    explicit Karte_Quad_R_Sheet(QWidget* parent = nullptr);

    Karte_Quad_R_Input* QuadInput() const { return quadInput_; }
    Karte_Quad_R_Output* QuadOutput() const { return quadOutput_; }

protected:
    bool ExemptSwitchedOff() const override { return false; }
    QString DropFilterCaption() const override;

private:
    Karte_Quad_R_Input* quadInput_ = nullptr;
    Karte_Quad_R_Output* quadOutput_ = nullptr;
};
