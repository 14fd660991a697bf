#pragma once
// The channel overview: a narrow window beside the unit overview that lists
// what the whole head-end puts out, either per output channel (with the
// programs carried) or per frequency (FM radio included, with the FM spacing
// check). It keeps no data of its own: every paint rebuilds the view shown
// from the project record.
#include <QDialog>
#include <array>
#include <cstdint>

class QScrollBar;
class QTimer;

// One line of the channel view.
struct ChannelOverviewRow {
    char name[21];
    char streamName[21];
    uint8_t unit;
    uint8_t slot;
    char label[5];
    // Bit 0 digital output; bits 1-3 channel B, output 3, output 4 (where the
    // content names are read); bit 4 a "Program stream:" line; bit 5 "Content:" lines.
    uint8_t flags;
    double frequency; // MHz
};

// One line of the frequency view.
struct FrequencyOverviewRow {
    char name[21];
    char frequencyText[7];
    uint8_t flags; // bit 0 digital output; bit 1 FM frequency (spacing checked)
    double frequency;
    uint8_t unit;
    uint8_t slot;
};

class Q_KanalProgTabDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxChannelRows = 120;
    static constexpr int kMaxFrequencyRows = 400;
    enum ChannelRowFlags : uint8_t {
        kDigital = 0x01,
        kChannelB = 0x02,
        kOutput3 = 0x04,
        kOutput4 = 0x08,
        kStreamLine = 0x10,
        kContentLines = 0x20,
    };
    enum FrequencyRowFlags : uint8_t { kFm = 0x02 };

    // No window yet: the frame creates it when a unit is first displayed.
    explicit Q_KanalProgTabDlg(QWidget* parentFrame);

    void CreateModeless();
    bool WindowExists() const { return created_; }
    // Takes the window down (the object stays for the next CreateModeless).
    void DestroyWindow();
    // The next paint rebuilds the view.
    void Invalidate();

    void BuildChannelRows();
    void BuildFrequencyRows();
    void SortChannelRows();
    void SortFrequencyRows();
    void UpdateCaption();

    // One tick of timer 109 (tests run it directly).
    void OnTimer();
    // What a double click does.
    void ToggleView();
    // The texts a paint draws, in order, for tests and the accessibility name.
    struct PaintedLine {
        int x;
        int y;
        QString text;
        QColor colour;
    };
    QList<PaintedLine> PaintLines();

    int frequencyView = 0;
    int channelTop = 0;
    int frequencyTop = 0;
    std::array<ChannelOverviewRow, kMaxChannelRows> channelRows{};
    int channelRowCount = 0;
    std::array<FrequencyOverviewRow, kMaxFrequencyRows> frequencyRows{};
    int frequencyRowCount = 0;
    int spacingCarry = 0;

    QScrollBar* ScrollBar() const { return scrollBar_; }
    int LinePitch() const;

Q_SIGNALS:
    // The user closed the window; the frame takes it down.
    void closed();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class ChannelOverviewCanvas;
    void OnInitDialog();
    void paintRows(class QPainter& painter);
    void onScrollAction(int action);
    int& currentTop();
    int currentRowCount() const;
    bool tooClose(int row) const;
    void addChannelRow(const ChannelOverviewRow& row);
    // Output 0-3; with extraChannel, channel C (output 0) or D (output 1) of the four-channel card.
    void AddFrequencyRow(int unit, int slot, int output, int extraChannel);
    void addFmProgramRows(int unit, int slot);

    QWidget* parentFrame_;
    QWidget* canvas_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    QTimer* timer_ = nullptr;
    bool created_ = false;
};
