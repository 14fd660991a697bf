#pragma once
// The two-channel FM radio cards: 0x51 (satellite input, analog or ADR
// sound, RDS data per channel), 0x52 (no input: names, output frequency and
// on/off only) and 0x54 (terrestrial FM input). Each channel puts out one FM
// program between 87,50 and 108,00 MHz.
#include "cards/analog/analog_twin_sheet.h"
#include "cards/field_binding.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Karte_ADR_Twin_Page : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kModulationChanged };
    // channel 0 A, 1 B
    explicit Karte_ADR_Twin_Page(int channel, QWidget* parent = nullptr);

    void FillCombos();
    void OnEditRdsData();
    int channel() const { return channel_; }
    QWidget* Control(int number) const;
    void SetRowVisible(int control, bool visible) const { fields_.SetRowVisible(control, visible); }
    void SetLabel(int control, const QString& text) const { fields_.SetLabel(control, text); }

    QLabel* programName = nullptr;        // 1293
    QLineEdit* typedName = nullptr;       // 1308
    QLineEdit* inputFrequency = nullptr;  // 1294
    QComboBox* input = nullptr;           // 1295
    QComboBox* modulation = nullptr;      // 1298
    QLineEdit* carrier1 = nullptr;        // 1296
    QLineEdit* carrier2 = nullptr;        // 1297
    QComboBox* bandwidth = nullptr;       // 1299
    QComboBox* deemphasis = nullptr;      // 1300
    QLineEdit* outputFrequency = nullptr; // 1301
    QCheckBox* active = nullptr;          // 1307
    QComboBox* audioMode = nullptr;       // 1302
    QComboBox* deviation = nullptr;       // 1303
    QPushButton* rds = nullptr;           // 1506
    QLineEdit* rdsName = nullptr;         // 1309
    QLineEdit* statusCode = nullptr;      // 1306
    QLineEdit* statusState = nullptr;     // 1304
    QLineEdit* statusAdvice = nullptr;    // 1305

private:
    int channel_;
    cards::FieldBinder fields_;
};

class Karte_ADR_Twin_Sheet : public AnalogTwinSheet {
    Q_OBJECT
public:
    explicit Karte_ADR_Twin_Sheet(QWidget* parent = nullptr);

    // Controls -> record; 0 after a refused frequency or sound carrier.
    int StorePages();
    Karte_ADR_Twin_Page* ChannelPage(int channel) const { return channel == 0 ? pageA_ : pageB_; }

protected:
    void OnInitDialog() override;
    void ShowCardRecord() override;
    int StoreControls() override { return StorePages(); }
    cards::CardSteps ReadSteps() override;
    cards::CardSteps ProgramSteps() override;
    void EndSequence(bool program, bool completed) override;
    void ServeRequests() override;

private:
    void showChannel(Karte_ADR_Twin_Page* page);
    void showStatus(Karte_ADR_Twin_Page* page);
    void applyModulation(Karte_ADR_Twin_Page* page);
    bool storeChannel(Karte_ADR_Twin_Page* page);

    Karte_ADR_Twin_Page* pageA_ = nullptr;
    Karte_ADR_Twin_Page* pageB_ = nullptr;
};
