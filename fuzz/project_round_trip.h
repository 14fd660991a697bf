#pragma once
// The property every project file the program writes must keep: what loads
// is written, and that file loads back to the same record, so that a second
// save gives the same bytes. Shared by the fuzz target and its corpus replays.
#include "project/project_file.h"
#include "project/project_record.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace project_round_trip {

enum class Outcome { Refused, Stable, SavedFileRefused, Changed, RecordsChanged };

// How much of the extended area a comparison looks at. Every: each record of
// the units in use, byte for byte (the corpus replays). Touched: only the
// records a load marked as used; a load clears the others, so they are zero
// on both sides. A unit's records take 3.8 MB, so this is what makes the fuzz
// target run at a useful pace.
enum class Extended { Every, Touched };

// What a load fills: the project record and the extended records of the
// units in use. They go to one buffer kept between runs, whose pages are
// touched only where records are copied.
class Records {
public:
    explicit Records(Extended extent) : extent_(extent) {}

    void Take() {
        using namespace project;
        ForEachFixed([](std::size_t at, const void* p, std::size_t n) { std::memcpy(Saved() + at, p, n); });
        used_.reset();
        for (int i = 0; i < Units() * kSlotsPerUnit; ++i) {
            if (extent_ == Extended::Touched && !extendedRecordUsed[i]) continue;
            used_.set(std::size_t(i));
            std::memcpy(Saved(i), g_project.extended[i].bytes(), kExtendedRecordSize);
        }
    }

    bool Same() const {
        using namespace project;
        bool same = true;
        ForEachFixed([&same](std::size_t at, const void* p, std::size_t n) {
            same = same && std::memcmp(Saved() + at, p, n) == 0;
        });
        if (!same) return false;
        for (int i = 0; i < Units() * kSlotsPerUnit; ++i) {
            const uint8_t* record = g_project.extended[i].bytes();
            if (used_[std::size_t(i)]) {
                if (std::memcmp(Saved(i), record, kExtendedRecordSize) != 0) return false;
            } else if (extendedRecordUsed[i]) {
                // Filled by this load only: it must have stayed empty.
                if (record[0] != 0 || std::memcmp(record, record + 1, kExtendedRecordSize - 1) != 0)
                    return false;
            }
        }
        return true;
    }

private:
    static int Units() { return std::clamp(int(project::g_project.header.unitCount), 0, project::kMaxUnits); }

    // Calls `f(offset, address, size)` for each fixed part of the record.
    template <typename F> static void ForEachFixed(F&& f) {
        using namespace project;
        std::size_t at = 0;
        const auto part = [&](const void* p, std::size_t n) {
            f(at, p, n);
            at += n;
        };
        part(&g_project.header, sizeof g_project.header);
        part(g_project.units, sizeof g_project.units);
        part(&g_project.busController, sizeof g_project.busController);
        part(g_project.splitters, sizeof g_project.splitters);
        part(&g_project.segmentNames, sizeof g_project.segmentNames);
        part(&g_project.segmentAssignment, sizeof g_project.segmentAssignment);
        part(g_project.unitIdent, sizeof g_project.unitIdent);
    }
    static constexpr std::size_t kFixedSize =
        sizeof project::g_project.header + sizeof project::g_project.units +
        sizeof project::g_project.busController + sizeof project::g_project.splitters +
        sizeof project::g_project.segmentNames + sizeof project::g_project.segmentAssignment +
        sizeof project::g_project.unitIdent;

    // One buffer for the whole life of the process: the fixed parts, then
    // one record per card position. Mapped rather than allocated, so that the
    // leak check of the fuzzer does not scan its 77 MB for pointers.
    static uint8_t* Saved() {
        static uint8_t* const area = [] {
            void* p = mmap(nullptr,
                           kFixedSize + std::size_t(project::kCardPositions) * project::kExtendedRecordSize,
                           PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED) std::abort();
            return static_cast<uint8_t*>(p);
        }();
        return area;
    }
    static uint8_t* Saved(int position) {
        return Saved() + kFixedSize + std::size_t(position) * project::kExtendedRecordSize;
    }

    Extended extent_;
    std::bitset<project::kCardPositions> used_;
};

// `image` is loaded; when it loads it is saved, loaded and saved again, and
// the saved file loaded once more: both files and both loads must agree.
inline Outcome LoadSaveLoadSave(const QByteArray& image, QByteArray* first = nullptr,
                                QByteArray* second = nullptr, Extended extent = Extended::Every) {
    project::FileHooks().now = [] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); };
    if (project::LoadProjectImage(image, QStringLiteral("round-trip.w16")) != 1) return Outcome::Refused;
    // Kept from run to run, so that a save writes into room it already has.
    static QByteArray a;
    static QByteArray b;
    if (!project::BuildProjectImage(a, 1)) return Outcome::Refused; // what cannot be saved is not saved
    if (project::LoadProjectImage(a, QStringLiteral("round-trip.w16")) != 1) return Outcome::SavedFileRefused;
    Records loadedFirst(extent);
    loadedFirst.Take();
    project::BuildProjectImage(b, 1);
    if (first) *first = a;
    if (second) *second = b;
    if (a != b) return Outcome::Changed;
    if (project::LoadProjectImage(b, QStringLiteral("round-trip.w16")) != 1) return Outcome::SavedFileRefused;
    return loadedFirst.Same() ? Outcome::Stable : Outcome::RecordsChanged;
}

} // namespace project_round_trip
