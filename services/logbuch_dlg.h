#pragma once
// The log book of the current card (dialog 208): read, list, print, save as
// a .log file and clear it in the card.
#include "services/log_book.h"

#include <QDialog>
#include <functional>
#include <memory>

class PageCanvas;
class QLabel;
class QTreeWidget;

class LogbuchDlg : public QDialog {
    Q_OBJECT
public:
    explicit LogbuchDlg(QWidget* parent = nullptr);
    ~LogbuchDlg() override;

    int OnInitDialog();
    void OnReadLogbook();
    void OnPrint();
    void OnSave();
    void OnDeleteLogbook();
    // Draws all pages of one copy.
    void PrintPages(PageCanvas& canvas);

    const log_book::LogTable& LogTable() const { return *table_; }
    QTreeWidget* list() const { return list_; }
    QString savePath;

    // Where the save dialog comes from (tests answer it without a window):
    // proposal -> chosen path, empty when cancelled.
    std::function<QString(const QString& proposal)> chooseSaveFile;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillList();

    std::unique_ptr<log_book::LogTable> table_;
    QTreeWidget* list_ = nullptr;
    QLabel* progressText_ = nullptr;
    bool initialised_ = false;
};
