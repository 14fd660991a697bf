#pragma once
// What the signal-quality dialogs share: the card of the current unit and
// slot, timer 111 (every second, every two seconds over the modem line), the
// busy flag that skips a tick while the previous reading still runs, rows of
// a label and a read-only value, and "&Stop measurement".
#include <QDialog>
#include <cstdint>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

class MeasurementDialog : public QDialog {
    Q_OBJECT
public:
    MeasurementDialog(int templateId, QWidget* parent);

    int input = 0; // 0-3, set by the opener

    // Opens on the current unit and slot and runs until stopped.
    int DoModal();
    virtual void OnInitDialog();
    // One tick of timer 111.
    void OnTimer();

    QTimer* Timer() const { return timer_; }
    // Stop (and a failed reading): the timer stops and the dialog closes.
    void accept() override;

protected:
    // One reading and its display; false when the card did not answer.
    virtual bool Measure() = 0;
    void closeEvent(QCloseEvent* event) override;

    // A row of label and read-only value with their control numbers.
    QLineEdit* AddRow(int row, int labelId, int editId, const QString& label);
    QLabel* RowLabel(int row) const;
    QLineEdit* RowEdit(int row) const;
    void ShowRow(int row, bool shown);
    // The value edits cleared: nothing shown any more counts as live.
    virtual void ClearValues();

    int unit_ = 0;
    int slot_ = 0;
    uint8_t type_ = 0;
    QGridLayout* rows_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QPushButton* stop_ = nullptr;

private:
    QTimer* timer_ = nullptr;
    bool busy_ = false;
};
