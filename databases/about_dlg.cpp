/*
 * Shows the program version and runs the update check in two jobs on an FtpWorker. The first job
 * lists the update directory. Its completion callback picks an archive, compares its number with
 * the running version and asks the user. The second job fetches the archive into a temporary file,
 * whose content reaches the chosen path only after a complete transfer. Jobs and callbacks
 * exchange data through shared pointers, while the widgets are touched by the callbacks and signal
 * handlers. One worker serves both jobs, so busy() guards the start of a check.
 */
#include "databases/about_dlg.h"

#include "databases/ftp_worker.h"
#include "platform/files.h"
#include "platform/ftp_client.h"
#include "platform/messagebox.h"
#include "project/ftp_settings.h"
#include "project/project_file.h"
#include "widgets/control_label.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <memory>

using platform::FtpFailure;
using platform::FtpFileInfo;
using platform::FtpResult;

namespace {

const QString kUpdateDirectory = QStringLiteral("PC-Software");
const QString kConnectionError = QStringLiteral("Connection error!");

// Built anew for the listing and again for the download, so both use the same directory and login.
// It takes the default settings, so the server a user enters for the satellite databases has no
// effect here.
platform::FtpEndpoint UpdateServer() {
    // The built-in server with the anonymous login.
    platform::FtpEndpoint endpoint;
    endpoint.server = project::ftpDefaultSettings.server;
    endpoint.directory = kUpdateDirectory;
    endpoint.user = project::ftpDefaultSettings.user;
    endpoint.password = project::ftpDefaultSettings.password;
    endpoint.connectTimeoutMs = 3000;
    endpoint.responseTimeoutMs = 3000;
    return endpoint;
}

// The pattern is anchored at both ends, so "Trimvo_Software_v712.zip" matches and
// "Trimvo_Software_v712.zip.txt" does not. A match need not contain a version number;
// ArchiveVersion has a fallback for that.
bool IsArchive(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^Trimvo_Software.*\\.zip$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

} // namespace

// The minor part is read as a whole number, not as a decimal fraction: "Version 7.5" gives 705,
// while "Version 7.50" gives 750. Text without a match gives 0, which ranks below every positive
// archive number.
int CAboutDlg::VersionNumber(const QString& versionText) {
    static const QRegularExpression number(QStringLiteral("(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = number.match(versionText);
    return m.hasMatch() ? m.captured(1).toInt() * 100 + m.captured(2).toInt() : 0;
}

// "Trimvo_Software_v712.zip" gives 712, on the same scale as VersionNumber for 7.12. Digits too
// large for an int make toInt clear ok, so that case also returns `previous`.
int CAboutDlg::ArchiveVersion(const QString& name, int previous) {
    static const QRegularExpression number(QStringLiteral("^Trimvo_Software_v([+-]?\\d+)"));
    const QRegularExpressionMatch m = number.match(name);
    bool ok = false;
    const int version = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
    return ok ? version : previous;
}

// The worker is a child of the dialog. The info line and the progress bar start hidden, because a
// mere check shows neither; SaveArchive reveals them.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), worker_(new FtpWorker(this)) {
    setObjectName(QStringLiteral("dialog100"));
    setWindowTitle(QStringLiteral("Information"));
    auto* title = Numbered(new QLabel(QStringLiteral("Trimvo Software"), this), 1582);
    auto* version = Numbered(new QLabel(project::programVersionText, this), 2081);
    info_ = Numbered(new QLabel(QStringLiteral("Info"), this), 2080);
    info_->hide();
    progress_ = Numbered(new QProgressBar(this), 1163);
    progress_->setAccessibleName(QStringLiteral("Download progress"));
    progress_->hide();
    auto* buttons = new QDialogButtonBox(this);
    auto* close = Numbered(buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole), 1);
    // Enter goes to Close. Together with autoDefault switched off on the search button, this keeps
    // Enter from starting a check even when that button has the focus.
    close->setDefault(true);
    search_ = Numbered(new QPushButton(QStringLiteral("Search for &updates.."), this), 2);
    search_->setAutoDefault(false);
    buttons->addButton(search_, QDialogButtonBox::ActionRole);
    // Leaving goes through accept(), because reject() is overridden to start a check. The worker
    // is stopped first so that no transfer goes on behind a closed dialog.
    connect(close, &QPushButton::clicked, this, [this] {
        worker_->stop();
        accept();
    });
    connect(search_, &QPushButton::clicked, this, &CAboutDlg::OnSearchUpdates);
    // Counted in kilobytes to fit the bar's int range. The added 1 keeps the maximum above 0,
    // since Qt shows a 0 to 0 range as a busy indicator. A total of 5,000,000 bytes gives a
    // maximum of 4883, and an unknown total of -1 gives 1.
    connect(worker_, &FtpWorker::progressChanged, this, [this](qint64 done, qint64 total) {
        progress_->setRange(0, int(std::max<qint64>(total, 1) / 1024 + 1));
        progress_->setValue(int(std::max<qint64>(done, 0) / 1024));
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addWidget(info_);
    layout->addWidget(progress_);
    layout->addWidget(buttons);

    // Default chooser, replaceable through SetSaveLocationChooser. A cancelled file dialog returns
    // an empty string, which the caller takes as "do not save".
    chooseSaveLocation_ = [this](const QString& name) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save the program update"),
                                            QDir::home().filePath(name),
                                            QStringLiteral("ZIP archives (*.zip)"));
    };
}

// The completion callbacks capture `this`, so the work is stopped while the members they use still
// exist.
CAboutDlg::~CAboutDlg() {
    worker_->stop();
}

bool CAboutDlg::busy() const {
    return worker_->busy();
}

// The base reject() is not called, so the dialog stays open on Escape or the close box. While a
// job runs, the call has no effect.
void CAboutDlg::reject() {
    OnSearchUpdates();
}

// Both completion callbacks call this before anything else, so each of their early returns leaves
// the search button usable again.
void CAboutDlg::Finish() {
    info_->hide();
    progress_->hide();
    search_->setEnabled(true);
}

void CAboutDlg::OnSearchUpdates() {
    if (busy()) return;
    // Holding Ctrl offers the server's archive even when it is not newer. The key is read now,
    // because it may be released by the time the listing arrives.
    const bool forced = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    const platform::FtpEndpoint endpoint = UpdateServer();
    // Filled by the job and read by the completion callback. Shared ownership keeps both objects
    // alive after this method has returned.
    auto files = std::make_shared<QList<FtpFileInfo>>();
    auto result = std::make_shared<FtpResult>();
    search_->setEnabled(false);
    worker_->start(
        [endpoint, files, result](const FtpWorker::Context& context) {
            platform::FtpSession session(endpoint);
            session.setCancelFlag(&context.cancelFlag());
            *result = session.list(files.get());
        },
        [this, endpoint, files, result, forced] {
            Finish();
            if (result->failure == FtpFailure::Cancelled) return;
            if (result->failure == FtpFailure::Directory) {
                platform::MessageBox(
                    QStringLiteral("The following FTP-Directory could not be found:\n\nwww.%1/%2")
                        .arg(endpoint.server, endpoint.directory),
                    kConnectionError, platform::MB_ICONERROR);
                return;
            }
            if (!result->ok()) {
                platform::MessageBox(
                    QStringLiteral(
                        "The FTP-Server could not be connected!\n(www.%1)\n\nPlease check your internet "
                        "connection!")
                        .arg(endpoint.server),
                    kConnectionError, platform::MB_ICONERROR);
                return;
            }
            // Points into *files, which the callback's shared pointer keeps alive during the
            // message boxes below.
            const FtpFileInfo* archive = nullptr;
            for (const FtpFileInfo& file : std::as_const(*files)) {
                if (IsArchive(file.name)) {
                    archive = &file; // the first one listed, as the server lists them
                    break;
                }
            }
            if (!archive) {
                platform::MessageBox(
                    QStringLiteral("No valid software version found!\n\n(%1/%2)\n\nPlease check the "
                                   "settings of the firewall!")
                        .arg(endpoint.server, endpoint.directory),
                    QStringLiteral("Information"), platform::MB_ICONERROR);
                return;
            }
            // The previous value serves as the fallback for an archive name without a number. With
            // program version 7.10, that is 710, an archive v710 is reported as up to date and
            // v711 is offered.
            serverVersion_ = ArchiveVersion(archive->name, serverVersion_);
            if (!forced && serverVersion_ <= VersionNumber(project::programVersionText)) {
                platform::MessageBox(QStringLiteral("The software is up-to-date!"),
                                     QStringLiteral("Information"), platform::MB_ICONINFORMATION);
                return;
            }
            static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            const QDate date = archive->modified.toLocalTime().date();
            const int month = date.month();
            const QString question = QString::asprintf(
                "A program update is available:\n\nVersion %d.%02d   (%02d %s %d)\n\nDownload the program "
                "update and save it?",
                serverVersion_ / 100, serverVersion_ % 100, date.day(),
                month >= 1 && month <= 12 ? months[month - 1] : "???", date.year());
            if (platform::MessageBox(question, QStringLiteral("Information!"),
                                     platform::MB_YESNO | platform::MB_ICONINFORMATION) != platform::IDYES)
                return;
            const QString target = chooseSaveLocation_(archive->name);
            if (target.isEmpty()) return;
            SaveArchive(archive->name, archive->size, target);
        });
}

// Called once the user has agreed and named a target. A listed size of 20,000,000 becomes the
// transfer limit itself; a size of -1 leaves kMaxUpdateArchiveSize as the limit.
void CAboutDlg::SaveArchive(const QString& name, qint64 size, const QString& target) {
    info_->setText(QStringLiteral("Update is downloading.."));
    info_->show();
    progress_->setValue(0);
    progress_->show();
    search_->setEnabled(false);
    const platform::FtpEndpoint endpoint = UpdateServer();
    // No more than the listing names, and never more than an archive of the
    // program comes to, also when the server names no size.
    const qint64 limit = size >= 0 ? std::min(size, kMaxUpdateArchiveSize) : kMaxUpdateArchiveSize;
    // The archive comes into a file of its own; the chosen file is written
    // only with the complete archive, by the writer every file of the program
    // goes through, on this thread, where it may tell the user why a name is
    // refused.
    auto part =
        std::make_shared<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("trimvo-update-XXXXXX")));
    // Job and callback both hold `part` and `result`. QTemporaryFile deletes its file when the
    // last holder lets go, so failed and cancelled downloads leave nothing behind.
    auto result = std::make_shared<FtpResult>();
    worker_->start(
        [endpoint, name, size, limit, part, result](const FtpWorker::Context& context) {
            if (!part->open()) {
                result->failure = FtpFailure::LocalWrite;
                return;
            }
            platform::FtpSession session(endpoint);
            session.setCancelFlag(&context.cancelFlag());
            *result = session.download(
                name, *part, [&](qint64 done) { context.progress(done, size); }, limit);
            // A transfer may end without an error and still be short. The length is compared only
            // when the listing gave one, and a mismatch is turned into a transfer failure with its
            // own text.
            if (result->ok() && size >= 0 && part->size() != size) {
                result->failure = FtpFailure::Transfer;
                result->errorText = QStringLiteral("The transfer is incomplete (%1 of %2 bytes).")
                                        .arg(part->size())
                                        .arg(size);
            }
            // Pushes out bytes still buffered, so that a full disk shows up here as a local write
            // failure and not later, when the archive is copied.
            if (result->ok() && !part->flush()) result->failure = FtpFailure::LocalWrite;
        },
        [this, target, result, part] {
            Finish();
            if (result->failure == FtpFailure::Cancelled) return;
            auto notWritten = [](const QString& folder) {
                platform::MessageBox(
                    QStringLiteral("The update archive could not be written!\nPlease check the "
                                   "writing authorisations of the following directory:\n\n%1")
                        .arg(QDir::toNativeSeparators(folder)),
                    QStringLiteral("File Error!"), platform::MB_ICONWARNING);
            };
            // LocalWrite from the job concerns the temporary file, so the message names the temp
            // folder. A failure of the final write below names the target's folder instead.
            if (result->failure == FtpFailure::LocalWrite) {
                notWritten(QDir::tempPath());
                return;
            }
            if (!result->ok()) {
                platform::MessageBox(QStringLiteral("The program update could not be downloaded!\n\n%1")
                                         .arg(result->errorText),
                                     kConnectionError, platform::MB_ICONERROR);
                return;
            }
            const platform::WriteResult written = platform::WriteFileFrom(target, *part);
            if (!written) {
                // Reported() means the writer has already told the user, so a second message is
                // left out.
                if (!written.Reported()) notWritten(QFileInfo(target).absolutePath());
                return;
            }
            platform::MessageBox(
                QStringLiteral("The program update has been saved:\n\n%1\n\nPlease install it "
                               "through the program's package.")
                    .arg(QDir::toNativeSeparators(target)),
                QStringLiteral("Information!"), platform::MB_ICONINFORMATION);
        });
}
