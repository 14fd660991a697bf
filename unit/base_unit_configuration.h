#pragma once
// The hardware configuration of the current base unit: description, remote
// supply, fan, SAT input switch and bus address in the project, and the
// device operations on the unit's bus address and power supplies.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class BaseUnitConfiguration : public QDialog {
    Q_OBJECT
public:
    explicit BaseUnitConfiguration(QWidget* parent = nullptr);

    void OnProgramBusAddress();
    void OnReadUnknownBusAddress();
    void OnReadConfiguration();
    void OnProgramConfiguration();
    void OnProgramChangesNow();
    void OnSatSwitchInstalled();
    void OnSettingChanged();

    QString description;
    int busAddressValue = 0;

public Q_SLOTS:
    void accept() override;

private:
    void StoreSettings();
    void UpdateSatSwitchControls();
    void MarkChanged();
    void DoDataExchange(); // controls -> members

    QLineEdit* description_ = nullptr;
    QGroupBox* satGroup_ = nullptr;
    QCheckBox* satInstalled_ = nullptr;
    QGroupBox* supplyGroup_ = nullptr;
    QCheckBox* lnc_ = nullptr;
    QCheckBox* rf_ = nullptr;
    QGroupBox* fanGroup_ = nullptr;
    QComboBox* fan_ = nullptr;
    QLineEdit* busAddress_ = nullptr;
    QRadioButton* oneSupply_ = nullptr;
    QRadioButton* twoSupplies_ = nullptr;
    QPushButton* changesNow_ = nullptr;
    QPushButton* readConfig_ = nullptr;
    QPushButton* programConfig_ = nullptr;
    QPushButton* programAddress_ = nullptr;
    QPushButton* readUnknown_ = nullptr;
    bool loading_ = true;
};
