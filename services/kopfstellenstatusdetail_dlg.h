#pragma once
// The detail of one position of the head-end status window: for a base unit
// its power supplies (or fan) and the decoded status of every card channel
// (dialog 192), for a SAT IF splitter its four module states. Both show what
// the last poll stored; they send nothing.
#include <QDialog>

class CLabel;
class QLabel;

class KopfstellenstatusdetailDlg : public QDialog {
    Q_OBJECT
public:
    explicit KopfstellenstatusdetailDlg(QWidget* parent = nullptr);

    void SetIndex(int n) { index = n - 1; }
    int OnInitDialog();
    void ShowUnitStatus();
    void ShowCardRow(int slot, CLabel* channelA, CLabel* channelB);

    int index = 0;
    CLabel* field(int id) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CLabel* unitFields_[2] = {};
    QLabel* unitCaptions_[2] = {};
    CLabel* channelA_[8] = {};
    CLabel* channelB_[8] = {};
    QLabel* slotCaptions_[8] = {};
    bool initialised_ = false;
};

class KopfstellenstatusdetailP911Dlg : public QDialog {
    Q_OBJECT
public:
    explicit KopfstellenstatusdetailP911Dlg(QWidget* parent = nullptr);

    void SetIndex(int n) { index = n - 1; }
    int OnInitDialog();

    int index = 0;
    CLabel* field(int id) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool initialised_ = false;
};
