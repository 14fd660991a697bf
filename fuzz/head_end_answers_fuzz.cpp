// Feeds arbitrary device answers to the reading of a card's log book and to
// the poll of the head-end status window, over a pseudo-terminal as a cable
// would carry them. A thread on the far side cuts the requests by their LEN
// byte and answers each with the next record of the input; when the records
// run out, the line stays silent and every question is answered No.
// Input: the scenario selector, then records of FLAGS, LENGTH (2 bytes, high
// first) and LENGTH bytes (cut at the end of the input). FLAGS bit 0 lets the
// device mend the answer: start bytes, the request's address and command and
// the checksum byte, so that what follows an answer is reached.
// The log book never holds more entries than its table; a temperature is a
// byte or one of the two marks.
// Once a request finds no record left, nothing more will come: the waits of
// the rest of the run drop to nothing, so that the time of a run goes to the
// answers it has, not to hundreds of time-outs in silence.
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "services/head_end_status.h"
#include "services/log_book.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace head_end_answers_fuzz {

// What the last run read, for the replay to look at.
inline int lastEntries = -1;
inline int lastTemperature = 0;
// The number of the current run (main thread only).
inline int currentRun = 0;

struct Record {
    uint8_t flags = 0;
    std::vector<uint8_t> bytes;
};

// The device on the far side of the terminal.
class Device {
public:
    Device(std::vector<Record> records, const QString& linkPath, int run)
        : records_(std::move(records)), run_(run) {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) __builtin_trap();
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        QFile::remove(linkPath);
        if (!QFile::link(QString::fromLocal8Bit(name), linkPath)) __builtin_trap();
        thread_ = std::thread([this] { Run(); });
    }
    ~Device() {
        stop_ = true;
        thread_.join();
        close(master_);
        close(slave_);
    }

private:
    void Run() {
        std::vector<uint8_t> pending;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 2) <= 0 || !(p.revents & POLLIN)) continue;
            uint8_t buffer[512];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            pending.insert(pending.end(), buffer, buffer + n);
            for (;;) {
                while (!pending.empty() && pending[0] != 0x55)
                    pending.erase(pending.begin());
                if (pending.size() < 3 || pending.size() < size_t(pending[2]) + 3) break;
                const std::vector<uint8_t> request(pending.begin(), pending.begin() + pending[2] + 3);
                pending.erase(pending.begin(), pending.begin() + pending[2] + 3);
                if (next_ >= records_.size()) {
                    if (!silent_) TellSilence();
                    continue;
                }
                std::vector<uint8_t> answer = records_[next_].bytes;
                if ((records_[next_++].flags & 1) && answer.size() >= 5 && request.size() >= 5) {
                    answer[0] = 0xAA;
                    answer[1] = 0x55;
                    answer[3] = request[3];
                    answer[4] = request[4];
                    const size_t end = std::min(answer.size(), size_t(answer[2]) + 3);
                    unsigned sum = 0;
                    for (size_t i = 2; i + 1 < end; ++i)
                        sum += answer[i];
                    answer[end - 1] = uint8_t(-sum);
                }
                if (!answer.empty()) (void)!write(master_, answer.data(), answer.size());
            }
        }
    }

    // Handed to the main thread, which owns the wait scales; a run that has
    // ended by the time it gets there is left alone.
    void TellSilence() {
        silent_ = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [run = run_] {
                if (run == currentRun) platform::SetWaitScale(0);
            },
            Qt::QueuedConnection);
    }

    int master_ = -1;
    int slave_ = -1;
    std::vector<Record> records_;
    int run_ = 0;
    bool silent_ = false;
    size_t next_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

inline std::vector<Record> Records(const uint8_t* input, size_t size) {
    std::vector<Record> records;
    size_t at = 0;
    while (at + 3 <= size) {
        Record r;
        r.flags = input[at];
        const size_t length = std::min(size_t(input[at + 1]) << 8 | input[at + 2], size - at - 3);
        r.bytes.assign(input + at + 3, input + at + 3 + length);
        at += 3 + length;
        records.push_back(std::move(r));
    }
    return records;
}

// Every question is answered No (Cancel, Abort where there is no No).
inline int Decline(const platform::MessageBoxRequest& box) {
    switch (box.flags & platform::MB_TYPEMASK) {
    case platform::MB_YESNO:
    case platform::MB_YESNOCANCEL:
        return platform::IDNO;
    case platform::MB_OKCANCEL:
    case platform::MB_RETRYCANCEL:
        return platform::IDCANCEL;
    case platform::MB_ABORTRETRYIGNORE:
        return platform::IDABORT;
    default:
        return platform::IDOK;
    }
}

// The scales of the program's waits. The replay keeps answer waits long
// enough for a loaded machine; the fuzzer cuts them to a few milliseconds, as
// the device on the far side answers at once: an answer that misses its wait
// now and then only costs the fuzzer a path, and time-outs (a cut answer, a
// silent line) no longer cost a quarter of a second each.
struct Waits {
    double wait = 0.01;
    double answer = 0.05;
};
inline constexpr Waits kFuzzWaits{0.001, 0.002};

inline int Run(const uint8_t* input, size_t size, Waits waits = {}) {
    using namespace project;
    if (size < 1 || size > 20000) return 0;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "head_end_answers_fuzz";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    lastEntries = -1;
    ++currentRun;
    const QTemporaryDir programDir;
    if (!programDir.isValid()) __builtin_trap();
    const QString previousDirectory = programDirectory;
    programDirectory = programDir.path();
    std::strcpy(interfaceName, "COM1");
    interfaceChecked = 0;
    quietMode = 0;
    singleStep = 0;
    traceEnabled = 0;
    platform::SetWaitScale(waits.wait);
    platform::SetAnswerWaitScale(waits.answer);
    const auto previousBoxes = platform::SetMessageBoxHandler(Decline);

    const uint8_t scenario = input[0];
    Header().unitCount = 1;
    Header().busAddress[0] = 1;
    Header().splitterCount = 1;
    g_project.splitters[0].busAddress = 31;
    {
        const Device device(Records(input + 1, size - 1), programDir.path() + QStringLiteral("/COM1"),
                            currentRun);
        if (scenario < 0x40) {
            static constexpr uint8_t kTypes[] = {0x20, 0x50, 0x95, 0x9A, 0x9C, 0xC1, 0xF8};
            const uint8_t type = kTypes[scenario % sizeof kTypes];
            const int slot = (scenario >> 3) % kSlotsPerUnit;
            Card(0, slot).cardType = type;
            auto table = std::make_unique<log_book::LogTable>();
            log_book::ReadLogBook(0, slot, *table);
            if (table->count > log_book::kLogEntries) __builtin_trap();
            lastEntries = table->count;
            log_book::LogFileBytes(*table, type);
        } else {
            static constexpr uint8_t kUnits[] = {kUnitTypeW16, kUnitTypeQ8, kUnitTypeP1, kUnitTypeQ5,
                                                 kUnitTypeQ2Twin};
            static constexpr uint8_t kCards[] = {0x20, 0x50, 0x81, 0x95, 0xF8, 0x9A};
            const int view = scenario & 0x80 ? head_end_status::kSplitters : head_end_status::kBaseUnits;
            Unit(0).unitType = kUnits[scenario % sizeof kUnits];
            for (int s = 0; s < 2; ++s)
                Card(0, s).cardType = kCards[(scenario + s) % sizeof kCards];
            head_end_status::Indicator shown;
            head_end_status::ReadPositionStatus(view, 0, &shown);
            const int t = head_end_status::ReadPositionTemperature(view, 0);
            if (t < head_end_status::kTemperatureFailed || t > 255) __builtin_trap();
            lastTemperature = t;
        }
        bus::CloseSerialPort();
    }

    ++currentRun; // a late word of silence is not for the next run
    platform::SetMessageBoxHandler(previousBoxes);
    platform::SetWaitScale(1.0);
    programDirectory = previousDirectory;
    return 0;
}

} // namespace head_end_answers_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    return head_end_answers_fuzz::Run(input, size, head_end_answers_fuzz::kFuzzWaits);
}
#endif
