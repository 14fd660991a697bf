#pragma once
// The FTP client: list a server directory and fetch files from it (libcurl).
// A session keeps its control connection between calls. Calls block; run them
// off the interface thread and stop them through the cancel flag.
#include <QDateTime>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QIODevice;

namespace platform {

struct FtpEndpoint {
    QString server; // host name or address, optionally ":port"
    QString directory;
    QString user;
    QString password;
    int connectTimeoutMs = 15000;
    int responseTimeoutMs = 30000;
};

struct FtpFileInfo {
    QString name;
    qint64 size = -1;   // -1 when the server does not tell
    QDateTime modified; // UTC; invalid when the server does not tell
};

enum class FtpFailure {
    None,
    Connect,   // host, port or login refused
    Directory, // the directory could not be entered
    NotFound,  // the file is not on the server
    Transfer,  // the transfer broke off
    Cancelled,
    LocalWrite, // the received data could not be stored
};

struct FtpResult {
    FtpFailure failure = FtpFailure::None;
    QString errorText; // the client's own description of the failure
    bool ok() const { return failure == FtpFailure::None; }
};

class FtpSession {
public:
    explicit FtpSession(FtpEndpoint endpoint);
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Set while a call runs to stop it; the call then fails with Cancelled.
    void setCancelFlag(const std::atomic_bool* cancel) { cancel_ = cancel; }

    // A listing is read up to this many bytes (some ten thousand lines) and
    // the files of its complete lines taken; the rest is never received.
    static constexpr qint64 kMaxListingBytes = 1024 * 1024;
    // Servers without machine listings are asked about this many files at most.
    static constexpr int kMaxListedFiles = 1000;

    // The files (not folders) of the directory.
    FtpResult list(QList<FtpFileInfo>* files);
    // Writes the file's bytes to `out`, all that the server sends until it
    // ends the transfer, whatever size it announced; `progress` receives the
    // bytes so far. With `limit` >= 0 the transfer stops and fails (Transfer)
    // as soon as the server sends more than `limit` bytes.
    FtpResult download(const QString& name, QIODevice& out, std::function<void(qint64)> progress = {},
                       qint64 limit = -1);

    struct Curl; // the libcurl handle and what its callbacks fill

private:
    FtpResult perform(const QString& url);
    QString directoryUrl() const;

    FtpEndpoint endpoint_;
    std::unique_ptr<Curl> curl_;
    const std::atomic_bool* cancel_ = nullptr;
};

// Reads one line of a machine listing ("type=file;size=12;modify=...; name").
// False for folders and lines that name no file.
bool ParseMlsdLine(const QByteArray& line, FtpFileInfo* info);

} // namespace platform
