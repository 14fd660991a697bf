#pragma once
// The project's file list that travels to the bus controller first
// (zl4_fileinfo.dat, 1052 bytes): the project file's name, the satellite
// databases its inputs use and the further files sent with it. Narrow text,
// zero-terminated, every byte not filled 0.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace project {

struct ProjectFileInfo {
    static constexpr int kSize = 1052;
    static constexpr int kMaxSatellites = 30;
    static constexpr int kMaxFiles = 10;
    static constexpr int kSatelliteNameSize = 16;
    static constexpr int kFileNameSize = 51;
    static constexpr int kProjectNameSize = 52;

    QString projectFileName;    // at most 50 characters
    QStringList satelliteNames; // without ".sat", at most 15 characters each
    QStringList fileNames;      // at most 50 characters each

    QByteArray ToBytes() const;
    // The record as the controller sent it; counts are cut to 0-30 and 0-10.
    // Refused when a counted name is not a plain file name or its field has
    // no terminator: such names must never become local paths.
    static bool FromBytes(const QByteArray& bytes, ProjectFileInfo* info);
};

// The satellite databases the inputs of the project's units use, in unit and
// input order: no empty names, no "open", no repeats (compared exactly), no
// names that are no plain file names, at most 30.
QStringList ProjectSatelliteNames();

// Reads the project's LCN sidecar into lcnTable; the number of rows read.
int LoadLcnFile();

} // namespace project
