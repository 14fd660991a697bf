#pragma once
// Spare-card switching: a spare card elsewhere in the head-end takes over the
// job of a failed card. The failed card's parameters are read (or taken from
// the project), the failed card is switched off, the spare is programmed with
// them in its family's dialect and the card data move to the spare's slot.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

class Ersatzkartenschaltung : public QDialog {
    Q_OBJECT
public:
    explicit Ersatzkartenschaltung(QWidget* parent = nullptr);

    void OnActivateSpareCard();
    void OnFailedUnitChanged(int index);
    void OnSpareUnitChanged(int index);

    int failedUnit = 0;
    int failedSlot = 0;
    int spareUnit = 0;
    int spareSlot = 0;
    int useProjectData = 0;
    // Set when a switching changed the project's card records.
    bool projectChanged = false;

private:
    void FillFailedCardList();
    void FillSpareCardList();
    void FillCardList(QComboBox* list, int unit);
    void AddCardListEntry(QComboBox* list, int unit, int slot);
    bool CheckFailedUnit();
    // The switching itself; false when a step stopped it before the spare
    // card took over.
    bool Switch(QString* closing);
    void Phase(const QString& text, int progress);

    QComboBox* failedUnit_ = nullptr;
    QComboBox* failedCard_ = nullptr;
    QComboBox* spareUnit_ = nullptr;
    QComboBox* spareCard_ = nullptr;
    QCheckBox* projectData_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
};

// Keeps a card that the bus controller's web interface took out of service in
// step with the card standing in for it, after the current card's dialog
// closed with OK.
void TransmitToReplacedCard();
