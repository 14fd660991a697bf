/*
 * Shows the satellite databases of an FTP server beside those in the local folder, downloads the
 * ticked ones and deletes ticked local ones. Listing and downloading run as jobs on one FtpWorker,
 * and their completion callbacks update the trees. A download passes through three stages:
 * OnDownloadSelected settles the targets, RunDownloads collects checked files in memory, and
 * InstallDownloads backs up and replaces the installed ones. Server and folder come from settings_
 * and localFolder_. The entry lists hold pointers to tree items, so list and tree are emptied
 * together. listing_ and closeRequested_ carry state between the buttons and the callbacks.
 */
#include "databases/ftp_download_dlg.h"

#include "databases/ftp_server_dlg.h"
#include "databases/ftp_worker.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/sat_database.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"
#include "widgets/tree_ctrl_color.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

using namespace project;
using platform::FtpFailure;
using platform::FtpFileInfo;
using platform::FtpResult;

namespace {

// Green marks server databases ticked for download, red marks local ones that OnDeleteSelected
// would remove.
const QColor kServerTicked(0, 176, 80);
const QColor kLocalTicked(255, 0, 0);
const QString kConnectionError = QStringLiteral("Connection error!");

// Pairs a listed file with the local path it will replace. The file name in `target` may differ
// from the server's name in upper and lower case.
struct Download {
    FtpFileInfo file;
    QString target; // local path
};

// Written by the job first, then by InstallDownloads on the interface thread, and finally read for
// the messages. The stages follow one another, so no lock is used. `moved` counts the backups made
// and `loaded` the databases written.
struct Outcome {
    FtpResult connection;                            // a failure here ended the whole command
    QStringList failures;                            // one message per database that was not loaded
    QList<std::pair<Download, QByteArray>> complete; // downloaded whole, to be installed
    int loaded = 0;
    int moved = 0;
};

// Builds the child line under a database: day 5 of month 3 starts it with "05.03.", followed by
// the year and the size. An invalid time yields zeros for day, month and year.
QString EntryLine(const FtpFileInfo& file) {
    const QDate date = file.modified.date();
    // A server may list a file without its size.
    const QString size = file.size >= 0 ? QString::number(file.size) : QStringLiteral("?");
    return QString::asprintf("%02d.%02d.%d - ", date.day(), date.month(), date.year()) + size +
           QStringLiteral(" Bytes");
}

// Both accepted headers are exactly 15 bytes long, so a shorter file cannot match. The seek is
// needed because the download leaves the position behind the last byte written.
bool LooksLikeDatabase(QIODevice& file) {
    file.seek(0);
    const QByteArray head = file.read(15);
    return head == "SAT-Datei ORVAN" || head == "SAT-Datei REF01";
}

// The text begins with "The satellite database", not "The following", and OnDownloadSelected uses
// that beginning to choose the window title.
QString NotLoaded(const QString& name, const QString& reason) {
    return QStringLiteral(
               "The satellite database could not be loaded:\n\n%1\n\n%2\n\nThe installed database was kept.")
        .arg(name, reason);
}

// Downloads each database; only a complete file that begins like a database
// is kept to replace the installed one.
void RunDownloads(const platform::FtpEndpoint& endpoint, const QList<Download>& downloads, Outcome& outcome,
                  const FtpWorker::Context& context) {
    // One session serves the whole list. It is created inside the job, and its cancel flag lets
    // the dialog interrupt a running transfer.
    platform::FtpSession session(endpoint);
    session.setCancelFlag(&context.cancelFlag());
    for (const Download& d : downloads) {
        // Cancelling keeps what is already in outcome.complete; the completion callback still
        // installs those databases.
        if (context.cancelled()) return;
        const QString name = d.file.name;
        // A new buffer for each database. Everything stays in memory here, so a broken transfer
        // never touches the installed file.
        QByteArray bytes;
        QBuffer part(&bytes);
        part.open(QIODevice::ReadWrite);
        // A listed size above the maximum is refused before any transfer, and the remaining
        // databases are still tried.
        if (d.file.size > kMaxSatDatabaseSize) {
            outcome.failures << NotLoaded(name, QStringLiteral("The file is larger than a satellite database "
                                                               "may be (%1 bytes, at most %2).")
                                                    .arg(d.file.size)
                                                    .arg(kMaxSatDatabaseSize));
            continue;
        }
        context.status(QStringLiteral("Downloading: \"%1\"").arg(name));
        context.progress(0, d.file.size);
        // No more than the listing names, and never more than a database holds.
        const qint64 limit = d.file.size >= 0 ? d.file.size : kMaxSatDatabaseSize;
        const FtpResult result = session.download(
            name, part, [&](qint64 done) { context.progress(done, d.file.size); }, limit);
        if (result.failure == FtpFailure::Cancelled) return;
        // These failures concern the connection or the directory and would meet the remaining
        // files too, so the command ends here. Failures of a single file are noted below and the
        // loop goes on.
        if (result.failure == FtpFailure::Connect || result.failure == FtpFailure::Directory) {
            outcome.connection = result;
            return;
        }
        if (result.failure == FtpFailure::NotFound) {
            outcome.failures
                << QStringLiteral("The following satellite database is not present:\n\n%1").arg(name);
            continue;
        }
        if (!result.ok()) {
            outcome.failures << NotLoaded(name, result.errorText);
            continue;
        }
        // Catches a transfer that ended without an error but too short: 40,000 bytes received of
        // 48,000 listed is a failure. Without a listed size there is nothing to compare, and the
        // header check decides.
        if (d.file.size >= 0 && part.size() != d.file.size) {
            outcome.failures << NotLoaded(name, QStringLiteral("The transfer is incomplete (%1 of %2 bytes).")
                                                    .arg(part.size())
                                                    .arg(d.file.size));
            continue;
        }
        if (!LooksLikeDatabase(part)) {
            outcome.failures << NotLoaded(name, QStringLiteral("The file is no satellite database."));
            continue;
        }
        context.progress(d.file.size, d.file.size);
        outcome.complete.append({d, bytes});
    }
}

// Copies the installed database of `d` byte for byte, whatever it holds,
// into the backup folder; false (the user told) when the copy is not there.
bool BackUp(const Download& d, const QString& backupFolder, QStringList& failures) {
    // Opened by OpenRegularFile below and handed to the writer as its source, so the content is
    // copied without being interpreted.
    QFile installed;
    const QString backup = QDir(backupFolder).filePath(QFileInfo(d.target).fileName());
    // mkpath also succeeds when the folder exists already, so several backups can share one
    // folder.
    if (QDir().mkpath(backupFolder) && platform::OpenRegularFile(d.target, installed)) {
        const platform::WriteResult written = platform::WriteFileFrom(backup, installed);
        // The writer itself names a backup name it refuses.
        if (written || written.Reported()) return bool(written);
    }
    // Reached when the folder could not be made, the installed file could not be opened, or the
    // copy failed without the writer having told the user.
    failures << NotLoaded(d.file.name, QStringLiteral("The installed database could not be copied into "
                                                      "the folder '%1'.")
                                           .arg(QDir::toNativeSeparators(backupFolder)));
    return false;
}

// Replaces each installed database with its download, the old version going
// to the backup folder first: one that cannot be copied there stays. On the
// interface thread: the writer may have to tell the user why a name is refused.
void InstallDownloads(Outcome& outcome, const QString& backupFolder) {
    // Lower-case file names already backed up by this command. If two downloads led to the same
    // local file, the second would otherwise overwrite the backup of the original with the first
    // download.
    QSet<QString> backupsMade;
    for (const auto& [d, bytes] : std::as_const(outcome.complete)) {
        // A backup this command made is never replaced: it holds the original.
        const QString key = QFileInfo(d.target).fileName().toLower();
        // With no installed file there is nothing to save, and the download is written straight
        // away. When a backup fails, `continue` drops the download and leaves the installed
        // database as it was.
        if (QFileInfo(d.target).isFile() && !backupsMade.contains(key)) {
            if (!BackUp(d, backupFolder, outcome.failures)) continue;
            backupsMade.insert(key);
            ++outcome.moved;
        }
        const platform::WriteResult written = platform::WriteFileAtomically(d.target, bytes);
        if (!written) {
            if (!written.Reported())
                outcome.failures << QStringLiteral(
                    "Unable to open file!\n\nPerhaps the file is write protected!");
            continue;
        }
        // The file takes over the server's time. With the time of writing, it would look newer
        // than its own source, and the next download would raise the question about newer local
        // databases. setFileTime needs an open file, hence the open.
        QFile target(d.target);
        if (d.file.modified.isValid() && target.open(QIODevice::ReadWrite)) {
            target.setFileTime(d.file.modified, QFileDevice::FileModificationTime);
            target.setFileTime(d.file.modified, QFileDevice::FileAccessTime);
        }
        ++outcome.loaded;
    }
}

} // namespace

// A server name becomes a local file name, so it must pass every test here. "astra.SAT" meets the
// length and ending rules, while "a..sat" fails because of the two dots, although it ends in
// ".sat".
bool FTP_DownloadDlg::IsAcceptableServerName(const QString& name) {
    return name.size() <= 49 && name.endsWith(QLatin1String(".sat"), Qt::CaseInsensitive) &&
           !name.contains(QLatin1String("..")) && platform::IsPlainFileName(name);
}

// Uses decimal units and a comma: 2,345,678 bytes give "2,346 MB". Exactly 1,000,000 still gives
// "1000 KB", and kilobytes are cut off, not rounded, so 1,999 bytes give "1 KB".
QString FTP_DownloadDlg::DownloadSizeText(qint64 bytes) {
    if (bytes > 1000000) {
        return QString::fromStdString(platform::FormatC("%.3f MB", double(bytes) / 1000000.0))
            .replace(u'.', u',');
    }
    return QStringLiteral("%1 KB").arg(bytes / 1000);
}

FTP_DownloadDlg::FTP_DownloadDlg(QWidget* parent) : QDialog(parent), worker_(new FtpWorker(this)) {
    setObjectName(QStringLiteral("dialog282"));
    setWindowTitle(QStringLiteral("Management of the satellite databases"));

    serverTree_ = Numbered(new CTreeCtrlColor(this), 1279);
    localTree_ = Numbered(new CTreeCtrlColor(this), 1283);
    for (CTreeCtrlColor* tree : {serverTree_, localTree_}) {
        tree->setHeaderHidden(true);
        tree->setColumnCount(1);
        // Qt emits itemChanged for changes made by code as well as by the user. That is why the
        // methods that fill, tick or colour the trees block signals first.
        connect(tree, &QTreeWidget::itemChanged, this, &FTP_DownloadDlg::OnItemChanged);
    }
    auto* refresh = Numbered(new QPushButton(QStringLiteral("&Refresh views"), this), 1276);
    auto* serverSettings = Numbered(new QPushButton(QStringLiteral("FTP-Server settings"), this), 1292);
    auto* download = Numbered(new QPushButton(QStringLiteral("&Download selected databases"), this), 1277);
    auto* all = Numbered(new QPushButton(QStringLiteral("Select all"), this), 1278);
    auto* none = Numbered(new QPushButton(QStringLiteral("Select none"), this), 1287);
    auto* remove = Numbered(new QPushButton(QStringLiteral("Delete selected databases"), this), 1289);
    auto* close = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    cancel_ = new QPushButton(QStringLiteral("Cancel transfer"), this);
    cancel_->setObjectName(QStringLiteral("cancelTransfer"));
    cancel_->setEnabled(false);
    // The buttons SetBusy disables during a job. Select all, Select none and Close stay enabled
    // and deal with a running job themselves or are unaffected by it.
    commands_ = {refresh, serverSettings, download, remove};
    // Push buttons in a QDialog are autoDefault by default. With that switched off, Enter does not
    // start a download or a deletion.
    for (QPushButton* b : {refresh, serverSettings, download, all, none, remove, close, cancel_})
        b->setAutoDefault(false);
    sizeLabel_ = Numbered(new CLabel(QStringLiteral("0 kB"), this), 1282);
    sizeLabel_->SetBold(true);
    sizeLabel_->setAccessibleName(QStringLiteral("Selected download size"));
    status_ = Numbered(new QLabel(this), 1281);
    status_->setAccessibleName(QStringLiteral("Status"));
    progress_ = Numbered(new QProgressBar(this), 1280);
    progress_->setAccessibleName(QStringLiteral("Progress"));
    progress_->setValue(0);

    connect(refresh, &QPushButton::clicked, this, &FTP_DownloadDlg::OnRefreshViews);
    connect(serverSettings, &QPushButton::clicked, this, &FTP_DownloadDlg::OnServerSettings);
    connect(download, &QPushButton::clicked, this, &FTP_DownloadDlg::OnDownloadSelected);
    connect(all, &QPushButton::clicked, this, &FTP_DownloadDlg::OnSelectAll);
    connect(none, &QPushButton::clicked, this, &FTP_DownloadDlg::OnSelectNone);
    connect(remove, &QPushButton::clicked, this, &FTP_DownloadDlg::OnDeleteSelected);
    connect(close, &QPushButton::clicked, this, &FTP_DownloadDlg::accept);
    connect(cancel_, &QPushButton::clicked, worker_, &FtpWorker::cancel);
    // A total of 300,000 bytes gives a maximum of 293. An unknown size arrives as -1 and is raised
    // to 1, which gives a maximum of 1 and avoids the 0 to 0 range Qt shows as a busy indicator.
    connect(worker_, &FtpWorker::progressChanged, this, [this](qint64 done, qint64 total) {
        // Kept in kilobytes: the bar counts in int.
        progress_->setRange(0, int(std::max<qint64>(total, 1) / 1024 + 1));
        progress_->setValue(int(std::max<qint64>(done, 0) / 1024));
    });
    connect(worker_, &FtpWorker::statusChanged, status_, &QLabel::setText);

    auto* grid = new QGridLayout;
    grid->addWidget(LabelFor(QStringLiteral("Satellite databases on the FTP-Server:"), serverTree_, this), 0,
                    0);
    grid->addWidget(LabelFor(QStringLiteral("Installed satellite databases:"), localTree_, this), 0, 1);
    grid->addWidget(serverTree_, 1, 0);
    grid->addWidget(localTree_, 1, 1);
    auto* serverButtons = new QHBoxLayout;
    serverButtons->addWidget(all);
    serverButtons->addWidget(none);
    serverButtons->addWidget(download);
    grid->addLayout(serverButtons, 2, 0);
    grid->addWidget(remove, 2, 1);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Selected download size"), this));
    sizeRow->addWidget(sizeLabel_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(refresh);
    bottom->addWidget(serverSettings);
    bottom->addStretch(1);
    bottom->addWidget(cancel_);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(sizeRow);
    layout->addWidget(status_);
    layout->addWidget(progress_);
    layout->addLayout(bottom);

    // Both are needed before the first view is built. Endpoint() reads this copy of the settings,
    // and OnServerSettings renews it.
    localFolder_ = SatDatabaseFolder(false);
    settings_ = ReadFtpSettings();
}

// Stops the work before the members go, because the completion callbacks work on them through
// `this`.
FTP_DownloadDlg::~FTP_DownloadDlg() {
    worker_->stop();
}

bool FTP_DownloadDlg::busy() const {
    return worker_->busy();
}

// Returns a copy that the jobs capture by value, so a job never reads settings_ from its own
// thread. The timeouts keep the defaults of FtpEndpoint.
platform::FtpEndpoint FTP_DownloadDlg::Endpoint() const {
    platform::FtpEndpoint endpoint;
    endpoint.server = settings_.server;
    endpoint.directory = settings_.directory;
    endpoint.user = settings_.user;
    endpoint.password = settings_.password;
    return endpoint;
}

// Spontaneous show events come from the window system, for example on restoring a minimised
// window, and are ignored. The first real show starts a short timer, so the window can appear
// before OnFirstTick opens its question.
void FTP_DownloadDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous() && firstTick_) {
        firstTick_ = false;
        QTimer::singleShot(50, this, &FTP_DownloadDlg::OnFirstTick);
    }
}

// The local view needs no network and is filled at once. The server is contacted only after the
// user agrees.
void FTP_DownloadDlg::OnFirstTick() {
    RefreshLocalView();
    if (platform::MessageBox(QStringLiteral("Refresh FTP-View now?"),
                             QStringLiteral("Satellite database on the FTP-Server"),
                             platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
        OnRefreshViews();
}

// Going idle also clears the status text and the bar. Going busy leaves the text alone, so
// OnRefreshViews can set its status before calling this.
void FTP_DownloadDlg::SetBusy(bool busy) {
    for (QPushButton* b : std::as_const(commands_))
        b->setEnabled(!busy);
    cancel_->setEnabled(busy);
    if (!busy) {
        status_->clear();
        progress_->setValue(0);
    }
}

// Adds a checkable database with its date and size as a child line. The tree owns the item and the
// entry merely points to it. Signals are blocked because setting the check state would otherwise
// run OnItemChanged for each database added.
void FTP_DownloadDlg::AddEntry(CTreeCtrlColor* tree, QList<Entry>& entries, const FtpFileInfo& file) {
    const QSignalBlocker block(tree);
    auto* item = new QTreeWidgetItem(tree, {file.name});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    tree->SetItemBold(item, true);
    tree->SetItemColor(item, Qt::black);
    auto* line = new QTreeWidgetItem(item, {EntryLine(file)});
    line->setFlags(line->flags() & ~Qt::ItemIsUserCheckable);
    entries.append({file, item});
}

void FTP_DownloadDlg::RefreshLocalView() {
    // List and tree are emptied together, since clearing the tree deletes the items the entries
    // point to. Local ticks are lost here, whereas OnRefreshViews restores those of the server
    // tree.
    localEntries_.clear();
    localTree_->clear();
    // QDir matches the filter without regard to case, so "ASTRA.SAT" is found too. Subfolders are
    // not searched, which keeps the dated backup folders out of the view.
    const QFileInfoList files =
        QDir(localFolder_)
            .entryInfoList({QStringLiteral("*.sat")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : files) {
        // Ends the loop once the list is full. The notice below is shown when the entry that fills
        // it is added.
        if (localEntries_.size() >= kMaxEntries) break;
        FtpFileInfo file;
        file.name = info.fileName();
        file.size = info.size() & 0xFFFFFFFF;
        // EntryLine prints the date in the time's own zone, so local files are shown with their
        // UTC date.
        file.modified = info.lastModified().toUTC();
        AddEntry(localTree_, localEntries_, file);
        if (localEntries_.size() == kMaxEntries) {
            platform::MessageBox(
                QStringLiteral("The local overview is incomplete!\n\nMax. 100 satellite database are "
                               "allowed!\n\nPlease delete databases of the directory 'Satellite'!"),
                QStringLiteral("Information"), platform::MB_ICONINFORMATION);
        }
    }
}

// Returns true when a message was shown, which tells the caller to stop. A cancelled command
// returns false without a message, so a caller that needs a complete result must also test ok().
bool FTP_DownloadDlg::ShowConnectionFailure(const FtpResult& result) {
    if (result.ok() || result.failure == FtpFailure::Cancelled) return false;
    if (result.failure == FtpFailure::Directory) {
        platform::MessageBox(
            QStringLiteral("The directory of the satellite databases could not be found!\n\n%1/%2")
                .arg(settings_.server, settings_.directory),
            kConnectionError, platform::MB_ICONERROR);
    } else {
        platform::MessageBox(
            QStringLiteral("The FTP-Server could not be connected!\n\n%1").arg(result.errorText),
            kConnectionError, platform::MB_ICONERROR);
    }
    return true;
}

void FTP_DownloadDlg::OnRefreshViews() {
    if (busy()) return;
    RefreshLocalView();
    // Ticks are remembered by name, because a successful refresh deletes the items that hold them.
    QStringList ticked;
    for (const Entry& e : std::as_const(serverEntries_)) {
        if (e.item->checkState(0) == Qt::Checked) ticked << e.file.name;
    }
    status_->setText(QStringLiteral("Refreshing the FTP-Satellite database view"));
    // Blocks Select all and Select none while the listing runs, since their ticks would go to
    // items about to be replaced.
    listing_ = true;
    SetBusy(true);
    auto files = std::make_shared<QList<FtpFileInfo>>();
    auto result = std::make_shared<FtpResult>();
    const platform::FtpEndpoint endpoint = Endpoint();
    worker_->start(
        [endpoint, files, result](const FtpWorker::Context& context) {
            platform::FtpSession session(endpoint);
            session.setCancelFlag(&context.cancelFlag());
            *result = session.list(files.get());
        },
        [this, files, result, ticked] {
            // Both states are reset before the result is looked at, so the returns below leave the
            // buttons usable. A failed or cancelled listing returns before the old server view is
            // cleared.
            listing_ = false;
            SetBusy(false);
            if (ShowConnectionFailure(*result) || !result->ok()) return;
            serverEntries_.clear();
            serverTree_->clear();
            progress_->setRange(0, int(files->size()));
            // Local names ignore case: of names that differ in case only, the
            // first is offered and the others are named as skipped.
            QSet<QString> localNames;
            // Collected during the loop and shown in one message after it, not one for each name.
            QStringList skipped;
            for (const FtpFileInfo& file : std::as_const(*files)) {
                // Names from the server become local file names: only plain ones.
                if (!IsAcceptableServerName(file.name)) continue;
                const QString localName = file.name.toLower();
                // With "Astra.sat" and "astra.sat" listed in this order, the first is offered and
                // the second skipped. Locally both would stand for the same file, and one would
                // replace the other.
                if (localNames.contains(localName)) {
                    skipped << file.name;
                    continue;
                }
                localNames.insert(localName);
                AddEntry(serverTree_, serverEntries_, file);
                progress_->setValue(int(serverEntries_.size()));
                if (serverEntries_.size() == kMaxEntries) {
                    platform::MessageBox(QStringLiteral("Too much satellite databases on the FTP-Server!\n\n"
                                                        "Please contact ORVAN!"),
                                         QStringLiteral("Information"), platform::MB_ICONINFORMATION);
                    break;
                }
            }
            if (!skipped.isEmpty()) {
                platform::MessageBox(
                    QStringLiteral("These satellite databases on the FTP-Server differ from another one only "
                                   "in upper and lower case and are not offered:\n\n%1")
                        .arg(skipped.join(u'\n')),
                    QStringLiteral("Information"), platform::MB_ICONINFORMATION);
            }
            {
                // Ticks come back by exact name, and a database no longer listed simply loses its
                // tick. With signals blocked, colours and size are worked out once below instead
                // of after each tick.
                const QSignalBlocker block(serverTree_);
                for (const Entry& e : std::as_const(serverEntries_)) {
                    if (ticked.contains(e.file.name, Qt::CaseSensitive))
                        e.item->setCheckState(0, Qt::Checked);
                }
            }
            progress_->setValue(0);
            UpdateItemColours();
            UpdateDownloadSize();
            if (closeRequested_) accept();
        });
}

// Checks and questions come first, on the interface thread; the transfer then runs as a job, and
// the callback installs and reports. Nothing is written to the databases until that callback.
void FTP_DownloadDlg::OnDownloadSelected() {
    if (busy()) return;
    // Copies of the file data, not pointers to entries, so ticks changed during the transfer do
    // not affect the running command.
    QList<FtpFileInfo> ticked;
    for (const Entry& e : std::as_const(serverEntries_)) {
        if (e.item->checkState(0) == Qt::Checked) ticked << e.file;
    }
    if (ticked.isEmpty()) {
        platform::MessageBox(QStringLiteral("Please select a satellite database of the FTP-Server!"),
                             QStringLiteral("Information"), platform::MB_ICONINFORMATION);
        return;
    }
    if (!QDir().mkpath(localFolder_)) {
        platform::MessageBox(QStringLiteral("The following directory could not be created:\n\n%1")
                                 .arg(QDir::toNativeSeparators(localFolder_)),
                             QStringLiteral("File Error!"), platform::MB_ICONWARNING);
        return;
    }
    QList<Download> downloads;
    for (const FtpFileInfo& file : std::as_const(ticked)) {
        // The name is resolved without regard to case, so that a server file "astra.sat" replaces
        // an installed "Astra.sat" instead of being stored beside it.
        const QString target = platform::ResolveCaseInsensitive(localFolder_, file.name);
        const QFileInfo local(target);
        // Asks only when the local file is strictly newer; equal times pass without a question.
        // Answering no skips this database and keeps the others. A server file without a valid
        // time cannot be compared and is not asked about.
        if (local.exists() && file.modified.isValid() && file.modified < local.lastModified()) {
            const int answer = platform::MessageBox(
                QStringLiteral(
                    "Attention, this local satellite database is newer as\nthe database on the "
                    "FTP-Server!\nPossibly even genrated transponder or changes are\noverwritten by the "
                    "FTP-Download!\n\nLoad ths satellite database nevertheless?"),
                file.name, platform::MB_YESNO | platform::MB_ICONQUESTION);
            if (answer != platform::IDYES) continue;
        }
        downloads.append({file, target});
    }
    if (downloads.isEmpty()) return;

    // The date is taken once and also captured for the final message, so the folder named there is
    // the one used even if midnight passes during the transfer. Month 3 and day 7 appear as
    // "_03_07_old".
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QString backupName =
        QString::asprintf("%d_%02d_%02d_old", today.year(), today.month(), today.day());
    const QString backupFolder = QDir(localFolder_).filePath(backupName);
    auto outcome = std::make_shared<Outcome>();
    const platform::FtpEndpoint endpoint = Endpoint();
    SetBusy(true);
    worker_->start(
        [endpoint, downloads, backupFolder, outcome](const FtpWorker::Context& context) {
            RunDownloads(endpoint, downloads, *outcome, context);
        },
        [this, outcome, today, backupFolder] {
            // Runs before SetBusy(false), so the command buttons stay disabled until the files are
            // in place. It also runs after a cancel or a lost connection and then installs what
            // was complete by that time.
            InstallDownloads(*outcome, backupFolder);
            SetBusy(false);
            RefreshLocalView();
            // The local view is already up to date here. After a connection failure its message is
            // the only one, and the counts and single failures are not listed.
            if (ShowConnectionFailure(outcome->connection)) return;
            // One message for each failed database. A database missing on the server begins with
            // "The following" and is titled as information, the others as file errors.
            for (const QString& failure : std::as_const(outcome->failures)) {
                platform::MessageBox(failure,
                                     failure.startsWith(QLatin1String("The following"))
                                         ? QStringLiteral("Information!")
                                         : QStringLiteral("File Error!"),
                                     platform::MB_ICONWARNING);
            }
            if (outcome->loaded > 0) {
                QString text =
                    outcome->loaded == 1
                        ? QStringLiteral("%1 satellite database loaded successfully!").arg(outcome->loaded)
                        : QStringLiteral("%1 satellite databases loaded successfully!").arg(outcome->loaded);
                // The count covers backups, not loaded files. Three databases loaded with one of
                // them new to the folder give loaded 3 and moved 2.
                if (outcome->moved == 1) {
                    text += QString::asprintf(
                        "\n\n%d satellite database moved in the subdirectory\n'%d_%02d_%02d_old'!",
                        outcome->moved, today.year(), today.month(), today.day());
                } else if (outcome->moved > 1) {
                    text += QString::asprintf("\n\n%d satellite databases moved in the "
                                              "subdirectory\n'%d_%02d_%02d_old' verschoben!",
                                              outcome->moved, today.year(), today.month(), today.day());
                }
                platform::MessageBox(text, QStringLiteral("Information!"), platform::MB_ICONINFORMATION);
            }
            // A close asked for during the transfer takes effect here, after the installation and
            // its messages.
            if (closeRequested_) accept();
        });
}

// Removes the ticked files directly, with no copy in a backup folder. The view is rebuilt after
// the loop, because RefreshLocalView clears the list being walked. It reads the folder again, so a
// file that could not be removed reappears, unticked.
void FTP_DownloadDlg::OnDeleteSelected() {
    if (busy()) return;
    for (const Entry& e : std::as_const(localEntries_)) {
        if (e.item->checkState(0) == Qt::Checked) QFile::remove(QDir(localFolder_).filePath(e.file.name));
    }
    RefreshLocalView();
}

// Allowed during a download, which works on its own copies, but not during a listing. Signals are
// blocked so that the colours and the size are updated once at the end, not for each item.
void FTP_DownloadDlg::OnSelectAll() {
    if (listing_) return;
    const QSignalBlocker block(serverTree_);
    for (const Entry& e : std::as_const(serverEntries_))
        e.item->setCheckState(0, Qt::Checked);
    UpdateItemColours();
    UpdateDownloadSize();
}

// The counterpart of OnSelectAll, under the same rules; the size label returns to "0 KB".
void FTP_DownloadDlg::OnSelectNone() {
    if (listing_) return;
    const QSignalBlocker block(serverTree_);
    for (const Entry& e : std::as_const(serverEntries_))
        e.item->setCheckState(0, Qt::Unchecked);
    UpdateItemColours();
    UpdateDownloadSize();
}

// Called for a change in either tree. Everything is recomputed from the check states, so no
// running total has to be kept in step.
void FTP_DownloadDlg::OnItemChanged(QTreeWidgetItem*) {
    UpdateItemColours();
    UpdateDownloadSize();
}

// Setting a colour changes the item and would emit itemChanged, which leads back here through
// OnItemChanged. Blocking both trees breaks that loop.
void FTP_DownloadDlg::UpdateItemColours() {
    const QSignalBlocker blockServer(serverTree_);
    const QSignalBlocker blockLocal(localTree_);
    for (const Entry& e : std::as_const(serverEntries_))
        serverTree_->SetItemColor(e.item,
                                  e.item->checkState(0) == Qt::Checked ? kServerTicked : QColor(Qt::black));
    for (const Entry& e : std::as_const(localEntries_))
        localTree_->SetItemColor(e.item,
                                 e.item->checkState(0) == Qt::Checked ? kLocalTicked : QColor(Qt::black));
}

// Unknown sizes are negative and count as 0, so the sum can be too low but never reduced by them.
// Sizes of 300,000, -1 and 900,000 add up to 1,200,000 and show as "1,200 MB".
void FTP_DownloadDlg::UpdateDownloadSize() {
    qint64 sum = 0;
    for (const Entry& e : std::as_const(serverEntries_)) {
        if (e.item->checkState(0) == Qt::Checked) sum += std::max<qint64>(e.file.size, 0);
    }
    sizeLabel_->SetText(DownloadSizeText(sum));
}

void FTP_DownloadDlg::OnServerSettings() {
    if (busy()) return;
    // Read again so that the dialog starts from the stored settings, not from the copy made when
    // this window was built.
    settings_ = ReadFtpSettings();
    FTP_ServerDlg dialog(this);
    dialog.server = settings_.server;
    dialog.directory = settings_.directory;
    dialog.user = settings_.user;
    dialog.password = settings_.password;
    if (dialog.exec() == QDialog::Accepted) {
        // The values are assigned by position, so their order must follow the members of the
        // settings type.
        settings_ = {dialog.server, dialog.directory, dialog.user, dialog.password};
    }
    // Runs after a cancel as well and then stores the values just read above.
    WriteFtpSettings(settings_);
}

// The Close button and, through reject(), Escape and the close box arrive here. The completion
// callbacks call it too and rely on busy() being false by then; otherwise the call would only ask
// for another cancel.
void FTP_DownloadDlg::accept() {
    if (busy()) {
        // The transfer ends first; the window closes when it has.
        closeRequested_ = true;
        worker_->cancel();
        return;
    }
    QDialog::accept();
}

// The base version would close the window while a transfer is running. Going through accept()
// gives every way of closing the same check, and the dialog result is then Accepted.
void FTP_DownloadDlg::reject() {
    accept();
}
