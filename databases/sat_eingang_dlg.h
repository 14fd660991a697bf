#pragma once
// Dialog 132: the satellite inputs of a base unit with X/Y inputs (unit types
// 0 and 4), its LNC power and the two multiswitch boxes.
#include "databases/sat_input_rows.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QPushButton;
class QRadioButton;

class SAT_EingangDlg : public QDialog {
    Q_OBJECT
public:
    explicit SAT_EingangDlg(QWidget* parent = nullptr);

    // Opens the multiswitch control of box 0 or 1; its buttons stay disabled
    // while no one is set.
    static std::function<void(QWidget* parent, int box)> multiswitchOpener;

    void accept() override; // "&Close" stores
    void reject() override; // Cancel and Escape do nothing

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnBandChanged(int row);
    void OnMultiswitchInstalled(int box);
    int handledRows() const;

    QVector<SatInputRow> rows_;
    QRadioButton* on_;
    QRadioButton* off_;
    QCheckBox* installed_[2];
    QPushButton* program_[2];
    QWidget* externOptions_;
    bool initialised_ = false;
};
