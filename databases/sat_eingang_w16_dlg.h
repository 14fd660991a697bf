#pragma once
// Dialog 178: the sixteen satellite inputs of the W16, Q8 and P1 units, the
// SAT input switch, the remote supply, and programming the unit at once.
#include "databases/sat_input_rows.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class SAT_EingangW16Dlg : public QDialog {
    Q_OBJECT
public:
    explicit SAT_EingangW16Dlg(QWidget* parent = nullptr);

    void accept() override; // "&Close" stores
    void OnProgramChanges();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnBandChanged(int row);
    void OnInputChanged();
    void OnSwitchInstalled();
    void OnSwitchModeChanged();
    void ShowSwitchLayout();
    bool StoreAllInputs();
    int handledRows() const;

    QVector<SatInputRow> rows_;
    QCheckBox* switchInstalled_;
    QComboBox* switchMode_;
    QLabel* distribution_;
    QGroupBox* switchInputs_;
    QGroupBox* switchGroup_;
    QGroupBox* supplyGroup_;
    QCheckBox* lncInputs_;
    QCheckBox* rfOutput_;
    QLabel* required_;
    QLabel* seeHardware_;
    QPushButton* program_;
    bool initialised_ = false;
    bool loading_ = false;
};
