#pragma once
// The project-wide data (dialog 153 "Project parameters"): customer, number of
// base units and splitters, bus controller, modem, TCP/IP login and TV norm.
// Several choices take effect at once (controller and modem type, the norm,
// fewer base units); the rest is stored on Close.
#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class IpAddressEdit;

class ProjektdatenDlg : public QDialog {
    Q_OBJECT
public:
    // What the dialog needs of the rest of the program; set once by the frame.
    struct Hooks {
        // The norm in effect (tvNormRunning).
        std::function<QString()> runningTvNorm;
        // Makes a norm the one in effect (rewriting NORM_TV.CFG where it
        // exists) and returns the norm now in effect.
        std::function<QString(const QString& name)> chooseTvNorm;
        std::function<bool()> controllerSessionOpen;
        std::function<void()> closeControllerSession;
    };
    static Hooks& hooks();

    explicit ProjektdatenDlg(QWidget* parent = nullptr);

    void setVisible(bool visible) override;

protected:
    void accept() override;

private:
    void OnInitDialog();
    void FillTvNorms();
    void ApplyEnablingRules();
    void OnBusControllerClicked();
    void OnTcpIpClicked();
    void OnSavePasswordClicked();
    void OnControllerTypeChanged(int index);
    void OnModemTypeChanged(int index);
    void OnTvNormChanged(int index);
    void OnUnitCountChosen(int index);
    bool TcpCapable() const;
    bool IpGateway() const;

    QLineEdit* name1_;
    QLineEdit* name2_;
    QLineEdit* street_;
    QLineEdit* city_;
    QComboBox* unitCount_;
    QComboBox* splitterCount_;
    QCheckBox* busController_;
    QComboBox* controllerType_;
    QComboBox* modemType_;
    QComboBox* modemPort_;
    QLineEdit* callNumber_;
    QLineEdit* identCode_;
    QCheckBox* tcpIp_;
    IpAddressEdit* ip_;
    QLineEdit* user_;
    QLineEdit* password_;
    QCheckBox* savePassword_;
    QComboBox* tvNorm_;

    QString normInEffect_;
    bool filling_ = false;
    // The modem fields were filled from the record on opening; when not, OK
    // stores only what the user chose or typed in them.
    bool modemShown_ = false;
    bool modemPortChosen_ = false;
};
