#pragma once
// Dialog 276 "Data input": one service of the LCN selection.
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;

class LCN_InputDlg : public QDialog {
    Q_OBJECT
public:
    explicit LCN_InputDlg(QWidget* parent = nullptr);

    // Set before exec(), filled on "&Close".
    QString caption;
    QString name;
    int typeIndex = 0; // 0 SD-TV, 1 HD-TV, 2 Radio
    QString serviceId;
    QString tsid;
    QString onid;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* name_;
    QComboBox* type_;
    QLineEdit* ids_[3];
    QLabel* bases_[3];
};
