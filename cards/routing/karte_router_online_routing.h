#pragma once
// One output of the online routing: on the left the pass list of one input as
// the card receives it (service or PID view, with ticks), on the right the
// output stream that results, with its ID conflicts and, while the data rates
// are measured, the rates, the allowed maximum and the reserve. The page does
// no work of its own in its notifications: it raises requests that the online
// host's 200 ms timer serves.
#include "cards/card_sheet.h"

class CLabel;
class CTreeCtrlColor;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

class Karte_Router_Online_Routing : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kRebuild, kApplyTicks, kRemap, kMeasurementBoxChanged, kViewChanged };

    Karte_Router_Online_Routing(int output, QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnSetActive() override;

    int Output() const { return output_; }
    CTreeCtrlColor* PassList() const { return passList_; }
    CTreeCtrlColor* OutputTree() const { return outputTree_; }
    QCheckBox* MeasurementCheck() const { return measurement_; }
    CLabel* ConflictLabel() const { return conflict_; }
    CLabel* AllowedLabel() const { return allowed_; }
    CLabel* ReserveLabel() const { return reserve_; }
    CLabel* OverflowLabel() const { return overflow_; }
    void SelectInput(int input);
    void SetServiceView(bool serviceView);
    // The measurement box without raising its request.
    void SetMeasurementBox(bool on);

    int selectedInput = -1;
    bool serviceView = true;
    bool measurementBox = false;
    bool showDoubleTablesWarning = true;
    // The pass-list item the mouse was last over (captured by the host's timer).
    QTreeWidgetItem* selectedItem = nullptr;
    // Set while the page fills its trees, so that the fill raises no request.
    bool filling = false;
    // The output stream tree shows rates.
    bool outputRates = false;

private:
    int output_;
    QRadioButton* inputs_[4] = {};
    QRadioButton* serviceRadio_ = nullptr;
    QRadioButton* pidRadio_ = nullptr;
    CTreeCtrlColor* passList_ = nullptr;
    CTreeCtrlColor* outputTree_ = nullptr;
    QPushButton* remap_ = nullptr;
    QCheckBox* measurement_ = nullptr;
    CLabel* conflict_ = nullptr;
    QPushButton* saveConflict_ = nullptr;
    CLabel* allowed_ = nullptr;
    CLabel* reserve_ = nullptr;
    CLabel* overflow_ = nullptr;
};

// The two-output router's output page: the same page.
class Karte_Quad_R_Online_Page : public Karte_Router_Online_Routing {
    Q_OBJECT
public:
    using Karte_Router_Online_Routing::Karte_Router_Online_Routing;
};
