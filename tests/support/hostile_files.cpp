#include "tests/support/hostile_files.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

HostileFiles::HostileFiles(const QString& folder) : folder_(folder) {}

HostileFiles::~HostileFiles() {
    if (master_ >= 0) ::close(master_);
}

QString HostileFiles::Fifo(const QString& name) {
    const QString path = QDir(folder_).filePath(name);
    EXPECT_EQ(::mkfifo(platform::EncodeFileName(path).constData(), 0600), 0) << path.toStdString();
    fifo_ = path;
    return path;
}

QString HostileFiles::TerminalLink(const QString& name) {
    if (master_ < 0) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(::grantpt(master_), 0);
        EXPECT_EQ(::unlockpt(master_), 0);
    }
    const char* slave = master_ >= 0 ? ::ptsname(master_) : nullptr;
    const QString path = QDir(folder_).filePath(name);
    EXPECT_TRUE(slave && QFile::link(QString::fromLocal8Bit(slave), path));
    return path;
}

QString HostileFiles::Oversized(const QString& name, const QByteArray& start, qint64 size) {
    const QString path = QDir(folder_).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(start);
    EXPECT_TRUE(file.resize(size));
    return path;
}

void HostileFiles::ReleaseFifo() {
    // A reader blocked in opening the FIFO goes on once a writer came; the
    // writer leaving at once gives it the end of the file.
    if (fifo_.isEmpty()) return;
    const int fd = ::open(platform::EncodeFileName(fifo_).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

void HostileFiles::HangUpTerminal() {
    // A read from the slave ends once the master is gone. The terminal is
    // then gone for the rest of the test.
    if (master_ < 0) return;
    ::close(master_);
    master_ = -1;
}

void HostileFiles::Guarded(const std::function<void()>& read, int seconds) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool released = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (finished.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) return;
        released = true;
        // The FIFO first: the terminal, once hung up, is lost to the rows after.
        ReleaseFifo();
        if (finished.wait_for(lock, std::chrono::seconds(2), [&] { return done; })) return;
        HangUpTerminal();
    });
    read();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    EXPECT_FALSE(released) << "the read blocked and had to be released";
}

} // namespace testing_support
