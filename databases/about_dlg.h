#pragma once
// Dialog 100: program title and version, and the check for a newer program
// archive on the update server. A newer archive is only saved where the user
// chooses: downloaded code is never unpacked into place or run.
#include <QDialog>
#include <functional>

class FtpWorker;
class QLabel;
class QProgressBar;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    // Asks where to save an archive (default: a file dialog); empty: not saved.
    void SetSaveLocationChooser(std::function<QString(const QString& suggestedName)> chooser) {
        chooseSaveLocation_ = std::move(chooser);
    }
    // Major x 100 + minor of "Version 7.10" texts, read from the first digit.
    static int VersionNumber(const QString& versionText);
    // The number after "Trimvo_Software_v" in an archive name; `previous` when
    // there is none.
    static int ArchiveVersion(const QString& name, int previous);
    // No archive of the program comes near this; a server that sends more
    // (or names no size and does not stop) fails the download.
    static constexpr qint64 kMaxUpdateArchiveSize = 128 * 1024 * 1024;

    bool busy() const;
    void OnSearchUpdates();
    void reject() override; // button 2, Escape and the close box start the check

private:
    void Finish();
    void SaveArchive(const QString& name, qint64 size, const QString& target);

    int serverVersion_ = 100;
    QLabel* info_;
    QProgressBar* progress_;
    QPushButton* search_;
    FtpWorker* worker_;
    std::function<QString(const QString&)> chooseSaveLocation_;
};
