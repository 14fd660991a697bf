/*
 * Lists a folder on an FTP server and downloads files from it through one libcurl handle that
 * lives as long as the session. A listing or a download sets its own options, then goes through
 * one common transfer routine, which checks the host, resets the per-transfer state, runs curl and
 * sorts its code into a failure kind. Curl calls back into the same state block while it runs:
 * arriving bytes go to the caller's device or, with none set, into a listing buffer, and both
 * callbacks watch the cancel flag. Options stay on the handle between transfers, so each operation
 * sets or restores the ones that the next would trip over.
 */
#include "platform/ftp_client.h"

#include <QIODevice>
#include <QTimeZone>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace platform {

// State shared by the session and curl's callbacks, which get its address as their user pointer;
// it is held through a pointer, so that address stays the same.
struct FtpSession::Curl {
    CURL* handle = nullptr;
    QByteArray listing;
    // Null while listing: this alone decides whether Receive fills `listing` or a device, which
    // bound applies and whether progress is reported.
    QIODevice* sink = nullptr;
    std::function<void(qint64)> progress;
    const std::atomic_bool* cancel = nullptr;
    // Together with `overLimit` this tells Classify why Receive stopped curl, since curl reports
    // one code for every such stop.
    bool writeFailed = false;
    bool overLimit = false;
    qint64 limit = -1; // bytes a download may bring; -1 without a bound
    qint64 received = 0;
    char error[CURL_ERROR_SIZE] = {};
};

namespace {

// Curl's global setup has to be done before a handle is made; the flag lets sessions on several
// threads get here and still run it once.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool Cancelled(const std::atomic_bool* cancel) {
    return cancel && cancel->load();
}

// Curl's write callback. Taking fewer bytes than offered makes curl end the transfer with
// CURLE_WRITE_ERROR, so returning 0 is how cancelling, a bound or a failed write stops it.
size_t Receive(char* data, size_t size, size_t count, void* user) {
    auto* c = static_cast<FtpSession::Curl*>(user);
    const size_t bytes = size * count;
    if (Cancelled(c->cancel)) return 0;
    const qint64 limit = c->sink ? c->limit : FtpSession::kMaxListingBytes;
    // Checked before writing, and a block that would cross the bound is dropped whole: with a
    // limit of 1000 and 900 received, a block of 200 is refused and the device keeps 900 bytes.
    if (limit >= 0 && c->received + qint64(bytes) > limit) {
        c->overLimit = true;
        return 0;
    }
    if (c->sink) {
        if (c->sink->write(data, qint64(bytes)) != qint64(bytes)) {
            c->writeFailed = true;
            return 0;
        }
    } else {
        c->listing.append(data, qsizetype(bytes));
    }
    c->received += qint64(bytes);
    return bytes;
}

// Curl calls this also while no data arrives, so a cancel takes effect during a stalled transfer;
// a nonzero return ends it with CURLE_ABORTED_BY_CALLBACK.
int Progress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    auto* c = static_cast<FtpSession::Curl*>(user);
    if (Cancelled(c->cancel)) return 1;
    if (c->progress && c->sink) c->progress(qint64(now));
    return 0;
}

// Host names and addresses only: anything else could change what the URL
// means (a path, a login, another scheme).
bool IsPlainHost(const QString& server) {
    // Only the characters are checked, not the form: "[::1]:2121" passes, while "user@host" fails
    // at the "@" and "host/dir" at the "/".
    if (server.isEmpty()) return false;
    for (QChar c : server) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'.' || c == u'-' || c == u'_' || c == u':' || c == u'[' || c == u']';
        if (!ok) return false;
    }
    return true;
}

FtpFailure Classify(CURLcode code, const FtpSession::Curl& c) {
    switch (code) {
    case CURLE_OK:
        return FtpFailure::None;
    case CURLE_ABORTED_BY_CALLBACK:
        return FtpFailure::Cancelled;
    // Receive refuses data for three reasons; with neither flag set, the one left is a cancel.
    case CURLE_WRITE_ERROR:
        if (c.overLimit) return FtpFailure::Transfer;
        return c.writeFailed ? FtpFailure::LocalWrite : FtpFailure::Cancelled;
    case CURLE_REMOTE_ACCESS_DENIED: // CWD refused
        return FtpFailure::Directory;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return FtpFailure::NotFound;
    case CURLE_OPERATION_TIMEDOUT:
        // Data already received proves that the connection worked, so the timeout counts against
        // the transfer.
        return c.received > 0 ? FtpFailure::Transfer : FtpFailure::Connect;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return FtpFailure::Connect;
    default:
        return FtpFailure::Transfer;
    }
}

QDateTime ParseMlsdTime(const QByteArray& text) {
    // YYYYMMDDHHMMSS[.sss], always UTC
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text.left(14)), QStringLiteral("yyyyMMddHHmmss"));
    if (!t.isValid()) return {};
    // Changes the zone and keeps the clock reading: 03:04:05 stays 03:04:05, now in UTC.
    t.setTimeZone(QTimeZone::utc());
    return t;
}

} // namespace

// Takes a line such as "type=file;size=12;modify=20240102030405; a b.txt": facts up to the first
// space, the rest the name, here "a b.txt" with its own space kept. False for folders and for
// lines without a type; `info` is written only on success.
bool ParseMlsdLine(const QByteArray& line, FtpFileInfo* info) {
    QByteArray text = line;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    const qsizetype space = text.indexOf(' ');
    if (space <= 0 || space + 1 >= text.size()) return false;
    FtpFileInfo result;
    result.name = QString::fromUtf8(text.mid(space + 1));
    bool isFile = false;
    for (const QByteArray& fact : text.left(space).split(';')) {
        const qsizetype eq = fact.indexOf('=');
        // Also passes over the empty piece that the semicolon before the space leaves.
        if (eq <= 0) continue;
        const QByteArray key = fact.left(eq).toLower();
        const QByteArray value = fact.mid(eq + 1);
        if (key == "type") {
            isFile = value.toLower() == "file";
        } else if (key == "size") {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            if (ok && size >= 0) result.size = size;
        } else if (key == "modify") {
            result.modified = ParseMlsdTime(value);
        }
    }
    if (!isFile) return false;
    *info = result;
    return true;
}

FtpSession::FtpSession(FtpEndpoint endpoint)
    : endpoint_(std::move(endpoint)), curl_(std::make_unique<Curl>()) {
    GlobalInit();
    curl_->handle = curl_easy_init();
}

FtpSession::~FtpSession() {
    if (curl_->handle) curl_easy_cleanup(curl_->handle);
}

QString FtpSession::directoryUrl() const {
    QString url = QStringLiteral("ftp://") + endpoint_.server + u'/';
    QString dir = endpoint_.directory;
    if (dir.startsWith(u'/')) {
        url += QStringLiteral("%2F"); // an absolute folder on the server
        dir.remove(0, 1);
    }
    for (const QString& part : dir.split(u'/', Qt::SkipEmptyParts)) {
        url += QString::fromLatin1(QUrl::toPercentEncoding(part)) + u'/';
    }
    return url;
}

// Runs one transfer with what the caller has set on the handle and in `curl_`. The counters and
// flags are reset here and not afterwards, so callers can still read `overLimit` when it returns.
FtpResult FtpSession::perform(const QString& url) {
    FtpResult result;
    CURL* h = curl_->handle;
    if (!h) {
        result.failure = FtpFailure::Connect;
        result.errorText = QStringLiteral("The FTP client could not be started.");
        return result;
    }
    if (!IsPlainHost(endpoint_.server)) {
        result.failure = FtpFailure::Connect;
        result.errorText = QStringLiteral("Invalid server name: %1").arg(endpoint_.server);
        return result;
    }
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray user = endpoint_.user.toUtf8();
    const QByteArray password = endpoint_.password.toUtf8();
    curl_->cancel = cancel_;
    curl_->writeFailed = false;
    curl_->overLimit = false;
    curl_->received = 0;
    curl_->error[0] = 0;

    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(h, CURLOPT_FTPPORT, "-"); // active mode, as the servers expect
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    // Keeps curl from using signals for its timeouts, which would not do in a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(endpoint_.connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, long(endpoint_.responseTimeoutMs));
    // Whole seconds, rounded up: 1500 ms gives 2, and 1 ms gives 1 rather than 0, which curl would
    // not take as a short wait.
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((endpoint_.responseTimeoutMs + 999) / 1000));
    // Ends a transfer that stays below one byte a second for the response time. There is no bound
    // on the total time, so a slow but moving download may go on.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long((endpoint_.responseTimeoutMs + 999) / 1000));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curl_->error);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Receive);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, curl_.get());
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, curl_.get());

    const CURLcode code = curl_easy_perform(h);
    result.failure = Classify(code, *curl_);
    if (curl_->overLimit && curl_->sink) {
        result.errorText = QStringLiteral("The server sends more than %1 bytes.").arg(curl_->limit);
    } else if (!result.ok()) {
        // The code's own text only: the error buffer may still hold a note of
        // a step curl got past, which is not what failed.
        result.errorText = QString::fromUtf8(curl_easy_strerror(code));
    }
    return result;
}

FtpResult FtpSession::list(QList<FtpFileInfo>* files) {
    files->clear();
    curl_->sink = nullptr;
    curl_->listing.clear();
    curl_easy_setopt(curl_->handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl_->handle, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(curl_->handle, CURLOPT_CUSTOMREQUEST, "MLSD");
    FtpResult result = perform(directoryUrl());
    // Curl would otherwise send MLSD for the transfers that follow, the list of names below
    // included.
    curl_easy_setopt(curl_->handle, CURLOPT_CUSTOMREQUEST, nullptr);
    // A listing cut at its bound keeps its complete lines.
    if (curl_->overLimit) {
        // "a\nb\nc" becomes "a\nb\n"; without any line end lastIndexOf gives -1 and the listing
        // becomes empty. The cut then counts as success.
        curl_->listing.truncate(curl_->listing.lastIndexOf('\n') + 1);
        result = FtpResult{};
    }
    if (result.ok()) {
        for (const QByteArray& line : curl_->listing.split('\n')) {
            FtpFileInfo info;
            if (ParseMlsdLine(line, &info)) files->append(info);
        }
        return result;
    }
    // A refused MLSD comes back as Transfer. The other failures, such as no connection, no such
    // folder or a cancel, would meet the name list as well, so they are returned at once.
    if (result.failure != FtpFailure::Transfer) return result;

    // Servers without machine listings: names, then size and time of each.
    curl_->listing.clear();
    curl_easy_setopt(curl_->handle, CURLOPT_DIRLISTONLY, 1L);
    result = perform(directoryUrl());
    curl_easy_setopt(curl_->handle, CURLOPT_DIRLISTONLY, 0L);
    if (curl_->overLimit) {
        curl_->listing.truncate(curl_->listing.lastIndexOf('\n') + 1);
        result = FtpResult{};
    }
    if (!result.ok()) return result;
    QList<QByteArray> names = curl_->listing.split('\n');
    // Each name costs a query of its own below, so their number is bounded before the loop.
    if (names.size() > kMaxListedFiles) names.resize(kMaxListedFiles);
    // With no body wanted, curl asks only for the size and, with FILETIME, the time of a file, and
    // fetches no contents.
    curl_easy_setopt(curl_->handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl_->handle, CURLOPT_FILETIME, 1L);
    for (QByteArray name : names) {
        while (name.endsWith('\r'))
            name.chop(1);
        if (name.isEmpty()) continue;
        FtpFileInfo info;
        info.name = QString::fromUtf8(name);
        if (!perform(directoryUrl() + QString::fromLatin1(QUrl::toPercentEncoding(info.name))).ok()) continue;
        // -1 stands for unknown, as in curl's own answers: such a size is passed on as -1, and
        // such a time leaves `modified` unset.
        curl_off_t size = -1;
        curl_off_t time = -1;
        curl_easy_getinfo(curl_->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
        curl_easy_getinfo(curl_->handle, CURLINFO_FILETIME_T, &time);
        info.size = size;
        if (time >= 0) info.modified = QDateTime::fromSecsSinceEpoch(time, QTimeZone::utc());
        files->append(info);
    }
    curl_easy_setopt(curl_->handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl_->handle, CURLOPT_FILETIME, 0L);
    return FtpResult{};
}

// Writes into `out` as blocks arrive, so after a failure it may hold the first part of the file.
// `progress` is called from within this call with the bytes received so far; a negative `limit`
// means no bound.
FtpResult FtpSession::download(const QString& name, QIODevice& out, std::function<void(qint64)> progress,
                               qint64 limit) {
    curl_->sink = &out;
    curl_->limit = limit;
    curl_->progress = std::move(progress);
    curl_easy_setopt(curl_->handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl_->handle, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(curl_->handle, CURLOPT_TRANSFERTEXT, 0L); // binary
    // Taken as the server sends it, up to its end: a size the server
    // announces would otherwise end the transfer there, as if complete,
    // however much more follows.
    curl_easy_setopt(curl_->handle, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    FtpResult result = perform(directoryUrl() + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    curl_easy_setopt(curl_->handle, CURLOPT_IGNORE_CONTENT_LENGTH, 0L);
    // The device and the callback belong to this call alone; clearing them leaves no pointer to
    // `out` behind and releases whatever `progress` captured.
    curl_->sink = nullptr;
    curl_->limit = -1;
    curl_->progress = nullptr;
    return result;
}

} // namespace platform
