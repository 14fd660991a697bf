#pragma once
// The stand-in for the HID library the program loads by name: one adapter,
// plugged in, whose far side the test plays. The program binds it as it binds
// the real library (TRIMVO_HID_LIBRARY or the frame's module name); the test
// reaches the same adapter through Adapter().
//
// An adapter hands each input report out some time after the request, so
// the first looks of a wait find nothing: looksBeforeReport sets how many,
// the delay given to Answer() how long. A timed read blocks, as hidapi's
// does, until a report is there or its time is up.
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace fake_hid {

using Report = std::array<uint8_t, 32>;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

struct Adapter {
    bool plugged = true;
    // Reads that find nothing before each answer report is there.
    int looksBeforeReport = 0;
    // Each telegram the program sends, cut from its output reports by LEN;
    // the test answers it with Answer(), now or later.
    std::function<void(const Bytes& telegram)> bus;
    std::vector<Report> written; // the output reports, in order
    int reads = 0;               // every read, found or not
    int opens = 0;               // every handle handed out

    // Queues `bytes` as input reports (the last one zero-padded), each
    // readable `after` from now and after looksBeforeReport empty reads.
    void Answer(const Bytes& bytes, std::chrono::microseconds after = {}) {
        for (size_t k = 0; k < bytes.size(); k += 32) {
            Report r{};
            for (size_t i = k; i < bytes.size() && i < k + 32; ++i)
                r[i - k] = bytes[i];
            input.push_back({r, looksBeforeReport, Clock::now() + after});
        }
    }
    // A report already waiting (left over from an earlier exchange).
    void Waiting(const Report& report) { input.push_back({report, 0, Clock::now()}); }
    bool InputEmpty() const { return input.empty(); }

    // Pulled and plugged in again, as the system sees a quick replug or a
    // reset: every handle open now fails its reads and writes for good (its
    // device node is gone), and for `away` the adapter cannot be opened,
    // while the device list keeps it.
    void Replug(std::chrono::milliseconds away) {
        ++generation;
        awayUntil = Clock::now() + away;
        pending.clear();
    }
    bool Openable() const { return plugged && Clock::now() >= awayUntil; }

    // Handles opened before a Reset stay usable.
    void Reset() {
        const int keep = generation;
        *this = Adapter{};
        generation = keep;
    }

    struct Input {
        Report report;
        int looksLeft;
        Clock::time_point readyAt;
    };
    std::deque<Input> input;
    Bytes pending; // output bytes of a telegram not yet whole
    int generation = 0;
    Clock::time_point awayUntil{};
};

// The library's file, as built beside the tests.
QString LibraryPath();
// The adapter of the library at LibraryPath(), loaded (and kept loaded) for it.
Adapter& TheAdapter();

} // namespace fake_hid
