#pragma once
// The bus controller's configuration (dialog 155): which controller and modem
// the project uses, the modem settings, and reading or programming the
// controller at bus address 242.
#include <QDialog>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The controller version of the last read, two packed-BCD bytes; 0 0 = unknown.
extern uint8_t busControllerVersion[2];

// Takes the controller settings from the project stored on a networked
// controller (fetched into BC_Import/tmp). False when a file did not arrive
// or cannot be read; the boxes have been shown.
bool ReadStoredControllerRecord();

class ModemConfigDlg : public QDialog {
    Q_OBJECT
public:
    explicit ModemConfigDlg(QWidget* parent = nullptr);
    ~ModemConfigDlg() override;

    void accept() override; // OnOK
    int StoreModemFields();
    void ShowBusControllerRecord();

    void OnProgram();
    void OnRead();
    void OnTransmitProject();
    void OnAlarm();
    void OnTimeParameters();

    // Asks for a file name and saves an untitled project (the frame's Save as).
    std::function<void()> askSaveProjectPath;

private:
    bool readSettings();
    void setProgress(int value);
    QString versionText() const;

    QComboBox* rings_;
    QLineEdit* code_;
    QLineEdit* pin_;
    QProgressBar* progress_;
    QLabel* controllerType_;
    QLabel* modemType_;
    QLabel* modemCaption_;
    QLabel* version_;
    QPushButton* program_;
    QPushButton* read_;
    QPushButton* transmit_;
    QPushButton* alarm_;
    QPushButton* time_;
    uint8_t scratch_[40] = {};
};
