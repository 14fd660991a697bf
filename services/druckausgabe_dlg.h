#pragma once
// Dialog 147: what File > Print prints (the channel lists, the LCN and CAM
// lists, and the system overview of a range of base units).
#include <QDialog>

class QCheckBox;
class QComboBox;

class DruckausgabeDlg : public QDialog {
    Q_OBJECT
public:
    // unitCount: the base units offered in the two combos.
    explicit DruckausgabeDlg(int unitCount, QWidget* parent = nullptr);
    ~DruckausgabeDlg() override;

    int OnInitDialog();
    void accept() override; // OnOK

    int printAnalog = 0;
    int printDigital = 0;
    int printRadio = 0;
    int printLcn = 0;
    int lcnAvailable = 0;
    int printCamServices = 0;
    int firstUnit = 0; // 0: no system overview
    int lastUnit = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int unitCount_;
    bool initialised_ = false;
    QCheckBox* analog_;
    QCheckBox* digital_;
    QCheckBox* radio_;
    QCheckBox* lcn_;
    QCheckBox* cam_;
    QComboBox* first_;
    QComboBox* last_;
};
