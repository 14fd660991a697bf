// Feeds arbitrary device answers to the reading of a card's log book and to
// the poll of the head-end status window, over a pseudo-terminal as a cable
// would carry them. The device on the far side (served by the program's own
// event loop while it waits, so that an answer is there at once) cuts the
// requests by their LEN byte and answers each with the next record of the
// input; when the records run out, the line stays silent and every question
// is answered No.
// Input: the scenario selector, then records of FLAGS, LENGTH (2 bytes, high
// first) and LENGTH bytes (cut at the end of the input). FLAGS bit 0 lets the
// device mend the answer: start bytes, the request's address and command and
// the checksum byte, so that what follows an answer is reached.
// The log book never holds more entries than its table; a temperature is a
// byte or one of the two marks.
// Once the last record is handed out, nothing more will come: the waits of
// the rest of the run drop to nothing, so that the time of a run goes to the
// answers it has, not to hundreds of time-outs in silence.
// The terminal, its device and the folder that names it as COM1 serve every
// run of the process: a run hands the device its records and empties the
// line, and the fuzzer keeps the port open from one run to the next.
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "services/head_end_status.h"
#include "services/log_book.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace head_end_answers_fuzz {

// What the last run read, for the replay to look at.
inline int lastEntries = -1;
inline int lastTemperature = 0;

struct Record {
    uint8_t flags = 0;
    std::vector<uint8_t> bytes;
};

// The device on the far side of the terminal, for the life of the process.
class Device {
public:
    explicit Device(const QString& linkPath) {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) __builtin_trap();
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        QFile::remove(linkPath);
        if (!QFile::link(QString::fromLocal8Bit(name), linkPath)) __builtin_trap();
        notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Serve(); });
    }
    ~Device() {
        notifier_.reset();
        close(master_);
        close(slave_);
    }

    // A new run: its records, and a line without what an earlier run left
    // on it in either direction.
    void Start(std::vector<Record> records) {
        tcflush(master_, TCIOFLUSH);
        tcflush(slave_, TCIOFLUSH);
        records_ = std::move(records);
        next_ = 0;
        silent_ = false;
        pending_.clear();
    }

private:
    void Serve() {
        uint8_t buffer[512];
        ssize_t n;
        while ((n = read(master_, buffer, sizeof buffer)) > 0)
            pending_.insert(pending_.end(), buffer, buffer + n);
        std::vector<uint8_t>& pending = pending_;
        for (;;) {
            while (!pending.empty() && pending[0] != 0x55)
                pending.erase(pending.begin());
            if (pending.size() < 3 || pending.size() < size_t(pending[2]) + 3) break;
            const std::vector<uint8_t> request(pending.begin(), pending.begin() + pending[2] + 3);
            pending.erase(pending.begin(), pending.begin() + pending[2] + 3);
            if (next_ >= records_.size()) {
                FallSilent();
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
            // The last answer is on the line in one piece, and the port takes
            // it in whole at the next turn of the event loop: nothing else
            // will come.
            if (next_ >= records_.size()) FallSilent();
        }
    }

    void FallSilent() {
        if (!silent_) platform::SetWaitScale(0);
        silent_ = true;
    }

    int master_ = -1;
    int slave_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Record> records_;
    std::vector<uint8_t> pending_;
    bool silent_ = false;
    size_t next_ = 0;
};

// The folder beside the program that holds the link COM1, and the device.
struct Line {
    Line() {
        if (!programDir.isValid()) __builtin_trap();
        device = std::make_unique<Device>(programDir.path() + QStringLiteral("/COM1"));
    }
    QTemporaryDir programDir;
    std::unique_ptr<Device> device;
};
inline Line& TheLine() {
    static Line line;
    return line;
}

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
// enough for a loaded machine; the fuzzer cuts each answer wait to the one
// millisecond that lets the events through, as the device answers within the
// wait's first turn of the event loop, and the pauses between requests to
// nothing: time-outs (a cut answer, a silent line) no longer cost a quarter
// of a second each.
// The replay closes the port after each run (other tests open their own);
// the fuzzer keeps it open.
struct Waits {
    double wait = 0.01;
    double answer = 0.05;
    bool keepPortOpen = false;
};
inline constexpr Waits kFuzzWaits{0.0002, 0.0002, true};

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
    Line& line = TheLine();
    const QString previousDirectory = programDirectory;
    programDirectory = line.programDir.path();
    std::strcpy(interfaceName, "COM1");
    // A port kept open stays checked: the check would try a second handle
    // on the device that the program holds.
    if (!waits.keepPortOpen) interfaceChecked = 0;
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
        line.device->Start(Records(input + 1, size - 1));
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
        if (!waits.keepPortOpen) bus::CloseSerialPort();
    }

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
