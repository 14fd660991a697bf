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

namespace project_round_trip {

enum class Outcome { Refused, Stable, SavedFileRefused, Changed, RecordsChanged };

// What a load fills, as bytes: the project record and the extended records
// of the units in use.
inline QByteArray Records() {
    using namespace project;
    QByteArray r;
    const auto add = [&r](const void* p, std::size_t n) {
        r.append(static_cast<const char*>(p), qsizetype(n));
    };
    add(&g_project.header, sizeof g_project.header);
    add(g_project.units, sizeof g_project.units);
    add(&g_project.busController, sizeof g_project.busController);
    add(g_project.splitters, sizeof g_project.splitters);
    add(&g_project.segmentNames, sizeof g_project.segmentNames);
    add(&g_project.segmentAssignment, sizeof g_project.segmentAssignment);
    add(g_project.unitIdent, sizeof g_project.unitIdent);
    const int units = std::clamp(int(g_project.header.unitCount), 0, kMaxUnits);
    for (int i = 0; i < units * kSlotsPerUnit; ++i)
        add(&g_project.extended[i], sizeof g_project.extended[i]);
    return r;
}

// `image` is loaded; when it loads it is saved, loaded and saved again, and
// the saved file loaded once more: both files and both loads must agree.
inline Outcome LoadSaveLoadSave(const QByteArray& image, QByteArray* first = nullptr,
                                QByteArray* second = nullptr) {
    project::FileHooks().now = [] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); };
    if (project::LoadProjectImage(image, QStringLiteral("round-trip.w16")) != 1) return Outcome::Refused;
    QByteArray a;
    QByteArray b;
    if (!project::BuildProjectImage(a, 1)) return Outcome::Refused; // what cannot be saved is not saved
    if (project::LoadProjectImage(a, QStringLiteral("round-trip.w16")) != 1) return Outcome::SavedFileRefused;
    const QByteArray loadedFirst = Records();
    project::BuildProjectImage(b, 1);
    if (first) *first = a;
    if (second) *second = b;
    if (a != b) return Outcome::Changed;
    if (project::LoadProjectImage(b, QStringLiteral("round-trip.w16")) != 1) return Outcome::SavedFileRefused;
    return Records() == loadedFirst ? Outcome::Stable : Outcome::RecordsChanged;
}

} // namespace project_round_trip
