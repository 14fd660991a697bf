#pragma once
// Files that a reader of a file the user names must refuse without waiting on
// them or reading them whole: a FIFO, a link to a terminal the test holds
// open (a read from it never ends by itself), and a regular file larger than
// any valid one. All of them live in a folder of the test's own.
//
// A reader that blocks on one of them anyway (the guard gone) must fail the
// test rather than hang the suite: Guarded runs the read under a watchdog
// that, when time runs out, gives the FIFO a writer that leaves at once and
// then, if the read still waits, hangs up the terminal, so that the read ends
// and the test fails.
#include <QString>
#include <functional>

namespace testing_support {

class HostileFiles {
public:
    explicit HostileFiles(const QString& folder);
    ~HostileFiles();
    HostileFiles(const HostileFiles&) = delete;
    HostileFiles& operator=(const HostileFiles&) = delete;

    // A FIFO nobody writes to, named `name` in the folder.
    QString Fifo(const QString& name);
    // A link named `name` to the slave side of a pseudo-terminal the test holds.
    QString TerminalLink(const QString& name);
    // A regular file named `name` holding `start`, then zero bytes (not taking
    // room on the disk) up to `size` bytes in all.
    QString Oversized(const QString& name, const QByteArray& start, qint64 size);

    // Runs `read`; fails the test when it had to be released after `seconds`.
    void Guarded(const std::function<void()>& read, int seconds = 10);

private:
    void ReleaseFifo();
    void HangUpTerminal();

    QString folder_;
    QString fifo_;
    int master_ = -1;
};

} // namespace testing_support
