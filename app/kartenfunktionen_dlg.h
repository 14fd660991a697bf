#pragma once
// The card-setup option bits (dialog 215); written to Karten.cfg when the
// selection dialog that opened it closes.
#include <QDialog>

class QCheckBox;

class KartenfunktionenDlg : public QDialog {
    Q_OBJECT
public:
    explicit KartenfunktionenDlg(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    QCheckBox* boxes_[4];
};
