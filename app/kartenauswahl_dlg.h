#pragma once
// Which card types the card-type combos of the unit overview offer
// (dialog 186). Closing it writes Karten.cfg.
#include "app/card_check_boxes.h"

#include <QDialog>
#include <memory>

class KartenauswahlDlg : public QDialog {
    Q_OBJECT
public:
    explicit KartenauswahlDlg(QWidget* parent = nullptr);
    ~KartenauswahlDlg() override;

    QCheckBox* Box(int id) const { return boxes_->Box(id); }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnExtendedFunctions();
    void OnCardArchive();

    std::unique_ptr<CardCheckBoxes> boxes_;
    int unit_ = 0;
    int slot_ = 0;
};
