#pragma once
// The SAT IF splitters of the project, one at a time: inputs, attenuators,
// equalisers and the remote-supply monitoring, read from and programmed into
// the splitter over the bus.
#include "databases/sat_input_rows.h"

#include <QDialog>
#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class P911_KonfigurationDlg : public QDialog {
    Q_OBJECT
public:
    explicit P911_KonfigurationDlg(QWidget* parent = nullptr);

    void OnSplitterChanged(int index);
    void OnReadSplitter();
    void OnProgramSplitter();
    void OnOptionChanged();
    // Timer 115: enables the controls that the options allow.
    void OnTimer();

    int currentSplitter = 0;

public Q_SLOTS:
    void accept() override;

private:
    struct Input {
        SatInputRow row;
        QComboBox* attenuator = nullptr;
        QCheckBox* equaliser = nullptr;
        QCheckBox* monitoring = nullptr;
        QComboBox* lower = nullptr;
        QComboBox* higher = nullptr;
        QLabel* current = nullptr;
    };
    void ShowSplitter();
    void StoreSplitter();
    bool IdentifySplitter();
    bool ReadCurrents(uint8_t* data);
    uint8_t* Record() const;
    uint8_t Address() const;

    QComboBox* splitter_ = nullptr;
    QComboBox* inputs_ = nullptr;
    std::array<Input, 2> io_{};
    QLabel* version_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* timer_ = nullptr;
};
