#pragma once
// The bus addresses of the project's base units or SAT IF splitters: a table
// checked and stored on Close, moving one device to a new address, asking the
// lone device for its address and a scan of the whole bus.
#include <QDialog>
#include <QStringList>
#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

class BusadressenDlg : public QDialog {
    Q_OBJECT
public:
    // `splitterMode` 0 edits the base units, 1 the SAT IF splitters.
    explicit BusadressenDlg(int splitterMode, QWidget* parent = nullptr);

    void OnProgramBusAddress();
    void OnReadUnknownBusAddress();
    void OnScan(); // start or abort
    // One tick of the scan timer (tests and benchmarks call it directly).
    void OnTimer();

    bool Scanning() const { return scanning != 0; }
    // The lines of the scan list.
    QStringList ScanLines() const;

    // The scan asks the next address after this pause (milliseconds, scaled
    // like every device wait): 500 after an answer, 3000 after silence.
    static constexpr int kPaceAnswered = 500;
    static constexpr int kPaceSilent = 3000;
    static constexpr int kLastAddress = 241;

    int splitterMode = 0;
    int oldAddress = 241;
    int newAddress = 0;
    int scanning = 0;
    uint8_t scanAddress = 1;
    int scannedCount = 0;

public Q_SLOTS:
    void accept() override; // Close
    void reject() override;

private:
    int DeviceCount() const;
    uint8_t& ProjectAddress(int row) const;
    void LoadEntries();
    void LoadEntry(int row);
    bool ValidRange(int address) const;
    // Checks row `row` (0-19) against `candidate`, the addresses the table
    // would leave in the project; false with the message shown.
    bool ValidateEntry(int row, const std::array<int, 20>& candidate);
    bool CheckAndStoreAddress(int row, const std::array<int, 20>& candidate);
    void FinishScan();
    void ArmTimer(int ms);

    std::array<QLineEdit*, 20> rows_{};
    std::array<QLabel*, 20> labels_{};
    QLineEdit* old_ = nullptr;
    QLineEdit* new_ = nullptr;
    QPushButton* program_ = nullptr;
    QPushButton* readUnknown_ = nullptr;
    QPushButton* scan_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* progress_ = nullptr;
    QTimer* timer_ = nullptr;
    bool inTick_ = false;
    bool abortPressed_ = false; // the abort button, pressed while an address was asked
};

// The text the scan appends to an address for the device code of 0x40.
QString ScanDeviceText(uint16_t code);
QString ScanControllerText(uint16_t code);
