#pragma once
// The choice at the start of Program System when the project holds digital
// cards: program the whole head-end or only the cards of the network table.
#include <QDialog>

class Q_SystemProgDlg : public QDialog {
    Q_OBJECT
public:
    explicit Q_SystemProgDlg(QWidget* parent = nullptr);
    int nitOnly = 0;
};
