#pragma once
// "Assignment of the output segments": which segments the eight cards of the
// current base unit feed, as a matrix of check boxes (a column per card, a row
// per segment).
#include <QDialog>
#include <array>

class CLabel;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

class BereichszuordnungDlg : public QDialog {
    Q_OBJECT
public:
    explicit BereichszuordnungDlg(QWidget* parent = nullptr);

    void OnInvert(int column);
    void OnEditSegments();
    void RefreshSegmentRows();
    // One tick of timer 119: the row under the mouse pointer is set bold.
    void OnTimer();

    QCheckBox* Box(int segment, int slot) const { return boxes_[size_t(segment - 1)][size_t(slot)]; }
    CLabel* RowLabel(int segment) const { return rowLabels_[size_t(segment - 1)]; }
    QLabel* NameALabel(int slot) const { return nameA_[size_t(slot)]; }
    QLabel* NameBLabel(int slot) const { return nameB_[size_t(slot)]; }
    QLabel* ChannelLabel(int slot) const { return channels_[size_t(slot)]; }
    QPushButton* InvertButton(int slot) const { return invert_[size_t(slot)]; }

protected:
    void accept() override;

private:
    void showCardTexts();
    void highlightRow(int row);

    std::array<std::array<QCheckBox*, 8>, 24> boxes_{};
    std::array<CLabel*, 24> rowLabels_{};
    std::array<QLabel*, 8> nameA_{};
    std::array<QLabel*, 8> nameB_{};
    std::array<QLabel*, 8> channels_{};
    std::array<QPushButton*, 8> invert_{};
    QTimer* timer_ = nullptr;
    int boldRow_ = 24;
};
