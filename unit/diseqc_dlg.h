#pragma once
// How a multiswitch box in front of the current base unit selects its five
// external inputs (voltage, 22 kHz tone and, with DiSEqC 2.0, satellite A or
// B), kept in the unit's multiswitch data and exchanged with the unit.
#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class DiseqcDlg : public QDialog {
    Q_OBJECT
public:
    explicit DiseqcDlg(QWidget* parent = nullptr);

    // 0 the first box (Extern 1-5), 1 the second (Extern6-Extern10); before
    // the dialog is shown.
    void SetBox(int box);

    void OnDiseqc20();
    void OnProgramBox();
    void OnReadBox();

public Q_SLOTS:
    void accept() override;

private:
    void ShowSettings();
    void StoreSettings();
    uint8_t* BoxData() const;

    int box_ = 0;
    QCheckBox* diseqc20_ = nullptr;
    std::array<QComboBox*, 5> voltage_{};
    std::array<QComboBox*, 5> system_{};
    std::array<QLabel*, 5> labels_{};
    QPushButton* program_ = nullptr;
    QPushButton* read_ = nullptr;
};
