#pragma once
// A dialog that asks for one line: a prompt (control 1101) above an edit
// (control 1102), OK (1) and Cancel (2). The text and password entries are
// this dialog with their own numbers, titles and limits.
#include <QDialog>
#include <QLineEdit>
#include <QString>

class QLabel;

class PromptLineDialog : public QDialog {
    Q_OBJECT
public:
    struct Look {
        QString objectName;
        QString title;
        int maxLength;
        QLineEdit::EchoMode echo;
        QString okText;
        QString cancelText;
    };

    // Set before exec(); enteredText holds the entry after OK.
    QString promptText;
    QString enteredText;

protected:
    PromptLineDialog(const Look& look, const QString& prompt, QWidget* parent);
    // Fills the controls from the members each time the dialog opens.
    void showEvent(QShowEvent* event) override;
    void accept() override;

    QLabel* prompt_;
    QLineEdit* edit_;
};
