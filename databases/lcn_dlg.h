#pragma once
// Dialog 275 "LCN-Editing": the LCN selection (lcn_database.dat) on the left,
// the project's planned LCN table (its ".lcn" file) on the right. Both files
// are written on "&Close" only.
#include "databases/lcn_grid.h"
#include "project/lcn_files.h"

#include <QDialog>
#include <QStringList>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QRadioButton;
class QTableWidget;

class LCN_Dlg : public QDialog {
    Q_OBJECT
public:
    explicit LCN_Dlg(QWidget* parent = nullptr);

    void accept() override; // saves both files; stays open when one cannot be written

    // The grids' first two rows are headers; these are the first data rows.
    static constexpr int kFirstRow = LcnGrid::kFirstRow;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadSelection();
    void LoadPlannedTable();
    void SortSelection();
    void ShowSelection(int current);
    void ShowPlanned(int current);
    void UpdateLcnLabels();
    void Highlight(QTableWidget* grid, int firstColumn, int lastColumn);
    int SelectionIndex() const; // -1 without a current service row
    int PlannedIndex() const;

    void OnAssume();
    void OnEditLcn();
    void OnDeletePlanned();
    void MovePlanned(int step);
    void OnAddProgram();
    void OnEditProgram();
    void OnDeleteProgram();
    void OnImportPrograms();
    void OnToggleHex();
    bool SaveLcnFiles();

    std::vector<project::LcnService> selection_;
    std::vector<project::LcnService> planned_;
    bool noDatabase_ = false;
    // The tables of files that could not be read whole, as read: such a file
    // is written back only when its table has changed and the user agrees.
    std::optional<std::vector<project::LcnService>> readSelection_;
    std::optional<std::vector<project::LcnService>> readPlanned_;
    int readMode_ = 0;
    QStringList notReadWhole_; // said once the dialog stands
    bool initialised_ = false;
    QString databasePath_;
    // What the two files held when the dialog read or last wrote them.
    platform::KnownFile plannedKnown_;
    platform::KnownFile selectionKnown_;
    LcnGrid* selectionGrid_;
    LcnGrid* plannedGrid_;
    QRadioButton* nordig_;
    QRadioButton* iec_;
    QCheckBox* hex_;
    QLabel* plannedLabel_;
    QLabel* databaseLabel_;
};
