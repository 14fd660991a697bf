#pragma once
// The KXP page of the twin-4 QAM sheet (types 0x76, 0xF4, 0xF7): the card's
// service and PID drop filters of channel A, the barker's pass filter and
// PID remapping, the CA_system_ID pass list and the processed CA descriptor.
// It programs the set, keeps it in KXP files, prints it, and opens the
// stream-information dialog each time the user comes here from a channel
// page.
#include "cards/card_sheet.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;

class Karte_D_Twin4_Page_Tree : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_D_Twin4_Page_Tree(QWidget* parent = nullptr);

    void OnInitPage() override;
    // Record -> page (also after loading a file and after the stream
    // information dialog).
    void ShowLists();
    // Page -> record.
    void StoreLists();

    void OnSetFilter();
    void OnPrint();
    void OnCatProcessing();
    void OnLoadKxp();
    void OnSaveKxp();
    void OnTimer();

    // Add and Delete of one list: `kind` 0 service IDs, 1 drop PIDs, 2 pass
    // PIDs, 3 remapping, 4 CA IDs.
    void AddListEntry(int kind);
    void DeleteListEntry(int kind);

    int changed = 0;
    int activated = 0;
    int open = 0;
    int acknowledged = 0;

    // The file the user chooses: (save, proposal) -> path, empty for Cancel.
    // Tests answer it; otherwise the file dialog runs.
    static std::function<QString(bool save, const QString& proposal)> chooseFile;
    // The program-wide remembered filter-file path, shared by Load and Save.
    static QString& RememberedPath();
    // True while the sheet runs a device sequence: the timer waits.
    std::function<bool()> busy;

    QComboBox* services = nullptr;      // 1498
    QComboBox* dropPids = nullptr;      // 1618
    QComboBox* passPids = nullptr;      // 1623
    QComboBox* remapping = nullptr;     // 1501
    QComboBox* caIds = nullptr;         // 1504
    QGroupBox* caGroup = nullptr;       // 1382
    QCheckBox* catProcessing = nullptr; // 1383
    QLineEdit* caSystemId = nullptr;    // 1384
    QLineEdit* operatorId = nullptr;    // 1386
    QPushButton* setFilter = nullptr;   // 1418
    QPushButton* print = nullptr;       // 1420
    QPushButton* load = nullptr;        // 1421
    QPushButton* save = nullptr;        // 1422
    QPushButton* takeOver = nullptr;    // 1419, stays hidden

private:
    void build();
    QComboBox* combo(int kind) const;
    QString choose(bool save);

    bool cat_ = false;
    QTimer* timer_ = nullptr; // 117
};
