#pragma once
// One line of text with a prompt chosen by the caller (dialog 136).
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

class TexteingabeDlg : public QDialog {
    Q_OBJECT
public:
    // The entry is limited to `maxLength` characters: what the caller's
    // destination field holds.
    explicit TexteingabeDlg(int maxLength, QWidget* parent = nullptr);

    // Set before exec(); enteredText holds the entry after OK.
    QString promptText = QStringLiteral("Please enter the name of the satellite:");
    QString enteredText;
    QString title; // window title when not empty

protected:
    // Fills the controls from the members each time the dialog opens.
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    QLabel* prompt_;
    QLineEdit* edit_;
};
