#pragma once
// Dialog 167 "Network (NIT)": the project's NIT settings, the order of the
// static NIT, the LCN editor, programming or reading a ZL 3, and transmitting
// the project to a ZL 4.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// One named card output that may supply the NIT.
struct NitTransponder {
    QByteArray name;
    uint8_t busAddress = 0;
    uint8_t output = 0; // slot 1-8; | 0x80 channel B, | 0x40 output C, | 0xC0 output D
};
// The named outputs of the project, sorted by name; at most 120.
std::vector<NitTransponder> CollectNitTransponders();

class NetzwerkDLG : public QDialog {
    Q_OBJECT
public:
    explicit NetzwerkDLG(QWidget* parent = nullptr);

    void accept() override;

    // Runs the frame's Save as for an untitled project before a ZL 4 transfer.
    std::function<void()> askSaveProjectPath;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool StoreNitSettings();
    void ShowNitSettings();
    enum class Source { Static, All, Transponder };
    void ShowLayout(Source source);
    void ShowNitOverview();
    void Highlight();
    void MoveRow(int step);
    void OnProgramNit();
    void OnReadNit();
    void OnTransmitProject();
    void OnLcnEditing();
    // Saves before a transfer: Save as for an untitled project; false when not saved.
    bool SaveProject();

    bool modified_ = false;
    bool staticChanged_ = false;
    bool initialised_ = false;
    bool toldRowsCut_ = false;
    std::vector<int> order_; // output streams in displayed order
    std::vector<NitTransponder> transponders_;
    QCheckBox* replaceName_;
    QLineEdit* name_;
    QCheckBox* replaceId_;
    QLineEdit* networkId_;
    QCheckBox* static_;
    QGroupBox* dynamic_;
    QCheckBox* fromTransponder_;
    QComboBox* transponder_;
    QLineEdit* pid_;
    QCheckBox* fromAll_;
    QCheckBox* withLcn_;
    QPushButton* lcnEditing_;
    QPushButton* program_;
    QPushButton* read_;
    QPushButton* transmit_;
    QLabel* gridLabel_;
    QTableWidget* grid_;
    QLabel* moveLabel_;
    QPushButton* up_;
    QPushButton* down_;
};
