#pragma once
// Dialog 282: the satellite databases on the FTP server beside the installed
// ones; ticked server databases are downloaded, ticked local ones deleted.
// Transfers run on a thread of their own and can be cancelled.
#include "platform/ftp_client.h"
#include "project/ftp_settings.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class CLabel;
class CTreeCtrlColor;
class FtpWorker;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidgetItem;

class FTP_DownloadDlg : public QDialog {
    Q_OBJECT
public:
    explicit FTP_DownloadDlg(QWidget* parent = nullptr);
    ~FTP_DownloadDlg() override;

    static constexpr int kMaxEntries = 100;
    // A name from a server listing that may become a local file name: plain,
    // ending ".sat" in any case, at most 49 characters.
    static bool IsAcceptableServerName(const QString& name);
    // "999 KB", "1000 KB", "1,250 MB".
    static QString DownloadSizeText(qint64 bytes);

    bool busy() const;
    const FtpWorker* worker() const { return worker_; }

    void OnRefreshViews();
    void OnDownloadSelected();
    void OnDeleteSelected();
    void OnSelectAll();
    void OnSelectNone();
    void OnServerSettings();
    void RefreshLocalView();

    void accept() override; // "&Close": ends a running transfer first
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        platform::FtpFileInfo file;
        QTreeWidgetItem* item = nullptr;
    };
    void OnFirstTick();
    void OnItemChanged(QTreeWidgetItem* item);
    void UpdateItemColours();
    void UpdateDownloadSize();
    void AddEntry(CTreeCtrlColor* tree, QList<Entry>& entries, const platform::FtpFileInfo& file);
    bool ShowConnectionFailure(const platform::FtpResult& result);
    void SetBusy(bool busy);
    platform::FtpEndpoint Endpoint() const;

    project::FtpSettings settings_;
    QString localFolder_;
    QList<Entry> serverEntries_;
    QList<Entry> localEntries_;
    bool listing_ = false; // the server list is being rebuilt: its clicks are ignored
    bool closeRequested_ = false;
    bool firstTick_ = true;

    CTreeCtrlColor* serverTree_;
    CTreeCtrlColor* localTree_;
    CLabel* sizeLabel_;
    QLabel* status_;
    QProgressBar* progress_;
    QList<QPushButton*> commands_; // disabled while a transfer runs
    QPushButton* cancel_;
    FtpWorker* worker_;
};
