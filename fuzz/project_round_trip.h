#pragma once
// The property every project file the program writes must keep: what loads
// is written, and that file loads back to the same record, so that a second
// save gives the same bytes. Shared by the fuzz target and its corpus replay.
#include "project/project_file.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace project_round_trip {

enum class Outcome { Refused, Stable, SavedFileRefused, Changed };

// `image` is loaded; when it loads it is saved, loaded and saved again.
inline Outcome LoadSaveLoadSave(const QByteArray& image, QByteArray* first = nullptr,
                                QByteArray* second = nullptr) {
    project::FileHooks().now = [] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); };
    if (project::LoadProjectImage(image, QStringLiteral("round-trip.w16")) != 1) return Outcome::Refused;
    QByteArray a;
    QByteArray b;
    if (!project::BuildProjectImage(a, 1)) return Outcome::Refused; // what cannot be saved is not saved
    if (project::LoadProjectImage(a, QStringLiteral("round-trip.w16")) != 1) return Outcome::SavedFileRefused;
    project::BuildProjectImage(b, 1);
    if (first) *first = a;
    if (second) *second = b;
    return a == b ? Outcome::Stable : Outcome::Changed;
}

} // namespace project_round_trip
