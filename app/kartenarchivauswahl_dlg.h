#pragma once
// Favoured card types among the older models (dialog 278). Its changes are
// written when the selection dialog that opened it closes.
#include "app/card_check_boxes.h"

#include <QDialog>
#include <memory>

class KartenArchivauswahlDlg : public QDialog {
    Q_OBJECT
public:
    explicit KartenArchivauswahlDlg(QWidget* parent = nullptr);
    ~KartenArchivauswahlDlg() override;

    QCheckBox* Box(int id) const { return boxes_->Box(id); }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    std::unique_ptr<CardCheckBoxes> boxes_;
    int unit_ = 0;
    int slot_ = 0;
};
