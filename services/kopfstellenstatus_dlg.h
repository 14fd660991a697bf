/*
 * Declares a dialog that keeps its table in three parallel arrays of twenty pointers, so that one
 * row number picks the status label, the temperature label and the details button that belong
 * together. The view, the auto-refresh setting and the last temperature are public, while the
 * widgets, the progress step and the two state flags are private.
 */
#pragma once
// The head-end status window (dialog 188): polls every base unit, or every
// SAT IF splitter, and shows per position an OK / error indicator, the
// temperature and a Details button.
#include <QDialog>

class CLabel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

class KopfstellenstatusDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshTimer = 114;
    static constexpr int kRefreshMs = 10000;

    explicit KopfstellenstatusDlg(QWidget* parent = nullptr);

    int OnInitDialog();
    void DoDataExchange(bool save);
    void OnBaseUnitsView();
    void OnSplittersView();
    void OnRefresh();
    void OnDetails(int row);
    void OnTimer();
    void OnOK();

    int RefreshAll();
    int ReadUnitStatus(int index, CLabel* label, QPushButton* button);
    int ReadUnitTemperature(int index, CLabel* label);
    int AskContinueAfterError(int index);
    void ClearRows();
    void ClearRow(CLabel* status, CLabel* temperature, QPushButton* button);

    int view = -1;
    int autoRefresh = 0;
    int lastTemperature = 0;

    QTimer* refreshTimer() const { return timer_; }
    // Rows count from 1 but the array from 0: row 1 is entry 0 and row 20 is entry 19. The caller
    // must stay within 1 to 20; this holds for the two accessors below as well.
    CLabel* statusLabel(int row) const { return status_[row - 1]; }
    CLabel* temperatureLabel(int row) const { return temperature_[row - 1]; }
    QPushButton* detailsButton(int row) const { return details_[row - 1]; }
    QProgressBar* progressBar() const { return progress_; }

    void reject() override; // Escape and button 2 refresh

protected:
    void showEvent(QShowEvent* event) override;

private:
    void stepProgress();
    void showUnread(int index);
    void startTimer(int ms);

    // Null until a widget is assigned, so the row accessors can return null before that.
    CLabel* status_[20] = {};
    CLabel* temperature_[20] = {};
    QPushButton* details_[20] = {};
    QRadioButton* baseUnits_ = nullptr;
    QRadioButton* splitters_ = nullptr;
    QGroupBox* group_ = nullptr;
    QLabel* heads_[2] = {};
    QCheckBox* autoRefreshBox_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* timer_ = nullptr;
    int step_ = 0;
    bool initialised_ = false;
    bool busy_ = false;
};
