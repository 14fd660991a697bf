#pragma once
// "Input of the output segments": the 24 segment names of the project.
#include <QDialog>
#include <array>

class QLineEdit;

class BereichsdefinitionDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNameLength = 30;
    explicit BereichsdefinitionDlg(QWidget* parent = nullptr);
    QLineEdit* NameEdit(int segment) const { return edits_[size_t(segment - 1)]; }

protected:
    // "&Close": the names go into the project.
    void accept() override;

private:
    std::array<QLineEdit*, 24> edits_{};
};
