#pragma once
// Dialog 277 "LCN-Import": ticks transponders of the project, asks their
// cards for the service list of that input and merges what they receive into
// the LCN editor's selection.
#include "databases/lcn_grid.h"
#include "project/lcn_files.h"

#include <QDialog>
#include <vector>

class CTreeCtrlColor;
class QGroupBox;
class QLabel;
class QTableWidget;
class QTimer;
class QTreeWidgetItem;

class LCN_ImportDlg : public QDialog {
    Q_OBJECT
public:
    explicit LCN_ImportDlg(QWidget* parent = nullptr);
    ~LCN_ImportDlg() override;

    static constexpr int kMaxTransponders = 120;
    static constexpr int kFirstRow = LcnGrid::kFirstRow;

    struct Transponder {
        char name[21] = {};
        uint8_t busAddress = 0;
        uint8_t outputCode = 0; // bits 0-3 slot 1-8; 0x80 output B, 0x40 C, 0xC0 D
        uint8_t cardType = 0;
        QTreeWidgetItem* item = nullptr;
        bool notReadable = false;
    };

    // The LCN editor's selection; set before exec().
    std::vector<project::LcnService>* selection = nullptr;

    int OnInitDialog();
    void OnTimer(); // timer 106
    void OnRead();
    void accept() override; // the import (button 1); the dialog stays open

    const std::vector<Transponder>& Transponders() const { return transponders_; }
    // Ticks the transponder of list index i, as a click on its check box does.
    void Tick(int index, bool checked);
    QTableWidget* Grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildTransponderList();
    int ReadServiceList(int unit, int slot, int output, const Transponder& t);
    int ReadServicesClassic(int unit, int slot, int output);
    void AddServicesToGrid(int output);
    void UpdateGroupTitle();
    void SetHeaderRows();

    std::vector<Transponder> transponders_;
    bool fillTree_ = false;
    bool clicked_ = false;
    bool greyRows_ = false;
    bool initialised_ = false;
    CTreeCtrlColor* tree_;
    LcnGrid* grid_;
    QGroupBox* gridGroup_;
    QLabel* readingText_;
    QLabel* nameText_;
    QLabel* placeText_;
    QTimer* timer_;
};
