#pragma once
// Runs one FTP job at a time on a thread of its own, so that the window stays
// responsive and can cancel it. Progress and the end of the job arrive on the
// interface thread as signals.
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

class QThread;

class FtpWorker : public QObject {
    Q_OBJECT
public:
    // What a job may use while it runs (from its own thread).
    class Context {
    public:
        explicit Context(FtpWorker* worker) : worker_(worker) {}
        const std::atomic_bool& cancelFlag() const { return worker_->cancel_; }
        bool cancelled() const { return worker_->cancel_.load(); }
        void progress(qint64 done, qint64 total) const { Q_EMIT worker_->progressChanged(done, total); }
        void status(const QString& text) const { Q_EMIT worker_->statusChanged(text); }

    private:
        FtpWorker* worker_;
    };

    explicit FtpWorker(QObject* parent = nullptr);
    ~FtpWorker() override; // cancels a running job and waits for it

    bool busy() const { return thread_ != nullptr; }
    // Starts `job`; `done` runs on the interface thread once it has ended.
    // False while another job runs.
    bool start(std::function<void(const Context&)> job, std::function<void()> done);
    void cancel() { cancel_ = true; }
    // Cancels and waits for the running job (its `done` is not called).
    void stop();

Q_SIGNALS:
    void progressChanged(qint64 done, qint64 total);
    void statusChanged(const QString& text);
    void busyChanged(bool busy);

private:
    QThread* thread_ = nullptr;
    std::atomic_bool cancel_{false};
    std::function<void()> done_;
};
