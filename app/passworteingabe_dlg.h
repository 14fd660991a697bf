#pragma once
// Entry of the project's write password (dialog 201).
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

class PassworteingabeDlg : public QDialog {
    Q_OBJECT
public:
    explicit PassworteingabeDlg(QWidget* parent = nullptr);

    // Set before exec(); enteredText holds the entry after OK.
    QString promptText = QStringLiteral("Please enter the the password:");
    QString enteredText;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    QLabel* prompt_;
    QLineEdit* edit_;
};
