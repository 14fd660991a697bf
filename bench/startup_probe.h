#pragma once
// What the two start-up probes (the program's and the minimal Qt Widgets
// program's) print on stdout, one line each, for startup_bench to read:
//   mark <phase> <monotonic clock in ns> <process CPU time in ns>
//   rss <when> <resident kB>
// at the end of each phase. The monotonic clock is the same in every process,
// so the bench measures the first phase from the moment it started the probe;
// the CPU time, which counts from the start of the process, is less disturbed
// by other work on the machine.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace startup_probe {

inline long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

inline long long& MainNs() {
    static long long ns = 0;
    return ns;
}

inline long long CpuNs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

inline void Mark(const char* phase) {
    const long long now = MonotonicNs();
    if (!MainNs()) MainNs() = now;
    std::printf("mark %s %lld %lld\n", phase, now, CpuNs());
}

inline long ResidentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Resident memory is taken this long after main(), when the first ticks of
// the program's timers have run.
constexpr long long kSettleNs = 2000000000LL;

// Watches for the first paint of a top-level window: the window is mapped and
// drawn. Then marks "shown", waits until the settling time, reports the
// resident memory, runs `afterSettled` (which may report more) and leaves.
class FirstShowWatch : public QObject {
public:
    explicit FirstShowWatch(std::function<void()> afterSettled) : afterSettled_(std::move(afterSettled)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || painted_ || !watched->isWidgetType()) return false;
        const QWidget* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || widget->windowType() != Qt::Window) return false;
        painted_ = true;
        // The paint and the flush to the screen end before the next event.
        QTimer::singleShot(0, [this] {
            Mark("shown");
            const long long left = MainNs() + kSettleNs - MonotonicNs();
            QTimer::singleShot(int(std::max(0LL, left / 1000000)), [this] {
                std::printf("rss settled %ld\n", ResidentKb());
                if (afterSettled_) afterSettled_();
                std::fflush(stdout);
                std::_Exit(0);
            });
        });
        return false;
    }

private:
    std::function<void()> afterSettled_;
    bool painted_ = false;
};

} // namespace startup_probe
