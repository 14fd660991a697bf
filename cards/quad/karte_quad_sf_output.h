/*
 * Declares the page that edits up to four outputs in two pairs. The sheet calls OnInitPage, then
 * OnSetActive to show the records and OnKillActive to store them, where 0 means a value was
 * refused.
 */
#pragma once
// The QAM output page of the four-input service-filter card: outputs A1, A2,
// B1, B2 (A and B on 0x98-0x9C). The second output of a pair follows the
// first by the pair's channel grid.
#include "cards/card_sheet.h"
#include "cards/field_binding.h"

#include <optional>

class CLabel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class Karte_Quad_SF_Output : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_Quad_SF_Output(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override;

    // Takes part in storing: a result of 0 stops OnKillActive.
    int CheckOutputFrequency(const QString& text, bool active, int output);
    void SetPartnerOutput(const QString& source, QComboBox* grid, QComboBox* partnerChannel,
                          QLineEdit* partnerText);
    void OnOutputChannelChosen(int pair);
    void OnGridChanged(int pair);
    void OnFrequencyTyped(int pair);

    CLabel* StatusLabel(int output) const { return out_[output].status; }
    QPushButton* ErrorInfo() const { return errorInfo_; }
    // Set by the sheet once its pages are created; until then CheckOutputFrequency accepts
    // everything.
    bool initialised = false;

    // The widgets have Qt parents, which delete them; these pointers do not own.
    struct Output {
        QGroupBox* group = nullptr;
        QComboBox* channel = nullptr;
        QLineEdit* frequency = nullptr;
        QComboBox* modulation = nullptr;
        QComboBox* symbolRate = nullptr;
        QRadioButton* normal = nullptr;
        QRadioButton* inverted = nullptr;
        QCheckBox* active = nullptr;
        CLabel* status = nullptr;
        QPushButton* level = nullptr;
    };
    const Output& OutputControls(int k) const { return out_[k]; }
    QComboBox* Grid(int pair) const { return grid_[pair]; }
    QComboBox* RfFilter(int pair) const { return rf_[pair]; }

private:
    void showOutput(int k);
    // Replaces table_ and rows_ on each call.
    cards::FieldBinder& rows();
    bool storeHook(const cards::FieldBinding& row);
    void openLevel();

    Output out_[4];
    QComboBox* grid_[2] = {};
    QLabel* gridLabel_[2] = {};
    QComboBox* rf_[2] = {};
    QLabel* rfLabel_[2] = {};
    QPushButton* errorInfo_ = nullptr;
    // Derived from the card type in OnSetActive, not before.
    bool fourOutputs_ = true;
    cards::FieldTable table_;
    // Empty until the first call of rows().
    std::optional<cards::FieldBinder> rows_;
};
