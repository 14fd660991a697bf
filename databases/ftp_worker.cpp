/*
 * Runs a job on a new thread and ends it either through the finished signal, which calls `done`,
 * or through stop(), which waits and drops `done`.
 */
#include "databases/ftp_worker.h"

#include <QThread>

FtpWorker::FtpWorker(QObject* parent) : QObject(parent) {}

FtpWorker::~FtpWorker() {
    stop();
}

bool FtpWorker::start(std::function<void(const Context&)> job, std::function<void()> done) {
    if (thread_) return false;
    cancel_ = false;
    done_ = std::move(done);
    thread_ = QThread::create([this, job = std::move(job)] { job(Context(this)); });
    QThread* thread = thread_;
    connect(thread, &QThread::finished, this, [this, thread] {
        if (thread_ != thread) return; // stopped
        thread_->deleteLater();
        thread_ = nullptr;
        Q_EMIT busyChanged(false);
        if (auto done = std::move(done_)) done();
    });
    thread_->start();
    Q_EMIT busyChanged(true);
    return true;
}

void FtpWorker::stop() {
    if (!thread_) return;
    cancel_ = true;
    QThread* thread = thread_;
    // Cleared before the wait: a finished call still queued for this thread then no longer matches
    // `thread_` and returns early.
    thread_ = nullptr;
    done_ = nullptr;
    thread->wait();
    delete thread;
}
